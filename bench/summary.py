#!/usr/bin/env python3
"""One table of every benchmark's figures, goals and verdicts: the rows
"verdicts" of every build/artifacts/bench-*.json (benchlib.write_json writes
them), also written to build/artifacts/bench-summary.json. A benchmark joins
by writing its file; nothing here names one.

Usage: summary.py [--since EPOCH]
Results written before EPOCH (the start of `make bench-all`) are marked as
from an earlier run: the benchmark failed this time or was left out.
"""

import argparse
import datetime
import json
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib import ARTIFACTS, print_verdicts  # noqa: E402

SUMMARY = ARTIFACTS / "bench-summary.json"


def gather(since=None):
    """The verdict rows of every benchmark's results, each naming its
    benchmark and date; and the files that could not be read."""
    rows, unreadable = [], []
    for path in sorted(ARTIFACTS.glob("bench-*.json")):
        if path == SUMMARY:
            continue
        try:
            data = json.loads(path.read_text(encoding="utf-8"))
            verdicts, name, date = data["verdicts"], str(data["benchmark"]), str(data["date"])
            when = datetime.datetime.fromisoformat(date)
            earlier = since is not None and when < since
            rows += [{"benchmark": name, "date": date,
                      **{key: str(v[key]) for key in ("figure", "unit", "goal", "detail")},
                      "value": float(v["value"]), "verdict": str(v["verdict"]) + (" (earlier run)" if earlier else "")}
                     for v in verdicts]
        except (OSError, ValueError, KeyError, TypeError) as e:
            unreadable.append(f"{path.name}: {type(e).__name__}: {e}")
    return rows, unreadable


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--since", type=float, help="seconds since the epoch when this round of benchmarks began")
    args = parser.parse_args()
    since = datetime.datetime.fromtimestamp(args.since, datetime.timezone.utc) if args.since is not None else None
    rows, unreadable = gather(since)
    # The details stay in the benchmarks' own tables and the JSON: here one
    # line a figure.
    print_verdicts("Benchmarks: every figure, its goal and its verdict", rows, details=False)
    for problem in unreadable:
        print(f"  not summarised: {problem}")
    counts = {kind: sum(r["verdict"].startswith(kind) for r in rows) for kind in ("met", "NOT met", "-")}
    earlier = sorted({r["benchmark"] for r in rows if r["verdict"].endswith("(earlier run)")})
    print(f"{len(rows)} figures: {counts['met']} met, {counts['NOT met']} NOT met, {counts['-']} without a goal"
          + (f"; from an earlier run: {', '.join(earlier)}" if earlier else ""))
    SUMMARY.parent.mkdir(parents=True, exist_ok=True)
    SUMMARY.write_text(json.dumps({
        "date": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
        "since": since.isoformat(timespec="seconds") if since else None,
        "rows": rows, "not_summarised": unreadable}, indent=2) + "\n", encoding="utf-8")
    print(f"summary: {os.path.relpath(SUMMARY, Path.cwd())}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
