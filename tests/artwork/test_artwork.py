"""The pictures each program's resource script carries, read from the files
it names: every picture set at every display scale under the name the
programs look up (stem + size in pixels), in the bitmap format the image
lists need, and the program icon at every size the windows ask for.

Usage: test_artwork.py velmorateacher.rc setup.rc; exits 1 naming every
fault. Standard library only."""
import re
import struct
import sys

SCALES = (100, 125, 150, 200)

# stem, pictures in the strip, size at 100 %
COMMANDS = ("commands", 22, 16)
WAIT = ("wait", 9, 32)
FLAGS = ("flags", 2, 32)
CLOSE = ("close", 1, 16)
PROGRAMS = ((COMMANDS, WAIT, FLAGS, CLOSE), (FLAGS,))  # teacher, setup

# The title bar's small icon at 16 px and the 32 px icon of the about box
# and setup's header, each at every scale; 256 for the shell's large views.
ICON_SIZES = {16, 20, 24, 32, 40, 48, 64, 256}


def resources(rc):
    """name -> file of every BITMAP and ICON line of a resource script."""
    with open(rc, encoding="utf-8") as f:
        return {m[1]: m[3] for m in re.finditer(r'^(\w+)\s+(BITMAP|ICON)\s+"([^"]+)"', f.read(), re.M)}


def strip_faults(path, count, size):
    """A 32-bit BI_RGB bottom-up bitmap of `count` pictures of size x size,
    left to right, each with an alpha channel in use."""
    with open(path, "rb") as f:
        blob = f.read()
    offset = struct.unpack_from("<I", blob, 10)[0]
    header, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", blob, 14)
    if (blob[:2], header, bits, compression) != (b"BM", 40, 32, 0):
        return [f"{path}: not a 32-bit BI_RGB bitmap with a BITMAPINFOHEADER"]
    if (width, height) != (count * size, size):
        return [f"{path}: {width} x {height} pixels, expected {count * size} x {size}"]
    faults = []
    for n in range(count):
        alpha = [blob[offset + ((y * width) + n * size + x) * 4 + 3] for y in range(size) for x in range(size)]
        if max(alpha) < 255 or min(alpha) == 255:
            faults.append(f"{path}: picture {n} has alpha {min(alpha)}..{max(alpha)}, not a shape on clear ground")
    return faults


def icon_sizes(path):
    """The sizes an icon file's directory lists, each checked against the
    image it points to (a BITMAPINFOHEADER of twice the height, or a PNG)."""
    with open(path, "rb") as f:
        blob = f.read()
    sizes = set()
    for n in range(struct.unpack_from("<H", blob, 4)[0]):
        w, h, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", blob, 6 + 16 * n)
        w, h = w or 256, h or 256
        image = blob[offset:offset + length]
        if image[:8] == b"\x89PNG\r\n\x1a\n":
            stored = struct.unpack_from(">II", image, 16)
        else:
            iw, ih = struct.unpack_from("<ii", image, 4)
            stored = (iw, ih // 2)
        if stored != (w, h):
            raise ValueError(f"{path}: entry {n} lists {w} x {h} but holds {stored[0]} x {stored[1]}")
        sizes.add(w)
    return sizes


def main(rcs):
    faults = []
    for rc, sets in zip(rcs, PROGRAMS):
        named = resources(rc)
        for stem, count, base in sets:
            for pct in SCALES:
                size = base * pct // 100
                name = f"{stem.upper()}{size}"
                if name not in named:
                    faults.append(f"{rc}: no resource {name}")
                else:
                    faults += strip_faults(named[name], count, size)
        missing = ICON_SIZES - icon_sizes(named["MAINICON"])
        if missing:
            faults.append(f"{rc}: MAINICON lacks {sorted(missing)} px")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
