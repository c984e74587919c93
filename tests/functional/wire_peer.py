"""The pupil's side of the classroom wire in plain Python sockets, for tests
that must say things no well-behaved agent says (broken lines, lying frame
counts, stalls), and the console's footprint as Linux sees it.

Every wait here has a deadline; every address is on the loopback.
Standard library only."""
import re
import resource
import selectors
import socket
import time
from pathlib import Path

from harness import DriverError
from wire_cipher import INITIAL_KEY, decrypt, encrypt

PUPIL_KEY = "Pupil-42"


class Peer:
    """One connection to the console, from a loopback address of our choice.

    It reads the console's first line (its send key) at once; everything
    after that is up to the test: handshake() and name() for a pupil that
    behaves, send_raw() for one that does not."""

    def __init__(self, port, source="127.0.0.2", timeout=10.0):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.buffer = b""
        self.key = INITIAL_KEY
        try:
            self.sock.bind((source, 0))
            self.sock.settimeout(timeout)
            self.sock.connect(("127.0.0.1", port))
            first = self.read_line(timeout)
            if first is None:
                raise AssertionError("the console closed a new connection before its first line")
            plain = decrypt(first, INITIAL_KEY)
            if not re.fullmatch(r"XHKEY [0-9A-F]{8}", plain):
                raise AssertionError(f"first line from the console: {plain!r}")
            self.teacher_key = plain[6:]
        except BaseException:
            self.sock.close()
            raise

    def read_line(self, timeout):
        """The next line from the console, b"" when none came in time, None
        when the console closed the connection."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return b""
            self.sock.settimeout(left)
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                return b""
            except ConnectionResetError:
                return None
            if not data:
                return None
            self.buffer += data
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line + b"\n"

    def send_raw(self, data):
        self.sock.sendall(data)

    def send(self, text, key=None):
        self.sock.sendall(encrypt(text, self.key if key is None else key))

    def handshake(self, key=PUPIL_KEY):
        self.send("XHKEY " + key, INITIAL_KEY)
        self.key = key

    def commands(self, wanted, timeout=10.0):
        """Reads the console's lines until each of wanted has come, in that
        order; keep-alive lines in between are skipped. Returns what came."""
        deadline = time.monotonic() + timeout
        got = []
        while [c for c in got if c in wanted] != list(wanted):
            line = self.read_line(max(deadline - time.monotonic(), 0))
            if not line:
                raise AssertionError(f"waiting for {wanted}, the console sent {got} and then "
                                     f"{'closed the connection' if line is None else 'nothing more'}")
            command = decrypt(line, self.teacher_key)
            if command != "ECHO ":
                got.append(command)
        return got

    def name(self, name, timeout=10.0):
        """Announces the name; a new entry's state coming back shows that the
        console took it."""
        self.send("NAME " + name)
        self.commands(["LOGOUT ", "FWSTART "], timeout)

    def closed_within(self, timeout):
        """Seconds until the console closed the connection (lines it sends
        meanwhile are dropped), or None when it was still open at the end."""
        start = time.monotonic()
        while time.monotonic() - start < timeout:
            if self.read_line(timeout - (time.monotonic() - start)) is None:
                return time.monotonic() - start
            self.buffer = b""
        return None

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def pupil(port, name, source="127.0.0.2", timeout=10.0):
    """A well-behaved pupil: keyed both ways and named."""
    peer = Peer(port, source, timeout)
    try:
        peer.handshake()
        peer.name(name, timeout)
    except BaseException:
        peer.close()
        raise
    return peer


def flood_source(index):
    """The loopback address of a flood's connection number index."""
    return f"127.0.{1 + index // 250}.{1 + index % 250}"


def raise_file_limit(wanted):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted if hard == resource.RLIM_INFINITY else min(wanted, hard),
                                                    hard))


