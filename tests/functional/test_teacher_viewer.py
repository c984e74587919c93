"""The remote desktop viewer on a 1920 x 1080 teacher screen, checked by its
window's frame, place and size, by the pixels it shows and on the wire.

Simulated pupils that stream their screens: a 1024 x 768 pupil in a tool
window that keeps its place, a 1920 x 1200 pupil that takes over the same
window (moved to the corner, scaled down), a 1920 x 1080 pupil shown full
screen with its close button; closing by the close box and by Escape asks
only the pupil being viewed to stop. Then one pupil whose pictures the test
makes itself (ImageMagick): where each picture lands, and frames that are
damaged, cut short or claim a giant size leave the last picture and the
connection in step. Then a viewed pupil that goes offline, is removed from
the list and comes back as a new entry: closing the viewer asks no one; and
the console closes cleanly while a pupil streams as fast as it is read.
Last, a 1024 x 768 teacher screen with pupils of its size, larger and
smaller."""
import subprocess

from harness import Screen, Session, check_equal, near, wait_until
from simulated_pupils import SimulatedPupils
from teacher import SETTINGS, classroom_port, close_console, start_console

CLASSROOM = 50
PORT = classroom_port(CLASSROOM)
SCREEN = (1920, 1080)

WS_CAPTION, WS_POPUP, WS_EX_TOOLWINDOW = 0x00C00000, 0x80000000, 0x00000080
BLACK, RED, GREEN, BLUE = (0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)


def source(n):
    return f"127.0.{CLASSROOM}.{n}"


def jpeg(width, height, colour, *options):
    """A picture of one colour, as a pupil's agent would encode it (baseline,
    4:2:0) unless ImageMagick options say otherwise."""
    return subprocess.run(["convert", "-size", f"{width}x{height}", "xc:#%02X%02X%02X" % colour, "-quality", "85",
                           "-sampling-factor", "2x2", *options, "jpg:-"], check=True, capture_output=True).stdout


def fit(picture, area):
    """Where the picture should land in the area: centred, scaled down with
    its aspect kept when larger, never enlarged (left, top, width, height)."""
    (pw, ph), (aw, ah) = picture, area
    w, h = pw, ph
    if pw > aw or ph > ah:
        if pw * ah > ph * aw:
            w, h = aw, round(ph * aw / pw)
        else:
            w, h = round(pw * ah / ph), ah
    return (aw - w) // 2, (ah - h) // 2, w, h


def send_frame(pupils, name, data):
    """SCDATA and the bytes, as the pupil's agent writes them."""
    pupils.send(name, "SCDATA", str(len(data)))
    if data:
        pupils.raw(name, data)


