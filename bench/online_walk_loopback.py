#!/usr/bin/env python3
"""From one player's move to the other player's token walking, in wall time on the loopback: two
--headless programs play a private room against the real stand-in servers (test mode, free
loopback ports); each time one of them taps a move, the other is polled frame by frame (`frame`,
which hands over network replies without moving its clock) until the mover's token has left its
cell for the board's top layer, the first step of its walk. The time includes the mover's frame
that sends "move_made", the server's relay, the watcher's frame that reads it, and the
automation's line round trips (about 0.1 ms each), so it is an upper bound of the client's part.

    python3 bench/online_walk_loopback.py [MOVES]        (MOVES defaults to 20)

Only moves made by a tap are timed (a lone candidate moves by itself on the mover's clock); the
run stops after MOVES timed moves or 400 rounds of both players, whichever comes first.

Needs the default preset built and the stand-in servers' npm packages.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAME = os.path.join(ROOT, "build", "default", "tolvani")


class Lines:
    def __init__(self, args):
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True, env=dict(os.environ, TOLVANI_SOURCE_DIR=ROOT))

    def read(self):
        return json.loads(self.process.stdout.readline())

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.read()


class Game(Lines):
    def tree(self, path):
        reply = self.send("tree " + path)
        return reply.get("tree", {}) if reply.get("ok") else {}

    def shown(self, path):
        return self.tree(path).get("visible", False)

    def tappable(self, path):
        element = self.tree(path)
        return element.get("visible", False) and element.get("interactable", False)

    def text(self, path):
        return self.tree(path).get("text", "")

    def wait(self, condition, seconds=20, also=()):
        end = time.time() + seconds
        while time.time() < end:
            self.send("frame")
            for other in also:
                other.send("frame")
            if condition():
                return True
            time.sleep(0.002)
        raise SystemExit("the game did not get there")

    def walking(self, corner):
        for k in range(4):
            paths = self.send("find Token%d_%d" % (corner, k)).get("paths", [])
            if paths and "TopUI" in paths[0]:
                return True
        return False


def main():
    wanted = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    folder = tempfile.mkdtemp(prefix="tolvani-walk-bench-")
    servers = Lines(["node", os.path.join(ROOT, "tests", "app", "stand_in_servers.js")])
    games = []
    try:
        urls = servers.read()
        servers.send("seed " + "5a" * 32)

        def start(name, mobile):
            servers.send("user %s %s %s@tolvani.test" % (mobile, name, name))
            servers.send("deposit %s 100" % mobile)
            game = Game([GAME, "--headless", "--data-dir", os.path.join(folder, name), "--api-url", urls["api"],
                         "--socket-url", urls["socket"], "--push-url", urls.get("push", ""),
                         "--identity-url", urls.get("identity", "")])
            games.append(game)
            game.send("advance 3")
            game.wait(lambda: game.send("scene")["scene"] == 1 and not game.shown("OrvuHud/Hud"))
            for command in ["tap TitleUI/btnLogin", "advance 1", "type inploginPhone " + mobile, "tap LoginUI/Panel/btnLogin"]:
                game.send(command)
            game.wait(lambda: not game.shown("OrvuHud/Hud") and game.shown("OtpUI"))
            game.send("advance 1")
            game.send("type inpOtp " + servers.send("otp %s login" % mobile)["otp"])
            game.send("tap btnOtpOk")
            game.send("advance 2.2")
            game.wait(lambda: not game.shown("OrvuHud/Hud") and game.shown("LobbyUI"))
            game.send("tap btnPrivateRoom")
            game.send("advance 1")
            return game

        creator = start("walka", "9000000081")
        for command in ["tap PrivateRoomUI/Panel/btnCreate", "advance 1", "choose dropdownCreatePlayer 0",
                        "choose dropdownCreateAmount 0", "tap btnCreateRoom"]:
            creator.send(command)
        creator.wait(lambda: creator.shown("CreatedRoomUI"))
        code = creator.text("txtCreatedRoomCode")
        creator.send("tap btnJoinCreatedRoom")
        creator.send("advance 2.5")
        creator.wait(lambda: creator.shown("JoinWaitScreen"))
        joiner = start("walkb", "9000000082")
        for command in ["tap PrivateRoomUI/Panel/btnJoin", "advance 1", "type inpjoinroom " + code, "tap btnJoinRoom"]:
            joiner.send(command)
        joiner.wait(lambda: joiner.send("scene")["scene"] == 3)
        joiner.send("advance 2.5")
        for game in games:
            game.wait(lambda: not game.shown("JoinWaitScreen") and game.shown("Panel0"), also=games)

        samples = []
        for _ in range(400):
            if len(samples) >= wanted:
                break
            for mover, watcher in ((creator, joiner), (joiner, creator)):
                if mover.tappable("Panel0/Dice"):
                    mover.send("tap Panel0/Dice")
                taps = ["Token0_%d" % k for k in range(4)]
                if mover.shown("ValueSelectionPanel"):
                    taps = ["ValueSelectionPanel/valueSelectionContainer/dbutton%d" % i for i in range(3)]
                for path in taps:
                    if not mover.tappable(path):
                        continue
                    # The seat across the board sits in the watcher's corner 2 on a table of two.
                    before = watcher.walking(2)
                    began = time.perf_counter()
                    mover.send("tap " + path)
                    if path.startswith("Token") and mover.shown("ValueSelectionPanel"):
                        break  # the tap opened the value panel; the value's tap moves
                    while not before and time.perf_counter() - began < 1.0:
                        watcher.send("frame")
                        if watcher.walking(2):
                            samples.append((time.perf_counter() - began) * 1000)
                            break
                    break
                mover.send("advance 0.3")
                watcher.send("advance 0.3")
                for _ in range(20):
                    mover.send("frame")
                    watcher.send("frame")
        if not samples:
            raise SystemExit("no move was timed")
        samples.sort()
        p90 = samples[min(len(samples) - 1, int(len(samples) * 0.9))]
        print(json.dumps({"moves": len(samples), "median_ms": round(statistics.median(samples), 2),
                          "p90_ms": round(p90, 2), "max_ms": round(samples[-1], 2)}))
    finally:
        for game in games:
            try:
                game.send("quit")
            except (OSError, ValueError):
                pass
            game.process.wait(timeout=10)
        try:
            servers.send("quit")
        except (OSError, ValueError):
            pass
        try:
            servers.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            servers.process.kill()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
