#!/usr/bin/env python3
""""Lock computer" for a whole class: 100, 500 and 1000 simulated pupils
online and ticked, the teacher presses Ctrl+L; the time from the key to the
last "LOGOUT" a pupil receives.

Baseline, in the same run: a bare program (bench_lock_baseline) that plays
the teacher for the same number of pupils and writes the same encrypted
"LOGOUT" line to each of their sockets, one after the other, with nothing
else to do. Both times are read from the agent simulator's event log (wall
clock of the receiving side), so they include the same delivery path.

For each count a console with an empty roster (so exactly that many
computers are listed and ticked) and the bare writer both hold their own
pupils, and their rounds take turns (console then writer, then writer then
console, ...), a second apart, so that a change of the machine's load falls
on both. Every console round locks an unlocked class: the class is unlocked
(Ctrl+U, until every pupil has "LOGIN") before each but the first. The first
round, the console's first lock since its start, is reported on its own
beside the median of all rounds. Goal: 500 pupils locked in at most 0.5 s,
the first lock and the median alike. Also the CPU time of the console (and
of the writer) and of the wineserver per round.

Usage: measure.py [--counts 100,500,1000] [--rounds N] [--classroom N] [--json FILE]
"""

import argparse
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchlib import (ARTIFACTS, Agent, BenchFailed, CpuMeter, Session, bench_main, classroom_port,  # noqa: E402
                      cpu_rows, cpu_verdicts, load_average, ms, print_table, print_verdicts, quiet_session_log,
                      roster_entries, spread, spread_text, start_console, verdict, write_json)

GOAL_COUNT, GOAL_SECONDS = 500, 0.5
CONNECT_TIMEOUT = 240.0
PAUSE = 1.0  # between rounds


def last_received(agent, command, since, count, timeout=60.0):
    """Seconds from `since` (wall clock) to the last of `count` pupils'
    first `command` after it."""
    deadline = time.monotonic() + timeout
    while True:
        firsts = {}
        for e in agent.events():
            if e.get("event") == "received" and e.get("command") == command and e.get("ts", 0) >= since:
                firsts.setdefault(e["pupil"], e["ts"])
        if len(firsts) >= count:
            return max(firsts.values()) - since
        if time.monotonic() > deadline:
            raise BenchFailed(f"only {len(firsts)} of {count} pupils received {command} within {timeout:g} s")
        time.sleep(0.2)


def mean_cpu(rounds):
    return {who: {kind: round(statistics.fmean(r["cpu"][who][kind] for r in rounds), 1)
                  for kind in ("user_ms", "system_ms")} for who in rounds[0]["cpu"]}


class ConsoleTeacher:
    """The console with `count` pupils listed and ticked."""

    def __init__(self, s, classroom, count):
        self.s, self.count = s, count
        self.console, self.window, self.roster = start_console(s, classroom)
        self.agent = Agent(classroom_port(classroom), count, ARTIFACTS / f"bench-lock-{count}.agent.jsonl")
        self.locks = 0
        try:
            self._tick_all()
        except BaseException:
            self.agent.stop()
            raise

    def _tick_all(self):
        s, count = self.s, self.count
        deadline = time.monotonic() + CONNECT_TIMEOUT
        while roster_entries(self.roster) < count:
            self.agent.check_running()
            if time.monotonic() > deadline:
                raise BenchFailed(f"only {roster_entries(self.roster)} of {count} pupils listed")
            time.sleep(0.2)
        self.agent.all_connected(timeout=30)
        time.sleep(1.0)  # the pupils' start-state lines are all out
        s.driver.key(self.window, "A", ctrl=True)
        _, items = s.driver.list(s.driver.named(self.window, "CLBComputers"))
        if len(items) != count or not all(checked for _, checked in items):
            raise BenchFailed(f"{sum(c for _, c in items)} of {len(items)} lines ticked, not {count}")

    def lock(self):
        if self.locks:
            since = time.time()
            self.s.driver.key(self.window, "U", ctrl=True)
            last_received(self.agent, "LOGIN", since, self.count)
            time.sleep(PAUSE)
        cpu = CpuMeter(console=self.console.pid, wineserver=self.s.wineserver_pids())
        since = time.time()
        self.s.driver.key(self.window, "L", ctrl=True)
        took = last_received(self.agent, "LOGOUT", since, self.count)
        self.locks += 1
        return {"s": took, "cpu": cpu.used()}

    def close(self):
        self.agent.stop()
        self.s.driver.close(self.window)
        self.console.wait(60)
        self.roster.unlink(missing_ok=True)


