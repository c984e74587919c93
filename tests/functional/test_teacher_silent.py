"""Connections that take the teacher's key and never name themselves. Each
costs the console a thread, so 1500 held open at once must neither
grow it without limit nor keep a well-behaved pupil out: the console keeps
at most a bounded number of them, closing the longest silent to make room,
and closes every one that has not named itself 30 s after its key. A pupil
that names itself stays, however long it then says nothing."""
import time

from harness import Session, check_equal, wait_until
from teacher import SETTINGS, accepts_tcp, classroom_port, close_console, start_console
from wire_peer import Flood, answer_time, footprint, pupil, raise_file_limit

CLASSROOM = 85
PORT = classroom_port(CLASSROOM)
SILENT = 1500
MOST_SILENT = 256  # the console's bound on silent connections held at once
MOST_STARTING = 256  # ... and on connections on their way in (accepted, not yet keyed)
# Besides those, ending ones; without a bound the flood would add all its
# 1500 threads.
THREADS_MARGIN = 64
MOST_THREADS = MOST_SILENT + MOST_STARTING + THREADS_MARGIN
# Wine gives every thread about 1 MiB of resident memory; what 1500 threads
# would cost shows far above this.
RSS_MARGIN_MB = 1.5 * MOST_THREADS
NAME_WITHIN = 30.0
CLOSED_WITHIN = 40.0  # seconds after its key at the latest
LISTED_WITHIN = 5.0

raise_file_limit(SILENT + 1024)

with Session(timeout=200) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    console, main = start_console(s)
    d = s.driver
    listbox = d.named(main, "CLBComputers")
    wait_until(lambda: accepts_tcp(PORT), timeout=20, what=f"the console listening on {PORT}")
    rest = footprint(console.pid)
    s.log.info("the console at rest: %s", rest)

    flood = Flood(PORT, SILENT)
    peak = dict(rest)
    deadline = time.monotonic() + 60
    while flood.pump(0.3):
        now = footprint(console.pid)
        peak = {key: max(peak[key], now[key]) for key in peak}
        if time.monotonic() > deadline:
            raise AssertionError(f"{flood.waiting()} of {SILENT} connections had no key after 60s")
    s.log.info("%d silent connections opened in %.3fs, all keyed after %.3fs; the console at its peak: %s", SILENT,
               flood.opened, max(flood.done_at.values()), peak)

    s.log.info("a well-behaved pupil while the silent ones are held open")
    began = time.monotonic()
    with pupil(PORT, "GOOD", source="127.0.85.1", timeout=LISTED_WITHIN) as good:
        wait_until(lambda: "GOOD" in [text for text, _ in d.list(listbox)[1]], timeout=LISTED_WITHIN,
                   what="GOOD in the list")
        s.log.info("GOOD listed after %.3fs; the window answered in %.3fs", time.monotonic() - began,
                   answer_time(d, main))

        while flood.pump_closes(1.0):
            now = footprint(console.pid)
            peak = {key: max(peak[key], now[key]) for key in peak}
            if time.monotonic() - flood.began > CLOSED_WITHIN + 20:
                break
        closed = sorted(flood.closed_at.items(), key=lambda item: item[1])
        late = [(i, round(t - flood.done_at[i], 1)) for i, t in closed if t - flood.done_at[i] > CLOSED_WITHIN]
        still_open = SILENT - len(closed)
        timed_out = [i for i, t in closed if t - flood.done_at[i] >= NAME_WITHIN - 1]
        s.log.info("closed: %d, of them %d by their 30 s, the last %.1fs after the flood began; the console at its "
                   "peak: %s", len(closed), len(timed_out), closed[-1][1] if closed else 0, peak)
        if still_open or late:
            raise AssertionError(f"{still_open} silent connections still open, {len(late)} closed more than "
                                 f"{CLOSED_WITHIN:g}s after their key: {late[:5]}")
        if not timed_out:
            raise AssertionError("no silent connection was left to its 30 s: the bound closed them all")
        check_equal(good.closed_within(0.5), None, "GOOD still connected after the silent ones were closed")

    if peak["threads"] - rest["threads"] > MOST_THREADS:
        raise AssertionError(f"the console grew by {peak['threads'] - rest['threads']} threads during the flood")
    if peak["rss"] - rest["rss"] > RSS_MARGIN_MB:
        raise AssertionError(f"the console grew by {peak['rss'] - rest['rss']:.0f} MiB during the flood")
    wait_until(lambda: footprint(console.pid)["threads"] <= rest["threads"] + 5, timeout=30,
               what="the connection threads gone")
    close_console(s, console, main)
