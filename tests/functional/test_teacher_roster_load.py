"""A roster file longer than the list's page, its lines out of order, with a
tie in the order (PC07 before PC7), a name that differs only in letter case
and a name listed twice: the console lists every computer once in natural
order, checked, the file's first focused, the list shown with its scroll bar and
scrolling to its end; the later of the two lines wins, as the file written
at close shows. The loaded window goes to build/artifacts/
(teacher-roster-loaded.png)."""
import time

from harness import Session, check_equal, wait_until
from teacher import SETTINGS, close_console, roster_file, start_console

CLASSROOM = 44
WS_VSCROLL = 0x00200000
ROOMS = [f"ROOM{n}" for n in range(1, 41)]

LINES = [
    "PC07;;0;-1;;",
    "pc3;;0;-1;;",
    *(f"{name};;0;-1;;" for name in ROOMS[1::2]),  # ROOM2, ROOM4 ...
    "PC3;;0;-1;;",
    "PC7;;0;-1;;",
    *(f"{name};;0;-1;;" for name in reversed(ROOMS[0::2])),  # ... ROOM3, ROOM1
    "PC3;00-1A-2B-3C-4D-5E;-1;0;http://lesson.test/;",
]
ORDER = ["PC3", "PC7", "PC07", *ROOMS, "pc3"]

with Session(timeout=120) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    roster = roster_file(s)
    roster.write_bytes("".join(line + "\r\n" for line in LINES).encode("ascii"))
    d = s.driver
    console, main = start_console(s)
    computers = d.named(main, "CLBComputers")

    focused, items = d.list(computers)
    check_equal([name for name, _ in items], ORDER, "list order")
    check_equal([checked for _, checked in items], [1] * len(ORDER), "every loaded computer checked")
    check_equal(items[focused][0], "PC07", "the focus stays on the first computer loaded")
    check_equal(d.visible(computers), True, "the list shown after loading")
    check_equal(bool(d.style(computers)[0] & WS_VSCROLL), True, "the list's scroll bar")
    time.sleep(0.5)  # the screenshot only: let the list paint
    s.screenshot_window("teacher-roster-loaded", main)

    s.log.info("End goes to the last line, and a click on its check box finds it there")
    d.listclick(computers, 0, "line")
    wait_until(lambda: d.list(computers)[0] == 0, timeout=10, what="the clicked line focused")
    d.key(computers, "End")
    wait_until(lambda: d.list(computers)[0] == len(ORDER) - 1, timeout=10, what="the last line focused")
    d.listclick(computers, len(ORDER) - 1, "check")
    wait_until(lambda: d.list(computers)[1][-1] == ("pc3", 0), timeout=10, what="the last line unchecked")

    close_console(s, console, main)
    expected = ["PC3;00-1A-2B-3C-4D-5E;-1;0;http://lesson.test/;"] + [f"{name};;0;-1;;" for name in ORDER[1:]]
    check_equal(roster.read_bytes().decode("ascii").split("\r\n"), expected + [""], "the roster written at close")
