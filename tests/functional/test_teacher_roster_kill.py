"""A teacher console killed while it saves its roster never loses an entry
and never leaves a roster that its next start would read half-written, also
where the teacher may write the roster but create and delete no file beside
it, as setup installs it.

Groups of simulated pupils with long names keep coming, and every
announcement and every disconnection has the whole roster written again, so
the console keeps saving. It is killed (SIGKILL, by its pid) at a random
moment of each round and started again. After every kill the roster as the
next start reads it must be whole: the roster itself, or the whole save
left in the journal beside it, which the start puts into the roster before
reading it. Whole means every line five ";"-terminated fields ending in CR
LF, no partial last line, names only as the pupils gave them (never
truncated), and every name saved before still there, the spare computers
too, whose pupils never come to announce themselves again: only loading
the roster brings them back. Nor may the roster be missing or empty at any
moment in between, kill or no kill. Files left beside the roster by an
earlier life (a "<roster>.new" of an older console, a journal cut short)
must not confuse the next start.

All of it runs twice: in a folder of the prefix that the console may change
at will, and in one where no file can be created or deleted (the roster and
its journal made beforehand, as setup makes them); as Wine's programs run
as root here, the kernel's immutable attribute keeps the folder's entries
as they are, and the folder must look the same at the end."""
import contextlib
import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from harness import DriverError, HarnessError, Process, Session, check_equal, wait_until
from teacher import SETTINGS, accepts_tcp, classroom_port, close_console, start_console
from wire_peer import answer_time

CLASSROOMS = {"a folder of its own": 82, "a folder it cannot add files to": 83}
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


def whole_roster(path, known, data):
    """The names of the roster's bytes in file order; raises unless every
    byte is part of a complete, well-formed line naming a pupil we know."""
    if data is None:
        # The next start would find no roster and its first save would
        # write an empty one.
        raise AssertionError(f"{path.name} is missing (beside it: {files_in(path.parent)}): a save took the "
                             f"roster away before it put the new one in place")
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


def fnv1a(data):
    value = 2166136261
    for byte in data:
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return value


def journal_of(roster):
    return roster.with_name(roster.name + ".journal")


def journal_record(data):
    return f"velmora-journal {len(data)} {fnv1a(data):08X}\r\n".encode("ascii") + data


def pending_save(roster):
    """The bytes of a whole save in the journal, or None: the next start
    puts them into the roster before it reads it."""
    try:
        header, crlf, data = journal_of(roster).read_bytes().partition(b"\r\n")
    except FileNotFoundError:
        return None
    m = re.fullmatch(rb"velmora-journal (\d+) ([0-9A-F]{8})", header)
    return data if crlf and m and int(m.group(1)) == len(data) and int(m.group(2), 16) == fnv1a(data) else None


def saved_roster(roster, known):
    """The roster's names as the next start reads them (see whole_roster).
    While a console runs it may be in the middle of a save: the roster is
    read before the journal, so a roster being written over is backed by a
    whole save in the journal, unless that save ended between the two reads;
    then both are read again."""
    for attempt in range(100):
        try:
            data = roster.read_bytes()
        except FileNotFoundError:
            data = None
        pending = pending_save(roster)
        if pending is not None:
            return whole_roster(roster, known, pending)
        try:
            return whole_roster(roster, known, data)
        except AssertionError:
            if attempt == 99:
                raise
        time.sleep(0.01)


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


def files_in(folder):
    return sorted(p.name for p in folder.iterdir())


@contextlib.contextmanager
def entries_fixed(folder):
    """No file can be created in, renamed in or deleted from the folder while
    inside; its files stay writable. Root passes over permission bits, so
    for root the folder is made immutable."""
    if os.geteuid() == 0:
        subprocess.run(["chattr", "+i", str(folder)], check=True)
        undo = ["chattr", "-i", str(folder)]
    else:
        folder.chmod(0o555)
        undo = ["chmod", "755", str(folder)]
    try:
        with contextlib.suppress(OSError):
            (folder / "probe").touch()
            raise HarnessError(f"{folder} still takes new files; the test cannot lock it")
        yield
    finally:
        subprocess.run(undo, check=True)


