"""Velmora's own drawings, as SVG source rendered by librsvg.

Everything Tango has no picture for is drawn here in Tango's palette and
manner (gradient fill, darker keyline, soft top highlight), so that it sits
beside the theme's own icons.

Every drawing takes the pixel size it is drawn at and works out its geometry
for that size; none is a larger or smaller copy of another. At 9 to 32
pixels a straight line only looks sharp when it lies on the pixel grid, so
measures are put on whole pixels after scaling: edges of filled shapes on
pixel edges, 1-pixel keylines on pixel centres (half a pixel inside the
edge). Measures of the command pictures were chosen by eye at 16 and 32
pixels and follow the straight line through both at other sizes (tuned());
small pictures need relatively larger badges and heavier strokes than a
plain enlargement would give. Curves and diagonals cannot be snapped and
fall where they fall.
"""

import math

# Tango palette
BUTTER = ("#fce94f", "#edd400", "#c4a000")
CHAMELEON = ("#8ae234", "#73d216", "#4e9a06")
SKY = ("#729fcf", "#3465a4", "#204a87")
SCARLET = ("#ef2929", "#cc0000", "#a40000")
ALUMINIUM = ("#eeeeec", "#d3d7cf", "#babdb6", "#888a85", "#555753", "#2e3436")


def svg(width, height, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}"><defs>{defs}</defs>{body}</svg>')


def vgrad(gid, *stops, x1=0, y1=0, x2=0, y2=1):
    """A gradient over the bounding box, top to bottom unless told."""
    s = "".join(f'<stop offset="{o}" stop-color="{c}" stop-opacity="{a}"/>'
                for o, c, a in ((st + (1,))[:3] for st in stops))
    return f'<linearGradient id="{gid}" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">{s}</linearGradient>'


# --- the pixel grid --------------------------------------------------------------

def whole(v):
    """The nearest whole pixel, halves up (round() would send every other
    half down, and a drawing would lean one way at one size and the other
    way at the next)."""
    return math.floor(v + 0.5)


def centre(v):
    """The centre of the pixel v falls in: where a 1-pixel line is sharp."""
    return math.floor(v) + 0.5


def odd(v):
    """The odd whole number nearest v (upwards on a tie), for shapes whose
    middle must lie on a pixel centre."""
    return 2 * math.floor(v / 2) + 1


def tuned(size, at16, at32):
    """A measure chosen by eye at 16 and at 32 pixels, on the straight line
    through both at any other size."""
    return at16 + (at32 - at16) * (size - 16) / 16


def points(pairs, w, h):
    """A polyline from fractions of a w by h box."""
    return " L".join(f"{fx * w:.2f},{fy * h:.2f}" for fx, fy in pairs)


# --- padlock -------------------------------------------------------------------

