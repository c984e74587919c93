#!/usr/bin/env python3
"""Discovery questions answered per second on loopback while 100 pupils
stay connected and a flood of questions arrives.

A sender bound to 127.0.0.3, in a process of its own, asks the console ("?"
and one address) as fast as it can for a fixed window, with a bounded
count. Meanwhile a well-behaved pupil on 127.0.0.5 asks for its own address
every 50 ms, and the ui driver's `text` round trips to the main window run
about every 50 ms, so both show what the flood does to everyone else.

The console answers "@" from its classroom port to the classroom port of
the address in the question. On one machine nothing else can listen there:
the console holds that port on every address exclusively. So the answers
are counted on the wire instead, on a packet socket on `lo` whose kernel
filter keeps only incoming UDP datagrams from the classroom port to the
classroom port carrying "@", each stamped by the kernel on arrival and told
apart by the address it goes to. Every answer also lands on the console's
own socket (it is the only one on that port), where it is read and ignored
like any datagram that is not a question: a real classroom spares the
console that work, so the figure here is a lower bound.

Reports questions sent per second, answers per second within the window
(goal: at least 5000), the answered share, what the kernel dropped at the
console's socket, the share of the well-behaved pupil's questions answered,
the main window's round trips during the flood against before it, and the
CPU time of the console and the wineserver during the flood.

Usage: measure.py [--pupils N] [--seconds S] [--max-questions N] [--rate N] [--classroom N]
Needs root (a packet socket). Exits non-zero when the run fails.
"""

import argparse
import ctypes
import multiprocessing
import socket
import struct
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchlib import (ARTIFACTS, Agent, BenchFailed, CpuMeter, Session, bench_main, classroom_port,  # noqa: E402
                      cpu_rows, cpu_verdicts, load_average, print_table, print_verdicts, quiet_session_log,
                      roster_entries, round_trip_summary, round_trips, start_console, verdict, write_json)

GOAL_ANSWERS_PER_S = 5000
SENDER = "127.0.0.3"
ASKED_FOR = "127.0.0.4"  # the address in every question of the flood: where its answers go
PUPIL = "127.0.0.5"  # the well-behaved pupil, asking for itself
PUPIL_INTERVAL = 0.05
ROUND_TRIP_INTERVAL = 0.05
IDLE_SECONDS = 3.0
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


def question(address):
    return b"?\r\n" + address.encode() + b"\r\n"


class AnswerCounter:
    """Kernel arrival times of the console's answers, and the addresses they
    went to, read on a thread."""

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
        self.answers = []  # (arrival, address)
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        while not self._stop.is_set():
            try:
                packet, ancillary, _, _ = self.sock.recvmsg(20, socket.CMSG_SPACE(16))
            except socket.timeout:
                continue
            # The filter passed only whole IPv4 headers; the address is the
            # header's last four bytes.
            to = socket.inet_ntoa(packet[16:20])
            for level, kind, data in ancillary:
                if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                    seconds, nanoseconds = struct.unpack("qq", data[:16])
                    self.answers.append((seconds + nanoseconds / 1e9, to))

    def count(self, to, start, end):
        return sum(1 for at, address in self.answers if address == to and start <= at < end)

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


def flood(port, seconds, max_questions, rate, results):
    """The flood, in a process of its own so that the benchmark's own
    threads (round trips, the well-behaved pupil) do not wait for it."""
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.bind((SENDER, 0))
    sender.connect(("127.0.0.1", port))
    ask = question(ASKED_FOR)
    send_errors = sent = 0
    started = time.time()
    end = started + seconds
    for sent in range(1, max_questions + 1):
        try:
            sender.send(ask)
        except OSError:
            send_errors += 1
        if rate:
            now = time.time()
            if now >= end:
                break
            time.sleep(max(0.0, started + sent / rate - now))
        elif not sent & 255 and time.time() >= end:
            break
    results.send({"started": started, "sending_s": time.time() - started, "sent": sent - send_errors,
                  "send_errors": send_errors})
    sender.close()


class WellBehavedPupil:
    """A pupil asking for its own address now and then, on a thread, from
    the flood's start until its end."""

    def __init__(self, port):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((PUPIL, 0))
        self.sock.connect(("127.0.0.1", port))
        self.asked = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._ask, daemon=True)
        self._thread.start()

    def _ask(self):
        ask = question(PUPIL)
        while not self._stop.wait(PUPIL_INTERVAL):
            self.sock.send(ask)
            self.asked += 1

    def stop(self):
        self._stop.set()
        self._thread.join(5)
        self.sock.close()


