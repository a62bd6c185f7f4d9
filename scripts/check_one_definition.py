#!/usr/bin/env python3
"""Finds names that two files define: a class, struct, union or enum, or an inline function with the
same parameters, under one qualified name outside every anonymous namespace.

    python3 scripts/check_one_definition.py [FOLDER...]      (default: src tests bench fuzz)

Two such definitions link without a word, and the program then runs one's code on the other's objects
(two classes of one name share one set of virtual functions). A type or function used by one file only
belongs in an anonymous namespace; one shared by several files has one definition in one header. A name
defined in a header is counted once, however many files include it. Prints each clash with its files and
exits 1 when there is one. It reads the code as text (comments, strings and preprocessor lines left out),
so it sees what is written, not what macros make; the build's link-time check (TOLVARINE_ODR_CHECK)
compares what the compiler made.
"""
import collections
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = (".h", ".hpp", ".cpp", ".cc")

COMMENTS = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
RAW_STRINGS = re.compile(r'R"([^(\s]*)\((.*?)\)\1"', re.S)
STRINGS = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')
DIRECTIVES = re.compile(r'^[ \t]*#(?:[^\n]*\\\n)*[^\n]*', re.M)
# What stands before a "{": a namespace, a type, or something else (a function, an initialiser...).
NAMESPACE = re.compile(r'\bnamespace\s*([\w:]*)\s*$')
TYPE = re.compile(r'(?:^|[\s;}])(class|struct|union|enum(?:\s+class|\s+struct)?)\s+(?:\[\[[^\]]*\]\]\s*)?'
                  r'(?:alignas\s*\([^)]*\)\s*)?([A-Za-z_]\w*(?:\s*::\s*[A-Za-z_]\w*)*)\s*(?:final\s*)?'
                  r'(?::[^;{}()]*)?$')
INLINE_FUNCTION = re.compile(r'(?:^|\s)(?:inline|constexpr)\b[^;{}]*?\b([A-Za-z_]\w*)\s*\(([^;{}]*)\)'
                             r'[\w\s&:<>,\-\*]*$')


def plain_code(text):
    text = COMMENTS.sub(' ', text)
    text = RAW_STRINGS.sub('""', text)
    text = STRINGS.sub('""', text)
    return DIRECTIVES.sub('', text)


def parameter_types(text):
    """The parameter list without names and default values: what makes one overload."""
    types = []
    for parameter in re.sub(r'\s+', ' ', text).split(','):
        parameter = parameter.split('=')[0].strip()
        words = re.match(r'^(.*[\w>&\*\]])\s*\b([A-Za-z_]\w*)$', parameter)
        if words and re.search(r'[\w>]', words.group(1)) and words.group(1).strip() not in ('const', 'unsigned', 'signed'):
            parameter = words.group(1).strip()
        types.append(re.sub(r'\s*([&\*])', r'\1', parameter))
    return ', '.join(types)


def definitions(path):
    """(kind, qualified name, detail) of each definition at namespace scope outside anonymous ones."""
    with open(path, encoding='utf-8', errors='replace') as f:
        code = plain_code(f.read())
    found = []
    stack = []  # ("ns", name) or ("other", None)
    start = 0
    for i, c in enumerate(code):
        if c not in '{};':
            continue
        head = code[start:i]
        start = i + 1
        if c == ';':
            continue
        if c == '}':
            if stack:
                stack.pop()
            continue
        at_namespace_scope = all(kind == 'ns' for kind, _ in stack)
        named = at_namespace_scope and '' not in (name for _, name in stack)
        scope = [name for _, name in stack]
        namespace = NAMESPACE.search(head)
        if namespace and at_namespace_scope:
            # "namespace a::b {" opens both with one brace; an anonymous one has the empty name.
            stack.append(('ns', namespace.group(1)))
            continue
        stack.append(('other', None))
        if not named:
            continue
        declaration = head.strip()
        if re.search(r'\btemplate\s*<\s*>', declaration) or re.search(r'\b(extern|static)\b', declaration.split('(')[0]):
            continue
        typed = TYPE.search(head)
        if typed and not re.search(r'=\s*$', head):
            name = re.sub(r'\s+', '', typed.group(2))
            found.append(('type', '::'.join(scope + [name]), ''))
            continue
        function = INLINE_FUNCTION.search(head)
        if function and '=' not in head.split('(')[0]:
            found.append(('inline function', '::'.join(scope + [function.group(1)]),
                          '(' + parameter_types(function.group(2)) + ')'))
    return found


def main(folders):
    places = collections.defaultdict(set)
    for folder in folders:
        top = os.path.join(ROOT, folder)
        for directory, subfolders, files in os.walk(top):
            subfolders[:] = sorted(d for d in subfolders if not d.startswith(('.', 'build')))
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(directory, name)
                for kind, qualified, detail in definitions(path):
                    if qualified.startswith('std::'):
                        continue
                    places[(kind, qualified, detail)].add(os.path.relpath(path, ROOT))
    clashes = {key: files for key, files in places.items() if len(files) > 1}
    for (kind, qualified, detail), files in sorted(clashes.items()):
        print('%s %s%s is defined in %d files: %s' % (kind, qualified, detail, len(files), ', '.join(sorted(files))))
    return 1 if clashes else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:] or ['src', 'tests', 'bench', 'fuzz']))
