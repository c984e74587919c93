"""Runs real Windows programs under Wine for a functional test and drives them.

A test script does:

    from harness import Session, check_equal
    with Session() as s:
        app = s.start(s.exe("velmorateacher"))
        main = s.driver.wait("TFVelmoraTeacher", timeout=20)
        ...

A Session owns everything the test runs on: a fresh Wine prefix (through
tools/wine-run, which copies the template), a private Xvfb display, Wine's
virtual desktop on it (so screenshots show window frames), the programs the
test starts and one uidriver.exe that answers the test's questions about
windows. Leaving the `with` block ends all of it by process id, then this
prefix's wineserver, then the display; a hard timeout bounds the whole test.
Every step is logged with a timestamp, to stdout and build/artifacts/<test>.log.

Standard library only.
"""

import contextlib
import logging
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from collections import namedtuple
from pathlib import Path

SOURCE_DIR = Path(os.environ.get("VELMORA_SOURCE_DIR") or Path(__file__).resolve().parents[2])
BUILD_DIR = (SOURCE_DIR / os.environ.get("VELMORA_BUILD_DIR", "build/windows")).resolve()
ARTIFACTS_DIR = SOURCE_DIR / "build" / "artifacts"
WINE_RUN = SOURCE_DIR / "tools" / "wine-run"
WINE_DIR = Path(os.environ.get("VELMORA_WINE_DIR") or SOURCE_DIR / "build" / "wine")

log = logging.getLogger("functional")


class HarnessError(Exception):
    """The machinery failed (a program would not start, a call timed out...)."""


class DriverError(HarnessError):
    """uidriver answered "error <reason>"; the reason is in .reason."""

    def __init__(self, line, reason):
        super().__init__(f"uidriver: {line!r} failed: {reason}")
        self.reason = reason


class HardTimeout(HarnessError):
    pass


Rect = namedtuple("Rect", "left top right bottom")
Rect.width = property(lambda r: r.right - r.left)
Rect.height = property(lambda r: r.bottom - r.top)
TextSize = namedtuple("TextSize", "width height default_font")
Node = namedtuple("Node", "hwnd parent cls name visible rect id text")
Dialog = namedtuple("Dialog", "hwnd caption text buttons")


# ---- small helpers for test scripts ------------------------------------------


def check_equal(actual, expected, what="value"):
    if actual != expected:
        raise AssertionError(f"{what}: expected {expected!r}, got {actual!r}")


