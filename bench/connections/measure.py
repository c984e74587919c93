#!/usr/bin/env python3
"""A classroom connecting at once, and the console's memory per pupil.

For each count of pupils (100, 500 and 1000), three times over, a console
with an empty roster takes that many simulated pupils, each from its own
127.0.x.y, starting together. Reports

- the time from the agents' start until every pupil is named and listed:
  the console rewrites its roster file from the list's items after each name
  it takes in, so the file holding every pupil means the list does; the file
  is polled from outside (free for the console) and one `list` through the ui
  driver confirms the list box at the end;
- where that time went, from the agent's event log: TCP connected (kernel
  accept queue), keyed (the console's connection thread sent its key),
  listed (the console answered the name from its main thread);
- the CPU time of the console and of the wineserver during the storm;
- the main thread's responsiveness during the storm: round trips of the ui
  driver's `text` to the main window about every 50 ms, against the same
  round trips with no load, measured in the same run;
- the memory per pupil as a slope: private memory (RssAnon) with every pupil
  connected less with none, fitted over the counts, once per round (goal:
  under 0.1 MiB each). Beside it the same slope of a bare program that
  starts as many idle threads with the same stack reservation
  (bench_threads), in the same prefix: what a thread costs by itself under
  Wine, which the console pays once per connected pupil; the difference is
  the console's own part.

The storm's figures are those of the largest count, from the round whose
listing time is the median (the lower middle one of an even number).

Usage: measure.py [--counts 100,500,1000] [--rounds N] [--classroom N] [--timeout S] [--json FILE]
Exits non-zero when the run fails (the console does not start, or not every
pupil is listed within the timeout).
"""

import argparse
import statistics
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchlib import (ARTIFACTS, Agent, BenchFailed, CpuMeter, Session, bench_main, classroom_port,  # noqa: E402
                      cpu_rows, cpu_verdicts, load_average, memory, mib, ms, print_table, print_verdicts,
                      quiet_session_log, roster_entries, round_trip, round_trip_summary, round_trips, spread,
                      spread_text, start_console, verdict, write_json)

GOAL_MIB_PER_PUPIL = 0.1
INTERVAL = 0.05  # between round trips
IDLE_SECONDS = 3.0
SETTLE_SECONDS = 3.0  # after the last pupil is listed, before memory is read
ROSTER_POLL = 0.01


def phases(events, pupils):
    """Per pupil, seconds from the agent's start to: its TCP connection, the
    console's key reaching it, and the console's first command after its name
    (what the console sends once the name is in the list)."""
    connected, keyed, listed = {}, {}, {}
    failed = 0
    for e in events:
        who, what, t = e.get("pupil"), e.get("event"), e.get("t")
        if what == "connect-failed":
            failed += 1
        elif what == "connected":
            connected.setdefault(who, t)
        elif what == "announced":
            keyed.setdefault(who, t)
        elif what == "received" and who in keyed:
            listed.setdefault(who, t)
    out = {"connect_failures": failed}
    for name, times in (("tcp_connected", connected), ("keyed", keyed), ("listed", listed)):
        values = sorted(times.values())
        out[name] = {"pupils": len(values),
                     "median_s": round(statistics.median(values), 3) if values else None,
                     "last_s": round(values[-1], 3) if values else None}
        if len(values) < pupils:
            out[name]["incomplete"] = True
    # What one pupil waits for between the steps, the median over pupils.
    out["median_keyed_after_connected_ms"] = _median_gap(connected, keyed)
    out["median_listed_after_keyed_ms"] = _median_gap(keyed, listed)
    return out


def _median_gap(earlier, later):
    gaps = [later[p] - earlier[p] for p in later if p in earlier]
    return ms(statistics.median(gaps)) if gaps else None


