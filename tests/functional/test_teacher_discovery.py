"""Discovery across a real wire. A pupil in its own namespace broadcasts "?"
and its address to the classroom port; the console, in the teacher's
namespace, answers "@" from its address and the classroom port to that
address at the classroom port (not to the port the question came from), once
per listed address. A question whose first line is not "?", or whose address
lacks its CR LF, gets nothing. A flood of garbage neither stops the answers
nor stalls the window, and neither do host names that the resolver never
answers: the addresses listed with them are answered all the same."""
import random
import shutil
import socket
import time

from harness import Session, check_equal
from netns import Classroom
from teacher import SETTINGS, TITLE, classroom_port, close_console
from wire_peer import answer_time

CLASSROOM = 17
PORT = classroom_port(CLASSROOM)
FLOOD = 2000
WINDOW_WITHIN = 0.2  # seconds for the window to answer while names are looked up

with Classroom(silent_resolver=True) as net, Session(netns=net.teacher.name, timeout=120) as s:
    me = net.pupil.address.encode()
    # The agent listens at the classroom port; it asks from another port
    # here, so an answer sent back to the asking port would show.
    inbox = net.pupil.socket(socket.SOCK_DGRAM, bind=("0.0.0.0", PORT))
    asker = net.pupil.socket(socket.SOCK_DGRAM, bind=(net.pupil.address, 0), broadcast=True)
    # Our own broadcasts come back to the pupil's sockets too; they are not answers.
    own = {asker.getsockname()}

    def ask(datagram, to=None):
        asker.sendto(datagram, (to or net.broadcast, PORT))

    def answers(first=1.0, quiet=0.7, limit=100):
        """Datagrams at the inbox until none for `quiet` seconds (the first
        may take `first`), the pupil's own left out; bounded in count and
        time."""
        got = []
        deadline = time.monotonic() + first + 10
        inbox.settimeout(first)
        while len(got) < limit and time.monotonic() < deadline:
            try:
                data, source = inbox.recvfrom(2048)
            except socket.timeout:
                break
            if source not in own:
                got.append((data, source))
                inbox.settimeout(quiet)
        return got

    def check_answers(got, count, what):
        check_equal(got, [(b"@", (net.teacher.address, PORT))] * count, what)

    try:
        s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
        # A copy of the console's own, so that the roster file beside it is this test's.
        folder = s.prefix / "drive_c" / "velmora"
        folder.mkdir()
        shutil.copy2(s.exe("velmorateacher"), folder)
        console = s.start(r"C:\velmora\velmorateacher.exe")
        main = s.driver.wait("TFVelmoraTeacher", timeout=30)
        proper = b"?\r\n" + me + b"\r\n"

        def until_answered(within):
            """Asks again and again until an answer comes; then waits out
            the answers to the other questions on their way."""
            deadline = time.monotonic() + within
            while time.monotonic() < deadline:
                ask(proper)
                if answers(first=0.5, quiet=0.5):
                    answers()
                    return True
            return False

        check_equal(until_answered(20), True, "an answer once the console is up")

        cases = [
            # what, datagram, answers it earns
            ("its own address", proper, 1),
            ("each listed address", b"?\r\n" + me + b"\r\n" + me + b"\r\n", 2),
            ("first line not '?'", b"!\r\n" + me + b"\r\n", 0),
            ("address without its CR LF", b"?\r\n" + me, 0),
            ("a bare LF is no line end", b"?\n" + me + b"\n", 0),
            ("an empty line ends the list", b"?\r\n\r\n" + me + b"\r\n", 0),
        ]
        for what, datagram, count in cases:
            s.log.info("case: %s", what)
            # The proper question after it shows the console took this one:
            # datagrams are handled in order, so an answer to this one would
            # come first.
            ask(datagram)
            ask(proper)
            check_answers(answers(), count + 1, f"answers to {what!r} and to a proper question after it")

        asker.setblocking(False)
        to_asker = []
        for _ in range(100):
            try:
                to_asker.append(asker.recvfrom(2048))
            except BlockingIOError:
                break
        check_equal(to_asker, [], "answers sent to the port that asked")
        asker.setblocking(True)

        s.log.info("a flood of %d garbage datagrams", FLOOD)
        rng = random.Random(20240917)
        started = time.monotonic()
        for _ in range(FLOOD):
            # "x" first, so no datagram can pass for a question; some are
            # larger than the console's buffer.
            ask(b"x" + rng.randbytes(rng.choice([0, 1, 40, 1023, 1500])), to=net.teacher.address)
        s.log.info("flood sent in %.2fs", time.monotonic() - started)
        # A flood overruns the socket's queue, and the kernel drops what
        # does not fit, the question after it too; so ask until answered.
        check_equal(until_answered(30), True, "an answer after the flood")
        s.log.info("answered %.2fs after the flood began", time.monotonic() - started)
        check_equal(s.driver.text(main), TITLE, "the window still answers")

        s.log.info("names that the resolver never answers, listed before the pupil's address")
        names = b"".join(b"pupil-%d.velmora.invalid\r\n" % i for i in range(8))
        asked, slowest = 0, 0.0
        end = time.monotonic() + 3
        while time.monotonic() < end:
            ask(b"?\r\n" + names + me + b"\r\n")
            asked += 1
            slowest = max(slowest, answer_time(s.driver, main))
            time.sleep(0.05)
        got = answers()
        net.resolver_questions.settimeout(1)
        questions = net.resolver_questions.recvfrom(512)
        s.log.info("%d questions: the window answered within %.3fs at the slowest, %d answers; the resolver was "
                   "asked (%r)", asked, slowest, len(got), questions[0][:40])
        if slowest > WINDOW_WITHIN:
            raise AssertionError(f"the window took {slowest:.3f}s to answer while names were looked up")
        check_answers(got, asked, "the pupil's address answered in each question while its names are looked up")
        began = time.monotonic()
        close_console(s, console, main)
        s.log.info("closed in %.2fs with lookups under way", time.monotonic() - began)
    finally:
        inbox.close()
        asker.close()
