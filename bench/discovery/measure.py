#!/usr/bin/env python3
"""Discovery questions answered per second on loopback while 100 pupils
stay connected.

A sender bound to 127.0.0.3 asks the console ("?" and one address) as fast
as it can for a fixed window, with a bounded count. The console answers "@"
from its classroom port to the classroom port of the address in the
question. On one machine nothing else can listen there: the console holds
that port on every address exclusively. So the answers are counted on the
wire instead, on a packet socket on `lo` whose kernel filter keeps only
incoming UDP datagrams from the classroom port to the classroom port
carrying "@", each stamped by the kernel on arrival. Every answer also
lands on the console's own socket (it is the only one on that port), where
it is read and ignored like any datagram that is not a question: a real
classroom spares the console that work, so the figure here is a lower bound.

Reports questions sent per second, answers per second within the window,
the answered share, and what the kernel dropped at the console's socket.

Usage: measure.py [--pupils N] [--seconds S] [--max-questions N] [--rate N] [--classroom N]
Needs root (a packet socket). Exits non-zero when the run fails.
"""

import argparse
import ctypes
import socket
import struct
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchlib import (ARTIFACTS, Agent, BenchFailed, Session, bench_main, classroom_port, load_average,  # noqa: E402
                      print_table, quiet_session_log, roster_entries, start_console, write_json)

SENDER = "127.0.0.3"
ASKED_FOR = "127.0.0.4"  # the address in every question: where the answers go
ETH_P_IP = 0x0800
SO_ATTACH_FILTER = 26
SO_TIMESTAMPNS = 35
SO_RCVBUFFORCE = 33
SKF_AD_PKTTYPE = 0xFFFFF000 + 4
PACKET_HOST = 0
DRAIN_SECONDS = 1.0  # after the window: answers still on their way


def answer_filter(port):
    """Classic BPF over a cooked IPv4 packet: accept an incoming (not the
    outgoing copy that loopback also shows), unfragmented UDP datagram from
    port to port with the one byte "@"."""
    ld_w_abs, ld_h_abs, ld_b_abs, ldx_msh, ld_h_ind, ld_b_ind = 0x20, 0x28, 0x30, 0xB1, 0x48, 0x50
    jeq, jset, ret = 0x15, 0x45, 0x06
    # (code, jump if true, jump if false, k); the jumps land on the last
    # instruction (drop), counted from the next instruction.
    steps = [
        (ld_w_abs, 0, 0, SKF_AD_PKTTYPE), (jeq, 0, None, PACKET_HOST),
        (ld_b_abs, 0, 0, 9), (jeq, 0, None, socket.IPPROTO_UDP),
        (ld_h_abs, 0, 0, 6), (jset, None, 0, 0x1FFF),
        (ldx_msh, 0, 0, 0),
        (ld_h_ind, 0, 0, 0), (jeq, 0, None, port),
        (ld_h_ind, 0, 0, 2), (jeq, 0, None, port),
        (ld_h_ind, 0, 0, 4), (jeq, 0, None, 9),
        (ld_b_ind, 0, 0, 8), (jeq, 0, None, ord("@")),
        (ret, 0, 0, 0xFFFF),
        (ret, 0, 0, 0),
    ]
    drop = len(steps) - 1
    code = b"".join(struct.pack("HBBI", op, drop - i - 1 if jt is None else jt, drop - i - 1 if jf is None else jf, k)
                    for i, (op, jt, jf, k) in enumerate(steps))
    return code, len(steps)


class AnswerCounter:
    """Kernel arrival times of the console's answers, read on a thread."""

    def __init__(self, port):
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_IP))
        code, count = answer_filter(port)
        self._program = ctypes.create_string_buffer(code)  # must outlive the attach call
        self.sock.setsockopt(socket.SOL_SOCKET, SO_ATTACH_FILTER,
                             struct.pack("H6xQ", count, ctypes.addressof(self._program)))
        self.sock.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 64 * 1024 * 1024)
        self.sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        self.sock.bind(("lo", ETH_P_IP))
        self.sock.settimeout(0.2)
        self.times = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        while not self._stop.is_set():
            try:
                _, ancillary, _, _ = self.sock.recvmsg(16, socket.CMSG_SPACE(16))
            except socket.timeout:
                continue
            for level, kind, data in ancillary:
                if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                    seconds, nanoseconds = struct.unpack("qq", data[:16])
                    self.times.append(seconds + nanoseconds / 1e9)

    def stop(self):
        if not self._stop.is_set():
            self._stop.set()
            self._thread.join(5)
            self.sock.close()


