#!/usr/bin/env python3
"""Records the seed corpus of the online handler fuzzer from matches on the stand-in server.

Plays two-player matches with the server's own test bots (server/test/support/logged_match.js,
which writes the match log of the client at seat 0) and cuts each log into small seeds (16 KB,
so that each run is quick to mutate): the opening (join, start, first turns), the middle and the
close (each: join and start, then a run of turns; the close ends with "end_game").

    python3 tests/online/fuzz/record_corpus.py [--matches 2]
"""
import argparse
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
CORPUS = os.path.join(HERE, "corpus")
LIMIT = 16 * 1024


def fit(lines):
    out, size = [], 0
    for line in lines:
        if size + len(line) + 1 > LIMIT:
            break
        out.append(line)
        size += len(line) + 1
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--matches", type=int, default=2)
    args = parser.parse_args()
    os.makedirs(CORPUS, exist_ok=True)
    for n in range(args.matches):
        with tempfile.NamedTemporaryFile(suffix=".jsonl") as log:
            subprocess.run(["node", "test/support/logged_match.js", log.name], cwd=os.path.join(ROOT, "server"), check=True,
                           timeout=120)
            lines = open(log.name).read().splitlines()
        opening = fit(lines)
        starts = [i for i, line in enumerate(lines) if '"startGame"' in line]
        head = lines[:starts[0] + 1] if starts else lines[:2]
        budget = LIMIT - sum(len(line) + 1 for line in head)
        rest = lines[len(head):]
        middle = fit(head + rest[len(rest) // 2:])
        tail, size = [], 0
        for line in reversed(rest):
            if size + len(line) + 1 > budget:
                break
            tail.insert(0, line)
            size += len(line) + 1
        seeds = ((f"match{n + 1}-opening.jsonl", opening), (f"match{n + 1}-middle.jsonl", middle),
                 (f"match{n + 1}-close.jsonl", head + tail))
        for name, seed in seeds:
            with open(os.path.join(CORPUS, name), "w") as out:
                out.write("\n".join(seed) + "\n")
            print(f"{name}: {len(seed)} lines")


if __name__ == "__main__":
    main()
