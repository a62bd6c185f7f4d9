#!/usr/bin/env bash
# Programs that walk a German text character by character, on both engines and in CPython on the same
# text: counting the umlauts (by position), reversing each word (by position, backwards), a Caesar cipher
# (For Each over the characters) and the longest word of a page (by position, building each word).
# Each runs over a text of N characters and of 4N; shown are the best wall times, the growth from N to 4N
# (about 4 where the cost is linear) and each engine's time at 4N against CPython's.
#
#   bench/language/textwalk.sh [path/to/tolvarine-host]
#
# N is about 400,000 characters (TOLVARINE_TEXTWALK_PARAGRAPHS paragraphs of 199, default 2000); each run
# is timed a few times (TOLVARINE_BENCH_RUNS, default 3) and the best time is kept.
set -euo pipefail

source "$(dirname "$0")/common.sh"

if ! command -v python3 >/dev/null; then
    echo "python3 is needed for the comparison" >&2
    exit 2
fi
# The interpreter itself: a version manager's shim (a shell script) would add its own start to each time.
python=$(python3 -c 'import sys; print(sys.executable)')

paragraphs="${TOLVARINE_TEXTWALK_PARAGRAPHS:-2000}"
paragraph='Über den Wolken muss die Freiheit wohl grenzenlos sein. Die Schüler lösen Aufgaben über Größen, Äpfel und Birnen; später schreiben sie fröhlich Gedichte über Bäume, Flüsse und Grüße aus Köln. '

# write NAME COUNT: the Tolvarine and Python programs of a walk over COUNT paragraphs.
write() {
    local name=$1 count=$2 code py
    code="$work/$name.$count.code"
    py="$work/$name.$count.py"
    printf 'Var text As String = "%s".Repeat(%d)\n' "$paragraph" "$count" >"$code"
    printf 'def main():\n    text = "%s" * %d\n' "$paragraph" "$count" >"$py"
    case $name in
    umlauts)
        cat >>"$code" <<'END'
Var n As Integer = 0
For i = 0 To text.Length - 1
  Var c As String = text[i]
  If c = "ä" Or c = "ö" Or c = "ü" Or c = "Ä" Or c = "Ö" Or c = "Ü" Then n = n + 1
Next
Print n
END
        cat >>"$py" <<'END'
    n = 0
    for i in range(0, len(text)):
        c = text[i]
        if c == "ä" or c == "ö" or c == "ü" or c == "Ä" or c == "Ö" or c == "Ü":
            n = n + 1
    print(n)
END
        ;;
    reverse)
        cat >>"$code" <<'END'
Var out As String = ""
Var r As String = ""
For Each w In text.Split(" ")
  r = ""
  For i = w.Length - 1 To 0 Step -1
    r = r + w[i]
  Next
  out = out + r + " "
Next
Print out.Length
END
        cat >>"$py" <<'END'
    out = ""
    for w in text.split(" "):
        r = ""
        for i in range(len(w) - 1, -1, -1):
            r += w[i]
        out += r + " "
    print(len(out))
END
        ;;
    caesar)
        cat >>"$code" <<'END'
Var alphabet As String = "abcdefghijklmnopqrstuvwxyz"
Var out As String = ""
For Each c In text
  Var k As Integer = alphabet.IndexOf(c)
  If k >= 0 Then
    out = out + alphabet[(k + 3) Mod 26]
  Else
    out = out + c
  End If
Next
Print out.Length
END
        cat >>"$py" <<'END'
    alphabet = "abcdefghijklmnopqrstuvwxyz"
    out = ""
    for c in text:
        k = alphabet.find(c)
        if k >= 0:
            out += alphabet[(k + 3) % 26]
        else:
            out += c
    print(len(out))
END
        ;;
    longest)
        cat >>"$code" <<'END'
Var word As String = ""
Var best As String = ""
For i = 0 To text.Length - 1
  Var c As String = text[i]
  If c = " " Or c = "." Or c = "," Or c = ";" Then
    If word.Length > best.Length Then best = word
    word = ""
  Else
    word = word + c
  End If
Next
Print best
END
        cat >>"$py" <<'END'
    word = ""
    best = ""
    for i in range(0, len(text)):
        c = text[i]
        if c == " " or c == "." or c == "," or c == ";":
            if len(word) > len(best):
                best = word
            word = ""
        else:
            word += c
    print(best)
END
        ;;
    esac
    printf 'main()\n' >>"$py"
}

printf '%-9s %8s %8s %6s %8s %8s %6s %8s %8s %6s %8s %8s\n' walk "tree N" "tree 4N" growth "bc N" "bc 4N" growth \
    "py N" "py 4N" growth "tree/py" "bc/py"
for name in umlauts reverse caesar longest; do
    write "$name" "$paragraphs"
    write "$name" $((4 * paragraphs))
    small="$work/$name.$paragraphs"
    large="$work/$name.$((4 * paragraphs))"
    # Both must print the same.
    if [[ "$(TOLVARINE_ENGINE=tree "$host" "$small.code")" != "$("$python" "$small.py")" ||
          "$(TOLVARINE_ENGINE=bytecode "$host" "$small.code")" != "$("$python" "$small.py")" ]]; then
        echo "$name: the programs print different results" >&2
        exit 1
    fi
    time_sizes "$small.code" "$large.code"
    py_small=$(best_ns "$python" "$small.py")
    py_large=$(best_ns "$python" "$large.py")
    printf '%-9s %6sms %6sms %6s %6sms %6sms %6s %6sms %6sms %6s %8s %8s\n' "$name" \
        "$(ms "$tree_small")" "$(ms "$tree_large")" "$(ratio "$tree_large" "$tree_small")" \
        "$(ms "$bc_small")" "$(ms "$bc_large")" "$(ratio "$bc_large" "$bc_small")" \
        "$(ms "$py_small")" "$(ms "$py_large")" "$(ratio "$py_large" "$py_small")" \
        "$(ratio "$tree_large" "$py_large")" "$(ratio "$bc_large" "$py_large")"
done
