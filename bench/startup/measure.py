#!/usr/bin/env python3
"""Start-up: the teacher console against a minimal Win32 program
(bench_baseline) that does the same two things and nothing else: shows its
window and listens on the classroom port.

Both are copies in one fresh Wine prefix of their own under a private Xvfb,
on the same port. bench_launch, running in the prefix, creates each process
and times it from its creation until its window is shown and its port
accepts a connection (whichever comes last). After one untimed start of
each, the two are started in pairs whose order alternates (console then
baseline, then baseline then console, ...), and every pair gives a ratio:
absolute start-up times under Wine say more about the machine than about
the program, and a pair's two starts share the machine's load of that
moment. Goal: the median of the per-pair ratios at most 1.5.

Also per start-up: the CPU time of the program (user and system, from its
creation) and of the wineserver over the same interval, and the program's
private memory once ready.

Usage: measure.py [--runs N] [--classroom N] [--json FILE]
Exits non-zero when a run fails.
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchlib import (SETTINGS, Session, alternating_pairs, bench_main, classroom_port,  # noqa: E402
                      quiet_session_log, start_up, start_up_report, write_json)

GOAL_RATIO = 1.5


def run(args):
    port = classroom_port(args.classroom)
    with Session("bench_startup", desktop=None, timeout=120 + 30 * args.runs) as s:
        quiet_session_log()
        s.reg_add(SETTINGS, "Classroom", args.classroom, kind="REG_DWORD")
        console = s.install("velmorateacher")
        baseline = s.install("bench_baseline", folder="Baseline")

        def start_console():
            return start_up(s, console, "TFVelmoraTeacher", port)

        def start_baseline():
            return start_up(s, baseline, "VelmoraBenchBaseline", port, str(port))

        print(f"warming the prefix (port {port}) ...", flush=True)
        start_console()
        start_baseline()
        return alternating_pairs(args.runs, start_console, start_baseline, names=("console", "baseline"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=10, help="pairs of start-ups (default 10)")
    parser.add_argument("--classroom", type=int, default=96)
    parser.add_argument("--json", default=None, help="results file (default build/artifacts/bench-startup.json)")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")

    def body():
        pairs = run(args)
        verdicts, data = start_up_report("start-up to window and listening", ("console", "baseline"), pairs,
                                         GOAL_RATIO, "start-up, console / baseline")
        write_json("startup", {"runs": args.runs, "classroom": args.classroom, **data}, args.json,
                   verdicts=verdicts)

    return bench_main(body)


if __name__ == "__main__":
    sys.exit(main())
