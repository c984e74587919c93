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
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchlib import (AGENT, MIB, Agent, BenchFailed, CpuMeter, Session, bench_main,  # noqa: E402
                      classroom_port, cpu_verdicts, decode_rate, load_average, memory, print_verdicts,
                      quiet_session_log, round_trip_summary, round_trips, start_console, verdict, write_json)

SCREEN = "1920x1080"
QUALITY = 85
CYCLE = 4  # distinct pictures per pupil: the simulator's encoder keeps up after the first rounds
GOALS = {"median_age_s": 2.0, "cpu_ratio": 0.3, "frames_per_refresh": 1.5, "round_trip_ms": 50.0,
         "memory_slack_mib": 10.0}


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
        scaled_before = decode_rate(s, args.raw_seconds, files, "1/8")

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

            idle_meter = CpuMeter(console=console.pid, wineserver=s.wineserver_pids())
            idle_trips = round_trips(d, main, args.idle, 0.1)
            idle_cpu = idle_meter.used()
            idle_seconds = idle_trips[-1][1] - idle_trips[0][0]
            idle_memory = memory(console.pid)

            d.key(main, "Ctrl+G")
            overview = d.wait("TFOverview", timeout=10)
            client = d.client(overview)
            time.sleep(args.warmup)  # the simulator encodes each pupil's pictures once
            begin, walk_meter = time.time(), CpuMeter(console=console.pid, wineserver=s.wineserver_pids())
            walk_trips = round_trips(d, main, args.seconds, 0.1)
            end, walk_cpu = time.time(), walk_meter.used()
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
        scaled_after = decode_rate(s, args.raw_seconds, files, "1/8")

    events = agent.events()
    taken, sent_bytes, sizes = refreshes(events, begin, end)
    count = sum(1 for times in taken.values() for t in times if begin <= t <= end)
    if not count:
        raise BenchFailed("no tile was refreshed in the measured minute")
    age_samples = sorted(ages(taken, begin, end))
    median_age, max_age = statistics.median(age_samples), age_samples[-1]
    # CPU per frame of libjpeg-turbo alone, from the runs before and after.
    raw_ms = (raw_before[1] + raw_after[1]) / 2
    scaled_ms = (scaled_before[1] + scaled_after[1]) / 2
    seconds = end - begin

    def total_ms(used):
        return used["console"]["user_ms"] + used["console"]["system_ms"]

    # What the overview costs: the console's CPU with the class connected
    # and the overview closed is taken off at its rate.
    cpu_net_ms = (total_ms(walk_cpu) - total_ms(idle_cpu) / idle_seconds * seconds) / count
    frame_mean = statistics.mean(sizes)
    idle_rt, walk_rt = round_trip_summary(idle_trips), round_trip_summary(walk_trips)
    grown = (walk_memory["vm_rss"] - idle_memory["vm_rss"]) / MIB
    tiles_bound = client[0] * client[1] * 4 / MIB
    rows = [
        verdict("tile picture age, median", median_age, " s", at_most=GOALS["median_age_s"],
                detail=f"max {max_age:.2f} s, over {len(age_samples)} samples of {len(taken)} tiles"),
        verdict("console CPU per tile refresh / full-size decode", cpu_net_ms / raw_ms, "x",
                at_most=GOALS["cpu_ratio"],
                detail=f"{cpu_net_ms:.2f} ms against {raw_ms:.2f} ms; libjpeg-turbo alone at 1/8 takes "
                       f"{scaled_ms:.2f} ms ({scaled_ms / raw_ms:.2f}x): every coefficient is read at any scale"),
        verdict("frames received per tile refresh", sent_bytes / count / frame_mean, "",
                at_most=GOALS["frames_per_refresh"],
                detail=f"{sent_bytes / count:.0f} bytes per refresh, frames of {frame_mean:.0f} bytes on average"),
        verdict("main window round trip during the walk, median", walk_rt["median_ms"], " ms",
                at_most=GOALS["round_trip_ms"],
                detail=f"max {walk_rt['max_ms']} ms; idle median {idle_rt['median_ms']} ms, max {idle_rt['max_ms']} ms"),
        verdict("memory the open overview adds", grown, " MiB", at_most=tiles_bound + GOALS["memory_slack_mib"],
                detail=f"{idle_memory['vm_rss'] / MIB:.1f} MiB closed, {walk_memory['vm_rss'] / MIB:.1f} MiB open; "
                       f"the tiles' pixels are at most {tiles_bound:.1f} MiB ({client[0]} x {client[1]} x 4 bytes)"),
        *cpu_verdicts(walk_cpu, "with the overview open", per=count, per_what="tile refresh"),
    ]
    print_verdicts(f"Classroom overview, {args.pupils} pupils at {SCREEN}, {seconds:.0f} s measured", rows)
    print(f"tile refreshes: {count} ({count / seconds:.1f}/s, {count / args.pupils / seconds:.2f}/s per pupil); "
          f"full-size decode {raw_before[0]:.0f} / {raw_after[0]:.0f} fps before / after; "
          f"load average {load_average()}")
    write_json("overview", {
        "pupils": args.pupils, "screen": SCREEN, "quality": QUALITY, "seconds": round(seconds, 1),
        "refreshes": count, "median_age_s": round(median_age, 3), "max_age_s": round(max_age, 3),
        "cpu_per_refresh_ms": round(cpu_net_ms, 2), "full_decode_cpu_ms": round(raw_ms, 2),
        "eighth_decode_cpu_ms": round(scaled_ms, 2), "cpu_idle": idle_cpu, "cpu_walk": walk_cpu,
        "bytes_per_refresh": round(sent_bytes / count), "frame_bytes_mean": round(frame_mean),
        "round_trip_idle": idle_rt, "round_trip_walk": walk_rt,
        "memory_closed_mib": round(idle_memory["vm_rss"] / MIB, 1),
        "memory_open_mib": round(walk_memory["vm_rss"] / MIB, 1), "overview_client": client,
    }, args.json, verdicts=rows)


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
