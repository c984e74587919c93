"""The hardware address of a pupil comes from the teacher computer's own
neighbour (ARP) table when the pupil announces its name, and lands in the
roster file beside the console.

A pupil in its own namespace connects over the wire, swaps keys and says
"NAME PC07": its veth's address is stored. A pupil that the table does not
know (one connecting over the teacher's own loopback) is stored without an
address, and an entry keeps the address it has when such a lookup finds
nothing. Two pupils that come within moments of each other both get their
addresses, the second's entry being newer than the table read for the
first."""
import re
import shutil
import socket
import subprocess
import time

from harness import Session, check_equal, wait_until
from netns import PREFIX_LENGTH, SUBNET, Classroom, hardware_text
from teacher import SETTINGS, classroom_port, close_console
from wire_cipher import INITIAL_KEY, decrypt, encrypt

CLASSROOM = 23
PORT = classroom_port(CLASSROOM)
PUPIL_KEY = "pupil-07"
# Two more addresses of the pupil's namespace, for pupils that come in one burst.
NEXT, LATER = f"{SUBNET}.3", f"{SUBNET}.4"


class Pupil:
    """The agent's side of one connection, as far as announcing a name."""

    def __init__(self, sock, address):
        sock.settimeout(10)
        sock.connect((address, PORT))
        self.sock = sock
        self.lines = sock.makefile("rb")
        first = decrypt(self.lines.readline(), INITIAL_KEY)
        if not re.fullmatch(r"XHKEY [0-9A-F]{8}", first):
            raise AssertionError(f"first line from the console: {first!r}")
        self.teacher_key = first[6:]
        sock.sendall(encrypt("XHKEY " + PUPIL_KEY, INITIAL_KEY))

    def announce(self, name):
        """Says its name; returns the state lines the console sends back,
        which also show that the name was taken."""
        self.sock.sendall(encrypt("NAME " + name, PUPIL_KEY))
        return [decrypt(self.lines.readline(), self.teacher_key) for _ in range(2)]

    def close(self):
        self.lines.close()
        self.sock.close()


def connect(host, address, within=20, source=None):
    """A pupil connected from host's namespace (from its address source, if
    given), once the console listens."""
    deadline = time.monotonic() + within
    while True:
        sock = host.socket(socket.SOCK_STREAM, bind=(source, 0) if source else None)
        try:
            return Pupil(sock, address)
        except ConnectionRefusedError:
            sock.close()
            if time.monotonic() >= deadline:
                raise
            time.sleep(0.2)
        except BaseException:
            sock.close()
            raise


with Classroom() as net, Session(netns=net.teacher.name, timeout=120) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    # A copy of the console's own, so that the roster file beside it is this test's.
    folder = s.prefix / "drive_c" / "velmora"
    folder.mkdir()
    shutil.copy2(s.exe("velmorateacher"), folder)
    roster = folder / "velmorateacher.ini"
    console = s.start(r"C:\velmora\velmorateacher.exe")
    main = s.driver.wait("TFVelmoraTeacher", timeout=30)
    mac = hardware_text(net.pupil.mac)

    def roster_lines():
        return roster.read_bytes().decode("latin-1").split("\r\n") if roster.exists() else []

    steps = [
        # who connects (namespace, to which console address), name, roster after it
        ("the pupil over the wire", net.pupil, net.teacher.address, "PC07", [f"PC07;{mac};0;-1;;"]),
        ("the teacher's own loopback, unknown to the table", net.teacher, "127.0.0.1", "PC08",
         [f"PC07;{mac};0;-1;;", "PC08;;0;-1;;"]),
        ("PC07 again where the table finds nothing", net.teacher, "127.0.0.1", "PC07",
         [f"PC07;{mac};0;-1;;", "PC08;;0;-1;;"]),
    ]
    for what, host, address, name, expected in steps:
        s.log.info("%s announces %s", what, name)
        pupil = connect(host, address)
        try:
            check_equal(pupil.announce(name), ["LOGOUT ", "FWSTART "], f"state sent to {name}")
            s.log.info("the teacher's neighbour table: %s", net.teacher.neighbours() or "(empty)")
            wait_until(lambda: roster_lines()[:-1] == expected, timeout=10,
                       what=f"the roster {expected} (it holds {roster_lines()})")
        finally:
            pupil.close()

    s.log.info("two pupils in one burst, the second new to the table that was read for the first")
    for address in (NEXT, LATER):
        subprocess.run(["ip", "-n", net.pupil.name, "addr", "add", f"{address}/{PREFIX_LENGTH}", "dev",
                        net.pupil.interface], check=True, timeout=15)
    first = connect(net.pupil, net.teacher.address, source=NEXT)
    try:
        check_equal(first.announce("PC09"), ["LOGOUT ", "FWSTART "], "state sent to PC09")
        second = connect(net.pupil, net.teacher.address, source=LATER)
        try:
            check_equal(second.announce("PC10"), ["LOGOUT ", "FWSTART "], "state sent to PC10")
        finally:
            second.close()
    finally:
        first.close()
    burst = [f"PC07;{mac};0;-1;;", "PC08;;0;-1;;", f"PC09;{mac};0;-1;;", f"PC10;{mac};0;-1;;"]
    try:
        wait_until(lambda: roster_lines()[:-1] == burst, timeout=10, what=f"the roster {burst}")
    except AssertionError as e:
        raise AssertionError(f"{e}; it holds {roster_lines()}") from None

    close_console(s, console, main)
    check_equal(roster_lines(), burst + [""], "the roster saved at close")
