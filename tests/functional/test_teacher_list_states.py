"""Every kind of list line at once, as the teacher sees it: two roster
entries whose computers stay off (one of them in safe web mode) and four
pupils that come back to the state the roster holds for them, one line
focused; then two of them, the focused one and the one in safe web mode,
go away. Each time the main window goes to build/artifacts/ (teacher-list-
states.png, teacher-list-states-offline.png) and each line's pixels are
checked: the text colour of its state (red offline, blue unlocked, black
otherwise), and only the focused line on cream with a fuchsia frame."""
import subprocess

from harness import Session, check_equal, wait_until
from simulated_pupils import SimulatedPupils
from teacher import SETTINGS, classroom_port, close_console, roster_file, start_console

CLASSROOM = 63
PORT = classroom_port(CLASSROOM)
ITEM_HEIGHT = 18  # the check box is as wide as a line is high

RED, BLUE, BLACK = (255, 0, 0), (0, 0, 255), (0, 0, 0)
CREAM, FUCHSIA = (255, 251, 240), (255, 0, 255)

ROSTER = [
    # roster line, whether its pupil connects, text colour while connected, after it went
    ("OFF01;;-1;0;;", False, RED, RED),
    ("OFF02;;0;0;http://old.test/;", False, RED, RED),
    ("PC01;;0;-1;;", True, BLACK, BLACK),
    ("PC02;;-1;-1;;", True, BLUE, RED),
    ("PC03;;-1;0;;", True, BLUE, BLUE),
    ("PC04;;0;0;http://lesson.test/;", True, BLACK, RED),
]
FOCUSED = 3
LEAVING = ["PC02", "PC04"]


def pixels(png):
    """Rows of (r, g, b) of a PNG, by ImageMagick."""
    ppm = subprocess.run(["convert", str(png), "-depth", "8", "ppm:-"], check=True, capture_output=True,
                         timeout=30).stdout
    header = ppm.split(maxsplit=4)  # P6, width, height, maximum, data
    width, height, data = int(header[1]), int(header[2]), header[4]
    return [[tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]


with Session(timeout=120) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    roster_file(s).write_bytes("".join(line + "\r\n" for line, *_ in ROSTER).encode("ascii"))
    d = s.driver
    console, main = start_console(s)
    computers = d.named(main, "CLBComputers")
    pupils = SimulatedPupils(s, PORT)
    for n, (line, connects, *_) in enumerate(ROSTER):
        if connects:
            name, _, _, disabled, web, _ = line.split(";")
            pupils.add(name, f"127.0.{CLASSROOM}.{n + 1}")
            pupils.connect(name)
            # The last line of the state it gets back.
            pupils.wait_received(name, "SAFEWEB" if web else "FWSTART" if disabled == "-1" else "FWSTOP")
    d.listclick(computers, FOCUSED, "line")
    wait_until(lambda: d.list(computers)[0] == FOCUSED, timeout=10, what="the clicked line focused")
    check_equal([name for name, _ in d.list(computers)[1]], [line.split(";")[0] for line, *_ in ROSTER], "lines")

    window, area = d.rect(main), d.rect(computers)
    width, height = d.client(computers)
    edge = (area.height - height) // 2
    left, top = area.left + edge - window.left, area.top + edge - window.top
    s.log.info("the list's client area: %dx%d at (%d, %d) in the window's shot", width, height, left, top)

    def wrong_lines(shot, colours):
        """The roster lines not drawn as expected in a new shot of the window."""
        image = pixels(s.screenshot_window(shot, main))
        wrong = []
        for i, ((line, *_), colour) in enumerate(zip(ROSTER, colours)):
            # Right of the check box, which the list draws itself.
            seen = {c for row in image[top + i * ITEM_HEIGHT:top + (i + 1) * ITEM_HEIGHT]
                    for c in row[left + ITEM_HEIGHT:left + width]}
            focused = i == FOCUSED
            if colour not in seen or ({RED, BLUE, BLACK} - {colour}) & seen or (CREAM in seen) != focused \
                    or (FUCHSIA in seen) != focused:
                wrong.append(line)
        return wrong

    def check_lines(shot, colours):
        # Painting follows the click or the connection's end; a few shots until it has.
        for _ in range(20):
            wrong = wrong_lines(shot, colours)
            if not wrong:
                return
        raise AssertionError(f"lines drawn wrongly: {wrong} (see {shot}.png)")

    check_lines("teacher-list-states", [online for _, _, online, _ in ROSTER])
    for name in LEAVING:
        pupils.disconnect(name)
    check_lines("teacher-list-states-offline", [offline for *_, offline in ROSTER])

    pupils.quit()
    close_console(s, console, main)
