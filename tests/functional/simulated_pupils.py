"""Simulated pupils for the console's functional tests: one velmora-agent
under its control interface (agent/README.md), started in the test's
session, and the line cipher for the lines a test writes byte by byte.

    pupils = SimulatedPupils(s, port)
    pupils.add("PC07", "127.0.61.7")
    pupils.connect("PC07")
    pupils.wait_received("PC07", "FWSTART")

Every call waits for the simulator's answer within a bound and raises
AssertionError on "error ..." (a wait that timed out is a failed test).
A pupil's text is bytes, its system's 8-bit characters: names, keys and
arguments go to the simulator, and come back from it, one character per
byte (see in_code_page).
The simulator's event log goes to build/artifacts/<test>.agent.jsonl; its
"received" events, in the order one event loop saw them, show the order
in which the console wrote to different pupils.

VELMORA_AGENT names the program (ctest sets it); a Windows build of it
runs under Wine in the session's prefix, a native one directly.
Standard library only.
"""
import json
import os
import queue
import subprocess
import threading

from harness import BUILD_DIR, HarnessError, Process, split_reply

def agent_program():
    program = os.environ.get("VELMORA_AGENT")
    if program:
        return program
    found = sorted(BUILD_DIR.rglob("velmora-agent.exe")) or sorted(BUILD_DIR.rglob("velmora-agent"))
    if not found:
        raise HarnessError(f"velmora-agent is not in {BUILD_DIR}; was it built?")
    return str(found[0])


def in_code_page(text, code_page):
    """text as a pupil whose system's ANSI code page is code_page (1250, 1252)
    writes it: one character per byte, as the simulator takes it."""
    return text.encode(f"cp{code_page}").decode("latin-1")


class SimulatedPupils:
    def __init__(self, session, port, retry_ms=300, options=()):
        self.session = session
        self.names = []
        self.log_path = session.artifacts / f"{session.name}.agent.jsonl"
        self.log_path.unlink(missing_ok=True)
        program = agent_program()
        windows = program.lower().endswith(".exe")
        # A Windows program reaches the Unix file through Wine's Z: drive.
        log = "Z:" + str(self.log_path).replace("/", "\\") if windows else str(self.log_path)
        args = ["--port", str(port), "--retry-ms", str(retry_ms), "--log", log, *options]
        for attempt in (1, 2):
            self._start(program, args, windows)
            try:
                self.do("summary")
                break
            except HarnessError as e:
                if attempt == 2 or self.process.running:
                    raise
                # Seen once, on a loaded machine: the Windows build ended
                # within milliseconds of its start, before reading a line
                # and without a word on its error output.
                session.log.warning("velmora-agent did not come up (%s); starting it again", e)

    def _start(self, program, args, windows):
        if windows:
            self.process = self.session.start(program, *args, name="velmora-agent", piped=True)
        else:
            with open(self.session.artifacts / f"{self.session.name}.velmora-agent.out", "ab") as errors:
                popen = subprocess.Popen([program, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=errors)
            self.process = Process("velmora-agent", popen)
            self.session.processes.append(self.process)
        self._replies = queue.Queue()
        threading.Thread(target=self._read, args=(self.process.popen.stdout, self._replies),
                         name="velmora-agent-reader", daemon=True).start()

    @staticmethod
    def _read(stdout, replies):
        for raw in stdout:
            replies.put(raw.decode("latin-1").rstrip("\r\n"))
        replies.put(None)

    def do(self, *words, timeout=15.0):
        """One control command; returns the reply after "ok "."""
        line = " ".join(str(w) for w in words)
        self.session.log.debug("agent <- %s", line)
        try:
            self.process.popen.stdin.write(line.encode("latin-1") + b"\n")
            self.process.popen.stdin.flush()
        except OSError as e:
            raise HarnessError(f"velmora-agent: cannot send {line!r}: {e}") from None
        try:
            reply = self._replies.get(timeout=timeout)
        except queue.Empty:
            raise HarnessError(f"velmora-agent: no reply to {line!r} within {timeout:g}s") from None
        if reply is None:
            code = self.process.popen.wait(10)
            raise HarnessError(f"velmora-agent ended (exit code {code}) while answering {line!r}")
        self.session.log.debug("agent -> %s", reply if len(reply) < 400 else reply[:400] + "...")
        if not (reply == "ok" or reply.startswith("ok ")):
            raise AssertionError(f"velmora-agent: {line!r} -> {reply!r}")
        return reply[3:]

    def _wait(self, seconds, *words):
        return self.do(*words, int(seconds * 1000), timeout=seconds + 10)

    def add(self, name, source, **attributes):
        """A pupil announcing name, from its own loopback address; attributes
        as the control interface takes them (key=, handshake=manual, ...)."""
        self.do("add", name, f"source={source}", *(f"{k}={v}" for k, v in attributes.items()))
        self.names.append(name)

    def connect(self, name):
        self.do("connect", name)

    def disconnect(self, name):
        self.do("disconnect", name)

    def wait_connected(self, name, seconds=20):
        self._wait(seconds, "wait-connected", name)

    def wait_offline(self, name, seconds=20):
        self._wait(seconds, "wait-offline", name)

    def wait_received(self, name, command, seconds=10):
        """The latest line with that command word that the pupil has received."""
        return split_reply(self._wait(seconds, "wait-received", name, command), "latin-1")[0]

    def received(self, name, echo=True):
        """Every line the pupil has received since connecting or clear(), as
        "COMMAND ARGUMENT" (without the blank when the argument is empty);
        echo=False leaves out the keep-alive."""
        entries = split_reply(self.do("received", name), "latin-1")
        return entries if echo else [e for e in entries if e != "ECHO"]

    def clear(self, name):
        self.do("clear", name)

    def send(self, name, command, argument=""):
        """One line under the pupil's current send key; after an XHKEY line
        the key it announced becomes the send key."""
        self.do("send", name, command, argument)

    def raw(self, name, data):
        self.do("raw", name, data.hex().upper())

    def frame(self, name):
        """SCDATA n and n bytes of a JPEG picture."""
        self.do("frame", name)

    def events(self, event=None):
        """The event log so far: objects with ts (wall clock), pupil, event
        and the event's fields."""
        if not self.log_path.exists():
            return []
        with open(self.log_path, encoding="utf-8") as log:
            # A line still being written has no end yet.
            records = [json.loads(line) for line in log if line.endswith("\n")]
        return [r for r in records if event is None or r["event"] == event]

    def echoes(self, since=0.0):
        """Who received a keep-alive, in order, from wall-clock time `since`
        (time.time()) on."""
        return [r["pupil"] for r in self.events("received") if r["command"] == "ECHO" and r["ts"] >= since]

    def quit(self):
        try:
            self.do("quit", timeout=10)
            self.process.wait(15)
        except (HarnessError, AssertionError) as e:
            self.session.log.warning("velmora-agent did not quit: %s", e)
            self.process.terminate()
