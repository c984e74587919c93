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
empty one (`cmd /c exit`) is timed beside them for the floor. No goal is
set: the figures are shown for comparison from run to run.

Also the CPU time of each program (user and system, from its spawn to its
end, so the start of Wine around it counts too) and of the wineserver over
the same interval.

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
from benchlib import (BenchFailed, CpuMeter, bench_main, cpu_rows, cpu_times, cpu_verdicts,  # noqa: E402
                      load_average, ms, print_table, print_verdicts, quiet_session_log, verdict, write_json)
from harness import Session  # noqa: E402
from setup_wizard import SETTINGS, STUDENT_FILES, SETUP_FILES, drive_c, make_package  # noqa: E402

BARE = r"C:\bare"
# By its path: Wine may start a program named bare through start.exe, and
# then the process timed would not be the one that runs.
CMD = r"C:\windows\system32\cmd.exe"


def bare_copy_batch():
    """The same files to the same kind of places: one folder made anew, one
    that is there already."""
    lines = ["@echo off", rf"mkdir {BARE}\Velmora"]
    lines += [rf"copy /y C:\package\{name} {BARE}\Velmora\{name} >nul" for name in STUDENT_FILES]
    lines += [rf"copy /y C:\package\{name} {BARE}\windows-Velmora\{name} >nul" for name in SETUP_FILES]
    return "\r\n".join(lines) + "\r\n"


def timed(session, *args):
    """Seconds from the spawn of `wine args...` until it has ended, and the
    CPU time of the program and of the wineserver meanwhile."""
    wineserver = CpuMeter(wineserver=session.wineserver_pids())
    started = time.perf_counter()
    process = session.start(*args, name="timed")
    # A blocking wait (one with a time limit polls, in steps of up to 50 ms;
    # the session's own time limit still bounds this one) that leaves the
    # ended process unreaped, so that its CPU time can still be read.
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    elapsed = time.perf_counter() - started
    user, system = cpu_times(process.pid)
    cpu = {"program": {"user_ms": ms(user), "system_ms": ms(system)}, **wineserver.used()}
    code = process.popen.wait()
    if code != 0:
        raise BenchFailed(f"{' '.join(map(str, args))} ended with exit code {code}")
    return {"s": elapsed, "cpu": cpu}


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
            took = timed(s, CMD, "/c", r"C:\bench\bare-copy.bat")
            copied = sorted(p.name for p in drive_c(s, BARE + r"\Velmora").iterdir())
            if copied != sorted(STUDENT_FILES):
                raise BenchFailed(f"the bare copy copied {copied}")
            shutil.rmtree(drive_c(s, BARE + r"\Velmora"))
            return took

        def empty():
            return timed(s, CMD, "/c", "exit")

        steps = (("silent student installation", install), ("bare copy", bare), ("empty program", empty))
        print("warming the prefix ...", flush=True)
        for _, step in steps:
            step()
        for index in range(args.runs):
            for label, step in steps:
                samples[label].append(step())
            print(f"run {index + 1}/{args.runs}: " +
                  "  ".join(f"{label} {values[-1]['s'] * 1000:.0f} ms" for label, values in samples.items()),
                  flush=True)
    return samples


def summary(runs):
    values = [r["s"] for r in runs]
    return {"median_ms": ms(statistics.median(values)), "min_ms": ms(min(values)), "max_ms": ms(max(values)),
            "samples_ms": [ms(v) for v in values],
            "cpu_mean": {who: {kind: round(statistics.fmean(r["cpu"][who][kind] for r in runs), 1)
                               for kind in ("user_ms", "system_ms")} for who in runs[0]["cpu"]}}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--json", default=None, help="results file (default build/artifacts/bench-silent-install.json)")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")

    def body():
        results = {label: summary(runs) for label, runs in run(args).items()}
        install, bare = results["silent student installation"], results["bare copy"]
        ratio = install["median_ms"] / bare["median_ms"]
        rows = []
        for label, r in results.items():
            rows.append((f"{label} (ms)", r["median_ms"], bare["median_ms"] if r is install else None,
                         ratio if r is install else None, f"min {r['min_ms']:.0f}, max {r['max_ms']:.0f}"))
            rows += cpu_rows(r["cpu_mean"], label="  ", per_what="run, mean")
        print_table(f"start to exit, median of {args.runs} (machine shared; load average {load_average()})", rows)
        verdicts = [verdict("silent student installation / bare copy", ratio, "x",
                            detail=f"{install['median_ms']:.0f} ms against {bare['median_ms']:.0f} ms; the empty "
                                   f"program {results['empty program']['median_ms']:.0f} ms"),
                    *cpu_verdicts(install["cpu_mean"], "per silent installation")]
        print_verdicts("verdicts", verdicts)
        write_json("silent-install", {"runs": args.runs, "baseline": "bare copy", "ratio": round(ratio, 3),
                                      "results": results}, args.json, verdicts=verdicts)

    return bench_main(body)


if __name__ == "__main__":
    sys.exit(main())
