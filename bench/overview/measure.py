#!/usr/bin/env python3
"""The classroom overview with 30 pupils whose screens are 1920 x 1080: how
old the tiles' pictures are, what each tile refresh costs the console, what
it costs the network, how the main window answers meanwhile, and what the
overview adds to the console's memory.

The run: the simulator writes the pictures of one pupil (quality 85, 4:2:0)
to files, and bench_decode_rate.exe measures libjpeg-turbo's full-size
decode of exactly those bytes under Wine: the yardstick of (b). Then 30
pupils connect to the console; for an idle stretch the overview is closed
(the console's CPU, memory and window round trips with the class merely
connected); then the overview is opened (Ctrl+G), filling the 1920 x 1080
screen so that all 30 tiles show without scrolling, and measured for a
minute; then it is closed again. Everything about the pupils' side comes
from the simulator's event log:

(a) a tile's picture age at a moment is the time since the last frame that
    the console took for that tile (the first frame after each "SCSTART");
    sampled every 100 ms for every pupil over the measured minute;
(b) the console's CPU time (user + system, its Wine process) in the minute,
    less its idle rate, per tile refresh, against one full-size decode;
(c) the frame bytes the pupils sent in the minute per tile refresh, against
    the mean frame size;
(d) the main window's round trip (the ui driver's WM_GETTEXT) during the
    minute against the idle stretch;
(e) the console's resident memory with the overview open against closed,
    against the bound "the tiles' pixels + 10 MiB"; the tiles' pixels are
    bounded above by the tile area's client rectangle at 4 bytes a pixel.

Goals: (a) median <= 2 s; (b) <= 0.3 of a full-size decode; (c) <= 1.5
frames per refresh; (d) median <= 50 ms; (e) within the bound.
Usage: measure.py [--pupils N] [--seconds S] [--idle S] [--classroom N] [--json FILE]
"""

import argparse
import bisect
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchlib import (AGENT, MIB, Agent, BenchFailed, Session, bench_main, classroom_port,  # noqa: E402
                      load_average, memory, print_table, quiet_session_log, round_trip_summary, round_trips,
                      start_console, write_json)

SCREEN = "1920x1080"
QUALITY = 85
CYCLE = 4  # distinct pictures per pupil: the simulator's encoder keeps up after the first rounds
GOALS = {"median_age_s": 2.0, "cpu_ratio": 0.3, "frames_per_refresh": 1.5, "round_trip_ms": 50.0,
         "memory_slack_mib": 10.0}


def decode_rate(session, seconds, files, scale=()):
    result = session.run(session.exe("bench_decode_rate"), *scale, str(seconds), *files, timeout=seconds + 60)
    m = re.search(r"fps=([\d.]+)", result.stdout)
    if not m:
        raise BenchFailed(f"bench_decode_rate said {result.stdout!r} {result.stderr!r}")
    return float(m.group(1))


def cpu_seconds(pid):
    """User and system CPU time of a process so far, in seconds."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
        fields = stat.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def refreshes(events, begin, end):
    """Per pupil, the wall-clock times of the frames the console took for a
    tile (the first frame after each SCSTART it received), and the bytes of
    every frame sent between begin and end."""
    taken, asked, sent_bytes, sizes = {}, set(), 0, []
    for e in events:
        pupil, kind, ts = e.get("pupil"), e.get("event"), e.get("ts", 0.0)
        if kind == "received" and e.get("command") == "SCSTART":
            asked.add(pupil)
        elif kind == "frame":
            sizes.append(e["bytes"])
            if begin <= ts <= end:
                sent_bytes += e["bytes"]
            if pupil in asked:
                asked.discard(pupil)
                taken.setdefault(pupil, []).append(ts)
    return taken, sent_bytes, sizes


def ages(taken, begin, end, step=0.1):
    """Every pupil's picture age at every step between begin and end."""
    samples = []
    for times in taken.values():
        t = begin
        while t <= end:
            i = bisect.bisect_right(times, t)
            if i:
                samples.append(t - times[i - 1])
            t += step
    return samples


