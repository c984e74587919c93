"""Two thousand connections at once neither crash, hang nor bloat the teacher
console.

They come from many loopback addresses in one burst; each reads the
console's first line, then half of them leave and the other half stay idle.
Every connection must get its own key line, the console must keep answering
its window and stay within a memory bound, and once they have all gone its
connection threads must be gone too, and a pupil must get in and be named
within a few seconds. Later floods must not keep adding to the memory the
earlier ones left."""
import re
import time
from collections import Counter

from harness import Session, check_equal, wait_until
from teacher import SETTINGS, accepts_tcp, classroom_port, close_console, roster_file, start_console
from wire_cipher import INITIAL_KEY, decrypt
from wire_peer import (Flood, answer_time, check_quick_answer, footprint, flood_source, idle_answer_time, pupil,
                       raise_file_limit, roster_lines)

CLASSROOM = 81
PORT = classroom_port(CLASSROOM)
CONNECTIONS = 2000
FLOOD_WITHIN = 60.0  # seconds for every connection to get its first line
BUSY = 15.0  # a busy console answers the ui driver within this (it handles every arrival and departure in turn)
# Wine gives every thread about 1 MiB of resident memory (measured: a 2 MiB
# mapping per thread, half of it resident); our own part of a connection is
# a few KiB. Above this, something keeps what connections bring.
PEAK_MB_PER_CONNECTION = 1.5
# Freed memory stays in the process's heap (measured: about 15 MiB resident
# after a flood). How high the heap grows depends on how many connections a
# flood holds at once, which varies from flood to flood (measured: a second
# flood left 0 to 18 MiB more data than the first). A leak adds with every
# flood: a third must not leave more than the most either earlier one left
# (what every connection's buffers would add is 20 MiB a flood).
AFTER_GROWTH_MB = 128
LEAK_MB = 8
THREADS_LEFT = 5  # connection threads still alive after everyone left

raise_file_limit(CONNECTIONS + 1024)

with Session(timeout=240) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    console, main = start_console(s)
    d = s.driver
    listbox = d.named(main, "CLBComputers")
    wait_until(lambda: accepts_tcp(PORT), timeout=20, what=f"the console listening on {PORT}")
    rest = footprint(console.pid)
    idle = idle_answer_time(d, main)
    s.log.info("the console at rest: %s; the window answered within %.3fs", rest, idle)

    def wave(number):
        """One flood to its end; returns the console's footprint at its peak
        and once a pupil has got in after it."""
        flood = Flood(PORT, CONNECTIONS)
        s.log.info("wave %d: %d connections opened in %.3fs", number, CONNECTIONS, flood.opened)
        try:
            peak = dict(rest)
            slowest = 0.0  # the longest the window took to answer during the burst
            deadline = time.monotonic() + FLOOD_WITHIN
            while flood.pump(0.5):
                slowest = max(slowest, answer_time(d, main, within=BUSY))
                now = footprint(console.pid)
                peak = {key: max(peak[key], now[key]) for key in peak}
                if time.monotonic() > deadline:
                    raise AssertionError(f"{flood.waiting()} of {CONNECTIONS} connections had no first line after "
                                         f"{FLOOD_WITHIN:g}s")
            times = sorted(flood.done_at.values())
            now = footprint(console.pid)
            peak = {key: max(peak[key], now[key]) for key in peak}
            s.log.info("wave %d: first lines: the first after %.3fs, half after %.3fs, all after %.3fs; meanwhile "
                       "the window answered within %.3fs; all connected: %s", number, times[0],
                       times[len(times) // 2], times[-1], slowest, now)

            keys = []
            for index, data in flood.received.items():
                first = decrypt(data.partition(b"\n")[0], INITIAL_KEY)
                if not re.fullmatch(r"XHKEY [0-9A-F]{8}", first):
                    raise AssertionError(f"connection {index}'s first line: {first!r}")
                keys.append(first[6:])
            # Drawn afresh for each connection: among 2000 keys of 32 bits a
            # repeat is rare; a generator of 15 bits would give dozens.
            repeats = sum(n - 1 for n in Counter(keys).values())
            if repeats > 3:
                raise AssertionError(f"{repeats} repeated keys among {CONNECTIONS} connections")

            flood.close(range(0, CONNECTIONS, 2))
            took = answer_time(d, main, within=BUSY)
            s.log.info("wave %d: half of them left; meanwhile the window answered in %.3fs", number, took)
            wait_until(lambda: footprint(console.pid)["threads"] <= rest["threads"] + CONNECTIONS // 2 + THREADS_LEFT,
                       timeout=60, what="the threads of the connections that left gone")
            took = answer_time(d, main)
            s.log.info("wave %d: with %d idle connections the window answered in %.3fs", number, CONNECTIONS // 2,
                       took)
            check_equal(console.running, True, "the console runs during the flood")
            check_quick_answer(took, idle, f"with {CONNECTIONS // 2} idle connections")
        finally:
            flood.close(range(CONNECTIONS))

        # The connection threads end as they see their peers go.
        wait_until(lambda: footprint(console.pid)["threads"] <= rest["threads"] + THREADS_LEFT, timeout=60,
                   what="the connection threads gone")
        name = f"AFTERWAVE{number}"
        began = time.monotonic()
        with pupil(PORT, name, source="127.0.9.1", timeout=10):
            named = time.monotonic() - began
            wait_until(lambda: name in [text for text, _ in d.list(listbox)[1]], timeout=10, what=f"{name} in the list")
        check_equal(console.running, True, "the console runs after the flood")
        took = answer_time(d, main)
        after = footprint(console.pid)
        s.log.info("wave %d: after it a pupil was named in %.3fs and the window answered in %.3fs; the console at "
                   "its peak %s, after %s", number, named, took, peak, after)
        check_quick_answer(took, idle, "after the flood")
        if peak["rss"] - rest["rss"] > PEAK_MB_PER_CONNECTION * CONNECTIONS:
            raise AssertionError(f"the console grew by {peak['rss'] - rest['rss']:.0f} MiB during the flood")
        return peak, after

    afters = [wave(number)[1] for number in (1, 2, 3)]
    s.log.info("the console at rest %s, after each flood %s", rest, afters)
    if afters[0]["rss"] - rest["rss"] > AFTER_GROWTH_MB:
        raise AssertionError(f"the console kept {afters[0]['rss'] - rest['rss']:.0f} MiB after a flood")
    # What the earlier floods left is the heap's to reuse.
    most_before = max(after["data"] for after in afters[:2])
    if afters[2]["data"] - most_before > LEAK_MB:
        # On a busy machine one flood can hold more connections at once than
        # the earlier ones did (measured: 25 MiB more with both cores
        # loaded), and the heap grows to that once. A leak grows with every
        # flood: two more tell the two apart.
        s.log.info("the third flood left %.0f MiB more than the earlier ones; two more floods",
                   afters[2]["data"] - most_before)
        afters += [wave(number)[1] for number in (4, 5)]
        steps = [later["data"] - earlier["data"] for earlier, later in zip(afters[2:], afters[3:])]
        if all(step > LEAK_MB / 2 for step in steps):
            raise AssertionError(f"every flood adds to what the console keeps: {afters}")

    close_console(s, console, main)
    check_equal(roster_lines(roster_file(s)), [f"AFTERWAVE{n};;0;-1;;" for n in range(1, len(afters) + 1)] + [""],
                "the roster after the floods")