def kill_rounds(s, place, program, randomness, agent):
    """The rounds of kills and the last start for the console at program."""
    d = s.driver
    classroom = CLASSROOMS[place]
    port = classroom_port(classroom)
    s.reg_add(SETTINGS, "Classroom", classroom, kind="REG_DWORD")
    roster = program.with_suffix(".ini")
    known, saved = set(SPARES), list(SPARES)
    before = files_in(roster.parent)
    watch = AbsenceWatch(roster)
    pupils = []

    for round_number in range(ROUNDS):
        console, main = start_console(s, name=f"console-{classroom}-{round_number}", program=program)
        listbox = d.named(main, "CLBComputers")
        # Pupils come back while the list is read, and the driver reads it
        # item by item: a name can slip by once, but a loaded one stays.
        wait_until(lambda: set(saved) <= listed(d, listbox), timeout=30,
                   what=f"{place}, round {round_number}: the {len(saved)} saved entries loaded")
        check_equal(sorted(listed(d, listbox) - known), [], "names in the list that no pupil gave")
        wait_until(lambda: accepts_tcp(port), timeout=20, what=f"the console listening on {port}")

        pupils.append(start_pupils(s, agent, f"pupils-{classroom}-{round_number}", "--port", port, "--pupils", GROUP,
                                   "--name-prefix", PREFIXES[round_number], "--source-base",
                                   f"127.0.{20 + round_number}.1", "--retry-ms", 200, "--retry-limit", 2000,
                                   "--cache-mb", 8, "--duration", 200))
        known |= group_names(round_number)

        delay = randomness.uniform(*KILL_WITHIN)
        time.sleep(delay)
        os.kill(console.pid, signal.SIGKILL)
        console.popen.wait(10)
        # Windows closes a dead program's sockets. Wine's server now and then
        # keeps one of a killed program open, and its pupil would wait for
        # ever; nothing else uses the port until the next start.
        subprocess.run(["ss", "-K", "-t", "state", "established", f"( sport = :{port} )"], stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=10)
        beside = sorted(set(files_in(roster.parent)) - set(before))
        pending = pending_save(roster) is not None
        names = saved_roster(roster, known)
        lost = sorted(set(saved) - set(names))
        if lost:
            raise AssertionError(f"{place}, round {round_number}: the kill lost {len(lost)} entries, e.g. {lost[:3]}")
        s.log.info("%s, round %d: killed %.2fs after start; the roster holds %d whole entries (%d before)%s; left "
                   "beside it: %s", place, round_number, delay, len(names), len(saved),
                   ", the last save in the journal" if pending else "", beside or "nothing")
        saved = names

    s.log.info("%s: a last start; every pupil comes back and the console closes normally", place)
    console, main = start_console(s, name=f"console-{classroom}-last", program=program)
    # They all come back at once (within a few seconds); the window is
    # asked all the while.
    slowest, began = 0.0, time.monotonic()
    deadline = began + 60
    while set(saved_roster(roster, known)) != known or time.monotonic() - began < 6:
        if time.monotonic() > deadline:
            raise AssertionError(f"after 60s the roster holds {len(saved_roster(roster, known))} of {len(known)}")
        slowest = max(slowest, answer_time(d, main, within=60))
        time.sleep(0.1)
    s.log.info("while %d pupils came back at once the window took up to %.3fs to answer",
               len(known) - len(SPARES), slowest)
    check_equal(files_in(roster.parent), before, "the files beside the roster while the console runs")
    absent = watch.stop()
    s.log.info("the roster was looked at %d times while the consoles saved; it was missing or empty %d times",
               watch.looks, absent)
    check_equal(absent, 0, "moments the roster was missing or empty")
    close_console(s, console, main)
    check_equal((set(whole_roster(roster, known, roster.read_bytes())), pending_save(roster)), (known, None),
                "the roster saved at close, nothing left to finish")
    check_equal(files_in(roster.parent), before, "the files beside the roster")
    for process in pupils:
        process.terminate()


def spares_roster():
    return "".join(f"{name};;0;-1;;\r\n" for name in SPARES).encode("ascii")


with Session(timeout=600) as s:
    agent = os.environ.get("VELMORA_AGENT") or s.exe("velmora-agent")
    seed = int(os.environ.get("VELMORA_SEED") or time.time_ns() % 1_000_000)
    s.log.info("kill moments from seed %d (VELMORA_SEED repeats them)", seed)
    randomness = random.Random(seed)

    # The roster from an earlier lesson, and beside it a save of an older
    # console that was cut short and a journal cut short.
    program = Path(s.install("velmorateacher"))
    roster = program.with_suffix(".ini")
    roster.write_bytes(spares_roster())
    roster.with_name(roster.name + ".new").write_bytes(b"Phantom-Seat-99;;0;-1;;\r\nPhantom-Seat-1")
    journal_of(roster).write_bytes(journal_record(b"Phantom-Seat-98;;0;-1;;\r\n")[:-4])
    kill_rounds(s, "a folder of its own", program, randomness, agent)

    # Outside the prefix, so that a folder left locked by a test cut short
    # cannot stop the next run from removing its prefix.
    with tempfile.TemporaryDirectory(prefix="velmora-locked-") as place:
        folder = Path(place) / "Velmora"
        folder.mkdir()
        program = folder / "velmorateacher.exe"
        shutil.copy2(s.exe("velmorateacher"), program)
        roster = program.with_suffix(".ini")
        roster.write_bytes(spares_roster())
        journal_of(roster).write_bytes(b"")
        files = files_in(folder)
        with entries_fixed(folder):
            kill_rounds(s, "a folder it cannot add files to", program, randomness, agent)
        check_equal(files_in(folder), files, "the locked folder's files")