class Flood:
    """Non-blocking connections driven by one selector: each collects bytes
    up to its first line feed; afterwards, the console closing them can be
    watched."""

    def __init__(self, port, count):
        self.selector = selectors.DefaultSelector()
        self.sockets, self.received, self.done_at, self.closed_at = [], {}, {}, {}
        self.began = time.monotonic()
        for index in range(count):
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            sock.setblocking(False)
            sock.bind((flood_source(index), 0))
            sock.connect_ex(("127.0.0.1", port))
            self.sockets.append(sock)
            self.received[index] = b""
            self.selector.register(sock, selectors.EVENT_READ, index)
        self.opened = time.monotonic() - self.began

    def _read(self, key):
        try:
            return key.fileobj.recv(4096)
        except (BlockingIOError, InterruptedError):
            return None
        except OSError:
            return b""

    def pump(self, seconds):
        """Reads what has come for up to seconds; returns how many are still
        waiting for their first line."""
        end = time.monotonic() + seconds
        while self.waiting() and time.monotonic() < end:
            for key, _ in self.selector.select(max(end - time.monotonic(), 0)):
                index = key.data
                data = self._read(key)
                if data is None:
                    continue
                if not data:
                    raise AssertionError(f"the console closed connection {index} ({flood_source(index)}) before its "
                                         f"first line; it had sent {self.received[index]!r}")
                self.received[index] += data
                if b"\n" in self.received[index]:
                    self.done_at[index] = time.monotonic() - self.began
                    self.selector.unregister(key.fileobj)
        return self.waiting()

    def pump_closes(self, seconds):
        """After the first lines: waits up to seconds for the console to close
        the connections, noting when each closed in closed_at (seconds since
        the flood began); what the console sends meanwhile is dropped.
        Returns how many are still open."""
        for index in self.done_at:
            if index not in self.closed_at and self.sockets[index].fileno() >= 0:
                try:
                    self.selector.register(self.sockets[index], selectors.EVENT_READ, index)
                except KeyError:
                    pass  # already watched
        end = time.monotonic() + seconds
        while self.selector.get_map() and time.monotonic() < end:
            for key, _ in self.selector.select(max(end - time.monotonic(), 0)):
                if self._read(key) == b"":
                    self.closed_at[key.data] = time.monotonic() - self.began
                    self.selector.unregister(key.fileobj)
        return len(self.selector.get_map())

    def waiting(self):
        return len(self.received) - len(self.done_at)

    def close(self, indices):
        for index in indices:
            self.sockets[index].close()


def footprint(pid):
    """Resident and data memory (MiB) and thread count of a process, from
    /proc: what the whole Wine process costs, not what the program thinks."""
    fields = {}
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        key, _, value = line.partition(":")
        fields[key] = value.split()
    return {"rss": int(fields["VmRSS"][0]) / 1024, "data": int(fields["VmData"][0]) / 1024,
            "threads": int(fields["Threads"][0])}


def roster_lines(path):
    """The roster file split at CR LF (the last element is what follows the
    last CR LF), or [] when there is none."""
    return path.read_bytes().decode("latin-1").split("\r\n") if path.exists() else []


def answer_time(driver, window, within=10.0):
    """Seconds the console's main thread takes to give the window's text to
    the ui driver, which asks through the window's message queue. Wine calls
    a window "hung" for a moment after its thread was away from its queue
    for 5 s; such an answer is asked again, and the wait counts."""
    start = time.monotonic()
    while True:
        try:
            driver.text(window)
            return time.monotonic() - start
        except DriverError as e:
            if "hung" not in e.reason or time.monotonic() - start > within:
                raise
            time.sleep(0.05)


# A round trip to the console's window may take this much longer than the
# slowest at rest in the same test: a main thread that waits for anything
# (a resolver, a stalled peer, a busy loop over the connections) takes
# seconds more, a machine busy with other work a good deal less.
ANSWER_MARGIN = 2.0


def idle_answer_time(driver, window, samples=10):
    """The slowest of `samples` round trips to the window of a console that
    has nothing to do: the figure that later round trips are held against,
    taken on the machine as loaded at the time."""
    return max(answer_time(driver, window) for _ in range(samples))


def check_quick_answer(took, idle, what):
    """A round trip of `took` seconds is within the margin of the idle figure."""
    if took > idle + ANSWER_MARGIN:
        raise AssertionError(f"{what} the window answered in {took:.2f}s; at rest it answered within {idle:.2f}s")

