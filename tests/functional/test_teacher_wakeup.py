"""Wake-on-LAN on the wire: waking an entry broadcasts its magic packet three
times to port 9; an entry without a usable stored address sends nothing.

The waking program runs under Wine in the teacher's namespace; the pupil's
namespace listens on port 9 and sees each datagram with the address it was
sent to, so a unicast or a packet to another port would not pass."""
import socket
import time

from harness import Session, check_equal
from netns import Classroom, datagrams

WOL_PORT = 9


def magic_packet(address_bytes):
    return b"\xff" * 6 + bytes(address_bytes) * 16


CASES = [
    # stored address, the datagram each of the three broadcasts must carry
    # (None: nothing may go out)
    ("00-1A-2B-3C-4D-5E", magic_packet([0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E])),
    ("", None),
    ("001A2B3C4D5E", None),  # no separators: not an address
    ("01-23-45-67-89-AB-CD-EF", magic_packet([0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF])),  # 8 bytes, the most
]


with Classroom() as net, Session(desktop=None, netns=net.teacher.name, timeout=120) as s:
    wakeup = s.exe("wakeupfixture")
    listener = net.pupil.socket(socket.SOCK_DGRAM, bind=("0.0.0.0", WOL_PORT), destinations=True)
    try:
        s.run(wakeup)  # brings the prefix up, so the cases time only the sends
        for address, packet in CASES:
            s.log.info("waking an entry stored with %r", address)
            started = time.monotonic()
            said = s.run(wakeup, address).stdout
            # The program names what it was given: an empty address must have
            # arrived as one, or its silence would prove nothing.
            check_equal(said.strip(), f'woke PC1 at "{address}"', "the fixture's report")
            expected = [] if packet is None else [(packet, (net.teacher.address, None), "255.255.255.255")] * 3
            got = datagrams(listener, count=len(expected))
            s.log.info("%d datagram(s) within %.1fs", len(got), time.monotonic() - started)
            check_equal([(data, (source[0], None), destination) for data, source, destination in got], expected,
                        f"datagrams on port {WOL_PORT} for {address!r}")
    finally:
        listener.close()