def wait_until(predicate, timeout=10.0, what="condition", interval=0.05):
    """Polls predicate until it returns a true value, which it returns."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout:g}s waiting for {what}")
        time.sleep(interval)


# ---- the line protocol -----------------------------------------------------------

_ESCAPES = {"n": "\n", "r": "\r", "t": "\t"}


def quote(text):
    out = ['"']
    for ch in str(text):
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20:
            out.append(f"\\x{ord(ch):02x}")
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def split_reply(line, encoding="utf-8"):
    """Splits a reply into words; quoted words come back unescaped, as str
    (their bytes, escaped or not, read in the given encoding)."""
    words, i, n = [], 0, len(line)
    while i < n:
        if line[i] == " ":
            i += 1
            continue
        if line[i] != '"':
            j = line.find(" ", i)
            j = n if j < 0 else j
            words.append(line[i:j])
            i = j
            continue
        i += 1
        buf = bytearray()
        while i < n and line[i] != '"':
            ch = line[i]
            if ch == "\\" and i + 1 < n:
                e = line[i + 1]
                if e == "x":
                    buf.append(int(line[i + 2 : i + 4], 16))
                    i += 4
                    continue
                buf += _ESCAPES.get(e, e).encode()
                i += 2
                continue
            buf += ch.encode(encoding)
            i += 1
        words.append(buf.decode(encoding, "replace"))
        i += 1
    return words


def _hwnd(word):
    return None if word == "none" else int(word, 16)


# Virtual-key codes by name, for Driver.key("Ctrl+S") and the like.
KEYS = {
    "enter": 0x0D, "return": 0x0D, "escape": 0x1B, "esc": 0x1B, "tab": 0x09, "space": 0x20,
    "backspace": 0x08, "delete": 0x2E, "insert": 0x2D, "home": 0x24, "end": 0x23,
    "pageup": 0x21, "pagedown": 0x22, "left": 0x25, "up": 0x26, "right": 0x27, "down": 0x28,
    **{f"f{n}": 0x6F + n for n in range(1, 13)},
}


def parse_key(combo):
    """"Ctrl+Shift+F5" -> (vk, ctrl, alt, shift); an int is a bare key code."""
    if isinstance(combo, int):
        return combo, False, False, False
    *mods, key = combo.split("+")
    mods = {m.strip().lower() for m in mods}
    unknown = mods - {"ctrl", "alt", "shift"}
    if unknown:
        raise ValueError(f"unknown modifier(s) {sorted(unknown)} in {combo!r}")
    key = key.strip()
    vk = KEYS.get(key.lower()) or (ord(key.upper()) if len(key) == 1 else None)
    if vk is None:
        raise ValueError(f"unknown key {key!r} in {combo!r}")
    return vk, "ctrl" in mods, "alt" in mods, "shift" in mods


# ---- processes ---------------------------------------------------------------


class Process:
    """A program the session started; its pid is the Windows program's own."""

    def __init__(self, name, popen):
        self.name = name
        self.popen = popen
        self.pid = popen.pid

    def __repr__(self):
        return f"<{self.name} pid {self.pid}>"

    @property
    def running(self):
        return self.popen.poll() is None

    @property
    def exit_code(self):
        """None while running."""
        return self.popen.poll()

    def wait(self, timeout=30.0):
        """Waits for the program to end and returns its exit code."""
        try:
            code = self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"{self!r} did not end within {timeout:g}s") from None
        log.info("%r ended with exit code %d", self, code)
        return code

    def terminate(self, grace=5.0):
        """Ends the program by its pid: SIGTERM, then SIGKILL after grace."""
        if not self.running:
            return self.popen.returncode
        log.info("terminating %r", self)
        with contextlib.suppress(ProcessLookupError):
            os.kill(self.pid, signal.SIGTERM)
        try:
            return self.popen.wait(grace)
        except subprocess.TimeoutExpired:
            log.warning("%r ignored SIGTERM; killing it", self)
            with contextlib.suppress(ProcessLookupError):
                os.kill(self.pid, signal.SIGKILL)
            return self.popen.wait(grace)


# ---- the ui driver -------------------------------------------------------------


