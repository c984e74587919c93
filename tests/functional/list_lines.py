"""The console's list of computers as the teacher sees it, read from the
pixels of a screenshot: a roster with a line in every state, the pupils
that bring it online, and the checks of how each line is drawn (its check
box, its text colour, and the focused line's cream background and fuchsia
frame) at the display scale the list shows at."""
import subprocess

from scaled_forms import scaled_edge

ITEM_HEIGHT = 18  # design pixels; the check box column is as wide as a line is high
CHECK_BOX = 13  # design pixels, but never more than the line leaves for it

RED, BLUE, BLACK = (255, 0, 0), (0, 0, 255), (0, 0, 0)
CREAM, FUCHSIA = (255, 251, 240), (255, 0, 255)
WHITE = (255, 255, 255)

ROSTER = [
    # roster line, whether its pupil connects, text colour while connected, after it went
    ("OFF01;;-1;0;;", False, RED, RED),
    ("OFF02;;0;0;http://old.test/;", False, RED, RED),
    ("PC01;;0;-1;;", True, BLACK, BLACK),
    ("PC02;;-1;-1;;", True, BLUE, RED),
    ("PC03;;-1;0;;", True, BLUE, BLUE),
    ("PC04;;0;0;http://lesson.test/;", True, BLACK, RED),
]
ONLINE_COLOURS = [online for _, _, online, _ in ROSTER]
OFFLINE_COLOURS = [offline for *_, offline in ROSTER]


def roster_bytes():
    return "".join(line + "\r\n" for line, *_ in ROSTER).encode("ascii")


def roster_names():
    return [line.split(";")[0] for line, *_ in ROSTER]


def state_line(roster_line):
    """The last line a pupil of that roster entry receives when it comes
    back to the state the roster holds for it."""
    _, _, _, disabled, web, _ = roster_line.split(";")
    return "SAFEWEB" if web else "FWSTART" if disabled == "-1" else "FWSTOP"


def connect_roster(pupils, classroom, attributes=None):
    """Brings every roster pupil that connects online, each from its own
    loopback address, and waits until each has its state back; attributes:
    {name: {attribute: value}} for the simulator."""
    for n, (line, connects, *_) in enumerate(ROSTER):
        if connects:
            name = line.split(";")[0]
            pupils.add(name, f"127.0.{classroom}.{n + 1}", **(attributes or {}).get(name, {}))
            pupils.connect(name)
    wait_states(pupils)


def wait_states(pupils):
    for line, connects, *_ in ROSTER:
        if connects:
            pupils.wait_received(line.split(";")[0], state_line(line))


def pixels(png):
    """Rows of (r, g, b) of a PNG, by ImageMagick."""
    ppm = subprocess.run(["convert", str(png), "-depth", "8", "ppm:-"], check=True, capture_output=True,
                         timeout=30).stdout
    header = ppm.split(maxsplit=4)  # P6, width, height, maximum, data
    width, height, data = int(header[1]), int(header[2]), header[4]
    return [[tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]


class ListLook:
    """The list's client area in a screenshot (left, top, width in the
    image's pixels) and its lines at a display scale."""

    def __init__(self, left, top, width, dpi):
        self.left, self.top, self.width = left, top, width
        self.item_height = scaled_edge(ITEM_HEIGHT, dpi)
        self.box = min(scaled_edge(CHECK_BOX, dpi), self.item_height - 2)

    def rows(self, image, index):
        return image[self.top + index * self.item_height:self.top + (index + 1) * self.item_height]

    def text_colours(self, image, index):
        """Every colour right of the check box column of a line."""
        return {c for row in self.rows(image, index) for c in row[self.left + self.item_height:self.left + self.width]}

    def frame_closed(self, image, index):
        """The line's first and last rows are fuchsia right of the check box column."""
        rows = self.rows(image, index)
        span = range(self.left + self.item_height, self.left + self.width)
        return all(rows[y][x] == FUCHSIA for y in (0, -1) for x in span)

    def check_box(self, image, index):
        """The check box column of a line: the bounds of what is not the
        list's white, relative to the line (left, top, right, bottom), and
        whether the box holds a mark; None when nothing is drawn."""
        inked = [(x, y) for y, row in enumerate(self.rows(image, index))
                 for x, c in enumerate(row[self.left:self.left + self.item_height]) if c != WHITE]
        if not inked:
            return None
        xs, ys = [x for x, _ in inked], [y for _, y in inked]
        left, top, right, bottom = min(xs), min(ys), max(xs) + 1, max(ys) + 1
        # The mark crosses the middle of the box, which its frame, however
        # thick the scale draws it, leaves empty.
        quarter = (right - left) / 4
        middle = [self.rows(image, index)[y][self.left + x] for x, y in inked
                  if left + quarter <= x < right - quarter and top + quarter <= y < bottom - quarter]
        return (left, top, right, bottom), any(max(c) < 0x60 for c in middle)

    def wrong_lines(self, image, names, colours, focused, checks):
        """What is drawn wrongly, line by line: the text colour of its state
        alone, cream and a closed fuchsia frame only on the focused line, a
        check box of the scaled size centred in its column, marked when
        ticked."""
        wrong = []
        offset = (self.item_height - self.box) // 2
        want_box = (offset, offset, offset + self.box, offset + self.box)
        for i, (name, colour, checked) in enumerate(zip(names, colours, checks)):
            seen = self.text_colours(image, i)
            is_focused = i == focused
            if colour not in seen or ({RED, BLUE, BLACK} - {colour}) & seen:
                wrong.append(f"{name}: text colours {sorted(seen & {RED, BLUE, BLACK})}, expected {colour}")
            if (CREAM in seen) != is_focused or (FUCHSIA in seen) != is_focused:
                wrong.append(f"{name}: cream {CREAM in seen}, fuchsia {FUCHSIA in seen}, focused {is_focused}")
            elif is_focused and not self.frame_closed(image, i):
                wrong.append(f"{name}: the focus frame is not the line's first and last row")
            box = self.check_box(image, i)
            if box is None or any(abs(g - w) > 1 for g, w in zip(box[0], want_box)) or box[1] != checked:
                wrong.append(f"{name}: check box (bounds, marked) {box}, expected {want_box}, {checked}")
        return wrong
