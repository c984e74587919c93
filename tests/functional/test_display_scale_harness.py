#!/usr/bin/env python3
"""The harness at a display scale: a session at 144 DPI, whose windows report
144, a control's caption measured in the control's own font (inside the
console's process), and the rectangles that place a control inside its
parent's client area."""

from harness import Session, check_equal, wait_until
from teacher import close_console, start_console


def inside(inner, outer):
    return (outer.left <= inner.left <= inner.right <= outer.right
            and outer.top <= inner.top <= inner.bottom <= outer.bottom)


with Session(dpi=144) as s:
    console, main = start_console(s)
    d = s.driver
    check_equal(d.dpi(main), 144, "the console's DPI")

    d.key(main, "F1")
    about = d.wait("TFAbout", timeout=10)
    check_equal(d.dpi(about), 144, "the about box's DPI")
    ok = d.named(about, "BOK")
    caption = d.textsize(ok)
    check_equal(caption.default_font, False, "OK measured in the font the button reports")
    width, height = d.client(ok)
    if not (0 < caption.width <= width and 0 < caption.height <= height):
        raise AssertionError(f"OK needs {caption}, its button has {width}x{height}")
    longer = d.textsize(d.named(main, "LWait"))
    if longer.width <= caption.width:
        raise AssertionError(f"the wait label's long text measures {longer}, OK {caption}")
    if not inside(d.rect(ok), d.client_screen(about)):
        raise AssertionError(f"OK at {d.rect(ok)} lies outside the about box's client area {d.client_screen(about)}")

    d.key(about, "Esc")
    wait_until(lambda: d.find("TFAbout") is None, timeout=10, what="the about box closed")
    close_console(s, console, main)
