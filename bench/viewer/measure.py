#!/usr/bin/env python3
"""Frames per second that the remote desktop viewer shows of one pupil
streaming 1920 x 1080 pictures as fast as the console takes them, against
the rate at which libjpeg-turbo alone decodes the very same JPEG bytes on
this machine under Wine, measured in the same run.

The simulator writes its cycle of pictures for the pupil PC01 (quality 85,
4:2:0) to files first. bench_decode_rate.exe decodes those files round and
round under Wine, before and after the console's run (the mean of the two is
the yardstick, so a change of machine load during the run shows as their
difference). Then the console, on a 1920 x 1080 screen, views PC01, which
streams the same bytes with a rate limit far above what anyone can decode:
the simulator sends the next frame as soon as the last one has left its
queue, so in steady state the frames it sends per second are the frames the
console reads, decodes and paints per second (the socket buffers only shift
the count by a constant).

Goals: at least 60 frames per second, and at least 0.7 of the raw decode rate.
Usage: measure.py [--seconds S] [--warmup S] [--classroom N] [--json FILE]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchlib import (AGENT, BenchFailed, Session, bench_main, classroom_port, load_average,  # noqa: E402
                      print_table, quiet_session_log, start_console, write_json)
from simulated_pupils import SimulatedPupils  # noqa: E402

SCREEN = "1920x1080"
QUALITY = 85
CYCLE = 30
GOAL_FPS = 60.0
GOAL_RATIO = 0.7


def decode_rate(session, seconds, files):
    result = session.run(session.exe("bench_decode_rate"), str(seconds), *files, timeout=seconds + 60)
    m = re.search(r"frames=(\d+) seconds=([\d.]+) fps=([\d.]+)", result.stdout)
    if not m:
        raise BenchFailed(f"bench_decode_rate said {result.stdout!r} {result.stderr!r}")
    return float(m.group(3))


def frames_sent(pupils):
    state = pupils.do("state", "PC01")
    return int(re.search(r"\bframes=(\d+)", state).group(1)), int(re.search(r"\bskipped=(\d+)", state).group(1))


def run(args):
    port = classroom_port(args.classroom)
    with Session("bench-viewer", desktop=SCREEN, timeout=int(args.seconds * 3 + args.warmup + 240)) as s:
        quiet_session_log()
        frames_dir = s.prefix / "drive_c" / "frames"
        shutil.rmtree(frames_dir, ignore_errors=True)
        frames_dir.mkdir(parents=True)
        subprocess.run([str(AGENT), "--save-frames", str(frames_dir), "--screen", SCREEN, "--quality", str(QUALITY),
                        "--frame-cycle", str(CYCLE), "--name-prefix", "PC"], check=True, timeout=120)
        files = sorted(frames_dir.glob("frame-*.jpg"))
        sizes = [f.stat().st_size for f in files]
        windows_files = [f"C:\\frames\\{f.name}" for f in files]
        raw_before = decode_rate(s, args.raw_seconds, windows_files)

        console, main, _ = start_console(s, args.classroom)
        # The native simulator: under Wine it would take the console's CPU.
        os.environ["VELMORA_AGENT"] = str(AGENT)
        d = s.driver
        pupils = SimulatedPupils(s, port, options=["--quality", str(QUALITY), "--frame-cycle", str(CYCLE)])
        pupils.add("PC01", f"127.0.{args.classroom}.1", screen=SCREEN, fps=1000)
        pupils.connect("PC01")
        pupils.wait_received("PC01", "FWSTART")
        d.listclick(d.named(main, "CLBComputers"), 0, "line")
        d.key(main, "Ctrl+M")
        viewer = d.wait("TFRemoteDesktop", timeout=20)
        # The simulator encodes its cycle of pictures once; from then on it
        # serves them from memory.
        time.sleep(args.warmup)
        sent0, skipped0 = frames_sent(pupils)
        t0 = time.monotonic()
        time.sleep(args.seconds)
        sent1, skipped1 = frames_sent(pupils)
        t1 = time.monotonic()
        shown_fps = (sent1 - sent0) / (t1 - t0)
        s.screenshot("bench-viewer")
        d.key(viewer, "Esc")
        pupils.wait_received("PC01", "SCSTOP")
        pupils.quit()
        d.close(main)
        console.wait(30)

        raw_after = decode_rate(s, args.raw_seconds, windows_files)

    raw = (raw_before + raw_after) / 2
    ratio = shown_fps / raw
    print_table("Remote desktop viewer, 1920 x 1080 frames (frames per second)", [
        ("shown by the console", shown_fps, raw, ratio, f"goal >= {GOAL_FPS:g} fps and >= {GOAL_RATIO:g}x"),
        ("libjpeg-turbo alone, before", raw_before, None, None, None),
        ("libjpeg-turbo alone, after", raw_after, None, None, None),
    ])
    print(f"frame bytes: {min(sizes)}..{max(sizes)} (mean {sum(sizes) // len(sizes)}), "
          f"load average {load_average()}")
    met = shown_fps >= GOAL_FPS and ratio >= GOAL_RATIO
    print("goals met" if met else "goals NOT met")
    write_json("viewer", {
        "screen": SCREEN, "quality": QUALITY, "frame_cycle": CYCLE, "frame_bytes_mean": sum(sizes) // len(sizes),
        "seconds": round(t1 - t0, 2), "frames_shown": sent1 - sent0, "frames_skipped": skipped1 - skipped0,
        "shown_fps": round(shown_fps, 1), "raw_decode_fps_before": round(raw_before, 1),
        "raw_decode_fps_after": round(raw_after, 1), "ratio": round(ratio, 3),
        "goal_fps": GOAL_FPS, "goal_ratio": GOAL_RATIO, "goals_met": met,
    }, args.json)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=10.0, help="measuring window of the console")
    parser.add_argument("--warmup", type=float, default=4.0, help="streaming before the window opens")
    parser.add_argument("--raw-seconds", type=float, default=5.0, help="each raw decode run")
    parser.add_argument("--classroom", type=int, default=93)
    parser.add_argument("--json", help="where the results go (build/artifacts/bench-viewer.json)")
    args = parser.parse_args()
    return bench_main(lambda: run(args))


if __name__ == "__main__":
    sys.exit(main())
