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


def literal(text):
    """Text for ImageMagick's labels, which would read % as an escape."""
    return text.replace("%", "%%")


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
                        "-pointsize", "15", "label:" + literal(text), "-bordercolor", "white",
                        "-border", "0x6", path], check=True)
        self.parts.append(path)

    def montage(self, tiles, columns, geometry="+6+4"):
        """tiles: list of (image path, label)."""
        self.n += 1
        path = os.path.join(self.tmp, f"m{self.n:03}.png")
        args = ["montage", "-font", FONT, "-pointsize", "10", "-background", "white"]
        for p, label in tiles:
            args += ["-label", literal(label), p]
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
           (14, "Control panel"), (21, "Classroom screens"), (16, "Language")]
MENU = [(3, "Reboot"), (2, "Shutdown"), (7, "Wake up"), (8, "Sleep"), (None, None), (4, "Logoff")]


def mock_panel(sheet, pct, pictures):
    """A rough stand-in for the window's right-hand panel and its popup menu
    at a display scale, to judge the command pictures of that scale at their
    real size beside text of that scale."""
    def p(v):
        return round(v * pct / 100)
    size = pictures[0].width
    base = os.path.join(sheet.tmp, f"panel{pct}.png")
    draw = ["convert", "-size", f"{p(460)}x{p(300)}", "xc:white", "-fill", "#f0f0f0", "-stroke", "#a0a0a0",
            "-draw", f"rectangle 0,0 {p(213)},{p(293)}"]
    buttons = [(idx, caption, p(2 + (n % 2) * 104), p(2 + (n // 2) * 48))
               for n, (idx, caption) in enumerate(BUTTONS)]
    for _, _, x, y in buttons:
        draw += ["-fill", "#f0f0f0", "-stroke", "#adadad",
                 "-draw", f"roundrectangle {x + p(1)},{y + p(1)} {x + p(102)},{y + p(46)} 2,2"]
    draw += ["-fill", "white", "-stroke", "#979797", "-draw", f"rectangle {p(240)},{p(10)} {p(420)},{p(148)}",
             "-stroke", "none", "-font", FONT, "-pointsize", str(11 * pct / 100), "-fill", "black",
             "-gravity", "northwest"]
    for _, caption, x, y in buttons:
        draw += ["-annotate", f"+{x + p(52 - len(caption) * 3)}+{y + p(34)}", caption]
    for n, (idx, caption) in enumerate(MENU):
        y = p(14 + n * 22)
        if idx is None:
            draw += ["-stroke", "#d0d0d0", "-draw", f"line {p(270)},{y + p(10)} {p(416)},{y + p(10)}",
                     "-stroke", "none"]
        else:
            draw += ["-annotate", f"+{p(276)}+{y + p(3)}", caption]
    draw.append(base)
    subprocess.run(draw, check=True)
    img = R.load_png(base)
    for idx, _, x, y in buttons:
        img.over(pictures[idx], x + p(52) - size // 2, y + (p(34) - size) // 2)
    for n, (idx, _) in enumerate(MENU):
        if idx is not None:
            img.over(pictures[idx], p(250), p(14 + n * 22) + (p(22) - size) // 2)
    return sheet.save(img)


def side_by_side(images, factor, greys=GREYS, gap=4):
    """The same picture at every scale, left to right, each enlarged by the
    same whole factor, one row per background."""
    width = sum(im.width for im in images) * factor + gap * (len(images) - 1)
    height = max(im.height for im in images) * factor
    out = R.Image(width, height * len(greys) + gap * (len(greys) - 1))
    for row, grey in enumerate(greys):
        x = 0
        for im in images:
            out.over(tile(im, factor, grey), x, row * (height + gap))
            x += im.width * factor + gap
    return out


def main():
    src, out = sys.argv[1], sys.argv[2]
    names = [m for m, _ in make_artwork.COMMANDS]
    pcts = make_artwork.SCALES
    sets = {stem: [frames_of(os.path.join(src, f"{stem}{size}.bmp"), size) for size in make_artwork.scaled(base)]
            for stem, (base, _) in make_artwork.SETS.items()}
    scales = " / ".join(f"{pct} %" for pct in pcts)
    with tempfile.TemporaryDirectory() as tmp:
        s = Sheet(tmp)

        commands = sets["commands"]
        sizes = " / ".join(str(c[0].width) for c in commands)
        s.heading(f"Command pictures at {scales} ({sizes} px), all enlarged x3, on the two panel greys")
        s.montage([(s.save(side_by_side([c[i] for c in commands], 3)), f"{i} {name}")
                   for i, name in enumerate(names)], 4)

        s.heading("In place, actual size: the command buttons and the control panel menu at each scale")
        for pct, c in zip(pcts, commands):
            s.montage([(mock_panel(s, pct, c), f"{pct} %")], 1)

        s.heading(f"Actual size: the command strips at {scales}, top to bottom")
        s.montage([(s.save(tile(R.hstrip(c), 1, GREYS[0])), "") for c in commands], 1, "+4+2")

        s.heading(f"Waiting animation, played 0..8..0, at {scales}, top to bottom (x2)")
        for frames in sets["wait"]:
            s.montage([(s.save(tile(f, 2, GREYS[i % 2])), f"frame {i}") for i, f in enumerate(frames)], 9)

        s.heading(f"Language flags (x2) and close glyph (x3) at {scales}")
        flags, close = sets["flags"], sets["close"]
        s.montage([(s.save(side_by_side([f[0] for f in flags], 2)), "0 English"),
                   (s.save(side_by_side([f[1] for f in flags], 2)), "1 Czech"),
                   (s.save(side_by_side([c[0] for c in close], 3, (GREYS[0], (0, 0, 0)))),
                    "close, on grey and on black")], 3)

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
