#!/usr/bin/env python3
"""The setup wizard at 100, 125, 150 and 200 % display scale, in English and
Czech, each scale on a screen of the same size in inches: every page and the
message boxes on the way photographed; on every page each control where its
form places it, scaled, inside its parent and clear of its neighbours, each
caption with room for its text in a font of the scale; the flags and the
header icon drawn pixel for pixel from the artwork of the scale; the boxes
inside the screen; and, with choices made on the selection page, a move to a
screen of another scale and back that keeps the page and the choices and
lays the window out for each scale."""
import os
import sys
import time

from harness import BUILD_DIR, SOURCE_DIR, Rect, Screen, Session, check_equal, near
from scaled_forms import check_layout, form, scaled_edge
from setup_wizard import make_package, start_wizard

sys.path.insert(0, str(SOURCE_DIR / "tools" / "artwork"))
import raster  # noqa: E402  (the artwork's own reader of the files it writes)

NAME = os.environ.get("VELMORA_TEST_NAME", "setup_display_scale")
ARTWORK = BUILD_DIR / "artwork"
# Each scale's move goes to a screen of another one, larger or smaller.
MOVES = {96: 144, 120: 192, 144: 96, 192: 120}
CLASSROOM = 7
SELECTION = ("RBInstallClient", "RBInstallServer", "RBUninstall")
# The artwork drawn for each scale: pictures of 32 pixels at 100 %.
ARTWORK_PIXELS = {96: 32, 120: 40, 144: 48, 192: 64}
DESIGN = {node.name: node for node in form("TFMain").walk()}
CLIENT = (424, 320)

# The room a control takes beside its caption's text, in pixels at 96 DPI:
# a push button's 3-D frame and focus rectangle (3 on each side); a radio
# button's or check box's box glyph (13) and the gap before the text (half
# a digit: 4 at most in these fonts); an edit's margins (1 on each side);
# a group box's caption begins 8 in and ends before the frame's right line.
CAPTION_ROOM = {"Button": 6, "RadioButton": 17, "CheckBox": 17, "Edit": 2, "Label": 0, "GroupBox": 10}
# Tahoma's line is about 1.2 times its character height: a caption in a
# font of the scale measures between these times its design height scaled.
LINE_HEIGHT = (1.1, 1.5)

BOXES = {
    "en": {"leave": ("Confirm", "Do you want to terminate the setup", "No"),
           "classroom-error": ("Error", "Classroom number must greater than 0", "OK"),
           "completed": ("Confirm", "Installation completed", "No")},
    "cs": {"leave": ("Potvrzení", "Chcete ukončit instalaci?", "Ne"),
           "classroom-error": ("Chyba", "Číslo učebny musí být větší než 0", "OK"),
           "completed": ("Potvrzení", "Instalace byla dokončena.", "Ne")},
}


def design_font_height(node):
    while "Font" not in node.props:
        node = node.parent
    return int(node.props["Font"].split(":")[1])


def caption_problems(driver, item, dpi):
    """A visible control's caption against its client area at dpi."""
    node = DESIGN[item.name]
    if node.kind not in CAPTION_ROOM or not item.text.strip():
        return []
    size = driver.textsize(item.hwnd)
    if size.default_font:
        return [f"{item.name} answers no font"]
    width, height = driver.client(item.hwnd)
    room = scaled_edge(CAPTION_ROOM[node.kind], dpi)
    problems = []
    if size.width + room > width or size.height > height:
        problems.append(f"{item.name} {item.text!r} needs {size.width}+{room}x{size.height}, has {width}x{height}")
    font = scaled_edge(design_font_height(node), dpi)
    if not LINE_HEIGHT[0] * font <= size.height <= LINE_HEIGHT[1] * font:
        problems.append(f"{item.name}: a line of {size.height} px, not of a {font}-px font")
    return problems


def inside(inner, outer):
    return outer.left <= inner.left <= inner.right <= outer.right and outer.top <= inner.top <= inner.bottom <= outer.bottom


def overlap_problems(items):
    """Visible controls of one parent that cover each other."""
    problems = []
    for i, a in enumerate(items):
        for b in items[i + 1:]:
            if a.parent == b.parent and max(a.rect.left, b.rect.left) < min(a.rect.right, b.rect.right) \
                    and max(a.rect.top, b.rect.top) < min(a.rect.bottom, b.rect.bottom):
                problems.append(f"{a.name} {tuple(a.rect)} overlaps {b.name} {tuple(b.rect)}")
    return problems