def padlock(size, opened):
    """A gold padlock, as wide as its body; opened, the shackle is lifted
    and its right leg free of the body, which is what tells the two apart
    at 16 pixels. Badge of a command picture of `size` pixels."""
    band = whole(tuned(size, 3, 4))  # shackle: dark keyline, light core, dark keyline
    w = whole(tuned(size, 11, 14))
    body_h = whole(tuned(size, 6, 9))
    rise = whole(tuned(size, 2, 4))
    # Legs half a band plus a pixel in from the sides: on a pixel centre for
    # an odd band, on a pixel edge for an even one, either way sharp.
    lx = band / 2 + 1
    rx = w - lx
    r = (rx - lx) / 2
    yc_closed = rise + r + band / 2  # an opened shackle touches the top
    top = whole(yc_closed + tuned(size, 1.5, 4))  # the body's top edge
    h = top + body_h
    yc = yc_closed - (rise if opened else 0)
    right_end = top - rise if opened else top + 1
    shackle = f"M{lx},{top + 1} V{yc} A{r},{r} 0 0 1 {rx},{yc} V{right_end}"
    radius = tuned(size, 1, 1.5)
    # The keyhole's slot is as many pixels wide as centres it exactly.
    slot_w = 1 if w % 2 else 2
    slot_y, slot_h = top + whole(body_h / 3), whole(body_h / 3)
    keyhole = f'<rect x="{(w - slot_w) / 2}" y="{slot_y}" width="{slot_w}" height="{slot_h}" fill="#5c3c00"/>'
    if body_h >= 8:
        keyhole += f'<circle cx="{w / 2}" cy="{slot_y + 0.5}" r="{slot_w * 0.75}" fill="#5c3c00"/>'
    defs = vgrad("body", (0, "#fffbd6"), (0.45, BUTTER[0]), (1, "#d7b800"))
    body = (
        f'<path d="{shackle}" fill="none" stroke="{ALUMINIUM[4]}" stroke-width="{band}"/>'
        f'<path d="{shackle}" fill="none" stroke="{ALUMINIUM[1]}" stroke-width="{band - 2}"/>'
        f'<rect x="0.5" y="{top + 0.5}" width="{w - 1}" height="{body_h - 1}" rx="{radius}" '
        f'fill="url(#body)" stroke="#8f6f00" stroke-width="1"/>'
        f'<rect x="1.5" y="{top + 1.5}" width="{w - 3}" height="{body_h - 3}" rx="{max(radius - 1, 0)}" '
        f'fill="none" stroke="#ffffff" stroke-opacity="0.55" stroke-width="1"/>'
        + keyhole)
    return svg(w, h, body, defs)


# --- round badges --------------------------------------------------------------

def _badge_diameter(size):
    return whole(tuned(size, 9, 16))


def _disc(d, fill_stops, keyline, gid="disc"):
    """A round button of diameter d with a keyline and a top highlight."""
    c = d / 2
    defs = (vgrad(gid, *fill_stops)
            + vgrad(gid + "hl", (0, "#ffffff", 0.75), (1, "#ffffff", 0)))
    hl_r = c - 1.5
    body = (f'<circle cx="{c}" cy="{c}" r="{c - 0.5}" fill="url(#{gid})" stroke="{keyline}"/>'
            f'<ellipse cx="{c}" cy="{c - hl_r * 0.42}" rx="{hl_r * 0.78}" ry="{hl_r * 0.55}" '
            f'fill="url(#{gid}hl)"/>')
    return defs, body


def check_badge(size):
    """Green disc with a white tick: 'allowed'."""
    d = _badge_diameter(size)
    defs, body = _disc(d, ((0, CHAMELEON[0]), (1, CHAMELEON[2])), "#3a7404")
    tick = "M" + points(((0.247, 0.524), (0.435, 0.709), (0.765, 0.317)), d, d)
    w = d * 0.165
    body += (f'<path d="{tick}" fill="none" stroke="#2a5703" stroke-opacity="0.45" '
             f'stroke-width="{w + 1}" stroke-linecap="round" stroke-linejoin="round"/>'
             f'<path d="{tick}" fill="none" stroke="#ffffff" stroke-width="{w}" '
             f'stroke-linecap="round" stroke-linejoin="round"/>')
    return svg(d, d, body, defs)


def minus_badge(size):
    """Red disc with a white bar: 'remove'. The bar's edges are kept on
    whole pixels; where that puts it half a pixel off the middle, nobody sees
    it, while a bar smeared over an extra row reads as grey."""
    d = _badge_diameter(size)
    defs, body = _disc(d, ((0, SCARLET[0]), (1, SCARLET[2])), "#820000")
    bw, bh = whole(d * 0.56), whole(d * 0.2)
    body += (f'<rect x="{(d - bw) // 2}" y="{(d - bh) // 2}" width="{bw}" height="{bh}" '
             f'rx="{tuned(size, 0, 0.5)}" fill="#ffffff"/>')
    return svg(d, d, body, defs)