def run(args):
    port = classroom_port(args.classroom)
    agent = counter = pupil = flooder = None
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
            deadline = time.monotonic() + 10
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as warm:
                warm.bind((SENDER, 0))
                while not counter.answers:
                    if time.monotonic() > deadline:
                        raise BenchFailed("no answer seen on lo within 10 s of asking")
                    warm.sendto(question(ASKED_FOR), ("127.0.0.1", port))
                    time.sleep(0.1)
            idle = round_trips(s.driver, window, IDLE_SECONDS, ROUND_TRIP_INTERVAL)

            drops_before = socket_drops(port)
            cpu = CpuMeter(console=console.pid, wineserver=s.wineserver_pids())
            results, sender_end = multiprocessing.get_context("fork").Pipe(duplex=False)
            flooder = multiprocessing.get_context("fork").Process(
                target=flood, args=(port, args.seconds, args.max_questions, args.rate, sender_end), daemon=True)
            flooder.start()
            pupil = WellBehavedPupil(port)
            during = round_trips(s.driver, window, args.seconds, ROUND_TRIP_INTERVAL)
            pupil.stop()
            if not results.poll(30):
                raise BenchFailed("the flood's sender did not finish")
            sent = results.recv()
            flooder.join(10)
            cpu_used = cpu.used()
            time.sleep(DRAIN_SECONDS)
            drops = socket_drops(port) - drops_before
            counter.stop()
            agent.check_running()
            if not console.running:
                raise BenchFailed(f"the console ended with code {console.exit_code}")
    finally:
        for part in (pupil, counter, agent):
            if part:
                part.stop()
        if flooder and flooder.is_alive():
            flooder.kill()

    started, sending = sent["started"], sent["sending_s"]
    return {**sent, "sending_s": round(sending, 3),
            "answers_in_window": counter.count(ASKED_FOR, started, started + sending),
            "answers_total": counter.count(ASKED_FOR, started, float("inf")), "socket_drops": drops,
            "pupil_asked": pupil.asked, "pupil_answered": counter.count(PUPIL, 0, float("inf")),
            "round_trip": {"before": round_trip_summary(idle), "during": round_trip_summary(during)},
            "cpu": cpu_used}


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
        share = r["pupil_answered"] / r["pupil_asked"] if r["pupil_asked"] else 0.0
        before, during = r["round_trip"]["before"], r["round_trip"]["during"]
        print_table(f"discovery with {args.pupils} pupils connected (machine shared; load average {load_average()})", [
            ("questions sent (/s)", sent_rate, None, None, f"{r['sent']} in {r['sending_s']:.2f} s"),
            ("answered (/s)", answered_rate, sent_rate, answered_rate / sent_rate,
             f"{r['answers_in_window']} in the window, {r['answers_total']} with the "
             f"{DRAIN_SECONDS:g} s after it"),
            ("dropped at the console's socket", str(r["socket_drops"]), None, None,
             "questions and answers its receive queue had no room for"),
            ("well-behaved pupil answered (%)", 100 * share, None, None,
             f"{r['pupil_answered']} of its {r['pupil_asked']} questions during the flood"),
            ("round trip median (ms)", during["median_ms"], before["median_ms"], None,
             f"main window during the flood ({during['samples']} tries, {during['not_answered']} given up as hung); "
             "baseline: before it"),
            ("round trip max (ms)", during["max_ms"], before["max_ms"], None, None),
            ("longest without an answer (ms)", during["longest_without_answer_ms"],
             before["longest_without_answer_ms"], None, None),
            *cpu_rows(r["cpu"], label="during the flood: "),
        ])
        verdicts = [
            verdict("discovery answers under a flood", answered_rate, "/s", at_least=GOAL_ANSWERS_PER_S,
                    detail=f"{sent_rate:.0f} questions/s sent, {args.pupils} pupils connected"),
            verdict("a well-behaved pupil's questions answered during the flood", 100 * share, "%",
                    detail=f"{r['pupil_answered']} of {r['pupil_asked']}"),
            verdict("main window round trip during the flood, median", during["median_ms"] or 0, " ms",
                    detail=f"max {during['max_ms']} ms, {during['not_answered']} not answered; "
                           f"before the flood {before['median_ms']} ms"),
            *cpu_verdicts(r["cpu"], "during the flood"),
        ]
        print_verdicts("verdicts", verdicts)
        write_json("discovery", {"pupils": args.pupils, "classroom": args.classroom, "rate_asked": args.rate,
                                 "port": classroom_port(args.classroom), "sent_per_s": round(sent_rate, 1),
                                 "answered_per_s": round(answered_rate, 1),
                                 "answered_share": round(answered_rate / sent_rate, 4),
                                 "pupil_answered_share": round(share, 4), **r}, args.json, verdicts=verdicts)

    return bench_main(body)


if __name__ == "__main__":
    sys.exit(main())