def artwork_flag(index, pixels):
    strip = raster.decode_bmp((ARTWORK / f"flags{pixels}.bmp").read_bytes())
    return strip.crop(index * pixels, 0, pixels, pixels)


def artwork_icon(pixels):
    return next(i for i in raster.decode_ico((ARTWORK / "setup.ico").read_bytes()) if i.width == pixels)


def picture_problems(screen, origin, box, picture, what):
    """The picture drawn at its own size, centred in box (screen
    coordinates), over the box's background: pixel for pixel what the
    artwork gives, so neither stretched, nor blurred, nor another scale's."""
    left = box.left - origin.left + (box.width - picture.width) // 2
    top = box.top - origin.top + (box.height - picture.height) // 2
    clear = next((x, y) for y in range(picture.height) for x in range(picture.width) if picture.pixel(x, y)[3] == 0)
    expected = picture.on_background(screen.at(left + clear[0], top + clear[1]))
    wrong = [(x, y) for y in range(picture.height) for x in range(picture.width)
             if not near(screen.at(left + x, top + y), expected.pixel(x, y)[:3])]
    if wrong:
        return [f"{what}: {len(wrong)} of {picture.width}x{picture.height} pixels differ from the artwork "
                f"in a {box.width}x{box.height} box, first at {wrong[0]}"]
    return []


def repaint_problems(before, after):
    """Two photographs of the same window that should show the same."""
    if (before.width, before.height) != (after.width, after.height):
        return [f"{after.width}x{after.height} pixels, before {before.width}x{before.height}"]
    changed = [(x, y) for y in range(after.height) for x in range(after.width) if not near(after.at(x, y), before.at(x, y))]
    return [f"{len(changed)} pixels differ from before the move, first at {changed[0]}"] if changed else []


