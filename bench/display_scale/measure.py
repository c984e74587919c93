#!/usr/bin/env python3
"""Start-up at 200 % display scale against 100 %: the teacher console from
the creation of its process until its window is shown and its port accepts
a connection, in two Wine prefixes that differ only in their DPI (192 and
96), each under its own Xvfb.

A prefix's DPI is read when its wineserver starts, so both prefixes are
kept running side by side and the two start-ups are taken in pairs whose
order alternates (as in the start-up benchmark): a pair's two starts share
the machine's load of that moment. Each prefix is warmed by one untimed
start first. Goal: the median of the per-pair ratios (192 / 96) at most 1.1.

Usage: measure.py [--runs N] [--classroom N] [--json FILE]
Exits non-zero when a run fails.
"""

import argparse
import contextlib
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchlib import (SETTINGS, Session, alternating_pairs, bench_main, classroom_port,  # noqa: E402
                      quiet_session_log, start_up, start_up_report, write_json)

GOAL_RATIO = 1.1
SCALED_DPI, DESIGN_DPI = 192, 96


def run(args):
    port = classroom_port(args.classroom)
    timeout = 120 + 30 * args.runs
    with contextlib.ExitStack() as stack:
        starts = {}
        for dpi in (SCALED_DPI, DESIGN_DPI):
            # The 200 % window is about 1264 x 782: a screen it fits on.
            s = stack.enter_context(Session(f"bench_display_scale_{dpi}", desktop=None, screen="2048x1536",
                                            dpi=dpi, timeout=timeout))
            quiet_session_log()
            s.reg_add(SETTINGS, "Classroom", args.classroom, kind="REG_DWORD")
            console = s.install("velmorateacher")
            starts[dpi] = (lambda s=s, console=console: start_up(s, console, "TFVelmoraTeacher", port))
        print(f"warming both prefixes (port {port}) ...", flush=True)
        for start in starts.values():
            start()
        return alternating_pairs(args.runs, starts[SCALED_DPI], starts[DESIGN_DPI],
                                 names=(f"{SCALED_DPI} DPI", f"{DESIGN_DPI} DPI"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=10, help="pairs of start-ups (default 10)")
    parser.add_argument("--classroom", type=int, default=89)
    parser.add_argument("--json", default=None, help="results file (default build/artifacts/bench-display-scale.json)")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")

    def body():
        pairs = run(args)
        verdicts, data = start_up_report("start-up to window and listening at 200 % against 100 % display scale",
                                         (f"{SCALED_DPI} DPI", f"{DESIGN_DPI} DPI"), pairs, GOAL_RATIO,
                                         "start-up, 192 DPI / 96 DPI")
        write_json("display-scale", {"runs": args.runs, "classroom": args.classroom, **data}, args.json,
                   verdicts=verdicts)

    return bench_main(body)


if __name__ == "__main__":
    sys.exit(main())
