"""Small RGBA raster toolkit for the artwork generator.

Images are kept with straight (not premultiplied) alpha, 8 bits per channel,
top row first. Decoding and SVG rendering are delegated to ImageMagick and
rsvg-convert; compositing and the Windows file formats (BMP strips, ICO) are
done here, byte by byte, because the exact header layout is what decides
whether LoadImageW and the image list keep the alpha channel.
"""

import shutil
import struct
import subprocess
import sys
import zlib


def _need(tool, package):
    if shutil.which(tool) is None:
        sys.exit(f"artwork: '{tool}' not found; install the Debian package {package}")


class Image:
    def __init__(self, width, height, data=None):
        self.width = width
        self.height = height
        self.data = bytearray(data) if data is not None else bytearray(width * height * 4)
        if len(self.data) != width * height * 4:
            raise ValueError("pixel data does not match the size")

    def copy(self):
        return Image(self.width, self.height, self.data)

    def pixel(self, x, y):
        i = (y * self.width + x) * 4
        return tuple(self.data[i:i + 4])

    def put(self, x, y, rgba):
        i = (y * self.width + x) * 4
        self.data[i:i + 4] = bytes(rgba)

    def crop(self, x0, y0, w, h):
        out = Image(w, h)
        for y in range(h):
            s = ((y0 + y) * self.width + x0) * 4
            out.data[y * w * 4:(y + 1) * w * 4] = self.data[s:s + w * 4]
        return out

    def over(self, src, dx=0, dy=0, opacity=1.0):
        """Porter-Duff 'source over' of src placed at (dx, dy), in place."""
        for sy in range(src.height):
            y = dy + sy
            if not 0 <= y < self.height:
                continue
            for sx in range(src.width):
                x = dx + sx
                if not 0 <= x < self.width:
                    continue
                si = (sy * src.width + sx) * 4
                sa = src.data[si + 3] / 255.0 * opacity
                if sa <= 0:
                    continue
                di = (y * self.width + x) * 4
                da = self.data[di + 3] / 255.0
                oa = sa + da * (1 - sa)
                for c in range(3):
                    sc = src.data[si + c]
                    dc = self.data[di + c]
                    self.data[di + c] = _clamp((sc * sa + dc * da * (1 - sa)) / oa)
                self.data[di + 3] = _clamp(oa * 255)
        return self

    def erase(self, mask, dx=0, dy=0, strength=1.0):
        """Cut the alpha of mask (placed at dx, dy) out of this image: 'destination out'."""
        for my in range(mask.height):
            y = dy + my
            if not 0 <= y < self.height:
                continue
            for mx in range(mask.width):
                x = dx + mx
                if not 0 <= x < self.width:
                    continue
                ma = mask.data[(my * mask.width + mx) * 4 + 3] / 255.0 * strength
                di = (y * self.width + x) * 4 + 3
                self.data[di] = _clamp(self.data[di] * (1 - ma))
        return self

    def halo(self, radius=1, strength=1.0):
        """A mask that is this image's alpha grown by `radius` pixels (a
        keyline), used to cut a clean gap around a badge before placing it."""
        w, h = self.width, self.height
        out = Image(w + 2 * radius, h + 2 * radius)
        for y in range(out.height):
            for x in range(out.width):
                best = 0
                for oy in range(-radius, radius + 1):
                    for ox in range(-radius, radius + 1):
                        if ox * ox + oy * oy > radius * radius + radius:
                            continue
                        sx, sy = x - radius + ox, y - radius + oy
                        if 0 <= sx < w and 0 <= sy < h:
                            a = self.data[(sy * w + sx) * 4 + 3]
                            if a > best:
                                best = a
                out.data[(y * out.width + x) * 4 + 3] = _clamp(best * strength)
        return out

    def greyscale(self, amount=1.0):
        out = self.copy()
        for i in range(0, len(out.data), 4):
            r, g, b = out.data[i:i + 3]
            lum = 0.299 * r + 0.587 * g + 0.114 * b
            for c in range(3):
                out.data[i + c] = _clamp(out.data[i + c] * (1 - amount) + lum * amount)
        return out

    def on_background(self, rgb):
        """Flattened onto an opaque colour (what a panel shows)."""
        out = Image(self.width, self.height)
        for i in range(0, len(self.data), 4):
            a = self.data[i + 3] / 255.0
            for c in range(3):
                out.data[i + c] = _clamp(self.data[i + c] * a + rgb[c] * (1 - a))
            out.data[i + 3] = 255
        return out

    def scaled_nearest(self, factor):
        out = Image(self.width * factor, self.height * factor)
        for y in range(out.height):
            for x in range(out.width):
                out.put(x, y, self.pixel(x // factor, y // factor))
        return out


def _clamp(v):
    v = int(round(v))
    return 0 if v < 0 else 255 if v > 255 else v


def hstrip(images):
    """Frames side by side, left to right, as an image list wants them."""
    h = images[0].height
    if any(im.height != h for im in images):
        raise ValueError("frames of a strip differ in height")
    out = Image(sum(im.width for im in images), h)
    x = 0
    for im in images:
        for y in range(h):
            out.data[(y * out.width + x) * 4:(y * out.width + x + im.width) * 4] = \
                im.data[y * im.width * 4:(y + 1) * im.width * 4]
        x += im.width
    return out


# --- reading -----------------------------------------------------------------

def load_png(path):
    """Any image file ImageMagick reads, as 8-bit straight RGBA."""
    _need("convert", "imagemagick")
    size = subprocess.run(["identify", "-format", "%w %h", path + "[0]"],
                          check=True, capture_output=True, text=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", path + "[0]", "-alpha", "on", "-depth", "8", "rgba:-"],
                         check=True, capture_output=True).stdout
    return Image(w, h, raw)


def render_svg(svg_text, width, height):
    """Renders SVG source at an exact pixel size with librsvg."""
    _need("rsvg-convert", "librsvg2-bin")
    png = subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-f", "png"],
                         input=svg_text.encode("utf-8"), check=True, capture_output=True).stdout
    return decode_png(png)


def decode_png(png):
    """Decoder for the 8-bit RGBA, non-interlaced PNG files that rsvg writes."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, hdr = 8, b"", None
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            hdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    w, h, depth, ctype, _, _, interlace = hdr
    if (depth, ctype, interlace) != (8, 6, 0):
        raise ValueError("only 8-bit RGBA non-interlaced PNG is expected here")
    raw = zlib.decompress(idat)
    stride = w * 4
    out = bytearray(h * stride)
    prev = bytearray(stride)
    p = 0
    for y in range(h):
        f = raw[p]
        line = bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pr = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + pr) & 255
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return Image(w, h, out)


def encode_png(img):
    raw = b"".join(b"\0" + bytes(img.data[y * img.width * 4:(y + 1) * img.width * 4])
                   for y in range(img.height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + \
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", img.width, img.height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


# --- Windows formats ---------------------------------------------------------

def _bgra_bottom_up(img):
    rows = []
    for y in range(img.height - 1, -1, -1):
        row = bytearray(img.width * 4)
        for x in range(img.width):
            i = (y * img.width + x) * 4
            r, g, b, a = img.data[i:i + 4]
            if a == 0:
                r = g = b = 0  # keep invisible pixels clean for any path that ignores alpha
            row[x * 4:x * 4 + 4] = bytes((b, g, r, a))
        rows.append(bytes(row))
    return b"".join(rows)


def encode_bmp(img):
    """32 bits per pixel, BITMAPINFOHEADER, BI_RGB, bottom-up, straight alpha
    in the fourth byte. This is the variant that both LoadImageW (with
    LR_CREATEDIBSECTION) and windres pass through untouched, and that a
    32-bit image list takes as per-pixel alpha."""
    pixels = _bgra_bottom_up(img)
    info = struct.pack("<IiiHHIIiiII", 40, img.width, img.height, 1, 32, 0,
                       len(pixels), 3780, 3780, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def decode_bmp(blob):
    """Reads back exactly what encode_bmp writes, refusing anything else, so
    that the preview shows the shipped bytes and not an intermediate."""
    magic, _, _, _, offset = struct.unpack("<2sIHHI", blob[:14])
    size, w, h, planes, bits, comp = struct.unpack("<IiiHHI", blob[14:34])
    if magic != b"BM" or size != 40 or planes != 1 or bits != 32 or comp != 0 or h <= 0:
        raise ValueError("not a bottom-up 32-bit BI_RGB bitmap")
    img = Image(w, h)
    for y in range(h):
        src = offset + (h - 1 - y) * w * 4
        for x in range(w):
            b, g, r, a = blob[src + x * 4:src + x * 4 + 4]
            img.put(x, y, (r, g, b, a))
    return img


def encode_ico(images):
    """An icon file from square images. Entries up to 64 pixels are 32-bit
    DIBs with an AND mask (what every Windows version reads); the 256-pixel
    entry is PNG-compressed, as Windows Vista and later (and Wine) expect."""
    entries, blobs = [], []
    for img in sorted(images, key=lambda im: im.width):
        if img.width >= 256:
            blob = encode_png(img)
        else:
            xor = _bgra_bottom_up(img)
            mask_stride = ((img.width + 31) // 32) * 4
            mask = bytearray(mask_stride * img.height)
            for y in range(img.height):
                for x in range(img.width):
                    if img.pixel(x, img.height - 1 - y)[3] == 0:
                        mask[y * mask_stride + x // 8] |= 0x80 >> (x % 8)
            info = struct.pack("<IiiHHIIiiII", 40, img.width, img.height * 2, 1, 32, 0,
                               len(xor) + len(mask), 0, 0, 0, 0)
            blob = info + xor + bytes(mask)
        dim = 0 if img.width >= 256 else img.width
        entries.append((dim, dim, blob))
        blobs.append(blob)
    offset = 6 + 16 * len(entries)
    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    for w, h, blob in entries:
        out += struct.pack("<BBBBHHII", w, h, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for blob in blobs:
        out += blob
    return bytes(out)


def decode_ico(blob):
    """The images of an icon written by encode_ico, smallest first."""
    _, kind, count = struct.unpack("<HHH", blob[:6])
    if kind != 1:
        raise ValueError("not an icon file")
    out = []
    for n in range(count):
        w, h, _, _, _, bits, size, offset = struct.unpack("<BBBBHHII", blob[6 + 16 * n:22 + 16 * n])
        data = blob[offset:offset + size]
        if data[:8] == b"\x89PNG\r\n\x1a\n":
            out.append(decode_png(data))
            continue
        w = w or 256
        if bits != 32:
            raise ValueError("icon entry is not 32-bit")
        img = Image(w, w)
        for y in range(w):
            src = 40 + (w - 1 - y) * w * 4
            for x in range(w):
                b, g, r, a = data[src + x * 4:src + x * 4 + 4]
                img.put(x, y, (r, g, b, a))
        out.append(img)
    return out
