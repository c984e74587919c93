#!/usr/bin/env python3
"""Builds every picture the Windows programs carry, into one folder.

Sources are the Tango icon theme (public domain, Debian's tango-icon-theme)
and the drawings in drawings.py. Nothing generated is kept in the
repository; the build runs this script (see cmake/Artwork.cmake).

    make_artwork.py --out DIR [--tango /usr/share/icons/Tango]

Files written, all 32 bits per pixel with straight alpha. Every set of
pictures comes once per display scale (100, 125, 150 and 200 %), each file
drawn at its own pixel size and named by the set's stem and that size:
    commands16/20/24/32.bmp         the 22 command pictures
    wait32/40/48/64.bmp             9 frames of the 'waiting for pupils' animation
    flags32/40/48/64.bmp            language flags: 0 English, 1 Czech
    close16/20/24/32.bmp            close glyph of the full-screen viewer
    velmorateacher.ico, setup.ico   program icons, 16 to 256 px
"""

import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drawings as D  # noqa: E402
import raster as R  # noqa: E402

TANGO = "/usr/share/icons/Tango"

# Display scales, in per cent, that get pictures drawn at their own size.
SCALES = (100, 125, 150, 200)


def scaled(base):
    """The pixel sizes of a picture that is `base` pixels at 100 %."""
    return [base * pct // 100 for pct in SCALES]


def tango(name, size):
    """A Tango icon at `size`. A file the theme has at exactly that size
    (Debian ships 16, 22, 24 and 32) is drawn by hand on the pixel grid and
    sharper than any rendering of the vector source, so it is preferred;
    other sizes are rendered from the vector source."""
    png = f"{TANGO}/{size}x{size}/{name}.png"
    if os.path.exists(png):
        img = R.load_png(png)
        if img.width == size and img.height == size:
            return img
    return tango_svg(name, size)


def tango_svg(name, size):
    path = f"{TANGO}/scalable/{name}.svg"
    if not os.path.exists(path):
        sys.exit(f"artwork: Tango icon '{name}' not found under {TANGO} (package tango-icon-theme)")
    with open(path, encoding="utf-8") as f:
        return R.render_svg(f.read(), size, size)


def own(svg_text):
    """One of our drawings at the size it declares."""
    m = re.match(r'<svg[^>]* width="([\d.]+)" height="([\d.]+)"', svg_text)
    return R.render_svg(svg_text, int(float(m.group(1))), int(float(m.group(2))))


def with_badge(base, mark, gap=1):
    """Places a badge in the bottom-right corner, first clearing a thin gap
    in the picture below so the two stay apart at 16 pixels."""
    out = base.copy()
    x, y = base.width - mark.width, base.height - mark.height
    if gap:
        out.erase(mark.halo(gap), x - gap, y - gap, strength=0.9)
    return out.over(mark, x, y)


# --- command pictures --------------------------------------------------------------

def monitor_lock(size, opened):
    # No gap: the padlock's own dark keylines keep it apart from the screen.
    return with_badge(tango("devices/video-display", size), own(D.padlock(size, opened)), gap=0)


def globe(size):
    return tango("categories/applications-internet", size)


# Index -> (meaning, recipe). The indices are fixed: the actions refer to them.
COMMANDS = [
    ("unlock computer", lambda s: monitor_lock(s, True)),
    ("lock computer", lambda s: monitor_lock(s, False)),
    ("shutdown", lambda s: own(D.power(s))),
    ("reboot", lambda s: tango("actions/view-refresh", s)),
    ("log off", lambda s: tango("actions/system-log-out", s)),
    ("computer", lambda s: tango("devices/computer", s)),
    ("network", lambda s: tango("places/network-workgroup", s)),
    ("wake up", lambda s: tango("status/weather-clear", s)),
    ("sleep", lambda s: own(D.moon(s))),
    ("enable internet", lambda s: with_badge(globe(s), own(D.check_badge(s)))),
    # a greyed globe: the blocked state reads even before the badge does
    ("disable internet", lambda s: with_badge(globe(s).greyscale(0.5), own(D.prohibit_badge(s)))),
    ("select all", lambda s: own(D.checklist(s, (True, True, True)))),
    ("select none", lambda s: own(D.checklist(s, (False, False, False)))),
    ("invert selection", lambda s: own(D.checklist(s, (True, False, True), swap=True))),
    ("control panel", lambda s: tango("categories/preferences-system", s)),
    ("remove computer", lambda s: with_badge(tango("devices/computer", s), own(D.minus_badge(s)))),
    ("language", lambda s: tango("apps/preferences-desktop-locale", s)),
    ("remote desktop", lambda s: tango("apps/preferences-desktop-remote-desktop", s)),
    ("pupils", lambda s: tango("apps/system-users", s)),
    ("terminal", lambda s: tango("apps/utilities-terminal", s)),
    ("safe web browser", lambda s: with_badge(tango("mimetypes/text-html", s), own(D.shield_badge(s)))),
    ("classroom screens", lambda s: own(D.screen_grid(s))),
]


def commands(size):
    return [recipe(size) for _, recipe in COMMANDS]


def wait_frames(size):
    """A monitor sending signal waves. Frame 0 is the monitor alone, frame 8
    has all waves; the program plays 0..8..0, so the waves swell and ebb.
    The monitor is the theme's at half the frame, small enough to leave the
    waves room (and hand-drawn at 16, 24 and 32 pixels)."""
    monitor = tango("devices/video-display", size // 2)
    frames = []
    for n in range(9):
        f = R.Image(size, size)
        f.over(monitor, size // 4, size // 2)
        f.over(own(D.wait_waves(size, n / 8)))
        frames.append(f)
    return frames


def flags(size):
    return [own(D.flag_english(size)), own(D.flag_czech(size))]


def close(size):
    return [own(D.close_glyph(size))]


# Stem -> (size at 100 %, the pictures at a size), each written as
# <stem><size>.bmp for every scale: the programs find the resource by that
# name, and the 100 % size is the one their forms name.
SETS = {
    "commands": (16, commands),
    "wait": (32, wait_frames),
    "flags": (32, flags),
    "close": (16, close),
}


# --- program icons ----------------------------------------------------------------

ICON_SIZES = (16, 20, 24, 32, 40, 48, 64, 256)


def teacher_icon(size):
    """The teacher's monitor with the class in front of it."""
    base = tango("devices/video-display", size)
    people = max(10, round(size * 0.62))
    return with_badge(base, tango_svg("apps/system-users", people), gap=max(1, size // 48))


def setup_icon(size):
    """The installer box carrying the teacher console. Below 32 pixels the
    console would be a smudge, so the box stands alone."""
    base = tango("mimetypes/package-x-generic", size)
    if size < 32:
        return base
    return with_badge(base, teacher_icon(round(size * 0.56)), gap=max(1, size // 48))


# --- checks -----------------------------------------------------------------------

def check_strip(name, frames, min_cover=0.12):
    """A blank or duplicated picture is a build error, not a surprise on screen."""
    seen = {}
    for i, f in enumerate(frames):
        alpha = f.data[3::4]
        cover = sum(1 for a in alpha if a > 127) / len(alpha)
        if cover < min_cover or max(alpha) < 255:
            sys.exit(f"artwork: {name} image {i} is nearly empty ({cover:.0%} covered)")
        key = bytes(f.data)
        if key in seen:
            sys.exit(f"artwork: {name} images {seen[key]} and {i} are identical")
        seen[key] = i


def write(path, blob):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(blob)
    os.replace(tmp, path)


def main():
    global TANGO
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", required=True)
    ap.add_argument("--tango", default=TANGO)
    args = ap.parse_args()
    TANGO = args.tango
    os.makedirs(args.out, exist_ok=True)

    for stem, (base, make) in SETS.items():
        for size in scaled(base):
            name = f"{stem}{size}.bmp"
            frames = make(size)
            check_strip(name, frames)
            write(os.path.join(args.out, name), R.encode_bmp(R.hstrip(frames)))

    for name, make in (("velmorateacher.ico", teacher_icon), ("setup.ico", setup_icon)):
        images = [make(s) for s in ICON_SIZES]
        check_strip(name, images)
        write(os.path.join(args.out, name), R.encode_ico(images))


if __name__ == "__main__":
    main()
