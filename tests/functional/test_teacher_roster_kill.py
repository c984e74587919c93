"""A teacher console killed while it saves its roster never leaves the file
half-written, and never loses an entry.

Groups of simulated pupils with long names keep coming, and every
announcement and every disconnection has the whole roster written again, so
the console keeps saving. It is killed (SIGKILL, by its pid) at a random moment of each
round and started again. After every kill the roster must be whole: every
line five ";"-terminated fields ending in CR LF, no partial last line, names
only as the pupils gave them (never truncated), and every name saved before
still there, the spare computers too, whose pupils never come to announce
themselves again: only loading the roster brings them back. Nor may the
roster be missing or empty at any moment in between, kill or no kill. A
"<roster>.new" left behind (the first start finds a broken one) must not
confuse the next start: the console loads the roster itself and writes the
next save over it."""
import os
import random
import re
import signal
import subprocess
import threading
import time

from harness import DriverError, Process, Session, check_equal, wait_until
from teacher import SETTINGS, accepts_tcp, classroom_port, close_console, roster_file, start_console
from wire_peer import answer_time

CLASSROOM = 82
PORT = classroom_port(CLASSROOM)
ROUNDS = 5
GROUP = 40  # pupils that join in each round; earlier groups come back after every restart
KILL_WITHIN = (0.2, 2.5)  # seconds after the console's window appears
# Long names make each save a large write, and a torn one easy to see.
PREFIXES = [f"Lab{chr(65 + r)}-North-Wing-Computer-Room-Seat-" for r in range(ROUNDS)]
NAME = re.compile(r"Lab[A-Z]-North-Wing-Computer-Room-Seat-\d\d")
# Computers from an earlier lesson that stay switched off.
SPARES = [f"Spare-Seat-{n:02d}" for n in range(1, 6)]
BOOLEAN = {"0", "-1"}


def group_names(round_number):
    return {f"{PREFIXES[round_number]}{n:02d}" for n in range(1, GROUP + 1)}


def whole_roster(path, known):
    """The roster's names in file order; raises unless every byte of the file
    is a complete, well-formed line naming a pupil we know."""
    try:
        data = path.read_bytes()
    except FileNotFoundError:
        # The next start would find no roster and its first save would
        # write an empty one.
        raise AssertionError(f"{path.name} is missing (beside it: {leftovers(path.parent)}): a save took the "
                             f"roster away before it put the new one in place") from None
    if data and not data.endswith(b"\r\n"):
        raise AssertionError(f"{path.name} ends in a partial line: ...{data[-80:]!r}")
    names = []
    for number, line in enumerate(data.decode("latin-1").split("\r\n")[:-1], 1):
        fields = line.split(";")
        if len(fields) != 6 or fields[5] != "" or "\r" in line or "\n" in line:
            raise AssertionError(f"{path.name} line {number} is not five ';'-terminated fields: {line!r}")
        name, address, unlocked, disabled, web = fields[:5]
        if name not in known:
            raise AssertionError(f"{path.name} line {number} names {name!r}, which no pupil gave")
        if unlocked not in BOOLEAN or disabled not in BOOLEAN or web or (address and not re.fullmatch(
                r"[0-9A-F]{2}(-[0-9A-F]{2}){5}", address)):
            raise AssertionError(f"{path.name} line {number} is not a saved entry: {line!r}")
        names.append(name)
    if len(set(names)) != len(names):
        raise AssertionError(f"{path.name} holds a name twice")
    return names


def listed(driver, listbox):
    """The list's item texts; empty while the console is too busy with
    returning pupils to answer (the wait around it bounds that)."""
    try:
        return {text for text, _ in driver.list(listbox)[1]}
    except DriverError as e:
        if "hung" not in e.reason:
            raise
        return set()


def start_pupils(session, agent, name, *args):
    """A batch classroom of the simulator, ended with the session: under Wine
    when it is the Windows build, directly when it is the native one."""
    if agent.lower().endswith(".exe"):
        return session.start(agent, *args, name=name)
    with open(session.artifacts / f"{session.name}.{name}.out", "wb") as out:
        popen = subprocess.Popen([agent, *map(str, args)], stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=subprocess.STDOUT)
    process = Process(name, popen)
    session.processes.append(process)
    return process


