"""A system out of handles: every accept fails at once while a connection
waits to be taken. The console must not spin on it (asking again at once
would keep a core busy for as long as it lasts), and once handles are free
again it takes the waiting pupil and the next ones as before.

Wine makes every socket inside the prefix's wineserver, so the test lowers
that process's limit of open files to what it has open: the accept of the
waiting connection then fails with "too many open files"."""
import resource
import socket
import time
from pathlib import Path

from harness import Session, wait_until
from teacher import SETTINGS, accepts_tcp, classroom_port, close_console, start_console
from wire_peer import footprint, pupil

CLASSROOM = 86
PORT = classroom_port(CLASSROOM)
FAILING_FOR = 3.0  # seconds
# CPU seconds the console and its wineserver may spend together meanwhile;
# an accept asked again at once costs both of them a core.
CPU_WHILE_FAILING = 0.3


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / 100  # utime and stime, in clock ticks


with Session(timeout=120) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    console, main = start_console(s)
    wait_until(lambda: accepts_tcp(PORT), timeout=20, what=f"the console listening on {PORT}")
    rest = footprint(console.pid)["threads"]
    with pupil(PORT, "BEFORE", source="127.0.86.1"):
        pass
    wait_until(lambda: footprint(console.pid)["threads"] <= rest, timeout=10, what="BEFORE's thread gone")
    [server] = s.wineserver_pids()
    limits = resource.prlimit(server, resource.RLIMIT_NOFILE)
    in_use = len(list(Path(f"/proc/{server}/fd").iterdir()))
    waiting = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        # Below what is open, so that no file closed meanwhile makes room.
        resource.prlimit(server, resource.RLIMIT_NOFILE, (in_use - 16, limits[1]))
        waiting.bind(("127.0.86.2", 0))
        waiting.settimeout(5)
        waiting.connect(("127.0.0.1", PORT))  # the kernel's backlog takes it; the console cannot
        time.sleep(0.5)
        before = cpu_seconds(console.pid) + cpu_seconds(server)
        time.sleep(FAILING_FOR)
        spent = cpu_seconds(console.pid) + cpu_seconds(server) - before
        s.log.info("out of handles for %.1fs: the console and its wineserver spent %.2fs of CPU", FAILING_FOR, spent)
    finally:
        resource.prlimit(server, resource.RLIMIT_NOFILE, limits)
    if spent > CPU_WHILE_FAILING:
        raise AssertionError(f"the console spun on failing accepts: {spent:.2f}s of CPU in {FAILING_FOR:g}s")

    s.log.info("handles free again: the waiting connection gets its key, and a pupil gets in")
    waiting.settimeout(10)
    first = waiting.recv(100)
    if not first.endswith(b"\n"):
        raise AssertionError(f"the waiting connection's first line: {first!r}")
    waiting.close()
    with pupil(PORT, "AFTER", source="127.0.86.3"):
        pass
    close_console(s, console, main)