def socket_drops(port):
    """Datagrams the kernel dropped at the UDP socket bound to 0.0.0.0:port
    (its receive queue was full)."""
    wanted = f"00000000:{port:04X}"
    with open("/proc/net/udp", encoding="ascii") as table:
        for line in table:
            fields = line.split()
            if len(fields) > 12 and fields[1] == wanted:
                return int(fields[-1])
    raise BenchFailed(f"no UDP socket on 0.0.0.0:{port}")


def run(args):
    port = classroom_port(args.classroom)
    question = b"?\r\n" + ASKED_FOR.encode() + b"\r\n"
    agent = counter = None
    try:
        with Session("bench_discovery", timeout=int(args.seconds) + 300) as s:
            quiet_session_log()
            console, window, roster = start_console(s, args.classroom)
            agent = Agent(port, args.pupils, ARTIFACTS / "bench-discovery.agent.jsonl")
            if agent.all_connected(timeout=120) is None:
                raise BenchFailed(f"the {args.pupils} pupils did not all connect within 120 s")
            deadline = time.monotonic() + 60
            while roster_entries(roster) < args.pupils:
                if time.monotonic() > deadline:
                    raise BenchFailed(f"only {roster_entries(roster)} of {args.pupils} pupils listed after 60 s")
                time.sleep(0.1)
            print(f"{args.pupils} pupils connected and listed", flush=True)

            counter = AnswerCounter(port)
            sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sender.bind((SENDER, 0))
            sender.connect(("127.0.0.1", port))
            deadline = time.monotonic() + 10
            while not counter.times:
                if time.monotonic() > deadline:
                    raise BenchFailed("no answer seen on lo within 10 s of asking")
                sender.send(question)
                time.sleep(0.1)
            time.sleep(0.5)  # the warm-up's answers in flight

            drops_before = socket_drops(port)
            send_errors = sent = 0
            started = time.time()
            end = started + args.seconds
            for sent in range(1, args.max_questions + 1):
                try:
                    sender.send(question)
                except OSError:
                    send_errors += 1
                if args.rate:
                    now = time.time()
                    if now >= end:
                        break
                    time.sleep(max(0.0, started + sent / args.rate - now))
                elif not sent & 255 and time.time() >= end:
                    break
            sending = time.time() - started
            time.sleep(DRAIN_SECONDS)
            drops = socket_drops(port) - drops_before
            counter.stop()
            sender.close()
            agent.check_running()
            s.driver.text(window)  # the window still answers
            if not console.running:
                raise BenchFailed(f"the console ended with code {console.exit_code}")
    finally:
        if counter:
            counter.stop()
        if agent:
            agent.stop()

    in_window = sum(1 for t in counter.times if started <= t < started + sending)
    total = sum(1 for t in counter.times if t >= started)
    return {"sent": sent - send_errors, "send_errors": send_errors, "sending_s": round(sending, 3),
            "answers_in_window": in_window, "answers_total": total, "socket_drops": drops}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--pupils", type=int, default=100)
    parser.add_argument("--seconds", type=float, default=5.0, help="how long to ask")
    parser.add_argument("--max-questions", type=int, default=5_000_000, help="at most this many questions")
    parser.add_argument("--rate", type=float, default=0,
                        help="questions per second (default 0: as fast as the sender can)")
    parser.add_argument("--classroom", type=int, default=91)
    parser.add_argument("--json", default=None, help="results file (default build/artifacts/bench-discovery.json)")
    args = parser.parse_args()

    def body():
        r = run(args)
        sent_rate = r["sent"] / r["sending_s"]
        answered_rate = r["answers_in_window"] / r["sending_s"]
        print_table(f"discovery with {args.pupils} pupils connected (machine shared; load average {load_average()})", [
            ("questions sent (/s)", sent_rate, None, None, f"{r['sent']} in {r['sending_s']:.2f} s"),
            ("answered (/s)", answered_rate, sent_rate, answered_rate / sent_rate,
             f"{r['answers_in_window']} in the window, {r['answers_total']} with the "
             f"{DRAIN_SECONDS:g} s after it"),
            ("dropped at the console's socket", str(r["socket_drops"]), None, None,
             "questions and answers its receive queue had no room for"),
        ])
        write_json("discovery", {"pupils": args.pupils, "classroom": args.classroom, "rate_asked": args.rate,
                                 "port": classroom_port(args.classroom), "sent_per_s": round(sent_rate, 1),
                                 "answered_per_s": round(answered_rate, 1),
                                 "answered_share": round(answered_rate / sent_rate, 4), **r}, args.json)

    return bench_main(body)


if __name__ == "__main__":
    sys.exit(main())
