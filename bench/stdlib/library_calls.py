#!/usr/bin/env python3
"""The library calls a pupil's programs make, one at a time, against CPython's nearest equivalent.

Each row is one call, timed per call: a program that makes it N times in a loop and the same program with an
empty loop both run under the headless host, and their difference in CPU time (user + system, of the whole
process, so start-up and the row's set-up cancel) divided by N is the call's cost. CPython runs the same
call the same way (inside a function, as timeit does), each program pinned to one core with taskset and
the two languages interleaved round by round, so that a change in the machine's load touches both alike.
N is chosen per row and language so that the loop takes about a quarter of a second. Printed: a table of
op, ours ns, CPython ns and the ratio, then the geometric mean of the ratios.

    bench/stdlib/library_calls.py [--host build/bin/tolvarine-host] [--python /usr/bin/python3]
                                  [--rounds 3] [--core 2] [--only REGEX] [--markdown]

Rows with no equivalent in CPython's standard library use the nearest thing a Python pupil would write
(a picture is a bytearray of its pixels, FillRectangle fills its rows by slices).
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# (op, Tolvarine set-up, Tolvarine call, Python set-up, Python call). The set-up runs once before the loop
# in both programs; the loop variable is `i` (1 to N) in both languages. A call's result goes to `r`.
ROWS = [
    # Math
    ("Math.Abs", "", "r = Math.Abs(-i)", "", "r = abs(-i)"),
    ("Math.Sqrt", "", "r = Math.Sqrt(i)", "", "r = math.sqrt(i)"),
    ("Math.Sin", "", "r = Math.Sin(i)", "", "r = math.sin(i)"),
    ("Math.Cos", "", "r = Math.Cos(i)", "", "r = math.cos(i)"),
    ("Math.Floor", "", "r = Math.Floor(i * 0.5)", "", "r = math.floor(i * 0.5)"),
    ("Math.Ceil", "", "r = Math.Ceil(i * 0.5)", "", "r = math.ceil(i * 0.5)"),
    ("Math.Round", "", "r = Math.Round(i * 0.3)", "", "r = round(i * 0.3)"),
    ("Math.Pow", "", "r = Math.Pow(i, 0.5)", "", "r = math.pow(i, 0.5)"),
    ("Math.Log", "", "r = Math.Log(i)", "", "r = math.log(i)"),
    ("Math.Max", "", "r = Math.Max(i, 50)", "", "r = max(i, 50)"),
    ("Math.Random", "", "r = Math.Random()", "", "r = random.random()"),
    ("Math.RandomInt", "", "r = Math.RandomInt(1, 6)", "", "r = random.randint(1, 6)"),
    # DateAndTime
    ("DateAndTime.Now", "", "r = DateAndTime.Now()", "", "r = datetime.datetime.now()"),
    ("DateAndTime.Today", "", "r = DateAndTime.Today()", "", "r = datetime.date.today()"),
    ("DateAndTime.Create", "", "r = DateAndTime.Create(2024, 3, 15)", "", "r = datetime.datetime(2024, 3, 15)"),
    ("DateAndTime.Create hms", "", "r = DateAndTime.Create(2024, 3, 15, 10, 30, 5)", "",
     "r = datetime.datetime(2024, 3, 15, 10, 30, 5)"),
    ("Date.AddDays", "Var d = DateAndTime.Create(2024, 3, 15)", "r = d.AddDays(1)",
     "d = datetime.datetime(2024, 3, 15)", "r = d + datetime.timedelta(days=1)"),
    ("Date.AddHours", "Var d = DateAndTime.Create(2024, 3, 15)", "r = d.AddHours(5)",
     "d = datetime.datetime(2024, 3, 15)", "r = d + datetime.timedelta(hours=5)"),
    ("Date.AddMonths", "Var d = DateAndTime.Create(2024, 3, 15)", "r = d.AddMonths(1)",
     "d = datetime.datetime(2024, 3, 15)", "r = d.replace(month=d.month % 12 + 1)"),
    ("Date.AddYears", "Var d = DateAndTime.Create(2024, 3, 15)", "r = d.AddYears(1)",
     "d = datetime.datetime(2024, 3, 15)", "r = d.replace(year=d.year + 1)"),
    ("Date.Year", "Var d = DateAndTime.Create(2024, 3, 15)", "r = d.Year",
     "d = datetime.datetime(2024, 3, 15)", "r = d.year"),
    ("Date.ToString", "Var d = DateAndTime.Create(2024, 3, 15, 10, 30, 5)", "r = d.ToString()",
     "d = datetime.datetime(2024, 3, 15, 10, 30, 5)", "r = str(d)"),
    ("Date.Format", "Var d = DateAndTime.Create(2024, 3, 15)", 'r = d.Format("dd.MM.yyyy")',
     "d = datetime.datetime(2024, 3, 15)", 'r = d.strftime("%d.%m.%Y")'),
    ("DateAndTime.DaysBetween", "Var a = DateAndTime.Create(2024, 1, 1)\nVar b = DateAndTime.Create(2024, 12, 25)",
     "r = DateAndTime.DaysBetween(a, b)", "a = datetime.datetime(2024, 1, 1)\nb = datetime.datetime(2024, 12, 25)",
     "r = (b - a).days"),
    ("DateAndTime.SecondsBetween",
     "Var a = DateAndTime.Create(2024, 1, 1)\nVar b = DateAndTime.Create(2024, 12, 25)",
     "r = DateAndTime.SecondsBetween(a, b)",
     "a = datetime.datetime(2024, 1, 1)\nb = datetime.datetime(2024, 12, 25)", "r = (b - a).total_seconds()"),
    ("DateAndTime.Parse", "", 'r = DateAndTime.Parse("2024-03-15", "yyyy-MM-dd")', "",
     'r = datetime.datetime.strptime("2024-03-15", "%Y-%m-%d")'),
    ("DateAndTime.DaysInMonth", "", "r = DateAndTime.DaysInMonth(2024, 2)", "", "r = calendar.monthrange(2024, 2)[1]"),
    ("DateAndTime.IsLeapYear", "", "r = DateAndTime.IsLeapYear(2024)", "", "r = calendar.isleap(2024)"),
    # RegEx
    ("RegEx.IsMatch", 'Var s = "order-42@example.org"', 'r = RegEx.IsMatch(s, "^[a-z]+-[0-9]+@[a-z]+\\.org$")',
     's = "order-42@example.org"', 'r = re.search(r"^[a-z]+-[0-9]+@[a-z]+\\.org$", s) is not None'),
    ("RegEx.Match", 'Var s = "a1 b22 c333"', 'r = RegEx.Match(s, "[0-9]+")', 's = "a1 b22 c333"',
     'r = re.findall(r"[0-9]+", s)'),
    ("RegEx.Replace", 'Var s = "a1 b22 c333"', 'r = RegEx.Replace(s, "[0-9]+", "#")', 's = "a1 b22 c333"',
     'r = re.sub(r"[0-9]+", "#", s)'),
    ("RegEx.Split", 'Var s = "a, b;c ,d"', 'r = RegEx.Split(s, "[,;] *")', 's = "a, b;c ,d"',
     'r = re.split(r"[,;] *", s)'),
    ("RegEx.Escape", "", 'r = RegEx.Escape("a.b*c")', "", 'r = re.escape("a.b*c")'),
    # Graphics
    # The set-up makes a first picture, so that loading the module (Qt's libraries, once per process) falls
    # on both programs and cancels, as every other row's set-up does.
    ("Graphics.CreatePicture", "Var first = Graphics.CreatePicture(1, 1)", "r = Graphics.CreatePicture(100, 100)",
     "first = bytearray(4)", "r = bytearray(100 * 100 * 4)"),
    ("Picture.FillRectangle", "Var p = Graphics.CreatePicture(200, 200)", "p.FillRectangle(i Mod 180, 10, 20, 30)",
     "p = bytearray(200 * 200 * 4)\nrow = bytes(20 * 4)",
     "x = i % 180\nfor y in range(10, 40): p[(y * 200 + x) * 4:(y * 200 + x + 20) * 4] = row"),
    ("Picture.SetFillColor", "Var p = Graphics.CreatePicture(200, 200)", "p.SetFillColor(i Mod 255, 100, 200)",
     "p = [0, 0, 0]", "p[0:3] = (i % 255, 100, 200)"),
    # JSON, CSV, XML
    ("JSON.Parse", 'Var t = "{\\"id\\": 7, \\"tags\\": [\\"a\\", \\"b\\"], \\"ok\\": true}"', "r = JSON.Parse(t)",
     't = \'{"id": 7, "tags": ["a", "b"], "ok": true}\'', "r = json.loads(t)"),
    ("JSON.Stringify", 'Var v = {"id": 7, "tags": ["a", "b"], "ok": True}', "r = JSON.Stringify(v)",
     'v = {"id": 7, "tags": ["a", "b"], "ok": True}', "r = json.dumps(v, sort_keys=True)"),
    ("CSV.Parse", 'Var t = "name,age\\nAnn,31\\nBob,42\\n"', "r = CSV.Parse(t)",
     't = "name,age\\nAnn,31\\nBob,42\\n"', "r = list(csv.reader(io.StringIO(t)))"),
    ("CSV.ToString", 'Var t = [["name", "age"], ["Ann", 31], ["Bob", 42]]', "r = CSV.ToString(t)",
     't = [["name", "age"], ["Ann", 31], ["Bob", 42]]', "o = io.StringIO()\ncsv.writer(o).writerows(t)\nr = o.getvalue()"),
    ("XML.ParseString", 'Var t = "<shop open=\\"yes\\"><item>apple</item><item>pear</item></shop>"',
     "r = XML.ParseString(t)", 't = \'<shop open="yes"><item>apple</item><item>pear</item></shop>\'',
     "r = ET.fromstring(t)"),
    ("XmlElement.GetAttribute",
     'Var e = XML.ParseString("<shop open=\\"yes\\"><item>apple</item></shop>").GetRootElement()', 'r = e.GetAttribute("open")',
     'e = ET.fromstring(\'<shop open="yes"><item>apple</item></shop>\')', 'r = e.get("open")'),
    # Encoding
    ("Encoding.Base64Encode", "", 'r = Encoding.Base64Encode("Hello, world!")', "",
     'r = base64.b64encode("Hello, world!".encode()).decode()'),
    ("Encoding.Base64Decode", "", 'r = Encoding.Base64Decode("SGVsbG8sIHdvcmxkIQ==")', "",
     'r = base64.b64decode("SGVsbG8sIHdvcmxkIQ==").decode()'),
    ("Encoding.URLEncode", "", 'r = Encoding.URLEncode("a b&c=d/é")', "", 'r = urllib.parse.quote_plus("a b&c=d/é")'),
    ("Encoding.URLDecode", "", 'r = Encoding.URLDecode("a+b%26c%3Dd")', "", 'r = urllib.parse.unquote_plus("a+b%26c%3Dd")'),
    ("Encoding.HTMLEscape", "", 'r = Encoding.HTMLEscape("<a href=\\"x\\">&</a>")', "",
     'r = html.escape(\'<a href="x">&</a>\')'),
    ("Encoding.HTMLUnescape", "", 'r = Encoding.HTMLUnescape("&lt;b&gt; &amp; &quot;")', "",
     'r = html.unescape("&lt;b&gt; &amp; &quot;")'),
    ("Encoding.HexEncode", "", 'r = Encoding.HexEncode("Benchmark")', "", 'r = "Benchmark".encode().hex()'),
    # Crypto
    ("Crypto.SHA256", "", 'r = Crypto.SHA256("hello world")', "",
     'r = hashlib.sha256("hello world".encode()).hexdigest()'),
    ("Crypto.SHA512", "", 'r = Crypto.SHA512("hello world")', "",
     'r = hashlib.sha512("hello world".encode()).hexdigest()'),
    ("Crypto.HMAC_SHA256", "", 'r = Crypto.HMAC_SHA256("message", "secret")', "",
     'r = hmac.new(b"secret", "message".encode(), hashlib.sha256).hexdigest()'),
    ("Crypto.Encrypt", "Var k = Crypto.GenerateKey()", 'r = Crypto.Encrypt("attack at dawn", k)',
     "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\nk = AESGCM(os.urandom(32))", 'r = base64.b64encode(k.encrypt(os.urandom(12), b"attack at dawn", None))'),
    ("Crypto.RandomToken", "", "r = Crypto.RandomToken(16)", "", "r = secrets.token_hex(16)"),
    # Database
    ("Database.Query one row",
     'Var db = Database.InMemory()\ndb.Execute("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)")\n'
     'db.Execute("INSERT INTO t(name) VALUES (?)", "tea")',
     'r = db.Query("SELECT id, name FROM t WHERE id = ?", 1)',
     'db = sqlite3.connect(":memory:")\ndb.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)")\n'
     'db.execute("INSERT INTO t(name) VALUES (?)", ("tea",))',
     'r = [dict(zip(("id", "name"), row)) for row in db.execute("SELECT id, name FROM t WHERE id = ?", (1,))]'),
    ("Database.Scalar",
     'Var db = Database.InMemory()\ndb.Execute("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)")\n'
     'db.Execute("INSERT INTO t(name) VALUES (?)", "tea")',
     'r = db.Scalar("SELECT name FROM t WHERE id = ?", 1)',
     'db = sqlite3.connect(":memory:")\ndb.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)")\n'
     'db.execute("INSERT INTO t(name) VALUES (?)", ("tea",))',
     'r = db.execute("SELECT name FROM t WHERE id = ?", (1,)).fetchone()[0]'),
    # Files
    ("FileAndFolder.WriteFile", "", 'r = FileAndFolder.WriteFile("@DIR@/small.txt", "hello " + i)', "",
     'with open("@DIR@/small.txt", "w") as f: f.write("hello " + str(i))'),
    ("FileAndFolder.ReadFile", 'FileAndFolder.WriteFile("@DIR@/read.txt", "hello there")',
     'r = FileAndFolder.ReadFile("@DIR@/read.txt")', 'open("@DIR@/read.txt", "w").write("hello there")',
     'with open("@DIR@/read.txt") as f: r = f.read()'),
    ("FileAndFolder.FileExists", "", 'r = FileAndFolder.FileExists("@DIR@")', "", 'r = os.path.isfile("@DIR@")'),
    # Text members
    ("text.Length", 'Var s = "The quick brown fox"', "r = s.Length", 's = "The quick brown fox"', "r = len(s)"),
    ("text.ToUppercase", 'Var s = "The quick brown fox"', "r = s.ToUppercase()", 's = "The quick brown fox"',
     "r = s.upper()"),
    ("text.ToLowercase", 'Var s = "The Quick Brown Fox"', "r = s.ToLowercase()", 's = "The Quick Brown Fox"',
     "r = s.lower()"),
    ("text.Trim", 'Var s = "   padded text   "', "r = s.Trim()", 's = "   padded text   "', "r = s.strip()"),
    ("text.Contains", 'Var s = "The quick brown fox"', 'r = s.Contains("fox")', 's = "The quick brown fox"',
     'r = "fox" in s'),
    ("text.IndexOf", 'Var s = "The quick brown fox"', 'r = s.IndexOf("fox")', 's = "The quick brown fox"',
     'r = s.find("fox")'),
    ("text.StartsWith", 'Var s = "The quick brown fox"', 'r = s.StartsWith("The")', 's = "The quick brown fox"',
     'r = s.startswith("The")'),
    ("text.EndsWith", 'Var s = "The quick brown fox"', 'r = s.EndsWith("fox")', 's = "The quick brown fox"',
     'r = s.endswith("fox")'),
    ("text.Replace", 'Var s = "The quick brown fox"', 'r = s.Replace("quick", "slow")', 's = "The quick brown fox"',
     'r = s.replace("quick", "slow")'),
    ("text.Split", 'Var s = "a,b,c,d,e"', 'r = s.Split(",")', 's = "a,b,c,d,e"', 'r = s.split(",")'),
    ("text.Repeat", 'Var s = "ab"', "r = s.Repeat(10)", 's = "ab"', "r = s * 10"),
    ("text.PadRight", 'Var s = "name"', "r = s.PadRight(20)", 's = "name"', "r = s.ljust(20)"),
    ("text.SubString", 'Var s = "The quick brown fox"', "r = s.SubString(4, 5)", 's = "The quick brown fox"',
     "r = s[4:9]"),
    ("text.Left", 'Var s = "The quick brown fox"', "r = s.Left(3)", 's = "The quick brown fox"', "r = s[:3]"),
    # The same searches in a text beyond ASCII (umlauts), where a search must keep to whole characters.
    ("text.Contains (umlauts)", 'Var s = "Grüße aus Köln, schöne Äpfel über Brücken"', 'r = s.Contains("Brücken")', 's = "Grüße aus Köln, schöne Äpfel über Brücken"', 'r = "Brücken" in s'),
    ("text.IndexOf (umlauts)", 'Var s = "Grüße aus Köln, schöne Äpfel über Brücken"', 'r = s.IndexOf("Brücken")', 's = "Grüße aus Köln, schöne Äpfel über Brücken"', 'r = s.find("Brücken")'),
    ("text.Split (umlauts)", 'Var s = "Grüße aus Köln, schöne Äpfel über Brücken"', 'r = s.Split(" ")', 's = "Grüße aus Köln, schöne Äpfel über Brücken"', 'r = s.split(" ")'),
    ("text.SubString (umlauts)", 'Var s = "Grüße aus Köln, schöne Äpfel über Brücken"', "r = s.SubString(6, 10)", 's = "Grüße aus Köln, schöne Äpfel über Brücken"', "r = s[6:16]"),
    ("text.Replace (umlauts)", 'Var s = "Grüße aus Köln, schöne Äpfel über Brücken"', 'r = s.Replace("ü", "ue")', 's = "Grüße aus Köln, schöne Äpfel über Brücken"', 'r = s.replace("ü", "ue")'),
    ("text.Length (umlauts)", 'Var s = "Grüße aus Köln, schöne Äpfel über Brücken"', "r = s.Length", 's = "Grüße aus Köln, schöne Äpfel über Brücken"', "r = len(s)"),
    ("text.ToInteger", 'Var s = "12345"', "r = s.ToInteger()", 's = "12345"', "r = int(s)"),
    ("text + number", 'Var s = "item "', "r = s + i", 's = "item "', "r = s + str(i)"),
    ("interpolation", "", 'r = $"item {i}"', "", 'r = f"item {i}"'),
    # Arrays and dictionaries
    ("array.Append", "Var a = []", "a.Append(i)", "a = []", "a.append(i)"),
    ("array.Count", "Var a = [1, 2, 3, 4, 5]", "r = a.Count", "a = [1, 2, 3, 4, 5]", "r = len(a)"),
    ("array.Contains", "Var a = [1, 2, 3, 4, 5, 6, 7, 8]", "r = a.Contains(7)", "a = [1, 2, 3, 4, 5, 6, 7, 8]",
     "r = 7 in a"),
    ("array.Sum", "Var a = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]", "r = a.Sum", "a = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]",
     "r = sum(a)"),
    ("array.Sort", "Var a = [5, 3, 9, 1, 7, 2, 8, 6, 4, 10]", "r = a.Sort()", "a = [5, 3, 9, 1, 7, 2, 8, 6, 4, 10]",
     "r = sorted(a)"),
    ("array.Sort texts", 'Var a = ["pear", "apple", "fig", "kiwi", "plum"]', "r = a.Sort()",
     'a = ["pear", "apple", "fig", "kiwi", "plum"]', "r = sorted(a)"),
    ("array.Slice", "Var a = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]", "r = a.Slice(2, 6)",
     "a = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]", "r = a[2:6]"),
    ("array.Join", 'Var a = ["a", "b", "c", "d"]', 'r = a.Join(",")', 'a = ["a", "b", "c", "d"]', 'r = ",".join(a)'),
    ("array[i]", "Var a = [1, 2, 3, 4, 5, 6, 7, 8]", "r = a[i Mod 8]", "a = [1, 2, 3, 4, 5, 6, 7, 8]", "r = a[i % 8]"),
    ("dictionary.Keys", 'Var d = {"b": 1, "a": 2, "d": 3, "c": 4, "e": 5}', "r = d.Keys",
     'd = {"b": 1, "a": 2, "d": 3, "c": 4, "e": 5}', "r = sorted(d.keys())"),
    ("dictionary.ContainsKey", 'Var d = {"b": 1, "a": 2, "d": 3}', 'r = d.ContainsKey("d")',
     'd = {"b": 1, "a": 2, "d": 3}', 'r = "d" in d'),
    ("dictionary[key]", 'Var d = {"b": 1, "a": 2, "d": 3}', 'r = d["a"]', 'd = {"b": 1, "a": 2, "d": 3}',
     'r = d["a"]'),
    ("dictionary[key] =", 'Var d = {"b": 1, "a": 2, "d": 3}', 'd["a"] = i', 'd = {"b": 1, "a": 2, "d": 3}',
     'd["a"] = i'),
    # Conversions and the console
    ("Print", "", "Print i", "", "print(i)"),
    ("number.ToString", "", "r = i.ToString()", "", "r = str(i)"),
    ("TypeOf / type", "", "r = TypeOf(i)", "", "r = type(i).__name__"),
]

PY_IMPORTS = ("import base64, calendar, csv, datetime, hashlib, hmac, html, io, json, math, os, random, re, "
              "secrets, sqlite3, urllib.parse\nimport xml.etree.ElementTree as ET\n")


def indent(text, by):
    return "".join(by + line + "\n" for line in text.splitlines())


def tolvarine_program(setup, call, n):
    body = indent(call, "  ") if call else ""
    # Every variable is declared with a type; Object takes any value.
    setup = re.sub(r"^Var (\w+) = ", r"Var \1 As Object = ", setup, flags=re.M)
    return f"Var r As Object = Nil\n{setup}\nFor i = 1 To {n}\n{body}Next\n"


def python_program(setup, call, n):
    body = indent(call, "        ") if call else "        pass\n"
    return f"{PY_IMPORTS}\ndef main():\n    r = None\n{indent(setup, '    ')}    for i in range(1, {n} + 1):\n{body}\nmain()\n"


def cpu_seconds(argv, env=None):
    """The child's user + system CPU time; its output is thrown away."""
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    error = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0 or "Error" in error:
        raise RuntimeError(f"{' '.join(argv)} failed: {error.strip()[:300]}")
    return usage.ru_utime + usage.ru_stime


