"""What the benchmarks share: the functional tests' Session and ui driver (a
private Xvfb and Wine prefix per run), the agent simulator in batch mode,
timed start-ups, the CPU time and memory of processes as Linux sees them,
and the report: a table on standard output, the verdicts (each figure
against its goal) and JSON in build/artifacts/.

Every benchmark writes build/artifacts/bench-<name>.json with a list
"verdicts" of rows made by `verdict`; bench/summary.py gathers the rows of
all of them into one table, so a new benchmark joins the summary by writing
its rows through `write_json`:

    cpu = CpuMeter(console=console.pid, wineserver=s.wineserver_pids())
    ...                                    # the measured interval
    used = cpu.used()
    rows = [verdict("frames shown", fps, " fps", at_least=60),
            *cpu_verdicts(used, "while shown")]
    print_verdicts("verdicts", rows)
    write_json("overview", {"fps": fps, "cpu": used}, verdicts=rows)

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
import re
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


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_times(pid):
    """User and system CPU seconds a process has used since it was created,
    all its threads together, ended ones included. The kernel keeps them
    exactly but shows them in ticks of 1/CLK_TCK s (10 ms), so a figure for
    a short interval is only as good as that."""
    with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as f:
        # The name in parentheses may hold spaces: count the fields after it.
        fields = f.read().rpartition(")")[2].split()
    return int(fields[11]) / CLOCK_TICKS, int(fields[12]) / CLOCK_TICKS


class CpuMeter:
    """The CPU time that processes use over an interval, from now until
    `used()`. Each name stands for one pid or a list of them (the
    wineservers of a prefix: Session.wineserver_pids()), summed:

        meter = CpuMeter(console=console.pid, wineserver=s.wineserver_pids())
        ...
        meter.used()  # {"console": {"user_ms": .., "system_ms": ..}, "wineserver": {..}}

    A process that ends within the interval is a failed run."""

    def __init__(self, **processes):
        self.pids = {name: list(pids) if isinstance(pids, (list, tuple)) else [pids]
                     for name, pids in processes.items()}
        self.start = self._sample()

    def _sample(self):
        sample = {}
        for name, pids in self.pids.items():
            try:
                times = [cpu_times(pid) for pid in pids]
            except OSError:
                raise BenchFailed(f"the {name} process ended while its CPU time was measured") from None
            sample[name] = (sum(t[0] for t in times), sum(t[1] for t in times))
        return sample

    def used(self):
        end = self._sample()
        return {name: {"user_ms": ms(end[name][0] - self.start[name][0]),
                       "system_ms": ms(end[name][1] - self.start[name][1])} for name in self.pids}


def cpu_rows(used, label="", per=1, per_what=""):
    """Rows for print_table: each process's CPU time, user and system, as a
    whole or for each of `per` things named per_what (frames, start-ups)."""
    digits = 1 if per == 1 else 2
    rows = []
    for name, cpu in used.items():
        user, system = cpu["user_ms"] / per, cpu["system_ms"] / per
        rows.append((f"{label}{name} CPU (ms{' per ' + per_what if per_what else ''})", f"{user + system:.{digits}f}",
                     None, None, f"user {user:.{digits}f}, system {system:.{digits}f}"))
    return rows


def cpu_verdicts(used, during, per=1, per_what=""):
    """Each process's CPU time as a figure of the verdicts, without a goal:
    the summary then shows what a run cost beside how fast it was."""
    unit = f" ms{' per ' + per_what if per_what else ''}"
    return [verdict(f"CPU {during}, {name}", (cpu["user_ms"] + cpu["system_ms"]) / per, unit,
                    detail=f"user {figure_text(cpu['user_ms'] / per)}, system {figure_text(cpu['system_ms'] / per)}")
            for name, cpu in used.items()]


def decode_rate(session, seconds, files, scale=None):
    """libjpeg-turbo alone under Wine on the given JPEG files (Windows
    paths), round and round for `seconds`, at full size or at a reduced
    scale ("1/8"): its frames per second, and its CPU milliseconds per frame
    over the decoding loop only."""
    options = ["--scale", scale] if scale else []
    decoder = session.start(session.exe("bench_decode_rate"), *options, str(seconds), *files, piped=True)
    try:
        if (line := decoder.popen.stdout.readline().decode().strip()) != "decoding":
            raise BenchFailed(f"bench_decode_rate said {line!r}")
        before = cpu_times(decoder.pid)
        line = decoder.popen.stdout.readline().decode().strip()
        after = cpu_times(decoder.pid)
        m = re.fullmatch(r"frames=(\d+) seconds=([\d.]+) fps=([\d.]+)", line)
        if not m:
            raise BenchFailed(f"bench_decode_rate said {line!r}")
        decoder.popen.stdin.write(b"done\n")
        decoder.popen.stdin.flush()
        decoder.wait(30)
    finally:
        decoder.terminate()
    frames = int(m.group(1))
    return float(m.group(3)), 1000 * (sum(after) - sum(before)) / frames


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


# ---- start-ups

PORT_FREE_TIMEOUT = 10.0


def windows_path(session, path):
    """A file's path as a program in the session's prefix names it: its C:
    drive, or Wine's Z: drive for any other file."""
    path = Path(path)
    drive_c = session.prefix / "drive_c"
    if path.is_relative_to(drive_c):
        return "C:\\" + str(path.relative_to(drive_c)).replace("/", "\\")
    return "Z:" + str(path).replace("/", "\\")