class ScaleRun:
    """One session's wizard runs at one display scale."""

    def __init__(self, session, dpi):
        self.s, self.d, self.dpi = session, session.driver, dpi
        self.screen = Rect(0, 0, *desktop_size(dpi))
        self.problems = []

    def note(self, where, problems):
        self.problems += [f"{self.dpi} DPI, {where}: {p}" for p in problems]

    def photograph(self, w, name):
        time.sleep(0.4)  # the screenshot only: let the page paint
        return Screen(self.s, f"setup-scale-{self.dpi}-{name}", self.d.rect(w.window))

    def check_page(self, w, name, dpi=None):
        """Photographs the page and checks its layout, captions and pictures at dpi."""
        dpi = dpi or self.dpi
        screen = self.photograph(w, name)
        origin = self.d.rect(w.window)
        items = [i for i in self.d.tree(w.window) if i.visible and i.name in DESIGN]
        problems = check_layout(self.d, w.window, "TFMain", dpi) + overlap_problems(items)
        for item in items:
            problems += caption_problems(self.d, item, dpi)
        named = {i.name: i for i in items}
        pixels = ARTWORK_PIXELS[dpi]
        problems += picture_problems(screen, origin, named["ILabel"].rect, artwork_icon(pixels), "header icon")
        for index, flag in enumerate(("IEnglish", "ICzech")):
            if flag in named:
                problems += picture_problems(screen, origin, named[flag].rect, artwork_flag(index, pixels), flag)
        self.note(name, problems)
        return screen

    def check_box(self, lang, kind):
        """The message box of that kind: photographed; inside the screen,
        its parts inside it, its buttons' captions unclipped (the message
        itself wraps, so its one-line measure says nothing); answered."""
        caption, text, button = BOXES[lang][kind]
        box = self.d.dialog(60)
        check_equal((box.caption, box.text.startswith(text)), (caption, True), f"the {kind} box ({box.text!r})")
        time.sleep(0.4)  # the screenshot only: let the box paint
        self.s.screenshot_window(f"setup-scale-{self.dpi}-{lang}-{kind}", box.hwnd)
        problems = [] if inside(self.d.rect(box.hwnd), self.screen) else [f"outside the screen {tuple(self.screen)}"]
        client = self.d.client_screen(box.hwnd)
        for item in self.d.tree(box.hwnd):
            if not item.visible:
                continue
            if not inside(item.rect, client):
                problems.append(f"{item.cls} {item.text!r} at {tuple(item.rect)} outside the box's client area")
            if item.cls == "Button":
                size, (width, height) = self.d.textsize(item.hwnd), self.d.client(item.hwnd)
                if size.width + scaled_edge(CAPTION_ROOM["Button"], self.dpi) > width or size.height > height:
                    problems.append(f"button {item.text!r} needs {size.width}x{size.height}, has {width}x{height}")
        self.note(f"{lang} {kind} box", problems)
        self.d.press(box, button)

    def leave_and_stay(self, w, lang):
        w.click("BExit")
        self.check_box(lang, "leave")

    def refuse_classroom(self, w, lang):
        w.set_classroom(0)
        w.click("BNext")
        self.check_box(lang, "classroom-error")
        check_equal(w.page(), "PSelect", "after the classroom error")

    def choices(self, w):
        """The page, the installation chosen, the classroom box and number."""
        return (w.page(), *(w.checked(r) for r in SELECTION), w.checked("CBClassroom"), w.text("EClassroom"))

    def move_and_back(self, w, before):
        """A screen of another scale and back: the window suggested the
        bounds of its client area at that scale (with the frame as drawn),
        as Windows suggests them. Back home it shows what it showed before
        (before: its photograph), every pixel: nothing of the other scale
        stays painted."""
        made = self.choices(w)
        home = self.d.rect(w.window)
        width, height = self.d.client(w.window)
        frame = (home.width - width, home.height - height)
        other = MOVES[self.dpi]
        away = Rect(home.left, home.top, home.left + scaled_edge(CLIENT[0], other) + frame[0],
                    home.top + scaled_edge(CLIENT[1], other) + frame[1])
        for dpi, bounds, name in ((other, away, f"moved-{other}"), (self.dpi, home, "moved-back")):
            self.d.dpi_change(w.window, dpi, bounds)
            check_equal(self.choices(w), made, f"page and choices at {dpi} DPI")
            client, designed = self.d.client(w.window), tuple(scaled_edge(c, dpi) for c in CLIENT)
            if client != designed:
                self.note(f"en-{name}", [f"a client area of {client}, designed {designed}"])
            after = self.check_page(w, f"en-{name}", dpi)
        self.note("en-moved-back", repaint_problems(before, after))

    def finish(self, w, lang):
        w.click("BFinish")
        self.check_box(lang, "completed")
        w.ends()

    def english(self, package):
        """A student installation, the first: nothing is installed yet."""
        w = start_wizard(self.s, package)
        w.wait_page("PLanguage")
        self.check_page(w, "en-language")
        self.leave_and_stay(w, "en")
        w.choose_language()
        self.refuse_classroom(w, "en")
        w.select("RBInstallServer")
        w.set_classroom(CLASSROOM)
        self.move_and_back(w, self.check_page(w, "en-select"))
        w.select("RBInstallClient")  # the student's final page has the most to show
        w.next("PLicense")
        self.check_page(w, "en-license")
        w.select("RBAgree")
        w.next("PDefault")
        self.check_page(w, "en-default")
        self.finish(w, "en")

    def czech(self, package):
        """Over the English run's installation: the selection page shows
        its status."""
        w = start_wizard(self.s, package, name="setup-czech")
        w.choose_language(czech=True)
        check_equal(w.visible("GBStatus"), True, "the installed student's status")
        self.check_page(w, "cs-select")
        self.refuse_classroom(w, "cs")
        w.set_classroom(CLASSROOM)
        w.back("PLanguage")
        self.check_page(w, "cs-language")
        self.leave_and_stay(w, "cs")
        w.next("PSelect")
        w.next("PLicense")
        self.check_page(w, "cs-license")
        w.select("RBAgree")
        w.next("PDefault")
        self.check_page(w, "cs-default")
        self.finish(w, "cs")


def desktop_size(dpi):
    return 1024 * dpi // 96, 768 * dpi // 96


problems = []
for dpi in (96, 120, 144, 192):
    width, height = desktop_size(dpi)
    with Session(f"{NAME}-{dpi}", dpi=dpi, desktop=f"{width}x{height}") as s:
        run = ScaleRun(s, dpi)
        package = make_package(s)
        run.english(package)
        run.czech(package)
        problems += run.problems
if problems:
    raise AssertionError("display scale faults:\n" + "\n".join(problems))
