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

The CPU time of the console and of the wineserver over the measuring
window, per frame shown, is set beside the raw decode's own CPU time per
frame (the decode loop alone, read from outside before and after it).

Goal: at least 60 frames per second.
Usage: measure.py [--seconds S] [--warmup S] [--raw-seconds S] [--classroom N] [--json FILE]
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
from benchlib import (AGENT, CpuMeter, Session, bench_main, classroom_port, cpu_rows,  # noqa: E402
                      cpu_verdicts, decode_rate, load_average, print_table, print_verdicts, quiet_session_log,
                      start_console, verdict, write_json)
from simulated_pupils import SimulatedPupils  # noqa: E402

SCREEN = "1920x1080"
QUALITY = 85
CYCLE = 30
GOAL_FPS = 60.0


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
        raw_before, raw_cpu_before = decode_rate(s, args.raw_seconds, windows_files)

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
        cpu = CpuMeter(console=console.pid, wineserver=s.wineserver_pids())
        t0 = time.monotonic()
        time.sleep(args.seconds)
        sent1, skipped1 = frames_sent(pupils)
        t1 = time.monotonic()
        used = cpu.used()
        s.screenshot("bench-viewer")
        d.key(viewer, "Esc")
        pupils.wait_received("PC01", "SCSTOP")
        pupils.quit()
        d.close(main)
        console.wait(30)

        raw_after, raw_cpu_after = decode_rate(s, args.raw_seconds, windows_files)

    shown = sent1 - sent0
    shown_fps = shown / (t1 - t0)
    raw, raw_cpu = (raw_before + raw_after) / 2, (raw_cpu_before + raw_cpu_after) / 2
    console_cpu = (used["console"]["user_ms"] + used["console"]["system_ms"]) / shown
    print_table("Remote desktop viewer, 1920 x 1080 frames (frames per second)", [
        ("shown by the console", shown_fps, raw, shown_fps / raw, f"goal >= {GOAL_FPS:g} fps"),
        ("libjpeg-turbo alone, before", raw_before, None, None, f"{raw_cpu_before:.2f} ms CPU per frame"),
        ("libjpeg-turbo alone, after", raw_after, None, None, f"{raw_cpu_after:.2f} ms CPU per frame"),
        *cpu_rows(used, per=shown, per_what="frame"),
        ("console CPU per frame / raw decode's", None, None, console_cpu / raw_cpu, None),
    ])
    print(f"frame bytes: {min(sizes)}..{max(sizes)} (mean {sum(sizes) // len(sizes)}), "
          f"load average {load_average()}")
    verdicts = [
        verdict("viewer frames shown, 1920 x 1080", shown_fps, " fps", at_least=GOAL_FPS,
                detail=f"{shown_fps / raw:.2f} of libjpeg-turbo's own {raw:.0f} fps"),
        verdict("viewer CPU per frame, console / raw decode", console_cpu / raw_cpu, "x",
                detail=f"console {console_cpu:.2f} ms, raw decode {raw_cpu:.2f} ms per frame"),
        *cpu_verdicts(used, "per frame shown", per=shown, per_what="frame"),
    ]
    print_verdicts("verdicts", verdicts)
    write_json("viewer", {
        "screen": SCREEN, "quality": QUALITY, "frame_cycle": CYCLE, "frame_bytes_mean": sum(sizes) // len(sizes),
        "seconds": round(t1 - t0, 2), "frames_shown": shown, "frames_skipped": skipped1 - skipped0,
        "shown_fps": round(shown_fps, 1), "raw_decode_fps_before": round(raw_before, 1),
        "raw_decode_fps_after": round(raw_after, 1), "ratio": round(shown_fps / raw, 3),
        "raw_decode_cpu_ms_per_frame": round(raw_cpu, 3), "cpu": used,
        "console_cpu_ms_per_frame": round(console_cpu, 3), "goal_fps": GOAL_FPS,
    }, args.json, verdicts=verdicts)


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