def expect_picture(session, client, picture, colour, what):
    """The picture's place in the viewer's client area (a screen rectangle)
    in colour, the rest black; checked a few pixels in from every edge."""
    area = (client.right - client.left, client.bottom - client.top)
    left, top, w, h = fit(picture, area)
    points = [((left + 4, top + 4), colour), ((left + w - 5, top + h - 5), colour),
              ((left + w // 2, top + h // 2), colour)]
    if left >= 4:
        points += [((left - 4, top + h // 2), BLACK), ((left + w + 3, top + h // 2), BLACK)]
    if top >= 4:
        points += [((left + w // 2, top - 4), BLACK), ((left + w // 2, top + h + 3), BLACK)]

    def matches():
        screen = Screen(session, f"{session.name}-probe", client)
        return all(near(screen.at(x, y), expected) for (x, y), expected in points)

    wait_until(matches, timeout=10, what=f"{what}: {picture} shown at {(left, top, w, h)} in {area}")


with Session(desktop="%dx%d" % SCREEN, timeout=280) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    d = s.driver
    console, main = start_console(s)
    computers = d.named(main, "CLBComputers")
    viewer = d.find("TFRemoteDesktop")
    if viewer is None:
        raise AssertionError("the viewer window is not created at start")
    check_equal((d.visible(viewer), d.text(viewer)), (False, "Remote desktop"), "the viewer at start")
    close_button = d.named(viewer, "SBClose")

    pupils = SimulatedPupils(s, PORT)
    # Natural order in the list: PC1, PC2, PC3, PC4.
    for n, screen in enumerate(["1024x768", "1920x1200", "1920x1080"], start=1):
        pupils.add(f"PC{n}", source(n), screen=screen, fps=4)
        pupils.connect(f"PC{n}")
        pupils.wait_received(f"PC{n}", "FWSTART")

    def view(index, name):
        pupils.clear(name)
        d.listclick(computers, index, "line")
        wait_until(lambda: d.list(computers)[0] == index, timeout=10, what=f"{name} focused")
        d.key(main, "Ctrl+M")
        check_equal(pupils.wait_received(name, "SCSTART"), "SCSTART", f"what {name} is asked")
        wait_until(lambda: d.visible(viewer) and d.text(viewer) == name, timeout=10, what=f"the viewer on {name}")

    def stops(name):
        return [line for line in pupils.received(name) if line == "SCSTOP"]

    def showing_a_frame(rect, what):
        """Waits until the centre of rect is no longer black, i.e. a frame is drawn."""
        centre = ((rect.right - rect.left) // 2, (rect.bottom - rect.top) // 2)
        wait_until(lambda: Screen(s, "teacher_viewer-probe", rect).at(*centre) != BLACK, timeout=15,
                   what=f"a frame drawn {what}")

    s.log.info("a 1024 x 768 pupil: a tool window with exactly its client size, where the viewer was")
    d.move(viewer, 100, 100)
    view(0, "PC1")
    style, extended = d.style(viewer)
    check_equal((bool(style & WS_CAPTION), bool(extended & WS_EX_TOOLWINDOW)), (True, True), "tool window frame")
    check_equal(d.client(viewer), (1024, 768), "client size for 1024 x 768")
    check_equal(d.rect(viewer)[:2], (100, 100), "the viewer keeps its place")
    check_equal(d.visible(close_button), False, "the close button in a window")
    showing_a_frame(d.client_screen(viewer), "in the window")
    s.screenshot("teacher_viewer-window")

    s.log.info("a 1920 x 1200 pupil takes the same window: screen-sized at the corner; PC1 is not stopped")
    view(1, "PC2")
    check_equal(tuple(d.rect(viewer)), (0, 0) + SCREEN, "outer bounds for 1920 x 1200")
    check_equal(d.windows("TFRemoteDesktop"), [viewer], "one viewer for the whole program")
    d.close(viewer)
    wait_until(lambda: not d.visible(viewer), timeout=10, what="the viewer hidden after its close box")
    check_equal(pupils.wait_received("PC2", "SCSTOP"), "SCSTOP", "PC2 asked to stop")
    check_equal(stops("PC1"), [], "stops sent to PC1, which was replaced")
    pupils.disconnect("PC1")  # it would stream on for ever

    s.log.info("a 1920 x 1080 pupil: full screen without a frame, the close button top right, Escape closes")
    view(2, "PC3")
    style, extended = d.style(viewer)
    check_equal((bool(style & WS_CAPTION), bool(extended & WS_EX_TOOLWINDOW)), (False, False), "no frame")
    check_equal(tuple(d.rect(viewer)), (0, 0) + SCREEN, "full screen bounds")
    check_equal(d.visible(close_button), True, "the close button in full screen")
    check_equal(tuple(d.rect(close_button)), (SCREEN[0] - 24, 0, SCREEN[0], 24), "the close button's place")
    showing_a_frame(d.client_screen(viewer), "full screen")
    s.screenshot("teacher_viewer-full-screen")
    d.key(viewer, "Esc")
    wait_until(lambda: not d.visible(viewer), timeout=10, what="the viewer hidden after Escape")
    check_equal(pupils.wait_received("PC3", "SCSTOP"), "SCSTOP", "PC3 asked to stop")
    check_equal(len(stops("PC3")), 1, "stops sent to PC3")

    s.log.info("pictures the test makes: where each lands in a 1920 x 1200 pupil's window")
    pupils.add("PC4", source(4))
    pupils.connect("PC4")
    pupils.wait_received("PC4", "FWSTART")
    # The pupil announces its screen itself: the console takes the answer
    # whoever asked, and the simulator streams nothing of its own.
    pupils.send("PC4", "SCSTART", "1920;1200")
    wait_until(lambda: d.visible(viewer) and d.text(viewer) == "PC4", timeout=10, what="the viewer on PC4")
    client = d.client_screen(viewer)

    def in_step():
        """A line after the frame is read as a line: the frame's bytes were taken whole."""
        pupils.clear("PC4")
        pupils.send("PC4", "NAME", "PC4")
        pupils.wait_received("PC4", "FWSTART")

    frames = [
        # size, colour, what, encoder options
        ((1920, 1200), RED, "the pupil's own size, scaled down to the height", ()),
        ((800, 600), GREEN, "a smaller picture, centred and not enlarged", ()),
        ((3000, 500), BLUE, "a wide picture, scaled down to the width", ()),
        ((1024, 768), RED, "a progressive picture", ("-interlace", "JPEG")),
        ((1024, 768), GREEN, "a picture without colour subsampling", ("-sampling-factor", "1x1")),
        ((1024, 768), (128, 128, 128), "a grey-scale picture", ("-colorspace", "Gray")),
    ]
    for size, colour, what, options in frames:
        send_frame(pupils, "PC4", jpeg(*size, colour, *options))
        expect_picture(s, client, size, colour, what)
    s.screenshot("teacher_viewer-scaled")

    s.log.info("bad frames: the last picture stays and the connection stays in step")
    good = jpeg(640, 480, GREEN)
    send_frame(pupils, "PC4", good)
    expect_picture(s, client, (640, 480), GREEN, "the picture before the bad frames")
    giant = bytearray(good)
    sof = giant.find(b"\xff\xc0")
    giant[sof + 5:sof + 9] = (60000).to_bytes(2, "big") * 2  # height and width
    bad_frames = [
        ("bytes that are no picture", b"this is not a JPEG picture at all" * 10),
        ("a picture cut short", good[: len(good) // 2]),
        ("a picture whose header claims 60000 x 60000", bytes(giant)),
        ("an empty frame", b""),
    ]
    for what, data in bad_frames:
        s.log.info("bad frame: %s", what)
        send_frame(pupils, "PC4", data)
        in_step()
        expect_picture(s, client, (640, 480), GREEN, f"after {what}")
    check_equal(console.running, True, "the console after the bad frames")

    s.log.info("frames that change only in parts: what changed is shown, and what changed back too")
    left, top, _, _ = fit((640, 480), (client.right - client.left, client.bottom - client.top))

    def expect_colours(points, what):
        def matches():
            screen = Screen(s, "teacher_viewer-probe", client)
            return all(near(screen.at(left + x, top + y), colour) for (x, y), colour in points)

        wait_until(matches, timeout=10, what=what)

    def square(colour, x, y):
        return ["-fill", "#%02X%02X%02X" % colour, "-draw", f"rectangle {x},{y} {x + 99},{y + 99}"]

    send_frame(pupils, "PC4", jpeg(640, 480, GREEN, *square(RED, 100, 100)))
    expect_colours([((150, 150), RED), ((450, 350), GREEN), ((20, 20), GREEN), ((620, 460), GREEN)],
                   "a red square on the green picture")
    send_frame(pupils, "PC4", jpeg(640, 480, GREEN, *square(BLUE, 400, 300)))
    expect_colours([((150, 150), GREEN), ((450, 350), BLUE), ((20, 20), GREEN), ((620, 460), GREEN)],
                   "the red square gone and a blue one further down")
    send_frame(pupils, "PC4", good)
    expect_colours([((150, 150), GREEN), ((450, 350), GREEN)], "the whole picture green again")

    s.log.info("a viewed pupil goes offline and is removed; closing the viewer then asks no one")
    pupils.disconnect("PC4")
    d.listclick(computers, 3, "line")
    wait_until(lambda: d.list(computers)[0] == 3, timeout=10, what="PC4 focused")

    def removal_question():
        # Del asks only once the console has seen the pupil go.
        d.key(main, "Delete")
        return d.dialog_within(1)

    box = wait_until(removal_question, timeout=15, what="the question to remove PC4")
    if not d.press(box, "Yes"):
        raise AssertionError("the removal question stayed open")
    wait_until(lambda: "PC4" not in [name for name, _ in d.list(computers)[1]], timeout=10, what="PC4 removed")
    # Back under the same name: a new entry, which the viewer must not take
    # for the one it was showing.
    pupils.connect("PC4")
    pupils.wait_received("PC4", "FWSTART")
    pupils.clear("PC4")
    d.key(viewer, "Esc")
    wait_until(lambda: not d.visible(viewer), timeout=10, what="the viewer hidden after Escape")
    pupils.send("PC4", "NAME", "PC4")  # a round trip: anything sent at the close has arrived before its answer
    pupils.wait_received("PC4", "FWSTART")
    check_equal(stops("PC4"), [], "stops sent after the viewed entry was removed")
    check_equal(console.running, True, "the console after closing the viewer")

    s.log.info("closing the console while a pupil streams as fast as it is read")
    pupils.add("PC5", source(5), screen="1920x1080", fps=200)
    pupils.connect("PC5")
    pupils.wait_received("PC5", "FWSTART")
    view(4, "PC5")
    showing_a_frame(d.client_screen(viewer), "from the fast pupil")
    close_console(s, console, main)
    pupils.quit()


# A small teacher screen: the same pupil sizes land differently.
with Session("teacher_viewer-small-screen", desktop="1024x768", timeout=150) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM + 1, kind="REG_DWORD")
    d = s.driver
    console, main = start_console(s)
    viewer = d.find("TFRemoteDesktop")
    pupils = SimulatedPupils(s, classroom_port(CLASSROOM + 1))
    pupils.add("PC1", f"127.0.{CLASSROOM + 1}.1")
    pupils.connect("PC1")
    pupils.wait_received("PC1", "FWSTART")
    cases = [
        # the pupil's screen, full screen?, outer bounds, a picture and its colour
        ("1024;768", True, (0, 0, 1024, 768), (800, 600), RED),
        ("1920;1080", False, (0, 0, 1024, 768), (1920, 1080), BLUE),
        ("640;480", False, None, (1920, 1080), GREEN),
    ]
    for size, full, bounds, picture, colour in cases:
        s.log.info("a pupil screen of %s on a 1024 x 768 teacher screen", size)
        d.move(viewer, 200, 150)
        pupils.send("PC1", "SCSTART", size)
        # It is sized before it is shown.
        wait_until(lambda: d.visible(viewer), timeout=10, what=f"the viewer for {size}")
        style, _ = d.style(viewer)
        check_equal(not (style & WS_CAPTION), full, f"full screen for {size}")
        width, height = map(int, size.split(";"))
        if bounds:
            wait_until(lambda: tuple(d.rect(viewer)) == bounds, timeout=10, what=f"outer bounds {bounds} for {size}")
        else:
            check_equal((d.rect(viewer)[:2], d.client(viewer)), ((200, 150), (width, height)), f"window for {size}")
        send_frame(pupils, "PC1", jpeg(*picture, colour))
        expect_picture(s, d.client_screen(viewer), picture, colour, f"on the {size} viewer")
        if full:
            s.screenshot("teacher_viewer-small-screen")
            d.click(d.named(viewer, "SBClose"))
        else:
            d.key(viewer, "Esc")
        wait_until(lambda: not d.visible(viewer), timeout=10, what="the viewer hidden by its close button or Escape")
        check_equal(pupils.wait_received("PC1", "SCSTOP"), "SCSTOP", f"PC1 asked to stop after {size}")
        pupils.clear("PC1")
    pupils.quit()
    close_console(s, console, main)