def prohibit_badge(size):
    """The red 'not allowed' sign: a ring with a diagonal bar. A pixel larger
    than the other badges, because a ring is lighter than a disc."""
    d = whole(tuned(size, 10, 17))
    c = d / 2
    ring = tuned(size, 2, 2.6)
    keyline = d >= 14  # below that the ring itself is all there is room for
    r = c - ring / 2 - (0.5 if keyline else 0)
    k = r * math.sqrt(0.5)
    defs = vgrad("red", (0, SCARLET[0]), (1, SCARLET[1]))
    body = (f'<circle cx="{c}" cy="{c}" r="{r}" fill="#ffffff"/>'
            f'<line x1="{c - k}" y1="{c - k}" x2="{c + k}" y2="{c + k}" stroke="url(#red)" '
            f'stroke-width="{ring}"/>'
            f'<circle cx="{c}" cy="{c}" r="{r}" fill="none" stroke="{SCARLET[1]}" stroke-width="{ring}"/>')
    if keyline:
        body += f'<circle cx="{c}" cy="{c}" r="{c - 0.5}" fill="none" stroke="#820000" stroke-width="1"/>'
    return svg(d, d, body, defs)


def shield_badge(size):
    """A blue shield with a white tick: 'protected'. Its width is odd, so
    that the point at the top and bottom lies on a pixel centre."""
    w, h = odd(tuned(size, 9, 15)), whole(tuned(size, 10, 17))
    left, right, mid, bottom = 0.5, w - 0.5, w / 2, h - 0.5
    shoulder, side = whole(h * 0.12) + 0.5, h * 0.44
    outline = (f"M{left},{shoulder} L{mid},0.5 L{right},{shoulder} L{right},{side} "
               f"C{right},{h * 0.7:.2f} {w * 0.73:.2f},{h * 0.85:.2f} {mid},{bottom} "
               f"C{w * 0.27:.2f},{h * 0.85:.2f} {left},{h * 0.7:.2f} {left},{side} Z")
    inner = w - 1.1
    half = (f"M{mid},{h * 0.08:.2f} L{mid},{h * 0.91:.2f} "
            f"C{w * 0.68:.2f},{h * 0.82:.2f} {inner},{h * 0.68:.2f} {inner},{side} "
            f"L{inner},{h * 0.19:.2f} Z")
    tick = "M" + points(((0.267, 0.48), (0.442, 0.638), (0.745, 0.32)), w, h)
    defs = vgrad("sh", (0, SKY[0]), (1, SKY[1])) + vgrad("shd", (0, SKY[1]), (1, SKY[2]))
    body = (f'<path d="{outline}" fill="url(#sh)" stroke="{SKY[2]}" stroke-linejoin="round"/>'
            f'<path d="{half}" fill="url(#shd)" fill-opacity="0.7"/>'
            f'<path d="{tick}" fill="none" stroke="#ffffff" stroke-width="{tuned(size, 1.4, 2.4)}" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')
    return svg(w, h, body, defs)


# --- whole command pictures ------------------------------------------------------

def power(size):
    """Red power button: shut the computer down."""
    margin = whole(tuned(size, 0, 1))  # Tango leaves a pixel of air from 24 up
    d = size - 2 * margin
    defs, body = _disc(d, ((0, "#f25c5c"), (0.5, SCARLET[1]), (1, SCARLET[2])), "#7a0000", "pw")
    c = d / 2
    # An even stroke on the disc's middle, which is a pixel edge: the
    # upright bar stays sharp.
    w = 2 * whole(tuned(size, 1.6, 2.6) / 2)
    r, top, mid = d * 0.226, d * 0.197, d * 0.47
    a = math.radians(40)
    x0, y0 = c - r * math.sin(a), c + 0.5 - r * math.cos(a)
    x1 = c + r * math.sin(a)
    glyph = (f"M{x0:.2f},{y0:.2f} A{r:.2f},{r:.2f} 0 1 0 {x1:.2f},{y0:.2f} "
             f"M{c},{top:.2f} L{c},{mid:.2f}")
    body += (f'<path d="{glyph}" fill="none" stroke="#5a0000" stroke-opacity="0.5" '
             f'stroke-width="{w + 1}" stroke-linecap="round" transform="translate(0,0.5)"/>'
             f'<path d="{glyph}" fill="none" stroke="#ffffff" stroke-width="{w}" stroke-linecap="round"/>')
    return svg(size, size, f'<g transform="translate({margin},{margin})">{body}</g>', defs)


