#!/usr/bin/env python3
"""Start-up with a 1000-entry roster file against an empty one.

Two copies of the console in one fresh Wine prefix of their own, each with
its roster file (velmorateacher.ini) beside it: one holding 1000 entries, one
empty. Each start is timed as bench/startup/measure.py times one (bench_launch
creates the process in the prefix and stops the clock once its window is
shown and its classroom port accepts a connection); after one untimed start
of each, they are started in pairs whose order alternates, and every pair
gives a ratio. The roster file is written afresh before every start. One
untimed start at the end checks through the ui driver that the console
really listed every entry. Goal: the median of the per-pair ratios at most
1.3.

Usage: measure.py [--entries N] [--runs N] [--classroom N] [--json FILE]
Exits non-zero when a run fails.
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchlib import (SETTINGS, BenchFailed, Session, alternating_pairs, bench_main,  # noqa: E402
                      classroom_port, quiet_session_log, start_up, start_up_report, write_json)

GOAL_RATIO = 1.3


def roster_text(entries):
    """Entries as the console saves them: name, hardware address, unlocked,
    internet disabled, safe web address; a mix of states, natural order."""
    lines = []
    for i in range(1, entries + 1):
        mac = f"00-1A-2B-{i >> 16 & 255:02X}-{i >> 8 & 255:02X}-{i & 255:02X}"
        web = "http://school.example/" if i % 10 == 0 else ""
        lines.append(f"PC{i:04d};{mac};{-1 if i % 3 == 0 else 0};{0 if i % 4 == 0 else -1};{web};\r\n")
    return "".join(lines).encode("ascii")


def check_listed(s, console, entries):
    """Starts the console once more and reads its list through the ui driver."""
    process = s.start(console)
    window = s.driver.wait("TFVelmoraTeacher", timeout=30)
    _, items = s.driver.list(s.driver.named(window, "CLBComputers"))
    s.driver.close(window)
    process.wait(30)
    if len(items) != entries:
        raise BenchFailed(f"the console listed {len(items)} of the roster's {entries} entries")


def run(args):
    port = classroom_port(args.classroom)
    full = f"roster{args.entries}"
    with Session("bench_roster_startup", desktop=None, timeout=180 + 40 * args.runs) as s:
        quiet_session_log()
        s.reg_add(SETTINGS, "Classroom", args.classroom, kind="REG_DWORD")
        copies = {label: (s.install("velmorateacher", folder=label), text)
                  for label, text in ((full, roster_text(args.entries)), ("empty", b""))}

        def starter(label):
            console, text = copies[label]

            def start():
                console.with_suffix(".ini").write_bytes(text)
                return start_up(s, console, "TFVelmoraTeacher", port)
            return start

        print(f"warming the prefix (port {port}) ...", flush=True)
        for label in copies:
            starter(label)()
        pairs = alternating_pairs(args.runs, starter(full), starter("empty"), names=(full, "empty"))
        console, text = copies[full]
        console.with_suffix(".ini").write_bytes(text)
        check_listed(s, console, args.entries)
    return pairs


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--entries", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=10, help="pairs of start-ups (default 10)")
    parser.add_argument("--classroom", type=int, default=92)
    parser.add_argument("--json", default=None, help="results file (default build/artifacts/bench-roster-startup.json)")
    args = parser.parse_args()
    if args.runs < 1 or args.entries < 1:
        parser.error("--runs and --entries must be at least 1")

    def body():
        pairs = run(args)
        names = (f"roster{args.entries}", "empty")
        verdicts, data = start_up_report(f"start-up with a {args.entries}-entry roster against an empty one",
                                         names, pairs, GOAL_RATIO,
                                         f"start-up, {args.entries}-entry roster / empty roster")
        write_json("roster-startup", {"entries": args.entries, "runs": args.runs, "classroom": args.classroom,
                                      **data}, args.json, verdicts=verdicts)

    return bench_main(body)


if __name__ == "__main__":
    sys.exit(main())
