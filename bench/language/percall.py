#!/usr/bin/env python3
"""The cost of one call of a text or collection member against CPython's nearest equivalent, in ns: each
call runs in a loop of N passes (PERCALL_N, default 200,000) in a Tolvarine program and in a Python
function, and the CPU time of the same loop assigning the loop variable instead is subtracted. Runs
interleave (each host, then CPython) on one core (PERCALL_CORE, default 3) for a number of rounds
(PERCALL_ROUNDS, default 5), and the median of the rounds is kept.

    percall.py HOST[,HOST...] [OP...]

Several hosts (a build before a change and after it) are timed side by side; naming ops times only those.
"""
import atexit
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

host = sys.argv[1]
rounds = int(os.environ.get("PERCALL_ROUNDS", "5"))
core = os.environ.get("PERCALL_CORE", "3")
only = sys.argv[2:]
N = int(os.environ.get("PERCALL_N", "200000"))

words = "alpha beta gamma delta epsilon zeta eta theta iota kappa"
umlaut = "Grüße aus Köln, schöne Äpfel über Brücken"
ops = [
 # name, tolvarine setup, tolvarine expr, python setup, python expr
 ("Keys", 'Var d As Dictionary = {}\nFor k = 0 To 99\n  d["k" + k] = k\nNext', 'd.Keys', 'd = {}\n    for k in range(100): d["k" + str(k)] = k', 'sorted(d)'),
 ("Split", f'Var s As String = "{words}"', 's.Split(" ")', f's = "{words}"', 's.split(" ")'),
 ("Repeat", 'Var s As String = "ab"', 's.Repeat(20)', 's = "ab"', 's * 20'),
 ("Contains", f'Var s As String = "{words}"', 's.Contains("kappa")', f's = "{words}"', '"kappa" in s'),
 ("IndexOf", f'Var s As String = "{words}"', 's.IndexOf("kappa")', f's = "{words}"', 's.find("kappa")'),
 ("StartsWith", f'Var s As String = "{words}"', 's.StartsWith("alpha")', f's = "{words}"', 's.startswith("alpha")'),
 ("EndsWith", f'Var s As String = "{words}"', 's.EndsWith("kappa")', f's = "{words}"', 's.endswith("kappa")'),
 ("SubString", f'Var s As String = "{words}"', 's.SubString(6, 10)', f's = "{words}"', 's[6:16]'),
 ("Left", f'Var s As String = "{words}"', 's.Left(10)', f's = "{words}"', 's[:10]'),
 ("Right", f'Var s As String = "{words}"', 's.Right(10)', f's = "{words}"', 's[-10:]'),
 ("Trim", 'Var s As String = "   hello world   "', 's.Trim()', 's = "   hello world   "', 's.strip()'),
 ("ToLowercase", f'Var s As String = "{words.upper()}"', 's.ToLowercase()', f's = "{words.upper()}"', 's.lower()'),
 ("ToUppercase", f'Var s As String = "{words}"', 's.ToUppercase()', f's = "{words}"', 's.upper()'),
 ("PadRight", 'Var s As String = "abc"', 's.PadRight(20)', 's = "abc"', 's.ljust(20)'),
 ("Replace", f'Var s As String = "{words}"', 's.Replace("a", "o")', f's = "{words}"', 's.replace("a", "o")'),
 ("Sum", 'Var a As Array = []\nFor k = 1 To 100\n  a.Append(k)\nNext', 'a.Sum', 'a = list(range(1, 101))', 'sum(a)'),
 ("Contains-ü", f'Var s As String = "{umlaut}"', 's.Contains("Brücken")', f's = "{umlaut}"', '"Brücken" in s'),
 ("IndexOf-ü", f'Var s As String = "{umlaut}"', 's.IndexOf("Brücken")', f's = "{umlaut}"', 's.find("Brücken")'),
 ("Split-ü", f'Var s As String = "{umlaut}"', 's.Split(" ")', f's = "{umlaut}"', 's.split(" ")'),
 ("SubString-ü", f'Var s As String = "{umlaut}"', 's.SubString(6, 10)', f's = "{umlaut}"', 's[6:16]'),
 ("Replace-ü", f'Var s As String = "{umlaut}"', 's.Replace("ü", "ue")', f's = "{umlaut}"', 's.replace("ü", "ue")'),
 ("Length-ü", f'Var s As String = "{umlaut}"', 's.Length', f's = "{umlaut}"', 'len(s)'),
]

tmp = tempfile.mkdtemp()
atexit.register(shutil.rmtree, tmp, True)
def write(name, setup, expr, py):
    if py:
        body = f"def main():\n    {setup}\n    x = None\n    for i in range({N}):\n        x = {expr}\n    print(x is None)\nmain()\n"
        path = f"{tmp}/{name}.py"
    else:
        body = f"{setup}\nVar x As Object = Nil\nFor i = 1 To {N}\n  x = {expr}\nNext\nPrint x = Nil\n"
        path = f"{tmp}/{name}.code"
    open(path, "w").write(body)
    return path

def cpu(argv):
    child = subprocess.Popen(["taskset", "-c", core] + argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv} failed: {child.stderr.read().decode()}")
    return usage.ru_utime + usage.ru_stime

hosts = host.split(",")
print(f"{'op':<13}" + "".join(f" {'ours'+str(k)+' ns':>10}" for k in range(len(hosts))) + f" {'py ns':>8}" + "".join(f" {'ratio'+str(k):>7}" for k in range(len(hosts))))
for name, tset, texpr, pset, pexpr in ops:
    if only and name not in only: continue
    t = write(name, tset, texpr, False); te = write(name + "-empty", tset, "i", False)
    p = write(name, pset, pexpr, True); pe = write(name + "-empty", pset, "i", True)
    res = {k: [] for k in range(len(hosts))}; py = []
    for r in range(rounds):
        for k, h in enumerate(hosts):
            res[k].append(cpu([h, t]) - cpu([h, te]))
        py.append(cpu(["python3", p]) - cpu(["python3", pe]))
    pyns = statistics.median(py) / N * 1e9
    ours = [statistics.median(res[k]) / N * 1e9 for k in res]
    print(f"{name:<13}" + "".join(f" {o:>10.0f}" for o in ours) + f" {pyns:>8.0f}" + "".join(f" {o/pyns:>7.2f}" for o in ours), flush=True)
