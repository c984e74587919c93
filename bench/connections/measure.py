#!/usr/bin/env python3
"""A classroom connecting at once: 1000 simulated pupils, each from its own
127.0.x.y, start together against a console that has an empty roster.

Reports
- the time from the agents' start until every pupil is named and listed:
  the console rewrites its roster file from the list's items after each name
  it takes in, so the file holding every pupil means the list does; the file
  is polled from outside (free for the console) and one `list` through the ui
  driver confirms the list box at the end;
- where that time went, from the agent's event log: TCP connected (kernel
  accept queue), keyed (the console's connection thread sent its key),
  listed (the console answered the name from its main thread);
- the console's memory with every pupil connected against its memory with
  none, per pupil (goal: under 0.1 MiB of private memory each), and beside
  it the same for a bare program that starts as many idle threads with the
  same stack reservation (bench_threads), measured in the same prefix: what
  a thread costs by itself on this system, so that what the console adds to
  it for a pupil can be told apart;
- the main thread's responsiveness during the storm: round trips of the ui
  driver's `text` to the main window about every 50 ms, against the same
  round trips with no load, measured in the same run.

Usage: measure.py [--pupils N] [--classroom N] [--timeout S] [--json FILE]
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
from benchlib import (ARTIFACTS, Agent, BenchFailed, Session, bench_main, classroom_port, load_average,  # noqa: E402
                      memory, mib, ms, print_table, quiet_session_log, roster_entries, round_trip,
                      round_trip_summary, round_trips, start_console, write_json)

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


def run(args):
    port = classroom_port(args.classroom)
    agent = None
    try:
        with Session("bench_connections", timeout=int(args.timeout) + 240) as s:
            quiet_session_log()
            print(f"console on classroom {args.classroom} (port {port}), prefix {s.prefix}", flush=True)
            console, window, roster = start_console(s, args.classroom)
            listbox = s.driver.named(window, "CLBComputers")
            if roster_entries(roster):
                raise BenchFailed(f"{roster} is not empty at the start")

            idle = round_trips(s.driver, window, IDLE_SECONDS, INTERVAL)
            mem_idle = memory(console.pid)
            print(f"idle: round trip median {round_trip_summary(idle)['median_ms']} ms; "
                  f"RssAnon {mib(mem_idle['rss_anon']):.1f} MiB", flush=True)

            # The roster file is watched on a thread of its own so that the
            # moment it is complete is seen within ROSTER_POLL even while a
            # round trip waits for a busy main thread.
            listed = {}
            stop = threading.Event()

            def watch(started, deadline):
                for _ in range(int(args.timeout / ROSTER_POLL) + 1):
                    n = roster_entries(roster)
                    now = time.monotonic()
                    if n >= args.pupils:
                        listed["at"] = now - started
                        break
                    if now > deadline or stop.wait(ROSTER_POLL):
                        break
                stop.set()

            agent = Agent(port, args.pupils, ARTIFACTS / "bench-connections.agent.jsonl")
            agent_events = agent
            deadline = agent.started + args.timeout
            watcher = threading.Thread(target=watch, args=(agent.started, deadline), daemon=True)
            watcher.start()
            storm = []
            next_report = agent.started + 5
            for _ in range(int(args.timeout / INTERVAL) + 1):
                if stop.is_set():
                    break
                storm.append(round_trip(s.driver, window))
                started = storm[-1][0]
                agent.check_running()
                if not console.running:
                    raise BenchFailed(f"the console ended with code {console.exit_code} during the storm")
                if started > next_report:
                    start, end, answered = storm[-1]
                    print(f"  {started - agent.started:5.1f} s: {roster_entries(roster)} listed, last round trip "
                          f"{ms(end - start) if answered else 'not answered'}", flush=True)
                    next_report += 5
                stop.wait(max(0.0, started + INTERVAL - time.monotonic()))
            stop.set()
            watcher.join(5)
            if "at" not in listed:
                raise BenchFailed(f"only {roster_entries(roster)} of {args.pupils} pupils were listed "
                                  f"within {args.timeout:g} s")
            agent.all_connected(timeout=10)
            print(f"all {args.pupils} listed after {listed['at']:.2f} s", flush=True)

            _, items = s.driver.list(listbox)
            names = {text for text, _ in items}
            if len(items) != args.pupils or len(names) != args.pupils:
                raise BenchFailed(f"the list holds {len(items)} items ({len(names)} names), "
                                  f"not {args.pupils}")

            time.sleep(SETTLE_SECONDS)
            loaded = round_trips(s.driver, window, IDLE_SECONDS, INTERVAL)
            mem_full = memory(console.pid)
            agent.check_running()
            agent.stop()
            agent = None
            threads = thread_memory(s, args.pupils)
    finally:
        if agent:
            agent.stop()
    return agent_events, listed["at"], idle, storm, loaded, mem_idle, mem_full, threads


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
        return before, after
    finally:
        probe.terminate()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--pupils", type=int, default=1000)
    parser.add_argument("--classroom", type=int, default=90)
    parser.add_argument("--timeout", type=float, default=240.0, help="for every pupil to be listed")
    parser.add_argument("--json", default=None, help="results file (default build/artifacts/bench-connections.json)")
    args = parser.parse_args()

    def body():
        agent, listed_s, idle, storm, loaded, mem0, mem1, (bare0, bare1) = run(args)
        n = args.pupils
        timing = phases(agent.events(), n)
        idle_s, loaded_s = round_trip_summary(idle), round_trip_summary(loaded)
        storm_s = round_trip_summary(storm, since=agent.started)
        base = idle_s["median_ms"]
        per_pupil = {k: mib(mem1[k] - mem0[k]) / n for k in ("vm_rss", "rss_anon")}
        goal_met = per_pupil["rss_anon"] < GOAL_MIB_PER_PUPIL
        per_thread = mib(bare1["rss_anon"] - bare0["rss_anon"]) / n
        own = per_pupil["rss_anon"] - per_thread

        print_table(f"{n} pupils connecting at once (machine shared; load average {load_average()})", [
            ("all listed (s)", f"{listed_s:.2f}", None, None,
             f"agent: all named on the wire after {agent.connected_ms / 1000:.2f} s"
             if agent.connected_ms is not None else None),
            ("  last TCP connected (s)", _s(timing["tcp_connected"]["last_s"]), None, None,
             f"{timing['connect_failures']} refused/timed-out attempts retried"),
            ("  last keyed (s)", _s(timing["keyed"]["last_s"]), None, None,
             f"median {timing['median_keyed_after_connected_ms']} ms after its TCP connection"),
            ("  last listed (s)", _s(timing["listed"]["last_s"]), None, None,
             f"median {timing['median_listed_after_keyed_ms']} ms after its key"),
            ("VmRSS (MiB)", mib(mem1["vm_rss"]), mib(mem0["vm_rss"]), mem1["vm_rss"] / mem0["vm_rss"],
             f"{per_pupil['vm_rss']:.3f} MiB per pupil"),
            ("RssAnon (MiB)", mib(mem1["rss_anon"]), mib(mem0["rss_anon"]), mem1["rss_anon"] / mem0["rss_anon"],
             f"{per_pupil['rss_anon']:.3f} MiB per pupil (goal < {GOAL_MIB_PER_PUPIL}: "
             f"{'met' if goal_met else 'NOT met'})"),
            ("  bare threads, RssAnon (MiB)", mib(bare1["rss_anon"]), mib(bare0["rss_anon"]),
             bare1["rss_anon"] / bare0["rss_anon"],
             f"{per_thread:.3f} MiB per idle thread: the system's own cost of a thread"),
            ("  console's own per pupil (MiB)", f"{own:.3f}", None, None,
             f"RssAnon per pupil less a bare thread's (goal < {GOAL_MIB_PER_PUPIL}: "
             f"{'met' if own < GOAL_MIB_PER_PUPIL else 'NOT met'})"),
            ("threads", str(mem1["threads"]), str(mem0["threads"]), mem1["threads"] / mem0["threads"],
             f"{mib(mem1['rss_anon'] - mem0['rss_anon']) / max(1, mem1['threads'] - mem0['threads']):.3f} "
             f"MiB RssAnon per added thread"),
            ("round trip median (ms)", storm_s["median_ms"], base, _ratio(storm_s["median_ms"], base),
             f"during the storm: {storm_s['samples']} tries, {storm_s['not_answered']} given up as hung (5 s)"),
            ("round trip max (ms)", storm_s["max_ms"], base, _ratio(storm_s["max_ms"], base),
             f"idle max {idle_s['max_ms']} ms"),
            ("longest without an answer (ms)", storm_s["longest_without_answer_ms"],
             idle_s["longest_without_answer_ms"],
             _ratio(storm_s["longest_without_answer_ms"], idle_s["longest_without_answer_ms"]),
             "from the storm's start; idle: the polling interval plus a round trip"),
            ("round trip median, all connected (ms)", loaded_s["median_ms"], base,
             _ratio(loaded_s["median_ms"], base), f"max {loaded_s['max_ms']} ms, after the storm"),
        ])
        write_json("connections", {
            "pupils": n, "classroom": args.classroom, "port": classroom_port(args.classroom),
            "all_listed_s": round(listed_s, 3), "agent_all_named_ms": agent.connected_ms, "phases": timing,
            "memory_bytes": {"no_pupils": mem0, "all_connected": mem1},
            "memory_mib_per_pupil": {k: round(v, 4) for k, v in per_pupil.items()},
            "memory_goal_mib_per_pupil": GOAL_MIB_PER_PUPIL, "memory_goal_met": goal_met,
            "bare_threads_bytes": {"none": bare0, "started": bare1},
            "bare_thread_mib": round(per_thread, 4), "console_own_mib_per_pupil": round(own, 4),
            "round_trip": {"idle": idle_s, "storm": storm_s, "all_connected": loaded_s,
                           "storm_median_ratio": _ratio(storm_s["median_ms"], base),
                           "storm_max_ratio": _ratio(storm_s["max_ms"], base)},
        }, args.json)

    return bench_main(body)


def _ratio(value, base):
    return round(value / base, 2) if value is not None and base else None


def _s(value):
    return f"{value:.2f}" if value is not None else "-"


if __name__ == "__main__":
    sys.exit(main())