def storm(s, args, count, label):
    """One console with an empty roster and `count` pupils connecting at
    once; the console is closed again at the end."""
    console, window, roster = start_console(s, args.classroom)
    listbox = s.driver.named(window, "CLBComputers")
    if roster_entries(roster):
        raise BenchFailed(f"{roster} is not empty at the start")
    port = classroom_port(args.classroom)
    agent = None
    try:
        idle = round_trips(s.driver, window, IDLE_SECONDS, INTERVAL)
        mem_idle = memory(console.pid)

        # The roster file is watched on a thread of its own so that the
        # moment it is complete (and the CPU time then) is seen within
        # ROSTER_POLL even while a round trip waits for a busy main thread.
        listed = {}
        stop = threading.Event()

        def watch(started, deadline, cpu):
            for _ in range(int(args.timeout / ROSTER_POLL) + 1):
                n = roster_entries(roster)
                now = time.monotonic()
                if n >= count:
                    listed["cpu"] = cpu.used()
                    listed["at"] = now - started
                    break
                if now > deadline or stop.wait(ROSTER_POLL):
                    break
            stop.set()

        cpu = CpuMeter(console=console.pid, wineserver=s.wineserver_pids())
        agent = Agent(port, count, ARTIFACTS / f"bench-connections-{label}.agent.jsonl")
        watcher = threading.Thread(target=watch, args=(agent.started, agent.started + args.timeout, cpu), daemon=True)
        watcher.start()
        during = []
        next_report = agent.started + 5
        for _ in range(int(args.timeout / INTERVAL) + 1):
            if stop.is_set():
                break
            during.append(round_trip(s.driver, window))
            started = during[-1][0]
            agent.check_running()
            if not console.running:
                raise BenchFailed(f"the console ended with code {console.exit_code} during the storm")
            if started > next_report:
                start, end, answered = during[-1]
                print(f"  {started - agent.started:5.1f} s: {roster_entries(roster)} listed, last round trip "
                      f"{ms(end - start) if answered else 'not answered'}", flush=True)
                next_report += 5
            stop.wait(max(0.0, started + INTERVAL - time.monotonic()))
        stop.set()
        watcher.join(5)
        if "at" not in listed:
            raise BenchFailed(f"only {roster_entries(roster)} of {count} pupils were listed within {args.timeout:g} s")
        agent.all_connected(timeout=10)

        _, items = s.driver.list(listbox)
        names = {text for text, _ in items}
        if len(items) != count or len(names) != count:
            raise BenchFailed(f"the list holds {len(items)} items ({len(names)} names), not {count}")

        time.sleep(SETTLE_SECONDS)
        loaded = round_trips(s.driver, window, IDLE_SECONDS, INTERVAL)
        mem_full = memory(console.pid)
        agent.check_running()
    finally:
        if agent:
            agent.stop()
    s.driver.close(window)
    console.wait(60)
    roster.unlink(missing_ok=True)
    print(f"{label}: all {count} listed after {listed['at']:.2f} s; RssAnon {mib(mem_idle['rss_anon']):.1f} -> "
          f"{mib(mem_full['rss_anon']):.1f} MiB", flush=True)
    return {"pupils": count, "listed_s": round(listed["at"], 3), "agent_all_named_ms": agent.connected_ms,
            "phases": phases(agent.events(), count), "cpu_storm": listed["cpu"],
            "memory_bytes": {"no_pupils": mem_idle, "all_connected": mem_full},
            "round_trip": {"idle": round_trip_summary(idle), "storm": round_trip_summary(during, since=agent.started),
                           "all_connected": round_trip_summary(loaded)}}


def thread_memory(session, count):
    """Memory of the bare thread program before and after it starts count idle threads."""
    probe = session.start(session.exe("bench_threads"), str(count), piped=True)
    try:
        def step(expected, send=True):
            line = probe.popen.stdout.readline().decode().strip()
            if line != expected:
                raise BenchFailed(f"bench_threads said {line!r}, not {expected!r}")
            measured = memory(probe.pid)
            if send:
                probe.popen.stdin.write(b"go\n")
                probe.popen.stdin.flush()
            return measured
        before = step("idle")
        after = step("ready")
        return {"pupils": count, "memory_bytes": {"none": before, "started": after}}
    finally:
        probe.terminate()


def slope(points):
    """The least-squares slope of (x, y) points."""
    mx = statistics.fmean(x for x, _ in points)
    my = statistics.fmean(y for _, y in points)
    return sum((x - mx) * (y - my) for x, y in points) / sum((x - mx) ** 2 for x, _ in points)


def mib_per_pupil(runs, before, after):
    """MiB of RssAnon per pupil: the slope of what the pupils added over their count."""
    return mib(slope([(r["pupils"], r["memory_bytes"][after]["rss_anon"] - r["memory_bytes"][before]["rss_anon"])
                      for r in runs]))


def run(args):
    storms, bare = [], []
    with Session("bench_connections", timeout=len(args.counts) * args.rounds * (int(args.timeout) + 120) + 120) as s:
        quiet_session_log()
        print(f"console on classroom {args.classroom} (port {classroom_port(args.classroom)}), prefix {s.prefix}",
              flush=True)
        for r in range(1, args.rounds + 1):
            storms.append([storm(s, args, count, f"{count}-{r}") for count in args.counts])
            bare.append([thread_memory(s, count) for count in args.counts])
    return storms, bare