class Side:
    """One language's way of running a row: write its two programs, run them pinned to the core."""

    def __init__(self, name, command, writer, suffix, work, core):
        self.name, self.command, self.writer, self.suffix, self.work, self.core = name, command, writer, suffix, work, core

    def run(self, setup, call, n, tag):
        path = os.path.join(self.work, f"{self.name}-{tag}{self.suffix}")
        with open(path, "w") as out:
            out.write(self.writer(setup, call, n).replace("@DIR@", self.work))
        return cpu_seconds(["taskset", "-c", str(self.core)] + self.command + [path])


def per_call_ns(side, setup, call, rounds, target_seconds):
    # A short first run finds N: about target_seconds of calls.
    n = 1000
    while True:
        probe = side.run(setup, call, n, "body") - side.run(setup, "", n, "empty")
        if probe > 0.03 or n >= 1_000_000:
            break
        n *= 10
    each = max(probe / n, 2e-9)
    n = int(min(max(target_seconds / each, 2000), 20_000_000))
    bodies, empties = [], []
    for _ in range(rounds):
        bodies.append(side.run(setup, call, n, "body"))
        empties.append(side.run(setup, "", n, "empty"))
    return max(min(bodies) - min(empties), 0.0) / n * 1e9


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", default=os.path.join(HERE, "..", "..", "build", "bin", "tolvarine-host"))
    default_python = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable
    parser.add_argument("--python", default=os.environ.get("PYTHON", default_python))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--core", type=int, default=2)
    parser.add_argument("--seconds", type=float, default=0.25, help="about how long each timed loop runs")
    parser.add_argument("--only", default="", help="a regular expression: the rows whose op it finds")
    parser.add_argument("--markdown", action="store_true", help="a Markdown table")
    options = parser.parse_args()
    if not os.access(options.host, os.X_OK):
        sys.exit(f"tolvarine-host not found at {options.host} (pass --host)")
    work = tempfile.mkdtemp(prefix="library-calls-")
    try:
        ours = Side("ours", [os.path.abspath(options.host)], tolvarine_program, ".code", work, options.core)
        cpython = Side("py", [options.python], python_program, ".py", work, options.core)
        rows = [row for row in ROWS if re.search(options.only, row[0])]
        if options.markdown:
            print("| op | ours ns | CPython ns | ratio |\n|---|---:|---:|---:|")
        else:
            print(f"{'op':<28} {'ours ns':>10} {'CPython ns':>11} {'ratio':>7}")
        ratios = []
        for op, tol_setup, tol_call, py_setup, py_call in rows:
            try:
                # Interleaved: the machine's load touches both languages alike.
                ours_ns = per_call_ns(ours, tol_setup, tol_call, options.rounds, options.seconds)
                py_ns = per_call_ns(cpython, py_setup, py_call, options.rounds, options.seconds)
            except RuntimeError as failure:
                print(f"{op:<28} failed: {failure}", file=sys.stderr)
                continue
            ratio = ours_ns / py_ns if py_ns > 0 else float("nan")
            if py_ns > 0 and ours_ns > 0:
                ratios.append(ratio)
            if options.markdown:
                print(f"| {op} | {ours_ns:.0f} | {py_ns:.0f} | {ratio:.2f} |", flush=True)
            else:
                print(f"{op:<28} {ours_ns:>10.0f} {py_ns:>11.0f} {ratio:>7.2f}", flush=True)
        if ratios:
            mean = math.exp(sum(math.log(r) for r in ratios) / len(ratios))
            above = sum(1 for r in ratios if r > 2.0)
            print(f"\ngeometric mean of {len(ratios)} ratios: {mean:.2f}; above 2.0: {above}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
