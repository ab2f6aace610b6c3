#!/usr/bin/env python3
"""Wall time on the loopback from the match server's "move_made" relay to the receiving client.

Rounds alternate between two receivers at a public table of four whose other three seats are
the stand-in's own bots (bench/relay_bots.js), which play every turn at once:

  game   the game program, headless, its frames stepped at 60 per second of wall time as the
         window's loop steps them, with --autoplay (it plays its seat) and --report-moves (it
         prints, for each relay, the monotonic time of the frame that read it once the frame's
         handlers had moved the token, and whether the token moved);
  floor  a bare socket.io-client (a bot like the movers) that stamps each relay first thing on
         arrival: what the network and the client library alone cost.

The server stamps each relay with the monotonic clock as it hands it to the sockets
(TOLVANI_RELAY_LOG in tests/app/stand_in_servers.js). Every round plays a whole match; the first
WARMUP relays of each round are left out, for both receivers alike.

    python3 bench/relay_walltime.py [--rounds 6]
"""
import argparse
import collections
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "scripts"))
import online_players as players  # noqa: E402

WARMUP = 10
FEE = 20  # the lobby's first fee, which the game picks
FRAME = 1 / 60


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, int(round(p / 100 * len(ordered) + 0.5)) - 1))]


def read_relays(path):
    relays = collections.defaultdict(list)  # room -> [(ns, seat, token, cell)]
    with open(path) as log:
        for line in log:
            w = line.split()
            if w and w[0] == "relay-ns":
                relays[w[3]].append((int(w[1]), int(w[5]), int(w[7]), int(w[9])))
    return relays


def bots(stand_in, count, floor=False):
    api = stand_in.addresses["api"]
    port = stand_in.addresses["socket"].split(":")[2].split("/")[0]
    command = ["node", os.path.join(HERE, "relay_bots.js"), api, port, str(count), str(FEE)] + (["--floor"] if floor else [])
    return subprocess.Popen(command, stdout=subprocess.PIPE, text=True)


def pair(relays, arrivals):
    """Latencies in ms, and how many relays left their token where it was at the start of the
    frame that read them (refused by the board's rules, or a move and a capture read together). Relays reach a receiver in the order they were sent (one connection), and both sides
    record every relay of another seat, so the n-th relay of a seat's token pairs with the n-th
    arrival of it. Relays of the receiver's own seat are not sent to it and match nothing."""
    waiting = collections.defaultdict(collections.deque)
    for ns, seat, token, moved in arrivals:
        waiting[(seat, token)].append((ns, moved))
    latencies, unmoved = [], 0
    for ns, seat, token, _ in relays:
        if not waiting[(seat, token)]:
            continue
        at, moved = waiting[(seat, token)].popleft()
        latencies.append((at - ns) / 1e6)
        unmoved += not moved
    return latencies, unmoved


def game_round(stand_in, folder, log_dir, index):
    stderr_path = os.path.join(log_dir, f"game{index}.err")
    movers = bots(stand_in, 3)
    with open(stderr_path, "w") as stderr:
        game = players.HeadlessGame(folder, stand_in, extra=["--autoplay", "--report-moves"], stderr=stderr)
        try:
            players.signed_in_again(game)
            players.join_public_table(game, 4)
            next_frame = time.monotonic()
            next_look = next_frame + 0.5
            deadline = next_frame + 600
            while time.monotonic() < deadline:
                next_frame += FRAME
                pause = next_frame - time.monotonic()
                if pause > 0:
                    time.sleep(pause)
                else:
                    next_frame = time.monotonic()  # behind: no burst of frames to catch up
                game.send(f"advance {FRAME:.6f}")
                if time.monotonic() >= next_look:
                    next_look += 0.5
                    if game.visible("WinUI") or game.visible("LossUI"):
                        break
            room = game.text("txtroomcode")
        finally:
            game.quit()
    movers.wait(timeout=120)
    arrivals = []
    with open(stderr_path) as lines:
        for line in lines:
            w = line.split()
            if w and w[0] == "move-relay-ns":
                arrivals.append((int(w[1]), int(w[3]), int(w[5]), w[7] != w[9]))
    return room, arrivals


def floor_round(stand_in):
    movers = bots(stand_in, 3)
    floor = bots(stand_in, 1, floor=True)
    arrivals, room = [], ""
    for line in floor.stdout:
        w = line.split()
        if w and w[0] == "recv-ns":
            room = w[3]
            arrivals.append((int(w[1]), int(w[5]), int(w[7]), True))
    floor.wait(timeout=120)
    movers.wait(timeout=120)
    return room, arrivals


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=6, help="rounds in all, alternating game and floor")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="tolvani-relay-")
    relay_log = os.path.join(work, "relays.log")
    stand_in = players.StandIn(env=dict(os.environ, TOLVANI_RELAY_LOG=relay_log))
    results = {"game": [], "floor": []}
    refused = {"game": 0, "floor": 0}
    per_round = []
    try:
        folder = players.signed_in_folders(stand_in, 1, work)[0]["folder"]
        for index in range(args.rounds):
            kind = "game" if index % 2 == 0 else "floor"
            room, arrivals = game_round(stand_in, folder, work, index) if kind == "game" else floor_round(stand_in)
            relays = read_relays(relay_log)[room]
            latencies, unmoved = pair(relays, arrivals)
            latencies = latencies[WARMUP:]
            results[kind].extend(latencies)
            refused[kind] += unmoved
            per_round.append((kind, room, len(latencies), statistics.median(latencies) if latencies else float("nan")))
            print(f"round {index + 1} {kind}: room {room}, {len(latencies)} relays, median {per_round[-1][3]:.3f} ms",
                  flush=True)
    finally:
        stand_in.close()
    for kind, values in results.items():
        if not values:
            print(f"{kind}: no relays measured")
            continue
        print(f"{kind}: {len(values)} relays: median {statistics.median(values):.3f} ms, p99 {percentile(values, 99):.3f} ms, "
              f"p99.9 {percentile(values, 99.9):.3f} ms, max {max(values):.3f} ms")
    print(f"game: relays whose token ended the frame that read them where it began (refused by the board, "
          f"or moved and captured within that frame): {refused['game']}")
    return 0 if results["game"] and results["floor"] else 1


if __name__ == "__main__":
    sys.exit(main())