def run(args):
    port = classroom_port(args.classroom)
    with Session("bench-overview", desktop=SCREEN, timeout=int(args.seconds + args.idle + 300)) as s:
        quiet_session_log()
        frames_dir = s.prefix / "drive_c" / "frames"
        shutil.rmtree(frames_dir, ignore_errors=True)
        frames_dir.mkdir(parents=True)
        subprocess.run([str(AGENT), "--save-frames", str(frames_dir), "--screen", SCREEN, "--quality", str(QUALITY),
                        "--frame-cycle", str(CYCLE), "--name-prefix", "PC"], check=True, timeout=120)
        files = [f"C:\\frames\\{f.name}" for f in sorted(frames_dir.glob("frame-*.jpg"))]
        raw_before = decode_rate(s, args.raw_seconds, files)
        # The floor of any thumbnail of a whole frame: libjpeg must read
        # every coefficient of the frame even at 1/8.
        scaled_before = decode_rate(s, args.raw_seconds, files, ("--scale", "1/8"))

        # The overview fills the screen: every tile without scrolling.
        for value, data in (("OverviewLeft", 0), ("OverviewTop", 0), ("OverviewWidth", 1920),
                            ("OverviewHeight", 1040)):
            s.reg_add(r"HKCU\Software\Brackwell\Velmora", value, data, kind="REG_DWORD")
        console, main, _ = start_console(s, args.classroom)
        d = s.driver
        log = s.artifacts / "bench-overview.agent.jsonl"
        log.unlink(missing_ok=True)
        agent = Agent(port, args.pupils, log, source_base=f"127.0.{args.classroom}.1",
                      options=["--screen", SCREEN, "--quality", str(QUALITY), "--frame-cycle", str(CYCLE)])
        try:
            if agent.all_connected(timeout=60) is None:
                raise BenchFailed(f"the {args.pupils} pupils did not all connect within 60 s")
            time.sleep(2)

            cpu0 = cpu_seconds(console.pid)
            idle_trips = round_trips(d, main, args.idle, 0.1)
            idle_cpu = cpu_seconds(console.pid) - cpu0
            idle_seconds = idle_trips[-1][1] - idle_trips[0][0]
            idle_memory = memory(console.pid)

            d.key(main, "Ctrl+G")
            overview = d.wait("TFOverview", timeout=10)
            client = d.client(overview)
            time.sleep(args.warmup)  # the simulator encodes each pupil's pictures once
            begin, cpu1 = time.time(), cpu_seconds(console.pid)
            walk_trips = round_trips(d, main, args.seconds, 0.1)
            end, walk_cpu = time.time(), cpu_seconds(console.pid) - cpu1
            walk_memory = memory(console.pid)
            s.screenshot("bench-overview")
            d.close(overview)
            time.sleep(1)
            agent.check_running()
        finally:
            agent.stop()
        d.close(main)
        console.wait(30)
        raw_after = decode_rate(s, args.raw_seconds, files)
        scaled_after = decode_rate(s, args.raw_seconds, files, ("--scale", "1/8"))

    events = agent.events()
    taken, sent_bytes, sizes = refreshes(events, begin, end)
    count = sum(1 for times in taken.values() for t in times if begin <= t <= end)
    if not count:
        raise BenchFailed("no tile was refreshed in the measured minute")
    age_samples = sorted(ages(taken, begin, end))
    median_age, max_age = statistics.median(age_samples), age_samples[-1]
    raw_ms = 1000.0 / ((raw_before + raw_after) / 2)
    scaled_ms = 1000.0 / ((scaled_before + scaled_after) / 2)
    seconds = end - begin
    cpu_net_ms = (walk_cpu - idle_cpu / idle_seconds * seconds) * 1000.0 / count
    cpu_gross_ms = walk_cpu * 1000.0 / count
    frame_mean = statistics.mean(sizes)
    frames_per_refresh = sent_bytes / count / frame_mean
    idle_rt, walk_rt = round_trip_summary(idle_trips), round_trip_summary(walk_trips)
    grown = (walk_memory["vm_rss"] - idle_memory["vm_rss"]) / MIB
    bound = client[0] * client[1] * 4 / MIB + GOALS["memory_slack_mib"]
    verdicts = {
        "age": median_age <= GOALS["median_age_s"],
        "cpu": cpu_net_ms / raw_ms <= GOALS["cpu_ratio"],
        "bytes": frames_per_refresh <= GOALS["frames_per_refresh"],
        "round_trip": walk_rt["median_ms"] is not None and walk_rt["median_ms"] <= GOALS["round_trip_ms"],
        "memory": grown <= bound,
    }

    def verdict(key):
        return "met" if verdicts[key] else "NOT met"

    print_table(f"Classroom overview, {args.pupils} pupils at {SCREEN}, {seconds:.0f} s measured", [
        ("(a) tile picture age, median (s)", median_age, None, None,
         f"goal <= {GOALS['median_age_s']:g} s: {verdict('age')}"),
        ("(a) tile picture age, max (s)", max_age, None, None, None),
        ("(b) console CPU per refresh (ms)", cpu_net_ms, raw_ms, cpu_net_ms / raw_ms,
         f"against one full-size decode; goal <= {GOALS['cpu_ratio']:g}x: {verdict('cpu')}"),
        ("    the same without the idle rate taken off", cpu_gross_ms, raw_ms, cpu_gross_ms / raw_ms, None),
        ("    libjpeg-turbo alone at 1/8 (ms)", scaled_ms, raw_ms, scaled_ms / raw_ms,
         "the floor: every coefficient is read at any scale"),
        ("(c) bytes received per refresh", sent_bytes / count, frame_mean, frames_per_refresh,
         f"against one frame; goal <= {GOALS['frames_per_refresh']:g}: {verdict('bytes')}"),
        ("(d) main window round trip, median (ms)", walk_rt["median_ms"], idle_rt["median_ms"],
         walk_rt["median_ms"] / idle_rt["median_ms"] if idle_rt["median_ms"] else None,
         f"during the walk against idle; goal <= {GOALS['round_trip_ms']:g} ms: {verdict('round_trip')}"),
        ("(d) main window round trip, max (ms)", walk_rt["max_ms"], idle_rt["max_ms"], None, None),
        ("(e) console memory, overview open (MiB)", walk_memory["vm_rss"] / MIB, idle_memory["vm_rss"] / MIB,
         None, f"grew {grown:.1f} MiB; bound {bound:.1f} MiB: {verdict('memory')}"),
    ])
    print(f"tile refreshes: {count} ({count / seconds:.1f}/s), refresh rounds ~{count / args.pupils / seconds:.2f}/s "
          f"per pupil; frame bytes mean {frame_mean:.0f}; overview client {client[0]}x{client[1]}; "
          f"full-size decode {raw_before:.0f} / {raw_after:.0f} fps before / after; load average {load_average()}")
    met = all(verdicts.values())
    print("goals met" if met else "goals NOT met")
    write_json("overview", {
        "pupils": args.pupils, "screen": SCREEN, "quality": QUALITY, "seconds": round(seconds, 1),
        "refreshes": count, "median_age_s": round(median_age, 3), "max_age_s": round(max_age, 3),
        "cpu_per_refresh_ms": round(cpu_net_ms, 2), "cpu_per_refresh_gross_ms": round(cpu_gross_ms, 2),
        "full_decode_ms": round(raw_ms, 2), "eighth_decode_ms": round(scaled_ms, 2), "cpu_ratio": round(cpu_net_ms / raw_ms, 3),
        "bytes_per_refresh": round(sent_bytes / count), "frame_bytes_mean": round(frame_mean),
        "frames_per_refresh": round(frames_per_refresh, 3), "round_trip_idle": idle_rt, "round_trip_walk": walk_rt,
        "memory_closed_mib": round(idle_memory["vm_rss"] / MIB, 1), "memory_open_mib": round(walk_memory["vm_rss"] / MIB, 1),
        "memory_bound_mib": round(bound, 1), "goals": GOALS, "verdicts": verdicts, "goals_met": met,
    }, args.json)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--pupils", type=int, default=30)
    parser.add_argument("--seconds", type=float, default=60.0, help="the measured minute")
    parser.add_argument("--idle", type=float, default=15.0, help="the stretch with the overview closed")
    parser.add_argument("--warmup", type=float, default=5.0, help="open before the measuring starts")
    parser.add_argument("--raw-seconds", type=float, default=5.0, help="each raw decode run")
    parser.add_argument("--classroom", type=int, default=88)
    parser.add_argument("--json", help="where the results go (build/artifacts/bench-overview.json)")
    args = parser.parse_args()
    return bench_main(lambda: run(args))


if __name__ == "__main__":
    sys.exit(main())
