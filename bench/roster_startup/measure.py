#!/usr/bin/env python3
"""Start-up to listening with a 1000-entry roster file against an empty one.

Two copies of the console in one fresh Wine prefix of their own, each with
its roster file (velmorateacher.ini) beside it: one holding 1000 entries, one
empty. Both are timed the way bench/startup/measure.py times a program (from
just before the spawn until a TCP connection to the classroom port is
accepted), warmed once, then interleaved run by run so that drift in the
machine's load falls on both alike. The empty roster is the baseline. The
roster file is written afresh before every run. One untimed run at the end
checks through the ui driver that the console really listed every entry.

Usage: measure.py [--entries N] [--runs N] [--classroom N] [--json FILE]
Exits non-zero when a run fails.
"""

import argparse
import os
import runpy
import shutil
import statistics
import subprocess
import sys
import types
from pathlib import Path

BENCH = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(BENCH))
from benchlib import (ROOT, SETTINGS, BenchFailed, bench_main, classroom_port, load_average,  # noqa: E402
                      print_table, write_json)
from harness import Driver, Process  # noqa: E402

# The start-up benchmark's mechanics: Xvfb, timing to the first accepted
# connection, ending by process id.
startup = types.SimpleNamespace(**runpy.run_path(str(BENCH / "startup" / "measure.py")))

GROUP = "bench_roster_startup"
PREFIX = Path(os.environ.get("VELMORA_WINE_DIR") or ROOT / "build" / "wine") / "prefixes" / GROUP
CONSOLE = ROOT / "build" / "windows" / "teacher" / "velmorateacher.exe"


def roster_text(entries):
    """Entries as the console saves them: name, hardware address, unlocked,
    internet disabled, safe web address; a mix of states, natural order."""
    lines = []
    for i in range(1, entries + 1):
        mac = f"00-1A-2B-{i >> 16 & 255:02X}-{i >> 8 & 255:02X}-{i & 255:02X}"
        web = "http://school.example/" if i % 10 == 0 else ""
        lines.append(f"PC{i:04d};{mac};{-1 if i % 3 == 0 else 0};{0 if i % 4 == 0 else -1};{web};\r\n")
    return "".join(lines).encode("ascii")


def fresh_prefix(env):
    if PREFIX.exists():
        # A server left from an earlier run would keep the old prefix's files open; it is this benchmark's own.
        subprocess.run(["wineserver", "-k"], env={**env, "WINEPREFIX": str(PREFIX)}, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
        shutil.rmtree(PREFIX)


def wine(env, *args, timeout=120):
    result = subprocess.run([startup.WINE_RUN, *args], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=timeout)
    if result.returncode != 0:
        raise BenchFailed(f"wine {' '.join(args)} failed ({result.returncode}): {result.stderr.strip()[:300]}")


def check_listed(copy, port, entries, env):
    """Starts the copy once more and reads its list through the ui driver."""
    uidriver = ROOT / "build" / "windows" / "tools" / "uidriver.exe"
    console = subprocess.Popen([startup.WINE_RUN, str(copy.path), str(port)], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    driver_proc = subprocess.Popen([startup.WINE_RUN, str(uidriver)], env=env, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        driver = Driver(Process("uidriver", driver_proc))
        window = driver.wait("TFVelmoraTeacher", timeout=30)
        _, items = driver.list(driver.named(window, "CLBComputers"))
        driver.quit()
        driver_proc.wait(10)
    finally:
        startup.stop_process(driver_proc)
        startup.stop_process(console)
    if len(items) != entries:
        raise BenchFailed(f"the console listed {len(items)} of the roster's {entries} entries")


def run(args):
    if not CONSOLE.is_file():
        raise BenchFailed(f"{CONSOLE} is missing (make build-windows)")
    port = classroom_port(args.classroom)
    roster = roster_text(args.entries)
    with startup.Xvfb() as xvfb:
        env = dict(os.environ, VELMORA_TEST_GROUP=GROUP, DISPLAY=xvfb.display)
        env.pop("VELMORA_WINEPREFIX", None)
        fresh_prefix(env)
        wine(env, "reg", "add", SETTINGS, "/v", "Classroom", "/t", "REG_DWORD", "/d", str(args.classroom), "/f",
             "/reg:32")
        copies = {}
        for label, text in ((f"roster{args.entries}", roster), ("empty", b"")):
            folder = PREFIX / "drive_c" / label
            folder.mkdir(parents=True)
            shutil.copy2(CONSOLE, folder / CONSOLE.name)
            copies[label] = (startup.Program(f"{folder / CONSOLE.name}:{port}"), folder / "velmorateacher.ini", text)

        def timed(label):
            program, ini, text = copies[label]
            ini.write_bytes(text)
            return startup.run_once(program, env)

        print(f"warming the prefix (display {xvfb.display}, port {port}) ...", flush=True)
        for label in copies:
            timed(label)
        for run_index in range(args.runs):
            for label, (program, _, _) in copies.items():
                program.samples.append(timed(label))
            print(f"run {run_index + 1}/{args.runs}: " +
                  "  ".join(f"{label} {p.samples[-1] * 1000:.0f} ms" for label, (p, _, _) in copies.items()),
                  flush=True)
        full, ini, text = copies[f"roster{args.entries}"]
        ini.write_bytes(text)
        check_listed(full, port, args.entries, env)
    return {label: program.samples for label, (program, _, _) in copies.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--entries", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--classroom", type=int, default=92)
    parser.add_argument("--json", default=None, help="results file (default build/artifacts/bench-roster-startup.json)")
    args = parser.parse_args()
    if args.runs < 1 or args.entries < 1:
        parser.error("--runs and --entries must be at least 1")

    def body():
        try:
            samples = run(args)
        except startup.BenchError as e:
            raise BenchFailed(str(e)) from None
        full, empty = samples[f"roster{args.entries}"], samples["empty"]
        base = statistics.median(empty)
        results = {label: {**startup.summary(s), "ratio_to_baseline": round(statistics.median(s) / base, 3)}
                   for label, s in samples.items()}
        print_table(f"start-up to listening, median of {args.runs} (machine shared; load average {load_average()})", [
            (f"{args.entries}-entry roster (ms)", results[f"roster{args.entries}"]["median_ms"], base * 1000,
             statistics.median(full) / base,
             f"min {results[f'roster{args.entries}']['min_ms']:.0f}, max {results[f'roster{args.entries}']['max_ms']:.0f}"),
            ("empty roster (ms)", results["empty"]["median_ms"], None, None,
             f"min {results['empty']['min_ms']:.0f}, max {results['empty']['max_ms']:.0f}"),
        ])
        write_json("roster-startup", {"entries": args.entries, "runs": args.runs, "classroom": args.classroom,
                                      "port": classroom_port(args.classroom), "wine": startup.wine_version(),
                                      "baseline": "empty", "results": results}, args.json)

    return bench_main(body)


if __name__ == "__main__":
    sys.exit(main())
