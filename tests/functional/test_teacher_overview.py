"""The classroom overview, read as a teacher's lesson: opened with its button
and with Ctrl+G, it shows every pupil's own screen in a tile, in the list's
order (each simulated pupil's screen is one colour of its own, checked in
the pixels), an offline entry greyed; the pupils stream a few at a time
(never more than 4 at once, from the simulator's log), a pupil that never
answers and one that answers without a frame are stopped after 3 s, and
damaged frames leave a tile's picture as it was, and a frame past any size
or one that stalls ends its connection as in the viewer. Minimising and closing stop
every stream. A click on a tile focuses the pupil in the list, the main
window's short-cuts work in the overview, a double click opens the viewer,
as does Ctrl+M in the main window: the walk leaves the viewed pupil alone
until the viewer closes. A pupil removed loses its tile, one that joins gains
one. Last, with 24 pupils, the overview in English and, after a change of
language while it is open, in Czech, where the teacher left it."""
import time

from harness import DriverError, Screen, Session, check_equal, near, wait_until
from language_menu import choose_language, close_restarted
from simulated_pupils import SimulatedPupils
from teacher import SETTINGS, classroom_port, install_language_modules, roster_file, start_console
from wire_peer import pupil

CLASSROOM = 52
PORT = classroom_port(CLASSROOM)
SCREEN = "1680x1050"  # 16:10, the tiles' own shape: a picture fills its tile's picture area
AT_ONCE = 4
COLOURS = {  # each pupil's screen
    "PC01": (0xE0, 0x20, 0x20), "PC02": (0x20, 0xC0, 0x20), "PC03": (0x20, 0x40, 0xE0),
    "PC04": (0xE0, 0xE0, 0x20), "PC05": (0xE0, 0x20, 0xE0), "PC06": (0x20, 0xE0, 0xE0),
    "PC09": (0xFF, 0x80, 0x00),
}
NO_ANSWER, NO_FRAME, DAMAGED = "PC07", "PC08", "PC09"
OFFLINE = "OLD-PC"  # in the roster from an earlier lesson, never switched on
OFFLINE_GREY = (160, 160, 160)
TIMEOUT = 3.0  # a pupil's frame must come within this


def source(n):
    return f"127.0.{CLASSROOM}.{n}"


def hex_colour(rgb):
    return "%02X%02X%02X" % rgb


def tiles(screen, colours, step=3):
    """Where each colour lies on the screen: {name: (left, top, right,
    bottom, filled)}, filled the share of the bounding box in that colour."""
    found = {}
    for y in range(0, screen.height, step):
        for x in range(0, screen.width, step):
            pixel = screen.at(x, y)
            for name, colour in colours.items():
                if near(pixel, colour, 12):
                    left, top, right, bottom, count = found.get(name, (x, y, x, y, 0))
                    found[name] = (min(left, x), min(top, y), max(right, x), max(bottom, y), count + 1)
    return {name: (l, t, r, b, n * step * step / max(1, (r - l + step) * (b - t + step)))
            for name, (l, t, r, b, n) in found.items()}


def most_waiting(events, viewed):
    """The most pupils that the overview had asked for a picture and was
    still waiting for at one moment: from the SCSTART a pupil received until
    it sent a frame, received SCSTOP, lost its connection (a console that
    restarts), or 3 s passed (when the console stops it). A frame sent counts as the end: the console sends its stop before
    its next start, but the simulator, reading its sockets in turn, may log
    the two the other way round. viewed: (pupil, from, to) while the viewer
    had the pupil's stream, which the overview does not count."""
    waiting, most = {}, 0
    for e in events:
        pupil, at = e.get("pupil"), e["ts"]
        if any(pupil == name and start <= at <= end for name, start, end in viewed):
            continue
        command = e.get("command") if e["event"] == "received" else None
        if command == "SCSTART":
            waiting = {p: since for p, since in waiting.items() if at - since < TIMEOUT - 0.05}
            waiting[pupil] = at
            most = max(most, len(waiting))
        elif command == "SCSTOP" or e["event"] in ("frame", "disconnected"):
            waiting.pop(pupil, None)
    return most


