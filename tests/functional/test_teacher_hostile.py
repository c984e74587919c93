"""Peers that break the classroom wire never crash, hang or bloat the teacher
console, and lose nothing.

Every abuse comes on a connection of its own. After each one the console
must still run, answer the ui driver quickly and take a well-behaved pupil
into its list and its roster file. The console closes an abuser only where
we decided it should: a line past 16384 bytes without a line feed, a frame
count above the 64 MiB ceiling (at once, without allocating it), a frame
that stops arriving or only trickles (5 s after it began: the main thread
reads frames, and waits no longer than that). Anything else broken is
ignored and the connection serves its next line."""
import time
from pathlib import Path

from harness import DriverError, Session, check_equal, wait_until
from teacher import SETTINGS, accepts_tcp, classroom_port, close_console, roster_file, start_console
from wire_cipher import INITIAL_KEY, encrypt
from wire_peer import (PUPIL_KEY, Peer, answer_time, check_quick_answer, footprint, idle_answer_time, pupil,
                       roster_lines)

CLASSROOM = 80
PORT = classroom_port(CLASSROOM)
BLOCK_LIMIT = 5.0  # the console's limit for one frame to arrive whole
# What a frame count the console refuses may cost it at most: a buffer of
# the announced size (70 MB and more) would show far above these.
RSS_MARGIN_MB = 16
DATA_MARGIN_MB = 48


def line(text):
    return encrypt(text, PUPIL_KEY)


# A frame with line feeds inside and none at its end: if the console read
# it as lines, its tail would spoil the next line and the probe would fail.
FRAME = bytes(range(256)) * 20

OPEN, CLOSED = "open", "closed"
# what, named before the abuse, what it sends (the connection must stay open
# between the pieces), what the console does
CASES = [
    ("a line of exactly 16384 bytes before its LF", False, [b"A" * 16383 + b"\r\n"], OPEN),
    ("a line past 16384 bytes without LF", False, [b"A" * 16384, b"A"], CLOSED),
    ("odd-length hexadecimal", False, [b"ABC\r\n"], OPEN),
    ("characters that are not hexadecimal", False, [b"XYZ!\r\nGGGG\r\n"], OPEN),
    ("NUL and bytes above 127", False, [b"\x00\xff\x80\x7f\xc3\xa9\r\n"], OPEN),
    ("empty lines", False, [b"\r\n\n\r\r\n"], OPEN),
    ("a command nobody knows", False, [line("BOGUS x")], OPEN),
    ("a frame count before any name (nothing to read)", False, [line("SCDATA 99999999999")], OPEN),
    ("screen sizes that are no size", True, [line("SCSTART 99999999999;-1"), line("SCSTART ;"), line("SCSTART")],
     OPEN),
    ("frame count 0", True, [line("SCDATA 0")], OPEN),
    ("negative frame counts", True, [line("SCDATA -5"), line("SCDATA -99999999999999999999")], OPEN),
    ("frame counts that are not numbers", True, [line("SCDATA abc"), line("SCDATA "), line("SCDATA 12x")], OPEN),
    ("a whole frame", True, [line(f"SCDATA {len(FRAME)}") + FRAME], OPEN),
    ("frame count 99999999999", True, [line("SCDATA 99999999999")], CLOSED),
    ("frame count 70000000", True, [line("SCDATA 70000000")], CLOSED),
    ("frame count one past 64 MiB", True, [line(f"SCDATA {64 * 1024 * 1024 + 1}")], CLOSED),
    ("a frame count past 64-bit", True, [line("SCDATA 99999999999999999999999")], CLOSED),
]

