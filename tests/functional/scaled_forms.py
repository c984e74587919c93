"""A shipped window checked against its form at the display scale it shows
at: the form resource gives every control's bounds in pixels at 96 DPI, and
on screen each edge must be that edge scaled (within a pixel per scaled
unit of rounding), every control inside its parent's client area.

Reads the form files of the source tree (the same text the programs carry
as resources); the ui driver finds each control by its name."""
import re
from dataclasses import dataclass, field
from pathlib import Path

from harness import SOURCE_DIR

FORMS = {
    "TFVelmoraTeacher": SOURCE_DIR / "teacher" / "forms" / "TFVelmoraTeacher.form",
    "TFAbout": SOURCE_DIR / "teacher" / "forms" / "TFAbout.form",
    "TFRemoteDesktop": SOURCE_DIR / "teacher" / "forms" / "TFRemoteDesktop.form",
    "TFOverview": SOURCE_DIR / "teacher" / "forms" / "TFOverview.form",
    "TFMain": SOURCE_DIR / "setup" / "forms" / "TFMain.form",
}

# Kinds that are not windows of their own.
COMPONENTS = {"ImageList", "Timer", "ActionList", "Action", "PopupMenu", "MenuItem"}

_WORD = re.compile(r'\s*(\w+)=("(?:[^"\\]|\\.)*"|\S*)')


@dataclass
class Node:
    kind: str
    name: str
    props: dict
    children: list = field(default_factory=list)
    parent: "Node" = None

    def design_bounds(self):
        """(left, top, width, height) at 96 DPI as the form gives them; None
        where the form gives none."""
        if "Bounds" in self.props:
            return tuple(int(v) for v in self.props["Bounds"].split(","))
        keys = ("Left", "Top", "Width", "Height")
        if not any(k in self.props for k in keys):
            return None
        return tuple(int(self.props.get(k, 0)) for k in keys)

    @property
    def placed_by_design(self):
        """Its bounds are the design's, scaled: not aligned, not stretched by
        anchors, not sized by its text or by the program."""
        anchors = set(self.props.get("Anchors", "Left,Top").split(","))
        return (self.props.get("Align", "None") == "None" and anchors == {"Left", "Top"}
                and self.props.get("AutoSize", "true" if self.kind == "Label" else "false") == "false")

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()


def parse_form(text):
    """The root node of a form file."""
    root, stack = None, []
    for line in text.splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        depth = (len(line) - len(line.lstrip(" "))) // 2
        kind, name, rest = (line.strip().split(None, 2) + ["", ""])[:3]
        props = {}
        for key, value in _WORD.findall(rest):
            if value.startswith('"'):
                value = re.sub(r"\\(.)", lambda m: {"n": "\n"}.get(m.group(1), m.group(1)), value[1:-1])
            props[key] = value
        node = Node(kind, name, props)
        if depth == 0:
            root, stack = node, [node]
            continue
        del stack[depth:]
        node.parent = stack[-1]
        stack[-1].children.append(node)
        stack.append(node)
    return root


def form(cls):
    return parse_form(Path(FORMS[cls]).read_text(encoding="utf-8"))


def scaled_edge(design, dpi):
    """An edge at dpi as the programs round it: to the nearest pixel."""
    return int(design * dpi / 96 + 0.5)


def tolerance(dpi):
    """A pixel of rounding per scaled unit."""
    return max(1, -(-dpi // 96))


def check_layout(driver, window, cls, dpi, skip=()):
    """Every control of the window: inside its parent's client area, and
    where the design places it, at its design bounds scaled to dpi. Returns
    the problems found, as text; hidden controls are skipped (a hidden page
    has no size of its own to check)."""
    problems = []
    designed = {node.name: node for node in form(cls).walk()}
    clients = {}  # parent hwnd: its client area on the screen
    for item in driver.tree(window):
        node = designed.get(item.name)
        if node is None or node.parent is None or not item.visible or item.name in skip:
            continue
        if item.parent not in clients:
            clients[item.parent] = driver.client_screen(item.parent)
        area = clients[item.parent]
        left, top = item.rect.left - area.left, item.rect.top - area.top
        right, bottom = item.rect.right - area.left, item.rect.bottom - area.top
        width, height = area.right - area.left, area.bottom - area.top
        if left < 0 or top < 0 or right > width or bottom > height:
            problems.append(f"{node.name} ({left},{top})-({right},{bottom}) leaves its parent's client "
                            f"area {width}x{height} at {dpi} DPI")
        design = node.design_bounds()
        if design is None or not node.placed_by_design:
            continue
        d_left, d_top, d_width, d_height = design
        want = (scaled_edge(d_left, dpi), scaled_edge(d_top, dpi), scaled_edge(d_left + d_width, dpi),
                scaled_edge(d_top + d_height, dpi))
        got = (left, top, right, bottom)
        if any(abs(g - w) > tolerance(dpi) for g, w in zip(got, want)):
            problems.append(f"{node.name} at {got}, designed {design} scales to {want} at {dpi} DPI")
    return problems
