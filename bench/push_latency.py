#!/usr/bin/env python3
"""Push latency on the loopback: from the match server sending a private room invitation to the
desktop notification shown by the game.

The stand-in servers (tests/app/stand_in_servers.js) run on free loopback ports; the headless
game signs in as the guest through its login panel and then only runs frames. Each run, a new
host creates a private room and invites the guest; the time runs from the moment the helper
emits the invitation (its "sent_at") to the moment the game's event log first shows the
notification (the game is polled frame by frame, without moving its clock).

    python3 bench/push_latency.py [--runs 20]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAME = os.path.join(ROOT, "build", "default", "tolvani")
GUEST = "9000000900"


class Lines:
    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def read(self):
        return json.loads(self.process.stdout.readline())

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.read()


def wait_for(game, check, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        game.send("frame")
        if check():
            return True
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()
    servers = Lines(["node", os.path.join(ROOT, "tests", "app", "stand_in_servers.js")])
    addresses = servers.read()
    folder = tempfile.mkdtemp(prefix="tolvani-push-bench-")
    game = Lines([GAME, "--headless", "--data-dir", folder, "--api-url", addresses["api"],
                  "--socket-url", addresses["socket"], "--push-url", addresses["push"]])
    try:
        servers.send(f"user {GUEST} guest guest@bench.test")
        game.send("advance 3")
        wait_for(game, lambda: game.send("scene").get("scene") == 1)
        game.send("tap TitleUI/btnLogin")
        game.send("advance 1")
        game.send(f"type inploginPhone {GUEST}")
        game.send("tap LoginUI/Panel/btnLogin")
        wait_for(game, lambda: game.send("tree OtpUI").get("tree", {}).get("visible", False))
        code = servers.send(f"otp {GUEST} login")["otp"]
        game.send("advance 1")
        game.send(f"type inpOtp {code}")
        game.send("tap btnOtpOk")
        wait_for(game, lambda: game.send("prefs")["prefs"].get("AUTH_KEY") == "***")
        game.send("advance 2.2")
        game.send("events")
        samples = []
        for run in range(args.runs):
            host = f"90000010{run:02d}"
            servers.send(f"user {host} host{run} host{run}@bench.test")
            invited = servers.send(f"invite {host} {GUEST}")
            if invited.get("status") != 1:
                raise SystemExit(f"invitation refused: {invited}")
            seen = None
            end = time.time() + 10
            while seen is None and time.time() < end:
                game.send("frame")
                for event in game.send("events")["events"]:
                    if event.get("kind") == "notification" and event["detail"]["data"].get("room") == invited["room"]:
                        seen = time.time()
            if seen is None:
                raise SystemExit("no notification within 10 s")
            samples.append(seen * 1000 - invited["sent_at"])
        samples.sort()
        print(f"runs {len(samples)}: median {statistics.median(samples):.1f} ms, "
              f"p90 {samples[int(0.9 * (len(samples) - 1))]:.1f} ms, max {samples[-1]:.1f} ms")
    finally:
        for process in (game, servers):
            process.process.stdin.write("quit\n")
            process.process.stdin.close()
            process.process.wait(timeout=10)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