class BareTeacher:
    """bench_lock_baseline with `count` pupils of its own."""

    def __init__(self, s, port, count):
        self.s, self.count = s, count
        self.writer = s.start(s.exe("bench_lock_baseline"), str(port), str(count), piped=True)
        self.agent = Agent(port, count, ARTIFACTS / f"bench-lock-{count}-baseline.agent.jsonl",
                           source_base="127.0.2.1")
        try:
            line = self.writer.popen.stdout.readline().decode().strip()
            if line != f"accepted {count}":
                raise BenchFailed(f"bench_lock_baseline said {line!r}")
            if self.agent.all_connected(timeout=CONNECT_TIMEOUT) is None:
                raise BenchFailed("the baseline's pupils did not all connect")
        except BaseException:
            self.agent.stop()
            raise

    def tell(self, line):
        self.writer.popen.stdin.write(line + b"\n")
        self.writer.popen.stdin.flush()

    def lock(self):
        cpu = CpuMeter(writer=self.writer.pid, wineserver=self.s.wineserver_pids())
        since = time.time()
        self.tell(b"go")
        took = last_received(self.agent, "LOGOUT", since, self.count)
        used = cpu.used()
        line = self.writer.popen.stdout.readline().decode().strip()
        if not line.startswith("written "):
            raise BenchFailed(f"bench_lock_baseline said {line!r}")
        return {"s": took, "cpu": used}

    def close(self):
        self.tell(b"end")
        self.agent.stop()
        self.writer.terminate()


def measure(s, args, count):
    """Both teachers up with their pupils; their rounds in turns."""
    console = bare = None
    try:
        console = ConsoleTeacher(s, args.classroom, count)
        bare = BareTeacher(s, classroom_port(args.classroom) + 5, count)
        time.sleep(PAUSE)
        rounds = {"console": [], "bare": []}
        for index in range(args.rounds):
            for name in ("console", "bare") if index % 2 == 0 else ("bare", "console"):
                rounds[name].append((console if name == "console" else bare).lock())
                time.sleep(PAUSE)
        return rounds
    finally:
        for teacher in (bare, console):
            if teacher:
                teacher.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--counts", default="100,500,1000")
    parser.add_argument("--rounds", type=int, default=5, help="locks of each teacher per count")
    parser.add_argument("--classroom", type=int, default=97)
    parser.add_argument("--json", default=None, help="results file (default build/artifacts/bench-lock.json)")
    args = parser.parse_args()
    counts = [int(c) for c in args.counts.split(",")]
    if args.rounds < 1 or min(counts) < 1:
        parser.error("--rounds and every count must be at least 1")

    def body():
        results, rows, verdicts = [], [], []
        with Session("bench_lock", timeout=1800) as s:
            quiet_session_log()
            for count in counts:
                rounds = measure(s, args, count)
                console_ms = [ms(r["s"]) for r in rounds["console"]]
                bare_ms = [ms(r["s"]) for r in rounds["bare"]]
                print(f"{count} pupils: console {console_ms} ms, bare writer {bare_ms} ms", flush=True)
                results.append({"pupils": count, "console_first_ms": console_ms[0],
                                "console_ms": spread(console_ms), "baseline_ms": spread(bare_ms),
                                "console_rounds_ms": console_ms, "baseline_rounds_ms": bare_ms,
                                "console_cpu_mean": mean_cpu(rounds["console"]),
                                "baseline_cpu_mean": mean_cpu(rounds["bare"])})
        for r in results:
            median, base = r["console_ms"]["median"], r["baseline_ms"]["median"]
            rows += [(f"{r['pupils']} pupils, first lock (ms)", r["console_first_ms"], None, None,
                      "the console's first lock since its start"),
                     (f"{r['pupils']} pupils, median of {args.rounds} (ms)", median, base,
                      median / base if base else None,
                      f"{median / r['pupils']:.3f} ms per pupil; {spread_text(r['console_ms'])}"),
                     *cpu_rows(r["console_cpu_mean"], label="  console round: ", per_what="lock, mean"),
                     *cpu_rows(r["baseline_cpu_mean"], label="  bare round: ", per_what="lock, mean")]
            goal = {"at_most": GOAL_SECONDS * 1000} if r["pupils"] == GOAL_COUNT else {}
            verdicts += [verdict(f"lock {r['pupils']} pupils, first lock", r["console_first_ms"], " ms", **goal),
                         verdict(f"lock {r['pupils']} pupils, median of {args.rounds} locks",
                                 median, " ms", **goal,
                                 detail=f"{spread_text(r['console_ms'])}; bare writer {base} ms"),
                         *(cpu_verdicts(r["console_cpu_mean"], f"per lock of {r['pupils']}") if goal else [])]
        print_table(f"Lock computer, key to last LOGOUT received (machine shared; load average {load_average()})",
                    rows)
        print_verdicts("verdicts", verdicts)
        write_json("lock", {"classroom": args.classroom, "rounds": args.rounds, "results": results}, args.json,
                   verdicts=verdicts)

    return bench_main(body)


if __name__ == "__main__":
    sys.exit(main())