with Session(desktop="1280x900", timeout=290) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    roster = roster_file(s)
    roster.write_bytes(f"{OFFLINE};;0;-1;;\r\n".encode("ascii"))
    install_language_modules(s, "enu", "csy")
    d = s.driver
    console, main = start_console(s)
    computers = d.named(main, "CLBComputers")
    pupils = SimulatedPupils(s, PORT)
    for n in range(1, 10):
        name = f"PC{n:02}"
        stream = {NO_ANSWER: "mute", NO_FRAME: "noframes"}.get(name, "normal")
        pupils.add(name, source(n), screen=SCREEN, fps=5, stream=stream,
                   colour=hex_colour(COLOURS.get(name, (90, 90, 90))))
        pupils.connect(name)
    for n in range(1, 10):
        pupils.wait_received(f"PC{n:02}", "FWSTART")

    def names():
        return [text.split("  (")[0] for text, _ in d.list(computers)[1]]

    check_equal(names(), [OFFLINE] + [f"PC{n:02}" for n in range(1, 10)], "the list")

    s.log.info("the button opens the overview; the close box closes it; Ctrl+G opens it again")
    button = d.named(main, "SBOverview")
    place, language = d.rect(button), d.rect(d.named(main, "SBLanguage"))
    check_equal((d.text(button), place.top, language.left - place.left, place.right - place.left,
                 place.bottom - place.top), ("Classroom screens", language.top, 104, 104, 48),
                "the button: row 6 left, beside Language")
    d.click(button)
    overview = d.wait("TFOverview", timeout=10)
    check_equal((d.text(overview), d.owner(overview) == main), ("Classroom screens", True), "the overview window")
    box = d.named(overview, "PBTiles")
    d.close(overview)
    wait_until(lambda: not d.visible(overview), timeout=10, what="the overview closed")
    d.key(main, "Ctrl+G")
    wait_until(lambda: d.visible(overview), timeout=10, what="the overview opened by Ctrl+G")
    d.key(main, "Ctrl+G")  # open already: it stays, one window
    check_equal(d.windows("TFOverview"), [overview], "one overview for the whole program")

    def shot(name="teacher_overview-probe"):
        return Screen(s, name, d.client_screen(box))

    def every_tile_shows_its_pupil(expected):
        found = tiles(shot(), {**{n: COLOURS[n] for n in expected}, OFFLINE: OFFLINE_GREY})
        if set(found) != set(expected) | {OFFLINE}:
            return None
        return found

    shown = [n for n in COLOURS if n != DAMAGED] + [DAMAGED]
    found = wait_until(lambda: every_tile_shows_its_pupil(shown), timeout=20,
                       what="every pupil's own picture and the offline entry's grey tile")
    s.screenshot("teacher_overview")
    sizes = {(r - l, b - t) for l, t, r, b, _ in found.values()}
    width, height = max(sizes)
    s.log.info("tiles: %s", found)
    if any(abs(w - width) > 3 or abs(h - height) > 3 for w, h in sizes):
        raise AssertionError(f"tiles of different sizes: {found}")
    if abs(width / height - 1.6) > 0.05:
        raise AssertionError(f"a picture of {width} x {height} is not 16:10")
    for name, (_, _, _, _, filled) in found.items():
        if filled < 0.9:
            raise AssertionError(f"{name}'s tile is not one picture of its colour ({filled:.0%} of it)")
    order = sorted(found, key=lambda n: (round(found[n][1] / height), found[n][0]))
    check_equal(order, [n for n in names() if n in found], "tiles in the list's order, row by row")

    s.log.info("a pupil that never answers and one that sends no frame are stopped after 3 s")
    for name in (NO_ANSWER, NO_FRAME):
        pupils.wait_received(name, "SCSTOP", seconds=15)
        asked = [e for e in pupils.events("received") if e["pupil"] == name and e["command"] in ("SCSTART", "SCSTOP")]
        gap = asked[1]["ts"] - asked[0]["ts"]
        if [e["command"] for e in asked[:2]] != ["SCSTART", "SCSTOP"] or not TIMEOUT - 0.1 <= gap <= TIMEOUT + 1.5:
            raise AssertionError(f"{name}: {asked[:2]} ({gap:.2f}s apart), not a stop {TIMEOUT:g}s after the start")
    check_equal([e for e in pupils.events("frame") if e["pupil"] in (NO_ANSWER, NO_FRAME)], [], "their frames")

    s.log.info("damaged frames leave the tile's last picture")
    pupils.do("stream", DAMAGED, "corrupt")
    switched = time.time()
    wait_until(lambda: sum(1 for e in pupils.events("frame") if e["pupil"] == DAMAGED and e["ts"] > switched) >= 2,
               timeout=15, what=f"two damaged frames from {DAMAGED}")
    time.sleep(0.5)
    after = tiles(shot(), {DAMAGED: COLOURS[DAMAGED]})
    check_equal(DAMAGED in after and after[DAMAGED][4] > 0.9, True, f"{DAMAGED}'s picture after damaged frames")
    check_equal(d.text(main).startswith("Velmora"), True, "the main window answers")

    s.log.info("what the viewer refuses, the overview refuses: a frame past any size, a frame that stalls")
    for name, frame, within in (("HOSTILE-1", [b"SCDATA 99999999999"], 3.0),
                                ("HOSTILE-2", [b"SCDATA 100000", bytes(50000)], 15.0)):
        with pupil(PORT, name, source=source(90 + int(name[-1]))) as peer:
            peer.commands(["SCSTART "], timeout=15)  # asked in its turn
            peer.send("SCSTART 1680;1050")
            peer.send(frame[0].decode())
            for data in frame[1:]:
                peer.send_raw(data)
            closed = peer.closed_within(within)
            if closed is None:
                raise AssertionError(f"{name}'s connection still open {within:g}s after its frame")
            s.log.info("%s closed %.2fs after its frame", name, closed)

    def answers():
        # A stalled frame holds the main thread for its 5 s, as in the viewer:
        # the window manager calls the window hung until it takes messages again.
        try:
            return d.text(main).startswith("Velmora")
        except DriverError as e:
            if "hung" not in e.reason:
                raise
            return False

    wait_until(answers, timeout=10, what="the main window answering after the bad frames")
    # Two entries more before the others: the tiles have moved.
    found = wait_until(lambda: every_tile_shows_its_pupil(shown), timeout=10, what="every picture after the bad frames")

    s.log.info("a click on a tile focuses the pupil; the main window's short-cuts work in the overview")
    l, t, r, b, _ = found["PC03"]
    d.click(box, ((l + r) // 2, (t + b) // 2))
    wait_until(lambda: d.list(computers)[0] == names().index("PC03"), timeout=10, what="PC03 focused in the list")
    d.key(box, "Ctrl+O")  # select none
    wait_until(lambda: all(checked == 0 for _, checked in d.list(computers)[1]), timeout=10,
               what="every tick cleared by Ctrl+O pressed in the overview")

    def streams_of(name, since):
        return [e["command"] for e in pupils.events("received")
                if e["pupil"] == name and e["ts"] >= since and e["command"] in ("SCSTART", "SCSTOP")]

    viewed = []

    def viewer_alone_on(name, opened):
        """The viewer shows the pupil, and the walk asks it nothing more."""
        viewer = d.find("TFRemoteDesktop")
        wait_until(lambda: d.visible(viewer) and d.text(viewer) == name, timeout=10, what=f"the viewer on {name}")
        since = time.time()
        time.sleep(2.5)  # more than two rounds of the walk
        check_equal(streams_of(name, since), [], f"what {name} was asked while viewed")
        closing = time.time()
        d.key(viewer, "Esc")
        wait_until(lambda: not d.visible(viewer), timeout=10, what="the viewer closed")
        wait_until(lambda: streams_of(name, closing)[:3] == ["SCSTOP", "SCSTART", "SCSTOP"], timeout=10,
                   what=f"{name} stopped by the viewer, then walked again")
        viewed.append((name, opened, closing + 0.5))

    s.log.info("a double click on a tile opens the viewer on that pupil")
    l, t, r, b, _ = found["PC02"]
    opened = time.time()
    d.click(box, ((l + r) // 2, (t + b) // 2), double=True)
    viewer_alone_on("PC02", opened)
    s.log.info("Ctrl+M in the main window while the walk runs")
    d.listclick(computers, names().index("PC05"), "line")
    wait_until(lambda: d.list(computers)[0] == names().index("PC05"), timeout=10, what="PC05 focused")
    opened = time.time()
    d.key(main, "Ctrl+M")
    viewer_alone_on("PC05", opened)
    d.key(main, "Ctrl+G")  # the main window came to the front: Ctrl+G brings the overview back above it
    wait_until(lambda: every_tile_shows_its_pupil(shown), timeout=10, what="the tiles after the viewer")

    def all_stopped(what):
        """No pupil streams, and none is asked again for a while."""
        wait_until(lambda: "streaming=0" in pupils.do("summary"), timeout=10, what=f"every stream stopped {what}")
        since = time.time()
        time.sleep(1.5)
        asked = [e["pupil"] for e in pupils.events("received") if e["ts"] >= since and e["command"] == "SCSTART"]
        check_equal(asked, [], f"pupils asked {what}")

    s.log.info("minimised, the overview stops every stream; restored, the walk goes on")
    d.frame(overview, "minimize")
    all_stopped("while the overview is minimised")
    restored = time.time()
    d.frame(overview, "restore")
    wait_until(lambda: streams_of("PC01", restored), timeout=10, what="the walk again after restoring")

    s.log.info("a pupil removed loses its tile; one that joins gains one")
    pupils.disconnect("PC04")
    d.listclick(computers, names().index("PC04"), "line")
    wait_until(lambda: d.list(computers)[0] == names().index("PC04"), timeout=10, what="PC04 focused")

    def removal_question():
        # Del asks only once the console has seen the pupil go.
        d.key(main, "Delete")
        try:
            return d.dialog(timeout=1)
        except DriverError:
            return None

    d.press(wait_until(removal_question, timeout=15, what="the question to remove PC04"), "Yes")
    wait_until(lambda: "PC04" not in names(), timeout=10, what="PC04 removed")
    d.key(main, "Ctrl+G")
    COLOURS["PC10"] = (0x80, 0x40, 0xFF)
    pupils.add("PC10", source(10), screen=SCREEN, fps=5, colour=hex_colour(COLOURS["PC10"]))
    pupils.connect("PC10")
    shown = [n for n in shown if n != "PC04"] + ["PC10"]
    wait_until(lambda: every_tile_shows_its_pupil(shown) and "PC04" not in tiles(shot(), {"PC04": COLOURS["PC04"]}),
               timeout=20, what="PC10's tile, and none for PC04")
    most = most_waiting(pupils.events(), viewed)
    check_equal(most <= AT_ONCE, True, f"at most {AT_ONCE} pupils asked at once (most: {most})")

    s.log.info("closed, the overview stops every stream")
    d.close(overview)
    all_stopped("after the overview closed")

    s.log.info("24 pupils, the overview in English, then in Czech after a language change while it is open")
    for n in range(11, 11 + 24 - len(names())):
        pupils.add(f"PC{n:02}", source(n), screen="1920x1080", fps=5)
        pupils.connect(f"PC{n:02}")
    wait_until(lambda: len(names()) == 24, timeout=20, what="24 entries")
    d.key(main, "Ctrl+G")
    wait_until(lambda: d.visible(overview), timeout=10, what="the overview open")
    time.sleep(3)
    s.screenshot("teacher_overview-24-english")
    d.move(overview, 120, 70)  # where the teacher leaves it, the next start puts it
    main = choose_language(s, main, 2, "Czech")
    def new_overview():
        found = d.find("TFOverview")
        return found if found and d.pid(found) == d.pid(main) and d.visible(found) else None

    overview = wait_until(new_overview, timeout=20, what="the restarted console's overview open at start")
    check_equal(d.text(overview), "Obrazovky třídy", "the overview's caption in Czech")
    check_equal(tuple(d.rect(overview))[:2], (120, 70), "the overview's place after the restart")
    check_equal(d.text(d.named(main, "SBOverview")), "Obrazovky třídy", "the button in Czech")
    time.sleep(4)
    s.screenshot("teacher_overview-24-czech")
    most = most_waiting(pupils.events(), viewed)
    check_equal(most, AT_ONCE, f"at most {AT_ONCE} pupils asked at once, to the end, and as many when there are more")
    pupils.quit()
    close_restarted(s, main)
