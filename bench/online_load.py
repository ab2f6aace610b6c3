#!/usr/bin/env python3
"""Many headless game clients playing whole online matches at once against one stand-in server.

TABLES x SEATS game programs (--headless --autoplay) are signed in through their login panels,
join public tables of SEATS players from the lobby, and play every match to its results screen
without input. The virtual clock of each client is moved on with the wall clock, as a frame
loop would, so the server's turn timers and the connection keep-alive see real time.

Reported: that every match ended on all its clients; that no match diverged (the clients of a
table hold every token on the same cell at the end, as their hidden MatchTree texts show, and
show the same places); the clients' summed CPU time; each client's peak RSS (median, max).

The stand-in runs in test mode, whose per-address limits are the looser ones of its existing
test settings (server/src/limits.js TEST_LIMITS): 100 clients on one address need them. The
default limits are not changed.

    python3 bench/online_load.py [--tables 25] [--seats 4] [--deadline 900]
"""
import argparse
import math
import os
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "scripts"))
import online_players as players  # noqa: E402

class Client:
    def __init__(self, index, stand_in, folder):
        self.index = index
        self.stand_in = stand_in
        self.folder = folder
        self.game = None
        self.error = None
        self.ended = False
        self.room = ""
        self.tree = ""
        self.places = ""
        self.verdict = ""
        self.usage = None
        self.play_seconds = 0.0

    def run(self, mobile, seats, deadline, joined):
        try:
            os.makedirs(self.folder, exist_ok=True)
            self.game = players.HeadlessGame(self.folder, self.stand_in, extra=["--autoplay"])
            players.sign_in(self.game, self.stand_in, mobile)
        except Exception as error:  # a client's failure is a figure of the run, not its end
            self.error = f"sign-in: {type(error).__name__}: {error}"
        joined.wait()  # every client signed in (or failed): the tables fill at once
        try:
            if not self.error:
                players.join_public_table(self.game, seats)
                self.play(deadline)
        except Exception as error:
            self.error = f"{type(error).__name__}: {error}"
        finally:
            if self.game:
                self.usage = self.game.quit()

    def play(self, deadline):
        game = self.game
        started = last = time.monotonic()
        owed = 0.0
        next_look = started
        while time.monotonic() < deadline:
            now = time.monotonic()
            owed += now - last
            last = now
            frames = math.floor(owed * 60)
            if frames > 0:
                # A stalled driver does not make the client jump: at most a quarter second at once.
                frames = min(frames, 15)
                game.send(f"advance {frames / 60:.6f}")
                owed = max(0.0, owed - frames / 60)
            if now >= next_look:
                next_look = now + 0.5
                if game.visible("WinUI") or game.visible("LossUI"):
                    break
                if game.scene() != 3:
                    raise RuntimeError(f"left the online board for scene {game.scene()}")
            time.sleep(0.004)
        else:
            raise RuntimeError("the match did not end before the deadline")
        self.play_seconds = time.monotonic() - started
        self.ended = True
        self.room = game.text("txtroomcode")
        self.tree = game.text("MatchTree")
        panel = "WinUI" if game.visible("WinUI") else "LossUI"
        self.places = panel
        self.verdict = game.text(f"{panel}/txtDiceVerdict")


def median_max(values):
    return (statistics.median(values), max(values)) if values else (float("nan"), float("nan"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tables", type=int, default=25)
    parser.add_argument("--seats", type=int, choices=[2, 3, 4], default=4)
    parser.add_argument("--deadline", type=float, default=900, help="seconds for the whole run")
    args = parser.parse_args()
    count = args.tables * args.seats
    root = tempfile.mkdtemp(prefix="tolvani-load-")
    stand_in = players.StandIn()
    started = time.monotonic()
    try:
        mobiles = [players.make_user(stand_in, i)[0] for i in range(count)]
        print(f"{count} users made in {time.monotonic() - started:.1f} s", flush=True)
        clients = [Client(i, stand_in, os.path.join(root, f"c{i}")) for i in range(count)]
        joined = threading.Barrier(count + 1)

        class Gate:  # every client waits at the barrier once signed in, or gives up with the run
            def wait(self):
                try:
                    joined.wait(timeout=300)
                except threading.BrokenBarrierError:
                    pass

        deadline = time.monotonic() + args.deadline
        lock = threading.Lock()  # the stand-in helper answers one command at a time

        class LockedStandIn:
            addresses = stand_in.addresses
            game_arguments = stand_in.game_arguments

            def command(self, line):
                with lock:
                    return stand_in.command(line)

        locked = LockedStandIn()
        for client in clients:
            client.stand_in = locked
        threads = [threading.Thread(target=c.run, args=(mobiles[c.index], args.seats, deadline, Gate())) for c in clients]
        for thread in threads:
            thread.start()
        Gate().wait()
        signed_in = time.monotonic()
        print(f"{count} clients signed in after {signed_in - started:.1f} s; playing", flush=True)
        for thread in threads:
            thread.join()
        finished = time.monotonic()
    finally:
        stand_in.close()

    failures = [c for c in clients if c.error]
    tables = {}
    for client in clients:
        if client.ended:
            tables.setdefault(client.room, []).append(client)
    complete = {room: group for room, group in tables.items() if len(group) == args.seats}
    diverged = [room for room, group in complete.items() if len({c.tree for c in group}) != 1]
    cpu = [c.usage.ru_utime + c.usage.ru_stime for c in clients if c.usage]
    rss = [c.usage.ru_maxrss / 1024 for c in clients if c.usage]
    rss_median, rss_max = median_max(rss)
    play_median, play_max = median_max([c.play_seconds for c in clients if c.ended])
    verdicts = {}
    for client in clients:
        if client.ended:
            verdicts[client.verdict] = verdicts.get(client.verdict, 0) + 1

    print(f"tables: {args.tables} of {args.seats}; clients: {count}")
    print(f"matches ended on every client: {len(complete)} of {args.tables}"
          f" ({sum(c.ended for c in clients)} of {count} clients reached the results)")
    print(f"matches whose clients disagree on the final board: {len(diverged)}")
    print(f"match wall time per client: median {play_median:.1f} s, max {play_max:.1f} s;"
          f" whole run {finished - started:.1f} s")
    print(f"clients' CPU time: {sum(cpu):.1f} s summed ({sum(cpu) / max(1, len(cpu)):.2f} s a client)")
    print(f"peak RSS per client: median {rss_median:.1f} MiB, max {rss_max:.1f} MiB")
    print(f"dice verdicts shown: {verdicts}")
    for client in failures[:10]:
        print(f"client {client.index}: {client.error}")
    for room in diverged[:5]:
        for client in complete[room]:
            print(f"room {room} client {client.index}:\n{client.tree}")
    ok = not failures and len(complete) == args.tables and not diverged
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
