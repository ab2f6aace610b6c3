#!/usr/bin/env python3
"""How long the online board's share button holds the frame thread: the capture of the board
into "shared img.png" (drawn off-screen and PNG-encoded) and the hand-over to the share sheet run
in one end of frame. Measures the --headless program's `tap ChatBar/btnShare` (a tap runs one
frame) against a tap that only opens a panel, at the headless screen's 540 x 960.

    python3 bench/share_capture.py [COUNT]        (COUNT defaults to 30)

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


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 30
    folder = tempfile.mkdtemp(prefix="tolvani-share-bench-")
    servers = Lines(["node", os.path.join(ROOT, "tests", "app", "stand_in_servers.js")])
    try:
        urls = servers.read()
        servers.send("user 9000000091 sana sana@tolvani.test")
        servers.send("deposit 9000000091 100")
        game = Lines([GAME, "--headless", "--data-dir", folder, "--api-url", urls["api"], "--socket-url", urls["socket"],
                      "--push-url", urls.get("push", ""), "--identity-url", urls.get("identity", "")])

        def tree(path):
            reply = game.send("tree " + path)
            return reply.get("tree", {}) if reply.get("ok") else {}

        def wait(condition, seconds=20):
            end = time.time() + seconds
            while time.time() < end:
                game.send("frame")
                if condition():
                    return True
                time.sleep(0.005)
            raise SystemExit("the game did not get there")

        def shown(path):
            return tree(path).get("visible", False)

        game.send("advance 3")
        wait(lambda: game.send("scene")["scene"] == 1 and not shown("OrvuHud/Hud"))
        for command in ["tap TitleUI/btnLogin", "advance 1", "type inploginPhone 9000000091", "tap LoginUI/Panel/btnLogin"]:
            game.send(command)
        wait(lambda: not shown("OrvuHud/Hud") and shown("OtpUI"))
        game.send("advance 1")
        game.send("type inpOtp " + servers.send("otp 9000000091 login")["otp"])
        game.send("tap btnOtpOk")
        game.send("advance 2.2")
        wait(lambda: not shown("OrvuHud/Hud") and shown("LobbyUI"))
        for command in ["tap btnPrivateRoom", "advance 1", "tap PrivateRoomUI/Panel/btnCreate", "advance 1",
                        "choose dropdownCreatePlayer 0", "choose dropdownCreateAmount 0", "tap btnCreateRoom"]:
            game.send(command)
        wait(lambda: shown("CreatedRoomUI"))
        game.send("tap btnJoinCreatedRoom")
        game.send("advance 2.5")
        wait(lambda: shown("JoinWaitScreen"))

        def timed(command):
            times = []
            for _ in range(count):
                start = time.perf_counter()
                reply = game.send(command)
                times.append((time.perf_counter() - start) * 1000)
                if not reply.get("ok"):
                    raise SystemExit(command + ": " + json.dumps(reply))
                if command.endswith("btnEmoji"):
                    game.send("tap EmojiUI/Panel/btnClose")
            times.sort()
            return statistics.median(times), times[min(count - 1, int(count * 0.9))]

        plain = timed("tap ChatBar/btnEmoji")
        share = timed("tap ChatBar/btnShare")
        print(f"tap that opens a panel: median {plain[0]:.2f} ms, p90 {plain[1]:.2f} ms")
        print(f"tap of the share button: median {share[0]:.1f} ms, p90 {share[1]:.1f} ms ({count} taps)")
        game.send("quit")
    finally:
        servers.process.stdin.write("quit\n")
        servers.process.stdin.flush()
        servers.process.wait(timeout=10)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
