"""The classroom commands as a teacher gives them: ticks and short-cuts
through the ui driver, questions and the input dialog answered, with three
connected pupils (the second in safe web mode) and one computer that is off.
Checked: what reaches each pupil and in which order, what the roster file
and the list show afterwards, the address opened on the teacher's own
computer and the log-off of the teacher's session (both recorded, never
done: the browser's command is a recorder, and the console is its seams
build, which writes a session end to a file).
"""
import time

from harness import Session, check_equal, wait_until
from simulated_pupils import SimulatedPupils
from teacher import SETTINGS, classroom_port, close_console, roster_file, start_console

CLASSROOM = 70
PORT = classroom_port(CLASSROOM)
ROSTER = ["OFF04;00-11-22-33-44-55;0;0;;", "PC01;;0;0;;", "PC02;;0;0;http://old.test/;", "PC03;;0;0;;"]
ONLINE = ["PC01", "PC02", "PC03"]
QUIET = 1.0  # how long "nothing was sent" is watched


def roster_lines(s):
    return roster_file(s).read_bytes().decode("ascii").split("\r\n")[:-1]


with Session(timeout=240) as s:
    d = s.driver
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
    pupils = SimulatedPupils(s, PORT)
    for n, name in enumerate(ONLINE):
        pupils.add(name, f"127.0.{CLASSROOM}.{n + 1}")
        pupils.connect(name)
        pupils.wait_received(name, "SAFEWEB" if name == "PC02" else "FWSTOP")
        pupils.clear(name)

    def sent():
        """What each online pupil received since the last call (keep-alive left out)."""
        got = {name: pupils.received(name, echo=False) for name in ONLINE}
        for name in ONLINE:
            pupils.clear(name)
        return got

    def nothing_sent(what):
        time.sleep(QUIET)
        check_equal(sent(), {name: [] for name in ONLINE}, f"sent after {what}")

    def answer(caption_text, button):
        box = d.dialog()
        check_equal(box.text, caption_text, "question")
        assert d.press(box, button), f"{caption_text!r} stayed open"

    def no_dialog(what):
        box = d.dialog_within(QUIET)
        if box is not None:
            raise AssertionError(f"{what} showed {box.text!r}")

    # Every entry comes back ticked; with none ticked in a non-empty list a
    # command shows the error, and no question after it.
    check_equal([c for _, c in d.list(computers)[1]], [1, 1, 1, 1], "ticks after the start")
    d.key(main, "O", ctrl=True)
    wait_until(lambda: [c for _, c in d.list(computers)[1]] == [0, 0, 0, 0], what="no ticks")
    d.key(main, "R", ctrl=True, alt=True)
    box = d.dialog()
    check_equal((box.caption, box.text, box.buttons), ("Error", "There is no selected computer", ["OK"]), "error")
    d.press(box, "OK")
    no_dialog("the reboot after the error")
    nothing_sent("a reboot with nothing ticked")

    # Tick the three online pupils (lines 1 to 3; OFF04 sorts first).
    for line in (1, 2, 3):
        d.listclick(computers, line, "check")
    wait_until(lambda: [c for _, c in d.list(computers)[1]] == [0, 1, 1, 1], what="three ticks")

    # Unlock: one question for PC02's safe web mode; No sends nothing.
    d.key(main, "U", ctrl=True)
    answer("Do you want to cancel 'Safe web browser'?", "No")
    nothing_sent("the unlock answered No")
    d.key(main, "U", ctrl=True)
    answer("Do you want to cancel 'Safe web browser'?", "Yes")
    wait_until(lambda: pupils.received("PC03", echo=False) == ["LOGIN"], what="PC03 unlocked")
    check_equal(sent(), {"PC01": ["LOGIN"], "PC02": ["LOGOUT", "FWSTOP", "SAFEWEB", "LOGIN"], "PC03": ["LOGIN"]},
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
    wait_until(lambda: pupils.received("PC03", echo=False)[-1:] == ["SAFEWEB http:// lesson.test"],
               what="the address at PC03")
    expected = ["LOGOUT", "FWSTOP", "SAFEWEB http:// lesson.test"]
    check_equal(sent(), {name: expected for name in ONLINE}, "safe web with a leading blank kept")
    wait_until(lambda: opened.exists() and "lesson.test" in opened.read_text(errors="replace"),
               what="the address opened on the teacher's computer")
    # The next dialog offers the last address; an address with a scheme goes unchanged.
    d.key(main, "W", ctrl=True)
    box = d.dialog()
    edit = next(n for n in d.tree(box.hwnd) if n.cls.lower() == "edit")
    check_equal(d.text(edit.hwnd), "http:// lesson.test", "the last address offered")
    d.settext(edit.hwnd, "ftp://files.test")
    d.press(box, "OK")
    wait_until(lambda: pupils.received("PC03", echo=False)[-1:] == ["SAFEWEB ftp://files.test"],
               what="an address with a scheme, unchanged")
    check_equal(sent(), {name: ["LOGOUT", "FWSTOP", "SAFEWEB ftp://files.test"] for name in ONLINE},
                "an address with a scheme")

    # The computer that is off: its stored state changes, nothing goes out.
    d.listclick(computers, 0, "check")
    d.key(main, "D", ctrl=True)
    answer("Do you want to cancel 'Safe web browser'?", "Yes")
    wait_until(lambda: pupils.received("PC03", echo=False)[-1:] == ["FWSTART"], what="the class's internet off")
    check_equal(sent(), {name: ["LOGOUT", "FWSTOP", "SAFEWEB", "FWSTART"] for name in ONLINE}, "internet off")
    wait_until(lambda: roster_lines(s) == ["OFF04;00-11-22-33-44-55;0;-1;;"] + [f"{n};;0;-1;;" for n in ONLINE],
               what="the roster saved with every entry's new state")
    d.key(main, "W", ctrl=True)
    box = d.dialog()
    edit = next(n for n in d.tree(box.hwnd) if n.cls.lower() == "edit")
    d.settext(edit.hwnd, "https://quiz.test/")
    d.press(box, "OK")
    wait_until(lambda: roster_lines(s)[0] == "OFF04;00-11-22-33-44-55;0;0;https://quiz.test/;",
               what="the offline entry's stored safe web address")
    check_equal(sent(), {name: ["LOGOUT", "FWSTOP", "SAFEWEB https://quiz.test/"] for name in ONLINE},
                "safe web for the class and the computer that is off")

    # Reboot: its question; No sends nothing; Yes reboots the online ones
    # without touching their safe web mode.
    d.key(main, "R", ctrl=True, alt=True)
    answer("Do you want to reboot selected computers?", "No")
    nothing_sent("the reboot answered No")
    d.key(main, "R", ctrl=True, alt=True)
    answer("Do you want to reboot selected computers?", "Yes")
    wait_until(lambda: pupils.received("PC03", echo=False) == ["REBOOT"], what="PC03 rebooted")
    check_equal(sent(), {name: ["REBOOT"] for name in ONLINE}, "reboot")
    # A rebooted pupil comes back and gets its stored state again: the
    # reboot left the safe web mode alone.
    for name in ONLINE:
        check_equal(pupils.wait_received(name, "SAFEWEB", seconds=30), "SAFEWEB https://quiz.test/",
                    f"{name}'s state after its restart")
    sent()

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
    wait_until(lambda: opened.read_bytes().decode().split() == ["http://", "lesson.test", "ftp://files.test",
                                                              "https://quiz.test/"],
               timeout=20, what="every address opened by the teacher, in order")
    close_console(s, console, main)
    pupils.quit()
