#!/usr/bin/env python3
"""Wall time from starting the window app to the signed-in title screen, and the frames while
the sign-in's web requests are in flight.

The stand-in servers run on free loopback ports; an account is made and signed in once through
the headless program, so the data folder holds a sign-in key. Then the window app is started
RUNS times on that folder under its own Xvfb display: each run prints, when the lobby is shown
and the registration on the match connection is acknowledged, CLOCK_MONOTONIC and the longest
frame gap seen while a request was in flight.

    python3 bench/signin_startup.py [--runs 5] [--api-delay-ms 300]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup_idle import start_display  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAME = os.path.join(ROOT, "build", "default", "tolvani")
MOBILE = "9876512345"


def start_servers(api_delay_ms=0):
    servers = subprocess.Popen(["node", os.path.join(ROOT, "tests", "e2e", "stand-in.js"),
                                json.dumps({"apiDelayMs": api_delay_ms})], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    ports = json.loads(servers.stdout.readline())
    api = f"http://127.0.0.1:{ports['apiPort']}/"
    socket = f"ws://127.0.0.1:{ports['socketPort']}/socket.io/?EIO=4&transport=websocket"
    return servers, api, socket


def post(api, path, fields):
    data = urllib.parse.urlencode(fields).encode()
    with urllib.request.urlopen(api + path, data=data, timeout=10) as reply:
        return json.loads(reply.read())


def otp(api, purpose):
    with urllib.request.urlopen(f"{api}dev/otp?mobile_no={MOBILE}&purpose={purpose}", timeout=10) as reply:
        return json.loads(reply.read())["data"]["otp"]


class Headless:
    def __init__(self, command):
        self.process = subprocess.Popen(command + ["--headless"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline())

    def wait_visible(self, path, seconds=15):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            reply = self.send("tree " + path)
            if reply.get("ok") and reply["tree"].get("visible"):
                return
            self.send("advance 0.05")
            time.sleep(0.005)
        sys.exit(f"{path} did not show")


def make_signed_in_folder(api, socket, folder):
    signup = post(api, "signup", {"email": "bench@example.test", "mobile_no": MOBILE, "name": "Bench", "app_version": 6,
                                  "referral_code": "", "username": "bench", "platform": "Android", "device_id": "b"})
    data = signup["data"]
    post(api, "otp_verify", {"token": data["token"], "numeric_id": data["numeric_id"], "otp": otp(api, "verify")})
    game = Headless([GAME, "--data-dir", folder, "--api-url", api, "--socket-url", socket])
    game.wait_visible("TitleUI/btnLogin")
    game.send("tap TitleUI/btnLogin")
    game.send("advance 1")
    game.send("type LoginUI/Panel/inploginPhone " + MOBILE)
    game.send("tap LoginUI/Panel/btnLogin")
    game.wait_visible("OtpUI/Panel/btnOtpOk")
    game.send("type OtpUI/Panel/inpOtp " + otp(api, "login"))
    game.send("tap OtpUI/Panel/btnOtpOk")
    game.wait_visible("LobbyUI")
    game.send("quit")
    game.process.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--api-delay-ms", type=int, default=0,
                        help="hold every web API reply this long (a proxy in front of the stand-in)")
    parser.add_argument("--screenshot", help="also save the window's signed-in title screen to this PNG")
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="tolvani-signin-bench-")
    servers, api, socket = start_servers(args.api_delay_ms)
    display, name = start_display()
    try:
        make_signed_in_folder(api, socket, folder)
        env = dict(os.environ, DISPLAY=name, SDL_AUDIODRIVER="dummy")
        times, longest, frames, over, calls, lobby = [], [], [], [], [], []
        for _ in range(args.runs):
            started = time.monotonic_ns()
            run = subprocess.Popen([GAME, "--data-dir", folder, "--api-url", api, "--socket-url", socket,
                                    "--report-signed-in", "--run-for", "20"], stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, env=env, text=True)
            for line in run.stdout:
                if line.startswith("signed-in-ns"):
                    words = line.split()
                    times.append((int(words[1]) - started) / 1e6)
                    longest.append(float(words[3]))
                    frames.append(int(words[5]))
                    over.append(int(words[7]))
                    calls.append(float(words[9]))
                    # The lobby's moment, moved from the app's first frame to the process start.
                    lobby.append(times[-1] - float(words[13]) + float(words[11]))
                    break
            run.terminate()
            run.wait(timeout=10)
        if args.screenshot:
            subprocess.run([GAME, "--data-dir", folder, "--api-url", api, "--socket-url", socket,
                            "--screenshot", args.screenshot, "--after", "4"], env=env, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if len(times) < args.runs:
            sys.exit("a run never reached the signed-in title screen")
        print(f"start to signed-in title screen: median {statistics.median(times):.0f} ms "
              f"(min {min(times):.0f}, max {max(times):.0f}, {args.runs} runs)")
        print(f"start to the lobby shown (sign-in reply handled; the registration follows 2 s later): "
              f"median {statistics.median(lobby):.0f} ms (min {min(lobby):.0f}, max {max(lobby):.0f})")
        print(f"longest frame while a request was in flight: {max(longest):.1f} ms; "
              f"{sum(over)} of {sum(frames)} such frames over 20 ms in {args.runs} runs")
        print(f"longest call into the HTTP client on the frame thread (post, or delivering replies): "
              f"{max(calls):.3f} ms")
    finally:
        display.terminate()
        servers.stdin.close()
        servers.wait(timeout=10)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
