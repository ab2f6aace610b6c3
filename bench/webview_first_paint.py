#!/usr/bin/env python3
"""Open-to-first-paint time of the in-app web view on the stand-in deposit page (/testtxn/<id>),
and the one-time cost of loading the GTK module and opening the display.

Starts its own Xvfb display and the stand-in web API (test mode, free ports, in-memory database).

    python3 bench/webview_first_paint.py [--runs 10] [--screenshot webview.png]
"""
import argparse
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "default")
PROGRAM = os.path.join(BUILD, "bench", "webview", "webview_first_paint")
LOADER = os.path.join(BUILD, "bench", "webview", "module_load")
MODULE = os.path.join(BUILD, "libtolvani_gtk.so")
FIXTURE = os.path.join(ROOT, "tests", "engine", "gtk", "webview_fixture.js")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    for path in (PROGRAM, LOADER, MODULE):
        if not os.path.exists(path):
            sys.exit(f"build first: {path} is missing (cmake --build --preset default)")
    read_end, write_end = os.pipe()
    display = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                               pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    server = None
    try:
        number = os.read(read_end, 16).decode().strip()
        if not number:
            sys.exit("Xvfb did not start")
        env = dict(os.environ, DISPLAY=f":{number}")
        server = subprocess.Popen(["node", FIXTURE, ROOT], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        pages = json.loads(server.stdout.readline())
        loads = []
        for _ in range(5):
            module = subprocess.run([LOADER, MODULE], env=env, capture_output=True, text=True, check=True)
            loads.append({k: float(v) for k, v in (line.split() for line in module.stdout.split("\n") if line)})
        for key in ("module-load-ms", "display-open-ms"):
            print(f"{key} (median of 5) {sorted(entry[key] for entry in loads)[2]:.1f}")
        command = [PROGRAM, pages["deposit"], str(args.runs)]
        if args.screenshot:
            command += ["--screenshot", args.screenshot]
        paint = subprocess.run(command, env=env, capture_output=True, text=True, check=True)
        print(paint.stdout.strip())
    finally:
        if server:
            server.stdin.close()
            server.wait(timeout=10)
        display.terminate()
        display.wait(timeout=10)


if __name__ == "__main__":
    main()
