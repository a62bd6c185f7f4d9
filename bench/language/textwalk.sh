#!/usr/bin/env bash
# Programs that walk a German text character by character, on both engines and in CPython on the same
# text: counting the umlauts (by position), reversing each word (by position, backwards), a Caesar cipher
# (For Each over the characters) and the longest word of a page (by position, building each word).
# Each runs over a text of N characters and of 4N; shown are the best wall times, the growth from N to 4N
# (about 4 where the cost is linear) and each engine's time at 4N against CPython's.
#
# A second table times the bare walks, each looking at every character once: by position forwards,
# backwards and in a random order, For Each over the text, and For Each over its Chars, against the same
# loops in CPython, over a plain ASCII text and over a mixed-script one (Latin with combining marks, Greek,
# Cyrillic, CJK, Hangul syllables and jamo, Devanagari with conjuncts, Arabic with vowel marks, emoji
# joined by ZWJ, with a skin tone, flags). Tolvarine walks user-perceived characters, CPython code points:
# both counts are shown for each text. A For Each slower than the walk forwards by position is marked !.
#
#   bench/language/textwalk.sh [path/to/tolvarine-host]
#
# N is about 400,000 characters (TOLVARINE_TEXTWALK_PARAGRAPHS paragraphs of 199, default 2000); the bare
# walks run over TOLVARINE_TEXTWALK_ASCII characters of ASCII (default 1,000,000) and about
# TOLVARINE_TEXTWALK_MIXED mixed-script characters (default 100,000), and over four times as many. Each
# run is timed a few times (TOLVARINE_BENCH_RUNS, default 3) and the best time is kept.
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

# header: the columns of a table.
header() {
    printf '%-10s %8s %8s %6s %8s %8s %6s %8s %8s %6s %8s %8s\n' walk "tree N" "tree 4N" growth "bc N" "bc 4N" \
        growth "py N" "py 4N" growth "tree/py" "bc/py"
}

# row NAME SMALL LARGE: checks that both engines print what CPython prints for the small programs
# (SMALL.code, SMALL.py), then times both sizes on both engines and in CPython (tree_small .. py_large).
row() {
    local name=$1 small=$2 large=$3
    if [[ "$(TOLVARINE_ENGINE=tree "$host" "$small.code")" != "$("$python" "$small.py")" ||
          "$(TOLVARINE_ENGINE=bytecode "$host" "$small.code")" != "$("$python" "$small.py")" ]]; then
        echo "$name: the programs print different results" >&2
        exit 1
    fi
    time_sizes "$small.code" "$large.code"
    py_small=$(best_ns "$python" "$small.py")
    py_large=$(best_ns "$python" "$large.py")
}

# print_row NAME [MARK]: the row of the last `row`.
print_row() {
    printf '%-10s %6sms %6sms %6s %6sms %6sms %6s %6sms %6sms %6s %8s %8s%s\n' "$1" \
        "$(ms "$tree_small")" "$(ms "$tree_large")" "$(ratio "$tree_large" "$tree_small")" \
        "$(ms "$bc_small")" "$(ms "$bc_large")" "$(ratio "$bc_large" "$bc_small")" \
        "$(ms "$py_small")" "$(ms "$py_large")" "$(ratio "$py_large" "$py_small")" \
        "$(ratio "$tree_large" "$py_large")" "$(ratio "$bc_large" "$py_large")" "${2:-}"
}

header
for name in umlauts reverse caesar longest; do
    write "$name" "$paragraphs"
    write "$name" $((4 * paragraphs))
    row "$name" "$work/$name.$paragraphs" "$work/$name.$((4 * paragraphs))"
    print_row "$name"
done

# The bare walks: a paragraph of 50 ASCII characters, and one of 100 mixed-script characters (126 code
# points) with its accents as combining marks and a Hangul syllable as jamo.
ascii_paragraph='The quick brown fox jumps over the lazy dog again '
mixed_paragraph=$'Cafe\u0301 cre\u0300me nai\u0308ve n\u0303. Αθήνα καλημέρα. Москва привет. 東京の天気 中文. 한국어 \u1100\u1161\u11a8. हिन्दी क्षत्रिय. العربية مَرْحَبًا. 👨‍👩‍👧 👍🏽 🇩🇪🇫🇷 o '

