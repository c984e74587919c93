"""Velmora's own drawings, as SVG source rendered by librsvg.

Everything Tango has no picture for is drawn here in Tango's palette and
manner (gradient fill, darker keyline, soft top highlight), so that it sits
beside the theme's own icons. Geometry is written per pixel size rather
than scaled from one master: at 9 to 16 pixels a line only looks sharp when
it lies on the pixel grid, so each size has its own coordinates.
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


# --- padlock -------------------------------------------------------------------

# Per icon size: canvas, body rectangle (x, y, w, h of its keyline), shackle
# leg centres, arc centre height when closed, band width (a dark keyline on
# both sides of a light metal core), how far an open shackle rises.
_PADLOCK = {
    16: dict(w=11, h=14, body=(0.5, 8.5, 10, 5), legs=(2.5, 8.5), yc=6.5, band=3, core=1,
             rise=2, radius=1,
             keyhole='<rect x="5" y="10" width="1" height="2" fill="#5c3c00"/>'),
    32: dict(w=14, h=23, body=(0.5, 14.5, 13, 8), legs=(3, 11), yc=10, band=4, core=2,
             rise=4, radius=1.5,
             keyhole='<circle cx="7" cy="17.5" r="1.5" fill="#5c3c00"/>'
                     '<rect x="6" y="17.5" width="2" height="3" fill="#5c3c00"/>'),
}


def padlock(size, opened):
    """A gold padlock; opened, the shackle is lifted and its right leg free
    of the body, which is what tells the two apart at 16 pixels."""
    p = _PADLOCK[size]
    lx, rx = p["legs"]
    r = (rx - lx) / 2
    bx, by, bw, bh = p["body"]
    lift = p["rise"] if opened else 0
    yc = p["yc"] - lift
    right_end = by - lift - 0.5 if opened else by + 0.5
    shackle = f"M{lx},{by + 0.5} V{yc} A{r},{r} 0 0 1 {rx},{yc} V{right_end}"
    defs = vgrad("body", (0, "#fffbd6"), (0.45, BUTTER[0]), (1, "#d7b800"))
    body = (
        f'<path d="{shackle}" fill="none" stroke="{ALUMINIUM[4]}" stroke-width="{p["band"]}"/>'
        f'<path d="{shackle}" fill="none" stroke="{ALUMINIUM[1]}" stroke-width="{p["core"]}"/>'
        f'<rect x="{bx}" y="{by}" width="{bw}" height="{bh}" rx="{p["radius"]}" '
        f'fill="url(#body)" stroke="#8f6f00" stroke-width="1"/>'
        f'<rect x="{bx + 1}" y="{by + 1}" width="{bw - 2}" height="{bh - 2}" rx="{max(p["radius"] - 1, 0)}" '
        f'fill="none" stroke="#ffffff" stroke-opacity="0.55" stroke-width="1"/>'
        + p["keyhole"])
    return svg(p["w"], p["h"], body, defs)


# --- round badges --------------------------------------------------------------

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
    d = 9 if size == 16 else 16
    defs, body = _disc(d, ((0, CHAMELEON[0]), (1, CHAMELEON[2])), "#3a7404")
    if size == 16:
        tick, w = "M2.2,4.7 L3.9,6.4 L6.9,2.9", 1.5
    else:
        tick, w = "M4,8.4 L7,11.3 L12.2,5", 2.6
    body += (f'<path d="{tick}" fill="none" stroke="#2a5703" stroke-opacity="0.45" '
             f'stroke-width="{w + 1}" stroke-linecap="round" stroke-linejoin="round"/>'
             f'<path d="{tick}" fill="none" stroke="#ffffff" stroke-width="{w}" '
             f'stroke-linecap="round" stroke-linejoin="round"/>')
    return svg(d, d, body, defs)


def minus_badge(size):
    """Red disc with a white bar: 'remove'."""
    d = 9 if size == 16 else 16
    defs, body = _disc(d, ((0, SCARLET[0]), (1, SCARLET[2])), "#820000")
    if size == 16:
        body += '<rect x="2" y="3.5" width="5" height="2" fill="#ffffff"/>'
    else:
        body += '<rect x="3.5" y="6.5" width="9" height="3" rx="0.5" fill="#ffffff"/>'
    return svg(d, d, body, defs)


def prohibit_badge(size):
    """The red 'not allowed' sign: a ring with a diagonal bar."""
    d = 10 if size == 16 else 17
    c = d / 2
    ring = 2 if size == 16 else 2.6
    r = c - ring / 2 - (0 if size == 16 else 0.5)
    k = r * math.sqrt(0.5)
    keyline = "" if size == 16 else (
        f'<circle cx="{c}" cy="{c}" r="{c - 0.5}" fill="none" stroke="#820000" stroke-width="1"/>')
    defs = vgrad("red", (0, SCARLET[0]), (1, SCARLET[1]))
    body = (f'<circle cx="{c}" cy="{c}" r="{r}" fill="#ffffff"/>'
            f'<line x1="{c - k}" y1="{c - k}" x2="{c + k}" y2="{c + k}" stroke="url(#red)" '
            f'stroke-width="{ring}"/>'
            f'<circle cx="{c}" cy="{c}" r="{r}" fill="none" stroke="{SCARLET[1]}" stroke-width="{ring}"/>'
            + keyline)
    return svg(d, d, body, defs)


def shield_badge(size):
    """A blue shield with a white tick: 'protected'."""
    if size == 16:
        w, h = 9, 10
        outline = "M0.5,1.5 L4.5,0.5 L8.5,1.5 L8.5,4.5 C8.5,7 6.5,8.5 4.5,9.5 C2.5,8.5 0.5,7 0.5,4.5 Z"
        half = "M4.5,1 L4.5,9 C6,8.2 8,6.8 8,4.5 L8,2 Z"
        tick, tw = "M2.4,4.8 L4,6.4 L6.7,3.2", 1.4
    else:
        w, h = 15, 17
        outline = ("M0.5,2.5 L7.5,0.5 L14.5,2.5 L14.5,7.5 C14.5,12 11,14.5 7.5,16.5 "
                   "C4,14.5 0.5,12 0.5,7.5 Z")
        half = "M7.5,1.2 L7.5,15.6 C10.5,13.9 13.8,11.7 13.8,7.5 L13.8,3 Z"
        tick, tw = "M4,8.2 L6.6,10.8 L11.2,5.4", 2.4
    defs = vgrad("sh", (0, SKY[0]), (1, SKY[1])) + vgrad("shd", (0, SKY[1]), (1, SKY[2]))
    body = (f'<path d="{outline}" fill="url(#sh)" stroke="{SKY[2]}" stroke-linejoin="round"/>'
            f'<path d="{half}" fill="url(#shd)" fill-opacity="0.7"/>'
            f'<path d="{tick}" fill="none" stroke="#ffffff" stroke-width="{tw}" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')
    return svg(w, h, body, defs)


# --- whole command pictures ------------------------------------------------------

def power(size):
    """Red power button: shut the computer down."""
    d = size if size == 16 else size - 2  # Tango leaves a pixel of air at 32
    defs, body = _disc(d, ((0, "#f25c5c"), (0.5, SCARLET[1]), (1, SCARLET[2])), "#7a0000", "pw")
    c = d / 2
    if size == 16:
        r, w, top, mid = 3.6, 1.6, 3.2, 7.6
    else:
        r, w, top, mid = 6.8, 2.6, 5.8, 14
    a = math.radians(40)
    x0, y0 = c - r * math.sin(a), c + 0.5 - r * math.cos(a)
    x1 = c + r * math.sin(a)
    glyph = (f"M{x0:.2f},{y0:.2f} A{r},{r} 0 1 0 {x1:.2f},{y0:.2f} "
             f"M{c},{top} L{c},{mid}")
    body += (f'<path d="{glyph}" fill="none" stroke="#5a0000" stroke-opacity="0.5" '
             f'stroke-width="{w + 1}" stroke-linecap="round" transform="translate(0,0.5)"/>'
             f'<path d="{glyph}" fill="none" stroke="#ffffff" stroke-width="{w}" stroke-linecap="round"/>')
    off = (size - d) / 2
    return svg(size, size, f'<g transform="translate({off},{off})">{body}</g>', defs)


def moon(size):
    """A crescent moon and two stars: put the computer to sleep."""
    defs = vgrad("mn", (0, "#fff6a6"), (0.5, BUTTER[0]), (1, BUTTER[1]), x1=0.2, y1=0, x2=0.8, y2=1)
    if size == 16:
        crescent = "M9.5,1.5 A6.5,6.5 0 1 0 14.5,11.5 A5.3,5.3 0 0 1 9.5,1.5 Z"
        stars = [(12.5, 3.5, 1.6)]
        kw = 1
    else:
        crescent = "M18.5,2.5 A13,13 0 1 0 29.5,22.5 A10.5,10.5 0 0 1 18.5,2.5 Z"
        stars = [(24.5, 6.5, 3), (28.5, 13.5, 2)]
        kw = 1
    body = f'<path d="{crescent}" fill="url(#mn)" stroke="{BUTTER[2]}" stroke-width="{kw}" stroke-linejoin="round"/>'
    for sx, sy, sr in stars:
        pts = []
        for i in range(8):
            rr = sr if i % 2 == 0 else sr * 0.38
            ang = math.pi / 4 * i
            pts.append(f"{sx + rr * math.sin(ang):.2f},{sy - rr * math.cos(ang):.2f}")
        body += f'<polygon points="{" ".join(pts)}" fill="{BUTTER[0]}" stroke="{BUTTER[2]}" stroke-width="0.6"/>'
    return svg(size, size, body, defs)


def checklist(size, states, swap=False):
    """Check boxes of a list, each followed by a line of text, or by a blue
    two-way arrow when the picture means 'invert'."""
    if size == 16:
        box, pitch, y0, line_x, line_w, line_h = 6, 8, 1, 9, (6, 6), 2
        tick, tick_w = ((1.8, 3.6), (3.2, 5.2), (6.4, 1.4)), 1.5
    else:
        box, pitch, y0, line_x, line_w, line_h = 8, 10, 1, 12, (19, 14, 17), 3
        tick, tick_w = ((2.3, 4.8), (4.3, 7), (8.2, 1.8)), 2
    defs = vgrad("bx", (0, "#ffffff"), (1, ALUMINIUM[1]))
    body = ""
    for i, on in enumerate(states):
        y = y0 + i * pitch
        body += (f'<rect x="0.5" y="{y + 0.5}" width="{box}" height="{box}" fill="url(#bx)" '
                 f'stroke="{ALUMINIUM[4]}"/>')
        if on:
            pts = " L".join(f"{tx},{y + ty}" for tx, ty in tick)
            body += (f'<path d="M{pts}" fill="none" stroke="{CHAMELEON[2]}" stroke-width="{tick_w}" '
                     f'stroke-linecap="round" stroke-linejoin="round"/>')
        if not swap:
            ly = y + (box + 1 - line_h) / 2
            body += (f'<rect x="{line_x}" y="{ly}" width="{line_w[i % len(line_w)]}" '
                     f'height="{line_h}" fill="{ALUMINIUM[3]}"/>')
    if swap:
        if size == 16:
            x, top, bot, head, sw = 12, 0, 16, 3.5, 2
        else:
            x, top, bot, head, sw = 21, 1, 31, 6, 3
        arrow = (f"M{x - head},{top + head} L{x},{top} L{x + head},{top + head} "
                 f"L{x + sw / 2},{top + head} L{x + sw / 2},{bot - head} L{x + head},{bot - head} "
                 f"L{x},{bot} L{x - head},{bot - head} L{x - sw / 2},{bot - head} "
                 f"L{x - sw / 2},{top + head} Z")
        body += (f'<path d="{arrow}" fill="{SKY[1]}" stroke="{SKY[2]}" stroke-width="{0.6 if size == 16 else 1}" '
                 f'stroke-linejoin="round"/>')
    return svg(size, size, body, defs)


def screen_grid(size):
    """The classroom overview: a wall of four small screens, each glass a
    different colour so that it reads as several pupils at once."""
    glasses = (SKY, CHAMELEON, BUTTER, SCARLET)
    if size == 16:
        cells = [(0.5 + 8 * c, 1.5 + 8 * r) for r in range(2) for c in range(2)]
        width, height, radius, stand = 6, 5, 0.5, None
    else:
        cells = [(1.5 + 16 * c, 2.5 + 15 * r) for r in range(2) for c in range(2)]
        width, height, radius, stand = 13, 9, 1, (5, 2)
    defs = "".join(vgrad(f"g{i}", (0, g[0]), (1, g[2])) for i, g in enumerate(glasses))
    body = ""
    for i, (x, y) in enumerate(cells):
        if stand:
            sw, sh = stand
            body += (f'<rect x="{x - 0.5 + (width + 1 - sw) / 2}" y="{y + height + 0.5}" width="{sw}" '
                     f'height="{sh}" fill="{ALUMINIUM[4]}"/>')
        body += (f'<rect x="{x}" y="{y}" width="{width}" height="{height}" rx="{radius}" '
                 f'fill="url(#g{i})" stroke="{ALUMINIUM[5]}"/>')
        body += (f'<rect x="{x + 1}" y="{y + 1}" width="{width - 2}" height="{max(1, (height - 2) // 2)}" '
                 f'fill="#ffffff" fill-opacity="0.3"/>')
    return svg(size, size, body, defs)


def close_glyph():
    """The remote viewer's close button: a white cross on a red tile, legible
    over any pupil's screen."""
    defs = vgrad("cl", (0, "#f06a6a"), (0.5, SCARLET[1]), (1, SCARLET[2]))
    body = ('<rect x="0.5" y="0.5" width="15" height="15" rx="2.5" fill="url(#cl)" stroke="#7a0000"/>'
            '<rect x="1.5" y="1.5" width="13" height="6" rx="1.5" fill="#ffffff" fill-opacity="0.22"/>'
            '<path d="M5,5 L11,11 M11,5 L5,11" stroke="#5a0000" stroke-opacity="0.5" stroke-width="3.2" '
            'stroke-linecap="round" transform="translate(0,0.5)"/>'
            '<path d="M5,5 L11,11 M11,5 L5,11" stroke="#ffffff" stroke-width="2.2" stroke-linecap="round"/>')
    return svg(16, 16, body, defs)


