#!/usr/bin/env python3
"""The teacher console at the display scales 96, 120, 144 and 192 DPI, one
session each, in English and then, after a change of language from its menu,
in Czech. Each time the teacher's windows are visited in one pass: the main
window with a line in every state (two of them ticked, one focused), both
popup menus, a confirmation box, the about box, the safe web browser's input
dialog, the remote desktop viewer full screen and the classroom overview.

Our own windows are checked against their forms scaled (scaled_forms), and
every caption in them against its control: drawn in its design font scaled
(a line is between one and one and a half of the scaled font height tall),
and fitting its control's client area; a speed button's caption, which may
wrap below its picture, by its widest word and its wrapped lines (see
speed_button_problems). In the pixels of the main window, the list's lines
(list_lines), the speed buttons' pictures at the artwork size of the scale
and the status bar's first panel at its width scaled. The system's windows
must lie on the screen, the dialogs' controls inside them and their texts
inside those controls; a menu must be at least as tall as its items'
pictures at the scale. Every window goes to
build/artifacts/teacher-scale-<dpi>-<language>-<window>.png.

Last, in the 144 DPI session, the main window is told it moved to a screen
of 192 DPI and then back: the list keeps its lines, ticks and focus, and
the layout, captions, lines, pictures and panels hold at each scale
(…-moved-<dpi>.png).

Captions are measured as the program measures them. Under Wine 8 the
prefix's own Tahoma draws 11 and 14 pixel text with other advances than it
measures (at 14 pixels, the font of 120 DPI, ten "c" measure 70 pixels and
draw 78), so at 120 DPI a caption that just fits by measure loses the edge
of its last letter on screen; Windows draws text as wide as it measures it."""
import sys
import time

from harness import Rect, Session, check_equal, wait_until
from language_menu import PROGRAM, choose_language, close_menu, close_restarted, menu_under
from list_lines import ONLINE_COLOURS, ListLook, connect_roster, pixels, roster_bytes, roster_names, wait_states
from scaled_forms import check_layout, form, scaled_edge
from simulated_pupils import SimulatedPupils
from teacher import SETTINGS, classroom_port, install_language_modules, roster_file, start_console

CLASSROOM = 64
PORT = classroom_port(CLASSROOM)
# Each large enough for the overview at its scale, which is the largest window.
SCREENS = {96: (1280, 800), 120: (1440, 900), 144: (1680, 1050), 192: (2048, 1536)}
MOVES = {144: 192}  # the session whose main window moves to a screen of another scale
FOCUSED = 3
TICKED = {0, 4}
FULL_SCREEN = 2  # PC01: its screen is the teacher's, so the viewer shows it full screen
COLOURS = {"PC01": "C03030", "PC02": "30A030", "PC03": "3050D0", "PC04": "D0A020"}

# Design pixels of what the program draws inside controls.
BUTTON_INSET, PICTURE_SPACING, BUTTON_PICTURE = 2, 3, 16  # a speed button's
MENU_PAD = 4  # below a menu item's picture
MENUS = {"SBLanguage": ("language", 2, 32), "SBControlPanel": ("control-panel", 5, 16)}  # items, picture
CLOSE_BUTTON = 24  # the viewer's close button, square
STATUS_PANEL = 144  # the status bar's first panel
WORDS = {"enu": {"no": "No", "cancel": "Cancel"}, "csy": {"no": "Ne", "cancel": "Storno"}}


def artwork(design_pixels, dpi):
    """A picture's pixels at dpi: the drawing of the largest scale (100,
    125, 150 or 200 %) not above the window's."""
    percent = max(p for p in (100, 125, 150, 200) if dpi * 100 >= p * 96)
    return design_pixels * percent // 100


def inside(inner, outer):
    return (outer.left <= inner.left <= inner.right <= outer.right
            and outer.top <= inner.top <= inner.bottom <= outer.bottom)


def design_font_height(node):
    """The character height in design pixels of the font the control shows
    (its own, else its parent's, else the form's)."""
    while "Font" not in node.props:
        node = node.parent
    return int(node.props["Font"].split(":")[1])


def caption_problems(d, window, cls, dpi):
    """Every control of ours with a caption: in its font at this scale, and
    the caption fits it."""
    designed = {node.name: node for node in form(cls).walk()}
    problems = []
    for item in d.tree(window):
        node = designed.get(item.name)
        if node is None or not item.text:
            continue
        width, height = d.client(item.hwnd)
        line = d.textsize(item.hwnd)
        em = scaled_edge(design_font_height(node), dpi)
        if not em <= line.height <= em * 3 // 2 or line.default_font:
            problems.append(f"{item.name}: a line of {line.height} px, its font at {dpi} DPI has {em} px"
                            + (" (it reports no font)" if line.default_font else ""))
        if node.kind == "SpeedButton":
            problems += speed_button_problems(d, item, width, height, dpi)
        elif line.width > width or line.height > height:
            problems.append(f"{item.name}: {item.text!r} needs {line.width}x{line.height}, has {width}x{height}")
    return problems


