#!/usr/bin/env python3
"""Start-up benchmark: time from process start to a listening TCP port.

Each program is started through tools/wine-run in one Wine prefix of its own
(test group "bench_startup") under one private Xvfb, and timed from just
before the spawn until the first TCP connection to 127.0.0.1:<port> is
accepted. The prefix is warmed by one untimed run of every program; then the
timed runs interleave the programs run by run (A, B, A, B ...) so that drift
in the machine's load falls on all of them alike.

The last program listed is the baseline: every other one is reported as a
ratio of its median to the baseline's median, because absolute start-up
times under Wine say more about the machine than about the program.

Usage: measure.py [--runs N] [--json FILE] EXE:PORT [EXE:PORT ...]

Exits non-zero if a program fails to listen within the time limit, exits
before listening, or its port is taken by something else.
"""

import argparse
import datetime
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE_RUN = os.path.join(ROOT, "tools", "wine-run")
DEFAULT_JSON = os.path.join(ROOT, "build", "artifacts", "bench-startup.json")

LISTEN_TIMEOUT = 20.0  # a program that takes longer than this has failed
POLL_INTERVAL = 0.002
TERM_TIMEOUT = 5.0  # from SIGTERM to SIGKILL
EXIT_TIMEOUT = 5.0  # from SIGKILL to giving up on the process
PORT_FREE_TIMEOUT = 10.0
XVFB_START_TIMEOUT = 5.0

# 55000 lies inside Linux's ephemeral port range, so a probe from 127.0.0.1
# to 127.0.0.1:55000 can, once in a few thousand tries, be given 55000 as its
# own source port and connect to itself. That would count as "listening" and
# would also hold the port against the program. A different source address on
# the loopback network rules it out.
PROBE_SOURCE = "127.0.0.2"


class BenchError(Exception):
    pass


def poll(predicate, timeout, interval):
    """Calls predicate until it returns a true value or timeout passes.

    Returns that value, or None on timeout. Bounded in both time and count.
    """
    deadline = time.monotonic() + timeout
    for _ in range(int(timeout / interval) + 2):
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)
    return None