# --- flags ---------------------------------------------------------------------------

def _flag_frame(inner, x, y, w, h):
    """A flag cut to an icon: keyline, soft shading and a drop shadow."""
    defs = (vgrad("shade", (0, "#ffffff", 0.35), (0.5, "#ffffff", 0), (1, "#000000", 0.18))
            + f'<clipPath id="fc"><rect x="{x}" y="{y}" width="{w}" height="{h}"/></clipPath>')
    body = (f'<rect x="{x + 0.5}" y="{y + 1.5}" width="{w}" height="{h}" fill="#000000" fill-opacity="0.18"/>'
            f'<g clip-path="url(#fc)">{inner}</g>'
            f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="url(#shade)"/>'
            f'<rect x="{x + 0.5}" y="{y + 0.5}" width="{w - 1}" height="{h - 1}" fill="none" '
            f'stroke="#000000" stroke-opacity="0.45"/>')
    return defs, body


FLAG_BOX = (2, 7, 28, 19)  # x, y, width, height inside the 32-pixel cell


def flag_english():
    """The Union Jack, drawn on its own 60 x 30 grid and fitted to the box."""
    x, y, w, h = FLAG_BOX
    sx, sy = w / 60, h / 30
    t = f'transform="translate({x},{y}) scale({sx},{sy})"'
    inner = (f'<g {t}>'
             '<clipPath id="uk"><path d="M30,15 h30 v15 z v15 h-30 z h-30 v-15 z v-15 h30 z"/></clipPath>'
             '<rect width="60" height="30" fill="#012169"/>'
             '<path d="M0,0 L60,30 M60,0 L0,30" stroke="#ffffff" stroke-width="6"/>'
             '<path d="M0,0 L60,30 M60,0 L0,30" clip-path="url(#uk)" stroke="#c8102e" stroke-width="4"/>'
             '<path d="M30,0 v30 M0,15 h60" stroke="#ffffff" stroke-width="10"/>'
             '<path d="M30,0 v30 M0,15 h60" stroke="#c8102e" stroke-width="6"/>'
             '</g>')
    defs, body = _flag_frame(inner, x, y, w, h)
    return svg(32, 32, body, defs)


