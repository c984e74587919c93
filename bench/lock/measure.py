#!/usr/bin/env python3
""""Lock computer" for a whole class: 100, 500 and 1000 simulated pupils
online and ticked, the teacher presses Ctrl+L; the time from the key to the
last "LOGOUT" a pupil receives.

Baseline, in the same run: a bare program (bench_lock_baseline) that plays
the teacher for the same number of pupils and writes the same encrypted
"LOGOUT" line to each of their sockets, one after the other, with nothing
else to do. Both times are read from the agent simulator's event log (wall
clock of the receiving side), so they include the same delivery path.

Each count gets a console of its own with an empty roster, so exactly that
many computers are listed and ticked. Every lock is given ROUNDS times, a
second apart, and the median counts (a shared machine makes single runs
noisy). Goal: 500 pupils locked in under 0.5 s.

Usage: measure.py [--counts 100,500,1000] [--classroom N] [--json FILE]
"""

import argparse
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchlib import (ARTIFACTS, Agent, BenchFailed, Session, bench_main, classroom_port, load_average,  # noqa: E402
                      ms, print_table, quiet_session_log, roster_entries, start_console, write_json)

GOAL_COUNT, GOAL_SECONDS = 500, 0.5
ROUNDS = 5
CONNECT_TIMEOUT = 240.0


def last_logout(agent, since, count, timeout=60.0):
    """Seconds from `since` (wall clock) to the last of `count` pupils'
    first "LOGOUT" after it."""
    deadline = time.monotonic() + timeout
    while True:
        firsts = {}
        for e in agent.events():
            if e.get("event") == "received" and e.get("command") == "LOGOUT" and e.get("ts", 0) >= since:
                firsts.setdefault(e["pupil"], e["ts"])
        if len(firsts) >= count:
            return max(firsts.values()) - since
        if time.monotonic() > deadline:
            raise BenchFailed(f"only {len(firsts)} of {count} pupils received LOGOUT within {timeout:g} s")
        time.sleep(0.2)


def console_lock(s, classroom, count):
    console, window, roster = start_console(s, classroom)
    agent = Agent(classroom_port(classroom), count, ARTIFACTS / f"bench-lock-{count}.agent.jsonl")
    try:
        deadline = time.monotonic() + CONNECT_TIMEOUT
        while roster_entries(roster) < count:
            agent.check_running()
            if time.monotonic() > deadline:
                raise BenchFailed(f"only {roster_entries(roster)} of {count} pupils listed")
            time.sleep(0.2)
        agent.all_connected(timeout=30)
        time.sleep(1.0)  # the pupils' start-state lines are all out
        s.driver.key(window, "A", ctrl=True)
        listbox = s.driver.named(window, "CLBComputers")
        _, items = s.driver.list(listbox)
        if len(items) != count or not all(checked for _, checked in items):
            raise BenchFailed(f"{sum(c for _, c in items)} of {len(items)} lines ticked, not {count}")
        rounds = []
        for _ in range(ROUNDS):
            since = time.time()
            s.driver.key(window, "L", ctrl=True)
            rounds.append(last_logout(agent, since, count))
            time.sleep(1.0)
        return rounds
    finally:
        agent.stop()
        s.driver.close(window)
        console.wait(60)
        roster.unlink(missing_ok=True)


def baseline_lock(s, port, count):
    writer = s.start(s.exe("bench_lock_baseline"), str(port), str(count), piped=True)
    agent = Agent(port, count, ARTIFACTS / f"bench-lock-{count}-baseline.agent.jsonl", source_base="127.0.2.1")
    try:
        line = writer.popen.stdout.readline().decode().strip()
        if line != f"accepted {count}":
            raise BenchFailed(f"bench_lock_baseline said {line!r}")
        if agent.all_connected(timeout=CONNECT_TIMEOUT) is None:
            raise BenchFailed("the baseline's pupils did not all connect")
        time.sleep(1.0)
        rounds = []
        for _ in range(ROUNDS):
            since = time.time()
            writer.popen.stdin.write(b"go\n")
            writer.popen.stdin.flush()
            rounds.append(last_logout(agent, since, count))
            time.sleep(1.0)
        writer.popen.stdin.write(b"end\n")
        writer.popen.stdin.flush()
        return rounds
    finally:
        agent.stop()
        writer.terminate()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--counts", default="100,500,1000")
    parser.add_argument("--classroom", type=int, default=94)
    parser.add_argument("--json", default=None, help="results file (default build/artifacts/bench-lock.json)")
    args = parser.parse_args()
    counts = [int(c) for c in args.counts.split(",")]

    def body():
        results = []
        with Session("bench_lock", timeout=1800) as s:
            quiet_session_log()
            for count in counts:
                console_rounds = console_lock(s, args.classroom, count)
                base_rounds = baseline_lock(s, classroom_port(args.classroom) + 5, count)
                console_s, base_s = statistics.median(console_rounds), statistics.median(base_rounds)
                print(f"{count} pupils: console {[ms(r) for r in console_rounds]} ms, "
                      f"bare writer {[ms(r) for r in base_rounds]} ms", flush=True)
                results.append({"pupils": count, "console_ms": ms(console_s), "baseline_ms": ms(base_s),
                                "ratio": round(console_s / base_s, 2) if base_s else None,
                                "console_rounds_ms": [ms(r) for r in console_rounds],
                                "baseline_rounds_ms": [ms(r) for r in base_rounds]})
        rows = [(f"{r['pupils']} pupils, median of {ROUNDS} (ms)", r["console_ms"], r["baseline_ms"], r["ratio"],
                 f"{r['console_ms'] / r['pupils']:.3f} ms per pupil") for r in results]
        goal = next((r for r in results if r["pupils"] == GOAL_COUNT), None)
        if goal:
            met = goal["console_ms"] < GOAL_SECONDS * 1000
            rows.append(("goal", f"{GOAL_COUNT} in < {GOAL_SECONDS:g} s", None, None, "met" if met else "NOT met"))
        print_table(f"Lock computer, key to last LOGOUT received (machine shared; load average {load_average()})",
                    rows)
        write_json("lock", {"classroom": args.classroom, "results": results}, args.json)

    return bench_main(body)


if __name__ == "__main__":
    sys.exit(main())