# walk NAME KIND COUNT: the Tolvarine and Python programs of a bare walk over COUNT paragraphs of a kind.
walk() {
    local name=$1 kind=$2 count=$3 code py text
    code="$work/walk-$name.$kind.$count.code"
    py="$work/walk-$name.$kind.$count.py"
    if [[ $kind == ascii ]]; then text=$ascii_paragraph; else text=$mixed_paragraph; fi
    printf 'Var s As String = "%s".Repeat(%d)\nVar n As Integer = 0\n' "$text" "$count" >"$code"
    printf 'def main():\n    s = "%s" * %d\n    n = 0\n' "$text" "$count" >"$py"
    case $name in
    forwards)
        printf 'For i = 0 To s.Length - 1\n  If s[i] = "x" Then n = n + 1\nNext\n' >>"$code"
        printf '    for i in range(0, len(s)):\n        if s[i] == "x":\n            n = n + 1\n' >>"$py"
        ;;
    backwards)
        printf 'For i = s.Length - 1 To 0 Step -1\n  If s[i] = "x" Then n = n + 1\nNext\n' >>"$code"
        printf '    for i in range(len(s) - 1, -1, -1):\n        if s[i] == "x":\n            n = n + 1\n' >>"$py"
        ;;
    random)
        printf 'Var j As Integer = 7\nVar m As Integer = s.Length\nFor i = 1 To m\n' >>"$code"
        printf '  j = (j * 1103515245 + 12345) Mod 2147483648\n  If s[j Mod m] = "x" Then n = n + 1\nNext\n' >>"$code"
        printf '    j = 7\n    m = len(s)\n    for i in range(0, m):\n' >>"$py"
        printf '        j = (j * 1103515245 + 12345) %% 2147483648\n        if s[j %% m] == "x":\n            n = n + 1\n' >>"$py"
        ;;
    foreach)
        printf 'For Each c In s\n  If c = "x" Then n = n + 1\nNext\n' >>"$code"
        printf '    for c in s:\n        if c == "x":\n            n = n + 1\n' >>"$py"
        ;;
    chars)
        printf 'For Each c In s.Chars\n  If c = "x" Then n = n + 1\nNext\n' >>"$code"
        printf '    for c in list(s):\n        if c == "x":\n            n = n + 1\n' >>"$py"
        ;;
    esac
    printf 'Print n\n' >>"$code"
    printf '    print(n)\nmain()\n' >>"$py"
}

ascii_count=$(( ${TOLVARINE_TEXTWALK_ASCII:-1000000} / 50 ))
mixed_count=$(( ${TOLVARINE_TEXTWALK_MIXED:-100000} / 100 ))
echo
for kind in ascii mixed; do
    if [[ $kind == ascii ]]; then count=$ascii_count; text=$ascii_paragraph; else count=$mixed_count; text=$mixed_paragraph; fi
    printf 'Print "%s".Repeat(%d).Length\n' "$text" "$count" >"$work/count.code"
    printf 'print(len("%s" * %d))\n' "$text" "$count" >"$work/count.py"
    printf '%s text: %s characters, %s code points at N; four times as many at 4N\n' "$kind" \
        "$("$host" "$work/count.code")" "$("$python" "$work/count.py")"
    header
    for name in forwards backwards random foreach chars; do
        walk "$name" "$kind" "$count"
        walk "$name" "$kind" $((4 * count))
        row "$name over $kind" "$work/walk-$name.$kind.$count" "$work/walk-$name.$kind.$((4 * count))"
        mark=""
        if [[ $name == forwards ]]; then
            tree_forwards=$tree_large
            bc_forwards=$bc_large
        elif [[ $name == foreach ]] && ((tree_large > tree_forwards || bc_large > bc_forwards)); then
            mark=" !"
        fi
        print_row "$name" "$mark"
    done
done
