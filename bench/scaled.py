#!/usr/bin/env python3
"""The programs of bench/programs that our speed is judged on, each scaled to run for a second or so, in
Tolvarine, Python 3, Lua 5.4 and LuaJIT's interpreter (`luajit -joff`, the Lua programs as they are),
timed in interleaved rounds (language/paired.py's runs): the median wall time of each, the median of the
per-round ratios of ours to each of the others, and each one's peak memory. Normally started by
`bench/run.sh --scaled`, which builds the host.

    scaled.py HOST PYTHON ROUNDS [program...]
"""
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).parent / "language"))
from paired import run  # noqa: E402

PROGRAMS = pathlib.Path(__file__).parent / "programs"

# name: (program under bench/programs, its size as each language writes it -> the size here). Every file
# of the program must contain one of a row's texts, so that a program whose size is written differently
# fails here rather than running unscaled.
SCALED = {
    "fib": ("fib", [("(27)", "(32)")]),
    "calls": ("methods", [("1000000", "10000000"), ("1000001", "10000001")]),
    "mandel": ("mandelbrot", [("200", "500")]),
    "mixed": ("mixedsum", [("i = 1 To 1000", "i = 1 To 15000"), ("range(1, 1001):\n        for j",
                                                                   "range(1, 15001):\n        for j"),
                           ("for i = 1, 1000 do", "for i = 1, 15000 do")]),
    "dict": ("dictionary", [("200000", "1000000"), ("200001", "1000001")]),
    "sieve": ("sieve", [("2000000", "10000000")]),
}
EXTENSIONS = {"tolvarine": "tol", "python": "py", "lua": "lua", "luajit": "lua"}


def scaled_copy(name, work):
    program, sizes = SCALED[name]
    for ext in set(EXTENSIONS.values()):
        text = (PROGRAMS / f"{program}.{ext}").read_text()
        changed = text
        for old, new in sizes:
            changed = changed.replace(old, new)
        if changed == text:
            sys.exit(f"{program}.{ext}: none of its sizes {[old for old, _ in sizes]} is in it")
        (work / f"{name}.{ext}").write_text(changed)


def peak_and_output(argv):
    """Peak resident memory in MB and the output of one run, measured by /usr/bin/time, which forks from
    a small process (a child forked from this one starts with this interpreter's memory counted)."""
    with tempfile.NamedTemporaryFile("r") as peak:
        out = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, *argv], capture_output=True, text=True)
        if out.returncode != 0:
            sys.exit(f"{' '.join(argv)} failed:\n{out.stderr}")
        return int(peak.read().split()[-1]) / 1024, out.stdout


def main():
    host, python, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    names = sys.argv[4:] or list(SCALED)
    with tempfile.TemporaryDirectory() as folder:
        work = pathlib.Path(folder)
        commands = {}
        peaks = {}
        for name in names:
            scaled_copy(name, work)
            commands[name] = {"tolvarine": [host, str(work / f"{name}.tol")],
                              "python": [python, str(work / f"{name}.py")],
                              "lua": ["lua5.4", str(work / f"{name}.lua")],
                              "luajit": ["luajit", "-joff", str(work / f"{name}.lua")]}
            outputs = {}
            for lang, argv in commands[name].items():
                peaks[name, lang], outputs[lang] = peak_and_output(argv)
            if len(set(outputs.values())) != 1:
                sys.exit(f"{name}: the outputs differ: {outputs}")
        walls = {key: [] for key in peaks}
        for _ in range(rounds):
            for name in names:
                for lang, argv in commands[name].items():
                    walls[name, lang].append(run(argv)[0])

    def ratio(name, other):
        return statistics.median(a / b for a, b in zip(walls[name, "tolvarine"], walls[name, other]))

    others = {"python": "python3", "lua": "lua5.4", "luajit": "luajit-i"}
    print(f"{'program':<8} {'tolvarine':>10}" + "".join(f" {title:>10}" for title in others.values())
          + "".join(f" {'÷' + title:>10}" for title in others.values())
          + f" {'MB ours':>8}" + "".join(f" {'MB ' + lang:>9}" for lang in others))
    for name in names:
        t = {lang: statistics.median(walls[name, lang]) for lang in EXTENSIONS}
        m = {lang: peaks[name, lang] for lang in EXTENSIONS}
        print(f"{name:<8} {t['tolvarine']:>9.3f}s" + "".join(f" {t[lang]:>9.3f}s" for lang in others)
              + "".join(f" {ratio(name, lang):>10.2f}" for lang in others)
              + f" {m['tolvarine']:>8.1f}" + "".join(f" {m[lang]:>9.1f}" for lang in others))


if __name__ == "__main__":
    main()