def probe(port):
    """Tries one connection to 127.0.0.1:port: "accepted", "refused" (nothing
    listens), or "no answer" (a listener whose backlog is full drops the
    handshake, so silence does not mean the port is free)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        s.settimeout(0.05)
        try:
            s.bind((PROBE_SOURCE, 0))
        except OSError:
            pass  # no such address on this loopback: keep the kernel's choice
        try:
            s.connect(("127.0.0.1", port))
        except ConnectionRefusedError:
            return "refused"
        except OSError:
            return "no answer"
        return "accepted" if s.getsockname() != s.getpeername() else "no answer"
    finally:
        s.close()


def is_listening(port):
    return probe(port) == "accepted"


def port_is_free(port):
    return probe(port) == "refused"


class Xvfb:
    """A private X server, found a free display number the way
    tools/with-xvfb.sh does, and stopped by its own process id."""

    def __init__(self, size="1280x800"):
        self.size = size
        self.proc = None
        self.display = None

    def __enter__(self):
        if not shutil.which("Xvfb"):
            raise BenchError("Xvfb is not installed (run: make bootstrap)")
        for n in range(90, 191):
            if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
                continue
            proc = subprocess.Popen(
                ["Xvfb", f":{n}", "-screen", "0", f"{self.size}x24", "-nolisten", "tcp"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            up = poll(lambda: proc.poll() is not None or os.path.exists(f"/tmp/.X11-unix/X{n}"),
                      XVFB_START_TIMEOUT, 0.05)
            if up and proc.poll() is None:
                self.proc, self.display = proc, f":{n}"
                return self
            # Lost a race for this display number to another server.
            stop_process(proc)
        raise BenchError("no free X display number for Xvfb")

    def __exit__(self, *exc):
        if self.proc:
            stop_process(self.proc)


def stop_process(proc):
    """Ends a process we started, by its id: SIGTERM, then SIGKILL."""
    if proc.poll() is not None:
        return
    for sig, timeout in ((signal.SIGTERM, TERM_TIMEOUT), (signal.SIGKILL, EXIT_TIMEOUT)):
        try:
            os.kill(proc.pid, sig)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout)
            return
        except subprocess.TimeoutExpired:
            continue
    raise BenchError(f"process {proc.pid} did not end after SIGKILL")


class Program:
    def __init__(self, pair):
        path, sep, port = pair.rpartition(":")
        if not sep or not path or not port.isdigit() or not 0 < int(port) < 65536:
            raise BenchError(f"expected EXE:PORT, got {pair!r}")
        self.path = os.path.abspath(path)
        self.port = int(port)
        self.name = os.path.basename(path)
        self.samples = []
        if not os.path.isfile(self.path):
            raise BenchError(f"program not found: {path} (build it first: make build-windows)")


def run_once(program, env):
    """Starts the program, returns seconds until its port accepted a
    connection, and ends it again."""
    if not poll(lambda: port_is_free(program.port), PORT_FREE_TIMEOUT, 0.05):
        raise BenchError(f"port {program.port} is still in use before starting {program.name}")

    t0 = time.monotonic()
    proc = subprocess.Popen([WINE_RUN, program.path, str(program.port)], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        outcome = poll(lambda: "listening" if is_listening(program.port)
                       else ("exited" if proc.poll() is not None else None),
                       LISTEN_TIMEOUT, POLL_INTERVAL)
        t1 = time.monotonic()
        if outcome == "exited":
            raise BenchError(f"{program.name} exited with code {proc.returncode} before listening "
                             f"on port {program.port}")
        if outcome is None:
            raise BenchError(f"{program.name} did not listen on port {program.port} "
                             f"within {LISTEN_TIMEOUT:.0f} s")
        return t1 - t0
    finally:
        stop_process(proc)
        if not poll(lambda: port_is_free(program.port), PORT_FREE_TIMEOUT, 0.01):
            raise BenchError(f"port {program.port} still in use {PORT_FREE_TIMEOUT:.0f} s "
                             f"after {program.name} ended")


def summary(samples):
    ms = [s * 1000.0 for s in samples]
    return {"median_ms": round(statistics.median(ms), 2), "min_ms": round(min(ms), 2),
            "max_ms": round(max(ms), 2), "samples_ms": [round(v, 2) for v in ms]}


def wine_version():
    try:
        return subprocess.run(["wine", "--version"], capture_output=True, text=True,
                              timeout=30).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        return ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("programs", nargs="+", metavar="EXE:PORT",
                        help="programs to time; the last one is the baseline")
    parser.add_argument("--runs", type=int, default=10, help="timed runs per program (default 10)")
    parser.add_argument("--json", default=DEFAULT_JSON, help="where to write the results")
    parser.add_argument("--goal", type=float, default=1.5,
                        help="ratio to the baseline that counts as met (default 1.5)")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")

    try:
        programs = [Program(p) for p in args.programs]
        with Xvfb() as xvfb:
            env = dict(os.environ, VELMORA_TEST_GROUP="bench_startup", DISPLAY=xvfb.display)
            env.pop("VELMORA_WINEPREFIX", None)
            print(f"warming the prefix (display {xvfb.display}) ...", flush=True)
            for program in programs:
                run_once(program, env)
            for run in range(args.runs):
                for program in programs:
                    program.samples.append(run_once(program, env))
                print(f"run {run + 1}/{args.runs}: "
                      + "  ".join(f"{p.name} {p.samples[-1] * 1000:.0f} ms" for p in programs),
                      flush=True)
    except BenchError as e:
        print(f"bench: {e}", file=sys.stderr)
        return 1

    baseline = programs[-1]
    base = statistics.median(baseline.samples)
    results = []
    for i, program in enumerate(programs):
        entry = {"program": program.name, "path": os.path.relpath(program.path, ROOT),
                 "port": program.port, "baseline": i == len(programs) - 1}
        entry.update(summary(program.samples))
        entry["ratio_to_baseline"] = round(statistics.median(program.samples) / base, 3)
        results.append(entry)

    width = max(len(r["program"]) for r in results) + 4
    print()
    print(f"{'program':<{width}}{'median':>9}{'min':>9}{'max':>9}{'ratio':>8}")
    for i, r in enumerate(results):
        label = f"{r['program']}{' (B)' if r['baseline'] else f' #{i + 1}'}"
        print(f"{label:<{width}}{r['median_ms']:>7.0f}ms{r['min_ms']:>7.0f}ms"
              f"{r['max_ms']:>7.0f}ms{r['ratio_to_baseline']:>7.2f}x")
    goal_met = all(r["ratio_to_baseline"] <= args.goal for r in results)
    print(f"goal: each within {args.goal}x of the baseline's median: "
          f"{'met' if goal_met else 'NOT met'}")

    os.makedirs(os.path.dirname(os.path.abspath(args.json)), exist_ok=True)
    with open(args.json, "w", encoding="utf-8") as f:
        json.dump({"benchmark": "startup-to-listen",
                   "date": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
                   "wine": wine_version(), "runs": args.runs, "goal_ratio": args.goal,
                   "goal_met": goal_met, "programs": results}, f, indent=2)
        f.write("\n")
    print(f"results: {os.path.relpath(os.path.abspath(args.json), os.getcwd())}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