class Driver:
    """One uidriver.exe for the whole test. Window handles are ints.

    Every call has a timeout (never hangs) and raises DriverError naming the
    command when the driver says "error".
    """

    def __init__(self, process):
        self.process = process
        self._replies = queue.Queue()
        self._broken = None
        threading.Thread(target=self._read, name="uidriver-reader", daemon=True).start()

    def _read(self):
        for raw in self.process.popen.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            if line == "ok" or line.startswith(("ok ", "error")):
                self._replies.put(line)
            else:
                log.debug("uidriver said: %s", line)
        self._replies.put(None)

    def call(self, *words, timeout=15.0, raw=False):
        """Sends one command (words already formatted) and returns the reply's
        words after "ok" (with raw, the text after "ok ")."""
        line = " ".join(str(w) for w in words)
        if self._broken:
            raise HarnessError(f"uidriver is unusable ({self._broken}); cannot send {line!r}")
        log.debug("uidriver <- %s", line)
        try:
            self.process.popen.stdin.write(line.encode("utf-8") + b"\n")
            self.process.popen.stdin.flush()
        except OSError as e:
            self._broken = f"write failed: {e}"
            raise HarnessError(f"uidriver: cannot send {line!r}: {e}") from None
        try:
            reply = self._replies.get(timeout=timeout)
        except queue.Empty:
            self._broken = f"no reply to {line!r}"
            raise HarnessError(f"uidriver: no reply to {line!r} within {timeout:g}s") from None
        if reply is None:
            self._broken = "it ended"
            raise HarnessError(f"uidriver ended while answering {line!r}")
        log.debug("uidriver -> %s", reply if len(reply) < 400 else reply[:400] + "...")
        if reply.startswith("error"):
            raise DriverError(line, reply[6:])
        return reply[3:] if raw else split_reply(reply[3:])

    @staticmethod
    def _ms(seconds):
        return str(int(seconds * 1000))

    # windows
    def wait(self, cls, timeout=10.0, title=None):
        """A visible top-level window of the class (and exact title)."""
        args = ["wait", quote(cls), self._ms(timeout)] + ([quote(title)] if title is not None else [])
        return _hwnd(self.call(*args, timeout=timeout + 10)[0])

    def find(self, cls, title=None):
        """A top-level window of the class (visible or not), or None."""
        return _hwnd(self.call("find", quote(cls), *([quote(title)] if title is not None else []))[0])

    def windows(self, cls):
        return [int(w, 16) for w in self.call("windows", quote(cls))]

    def shown(self):
        """{hwnd: class} of every visible top-level window."""
        words = self.call("shown")
        return {int(words[i], 16): words[i + 1] for i in range(0, len(words), 2)}

    def named(self, hwnd, name):
        """The descendant whose VelmoraName is name."""
        return int(self.call("named", f"{hwnd:x}", quote(name))[0], 16)

    def tree(self, hwnd):
        words = self.call("tree", f"{hwnd:x}")
        nodes = []
        for i in range(0, len(words), 12):  # 11 fields, then ";" between items
            w = words[i : i + 11]
            nodes.append(
                Node(int(w[0], 16), int(w[1], 16), w[2], None if w[3] == "-" else w[3], w[4] == "1",
                     Rect(*map(int, w[5:9])), int(w[9]), w[10])
            )
        return nodes

    def text(self, hwnd):
        return self.call("text", f"{hwnd:x}")[0]

    def rect(self, hwnd):
        return Rect(*map(int, self.call("rect", f"{hwnd:x}")))

    def client(self, hwnd):
        """(width, height) of the client area."""
        w, h = self.call("client", f"{hwnd:x}")
        return int(w), int(h)

    def client_screen(self, hwnd):
        """The client area in screen coordinates."""
        return Rect(*map(int, self.call("clientscreen", f"{hwnd:x}")))

    def dpi(self, hwnd):
        """The DPI the window reports (GetDpiForWindow, where Windows has it)."""
        return int(self.call("dpi", f"{hwnd:x}")[0])

    def dpi_change(self, hwnd, dpi, bounds):
        """Tells a top-level window it now shows on a screen of dpi, with the
        outer bounds (a Rect) Windows would suggest; returns once it has
        handled it."""
        self.call("dpichange", f"{hwnd:x}", str(dpi), *(str(v) for v in bounds))

    def textsize(self, hwnd, wrap=None):
        """The pixels the window's text needs in the font it reports through
        WM_GETFONT, measured inside the window's own process, as
        TextSize(width, height, default_font); default_font: the window
        reports no font, so the default GUI font was used. Line breaks count;
        no wrapping, or with wrap (pixels) wrapped at word breaks, where a
        word wider than wrap makes the width wider; a native button's or
        static's "&" counts as it shows."""
        width, height, font = self.call("textsize", f"{hwnd:x}", *([str(wrap)] if wrap else []))
        return TextSize(int(width), int(height), font == "default")

    def style(self, hwnd):
        """(style, extended style) as numbers."""
        style, extended = self.call("style", f"{hwnd:x}")
        return int(style, 16), int(extended, 16)

    def move(self, hwnd, left, top):
        self.call("move", f"{hwnd:x}", left, top)

    def visible(self, hwnd):
        return self.call("visible", f"{hwnd:x}")[0] == "1"

    def enabled(self, hwnd):
        return self.call("enabled", f"{hwnd:x}")[0] == "1"

    def checked(self, hwnd):
        """Whether a check box or radio button is checked."""
        return self.call("checked", f"{hwnd:x}")[0] == "1"

    def class_name(self, hwnd):
        return self.call("class", f"{hwnd:x}")[0]

    def parent(self, hwnd):
        return _hwnd(self.call("parent", f"{hwnd:x}")[0])

    def owner(self, hwnd):
        return _hwnd(self.call("owner", f"{hwnd:x}")[0])

    def pid(self, hwnd):
        """The Windows process id (not the Unix one) of the window's owner."""
        return int(self.call("pid", f"{hwnd:x}")[0])

    def topmost(self, hwnd):
        return self.call("topmost", f"{hwnd:x}")[0] == "1"

    def placement(self, hwnd):
        """"normal", "minimized" or "maximized"."""
        return self.call("placement", f"{hwnd:x}")[0]

    def focus(self, hwnd):
        """The focused window of the thread that owns hwnd, or None."""
        return _hwnd(self.call("focus", f"{hwnd:x}")[0])

    # input (posted, so nothing here waits for what the program does)
    def click(self, hwnd, at=None, double=False):
        """BM_CLICK on a button, else a left click at the centre, or at the
        client point `at`; `double` adds the second press of a double click.
        Refused (DriverError "disabled"/"not-visible") where a user could
        not click."""
        point = [str(at[0]), str(at[1])] if at else []
        if double and not at:
            raise ValueError("a double click needs its point")
        self.call("click", f"{hwnd:x}", *point, *(["double"] if double else []))

    def command(self, hwnd, command_id):
        self.call("command", f"{hwnd:x}", str(command_id))

    def key(self, hwnd, combo, ctrl=False, alt=False, shift=False):
        """Posts a key, e.g. key(w, "Ctrl+K") or key(w, 0x74). A top-level
        window's key goes to its focused control; returns the receiver."""
        vk, c, a, s = parse_key(combo)
        mods = [m for m, on in (("ctrl", c or ctrl), ("alt", a or alt), ("shift", s or shift)) if on]
        return int(self.call("key", f"{hwnd:x}", str(vk), *mods)[0], 16)

    def settext(self, hwnd, text):
        self.call("settext", f"{hwnd:x}", quote(text))

    def list(self, hwnd):
        """A list box: (focused index, [(text, item data), ...]); our check
        list keeps each item's check state (0 or 1) as its item data."""
        words = self.call("list", f"{hwnd:x}")
        return int(words[0]), [(words[i], int(words[i + 1])) for i in range(1, len(words), 2)]

    def listclick(self, hwnd, index, where="line"):
        """Clicks item index of a list box: on its check box ("check") or its text ("line")."""
        self.call("listclick", f"{hwnd:x}", str(index), where)

    def frame(self, hwnd, button):
        """Presses a title bar button: "minimize", "maximize" or "restore"."""
        self.call("frame", f"{hwnd:x}", button)

    def close(self, hwnd):
        self.call("close", f"{hwnd:x}")

    # dialogs
    _QUOTED = r'"(?:[^"\\]|\\.)*"'
    _DIALOG = re.compile(rf"^(\w+) caption=({_QUOTED}) text=({_QUOTED}) buttons=((?:{_QUOTED})?(?:,{_QUOTED})*)$")

    def dialog(self, timeout=10.0):
        """The visible message box or dialog (class #32770) on top: its
        caption, message text and button texts (without "&")."""
        reply = self.call("dialog", self._ms(timeout), timeout=timeout + 10, raw=True)
        m = self._DIALOG.match(reply)
        if not m:
            raise HarnessError(f"uidriver: cannot read dialog reply {reply!r}")
        buttons = [split_reply(q)[0] for q in re.findall(self._QUOTED, m.group(4))]
        return Dialog(int(m.group(1), 16), split_reply(m.group(2))[0], split_reply(m.group(3))[0], buttons)

    def dialog_within(self, timeout):
        """The dialog as dialog() gives it, or None when none opened within
        timeout. Only the driver's own timeout means "none": a hung window
        or a reply that cannot be read is an error."""
        try:
            return self.dialog(timeout)
        except DriverError as e:
            if e.reason != "timeout":
                raise
            return None

    def press(self, dialog, button):
        """Clicks the dialog's button by its text ("No" matches "&No") and
        waits for the dialog to go; returns whether it went."""
        hwnd = dialog.hwnd if isinstance(dialog, Dialog) else dialog
        return self.call("press", f"{hwnd:x}", quote(button), timeout=20)[0] == "closed"

    def quit(self):
        self.call("quit", timeout=10)


