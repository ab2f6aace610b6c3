#!/usr/bin/env python3
"""Signed-in players on one machine, for trying an online match or loading the match server.

Starts the stand-in servers in test mode (tests/app/stand_in_servers.js: free loopback ports, a
database in memory), makes one user per player through the web API (sign-up, then the mobile
number verified with the development one-time password), credits each some money, and signs a
data folder of its own in for each player through the game's login panel, headless. The game
keeps the sign-in key in that folder as it would after a person's login, so the server's sign-in
is the ordinary one.

    python3 scripts/online_players.py --players 2|4 [GAME ARGUMENTS...]

opens one game window per player, side by side, and stops the servers when the last one closes.
The load benchmark (bench/online_load.py) imports the pieces instead.
"""
import argparse
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAME = os.path.join(ROOT, "build", "default", "tolvani")
NAMES = ["asha", "bina", "chitra", "dev"]


class StandIn:
    """The stand-in servers with the test helper's line commands (user, deposit, otp, seed...)."""

    def __init__(self, env=None):
        self.process = subprocess.Popen(["node", os.path.join(ROOT, "tests", "app", "stand_in_servers.js")],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1,
                                        env=env)
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("the stand-in servers did not start")
        self.addresses = json.loads(line)

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        reply = json.loads(self.process.stdout.readline())
        if not reply.get("ok"):
            raise RuntimeError(f"{line}: {reply.get('error')}")
        return reply

    def game_arguments(self):
        a = self.addresses
        return ["--api-url", a["api"], "--socket-url", a["socket"], "--push-url", a["push"], "--identity-url", a["identity"]]

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write("quit\n")
                self.process.stdin.flush()
                self.process.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()


class HeadlessGame:
    """The game program with --headless: one JSON line answers each command line."""

    def __init__(self, folder, stand_in, extra=(), stderr=subprocess.DEVNULL):
        self.folder = folder
        self.process = subprocess.Popen([GAME, "--headless", "--data-dir", folder, *stand_in.game_arguments(), *extra],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr, text=True,
                                        bufsize=1)

    def send(self, line, seconds=60):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        ready, _, _ = select.select([self.process.stdout], [], [], seconds)
        if not ready:
            raise RuntimeError(f"no answer to {line!r} in {seconds} s")
        answer = self.process.stdout.readline()
        if not answer:
            raise RuntimeError(f"the game ended at {line!r}")
        return json.loads(answer)

    def ok(self, line):
        reply = self.send(line)
        if not reply.get("ok"):
            raise RuntimeError(f"{line}: {reply.get('error')}")
        return reply

    def tree(self, path):
        reply = self.send("tree " + path)
        return reply["tree"] if reply.get("ok") else {}

    def visible(self, path):
        return bool(self.tree(path).get("visible"))

    def tappable(self, path):
        element = self.tree(path)
        return bool(element.get("visible") and element.get("interactable"))

    def text(self, path):
        return self.tree(path).get("text", "")

    def scene(self):
        return self.send("scene").get("scene", -1)

    def hud_shown(self):
        return self.visible("OrvuHud/Hud")

    def wait_for(self, condition, seconds=30, step="frame"):
        """Runs frames (without moving the clock, unless step says so) until condition holds."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.send(step)
            if condition():
                return True
            time.sleep(0.002)
        return condition()

    def quit(self, seconds=20):
        """Ends the program; returns os.wait4's resource use (CPU seconds, peak RSS in KB)."""
        try:
            self.process.stdin.write("quit\n")
            self.process.stdin.flush()
        except OSError:
            pass
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            pid, status, usage = os.wait4(self.process.pid, os.WNOHANG)
            if pid:
                self.process.returncode = os.waitstatus_to_exitcode(status)
                return usage
            time.sleep(0.02)
        self.process.kill()
        _, status, usage = os.wait4(self.process.pid, 0)
        self.process.returncode = os.waitstatus_to_exitcode(status)
        return usage


def signed_in_again(game):
    """After a start on a folder that holds a sign-in key: waits for the signed-in lobby."""
    game.send("advance 3")
    if not game.wait_for(lambda: game.scene() == 1 and game.visible("LobbyUI")):
        raise RuntimeError("the stored sign-in did not reach the lobby")
    game.send("advance 2.2")
    if not game.wait_for(lambda: not game.hud_shown()):
        raise RuntimeError("the registration on the match connection did not finish")