def report(args, storms, bare):
    largest = sorted((runs[-1] for runs in storms), key=lambda run: run["listed_s"])
    typical = largest[(len(largest) - 1) // 2]
    n, timing, cpu = typical["pupils"], typical["phases"], typical["cpu_storm"]
    idle_s, storm_s, loaded_s = (typical["round_trip"][k] for k in ("idle", "storm", "all_connected"))
    base = idle_s["median_ms"]
    listed = spread([run["listed_s"] for run in largest])
    print_table(f"{n} pupils connecting at once, the median of {len(largest)} rounds "
                f"(machine shared; load average {load_average()})", [
        ("all listed (s)", f"{typical['listed_s']:.2f}", None, None, spread_text(listed, " s")),
        ("  last TCP connected (s)", _s(timing["tcp_connected"]["last_s"]), None, None,
         f"{timing['connect_failures']} refused/timed-out attempts retried"),
        ("  last keyed (s)", _s(timing["keyed"]["last_s"]), None, None,
         f"median {timing['median_keyed_after_connected_ms']} ms after its TCP connection"),
        ("  last listed (s)", _s(timing["listed"]["last_s"]), None, None,
         f"median {timing['median_listed_after_keyed_ms']} ms after its key"),
        *cpu_rows(cpu, label="during the storm: "),
        ("round trip median (ms)", storm_s["median_ms"], base, _ratio(storm_s["median_ms"], base),
         f"during the storm: {storm_s['samples']} tries, {storm_s['not_answered']} given up as hung (5 s)"),
        ("round trip max (ms)", storm_s["max_ms"], base, _ratio(storm_s["max_ms"], base),
         f"idle max {idle_s['max_ms']} ms"),
        ("longest without an answer (ms)", storm_s["longest_without_answer_ms"], idle_s["longest_without_answer_ms"],
         _ratio(storm_s["longest_without_answer_ms"], idle_s["longest_without_answer_ms"]),
         "from the storm's start; idle: the polling interval plus a round trip"),
        ("round trip median, all connected (ms)", loaded_s["median_ms"], base, _ratio(loaded_s["median_ms"], base),
         f"max {loaded_s['max_ms']} ms, after the storm"),
    ])

    console = [mib_per_pupil(runs, "no_pupils", "all_connected") for runs in storms]
    threads = [mib_per_pupil(runs, "none", "started") for runs in bare]
    own = [c - t for c, t in zip(console, threads)]
    slopes = {"console": spread(console), "bare_thread": spread(threads), "console_own": spread(own)}
    counts = ", ".join(map(str, args.counts))
    print_table(f"memory per pupil: RssAnon slope over {counts} pupils, median of {args.rounds} rounds", [
        ("console (MiB per pupil)", f"{slopes['console']['median']:.3f}", None, None,
         spread_text(slopes["console"])),
        ("  Wine's own cost of a thread (MiB)", f"{slopes['bare_thread']['median']:.3f}", None, None,
         f"bare idle threads, same stack reservation; {spread_text(slopes['bare_thread'])}"),
        ("  the console's own (MiB per pupil)", f"{slopes['console_own']['median']:.3f}", None, None,
         f"console less a bare thread; {spread_text(slopes['console_own'])}"),
    ])
    print(f"Of the console's {slopes['console']['median']:.3f} MiB per pupil, "
          f"{slopes['bare_thread']['median']:.3f} MiB is what Wine spends on any thread (the connection's thread), "
          f"{slopes['console_own']['median']:.3f} MiB the console's own.")

    verdicts = [
        verdict("memory per pupil (RssAnon slope)", slopes["console"]["median"], " MiB", at_most=GOAL_MIB_PER_PUPIL,
                detail=f"{spread_text(slopes['console'])}; of it Wine's cost of a thread "
                       f"{slopes['bare_thread']['median']:.3f}, the console's own {slopes['console_own']['median']:.3f}"),
        verdict("  of it Wine's per-thread cost (bare threads)", slopes["bare_thread"]["median"], " MiB",
                detail=spread_text(slopes["bare_thread"])),
        verdict("  of it the console's own", slopes["console_own"]["median"], " MiB",
                detail=spread_text(slopes["console_own"])),
        verdict(f"all {n} pupils listed", typical["listed_s"], " s", detail=spread_text(listed, " s")),
        verdict("longest without an answer during the storm", storm_s["longest_without_answer_ms"], " ms",
                detail=f"main window round trips, median {storm_s['median_ms']} ms, idle {base} ms"),
        *cpu_verdicts(cpu, "during the storm"),
    ]
    print_verdicts("verdicts", verdicts)
    write_json("connections", {
        "counts": args.counts, "rounds": args.rounds, "classroom": args.classroom,
        "port": classroom_port(args.classroom), "memory_mib_per_pupil": slopes,
        "memory_goal_mib_per_pupil": GOAL_MIB_PER_PUPIL, "storms": storms, "bare_threads": bare,
    }, args.json, verdicts=verdicts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--counts", default="100,500,1000", help="pupils per console, at least two counts")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--classroom", type=int, default=90)
    parser.add_argument("--timeout", type=float, default=240.0, help="for every pupil of one console to be listed")
    parser.add_argument("--json", default=None, help="results file (default build/artifacts/bench-connections.json)")
    args = parser.parse_args()
    args.counts = sorted({int(c) for c in args.counts.split(",")})
    if len(args.counts) < 2 or args.counts[0] < 1 or args.rounds < 1:
        parser.error("--counts wants at least two different counts of pupils and --rounds at least 1")
    return bench_main(lambda: report(args, *run(args)))


def _ratio(value, base):
    return round(value / base, 2) if value is not None and base else None


def _s(value):
    return f"{value:.2f}" if value is not None else "-"


if __name__ == "__main__":
    sys.exit(main())