# ---- the session ---------------------------------------------------------------


class Screen:
    """The pixels of a rectangle of the screen, from one screenshot."""

    def __init__(self, session, name, rect):
        path = session.screenshot(name, rect)
        ppm = subprocess.run(["convert", str(path), "ppm:-"], check=True, capture_output=True).stdout
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
        self.width, self.height = int(m.group(1)), int(m.group(2))
        self.data = ppm[m.end():]

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])


def near(actual, expected, tolerance=24):
    """Two colours within tolerance in every channel."""
    return all(abs(a - e) <= tolerance for a, e in zip(actual, expected))


def _setup_logging(log_file):
    formatter = logging.Formatter("%(asctime)s.%(msecs)03dZ %(name)s (%(levelname)s): %(message)s", "%Y-%m-%dT%H:%M:%S")
    formatter.converter = time.gmtime
    log.setLevel(logging.DEBUG)
    log.propagate = False
    for handler in list(log.handlers):
        log.removeHandler(handler)
        handler.close()
    for handler in (logging.StreamHandler(sys.stdout), logging.FileHandler(log_file, mode="w", encoding="utf-8")):
        handler.setFormatter(formatter)
        log.addHandler(handler)


class Session:
    """One test's Wine prefix, display, programs and ui driver.

    name     the test's name (default: VELMORA_TEST_NAME, else the script's
             name); names the prefix, the log and the artifacts
    desktop  "WxH" for Wine's virtual desktop (frames, activation and focus
             handled by Wine itself, as on Windows), or None to put the
             windows straight on the X screen
    screen   the X screen's size when there is no virtual desktop
    timeout  hard limit in seconds for the test's body (clean-up has its own
             bound of a minute)
    netns    a network namespace (`ip netns`) to run every Wine process of
             the session in, wineserver included, so that the programs see
             only that namespace's network; None: the host's
    dpi      the display's DPI (96 is 100 %, 120, 144, 192...), set before
             any program starts; None: the prefix's own (96)
    """

    def __init__(self, name=None, *, desktop="1024x768", screen="1280x800", timeout=240, netns=None, dpi=None):
        self.name = name or os.environ.get("VELMORA_TEST_NAME") or Path(sys.argv[0]).stem
        self.log = log
        self.desktop = desktop
        self.screen = desktop or screen
        self.timeout = timeout
        self.netns = netns
        self.dpi = dpi
        # The prefix is per test and per build folder, so that one test run
        # in two build folders at once cannot delete the other's prefix.
        self.group = f"{self.name}-{BUILD_DIR.name}"
        self.prefix = WINE_DIR / "prefixes" / self.group
        self.artifacts = ARTIFACTS_DIR
        self.display = None
        self.processes = []
        self._xvfb = None
        self._driver = None
        self._started = None
        self._env = None
        self._outputs = set()

    # -- life cycle

    def __enter__(self):
        self.artifacts.mkdir(parents=True, exist_ok=True)
        _setup_logging(self.artifacts / f"{self.name}.log")
        self._started = time.monotonic()
        signal.signal(signal.SIGALRM, self._on_alarm)
        signal.alarm(self.timeout)
        try:
            self._begin()
        except BaseException:
            self._end(failed=True)
            raise
        return self

    def __exit__(self, kind, value, tb):
        failed = kind is not None
        if failed:
            log.error("test failed: %s: %s", kind.__name__, value)
        self._end(failed)
        if not failed:
            log.info("finished cleanly in %.1fs", time.monotonic() - self._started)
        return False

    def _on_alarm(self, signum, frame):
        raise HardTimeout(f"{self.name} exceeded its hard limit of {self.timeout}s")

    def _begin(self):
        log.info("session %s: build %s, prefix %s", self.name, BUILD_DIR, self.prefix)
        self._fresh_prefix()
        self._start_xvfb()
        self._env = dict(os.environ)
        self._env.pop("VELMORA_WINEPREFIX", None)
        self._env.update(
            DISPLAY=self.display,
            VELMORA_TEST_GROUP=self.group,
            WINEPREFIX=str(self.prefix),
            WINEDEBUG="-all",
            WINEDLLOVERRIDES="mscoree,mshtml=",
        )
        if self.desktop:
            # Wine puts every program of the prefix on a virtual desktop when
            # these name the default desktop and its size.
            self.reg_add(r"HKCU\Software\Wine\Explorer", "Desktop", "Default", view=None)
            self.reg_add(r"HKCU\Software\Wine\Explorer\Desktops", "Default", self.desktop, view=None)
        if self.dpi:
            # Wine's system DPI, which it reports to every program, DPI-aware
            # or not (the user's Control Panel value has no effect). The key
            # has no 32-bit view of its own.
            self.reg_add(r"HKCC\Software\Fonts", "LogPixels", self.dpi, kind="REG_DWORD", view=None)
        if self.desktop or self.dpi:
            # Both are read when the prefix starts: restart it.
            self._stop_wineserver()
        log.info("session ready (%.1fs)", time.monotonic() - self._started)

    def _fresh_prefix(self):
        if self.prefix.exists():
            log.info("removing the previous prefix")
            # A server left from an earlier run of this test would keep the
            # old prefix's files open; it is this test's own.
            subprocess.run(["wineserver", "-k"], env={**os.environ, "WINEPREFIX": str(self.prefix)},
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=15)
            shutil.rmtree(self.prefix)

    def _start_xvfb(self):
        # -displayfd lets Xvfb pick a free display number itself, so two
        # tests starting at once cannot both take the same one.
        read_end, write_end = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.screen}x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise HarnessError("Xvfb did not start")
        self.display = f":{number}"
        log.info("Xvfb pid %d on display %s (%s)", self._xvfb.pid, self.display, self.screen)

    def _stop_wineserver(self):
        subprocess.run(["wineserver", "-k"], env=self._env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=15)
        try:
            subprocess.run(["wineserver", "-w"], env=self._env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=15)
        except subprocess.TimeoutExpired:
            log.warning("the wineserver of %s did not end within 15s", self.prefix)

    def _end(self, failed):
        signal.alarm(0)
        # Clean-up has its own bound: if anything below hangs, leave anyway.
        watchdog = threading.Timer(60, lambda: (log.error("clean-up hung; leaving"), os._exit(3)))
        watchdog.daemon = True
        watchdog.start()
        try:
            if failed and self.display and self._xvfb and self._xvfb.poll() is None:
                with contextlib.suppress(Exception):
                    self.screenshot(f"{self.name}-failure")
            if self._driver:
                with contextlib.suppress(Exception):
                    self._driver.quit()
                    self._driver.process.popen.wait(5)
            for process in reversed(self.processes):
                with contextlib.suppress(Exception):
                    process.terminate()
            if self._env:
                log.info("stopping the wineserver of %s", self.prefix.name)
                self._stop_wineserver()
                self._end_leftovers()
            if self._xvfb and self._xvfb.poll() is None:
                log.info("stopping Xvfb pid %d", self._xvfb.pid)
                self._xvfb.terminate()
                try:
                    self._xvfb.wait(10)
                except subprocess.TimeoutExpired:
                    self._xvfb.kill()
                    self._xvfb.wait(5)
        finally:
            watchdog.cancel()

    def _end_leftovers(self):
        """Ends any process still running in this session's prefix (they
        are all ours), so that nothing of the test outlives it."""
        marker = f"WINEPREFIX={self.prefix}".encode()
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit() or int(entry.name) == os.getpid():
                continue
            try:
                environ = (entry / "environ").read_bytes().split(b"\0")
            except OSError:
                continue
            if marker in environ:
                log.warning("pid %s outlived the wineserver; killing it", entry.name)
                with contextlib.suppress(ProcessLookupError):
                    os.kill(int(entry.name), signal.SIGKILL)

    # -- programs

    def _output(self, suffix):
        """A file in the artifacts for a program's output: emptied on its
        first use in a session, appended to after that."""
        path = self.artifacts / f"{self.name}.{suffix}"
        mode = "ab" if path in self._outputs else "wb"
        self._outputs.add(path)
        return open(path, mode)

    def _wine(self, *args):
        """The command line of `wine args...` in this session. In a network
        namespace the first one also starts the prefix's wineserver there,
        and with it the Wine processes that answer network queries."""
        command = [str(WINE_RUN), *map(str, args)]
        if not self.netns:
            return command
        self._check_wineserver_namespace()
        return ["ip", "netns", "exec", self.netns, *command]

    def _check_wineserver_namespace(self):
        """Refuses to run anything while a wineserver of this prefix lives
        outside the session's namespace (one that another run of the same
        test started): Wine makes every socket inside the wineserver, so
        the programs would send from that server's network, not this one."""
        wanted = os.stat(f"/var/run/netns/{self.netns}").st_ino
        for pid in self.wineserver_pids():
            try:
                if os.stat(f"/proc/{pid}/ns/net").st_ino != wanted:
                    raise HarnessError(f"the wineserver of {self.prefix.name} (pid {pid}) is not in "
                                       f"network namespace {self.netns}; not running Wine")
            except OSError:
                continue

    def wineserver_pids(self):
        """The process ids of the wineservers of this session's prefix (one
        while programs run)."""
        marker = f"WINEPREFIX={self.prefix}".encode()
        pids = []
        for entry in Path("/proc").iterdir():
            try:
                if entry.name.isdigit() and (entry / "comm").read_text().startswith("wineserver") and \
                        marker in (entry / "environ").read_bytes().split(b"\0"):
                    pids.append(int(entry.name))
            except OSError:
                continue
        return pids

    def exe(self, target):
        """The path of a program we build, by its CMake target name."""
        path = os.environ.get(f"VELMORA_EXE_{target.upper()}")
        if path:
            return path
        found = sorted(BUILD_DIR.rglob(f"{target}.exe"))
        if not found:
            raise HarnessError(f"{target}.exe is not in {BUILD_DIR}; was it built?")
        return str(found[0])

    def install(self, target, folder="Velmora"):
        """A copy of a program we build in a folder of the prefix's C: drive,
        so that files it keeps beside itself (the console's roster) are this
        test's own; returns the copy's path."""
        source = Path(self.exe(target))
        destination = self.prefix / "drive_c" / folder
        destination.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source, destination / source.name)
        return destination / source.name

    def start(self, program, *args, cwd=None, env=None, name=None, piped=False):
        """Starts `wine program args...` in the session and returns its Process.

        program is a Unix path or a Windows path such as
        r"C:\\windows\\system32\\notepad.exe". (A bare name like "notepad" goes
        through Wine's start.exe, whose pid is not the program's.)
        Its output goes to build/artifacts/<test>.<name>.out; with piped, its
        standard input and output are pipes for the caller instead
        (process.popen.stdin, .stdout) and only its errors go to that file.
        """
        name = name or Path(str(program).replace("\\", "/")).stem
        out = self._output(f"{name}.out")
        try:
            popen = subprocess.Popen(self._wine(program, *args), cwd=cwd,
                                     env={**self._env, **(env or {})},
                                     stdin=subprocess.PIPE if piped else subprocess.DEVNULL,
                                     stdout=subprocess.PIPE if piped else out,
                                     stderr=out if piped else subprocess.STDOUT)
        finally:
            out.close()
        process = Process(name, popen)
        self.processes.append(process)
        log.info("started %r: %s %s", process, program, " ".join(map(str, args)))
        return process

    def run(self, *args, timeout=60, check=True):
        """Runs `wine args...` to its end; returns the CompletedProcess
        (stdout and stderr as text)."""
        log.debug("wine %s", " ".join(args))
        try:
            result = subprocess.run(self._wine(*args), env=self._env, stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"wine {' '.join(args)} did not end within {timeout}s") from None
        result.stdout = result.stdout.decode("utf-8", "replace")
        result.stderr = result.stderr.decode("utf-8", "replace")
        if check and result.returncode != 0:
            raise HarnessError(f"wine {' '.join(args)} failed ({result.returncode}): {result.stderr.strip()}")
        return result

    @property
    def driver(self):
        """The session's uidriver, started on first use."""
        if self._driver is None:
            uidriver = os.environ.get("VELMORA_UIDRIVER") or self.exe("uidriver")
            out = self._output("uidriver.err")
            try:
                popen = subprocess.Popen(self._wine(uidriver), env=self._env, stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=out)
            finally:
                out.close()
            process = Process("uidriver", popen)
            self.processes.append(process)
            log.info("started %r", process)
            self._driver = Driver(process)
        return self._driver

    # -- registry (the prefix's own; view 32 is the programs' settings view)

    @staticmethod
    def _view(view):
        return [f"/reg:{view}"] if view else []

    def reg_query(self, key, value=None, view=32):
        """The data of a value (None: the key's default value), or None when
        it does not exist. REG_DWORD and REG_QWORD come back as int.

        A miss is asked again twice: once, under a full parallel run, one
        query of several in a row came back empty for a value that was there."""
        args = ["reg", "query", key] + (["/v", value] if value is not None else ["/ve"]) + self._view(view)
        for attempt in range(3):
            if attempt:
                time.sleep(0.2)
            result = self.run(*args, check=False)
            for line in result.stdout.splitlines():
                m = re.match(r"^    (.*?)    (REG_[A-Z_]+)(?:    (.*))?$", line)
                if m:
                    kind, data = m.group(2), m.group(3) or ""
                    return int(data, 16) if kind in ("REG_DWORD", "REG_QWORD") else data
            log.debug("reg query found nothing (exit %d): %s %s", result.returncode,
                      result.stdout.strip()[-200:], result.stderr.strip()[-200:])
        return None

    def reg_add(self, key, value, data, kind="REG_SZ", view=32):
        """Writes a value (value None: the key's default value)."""
        args = ["reg", "add", key] + (["/v", value] if value is not None else ["/ve"])
        args += ["/t", kind, "/d", str(data), "/f"] + self._view(view)
        try:
            self.run(*args, timeout=30)
        except HarnessError as e:
            # Seen once on a heavily loaded machine: a `reg add` that never
            # ended while the same command a moment later took 0.2 s. The
            # write is idempotent, so it is made once more.
            log.warning("registry write hung (%s); writing again", e)
            self.run(*args)
        log.info("registry: %s\\%s = %r", key, value or "(default)", data)

    def reg_delete(self, key, value=None, view=32):
        """Deletes a value, or the whole key when value is None."""
        args = ["reg", "delete", key] + (["/v", value] if value is not None else []) + ["/f"] + self._view(view)
        self.run(*args, check=False)

    # -- screenshots

    def screenshot(self, name, rect=None):
        """The display (or rect of it, screen coordinates) as
        build/artifacts/<name>.png; returns the path."""
        path = self.artifacts / f"{name}.png"
        crop = []
        if rect is not None:
            left, top = max(rect.left, 0), max(rect.top, 0)
            crop = [f"{rect.right - left}x{rect.bottom - top}+{left}+{top}"]
        subprocess.run([str(SOURCE_DIR / "tools" / "screenshot.sh"), "-d", self.display, str(path), *crop],
                       check=True, stdout=subprocess.DEVNULL, timeout=30)
        log.info("screenshot %s", path)
        return path

    def screenshot_window(self, name, hwnd):
        """One window, frame included."""
        return self.screenshot(name, self.driver.rect(hwnd))
