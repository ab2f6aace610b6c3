#!/usr/bin/env python3
"""What the tests' precompiled header saves on one test file's compile.

Compiles the given test files (paths from the source root) exactly as build/default does, with and
without the precompiled header, five times each, interleaved,, and prints the best processor time of each.
Run it after a build of the default preset:

    python3 bench/test_pch_gain.py tests/ui/ToastTest.cpp tests/engine/RoutineTest.cpp
"""
import json
import os
import resource
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "default")


def cpu_seconds(args, cwd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(args, cwd=cwd, check=True, capture_output=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def without_pch(args):
    kept, skip = [], False
    for i, arg in enumerate(args):
        if skip:
            skip = False
        elif arg == "-include" and "cmake_pch" in args[i + 1]:
            skip = True
        elif not (arg.startswith("-include") and "cmake_pch" in arg) and arg != "-Winvalid-pch":
            kept.append(arg)
    return kept


def main(files):
    commands = json.load(open(os.path.join(BUILD, "compile_commands.json")))
    for wanted in files:
        entry = next((e for e in commands if e["file"] == os.path.join(ROOT, wanted)), None)
        if entry is None:
            print(f"{wanted}: not in build/default/compile_commands.json")
            continue
        args = shlex.split(entry["command"])
        args[args.index("-o") + 1] = "/tmp/test_pch_gain.o"
        if "-MF" in args:
            args[args.index("-MF") + 1] = "/tmp/test_pch_gain.d"
        # Interleaved, so that a change in the machine's load hits both alike.
        with_header, plain = [], []
        for _ in range(5):
            with_header.append(cpu_seconds(args, entry["directory"]))
            plain.append(cpu_seconds(without_pch(args), entry["directory"]))
        with_header, plain = min(with_header), min(plain)
        print(f"{wanted}: {plain:.2f} s without, {with_header:.2f} s with the precompiled header")


if __name__ == "__main__":
    main(sys.argv[1:] or ["tests/ui/ToastTest.cpp"])
