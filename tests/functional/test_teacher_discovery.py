"""Discovery across a real wire. A pupil in its own namespace broadcasts "?"
and a list of hosts to the classroom port; the console, in the teacher's
namespace, answers "@" from its address and the classroom port to each
listed host at the classroom port: to the address or name on the line, not
to the datagram's source, and not to the port the question came from. A
question whose first line is not "?", or whose address lacks its CR LF,
gets nothing. A flood of garbage neither stops the answers nor stalls the
window, and neither do host names that the resolver never answers: the
addresses listed with them are answered all the same."""
import random
import shutil
import socket
import time

from harness import Session, check_equal
from netns import SUBNET, Classroom, receive_with_destination
from teacher import SETTINGS, TITLE, classroom_port, close_console
from wire_peer import answer_time, check_quick_answer, idle_answer_time

CLASSROOM = 17
PORT = classroom_port(CLASSROOM)
FLOOD = 2000
ANSWERED_WITHIN = 15.0  # seconds for the answer to a question to arrive
# Further addresses of the pupil's end of the wire: hosts that a question
# names other than its asker, and the mark, whose answer ends every case.
OTHER, THIRD, NAMED, MARK = (f"{SUBNET}.{n}" for n in (3, 4, 5, 9))
NAME = "pupil-by-name.velmora.test"  # the teacher's namespace finds it at NAMED

with Classroom(silent_resolver=True, hosts={NAME: NAMED}) as net, \
        Session(netns=net.teacher.name, timeout=120) as s:
    for address in (OTHER, THIRD, NAMED, MARK):
        net.pupil.add_address(address)
    me = net.pupil.address
    # The agent listens at the classroom port; it asks from another port
    # here, so an answer sent back to the asking port would show.
    inbox = net.pupil.socket(socket.SOCK_DGRAM, bind=("0.0.0.0", PORT), destinations=True)
    asker = net.pupil.socket(socket.SOCK_DGRAM, bind=(me, 0), broadcast=True)
    # Our own broadcasts come back to the pupil's sockets too; they are not answers.
    own = {asker.getsockname()}

    def question(*hosts):
        return b"?\r\n" + b"".join(host.encode() + b"\r\n" for host in hosts)

    def ask(datagram, to=None):
        asker.sendto(datagram, (to or net.broadcast, PORT))

    def next_answer(within):
        """(payload, source, destination) of the next answer at the inbox
        within `within` seconds, or None; the pupil's own broadcasts are
        passed over."""
        deadline = time.monotonic() + within
        while True:
            inbox.settimeout(max(deadline - time.monotonic(), 0.01))
            try:
                data, source, to = receive_with_destination(inbox)
            except socket.timeout:
                return None
            if source not in own:
                return data, source, to

    def answers_until(destination, within=ANSWERED_WITHIN, limit=200):
        """The answers at the inbox up to and with the first one sent to
        `destination`."""
        got = []
        deadline = time.monotonic() + within
        while len(got) < limit:
            answer = next_answer(deadline - time.monotonic())
            if answer is None:
                raise AssertionError(f"no answer to {destination} within {within:g}s; before it: {got}")
            got.append(answer)
            if answer[2] == destination:
                return got
        raise AssertionError(f"more than {limit} answers before the one to {destination}")

    def after_mark():
        """Asks the mark question and passes over every answer before its
        own. The console takes datagrams in order and answers on one wire,
        so the answers to anything asked earlier are then all in."""
        ask(question(MARK))
        return answers_until(MARK)[:-1]

    def answer_to(*destinations):
        return [(b"@", (net.teacher.address, PORT), to) for to in destinations]

    try:
        s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
        # A copy of the console's own, so that the roster file beside it is this test's.
        folder = s.prefix / "drive_c" / "velmora"
        folder.mkdir()
        shutil.copy2(s.exe("velmorateacher"), folder)
        console = s.start(r"C:\velmora\velmorateacher.exe")
        main = s.driver.wait("TFVelmoraTeacher", timeout=30)

        def until_answered(within):
            """Asks again and again until an answer comes; then passes over
            the answers to the other questions on their way."""
            deadline = time.monotonic() + within
            while time.monotonic() < deadline:
                ask(question(me))
                if next_answer(0.5):
                    after_mark()
                    return True
            return False

        check_equal(until_answered(20), True, "an answer once the console is up")

        cases = [
            # what, datagram, the hosts answered, in order
            ("its own address", question(me), [me]),
            ("another address than the asker's", question(OTHER), [OTHER]),
            ("two other addresses, in their order", question(THIRD, OTHER), [THIRD, OTHER]),
            ("an address listed twice", question(me, me), [me, me]),
            ("first line not '?'", b"!\r\n" + me.encode() + b"\r\n", []),
            ("address without its CR LF", b"?\r\n" + me.encode(), []),
            ("a bare LF is no line end", b"?\n" + me.encode() + b"\n", []),
            ("an empty line ends the list", b"?\r\n\r\n" + me.encode() + b"\r\n", []),
        ]
        for what, datagram, hosts in cases:
            s.log.info("case: %s", what)
            ask(datagram)
            check_equal(after_mark(), answer_to(*hosts), f"answers to {what!r}")

        s.log.info("case: a host name")
        # A name is looked up on a thread of its own, so its answer may come
        # after the mark's; every answer before either is counted.
        ask(question(NAME))
        check_equal(answers_until(NAMED) + after_mark(), answer_to(NAMED), "answers to a host name")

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
        idle = idle_answer_time(s.driver, main)
        names = b"".join(b"pupil-%d.velmora.invalid\r\n" % i for i in range(8))
        asked, slowest = 0, 0.0
        end = time.monotonic() + 3
        while time.monotonic() < end:
            ask(b"?\r\n" + names + me.encode() + b"\r\n")
            asked += 1
            slowest = max(slowest, answer_time(s.driver, main))
            time.sleep(0.05)
        s.log.info("%d questions: the window answered within %.3fs at the slowest (at rest within %.3fs)", asked,
                   slowest, idle)
        check_quick_answer(slowest, idle, "while names were looked up")
        got = after_mark()
        net.resolver_questions.settimeout(1)
        questions = net.resolver_questions.recvfrom(512)
        s.log.info("%d answers; the resolver was asked (%r)", len(got), questions[0][:40])
        check_equal(got, answer_to(*[me] * asked),
                    "the pupil's address answered in each question while its names are looked up")
        began = time.monotonic()
        close_console(s, console, main)
        s.log.info("closed in %.2fs with lookups under way", time.monotonic() - began)
    finally:
        inbox.close()
        asker.close()