with Session(timeout=180) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    console, main = start_console(s)
    d = s.driver
    listbox = d.named(main, "CLBComputers")
    roster = roster_file(s)
    wait_until(lambda: accepts_tcp(PORT), timeout=20, what=f"the console listening on {PORT}")
    named = []  # every name the console has taken: the roster must keep them all
    goods = iter(range(1, 100))

    def listed():
        return [text for text, _ in d.list(listbox)[1]]

    def check_console(after):
        """Alive, quick, and a well-behaved pupil still gets in."""
        check_equal(console.running, True, f"the console runs after {after}")
        took = answer_time(d, main)
        s.log.info("after %s: the window answered in %.3fs; %s", after, took, footprint(console.pid))
        check_quick_answer(took, idle, f"after {after}")
        name = f"GOOD{next(goods):02d}"
        with pupil(PORT, name, source="127.0.0.3"):
            named.append(name)
            wait_until(lambda: name in listed(), timeout=10, what=f"{name} in the list")
            wait_until(lambda: f"{name};;0;-1;;" in roster_lines(roster), timeout=10, what=f"{name} in the roster file")

    # Wine execs its way to the program: the pid we started is the console's.
    check_equal(b"velmorateacher" in Path(f"/proc/{console.pid}/cmdline").read_bytes(), True,
                "the measured process is the console")
    start_footprint = footprint(console.pid)
    idle = idle_answer_time(d, main)
    s.log.info("the console at rest: %s; the window answered within %.3fs", start_footprint, idle)
    check_console("start-up")

    for number, (what, name_first, pieces, outcome) in enumerate(CASES, 1):
        s.log.info("case %d: %s", number, what)
        abuser = f"ABUSER{number:02d}"
        before = footprint(console.pid)
        with Peer(PORT) as peer:
            peer.handshake()
            if name_first:
                peer.name(abuser)
                named.append(abuser)
            for index, piece in enumerate(pieces):
                if index:
                    check_equal(peer.closed_within(0.5), None, f"{what}: open before its last piece")
                peer.send_raw(piece)
            if outcome == OPEN:
                # The next line is served: the name comes back with its state.
                peer.name(abuser)
                if abuser not in named:
                    named.append(abuser)
            else:
                took = peer.closed_within(3 * BLOCK_LIMIT)
                if took is None:
                    raise AssertionError(f"{what}: the console kept the connection open")
                s.log.info("%s: closed after %.3fs", what, took)
                # At once: not after a read that waited for the bytes.
                if took >= BLOCK_LIMIT:
                    raise AssertionError(f"{what}: closed only after {took:.1f}s")
        after = footprint(console.pid)
        s.log.info("%s: rss %.1f -> %.1f MiB, data %.1f -> %.1f MiB", what, before["rss"], after["rss"],
                   before["data"], after["data"])
        if after["rss"] - before["rss"] > RSS_MARGIN_MB or after["data"] - before["data"] > DATA_MARGIN_MB:
            raise AssertionError(f"{what}: the console grew from {before} to {after}")
        check_console(what)

    s.log.info("an empty agent key: every later line is dropped, the connection stays until the pupil leaves")
    with Peer(PORT) as peer:
        peer.send("XHKEY ", INITIAL_KEY)
        for key in (INITIAL_KEY, PUPIL_KEY):
            peer.send("NAME KEYLESS", key)
        check_equal(peer.read_line(1.5), b"", "what the console says to a pupil without a key")
        check_equal("KEYLESS" in listed(), False, "a name under no key is listed")
    check_console("an empty key")

    s.log.info("a pupil that vanishes in the middle of a frame")
    with pupil(PORT, "VANISHED", source="127.0.0.4") as peer:
        named.append("VANISHED")
        wait_until(lambda: "VANISHED;;0;-1;;" in roster_lines(roster), timeout=10, what="VANISHED in the roster")
        # Gone, so that only the save at the disconnection can bring it back.
        roster.unlink()
        peer.send("SCDATA 100000")
        peer.send_raw(bytes(50000))
    wait_until(lambda: "VANISHED;;0;-1;;" in roster_lines(roster), timeout=10,
               what="the roster written again when the vanished pupil's connection ended")
    check_console("a pupil vanished in the middle of a frame")

    s.log.info("a pupil that stalls in the middle of a frame and keeps its connection")
    with pupil(PORT, "STALLED", source="127.0.0.5") as peer:
        named.append("STALLED")
        peer.send("SCDATA 100000")
        peer.send_raw(bytes(50000))
        stalled = time.monotonic()
        # The main thread reads frames, so windows wait while it waits here.
        # Ask again and again; the longest wait for an answer is the figure.
        waiting = None  # since when an ask has gone unanswered
        longest, closed = 0.0, None
        while closed is None or waiting is not None:
            if time.monotonic() - stalled > 4 * BLOCK_LIMIT:
                raise AssertionError(f"a stalled frame: window answered {waiting is None}, connection closed "
                                     f"{closed is not None}, {4 * BLOCK_LIMIT:g}s after the stall began")
            waiting = waiting or time.monotonic()
            try:
                d.text(main)
                longest, waiting = max(longest, time.monotonic() - waiting), None
            except DriverError as e:
                if "hung" not in e.reason:
                    raise
                time.sleep(0.05)
            if closed is None and peer.closed_within(0.1) is not None:
                closed = time.monotonic() - stalled
        s.log.info("stall: the console closed the connection %.3fs after the stall began; meanwhile its window "
                   "took up to %.3fs to answer", closed, longest)
        if not BLOCK_LIMIT - 1 <= closed <= 3 * BLOCK_LIMIT:
            raise AssertionError(f"a stalled frame was closed after {closed:.1f}s, not after about {BLOCK_LIMIT:g}s")
        if longest > BLOCK_LIMIT + 5:
            raise AssertionError(f"during a stall the window took {longest:.1f}s to answer")
    check_console("a stall in the middle of a frame")

    s.log.info("a pupil that trickles a frame, one byte a second")
    with pupil(PORT, "TRICKLED", source="127.0.0.6") as peer:
        named.append("TRICKLED")
        peer.send("SCDATA 100000")
        began = time.monotonic()
        closed = None
        while closed is None and time.monotonic() - began < 4 * BLOCK_LIMIT:
            try:
                peer.send_raw(b"\0")
            except OSError:
                closed = time.monotonic() - began
                break
            if peer.closed_within(1.0) is not None:
                closed = time.monotonic() - began
        if closed is None:
            raise AssertionError(f"a frame trickling at one byte a second was still read after "
                                 f"{4 * BLOCK_LIMIT:g}s; the console's main thread waits on it")
        s.log.info("trickle: closed after %.3fs", closed)
        if closed < BLOCK_LIMIT - 1:
            raise AssertionError(f"a trickled frame was closed after {closed:.1f}s, before its time was up")
    check_console("a trickled frame")

    end_footprint = footprint(console.pid)
    s.log.info("the console: at rest %s, at the end %s", start_footprint, end_footprint)
    close_console(s, console, main)
    saved = {entry.split(";")[0] for entry in roster_lines(roster) if entry}
    check_equal(sorted(set(named) - saved), [], "names the roster lost")
    check_equal(sorted(saved - set(named)), [], "names in the roster that no pupil gave")
