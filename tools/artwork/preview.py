#!/usr/bin/env python3
"""Contact sheet of the generated artwork, for a person to look at.

Reads the files exactly as shipped (the BMP strips and icons), so what the
sheet shows is what the programs load. Pixels are enlarged without
smoothing, on the two panel greys the programs draw them on.

    preview.py ARTWORK_DIR OUT.png
"""

import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_artwork  # noqa: E402
import raster as R  # noqa: E402

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
GREYS = ((0xF0, 0xF0, 0xF0), (0xD4, 0xD0, 0xC8))


def frames_of(path, cell):
    with open(path, "rb") as f:
        strip = R.decode_bmp(f.read())
    return [strip.crop(i * cell, 0, cell, cell) for i in range(strip.width // cell)]


def tile(img, factor, grey):
    return img.on_background(grey).scaled_nearest(factor)


class Sheet:
    def __init__(self, tmp):
        self.tmp = tmp
        self.parts = []
        self.n = 0

    def save(self, img):
        self.n += 1
        path = os.path.join(self.tmp, f"p{self.n:03}.png")
        with open(path, "wb") as f:
            f.write(R.encode_png(img))
        return path

    def heading(self, text):
        self.n += 1
        path = os.path.join(self.tmp, f"h{self.n:03}.png")
        subprocess.run(["convert", "-background", "white", "-fill", "#2e3436", "-font", FONT_BOLD,
                        "-pointsize", "15", f"label:{text}", "-bordercolor", "white",
                        "-border", "0x6", path], check=True)
        self.parts.append(path)

    def montage(self, tiles, columns, geometry="+6+4"):
        """tiles: list of (image path, label)."""
        self.n += 1
        path = os.path.join(self.tmp, f"m{self.n:03}.png")
        args = ["montage", "-font", FONT, "-pointsize", "10", "-background", "white"]
        for p, label in tiles:
            args += ["-label", label, p]
        args += ["-tile", f"{columns}x", "-geometry", geometry, path]
        subprocess.run(args, check=True)
        self.parts.append(path)

    def write(self, out):
        subprocess.run(["convert", "-background", "white"] + self.parts +
                       ["-gravity", "west", "-append", "-bordercolor", "white", "-border", "12",
                        out], check=True)


# (picture index, caption) of the buttons, two to a row, and of the menu items
BUTTONS = [(0, "Unlock computer"), (1, "Lock computer"), (9, "Enable internet"),
           (10, "Disable internet"), (11, "Select all"), (20, "Safe web browser"),
           (12, "Select none"), (13, "Invert selection"), (17, "Remote desktop"),
           (14, "Control panel"), (None, None), (16, "Language")]
MENU = [(3, "Reboot"), (2, "Shutdown"), (7, "Wake up"), (8, "Sleep"), (None, None), (4, "Logoff")]


def mock_panel(sheet, c16, c32):
    """A rough stand-in for the window's right-hand panel and its popup menu,
    to judge the pictures at their real size beside text."""
    base = os.path.join(sheet.tmp, "panel.png")
    draw = ["convert", "-size", "460x300", "xc:white", "-fill", "#f0f0f0", "-stroke", "#a0a0a0",
            "-draw", "rectangle 0,0 213,293"]
    for n, (idx, caption) in enumerate(BUTTONS):
        if idx is None:
            continue
        x, y = 2 + (n % 2) * 104, 2 + (n // 2) * 48
        draw += ["-fill", "#f0f0f0", "-stroke", "#adadad", "-draw", f"roundrectangle {x + 1},{y + 1} {x + 102},{y + 46} 2,2"]
    draw += ["-fill", "white", "-stroke", "#979797", "-draw", "rectangle 240,10 420,148", "-stroke", "none"]
    draw += ["-font", FONT, "-pointsize", "11", "-fill", "black"]
    for n, (idx, caption) in enumerate(BUTTONS):
        if idx is None:
            continue
        x, y = 2 + (n % 2) * 104, 2 + (n // 2) * 48
        draw += ["-gravity", "northwest", "-annotate", f"+{x + 52 - len(caption) * 3}+{y + 34}", caption]
    for n, (idx, caption) in enumerate(MENU):
        y = 14 + n * 22
        if idx is None:
            draw += ["-stroke", "#d0d0d0", "-draw", f"line 270,{y + 10} 416,{y + 10}", "-stroke", "none"]
            continue
        draw += ["-annotate", f"+{276}+{y + 3}", caption]
    draw.append(base)
    subprocess.run(draw, check=True)
    img = R.load_png(base)
    for n, (idx, caption) in enumerate(BUTTONS):
        if idx is not None:
            img.over(c32[idx], 2 + (n % 2) * 104 + 36, 2 + (n // 2) * 48 + 2)
    for n, (idx, caption) in enumerate(MENU):
        if idx is not None:
            img.over(c16[idx], 250, 14 + n * 22 + 3)
    return sheet.save(img)


def main():
    src, out = sys.argv[1], sys.argv[2]
    names = [m for m, _ in make_artwork.COMMANDS]
    with tempfile.TemporaryDirectory() as tmp:
        s = Sheet(tmp)

        s.heading("Command pictures: 16 px (x4) and 32 px (x2), on the two panel greys")
        c16 = frames_of(os.path.join(src, "commands16.bmp"), 16)
        c32 = frames_of(os.path.join(src, "commands32.bmp"), 32)
        tiles = []
        for i, (a, b) in enumerate(zip(c16, c32)):
            pair = R.Image(64 * 2 + 4, 64 * 2 + 4)
            pair.over(tile(a, 4, GREYS[0]), 0, 0)
            pair.over(tile(b, 2, GREYS[0]), 68, 0)
            pair.over(tile(a, 4, GREYS[1]), 0, 68)
            pair.over(tile(b, 2, GREYS[1]), 68, 68)
            tiles.append((s.save(pair), f"{i} {names[i]}"))
        s.montage(tiles, 7)

        s.heading("In place, actual size: the command buttons (32 px) and the control panel menu (16 px)")
        s.parts.append(mock_panel(s, c16, c32))

        s.heading("Actual size (x2): 16 px strip, 32 px strip")
        s.montage([(s.save(tile(R.hstrip(c16), 2, GREYS[0])), ""),
                   (s.save(tile(R.hstrip(c32), 2, GREYS[0])), "")], 1, "+4+2")

        s.heading("Waiting animation, played 0..8..0 (x3)")
        w = frames_of(os.path.join(src, "wait32.bmp"), 32)
        s.montage([(s.save(tile(f, 3, GREYS[i % 2])), f"frame {i}") for i, f in enumerate(w)], 9)

        s.heading("Language flags (x3) and close glyph (x4)")
        fl = frames_of(os.path.join(src, "flags32.bmp"), 32)
        cl = frames_of(os.path.join(src, "close16.bmp"), 16)
        s.montage([(s.save(tile(fl[0], 3, GREYS[0])), "0 English"),
                   (s.save(tile(fl[1], 3, GREYS[0])), "1 Czech"),
                   (s.save(tile(fl[0], 3, GREYS[1])), "0 English"),
                   (s.save(tile(fl[1], 3, GREYS[1])), "1 Czech"),
                   (s.save(tile(cl[0], 4, GREYS[0])), "close"),
                   (s.save(tile(cl[0], 4, (0, 0, 0))), "close on black")], 6)

        for ico in ("velmorateacher.ico", "setup.ico"):
            s.heading(f"{ico}: every size at actual size (x2 below 256)")
            with open(os.path.join(src, ico), "rb") as f:
                images = R.decode_ico(f.read())
            small = [im for im in images if im.width < 256]
            s.montage([(s.save(tile(im, 2, GREYS[0])), f"{im.width} px") for im in small], len(small))
            s.montage([(s.save(tile(im, 1, GREYS[0])), f"{im.width} px")
                       for im in images if im.width >= 256], 1)
        s.write(out)


if __name__ == "__main__":
    main()
