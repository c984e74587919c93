"""Pupils connecting, sending frames and vanishing at random while the
teacher sends commands to every ticked pupil. A closed socket's handle is
given to the next connection at once; a thread still using the old
connection would then write to, or read from, another pupil's socket (lines
under the wrong key, a garbled key exchange). Every pupil must receive only
lines that decrypt under its own key into commands the console sends, and
the console must stay quick and list every pupil at the end."""
import random
import time

from harness import Session, check_equal, wait_until
from simulated_pupils import SimulatedPupils
from teacher import SETTINGS, classroom_port, close_console, start_console
from wire_peer import answer_time, check_quick_answer, idle_answer_time

CLASSROOM = 87
PORT = classroom_port(CLASSROOM)
PUPILS = 24
CHURN_FOR = 20.0  # seconds
COMMANDS = {"XHKEY", "LOGIN", "LOGOUT", "FWSTART", "FWSTOP", "SAFEWEB", "ECHO", "SCSTART", "SCSTOP"}
TEACHER_KEYS = ["Ctrl+U", "Ctrl+L", "Ctrl+D", "Ctrl+E"]

with Session(timeout=240) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    console, main = start_console(s)
    d = s.driver
    pupils = SimulatedPupils(s, PORT, retry_ms=50)
    names = [f"PC{n:02d}" for n in range(1, PUPILS + 1)]
    for n, name in enumerate(names, start=1):
        pupils.add(name, f"127.0.{CLASSROOM}.{n}", screen="320x200")
        pupils.connect(name)
    for name in names:
        pupils.wait_received(name, "FWSTART")
    idle = idle_answer_time(d, main)

    rng = random.Random(CLASSROOM)
    turns, end = 0, time.monotonic() + CHURN_FOR
    while time.monotonic() < end:
        for _ in range(4):
            action = rng.choice(["disconnect", "connect", "frame", "frame"])
            try:
                pupils.do(action, rng.choice(names))
            except AssertionError:
                pass  # the pupil was not in a state for it (offline for a frame, online for a connect)
        d.key(main, rng.choice(TEACHER_KEYS))
        turns += 1
    s.log.info("%d turns of churn in %.0fs", turns, CHURN_FOR)

    for name in names:
        try:
            pupils.connect(name)
        except AssertionError:
            pass  # connected or connecting already
    for name in names:
        pupils.wait_connected(name)
    listbox = d.named(main, "CLBComputers")
    wait_until(lambda: [text for text, _ in d.list(listbox)[1]] == names, timeout=10, what="every pupil listed")

    events = pupils.events()
    undecryptable = [e for e in events if e["event"] == "undecryptable"]
    strange = [e for e in events if e["event"] == "received" and e["command"] not in COMMANDS]
    s.log.info("%d lines received by the pupils, %d connections", sum(e["event"] == "received" for e in events),
               sum(e["event"] == "connected" for e in events))
    check_equal(undecryptable[:5], [], "lines that did not decrypt under the pupil's key")
    check_equal(strange[:5], [], "lines that decrypted into no command the console sends")
    check_equal(console.running, True, "the console runs after the churn")
    check_quick_answer(answer_time(d, main), idle, "after the churn")
    pupils.quit()
    close_console(s, console, main)
