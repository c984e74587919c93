"""Pupils on the classroom wire, as the console sees them: simulated agents
on loopback addresses of their own, checked on the wire (what each pupil
received), in the roster file beside the console and in the list.

First run, from a roster whose only line lacks its CR LF (so nothing loads):
the key exchange, a new computer, the natural order, the selection keys and
check boxes, a disconnection, the keep-alive's round, screen frames from a
named and an unnamed connection, and lines under a key the agent has left.
Second run, from a roster with an empty line in the middle: what loads, and
the state each known computer gets back when it announces itself."""
import re
import time

from harness import Session, check_equal, wait_until
from simulated_pupils import SimulatedPupils
from wire_cipher import INITIAL_KEY, encrypt as encrypt_line
from teacher import SETTINGS, classroom_port, close_console, roster_file, start_console

CLASSROOM = 61
PORT = classroom_port(CLASSROOM)


def source(n):
    return f"127.0.{CLASSROOM}.{n}"


with Session(timeout=150) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    roster = roster_file(s)
    d = s.driver

    def roster_text():
        return roster.read_bytes().decode("latin-1") if roster.exists() else None

    def roster_is(text, what):
        wait_until(lambda: roster_text() == text, timeout=10, what=f"{what}: roster {text!r} (it is {roster_text()!r})")

    def lines(*entries):
        return "".join(entry + "\r\n" for entry in entries)

    roster.write_bytes(b"GHOST;;-1;0;;")
    console, main = start_console(s)
    computers = d.named(main, "CLBComputers")
    check_equal(d.list(computers), (-1, []), "the list after loading a last line without CR LF")
    pupils = SimulatedPupils(s, PORT)

    def names():
        return [name for name, _ in d.list(computers)[1]]

    def checks():
        return [checked for _, checked in d.list(computers)[1]]

    s.log.info("a new computer: the teacher's key, the state of a new entry, saved, checked and focused")
    pupils.add("PC07", source(7))
    pupils.connect("PC07")
    pupils.wait_received("PC07", "FWSTART")
    # The simulator reads every teacher line after the first with the key
    # that line announced; under any other key these would not be words.
    first, *state = pupils.received("PC07", echo=False)
    if not re.fullmatch(r"XHKEY [0-9A-F]{8}", first):
        raise AssertionError(f"the first teacher line: {first!r}")
    check_equal(state, ["LOGOUT", "FWSTART"], "state sent to a new computer")
    roster_is(lines("PC07;;0;-1;;"), "a new computer is saved")
    check_equal(d.list(computers), (0, [("PC07", 1)]), "the first computer: checked and focused")

    s.log.info("natural order, whatever order the names come in")
    for n, name in enumerate(["PC10", "PC2", "PC1", "Teacher", "PC"], start=10):
        pupils.add(name, source(n))
        pupils.connect(name)
        # The state comes back from within the announcement, so the entry is in.
        pupils.wait_received(name, "FWSTART")
    order = ["PC", "PC1", "PC2", "PC07", "PC10", "Teacher"]
    focused, items = d.list(computers)
    check_equal([name for name, _ in items], order, "list order")
    check_equal(checks(), [1] * 6, "every new computer checked")
    check_equal(items[focused][0], "PC07", "the focus stays on the first computer")
    everyone = lines(*(f"{name};;0;-1;;" for name in order))
    roster_is(everyone, "the roster in list order")
    keys = {pupils.received(name)[0] for name in order}
    check_equal(len(keys), len(order), f"a key of its own for every connection ({sorted(keys)})")

    s.log.info("selection: Ctrl+O, check boxes, Ctrl+I, Ctrl+A")
    d.key(main, "Ctrl+O")
    wait_until(lambda: checks() == [0] * 6, timeout=10, what="none checked after Ctrl+O")
    d.listclick(computers, 1, "check")
    d.listclick(computers, 4, "check")
    wait_until(lambda: checks() == [0, 1, 0, 0, 1, 0], timeout=10, what="two check boxes clicked on")
    focused = d.list(computers)[0]
    d.key(main, "Ctrl+I")
    wait_until(lambda: checks() == [1, 0, 1, 1, 0, 1], timeout=10, what="the other four after Ctrl+I")
    d.key(main, "Ctrl+A")
    wait_until(lambda: checks() == [1] * 6, timeout=10, what="all after Ctrl+A")
    check_equal(d.list(computers)[0], focused, "the focus after the selection keys")
    check_equal(roster_text(), everyone, "the roster after the selection keys")

    s.log.info("a pupil that goes away: the roster is written again")
    roster.write_bytes(b"stale\r\n")
    pupils.disconnect("PC2")
    roster_is(everyone, "the roster after PC2 went")

    s.log.info("the keep-alive visits the online computers in list order, passing over PC2")
    online = [name for name in order if name != "PC2"]
    since = time.time()

    def six_echoes():
        echoes = pupils.echoes(since)
        return echoes if len(echoes) >= 6 else None

    # Six turns of the online ones take a full round of about 10 seconds.
    echoes = wait_until(six_echoes, timeout=25, what="six keep-alives")
    for before, after in zip(echoes, echoes[1:]):
        if online.index(after) != (online.index(before) + 1) % len(online):
            raise AssertionError(f"keep-alive order {echoes}; expected turns in the order {online}")

    s.log.info("screen frames from a named pupil are taken off the wire whole")
    pupils.clear("PC07")
    pupils.frame("PC07")
    # A frame whose bytes happen to be a NAME line: as a frame, it names nothing.
    hidden = "NAME PC52"
    pupils.send("PC07", "SCDATA", str(len(encrypt_line(hidden, INITIAL_KEY))))
    pupils.send("PC07", *hidden.split())
    pupils.send("PC07", "NAME", "PC07")
    pupils.wait_received("PC07", "FWSTART")
    # Had the frame's bytes been read as a line, PC52 would be in by now.
    check_equal(names(), order, "list after the frames")
    check_equal(pupils.received("PC07", echo=False), ["LOGOUT", "FWSTART"], "state after the frames")

    s.log.info("an unnamed connection's SCSTART and SCDATA are ignored: what follows is read as lines")
    pupils.add("U1", source(31), handshake="manual", key="5CA1AB1E")
    pupils.connect("U1")
    pupils.wait_received("U1", "XHKEY")
    pupils.send("U1", "XHKEY", "5CA1AB1E")
    pupils.send("U1", "SCSTART", "1024;768")
    hidden = "NAME PC51"
    pupils.send("U1", "SCDATA", str(len(encrypt_line(hidden, INITIAL_KEY))))
    pupils.send("U1", *hidden.split())
    pupils.wait_received("U1", "FWSTART")
    check_equal(pupils.received("U1", echo=False)[1:], ["LOGOUT", "FWSTART"], "state sent to PC51")
    check_equal(d.visible(d.find("TFRemoteDesktop")), False, "a viewer shown for an unnamed connection")

    s.log.info("after the agent's key, a line under the initial key is dropped; a second key is taken")
    pupils.add("M1", source(32), handshake="manual", key="A1B2C3D4")
    pupils.connect("M1")
    pupils.wait_received("M1", "XHKEY")
    pupils.send("M1", "XHKEY", "A1B2C3D4")
    pupils.raw("M1", encrypt_line("NAME PC40", INITIAL_KEY))
    pupils.send("M1", "XHKEY", "0FF1CE42")  # under A1B2C3D4, its key until now
    pupils.send("M1", "NAME", "PC41")
    pupils.wait_received("M1", "FWSTART")
    check_equal(pupils.received("M1", echo=False)[1:], ["LOGOUT", "FWSTART"], "state sent to M1")
    check_equal(names(), ["PC", "PC1", "PC2", "PC07", "PC10", "PC41", "PC51", "Teacher"], "list after the odd lines")

    # Away before the console goes, or they would come back to the next one.
    for name in pupils.names:
        pupils.disconnect(name)
    close_console(s, console, main)

    s.log.info("loading stops at an empty line; each known computer gets its own state back")
    # The file has no escaping: a ";" in an address ends it.
    roster.write_bytes(lines("PC05;00-1A-2B-3C-4D-5E;-1;0;;", "PC06;;0;0;http://lesson.test/?a=1;b=2;",
                             "PC04;;True;1;;", "", "PC08;;0;-1;;").encode("ascii"))
    console, main = start_console(s)
    computers = d.named(main, "CLBComputers")
    focused, items = d.list(computers)
    check_equal(items, [("PC04", 1), ("PC05", 1), ("PC06", 1)], "loaded entries, all checked")
    check_equal(items[focused][0], "PC05", "the first one loaded is focused")
    cases = [
        # pupil, what it gets after the teacher's key
        ("PC05", ["LOGIN", "FWSTOP"]),
        ("PC06", ["LOGOUT", "FWSTOP", "SAFEWEB http://lesson.test/?a=1"]),
        ("PC04", ["LOGIN", "FWSTART"]),
    ]
    for n, (name, expected) in enumerate(cases, start=40):
        pupils.add(name, source(n))
        pupils.connect(name)
        pupils.wait_received(name, expected[-1].split()[0])
        check_equal(pupils.received(name, echo=False)[1:], expected, f"state sent to {name}")
    # Loopback has no hardware address: the stored one stays.
    roster_is(lines("PC04;;-1;-1;;", "PC05;00-1A-2B-3C-4D-5E;-1;0;;", "PC06;;0;0;http://lesson.test/?a=1;"),
              "the roster after the announcements")
    check_equal(names(), ["PC04", "PC05", "PC06"], "list after the announcements")

    pupils.quit()
    close_console(s, console, main)
