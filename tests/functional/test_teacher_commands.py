"""The classroom commands as a teacher gives them: ticks and short-cuts
through the ui driver, questions and the input dialog answered, with three
connected pupils (the second in safe web mode) and one computer that is off.
Checked: what reaches each pupil and in which order, the magic packets on
the wire, what the roster file and the list show afterwards, the address
opened on the teacher's own computer and the log-off of the teacher's
session (both recorded, never done: the browser's command is a recorder,
and the console is its seams build, which writes a session end to a file).

Wake-up broadcasts, so the console and the simulated pupils run in the
teacher's network namespace (the pupils on its loopback addresses) and the
pupil's namespace watches port 9 on the wire. The simulator hears the
broadcast too, and a sleeping pupil whose hardware address it carries wakes.
"""
import socket
import time

from harness import Session, check_equal, wait_until
from netns import Classroom, datagrams
from simulated_pupils import SimulatedPupils
from teacher import SETTINGS, classroom_port, close_console, roster_file, start_console

CLASSROOM = 70
PORT = classroom_port(CLASSROOM)
WOL_PORT = 9
HARDWARE = {"OFF04": "00-11-22-33-44-55", "PC01": "02-00-5E-00-00-01"}
ROSTER = [f"OFF04;{HARDWARE['OFF04']};0;0;;", f"PC01;{HARDWARE['PC01']};0;0;;", "PC02;;0;0;http://old.test/;",
          "PC03;;0;0;;"]
ONLINE = ["PC01", "PC02", "PC03"]
QUIET = 1.0  # how long "nothing was sent" is watched
CANCEL_SAFE_WEB = "Do you want to cancel 'Safe web browser'?"
QUIZ = "https://quiz.test/"

STORED = ["LOGOUT", "FWSTOP"]  # what a pupil gets at its connection once the class is locked with the internet on

# The commands given one after the other to every entry ticked, all of them
# locked with the internet on and in safe web mode before the first:
# what, short-cut, question (None: none), what each online pupil receives on
# Yes on the connection it has, the entries whose magic packets go out (in
# list order, three each), the pupils that then come back by themselves with
# what they receive on their new connection, and whether the ones still
# away are then woken by hand (as their users would), getting STORED.
COMMANDS = [
    ("Reboot", "Ctrl+Alt+R", "Do you want to reboot selected computers?", ["REBOOT"], [],
     (ONLINE, ["LOGOUT", "FWSTOP", f"SAFEWEB {QUIZ}"]), False),  # the safe web mode stays
    ("Lock computer", "Ctrl+L", CANCEL_SAFE_WEB, ["LOGOUT", "FWSTOP", "SAFEWEB", "LOGOUT"], [], None, False),
    ("Enable internet", "Ctrl+E", None, ["FWSTOP"], [], None, False),
    ("Sleep", "Ctrl+Alt+E", "Do you want to sleep selected computers?", ["SUSPEND"], [], None, False),
    # Asleep, every pupil is offline; PC02 and PC03 have no stored address.
    ("Wake up", "Ctrl+Alt+W", "Do you want to wake up selected computers?", [], ["OFF04", "PC01"],
     (["PC01"], STORED), True),
    ("Shutdown", "Ctrl+Alt+S", "Do you want to shutdown selected computers?", ["SHUTDOWN"], [], None, True),
]


def magic_packet(address):
    return b"\xff" * 6 + bytes.fromhex(address.replace("-", "")) * 16


def roster_lines(s):
    return roster_file(s).read_bytes().decode("ascii").split("\r\n")[:-1]


class Received:
    """What the online pupils received since a mark, read from the
    simulator's event log: per pupil one list per connection, the first
    being the connection it had at the mark (empty when it was away then),
    without the keep-alive and the key exchange."""

    def __init__(self, pupils):
        self.pupils = pupils
        self.mark = 0

    def _read(self):
        events = self.pupils.events()
        got = {name: [[]] for name in ONLINE}
        for e in events[self.mark:]:
            connections = got.get(e["pupil"])
            if connections is None:
                continue
            if e["event"] == "connected":
                connections.append([])
            elif e["event"] == "received" and e["command"] not in ("ECHO", "XHKEY"):
                connections[-1].append(e["command"] + (" " + e["argument"] if e["argument"] else ""))
        return got, len(events)

    def connections(self):
        return self._read()[0]

    def take(self):
        """connections(); the mark then moves past them."""
        got, self.mark = self._read()
        return got