def speed_button_problems(d, item, width, height, dpi):
    """A speed button's caption wraps at word breaks within the button's
    width less an inset each side; every word must fit that width (the
    measure widens past it for one that does not), and the wrapped lines
    must fit below the picture and its spacing."""
    wrap = width - 2 * scaled_edge(BUTTON_INSET, dpi)
    lines = d.textsize(item.hwnd, wrap=wrap)
    below = artwork(BUTTON_PICTURE, dpi) + scaled_edge(PICTURE_SPACING, dpi)
    problems = []
    if lines.width > wrap:
        problems.append(f"{item.name}: a word of {item.text!r} needs {lines.width} px, the button has {wrap}")
    if below + lines.height > height:
        problems.append(f"{item.name}: {item.text!r} takes {lines.height} px below {below} px of picture, "
                        f"the button is {height} px tall")
    return problems


def picture_problems(d, window, cls, image, dpi):
    """The speed buttons' pictures in a shot of the window: drawn at the
    artwork size of the scale, so the widest is that wide (the others may
    leave a margin) and none is wider. A picture's width is read across the
    upper half of it, where no caption reaches, inside the inset that the
    frame of a button under the mouse takes."""
    at, size, inset = d.rect(window), artwork(BUTTON_PICTURE, dpi), scaled_edge(BUTTON_INSET, dpi)
    buttons = {node.name for node in form(cls).walk() if node.kind == "SpeedButton"}
    widths = {}
    for item in d.tree(window):
        if item.name not in buttons or not item.visible:
            continue
        left, right = item.rect.left - at.left + inset, item.rect.right - at.left - inset
        rows = [row[left:right] for row in image[item.rect.top - at.top + inset:item.rect.bottom - at.top - inset]]
        face = rows[0][0]
        inked = [y for y, row in enumerate(rows) if any(c != face for c in row)]
        if not inked:
            widths[item.name] = 0
            continue
        xs = [x for row in rows[inked[0]:inked[0] + size // 2] for x, c in enumerate(row) if c != face]
        widths[item.name] = max(xs) + 1 - min(xs)
    if not widths or not size - 1 <= max(widths.values()) <= size:
        return [f"speed button pictures {widths} wide, the artwork at {dpi} DPI is {size}"]
    return []


def status_panel_problems(d, window, image, dpi):
    """The status bar's panels hold no text, so their widths are read from
    the shot: the first panel's edge, the first mark across the middle of
    the bar, lies where the first panel's design width scaled ends (its
    border a pixel or two inside)."""
    at, bar = d.rect(window), d.client_screen(d.named(window, "StatusBar"))
    row = image[(bar.top + bar.bottom) // 2 - at.top][bar.left - at.left:bar.right - at.left]
    edge = next((x for x in range(len(row)) if row[x] != row[0]), None)
    want = scaled_edge(STATUS_PANEL, dpi)
    if edge is None or not want - 3 <= edge < want:
        return [f"the status bar's first panel ends at {edge}, its design width ends at {want} at {dpi} DPI"]
    return []


def dialog_problems(d, box, screen):
    """A system dialog: on the screen, its controls inside it, their texts
    inside them."""
    problems = [] if inside(d.rect(box), screen) else [f"the dialog at {d.rect(box)} leaves the screen {screen}"]
    area = d.client_screen(box)
    for item in d.tree(box):
        if not item.visible:
            continue
        if not inside(item.rect, area):
            problems.append(f"{item.cls} {item.text!r} at {item.rect} leaves the dialog's client area {area}")
        if item.text:
            width, height = d.client(item.hwnd)
            size = d.textsize(item.hwnd)
            if size.width > width or size.height > height:
                problems.append(f"{item.cls} {item.text!r} needs {size.width}x{size.height}, has {width}x{height}")
    return problems


def menu_problems(d, menu, screen, items, picture, dpi):
    """A popup menu of ours: on the screen, and as tall as its items'
    pictures with their spacing at this scale at least."""
    at = d.rect(menu)
    problems = [] if inside(at, screen) else [f"the menu at {at} leaves the screen {screen}"]
    least = items * (artwork(picture, dpi) + scaled_edge(MENU_PAD, dpi))
    if at.height < least:
        problems.append(f"the menu of {items} items is {at.height} px tall, its pictures need {least}")
    return problems


def check_none(problems, what):
    if problems:
        raise AssertionError(f"{what}:\n  " + "\n  ".join(problems))


class Visit:
    """One session's console at one scale, its windows visited in turn."""

    def __init__(self, s, pupils, dpi):
        self.s, self.d, self.pupils, self.dpi = s, s.driver, pupils, dpi
        self.screen = Rect(0, 0, *SCREENS[dpi])
        self.main = self.computers = None
        self.language = "enu"

    def shot(self, window):
        return f"teacher-scale-{self.dpi}-{self.language}-{window}"

    def attach(self, main, language):
        self.main, self.language = main, language
        self.computers = self.d.named(main, "CLBComputers")

    def our_window(self, window, cls, dpi=None, skip=()):
        dpi = dpi or self.dpi
        check_none(check_layout(self.d, window, cls, dpi, skip=skip) + caption_problems(self.d, window, cls, dpi),
                   f"{cls} at {dpi} DPI in {self.language}")

    def waiting(self):
        """Before any pupil: the wait panel over the offline lines."""
        self.our_window(self.main, "TFVelmoraTeacher", skip=("PWait",))
        self.s.screenshot_window(self.shot("waiting"), self.main)

    def list_ready(self):
        """Every roster line listed, the chosen ones ticked, one focused."""
        d = self.d
        wait_until(lambda: [name for name, _ in d.list(self.computers)[1]] == roster_names(), timeout=10,
                   what="every roster line listed")
        for index, (_, ticked) in enumerate(d.list(self.computers)[1]):
            if bool(ticked) != (index in TICKED):
                d.listclick(self.computers, index, "check")
        d.listclick(self.computers, FOCUSED, "line")
        wait_until(lambda: d.list(self.computers) == self.expected_list(), timeout=10,
                   what="the chosen lines ticked and focused")

    def expected_list(self):
        return FOCUSED, [(name, int(i in TICKED)) for i, name in enumerate(roster_names())]

    def main_window(self, shot, dpi=None):
        """The layout, the captions, the list's lines and the speed buttons'
        pictures, in a shot of the window."""
        d, dpi = self.d, dpi or self.dpi
        self.our_window(self.main, "TFVelmoraTeacher", dpi=dpi, skip=("PWait",))
        window, area = d.rect(self.main), d.client_screen(self.computers)
        look = ListLook(area.left - window.left, area.top - window.top, area.width, dpi)
        checks = [i in TICKED for i in range(len(ONLINE_COLOURS))]
        # Painting follows the clicks; a few shots until it has.
        for _ in range(10):
            image = pixels(self.s.screenshot_window(shot, self.main))
            wrong = look.wrong_lines(image, roster_names(), ONLINE_COLOURS, FOCUSED, checks)
            if not wrong:
                break
        else:
            raise AssertionError(f"lines drawn wrongly at {dpi} DPI (see {shot}.png):\n  " + "\n  ".join(wrong))
        check_none(picture_problems(d, self.main, "TFVelmoraTeacher", image, dpi)
                   + status_panel_problems(d, self.main, image, dpi), f"the main window at {dpi} DPI (see {shot}.png)")

    def menu(self, button):
        """The button's menu, open and checked."""
        name, items, picture = MENUS[button]
        menu = menu_under(self.s, self.main, button, screenshot=self.shot(f"menu-{name}"))
        check_none(menu_problems(self.d, menu, self.screen, items, picture, self.dpi),
                   f"the {name} menu at {self.dpi} DPI")
        return menu

    def menus(self):
        """Both menus; the control panel's first item asks to confirm."""
        s, d = self.s, self.d
        close_menu(s, self.menu("SBLanguage"))
        menu = self.menu("SBControlPanel")
        d.key(menu, "Down")
        d.key(menu, "Enter")
        box = d.dialog(10)
        time.sleep(0.3)
        s.screenshot_window(self.shot("confirmation"), box.hwnd)
        check_none(dialog_problems(d, box.hwnd, self.screen), f"the confirmation at {self.dpi} DPI")
        d.press(box, WORDS[self.language]["no"])

    def about(self):
        d = self.d
        d.key(self.main, "F1")
        about = d.wait("TFAbout", timeout=10)
        self.our_window(about, "TFAbout")
        self.s.screenshot_window(self.shot("about"), about)
        d.key(about, "Esc")
        wait_until(lambda: d.find("TFAbout") is None, timeout=10, what="the about box closed")

    def input_dialog(self):
        d = self.d
        d.key(self.main, "Ctrl+W")
        box = d.dialog(10)
        time.sleep(0.3)
        self.s.screenshot_window(self.shot("input"), box.hwnd)
        check_none(dialog_problems(d, box.hwnd, self.screen), f"the input dialog at {self.dpi} DPI")
        d.press(box, WORDS[self.language]["cancel"])

    def viewer(self):
        """Full screen: the close button shows, its scaled size in the corner."""
        d, name = self.d, roster_names()[FULL_SCREEN]
        d.listclick(self.computers, FULL_SCREEN, "line")
        wait_until(lambda: d.list(self.computers)[0] == FULL_SCREEN, timeout=10, what=f"{name} focused")
        since = time.time()
        d.key(self.main, "Ctrl+M")
        viewer = d.wait("TFRemoteDesktop", timeout=10, title=name)
        self.our_window(viewer, "TFRemoteDesktop")
        close, area = d.rect(d.named(viewer, "SBClose")), d.client_screen(viewer)
        side = scaled_edge(CLOSE_BUTTON, self.dpi)
        check_equal((close.right, close.top, close.width, close.height), (area.right, area.top, side, side),
                    f"the close button at {self.dpi} DPI")
        self.wait_frames([name], since)
        self.s.screenshot_window(self.shot("viewer"), viewer)
        d.key(viewer, "Esc")
        wait_until(lambda: not d.visible(viewer), timeout=10, what="the viewer closed")

    def overview(self):
        d = self.d
        since = time.time()
        d.key(self.main, "Ctrl+G")
        overview = d.wait("TFOverview", timeout=10)
        self.our_window(overview, "TFOverview")
        self.wait_frames(COLOURS, since)
        time.sleep(0.3)  # the last tile painted
        self.s.screenshot_window(self.shot("overview"), overview)
        d.close(overview)
        wait_until(lambda: not d.visible(overview), timeout=10, what="the overview closed")

    def wait_frames(self, names, since):
        def sent():
            return {e["pupil"] for e in self.pupils.events("frame") if e["ts"] >= since}
        wait_until(lambda: set(names) <= sent(), timeout=15, what=f"a frame from each of {sorted(names)}")

    def every_window(self):
        self.list_ready()
        self.main_window(self.shot("main"))
        self.menus()
        self.about()
        self.input_dialog()
        self.viewer()
        self.overview()

    def move_and_back(self, other):
        """Told it moved to a screen of another scale, and back."""
        d = self.d
        for old, new in ((self.dpi, other), (other, self.dpi)):
            self.list_ready()
            # Windows suggests the window's bounds at the new scale; here its size scaled.
            at = d.rect(self.main)
            bounds = Rect(at.left, at.top, at.left + at.width * new // old, at.top + at.height * new // old)
            d.dpi_change(self.main, new, bounds)
            check_equal(d.rect(self.main), bounds, f"the main window moved to {new} DPI")
            check_equal(d.list(self.computers), self.expected_list(), f"lines, ticks and focus at {new} DPI")
            self.main_window(self.shot(f"moved-{new}"), dpi=new)


def run_scale(dpi):
    width, height = SCREENS[dpi]
    with Session(desktop=f"{width}x{height}", dpi=dpi, timeout=200) as s:
        s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
        roster_file(s).write_bytes(roster_bytes())
        install_language_modules(s, "enu", "csy")
        _, main = start_console(s, program=PROGRAM)
        check_equal(s.driver.dpi(main), dpi, "the console's DPI")
        pupils = SimulatedPupils(s, PORT)
        visit = Visit(s, pupils, dpi)
        visit.attach(main, "enu")
        visit.waiting()
        attributes = {name: dict(colour=colour, fps=4, screen="800x500") for name, colour in COLOURS.items()}
        attributes[roster_names()[FULL_SCREEN]]["screen"] = f"{width}x{height}"
        connect_roster(pupils, CLASSROOM, attributes)
        visit.every_window()

        for name in COLOURS:
            pupils.clear(name)
        visit.attach(choose_language(s, main, 2, "Czech"), "csy")
        wait_states(pupils)
        visit.every_window()
        if dpi in MOVES:
            visit.move_and_back(MOVES[dpi])

        pupils.quit()
        close_restarted(s, visit.main)


# Scales named on the command line run alone (to look at one closely).
started = time.monotonic()
for scale in [int(arg) for arg in sys.argv[1:]] or SCREENS:
    run_scale(scale)
print(f"display scales done in {time.monotonic() - started:.0f}s")