def wine_pid(session, program):
    """The Linux pid of the running Windows program (path in the session's
    prefix): Wine names a process after its program file and keeps the
    prefix in its environment."""
    name = Path(program).name.lower()
    marker = f"WINEPREFIX={session.prefix}".encode()
    found = []
    for entry in Path("/proc").iterdir():
        try:
            # Linux keeps the first 15 bytes of a process's name.
            if not entry.name.isdigit():
                continue
            comm = (entry / "comm").read_text().strip().lower()
            if comm and name.startswith(comm) and marker in (entry / "environ").read_bytes().split(b"\0"):
                found.append(int(entry.name))
        except OSError:
            continue
    if len(found) != 1:
        raise BenchFailed(f"{len(found)} processes of {name} in the prefix, not one")
    return found[0]


def start_up(session, program, window_class, port, *args):
    """One start of `program` (a file in the session's prefix) inside the
    prefix, timed by bench_launch from the creation of its process until it
    shows a window of `window_class` and accepts connections on `port`; then
    ended by bench_launch. Returns the time, its two parts, the CPU time of
    the program (all of its life so far: the interval) and of the
    wineservers over the same interval (with bench_launch's own polling,
    alike for every program), and the program's memory then."""
    if accepts_tcp(port):
        raise BenchFailed(f"port {port} is in use before {Path(program).name} starts")
    launcher = session.start(session.exe("bench_launch"), window_class, port, windows_path(session, program), *args,
                             name="bench_launch", piped=True)

    def tell(line):
        launcher.popen.stdin.write(line.encode() + b"\n")
        launcher.popen.stdin.flush()

    def hear():
        return launcher.popen.stdout.readline().decode(errors="replace").strip()

    try:
        if (line := hear()) != "waiting":
            raise BenchFailed(f"bench_launch said {line!r}")
        wineserver = CpuMeter(wineserver=session.wineserver_pids())
        tell("go")
        ready = hear()
        if not ready.startswith("ready "):
            raise BenchFailed(f"{Path(program).name}: bench_launch said {ready!r}")
        pid = wine_pid(session, program)
        user, system = cpu_times(pid)
        result = {"cpu": {"program": {"user_ms": ms(user), "system_ms": ms(system)}, **wineserver.used()},
                  "rss_anon": memory(pid)["rss_anon"]}
        fields = dict(word.split("=", 1) for word in ready.split()[1:])
        result.update(window_ms=float(fields["window_ms"]), listening_ms=float(fields["listening_ms"]))
        result["ms"] = max(result["window_ms"], result["listening_ms"])
        tell("end")
        if (line := hear()) != "ended":
            raise BenchFailed(f"bench_launch said {line!r} when asked to end the program")
    finally:
        # At the end of its input bench_launch ends the program itself: a
        # signal would end bench_launch alone and leave the program running.
        with contextlib.suppress(OSError):
            launcher.popen.stdin.close()
        with contextlib.suppress(HarnessError):
            launcher.wait(30)
        launcher.terminate()
    # Both of the console's ports: the next start binds them again, and a
    # port still held (another prefix's wineserver lets go of a killed
    # program's sockets in its own time) would stop it with an error box.
    deadline = time.monotonic() + PORT_FREE_TIMEOUT
    while accepts_tcp(port) or not udp_port_free(port):
        if time.monotonic() > deadline:
            raise BenchFailed(f"port {port} still in use {PORT_FREE_TIMEOUT:g} s after {Path(program).name} ended")
        time.sleep(0.05)
    return result


def udp_port_free(port):
    """Whether a UDP socket can be bound to the port (as the console binds
    it: exclusively, on every address)."""
    import socket
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            probe.bind(("0.0.0.0", port))
        except OSError:
            return False
    return True


def alternating_pairs(runs, first, second, names=("first", "second")):
    """Calls first() and second() `runs` times each, as pairs in turns of
    order (first then second, then second then first, ...): whatever the
    one started just before leaves behind (a warm cache, a busy server)
    falls on both alike. Returns a (first's, second's) result per pair."""
    pairs = []
    for index in range(runs):
        if index % 2 == 0:
            a = first()
            b = second()
        else:
            b = second()
            a = first()
        pairs.append((a, b))
        print(f"pair {index + 1}/{runs}: {names[0]} {a['ms']:.0f} ms, {names[1]} {b['ms']:.0f} ms", flush=True)
    return pairs


