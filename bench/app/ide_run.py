#!/usr/bin/env python3
"""The pupil's Run: each scaled program of bench/scaled.py run by the Run command of the real IDE
(offscreen, driven by its test script), its time read as the IDE reports it (the console's closing
"--- Program finished (N.NNNs) ---"), beside tolvarine-host on the same file (the wall time of the whole
process, start-up included). Rounds interleave the two, so that a change in the machine's load touches
both alike; the table shows the median of each and the median of the per-round ratios. The budget is the
IDE within 1.2 times the host on every program. A busy machine disturbs both: compare medians.

    bench/app/ide_run.py [BUILD_DIR] [ROUNDS] [program...]   (defaults: build, 5, every scaled program)

TOLVARINE_IDE_ENGINE=tree runs the IDE's plain runs on the syntax tree (as every IDE run went before they
took the bytecode), the host staying on its default engine.

TOLVARINE_IDE_BREAKPOINT=unreached makes each Run a debug run that never pauses: the file ends with a Sub
that nothing calls, a breakpoint on its one statement, set as a click in the margin sets it (the host runs
the same file). The budget is the same, 1.2 times the host (fib and mixed are the programs to watch).
"""
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile

BENCH = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(BENCH))
sys.path.insert(0, str(BENCH / "language"))
from paired import run  # noqa: E402
from scaled import SCALED, scaled_copy  # noqa: E402

SCRIPT = "wait-window\n{before}click run\nwait-idle\nwait-console --- Program finished\ndump\nquit\n"
# Appended where a breakpoint must never be reached: its line is the breakpoint's.
UNREACHED = "\nSub NeverCalled()\n  Print 0\nEnd Sub\n"
FINISHED = re.compile(r"--- Program finished \((\d+\.\d{3})s\) ---")


def unreached_breakpoint():
    return os.environ.get("TOLVARINE_IDE_BREAKPOINT") == "unreached"


def ide_seconds(ide, project, work):
    """One Run of the project's Main.code in a fresh IDE process: the seconds its console reports."""
    home = work / "home"
    env = dict(os.environ, HOME=str(home), XDG_DATA_HOME=str(home / "data"), XDG_CONFIG_HOME=str(home / "config"),
               TOLVARINE_INSTANCE="", TOLVARINE_TEST_SCRIPT=str(work / "run.script"),
               QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
    env.pop("TOLVARINE_ENGINE", None)
    if os.environ.get("TOLVARINE_IDE_ENGINE"):
        env["TOLVARINE_ENGINE"] = os.environ["TOLVARINE_IDE_ENGINE"]
    out = subprocess.run([ide, str(project)], env=env, capture_output=True, text=True, timeout=300)
    found = FINISHED.search(out.stderr)
    if out.returncode != 0 or not found:
        sys.exit(f"the IDE's run of {project} failed ({out.returncode}):\n{out.stderr[-2000:]}")
    return float(found.group(1))


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    names = sys.argv[3:] or list(SCALED)
    ide, host = str(build / "bin" / "tolvarine-ide"), str(build / "bin" / "tolvarine-host")
    with tempfile.TemporaryDirectory() as folder:
        work = pathlib.Path(folder)
        (work / "home").mkdir()
        breakpoint_lines = {}
        projects = {}
        for name in names:
            scaled_copy(name, work)
            project = work / f"{name}.tolvarine"
            project.mkdir()
            text = (work / f"{name}.tol").read_text()
            if unreached_breakpoint():
                text = text.rstrip("\n") + UNREACHED
                breakpoint_lines[name] = text.count("\n") - 1
            (project / "Main.code").write_text(text)
            projects[name] = project
            run([host, str(project / "Main.code")])  # untimed: files in the page cache, failures early
        ides = {name: [] for name in names}
        hosts = {name: [] for name in names}
        for _ in range(rounds):
            for name in names:
                before = f"breakpoint {breakpoint_lines[name]}\n" if name in breakpoint_lines else ""
                (work / "run.script").write_text(SCRIPT.format(before=before))
                ides[name].append(ide_seconds(ide, projects[name], work))
                hosts[name].append(run([host, str(projects[name] / "Main.code")])[0])
    print(f"{'program':<8} {'IDE Run':>9} {'host':>9} {'÷host':>7}")
    worst = 0.0
    for name in names:
        ratio = statistics.median(a / b for a, b in zip(ides[name], hosts[name]))
        worst = max(worst, ratio)
        print(f"{name:<8} {statistics.median(ides[name]):>8.3f}s {statistics.median(hosts[name]):>8.3f}s {ratio:>7.2f}")
    sys.exit(0 if worst <= 1.2 else 1)


if __name__ == "__main__":
    main()
