#!/usr/bin/env python3
"""Start-up and idle cost of the game against a bare SDL2 program, measured in one run.

Start-up: from just before the process is spawned to the first frame presented (both programs
print CLOCK_MONOTONIC at that moment). Idle: CPU time (user + system) per second while the
splash (or the bare frame) is drawn at 60 frames a second. Runs under its own Xvfb display.
With --eager-gtk it also starts the game with the GTK module preloaded (LD_PRELOAD), which is
what linking GTK and WebKit into the program would cost; the game itself loads it on first use.

    python3 bench/startup_idle.py [--runs 10] [--idle-seconds 5] [--baseline OTHER_TOLVANI] [--eager-gtk]

With --baseline, another build of the game (an earlier commit, say) is measured in the same runs.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "default")


def start_display():
    for number in range(90, 120):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and not os.path.exists(f"/tmp/.X11-unix/X{number}"):
                time.sleep(0.05)
            return server, f":{number}"
    sys.exit("no free display number")


def launch(command, env, run_for):
    """Returns (seconds to first frame, CPU seconds used, wall seconds, peak resident MB)."""
    started = time.monotonic_ns()
    process = subprocess.Popen(command + ["--run-for", str(run_for)], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=env, text=True)
    first = None
    for line in process.stdout:
        if line.startswith("first-frame-ns"):
            first = int(line.split()[1])
    _, status, usage = os.wait4(process.pid, 0)
    wall = (time.monotonic_ns() - started) / 1e9
    if first is None:
        sys.exit(f"{command[0]} drew no frame (status {status})")
    return (first - started) / 1e9, usage.ru_utime + usage.ru_stime, wall, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--idle-seconds", type=float, default=5)
    parser.add_argument("--baseline", help="another tolvani program to measure alongside")
    parser.add_argument("--eager-gtk", action="store_true")
    args = parser.parse_args()
    game = os.path.join(BUILD, "tolvani")
    bare = os.path.join(BUILD, "bench", "startup", "bare_sdl")
    for program in (game, bare):
        if not os.path.exists(program):
            sys.exit(f"build first: {program} is missing (cmake --build --preset default)")
    server, display = start_display()
    data = tempfile.mkdtemp(prefix="tolvani-bench-")
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    env.pop("SDL_VIDEODRIVER", None)
    commands = {"tolvani": [game, "--data-dir", data, "--report-first-frame"],
                "bare": [bare]}
    if args.baseline:
        commands["baseline"] = [args.baseline, "--data-dir", data, "--report-first-frame"]
    if args.eager_gtk:
        commands["eager"] = ["env", f"LD_PRELOAD={os.path.join(BUILD, 'libtolvani_gtk.so')}"] + commands["tolvani"]
    try:
        starts = {name: [] for name in commands}
        for _ in range(args.runs):  # alternated so that both see the same machine
            for name, command in commands.items():
                starts[name].append(launch(command, env, 0.001)[0])
        idle = {}
        resident = {}
        for name, command in commands.items():
            if name == "eager":
                continue
            # A long and a short run: the difference is the cost of the idle seconds alone. The
            # long run's peak resident memory is the window's at the title screen (the game goes
            # there from the splash within its first seconds; the bare program draws one frame).
            _, cpu_long, wall_long, rss = launch(command, env, args.idle_seconds + 1)
            _, cpu_short, wall_short, _ = launch(command, env, 1)
            idle[name] = (cpu_long - cpu_short) / max(1e-6, wall_long - wall_short)
            resident[name] = rss
    finally:
        server.terminate()
        shutil.rmtree(data, ignore_errors=True)
    game_start = statistics.median(starts["tolvani"])
    bare_start = statistics.median(starts["bare"])
    print(f"start-up to first frame (median of {args.runs}): tolvani {game_start * 1000:.1f} ms, "
          f"bare SDL2 {bare_start * 1000:.1f} ms, ratio {game_start / bare_start:.2f}")
    for name in starts:  # with a few runs, the slowest is the p99
        print(f"  {name}: fastest {min(starts[name]) * 1000:.1f} ms, slowest {max(starts[name]) * 1000:.1f} ms")
    if args.eager_gtk:
        eager_start = statistics.median(starts["eager"])
        print(f"with the GTK module preloaded (as if linked): {eager_start * 1000:.1f} ms, "
              f"ratio {eager_start / bare_start:.2f}")
    print(f"idle CPU at 60 fps: tolvani {idle['tolvani'] * 100:.1f} % of a core, bare SDL2 "
          f"{idle['bare'] * 100:.1f} %, ratio {idle['tolvani'] / max(1e-9, idle['bare']):.2f}")
    print(f"peak resident memory after {args.idle_seconds + 1:g} s: tolvani {resident['tolvani']:.1f} MB, bare SDL2 "
          f"{resident['bare']:.1f} MB, ratio {resident['tolvani'] / max(1e-9, resident['bare']):.2f}")
    if args.baseline:
        base_start = statistics.median(starts["baseline"])
        print(f"baseline {args.baseline}: start-up {base_start * 1000:.1f} ms (ratio to bare "
              f"{base_start / bare_start:.2f}), idle CPU {idle['baseline'] * 100:.1f} % of a core, "
          f"peak resident {resident['baseline']:.1f} MB")


if __name__ == "__main__":
    main()