def _star(x, y, r):
    """A four-pointed twinkle; its points are sharp on a pixel centre."""
    pts = []
    for i in range(8):
        rr = r if i % 2 == 0 else r * 0.38
        ang = math.pi / 4 * i
        pts.append(f"{x + rr * math.sin(ang):.2f},{y - rr * math.cos(ang):.2f}")
    return f'<polygon points="{" ".join(pts)}" fill="{BUTTER[0]}" stroke="{BUTTER[2]}" stroke-width="0.6"/>'


def moon(size):
    """A crescent moon and a star, two from 24 pixels up: put the computer
    to sleep."""
    def t(a, b):
        return round(tuned(size, a, b), 2)
    defs = vgrad("mn", (0, "#fff6a6"), (0.5, BUTTER[0]), (1, BUTTER[1]), x1=0.2, y1=0, x2=0.8, y2=1)
    start = f"{t(9.5, 18.5)},{t(1.5, 2.5)}"
    crescent = (f"M{start} A{t(6.5, 13)},{t(6.5, 13)} 0 1 0 {t(14.5, 29.5)},{t(11.5, 22.5)} "
                f"A{t(5.3, 10.5)},{t(5.3, 10.5)} 0 0 1 {start} Z")
    body = (f'<path d="{crescent}" fill="url(#mn)" stroke="{BUTTER[2]}" stroke-width="1" '
            f'stroke-linejoin="round"/>')
    body += _star(centre(tuned(size, 12.5, 24.5)), centre(tuned(size, 3.5, 6.5)), tuned(size, 1.6, 3))
    if size >= 24:
        body += _star(centre(size * 0.89), centre(size * 0.42), size / 16)
    return svg(size, size, body, defs)


