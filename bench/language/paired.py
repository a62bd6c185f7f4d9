#!/usr/bin/env python3
"""Interleaved pairs: runs each command once per round, in turn, for a number of rounds, and prints each
one's median wall and CPU (user + system) time and the median of the per-round ratios to the first
command. Rounds interleave so that a change in the machine's load touches every command alike.

    paired.py ROUNDS 'label=command args' 'label=command args' ...
"""
import os
import shlex
import statistics
import subprocess
import sys
import time


def run(argv):
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    rounds = int(sys.argv[1])
    commands = [(text.split("=", 1)[0], shlex.split(text.split("=", 1)[1])) for text in sys.argv[2:]]
    for _, argv in commands:  # one untimed run each: files in the page cache, failures early
        run(argv)
    walls = {label: [] for label, _ in commands}
    cpus = {label: [] for label, _ in commands}
    for _ in range(rounds):
        for label, argv in commands:
            wall, cpu = run(argv)
            walls[label].append(wall)
            cpus[label].append(cpu)
    first = commands[0][0]
    print(f"{'':<12} {'wall ms':>9} {'cpu ms':>9} {'wall ÷' + first:>14} {'cpu ÷' + first:>14}")
    for label, _ in commands:
        wall_ratio = statistics.median(a / b for a, b in zip(walls[label], walls[first]))
        cpu_ratio = statistics.median(a / b for a, b in zip(cpus[label], cpus[first]) if b > 0)
        print(f"{label:<12} {statistics.median(walls[label]) * 1000:>9.1f} {statistics.median(cpus[label]) * 1000:>9.1f}"
              f" {wall_ratio:>14.2f} {cpu_ratio:>14.2f}")


if __name__ == "__main__":
    main()
