#!/usr/bin/env python3
"""One definition per name, read from the objects a program was linked from (TOLVARINE_ODR_CHECK).

Those objects carry GCC's intermediate code beside their machine code. GCC's whole-program step reads
the intermediate code of all of a program's objects together, compares every class, struct, enum and
inline function defined in more than one of them, and stops on two that differ (-Werror=odr); nothing
is compiled to machine code again.

    odr_check.py link INPUTS -- LINK COMMAND...
        runs the link command (the programs' link launcher), and writes the files it read to INPUTS
    odr_check.py check COMPILER INPUTS...
        the whole-program step over each program's objects, from the build tree's top folder
"""
import os
import subprocess
import sys
import tempfile


def link(inputs, command):
    # The linker names each file it reads, an archive's member as `archive(member)`, on its output.
    done = subprocess.run(command + ["-Wl,--trace"], stdout=subprocess.PIPE, text=True)
    if done.returncode == 0:
        os.makedirs(os.path.dirname(os.path.abspath(inputs)), exist_ok=True)
        with open(inputs, "w") as out:
            out.write(done.stdout)
    return done.returncode


def objects_of(inputs, tree):
    """The objects of the build tree that the link read, in its order."""
    found = []
    with open(inputs) as listing:
        for line in listing:
            line = line.strip()
            path = line
            if line.endswith(")") and "(" in line:
                archive, member = line[:-1].split("(", 1)
                # A thin archive names its members relative to its own folder.
                path = os.path.join(os.path.dirname(archive), member)
            path = os.path.normpath(os.path.join(tree, path))
            if path.startswith(tree + os.sep) and path.endswith(".o") and path not in found:
                if not os.path.exists(path):
                    sys.exit(f"odr_check: {inputs} names {line}, which is gone: build the program again")
                found.append(path)
    return found


def check(compiler, inputs_files):
    tree = os.getcwd()
    runs = []
    with tempfile.TemporaryDirectory() as scratch:
        for n, inputs in enumerate(inputs_files):
            objects = objects_of(inputs, tree)
            if not objects:
                sys.exit(f"odr_check: no objects of this tree in {inputs}")
            work = os.path.join(scratch, str(n))
            os.mkdir(work)
            with open(os.path.join(work, "objects"), "w") as out:
                out.write("\n".join(objects))
            # The whole-program step alone: it writes the program's code out again for the later step that
            # makes machine code, which never runs here.
            command = [compiler, "-xlto", "-c", "-fwpa", "-flto-partition=one",
                       "-fltrans-output-list=" + os.path.join(work, "list"), "-o", os.path.join(work, "part"),
                       "-Werror=odr", "-Werror=lto-type-mismatch", "@" + os.path.join(work, "objects")]
            print(f"odr_check: {len(objects)} objects of {os.path.basename(inputs)}", flush=True)
            runs.append(subprocess.Popen(command))
        failed = [run for run in runs if run.wait() != 0]
    return 1 if failed else 0


def main(argv):
    if len(argv) >= 4 and argv[1] == "link" and argv[3] == "--":
        return link(argv[2], argv[4:])
    if len(argv) >= 4 and argv[1] == "check":
        return check(argv[2], argv[3:])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
