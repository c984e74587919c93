"""What the console's load benchmarks share: the functional tests' Session
and ui driver (a private Xvfb and Wine prefix per run), the agent simulator
in batch mode, the console's memory as Linux sees it, and the report (a
table on standard output, JSON in build/artifacts/).

A benchmark raises BenchFailed when the run itself went wrong (the console
did not start, pupils did not connect in time); bench_main turns that into a
non-zero exit. A goal that is missed is a result, not a failure.

Standard library only.
"""

import contextlib
import datetime
import json
import logging
import math
import os
import queue
import signal
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "functional"))

from harness import DriverError, HarnessError, Session  # noqa: E402
from teacher import SETTINGS, accepts_tcp, classroom_port  # noqa: E402

ARTIFACTS = ROOT / "build" / "artifacts"
AGENT = Path(os.environ.get("VELMORA_AGENT") or ROOT / "build" / "native" / "agent" / "velmora-agent")
MIB = 1024 * 1024


class BenchFailed(Exception):
    pass


def bench_main(run):
    """Runs a benchmark's body; a failed run exits 1 with its reason."""
    try:
        run()
    except (BenchFailed, HarnessError, AssertionError, OSError) as e:
        print(f"bench: {type(e).__name__}: {e}", file=sys.stderr)
        return 1
    return 0


def quiet_session_log():
    """The session logs every driver call; a benchmark that polls the window
    many times a second keeps that detail in its log file, not on screen."""
    for handler in logging.getLogger("functional").handlers:
        if not isinstance(handler, logging.FileHandler):
            handler.setLevel(logging.WARNING)


def start_console(session, classroom):
    """The console copied into the session's prefix (so the roster file
    beside it is this run's), on its own classroom port; returns the process,
    its main window and its roster file once it accepts connections."""
    session.reg_add(SETTINGS, "Classroom", classroom, kind="REG_DWORD")
    exe = session.install("velmorateacher")
    console = session.start(exe)
    window = session.driver.wait("TFVelmoraTeacher", timeout=30)
    port = classroom_port(classroom)
    deadline = time.monotonic() + 30
    while not accepts_tcp(port):
        if not console.running:
            raise BenchFailed(f"the console ended with code {console.exit_code} before listening")
        if time.monotonic() > deadline:
            raise BenchFailed(f"the console did not listen on port {port} within 30 s")
        time.sleep(0.1)
    return console, window, exe.with_suffix(".ini")


def roster_entries(path):
    """Entries in the roster file. The console replaces the file whole on
    every change, so any read sees one complete version."""
    try:
        return path.read_bytes().count(b"\r\n")
    except FileNotFoundError:
        return 0


def memory(pid):
    """Resident and private (anonymous) memory of a process, in bytes, and
    its thread count (under Wine every thread's stack is a large part of it)."""
    fields = {}
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "RssAnon", "Threads"):
                fields[key] = int(value.split()[0]) * (1024 if key != "Threads" else 1)
    return {"vm_rss": fields["VmRSS"], "rss_anon": fields["RssAnon"], "threads": fields["Threads"]}


def round_trip(driver, window):
    """One `text` of the window through the ui driver: (start, end, answered).
    The driver gives up on a window whose thread has not taken messages for
    5 s (Windows calls it hung); that round trip is not answered."""
    started = time.monotonic()
    try:
        driver.text(window)
        answered = True
    except DriverError as e:
        if e.reason != "hung":
            raise
        answered = False
    return started, time.monotonic(), answered


def round_trips(driver, window, seconds, interval):
    """Round trips of the driver's `text` to the window, one every interval
    (or back to back when one takes longer), for about `seconds`."""
    samples = []
    deadline = time.monotonic() + seconds
    for _ in range(int(seconds / interval) + 1):
        samples.append(round_trip(driver, window))
        started = samples[-1][0]
        if started + interval >= deadline:
            break
        time.sleep(max(0.0, started + interval - time.monotonic()))
    return samples