with Classroom() as net, Session(timeout=300, netns=net.teacher.name) as s:
    d = s.driver
    wire = net.pupil.socket(socket.SOCK_DGRAM, bind=("0.0.0.0", WOL_PORT), destinations=True)
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    roster_file(s).write_bytes("".join(line + "\r\n" for line in ROSTER).encode("ascii"))
    # The web browser is a recorder for every scheme the test opens: what the
    # console opens is written down, and nothing leaves the machine.
    opened = s.prefix / "drive_c" / "opened.txt"
    for scheme in ("http", "https", "ftp"):
        s.reg_add(rf"HKCR\{scheme}\shell\open\command", None,
                  r'C:\windows\system32\cmd.exe /c echo %1>>C:\opened.txt', view=64)
    session_end = s.prefix / "drive_c" / "session-end.txt"
    s.install("teacherseams")  # as velmorateacher.exe, where start_console looks
    console, main = start_console(s, env={"VELMORA_SESSION_END_LOG": r"C:\session-end.txt"})
    computers = d.named(main, "CLBComputers")
    pupils = SimulatedPupils(s, PORT, options=("--wake-port", WOL_PORT))
    for n, name in enumerate(ONLINE):
        pupils.add(name, f"127.0.{CLASSROOM}.{n + 1}", **({"mac": HARDWARE[name]} if name in HARDWARE else {}))
        pupils.connect(name)
        pupils.wait_received(name, "SAFEWEB" if name == "PC02" else "FWSTOP")
    received = Received(pupils)
    received.take()

    def check_received(first, what, back=None):
        """Waits until each online pupil has the lines of `first` (the same
        for each, or {pupil: lines}) on the connection it had at the mark,
        and each pupil named in `back` a new connection with its lines;
        checks that this is all they received. The mark moves past them."""
        first = first if isinstance(first, dict) else {name: first for name in ONLINE}
        names, lines = back or ((), [])

        def settled():
            got = received.connections()
            return all(len(got[name][0]) >= len(first[name]) for name in ONLINE) and \
                all(len(got[name]) > 1 and len(got[name][-1]) >= len(lines) for name in names)
        try:
            wait_until(settled, timeout=30, what=f"the lines of {what}")
        except AssertionError:
            pass  # lines missing: the comparison below names them
        got = received.take()
        check_equal({name: connections[0] for name, connections in got.items()}, first, what)
        check_equal({name: connections[1:] for name, connections in got.items()},
                    {name: [lines] if name in names else [] for name in ONLINE}, f"new connections after {what}")

    def nothing_sent(what):
        time.sleep(QUIET)
        check_equal(received.take(), {name: [[]] for name in ONLINE}, f"sent after {what}")
        check_equal(datagrams(wire, quiet=0.1), [], f"datagrams on port {WOL_PORT} after {what}")

    def answer(caption_text, button):
        box = d.dialog()
        check_equal(box.text, caption_text, "question")
        assert d.press(box, button), f"{caption_text!r} stayed open"

    def no_dialog(what):
        box = d.dialog_within(QUIET)
        if box is not None:
            raise AssertionError(f"{what} showed {box.text!r}")

    def ticks():
        return [c for _, c in d.list(computers)[1]]

    # Every entry comes back ticked; with none ticked in a non-empty list a
    # command shows the error, and no question after it.
    check_equal(ticks(), [1, 1, 1, 1], "ticks after the start")
    d.key(main, "O", ctrl=True)
    wait_until(lambda: ticks() == [0, 0, 0, 0], what="no ticks")
    d.key(main, "R", ctrl=True, alt=True)
    box = d.dialog()
    check_equal((box.caption, box.text, box.buttons), ("Error", "There is no selected computer", ["OK"]), "error")
    d.press(box, "OK")
    no_dialog("the reboot after the error")
    nothing_sent("a reboot with nothing ticked")

    # Tick the three online pupils (lines 1 to 3; OFF04 sorts first).
    for line in (1, 2, 3):
        d.listclick(computers, line, "check")
    wait_until(lambda: ticks() == [0, 1, 1, 1], what="three ticks")

    # Unlock: one question for PC02's safe web mode; No sends nothing.
    d.key(main, "U", ctrl=True)
    answer(CANCEL_SAFE_WEB, "No")
    nothing_sent("the unlock answered No")
    d.key(main, "U", ctrl=True)
    answer(CANCEL_SAFE_WEB, "Yes")
    check_received({"PC01": ["LOGIN"], "PC02": ["LOGOUT", "FWSTOP", "SAFEWEB", "LOGIN"], "PC03": ["LOGIN"]},
               "unlock ending PC02's safe web mode first")
    order = [e["pupil"] for e in pupils.events("received") if e["command"] == "LOGIN"]
    check_equal(order[-3:], ONLINE, "pupils served in list order")

    # Safe web: the dialog's texts, a blank answer and Cancel do nothing.
    def safe_web(typed, button="OK"):
        d.key(main, "W", ctrl=True)
        box = d.dialog()
        check_equal((box.caption, box.text, box.buttons), ("Safe Web Browser", "Enter URL:", ["OK", "Cancel"]),
                    "input dialog")
        edit = next(n for n in d.tree(box.hwnd) if n.cls.lower() == "edit")
        d.settext(edit.hwnd, typed)
        if button == "OK" and typed.strip():
            s.screenshot_window("teacher-safe-web-dialog", box.hwnd)
        assert d.press(box, button), "the input dialog stayed open"
        return edit

    safe_web("   ")
    nothing_sent("a blank address")
    safe_web("lesson.test", "Cancel")
    nothing_sent("a cancelled address")
    safe_web(" lesson.test")
    check_received(["LOGOUT", "FWSTOP", "SAFEWEB http:// lesson.test"], "safe web with a leading blank kept")
    wait_until(lambda: opened.exists() and "lesson.test" in opened.read_text(errors="replace"),
               what="the address opened on the teacher's computer")
    # The next dialog offers the last address; an address with a scheme goes unchanged.
    d.key(main, "W", ctrl=True)
    box = d.dialog()
    edit = next(n for n in d.tree(box.hwnd) if n.cls.lower() == "edit")
    check_equal(d.text(edit.hwnd), "http:// lesson.test", "the last address offered")
    d.settext(edit.hwnd, "ftp://files.test")
    d.press(box, "OK")
    check_received(["LOGOUT", "FWSTOP", "SAFEWEB ftp://files.test"], "an address with a scheme, unchanged")

    # The computer that is off: its stored state changes, nothing goes out.
    d.listclick(computers, 0, "check")
    d.key(main, "D", ctrl=True)
    answer(CANCEL_SAFE_WEB, "Yes")
    check_received(["LOGOUT", "FWSTOP", "SAFEWEB", "FWSTART"], "internet off")
    wait_until(lambda: roster_lines(s) == [f"OFF04;{HARDWARE['OFF04']};0;-1;;", f"PC01;{HARDWARE['PC01']};0;-1;;",
                                           "PC02;;0;-1;;", "PC03;;0;-1;;"],
               what="the roster saved with every entry's new state")
    d.key(main, "W", ctrl=True)
    box = d.dialog()
    edit = next(n for n in d.tree(box.hwnd) if n.cls.lower() == "edit")
    d.settext(edit.hwnd, QUIZ)
    d.press(box, "OK")
    wait_until(lambda: roster_lines(s)[0] == f"OFF04;{HARDWARE['OFF04']};0;0;{QUIZ};",
               what="the offline entry's stored safe web address")
    check_received(["LOGOUT", "FWSTOP", f"SAFEWEB {QUIZ}"], "safe web for the class and the computer that is off")

    def away():
        return [name for name in ONLINE if pupils.do("state", name).split()[1] in ("phase=off", "phase=asleep")]

    for what, shortcut, question, sent, woken, back, woken_by_hand in COMMANDS:
        s.log.info("command: %s", what)
        if question:
            d.key(main, shortcut)
            answer(question, "No")
            nothing_sent(f"{what} answered No")
        d.key(main, shortcut)
        if question:
            answer(question, "Yes")
        check_received(sent, what, back)
        packets = [(magic_packet(HARDWARE[entry]), net.teacher.address, "255.255.255.255")
                   for entry in woken for _ in range(3)]
        got = datagrams(wire, count=len(packets), quiet=0.5)
        check_equal([(data, source[0], to) for data, source, to in got], packets,
                    f"datagrams on port {WOL_PORT} after {what}")
        if woken_by_hand:
            names = away()
            for name in names:
                pupils.do("wake", name)
            check_received([], f"waking {names} by hand", (names, STORED))

    # Del: nothing for an online line; the question for the offline one.
    d.listclick(computers, 1, "line")
    d.key(computers, "DELETE")
    no_dialog("Del on an online computer")
    d.listclick(computers, 0, "line")
    d.key(computers, "DELETE")
    answer("Do you want to remove OFF04?", "No")
    check_equal(len(d.list(computers)[1]), 4, "lines after No")
    d.key(computers, "DELETE")
    answer("Do you want to remove OFF04?", "Yes")
    wait_until(lambda: [t for t, _ in d.list(computers)[1]] == ONLINE,
               what="OFF04 removed from the list")
    wait_until(lambda: not roster_lines(s)[0].startswith("OFF04"), what="OFF04 removed from the roster file")

    # Log off: its own question; Yes ends the teacher's session (recorded).
    d.key(main, "L", ctrl=True, alt=True)
    answer("Do you want to logoff and logon as a different user?", "No")
    time.sleep(QUIET)
    assert not session_end.exists(), "log off answered No ended the session"
    d.key(main, "L", ctrl=True, alt=True)
    answer("Do you want to logoff and logon as a different user?", "Yes")
    wait_until(session_end.exists, what="the session-end request")
    check_equal(session_end.read_bytes(), b"EWX 0x0\r\n", "log off, not forced")
    nothing_sent("log off")

    # The recorder is a program of its own; on a busy machine it may write late.
    wait_until(lambda: opened.read_bytes().decode().split() == ["http://", "lesson.test", "ftp://files.test", QUIZ],
               timeout=20, what="every address opened by the teacher, in order")
    close_console(s, console, main)
    pupils.quit()
    wire.close()