def start_up_report(title, names, pairs, goal_ratio, figure):
    """The table, verdict and JSON data of timed start-up pairs (start_up
    results, the second of each pair the baseline): the median of the
    per-pair ratios against goal_ratio, with their spread."""
    ratios = [a["ms"] / b["ms"] for a, b in pairs]
    ratio = spread(ratios)
    sides = {name: [pair[i] for pair in pairs] for i, name in enumerate(names)}
    data = {"ratio": ratio, "pairs_ms": [[a["ms"], b["ms"]] for a, b in pairs]}
    rows = []
    for name, runs in sides.items():
        times = spread([r["ms"] for r in runs])
        cpu = {who: {kind: round(statistics.fmean(r["cpu"][who][kind] for r in runs), 1)
                     for kind in ("user_ms", "system_ms")} for who in runs[0]["cpu"]}
        data[name] = {"ms": times, "window_ms": spread([r["window_ms"] for r in runs]),
                      "listening_ms": spread([r["listening_ms"] for r in runs]), "cpu_mean": cpu,
                      "rss_anon_mib": round(mib(statistics.median(r["rss_anon"] for r in runs)), 2)}
        rows.append((f"{name} (ms)", times["median"], None, None,
                     f"window {data[name]['window_ms']['median']:.0f}, listening "
                     f"{data[name]['listening_ms']['median']:.0f}; {spread_text(times)}"))
        rows += cpu_rows(cpu, label="  ", per_what="start-up, mean")
        rows.append(("  RssAnon when ready (MiB)", data[name]["rss_anon_mib"], None, None, "median"))
    rows.append((f"{names[0]} / {names[1]}", None, None, ratio["median"],
                 f"median of {len(ratios)} per-pair ratios; {spread_text(ratio, 'x')}"))
    print_table(f"{title} (machine shared; load average {load_average()})", rows)
    verdicts = [verdict(figure, ratio["median"], "x", at_most=goal_ratio,
                        detail=f"median of per-pair ratios; {spread_text(ratio, 'x')}")]
    print_verdicts("verdict", verdicts)
    return verdicts, data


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


def spread(values):
    """Median, quartiles and extremes of a list of figures."""
    values = sorted(values)
    quartiles = statistics.quantiles(values, n=4, method="inclusive") if len(values) > 1 else values * 3
    return {"median": round(statistics.median(values), 3), "p25": round(quartiles[0], 3),
            "p75": round(quartiles[2], 3), "min": round(values[0], 3), "max": round(values[-1], 3),
            "count": len(values)}


def figure_text(value):
    """A figure with four significant digits, whole numbers from 1000 on."""
    return f"{value:.0f}" if abs(value) >= 1000 else f"{value:.4g}"


def spread_text(s, unit=""):
    f = figure_text
    return f"quartiles {f(s['p25'])}-{f(s['p75'])}{unit}, range {f(s['min'])}-{f(s['max'])}{unit} of {s['count']}"


def verdict(figure, value, unit="", *, at_most=None, at_least=None, detail=None):
    """One row of a benchmark's verdict: a figure against its goal, a bound
    it must stay at or below (at_most) or reach (at_least); with neither, a
    figure that is shown beside the others without a goal of its own."""
    if at_most is not None:
        goal, met = f"<= {at_most:g}{unit}", value <= at_most
    elif at_least is not None:
        goal, met = f">= {at_least:g}{unit}", value >= at_least
    else:
        goal, met = "", None
    return {"figure": figure, "value": round(value, 4), "unit": unit, "goal": goal,
            "verdict": {True: "met", False: "NOT met", None: "-"}[met], "detail": detail or ""}


def print_verdicts(title, rows, details=True):
    """The verdict table, each row's detail under it; rows that name their
    benchmark (the summary's) get a column for it."""
    columns = [("figure", lambda r: r["figure"]),
               ("value", lambda r: f"{figure_text(r['value'])}{r['unit']}"),
               ("goal", lambda r: r["goal"] or "-"),
               ("verdict", lambda r: r["verdict"])]
    if any("benchmark" in r for r in rows):
        columns.insert(0, ("benchmark", lambda r: r.get("benchmark", "")))
    cells = [[cell(r) for _, cell in columns] for r in rows]
    widths = [max([len(name)] + [len(c[i]) for c in cells]) for i, (name, _) in enumerate(columns)]
    print()
    print(title)
    print("  ".join(f"{name:<{w}}" for (name, _), w in zip(columns, widths)).rstrip())
    for row, line in zip(rows, cells):
        print("  ".join(f"{c:<{w}}" for c, w in zip(line, widths)).rstrip())
        if details and row.get("detail"):
            print(f"    {row['detail']}")


def write_json(name, data, path=None, verdicts=()):
    """The results as build/artifacts/bench-<name>.json; `verdicts` (rows
    made by `verdict`) are what bench/summary.py gathers."""
    path = Path(path) if path else ARTIFACTS / f"bench-{name}.json"
    path.parent.mkdir(parents=True, exist_ok=True)
    data = {"benchmark": name,
            "date": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
            "load_average": os.getloadavg(), "verdicts": list(verdicts), **data}
    path.write_text(json.dumps(data, indent=2) + "\n", encoding="utf-8")
    print(f"results: {os.path.relpath(path, os.getcwd())}")
    return path