class AbsenceWatch:
    """Looks at the roster every millisecond or so from another thread and
    counts the moments it is missing or empty (it always holds the spares):
    a save that takes the old text away before the new one is in place
    shows here, kill or no kill."""

    def __init__(self, path):
        self.path, self.looks, self.absent = path, 0, 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, name="roster-watch", daemon=True)
        self._thread.start()

    def _watch(self):
        ends = time.monotonic() + 200  # bounded like everything else here
        while not self._stop.is_set() and time.monotonic() < ends:
            self.looks += 1
            try:
                self.absent += self.path.stat().st_size == 0
            except FileNotFoundError:
                self.absent += 1
            time.sleep(0.001)

    def stop(self):
        self._stop.set()
        self._thread.join(5)
        return self.absent


def leftovers(folder):
    return sorted(p.name for p in folder.iterdir() if p.suffix.lower() in (".new", ".tmp"))


with Session(timeout=240) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    d = s.driver
    roster = roster_file(s)
    fresh = roster.with_name(roster.name + ".new")
    agent = os.environ.get("VELMORA_AGENT") or s.exe("velmora-agent")
    seed = int(os.environ.get("VELMORA_SEED") or time.time_ns() % 1_000_000)
    s.log.info("kill moments from seed %d (VELMORA_SEED repeats them)", seed)
    randomness = random.Random(seed)
    known, saved = set(SPARES), list(SPARES)

    # The roster from an earlier lesson, and beside it a save of an earlier
    # life that was cut short.
    roster.write_bytes("".join(f"{name};;0;-1;;\r\n" for name in SPARES).encode("ascii"))
    fresh.write_bytes(b"Phantom-Seat-99;;0;-1;;\r\nPhantom-Seat-1")
    watch = AbsenceWatch(roster)

    for round_number in range(ROUNDS):
        console, main = start_console(s, name=f"console-{round_number}")
        listbox = d.named(main, "CLBComputers")
        # Pupils come back while the list is read, and the driver reads it
        # item by item: a name can slip by once, but a loaded one stays.
        wait_until(lambda: set(saved) <= listed(d, listbox), timeout=30,
                   what=f"round {round_number}: the {len(saved)} saved entries loaded")
        check_equal(sorted(listed(d, listbox) - known), [], "names in the list that no pupil gave")
        wait_until(lambda: accepts_tcp(PORT), timeout=20, what=f"the console listening on {PORT}")

        start_pupils(s, agent, f"pupils-{round_number}", "--port", PORT, "--pupils", GROUP, "--name-prefix",
                     PREFIXES[round_number], "--source-base", f"127.0.{20 + round_number}.1", "--retry-ms", 200,
                     "--retry-limit", 2000, "--cache-mb", 8, "--duration", 200)
        known |= group_names(round_number)

        delay = randomness.uniform(*KILL_WITHIN)
        time.sleep(delay)
        os.kill(console.pid, signal.SIGKILL)
        console.popen.wait(10)
        beside = leftovers(roster.parent)
        names = whole_roster(roster, known)
        lost = sorted(set(saved) - set(names))
        if lost:
            raise AssertionError(f"round {round_number}: the kill lost {len(lost)} entries, e.g. {lost[:3]}")
        s.log.info("round %d: killed %.2fs after start; the roster holds %d whole entries (%d before); left "
                   "beside it: %s", round_number, delay, len(names), len(saved), beside or "nothing")
        saved = names

    s.log.info("a last start: every pupil comes back and the console closes normally")
    console, main = start_console(s, name="console-last")
    # They all come back at once (within a few seconds); the window is
    # asked all the while.
    slowest, began = 0.0, time.monotonic()
    deadline = began + 60
    while set(whole_roster(roster, known)) != known or time.monotonic() - began < 6:
        if time.monotonic() > deadline:
            raise AssertionError(f"after 60s the roster holds {len(whole_roster(roster, known))} of {len(known)}")
        slowest = max(slowest, answer_time(d, main, within=60))
        time.sleep(0.1)
    s.log.info("while %d pupils came back at once the window took up to %.3fs to answer",
               len(known) - len(SPARES), slowest)
    check_equal(leftovers(roster.parent), [], "files left beside the roster while the console runs")
    absent = watch.stop()
    s.log.info("the roster was looked at %d times while the consoles saved; it was missing or empty %d times",
               watch.looks, absent)
    check_equal(absent, 0, "moments the roster was missing or empty")
    close_console(s, console, main)
    check_equal(set(whole_roster(roster, known)), known, "the roster saved at close")
    check_equal(leftovers(roster.parent), [], "files left beside the roster")
