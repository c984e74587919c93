#!/usr/bin/env python3
"""The functional-test machinery itself, against Wine's notepad and a small
fixture window: finding and reading windows of other processes, named
controls, text round trips, the DPI and a caption's size in pixels, keys
with modifiers, clicks refused where a user could not click, a message box
read and answered, exit codes, screenshots."""

from harness import DriverError, Session, check_equal, wait_until


def expect_driver_error(reason, call, *args):
    try:
        call(*args)
    except DriverError as e:
        check_equal(e.reason, reason, f"{call.__name__} refused")
    else:
        raise AssertionError(f"{call.__name__}{args} succeeded; expected error {reason!r}")


def check_png(path):
    with open(path, "rb") as f:
        check_equal(f.read(8), b"\x89PNG\r\n\x1a\n", f"{path} signature")


with Session() as s:
    d = s.driver

    s.log.info("a built-in program: found by class and title, read across processes")
    notepad = s.start(r"C:\windows\system32\notepad.exe")
    main = d.wait("Notepad", timeout=30)
    check_equal(d.text(main), "Untitled - Notepad", "notepad's title")
    check_equal(d.find("Notepad", "Untitled - Notepad"), main, "find by title")
    check_equal(d.find("Notepad", "No Such Title"), None, "find with another title")
    check_equal(d.windows("Notepad"), [main], "all notepad windows")
    expect_driver_error("timeout", d.wait, "NoSuchClass", 0.2)
    check_equal((d.placement(main), d.topmost(main), d.visible(main)), ("normal", False, True), "notepad's state")

    edits = [n for n in d.tree(main) if n.cls.lower() == "edit"]
    check_equal(len(edits), 1, "edit controls in notepad")
    edit, frame = edits[0], d.rect(main)
    if not (frame.left <= edit.rect.left < edit.rect.right <= frame.right):
        raise AssertionError(f"the edit {edit.rect} lies outside its window {frame}")
    # Escapes and non-ASCII text both ways through the protocol and WM_GETTEXT.
    sample = 'Třída 4.B "okno"\r\nřádek\tdva \\ konec'
    d.settext(edit.hwnd, sample)
    check_equal(d.text(edit.hwnd), sample, "notepad's text")
    s.screenshot(f"{s.name}-notepad")
    d.close(main)
    check_equal(notepad.wait(15), 0, "notepad's exit code")

    s.log.info("the fixture: named controls, keys, commands, refused clicks")
    fixture = s.start(s.exe("msgboxfixture"))
    win = d.wait("VelmoraFixture", timeout=30, title="Velmora fixture")
    names = {n.name for n in d.tree(win)}
    check_equal(names, {"AskButton", "Status", "Note", "LockedButton"}, "control names in the tree")
    status, note = d.named(win, "Status"), d.named(win, "Note")
    check_equal(d.class_name(note), "Edit", "class of Note")
    check_equal(d.parent(note), win, "parent of Note")
    expect_driver_error("not-found", d.named, win, "NoSuchControl")
    check_equal(d.text(status), "ready", "status at start")

    s.log.info("the fixture's scale and text sizes, measured in its own process")
    check_equal(d.dpi(win), 96, "the DPI of a prefix left as it is")
    # The fixture gives its controls no font; a button shows "&Ask" as "Ask".
    ask = d.named(win, "AskButton")
    shown = d.textsize(ask)
    check_equal(shown.default_font, True, "a button without a font measured in the default one")
    d.settext(ask, "Ask")
    check_equal(d.textsize(ask), shown, '"&Ask" measured as the "Ask" it shows')
    d.settext(ask, "&Ask")

    # Ctrl must reach the accelerator table, and be up again for the next
    # key: Shift+V then M types "Vm" only if each modifier went up in time.
    d.key(win, "Ctrl+K")
    wait_until(lambda: d.text(status) == "ready accelerator", 5, "Ctrl+K to fire the accelerator")
    d.key(note, "Shift+V")
    d.key(note, "M")
    wait_until(lambda: d.text(note) == "Vm", 5, 'typed text "Vm"')
    d.command(win, 202)
    wait_until(lambda: d.text(status) == "ready accelerator command", 5, "the posted command")
    expect_driver_error("disabled", d.click, d.named(win, "LockedButton"))

    s.log.info("a message box: read, refused behind it, answered")
    d.click(ask)
    box = d.dialog(10)
    check_equal((box.caption, box.text, box.buttons),
                ("Velmora fixture", "Save the class list?\nChanges are kept until you close.", ["Yes", "No"]),
                "the message box")
    check_equal(d.owner(box.hwnd), win, "owner of the message box")
    check_equal(d.enabled(win), False, "the fixture's window under its message box")
    expect_driver_error("disabled", d.click, ask)
    check_png(s.screenshot(f"{s.name}-dialog"))
    check_png(s.screenshot_window(f"{s.name}-dialog-window", box.hwnd))
    check_equal(d.press(box, "No"), True, "the box went after No")
    check_equal(fixture.wait(15), 7, "fixture's exit code (IDNO)")