def join_public_table(game, seats, fee_choice=0):
    """From the lobby to a public table of `seats` players (the lobby's fee list, first fee)."""
    game.ok("tap btnPlayOnline")
    game.send("advance 1")
    game.ok(f"choose dropdownMoneyPlayer {[2, 3, 4].index(seats)}")
    game.ok(f"choose dropdownMoneyAmount {fee_choice}")
    game.ok("tap PlayWithMoneyUI/Panel/btnJoin")
    if not game.wait_for(lambda: game.scene() == 3, 60):
        raise RuntimeError("the online board did not open")


def sign_in(game, stand_in, mobile):
    """Signs the game in through its login panel with the one-time password the server sent."""
    game.send("advance 3")
    if not game.wait_for(lambda: game.scene() == 1 and not game.hud_shown() and game.visible("TitleUI/btnLogin")):
        raise RuntimeError(f"{mobile}: the title screen did not settle")
    game.ok("tap TitleUI/btnLogin")
    game.send("advance 1")
    game.ok("type LoginUI/Panel/inploginPhone " + mobile)
    game.ok("tap LoginUI/Panel/btnLogin")
    if not game.wait_for(lambda: not game.hud_shown() and game.visible("OtpUI")):
        raise RuntimeError(f"{mobile}: no one-time password panel")
    otp = stand_in.command(f"otp {mobile} login")["otp"]
    game.send("advance 1")
    game.ok("type OtpUI/Panel/inpOtp " + otp)
    game.ok("tap OtpUI/Panel/btnOtpOk")
    if not game.wait_for(lambda: game.send("prefs").get("prefs", {}).get("AUTH_KEY") == "***"):
        raise RuntimeError(f"{mobile}: the sign-in was refused")
    # The registration on the match connection follows 2 s later and hides the indicator.
    game.send("advance 2.2")
    if not game.wait_for(lambda: not game.hud_shown() and game.visible("LobbyUI")):
        raise RuntimeError(f"{mobile}: the lobby did not show")


def make_user(stand_in, index, rupees=500):
    """A verified user with money on the stand-in: (mobile, name)."""
    mobile = str(9100000001 + index)
    name = NAMES[index] if index < len(NAMES) else f"player{index + 1}"
    stand_in.command(f"user {mobile} {name} {name}@tolvani.test")
    stand_in.command(f"deposit {mobile} {rupees}")
    return mobile, name


def signed_in_folders(stand_in, count, root):
    """Fresh data folders under root, one per player, each signed in as its own new user."""
    players = []
    for index in range(count):
        mobile, name = make_user(stand_in, index)
        folder = os.path.join(root, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        game = HeadlessGame(folder, stand_in)
        try:
            sign_in(game, stand_in, mobile)
        finally:
            game.quit()
        players.append({"mobile": mobile, "name": name, "folder": folder})
    return players


def window_layout(count, extra):
    """Sizes and places the windows side by side unless the caller chose a size."""
    if "--width" in extra or "--height" in extra:
        width = int(extra[extra.index("--width") + 1]) if "--width" in extra else 540
        sizing = []
    else:
        width, height = (540, 960) if count <= 2 else (405, 720)
        sizing = ["--width", str(width), "--height", str(height)]
    return [sizing + ["--window-position", f"{i * (width + 16)},0"] for i in range(count)]


def open_windows(count, extra, root):
    # A terminating signal ends the run like closing the windows: the servers and windows go too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    stand_in = StandIn()
    windows = []
    try:
        print(f"signing in {count} test players ({', '.join(NAMES[:count])})...", flush=True)
        players = signed_in_folders(stand_in, count, root)
        print(f"web API {stand_in.addresses['api']}, match server {stand_in.addresses['socket']}", flush=True)
        print("Each window is one signed-in player with Rs 500. One of them opens Private Room > Create and "
              "joins it; the others join with its room code (or all pick the same Play Online table).", flush=True)
        for player, placing in zip(players, window_layout(count, extra)):
            command = [GAME, "--data-dir", player["folder"], *stand_in.game_arguments(), *placing, *extra]
            windows.append(subprocess.Popen(command))
        for window in windows:
            window.wait()
    except (KeyboardInterrupt, SystemExit):
        pass
    finally:
        for window in windows:
            if window.poll() is None:
                window.terminate()
                window.wait()
        stand_in.close()
    return max((w.returncode or 0 for w in windows), default=0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--players", type=int, choices=[2, 4], required=True)
    parser.add_argument("--data-root", default=os.path.join(ROOT, "build", "players"),
                        help="where the players' data folders go (made fresh each run)")
    args, extra = parser.parse_known_args()
    if extra[:1] == ["--"]:
        extra = extra[1:]
    return open_windows(args.players, extra, args.data_root)


if __name__ == "__main__":
    sys.exit(main())