def flag_czech():
    x, y, w, h = FLAG_BOX
    inner = (f'<rect x="{x}" y="{y}" width="{w}" height="{h / 2}" fill="#ffffff"/>'
             f'<rect x="{x}" y="{y + h / 2}" width="{w}" height="{h / 2}" fill="#d7141a"/>'
             f'<path d="M{x},{y} L{x + w / 2},{y + h / 2} L{x},{y + h} Z" fill="#11457e"/>')
    defs, body = _flag_frame(inner, x, y, w, h)
    return svg(32, 32, body, defs)


# --- wait animation ------------------------------------------------------------------

def wait_waves(phase):
    """Signal arcs fanning out above a small monitor, for 0 <= phase <= 1.

    Phase 0 shows none, 1 shows all three at full strength; in between each
    arc fades in after the one inside it. Because the frames are played
    forwards and then backwards, the picture swells and ebbs like a radio
    beacon instead of jumping back to empty."""
    cx, cy = 16, 17.5  # just above the middle of the monitor's top edge
    radii = (4.5, 9, 13.5)
    body = ""
    for i, r in enumerate(radii):
        a = min(max(phase * 3.2 - i * 0.95, 0.0), 1.0)
        if a <= 0:
            continue
        a = a * a * (3 - 2 * a)  # ease in and out
        x0, y0 = cx + r * math.cos(math.radians(-135)), cy + r * math.sin(math.radians(-135))
        x1, y1 = cx + r * math.cos(math.radians(-45)), cy + r * math.sin(math.radians(-45))
        path = f"M{x0:.2f},{y0:.2f} A{r},{r} 0 0 1 {x1:.2f},{y1:.2f}"
        body += (f'<path d="{path}" fill="none" stroke="{SKY[2]}" stroke-opacity="{a:.3f}" '
                 f'stroke-width="2.8" stroke-linecap="round"/>'
                 f'<path d="{path}" fill="none" stroke="{SKY[0]}" stroke-opacity="{a:.3f}" '
                 f'stroke-width="1.2" stroke-linecap="round"/>')
    return svg(32, 32, body)