def checklist(size, marks, swap=False):
    """Check boxes of a list, ticked where `marks` says, each followed by a
    line of text, or by a blue two-way arrow when the picture means
    'invert'. Three rows once each can have 8 pixels, else two."""
    rows = 3 if size // 3 >= 8 else 2
    pitch = min(size // rows, whole(tuned(size, 8, 10)))
    box = pitch - 2  # inside the keyline; a pixel between boxes
    y0 = 1
    defs = vgrad("bx", (0, "#ffffff"), (1, ALUMINIUM[1]))
    tick = ((0.3, 0.6), (0.535, 0.87), (1.05, 0.23))
    line_x, line_h = box + 1 + whole(pitch * 0.25), whole(pitch * 0.28)
    room = size - 1 - line_x
    body = ""
    for i, on in enumerate(marks[:rows]):
        y = y0 + i * pitch
        body += (f'<rect x="0.5" y="{y + 0.5}" width="{box}" height="{box}" fill="url(#bx)" '
                 f'stroke="{ALUMINIUM[4]}"/>')
        if on:
            pts = " L".join(f"{fx * box:.2f},{y + fy * box:.2f}" for fx, fy in tick)
            body += (f'<path d="M{pts}" fill="none" stroke="{CHAMELEON[2]}" stroke-width="{box / 4}" '
                     f'stroke-linecap="round" stroke-linejoin="round"/>')
        if not swap:
            # ragged, like lines of text; two short lines would read as dashes
            length = room if rows == 2 else whole(room * (1, 0.74, 0.9)[i])
            body += (f'<rect x="{line_x}" y="{y + (box + 1 - line_h) // 2}" width="{length}" '
                     f'height="{line_h}" fill="{ALUMINIUM[3]}"/>')
    if swap:
        body += _two_way_arrow(size, box + 1)
    return svg(size, size, body, defs)


def _two_way_arrow(size, left):
    """An upright arrow with a head at both ends, in the room right of `left`."""
    x = whole((left + size) / 2)
    top = whole(tuned(size, 0, 1))
    bot = size - top
    head = tuned(size, 3.5, 6)
    # Either the shaft's edges lie on pixel edges under a faint keyline
    # (small sizes, where a full keyline would swamp it), or an odd shaft
    # puts them on pixel centres, where a 1-pixel keyline is sharp.
    shaft, keyline = (odd(size / 10), 1) if size >= 24 else (2, 0.6)
    s = shaft / 2
    arrow = (f"M{x - head},{top + head} L{x},{top} L{x + head},{top + head} "
             f"L{x + s},{top + head} L{x + s},{bot - head} L{x + head},{bot - head} "
             f"L{x},{bot} L{x - head},{bot - head} L{x - s},{bot - head} "
             f"L{x - s},{top + head} Z")
    return (f'<path d="{arrow}" fill="{SKY[1]}" stroke="{SKY[2]}" '
            f'stroke-width="{keyline}" stroke-linejoin="round"/>')


def screen_grid(size):
    """The classroom overview: a wall of four small screens, each glass a
    different colour so that it reads as several pupils at once."""
    glasses = (SKY, CHAMELEON, BUTTER, SCARLET)
    x0, y0 = whole(tuned(size, 0, 1)), whole(tuned(size, 1, 2))
    pitch_x, pitch_y = size // 2, whole(tuned(size, 8, 15))
    w, h = pitch_x - 1 - x0, whole(tuned(size, 6, 10))  # outer, keyline included
    stand_h = whole(tuned(size, 0, 2))
    stand_w = whole(w * 0.36)
    radius = tuned(size, 0.5, 1)
    defs = "".join(vgrad(f"g{i}", (0, g[0]), (1, g[2])) for i, g in enumerate(glasses))
    body = ""
    for i in range(4):
        x, y = x0 + pitch_x * (i % 2), y0 + pitch_y * (i // 2)
        if stand_h:
            body += (f'<rect x="{x + (w - stand_w) // 2}" y="{y + h}" width="{stand_w}" '
                     f'height="{stand_h}" fill="{ALUMINIUM[4]}"/>')
        body += (f'<rect x="{x + 0.5}" y="{y + 0.5}" width="{w - 1}" height="{h - 1}" rx="{radius}" '
                 f'fill="url(#g{i})" stroke="{ALUMINIUM[5]}"/>')
        body += (f'<rect x="{x + 1}" y="{y + 1}" width="{w - 2}" height="{max(1, (h - 2) // 2)}" '
                 f'fill="#ffffff" fill-opacity="0.3"/>')
    return svg(size, size, body, defs)


def close_glyph(size):
    """The remote viewer's close button: a white cross on a red tile, legible
    over any pupil's screen."""
    k = size / 16
    c, arm = size / 2, 3 * k
    cross = f"M{c - arm},{c - arm} L{c + arm},{c + arm} M{c + arm},{c - arm} L{c - arm},{c + arm}"
    defs = vgrad("cl", (0, "#f06a6a"), (0.5, SCARLET[1]), (1, SCARLET[2]))
    body = (f'<rect x="0.5" y="0.5" width="{size - 1}" height="{size - 1}" rx="{2.5 * k}" '
            f'fill="url(#cl)" stroke="#7a0000"/>'
            f'<rect x="1" y="1" width="{size - 2}" height="{whole(6 * k)}" rx="{1.5 * k}" '
            f'fill="#ffffff" fill-opacity="0.22"/>'
            f'<path d="{cross}" stroke="#5a0000" stroke-opacity="0.5" stroke-width="{3.2 * k}" '
            f'stroke-linecap="round" transform="translate(0,{0.5 * k})"/>'
            f'<path d="{cross}" stroke="#ffffff" stroke-width="{2.2 * k}" stroke-linecap="round"/>')
    return svg(size, size, body, defs)


# --- flags ---------------------------------------------------------------------------

def _flag_box(size):
    """x, y, width, height of the flag in a square cell: 28 by 19 at 32
    pixels, a little low to leave room for its shadow."""
    x = whole(size / 16)
    w = size - 2 * x
    h = whole(w * 19 / 28)
    return x, (size - h + 1) // 2, w, h


def _flag(size, inner):
    """A flag cut to an icon: keyline, soft shading and a drop shadow.
    `inner` draws the cloth into a box: inner(x, y, w, h)."""
    x, y, w, h = _flag_box(size)
    k = size / 32
    defs = (vgrad("shade", (0, "#ffffff", 0.35), (0.5, "#ffffff", 0), (1, "#000000", 0.18))
            + f'<clipPath id="fc"><rect x="{x}" y="{y}" width="{w}" height="{h}"/></clipPath>')
    body = (f'<rect x="{x + 0.5 * k}" y="{y + 1.5 * k}" width="{w}" height="{h}" fill="#000000" '
            f'fill-opacity="0.18"/>'
            f'<g clip-path="url(#fc)">{inner(x, y, w, h)}</g>'
            f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="url(#shade)"/>'
            f'<rect x="{x + 0.5}" y="{y + 0.5}" width="{w - 1}" height="{h - 1}" fill="none" '
            f'stroke="#000000" stroke-opacity="0.45"/>')
    return svg(size, size, body, defs)


def _union_jack(x, y, w, h):
    """Drawn on its own 60 x 30 grid and fitted to the box."""
    return (f'<g transform="translate({x},{y}) scale({w / 60},{h / 30})">'
            '<clipPath id="uk"><path d="M30,15 h30 v15 z v15 h-30 z h-30 v-15 z v-15 h30 z"/></clipPath>'
            '<rect width="60" height="30" fill="#012169"/>'
            '<path d="M0,0 L60,30 M60,0 L0,30" stroke="#ffffff" stroke-width="6"/>'
            '<path d="M0,0 L60,30 M60,0 L0,30" clip-path="url(#uk)" stroke="#c8102e" stroke-width="4"/>'
            '<path d="M30,0 v30 M0,15 h60" stroke="#ffffff" stroke-width="10"/>'
            '<path d="M30,0 v30 M0,15 h60" stroke="#c8102e" stroke-width="6"/>'
            '</g>')


def _czech_cloth(x, y, w, h):
    white = whole(h / 2)  # the border between white and red on a pixel edge
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{white}" fill="#ffffff"/>'
            f'<rect x="{x}" y="{y + white}" width="{w}" height="{h - white}" fill="#d7141a"/>'
            f'<path d="M{x},{y} L{x + w / 2},{y + h / 2} L{x},{y + h} Z" fill="#11457e"/>')


def flag_english(size):
    return _flag(size, _union_jack)


def flag_czech(size):
    return _flag(size, _czech_cloth)


# --- wait animation ------------------------------------------------------------------

def wait_waves(size, phase):
    """Signal arcs fanning out above a small monitor, for 0 <= phase <= 1.

    Phase 0 shows none, 1 shows all three at full strength; in between each
    arc fades in after the one inside it. Because the frames are played
    forwards and then backwards, the picture swells and ebbs like a radio
    beacon instead of jumping back to empty."""
    k = size / 32
    cx, cy = size / 2, 17.5 * k  # just above the middle of the monitor's top edge
    body = ""
    for i, r in enumerate((4.5 * k, 9 * k, 13.5 * k)):
        a = min(max(phase * 3.2 - i * 0.95, 0.0), 1.0)
        if a <= 0:
            continue
        a = a * a * (3 - 2 * a)  # ease in and out
        x0, y0 = cx + r * math.cos(math.radians(-135)), cy + r * math.sin(math.radians(-135))
        x1, y1 = cx + r * math.cos(math.radians(-45)), cy + r * math.sin(math.radians(-45))
        path = f"M{x0:.2f},{y0:.2f} A{r},{r} 0 0 1 {x1:.2f},{y1:.2f}"
        body += (f'<path d="{path}" fill="none" stroke="{SKY[2]}" stroke-opacity="{a:.3f}" '
                 f'stroke-width="{2.8 * k}" stroke-linecap="round"/>'
                 f'<path d="{path}" fill="none" stroke="{SKY[0]}" stroke-opacity="{a:.3f}" '
                 f'stroke-width="{1.2 * k}" stroke-linecap="round"/>')
    return svg(size, size, body)
