#!/usr/bin/env python3
"""Records the seed corpus of the online handler fuzzer from matches on the stand-in server.

Plays two-player matches with the server's own test bots (server/test/support/logged_match.js,
which writes the match log of the client at seat 0) and cuts each log into small seeds (16 KB,
so that each run is quick to mutate): the opening (join, start, first turns), the middle and the
close (each: join and start, then a run of turns; the close ends with "end_game").

    python3 tests/online/fuzz/record_corpus.py [--matches 2]

With --from-payloads DIR it writes seeds from a folder of single recorded payloads instead (the
end-to-end tests' tests/online/corpus/, one EVENT-DIGEST.json file per distinct payload, acks as
ack_EVENT): one seed per event, which seats the board with a recorded join answer and start,
then delivers every recorded payload of that event, each moved to the seated table's room so that
it passes the room check (the room check itself is in the match seeds).
"""
import argparse
import collections
import glob
import json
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


def in_room(payload, room):
    if isinstance(payload, dict):
        payload = dict(payload)
        if "room" in payload:
            payload["room"] = room
        if isinstance(payload.get("table"), dict):
            payload["table"] = dict(payload["table"], room=room)
    return payload


def from_payloads(folder):
    recorded = collections.defaultdict(list)
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        name = os.path.basename(path).rsplit("-", 1)[0]
        with open(path) as file:
            recorded[name].append(json.load(file))
    joins = [p for p in recorded.get("ack_joinTable", []) if isinstance(p, dict) and p.get("status") == 1]
    starts = recorded.get("startGame", [])
    if not joins or not starts:
        raise SystemExit(f"{folder} holds no seated join answer or start to seat the board with")
    room = joins[0]["table"]["room"]
    opening = [{"ack": "joinTable", "payload": joins[0]}, {"event": "startGame", "payload": in_room(starts[0], room)}]
    for name, payloads in sorted(recorded.items()):
        kind, event = ("ack", name[4:]) if name.startswith("ack_") else ("event", name)
        lines = opening + [{kind: event, "payload": in_room(p, room)} for p in payloads]
        with open(os.path.join(CORPUS, f"payloads-{name}.jsonl"), "w") as out:
            out.write("".join(json.dumps(line, separators=(",", ":")) + "\n" for line in lines))
        print(f"payloads-{name}.jsonl: {len(payloads)} payloads")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--matches", type=int, default=2)
    parser.add_argument("--from-payloads", metavar="DIR")
    args = parser.parse_args()
    os.makedirs(CORPUS, exist_ok=True)
    if args.from_payloads:
        return from_payloads(args.from_payloads)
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
