"""Links between roster entries and connections that outlive their partner,
and names that would break the roster file.

- PC07 reconnects on a second connection while the first is still open:
  the entry follows the new one, nothing more reaches the old one.
- PC08 reconnects and its old connection ends afterwards: PC08 stays online.
- One connection names itself PC09, then PC10: PC09 is offline, and only
  PC10's turn of the keep-alive reaches that connection.
The keep-alive shows all three: it visits each online entry in list order
and writes to that entry's connection, so the order in which the pupils
receive it names the connection each entry holds.

A name with ";", CR LF or other control characters (they travel inside the
hexadecimal line) becomes one entry with "_" in their place: one line in
the roster file, one entry again after a restart, nothing injected."""
import time

from harness import Session, check_equal, wait_until
from simulated_pupils import SimulatedPupils
from wire_cipher import encrypt as encrypt_line
from teacher import SETTINGS, classroom_port, close_console, roster_file, start_console

CLASSROOM = 62
PORT = classroom_port(CLASSROOM)


def source(n):
    return f"127.0.{CLASSROOM}.{n}"


with Session(timeout=150) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    roster = roster_file(s)
    d = s.driver
    console, main = start_console(s)
    computers = d.named(main, "CLBComputers")
    pupils = SimulatedPupils(s, PORT)

    def roster_text():
        return roster.read_bytes().decode("latin-1") if roster.exists() else None

    def names():
        return [name for name, _ in d.list(computers)[1]]

    def manual(name, n, key):
        """A pupil that has swapped keys and says nothing else by itself."""
        pupils.add(name, source(n), handshake="manual", key=key)
        pupils.connect(name)
        pupils.wait_received(name, "XHKEY")
        pupils.send(name, "XHKEY", key)

    def announce(pupil, name):
        pupils.clear(pupil)
        pupils.send(pupil, "NAME", name)
        pupils.wait_received(pupil, "FWSTART")

    s.log.info("PC07 and PC08 connect, then each again on a second connection")
    for n, name in enumerate(["PC07", "PC08"], start=1):
        pupils.add(name, source(n))
        pupils.connect(name)
        pupils.wait_received(name, "FWSTART")
    manual("again07", 3, "0A0B0C07")
    manual("again08", 4, "0A0B0C08")
    announce("again07", "PC07")
    pupils.clear("PC07")
    announce("again08", "PC08")
    roster.write_bytes(b"stale\r\n")
    pupils.disconnect("PC08")
    # The console writes the roster when it has taken a connection's end.
    wait_until(lambda: roster_text() not in (None, "stale\r\n"), timeout=10, what="the roster written after PC08's end")

    s.log.info("one connection names itself PC09, then PC10")
    manual("renamed", 5, "0A0B0C09")
    announce("renamed", "PC09")
    announce("renamed", "PC10")
    check_equal(names(), ["PC07", "PC08", "PC09", "PC10"], "list")

    since = time.time()
    turns = ["again07", "again08", "renamed"]  # PC09 offline: no turn of its own

    def four_echoes():
        echoes = pupils.echoes(since)
        return echoes if len(echoes) >= 4 else None

    # Four keep-alives take about a round of 10 seconds.
    echoes = wait_until(four_echoes, timeout=25, what="four keep-alives")
    for before, after in zip(echoes, echoes[1:]):
        if before not in turns or after not in turns or turns.index(after) != (turns.index(before) + 1) % len(turns):
            raise AssertionError(f"keep-alives reached {echoes}; expected turns in the order {turns}")
    check_equal(pupils.received("PC07"), [], "lines to PC07's first connection after it reconnected")

    s.log.info("names with ';' and control characters")
    cases = [
        # announced, as the roster keeps it
        ("Lab;3\r\nEVIL;;-1;0;;", "Lab_3__EVIL__-1_0__"),
        ("Room\t2;x\x01y", "Room_2_x_y"),
    ]
    manual("odd", 6, "0DDC0DE5")
    for announced, kept in cases:
        pupils.clear("odd")
        pupils.raw("odd", encrypt_line("NAME " + announced, "0DDC0DE5"))
        pupils.wait_received("odd", "FWSTART")
    expected = ["Lab_3__EVIL__-1_0__", "PC07", "PC08", "PC09", "PC10", "Room_2_x_y"]
    check_equal(names(), expected, "list with the odd names")
    saved = "".join(f"{name};;0;-1;;\r\n" for name in expected)
    wait_until(lambda: roster_text() == saved, timeout=10, what=f"the roster {saved!r} (it is {roster_text()!r})")

    for name in pupils.names:
        pupils.disconnect(name)
    close_console(s, console, main)
    console, main = start_console(s)
    computers = d.named(main, "CLBComputers")
    check_equal(names(), expected, "list loaded again")
    s.log.info("the same odd name announced again finds its entry")
    pupils.clear("odd")
    pupils.connect("odd")
    pupils.wait_received("odd", "XHKEY")
    pupils.send("odd", "XHKEY", "0DDC0DE5")
    pupils.raw("odd", encrypt_line("NAME " + cases[0][0], "0DDC0DE5"))
    pupils.wait_received("odd", "FWSTART")
    check_equal(names(), expected, "list after the odd name came back")
    wait_until(lambda: roster_text() == saved, timeout=10, what="the same roster")

    pupils.quit()
    close_console(s, console, main)
