"""Every kind of list line at once, as the teacher sees it: two roster
entries whose computers stay off (one of them in safe web mode) and four
pupils that come back to the state the roster holds for them, one line
focused; then two of them, the focused one and the one in safe web mode,
go away. Each time the main window goes to build/artifacts/ (teacher-list-
states.png, teacher-list-states-offline.png) and each line's pixels are
checked: the text colour of its state (red offline, blue unlocked, black
otherwise), only the focused line on cream with a fuchsia frame, and a
check box on each line, marked as the list has it."""
from harness import Session, check_equal, wait_until
from list_lines import OFFLINE_COLOURS, ONLINE_COLOURS, ListLook, connect_roster, pixels, roster_bytes, roster_names
from simulated_pupils import SimulatedPupils
from teacher import SETTINGS, classroom_port, close_console, roster_file, start_console

CLASSROOM = 63
PORT = classroom_port(CLASSROOM)
FOCUSED = 3
LEAVING = ["PC02", "PC04"]


with Session(timeout=120) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    roster_file(s).write_bytes(roster_bytes())
    d = s.driver
    console, main = start_console(s)
    computers = d.named(main, "CLBComputers")
    pupils = SimulatedPupils(s, PORT)
    connect_roster(pupils, CLASSROOM)
    d.listclick(computers, FOCUSED, "line")
    wait_until(lambda: d.list(computers)[0] == FOCUSED, timeout=10, what="the clicked line focused")
    check_equal([name for name, _ in d.list(computers)[1]], roster_names(), "lines")
    ticks = [bool(ticked) for _, ticked in d.list(computers)[1]]  # new lines come ticked

    window, area = d.rect(main), d.client_screen(computers)
    look = ListLook(area.left - window.left, area.top - window.top, area.width, 96)
    s.log.info("the list's client area: %dx%d at (%d, %d) in the window's shot", area.width, area.height,
               look.left, look.top)

    def check_lines(shot, colours):
        # Painting follows the click or the connection's end; a few shots until it has.
        for _ in range(20):
            wrong = look.wrong_lines(pixels(s.screenshot_window(shot, main)), roster_names(), colours, FOCUSED,
                                     ticks)
            if not wrong:
                return
        raise AssertionError(f"lines drawn wrongly: {wrong} (see {shot}.png)")

    check_lines("teacher-list-states", ONLINE_COLOURS)
    for name in LEAVING:
        pupils.disconnect(name)
    check_lines("teacher-list-states-offline", OFFLINE_COLOURS)

    pupils.quit()
    close_console(s, console, main)
