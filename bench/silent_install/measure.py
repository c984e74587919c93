#!/usr/bin/env python3
"""An unattended student installation from start to exit, against copying
the same files with a bare `copy`.

One fresh Wine prefix with a package folder laid out as an admin copies it
(setup, the teacher console, the agent's stand-ins). Timed from just before
the spawn until the process has ended: `setup.exe /silent /student` (the
agent's files into C:\\Velmora, setup's own into C:\\windows\\Velmora, with
everything else an installation does), and a batch file that copies the
same seven files to the same kind of places with cmd's `copy`. Before each
run the installation is taken away again (untimed, `/silent /uninstall`),
and so are the bare copies, so every run starts alike: the program folder
missing, setup's folder still there (an uninstallation leaves it until
Windows restarts). The two are warmed once and then interleaved run by run,
so that drift in the machine's load falls on both alike. The bare copy is
the baseline. Under Wine most of either is the start of a program, so an
empty one (`cmd /c exit`) is timed beside them for the floor.

Usage: measure.py [--runs N] [--json FILE]
Exits non-zero when a run fails.
"""

import argparse
import os
import shutil
import statistics
import sys
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parents[1]
BUILD = BENCH.parent / "build" / "windows"
PROGRAMS = {"setup": BUILD / "setup" / "setup.exe", "velmorateacher": BUILD / "teacher" / "velmorateacher.exe"}
# What the functional tests' package is made of, as ctest would name it.
os.environ.setdefault("VELMORA_STANDINS_DIR", str(BUILD / "tests" / "standins"))
for target, program in PROGRAMS.items():
    os.environ.setdefault(f"VELMORA_EXE_{target.upper()}", str(program))
sys.path.insert(0, str(BENCH))
from benchlib import (BenchFailed, bench_main, load_average, ms, print_table, quiet_session_log,  # noqa: E402
                      write_json)
from harness import Session  # noqa: E402
from setup_wizard import SETTINGS, STUDENT_FILES, SETUP_FILES, drive_c, make_package  # noqa: E402

BARE = r"C:\bare"


def bare_copy_batch():
    """The same files to the same kind of places: one folder made anew, one
    that is there already."""
    lines = ["@echo off", rf"mkdir {BARE}\Velmora"]
    lines += [rf"copy /y C:\package\{name} {BARE}\Velmora\{name} >nul" for name in STUDENT_FILES]
    lines += [rf"copy /y C:\package\{name} {BARE}\windows-Velmora\{name} >nul" for name in SETUP_FILES]
    return "\r\n".join(lines) + "\r\n"


def timed(session, *args):
    """Seconds from the spawn of `wine args...` until it has ended."""
    started = time.perf_counter()
    process = session.start(*args, name="timed")
    # A blocking wait: one with a time limit polls, in steps of up to 50 ms.
    # The session's own time limit still bounds it.
    code = process.popen.wait()
    elapsed = time.perf_counter() - started
    if code != 0:
        raise BenchFailed(f"{' '.join(map(str, args))} ended with exit code {code}")
    return elapsed


def run(args):
    for program in PROGRAMS.values():
        if not program.is_file():
            raise BenchFailed(f"{program} is missing (make build-windows)")
    samples = {"silent student installation": [], "bare copy": [], "empty program": []}
    with Session(name="bench_silent_install", timeout=1800) as s:
        quiet_session_log()
        make_package(s)
        batch = drive_c(s, r"C:\bench\bare-copy.bat")
        batch.parent.mkdir()
        batch.write_text(bare_copy_batch(), encoding="ascii", newline="")
        drive_c(s, BARE + r"\windows-Velmora").mkdir(parents=True)
        setup = r"C:\package\setup.exe"

        def install():
            took = timed(s, setup, "/silent", "/student")
            if s.reg_query(SETTINGS, "Install") != r"C:\Velmora\velmora.exe":
                raise BenchFailed("the silent installation left no installed agent")
            s.start(setup, "/silent", "/uninstall", name="untimed").wait(300)
            return took

        def bare():
            took = timed(s, "cmd", "/c", r"C:\bench\bare-copy.bat")
            copied = sorted(p.name for p in drive_c(s, BARE + r"\Velmora").iterdir())
            if copied != sorted(STUDENT_FILES):
                raise BenchFailed(f"the bare copy copied {copied}")
            shutil.rmtree(drive_c(s, BARE + r"\Velmora"))
            return took

        def empty():
            return timed(s, "cmd", "/c", "exit")

        steps = (("silent student installation", install), ("bare copy", bare), ("empty program", empty))
        print("warming the prefix ...", flush=True)
        for _, step in steps:
            step()
        for index in range(args.runs):
            for label, step in steps:
                samples[label].append(step())
            print(f"run {index + 1}/{args.runs}: " +
                  "  ".join(f"{label} {values[-1] * 1000:.0f} ms" for label, values in samples.items()), flush=True)
    return samples


def summary(values):
    return {"median_ms": ms(statistics.median(values)), "min_ms": ms(min(values)), "max_ms": ms(max(values)),
            "samples_ms": [ms(v) for v in values]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--json", default=None, help="results file (default build/artifacts/bench-silent-install.json)")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")

    def body():
        samples = run(args)
        install, bare = samples["silent student installation"], samples["bare copy"]
        ratio = statistics.median(install) / statistics.median(bare)
        results = {label: summary(values) for label, values in samples.items()}
        print_table(f"start to exit, median of {args.runs} (machine shared; load average {load_average()})", [
            ("silent student installation (ms)", results["silent student installation"]["median_ms"],
             results["bare copy"]["median_ms"], ratio,
             f"min {results['silent student installation']['min_ms']:.0f}, "
             f"max {results['silent student installation']['max_ms']:.0f}"),
            ("bare copy of the same files (ms)", results["bare copy"]["median_ms"], None, None,
             f"min {results['bare copy']['min_ms']:.0f}, max {results['bare copy']['max_ms']:.0f}"),
            ("empty program, the floor (ms)", results["empty program"]["median_ms"], None, None,
             f"min {results['empty program']['min_ms']:.0f}, max {results['empty program']['max_ms']:.0f}"),
        ])
        write_json("silent-install", {"runs": args.runs, "baseline": "bare copy", "ratio": round(ratio, 3),
                                      "results": results}, args.json)

    return bench_main(body)


if __name__ == "__main__":
    sys.exit(main())