def round_trip_summary(samples, since=None):
    """Median, 90th percentile and max of the answered round trips, how many
    were not answered, and the longest time without an answer (from `since`,
    default the first round trip's start): a stall of the window's thread
    shows there even when the driver gave up on it."""
    times = sorted(end - start for start, end, answered in samples if answered)
    longest, last = 0.0, since if since is not None else samples[0][0]
    for start, end, answered in samples:
        if answered:
            longest, last = max(longest, end - last), end
    longest = max(longest, samples[-1][1] - last)
    return {"samples": len(samples), "not_answered": len(samples) - len(times),
            "median_ms": ms(statistics.median(times)) if times else None,
            "p90_ms": ms(times[math.ceil(0.9 * len(times)) - 1]) if times else None,
            "max_ms": ms(times[-1]) if times else None,
            "longest_without_answer_ms": ms(longest)}


class Agent:
    """The agent simulator in batch mode: `pupils` pupils from their own
    source addresses connecting at once. Ended by its own process id."""

    def __init__(self, port, pupils, log_file, source_base="127.0.1.1", prefix="PC", options=()):
        if not AGENT.is_file():
            raise BenchFailed(f"{AGENT} is missing (make build-native)")
        self.pupils = pupils
        self.log_file = log_file
        self.lines = queue.Queue()
        command = [str(AGENT), "--teacher", "127.0.0.1", "--port", str(port), "--pupils", str(pupils),
                   "--name-prefix", prefix, "--source-base", source_base, "--report-connected",
                   "--log", str(log_file), *options]
        self.started = time.monotonic()
        self.proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        self.connected_at = None
        self.connected_ms = None  # the agent's own figure

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put((time.monotonic(), line.strip()))

    def all_connected(self, timeout=0.0):
        """Seconds from start until the agent said every pupil is connected
        and named, or None while it has not."""
        deadline = time.monotonic() + timeout
        while self.connected_at is None:
            try:
                at, line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                break
            if line.startswith("all-connected"):
                self.connected_at = at - self.started
                self.connected_ms = int(line.rpartition("ms=")[2])
        return self.connected_at

    def check_running(self):
        if self.proc.poll() is not None:
            raise BenchFailed(f"the agent simulator ended with code {self.proc.returncode}: "
                              f"{self.proc.stderr.read().strip()[:500]}")

    def stop(self):
        if self.proc.poll() is None:
            for sig in (signal.SIGTERM, signal.SIGKILL):
                with contextlib.suppress(ProcessLookupError):
                    os.kill(self.proc.pid, sig)
                try:
                    self.proc.wait(10)
                    break
                except subprocess.TimeoutExpired:
                    continue

    def events(self):
        """The event log, one dict per line (a line cut by the agent's end is skipped)."""
        out = []
        with contextlib.suppress(FileNotFoundError), open(self.log_file, encoding="utf-8") as f:
            for line in f:
                with contextlib.suppress(ValueError):
                    out.append(json.loads(line))
        return out


def load_average():
    return " ".join(f"{v:.2f}" for v in os.getloadavg())


def mib(n):
    return n / MIB


def ms(seconds):
    return round(seconds * 1000.0, 1)


def print_table(title, rows):
    """rows: (label, value, baseline, ratio, note); None prints as blank."""
    width = max(len(r[0]) for r in rows) + 2
    print()
    print(title)
    print(f"{'':<{width}}{'value':>14}{'baseline':>14}{'ratio':>9}  note")
    for label, value, baseline, ratio, note in rows:
        cells = [f"{v:>14}" if isinstance(v, str) else (f"{v:>14.1f}" if v is not None else " " * 14)
                 for v in (value, baseline)]
        r = f"{ratio:>8.2f}x" if ratio is not None else " " * 9
        print(f"{label:<{width}}{cells[0]}{cells[1]}{r}  {note or ''}")


def write_json(name, data, path=None):
    path = Path(path) if path else ARTIFACTS / f"bench-{name}.json"
    path.parent.mkdir(parents=True, exist_ok=True)
    data = {"benchmark": name,
            "date": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
            "load_average": os.getloadavg(), **data}
    path.write_text(json.dumps(data, indent=2) + "\n", encoding="utf-8")
    print(f"results: {os.path.relpath(path, os.getcwd())}")
    return path
