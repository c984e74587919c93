"""velmora-agent as a program: the control interface on standard input and
output, the event log, a batch classroom, and discovery by broadcast inside
network namespaces this test creates and removes.

Standard library only. VELMORA_AGENT names the program (ctest sets it).
"""

import json
import os
import queue
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import fake_teacher  # noqa: E402

AGENT = os.environ.get("VELMORA_AGENT") or str(
    Path(__file__).resolve().parents[2] / "build" / "native" / "agent" / "velmora-agent")
TIMEOUT = 15


class AgentProcess:
    """The program under control; every reply is awaited with a time limit."""

    def __init__(self, *arguments):
        self.process = subprocess.Popen([AGENT, *arguments], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def line(self, timeout=TIMEOUT):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise TimeoutError("velmora-agent did not answer in time") from None
        if line is None:
            raise EOFError("velmora-agent ended: " + self.process.stderr.read())
        return line

    def do(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.line()

    def ok(self, command):
        reply = self.do(command)
        if not reply.startswith("ok"):
            raise AssertionError(f"{command!r} -> {reply!r}")
        return reply

    def end(self):
        """Waits for the program to end by itself; ends it by its id if it does not."""
        try:
            return self.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("velmora-agent did not end")
        finally:
            for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
                stream.close()


class ControlInterface(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="velmora-agent-"))
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.server = fake_teacher.listen("127.0.0.1")
        self.addCleanup(self.server.close)
        self.port = self.server.getsockname()[1]

    def test_session_frames_and_log(self):
        log = self.folder / "events.jsonl"
        agent = AgentProcess("--port", str(self.port), "--log", str(log))
        try:
            agent.ok("add PC07 source=127.0.0.7 screen=640x360 fps=30 key=C0FFEE01")
            agent.ok("connect PC07")
            connection = fake_teacher.accept(self.server)
            self.addCleanup(connection.close)
            self.assertEqual(connection.peer(), "127.0.0.7")
            # The wire under the initial key, then under the pupil's own key.
            connection.send_key_line("5E1F0A2B")
            self.assertEqual(fake_teacher.decrypt(connection.read_line(), fake_teacher.INITIAL_KEY), "XHKEY C0FFEE01")
            self.assertEqual(fake_teacher.decrypt(connection.read_line(), "C0FFEE01"), "NAME PC07")
            connection.receive_key = "C0FFEE01"
            self.assertEqual(agent.do("wait-connected PC07 5000"), "ok connected PC07")

            for command, argument in [("LOGIN", ""), ("FWSTOP", ""), ("SAFEWEB", 'http://x.test/?q="a b"')]:
                connection.send(command, argument)
            self.assertEqual(agent.do("wait-received PC07 SAFEWEB 5000"), r'ok "SAFEWEB http://x.test/?q=\"a b\""')
            self.assertEqual(agent.do("received PC07"),
                             r'ok "XHKEY 5E1F0A2B" "LOGIN" "FWSTOP" "SAFEWEB http://x.test/?q=\"a b\""')
            self.assertIn('lock=unlocked internet=allowed safeweb="http://x.test/?q=\\"a b\\""', agent.do("state PC07"))

            connection.send("SCSTART")
            self.assertEqual(connection.read_plain(), "SCSTART 640;360")
            frames = []
            for _ in range(3):
                header = connection.read_plain()
                self.assertRegex(header, r"^SCDATA [1-9][0-9]*$")
                frame = connection.read_bytes(int(header.split()[1]))
                self.assertEqual(fake_teacher.jpeg_size(frame), (640, 360))
                frames.append(frame)
            self.assertEqual(len(set(frames)), 3)
            connection.send("SCSTOP")
            agent.ok("wait-received PC07 SCSTOP 5000")

            connection.send("SHUTDOWN")
            self.assertEqual(agent.do("wait-offline PC07 5000"), "ok offline PC07")
            self.assertIn("phase=off", agent.do("state PC07"))
            self.assertEqual(agent.do("quit"), "ok bye")
            self.assertEqual(agent.end(), 0)
        finally:
            if agent.process.poll() is None:
                agent.process.kill()
                agent.process.wait()

        events = [json.loads(line) for line in log.read_text().splitlines()]
        received = [(e["command"], e["argument"]) for e in events if e["event"] == "received"]
        self.assertEqual(received[:4], [("XHKEY", "5E1F0A2B"), ("LOGIN", ""), ("FWSTOP", ""),
                                        ("SAFEWEB", 'http://x.test/?q="a b"')])
        self.assertEqual(received[-1], ("SHUTDOWN", ""))
        self.assertGreaterEqual(len([e for e in events if e["event"] == "frame"]), 3)
        self.assertEqual([(e["state"], e.get("mode")) for e in events if e["event"] == "stream"],
                         [("on", "normal"), ("off", None)])
        times = [e["t"] for e in events]
        self.assertEqual(times, sorted(times))
        self.assertTrue(all(abs(e["ts"] - time.time()) < 600 for e in events))

    def test_batch_classroom_reports_when_all_are_connected(self):
        count = 120
        log = self.folder / "events.jsonl"
        agent = AgentProcess("--port", str(self.port), "--pupils", str(count), "--source-base", "127.0.4.1", "--mix",
                             "--colour-screens", "--log", str(log), "--exit-when-connected", "--duration", "60")
        seen = {}
        connections = []
        try:
            for _ in range(count):
                connection = fake_teacher.accept(self.server)
                seen[connection.handshake()] = connection.peer()
                connections.append(connection)
            report = agent.line()
            self.assertRegex(report, rf"^all-connected pupils={count} ms=[0-9]+$")
            self.assertEqual(agent.end(), 0)
        finally:
            if agent.process.poll() is None:
                agent.process.kill()
                agent.process.wait()
            for connection in connections:
                connection.close()
        self.assertEqual(sorted(seen), [f"PC{i:03d}" for i in range(1, count + 1)])
        self.assertEqual(len(set(seen.values())), count)
        self.assertEqual(seen["PC001"], "127.0.4.1")
        self.assertEqual(seen["PC120"], "127.0.4.120")
        # Each its own colour, from the palette the README lists.
        colours = {e["pupil"]: e["colour"] for e in map(json.loads, log.read_text().splitlines())
                   if e["event"] == "added"}
        self.assertEqual([colours["PC001"], colours["PC002"], colours["PC003"]], ["66CC33", "FF6666", "660099"])
        self.assertEqual(len(set(colours.values())), count)

    def test_bad_command_line_is_refused(self):
        result = subprocess.run([AGENT, "--pupils", "0"], capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--pupils wants a number", result.stderr)
        # Nothing leaves the loopback range unless asked for.
        result = subprocess.run([AGENT, "--teacher", "192.0.2.1", "--pupils", "1", "--duration", "1"],
                                capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 1)
        self.assertIn("outside 127.0.0.0/8", result.stderr)


class BroadcastDiscovery(unittest.TestCase):
    """Two namespaces joined by a veth pair: the broadcast never leaves them."""

    SUBNET = "10.213.7"

    def setUp(self):
        if os.geteuid() != 0 or not shutil.which("ip"):
            self.skipTest("network namespaces need root and the ip tool")
        self.teacher_ns = f"velmora-t{os.getpid()}"
        self.pupil_ns = f"velmora-p{os.getpid()}"
        steps = [
            ["ip", "netns", "add", self.teacher_ns],
            ["ip", "netns", "add", self.pupil_ns],
            ["ip", "link", "add", "vtt" + str(os.getpid() % 100000), "netns", self.teacher_ns, "type", "veth",
             "peer", "name", "vtp" + str(os.getpid() % 100000), "netns", self.pupil_ns],
        ]
        self.addCleanup(subprocess.run, ["ip", "netns", "del", self.teacher_ns], capture_output=True)
        self.addCleanup(subprocess.run, ["ip", "netns", "del", self.pupil_ns], capture_output=True)
        for ns, link, address in [(self.teacher_ns, "vtt", 1), (self.pupil_ns, "vtp", 2)]:
            name = link + str(os.getpid() % 100000)
            steps += [["ip", "-n", ns, "addr", "add", f"{self.SUBNET}.{address}/24", "brd", "+", "dev", name],
                      ["ip", "-n", ns, "link", "set", name, "up"],
                      ["ip", "-n", ns, "link", "set", "lo", "up"]]
        for step in steps:
            result = subprocess.run(step, capture_output=True, text=True)
            if result.returncode != 0:
                self.skipTest(f"network namespaces unavailable: {' '.join(step)}: {result.stderr.strip()}")

    def test_pupil_finds_the_teacher_by_broadcast(self):
        port = 55990
        teacher = subprocess.Popen(
            ["ip", "netns", "exec", self.teacher_ns, sys.executable, str(Path(fake_teacher.__file__)),
             f"{self.SUBNET}.1", str(port), "20"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            self.assertEqual(json.loads(teacher.stdout.readline()), {"ready": True})
            agent = subprocess.run(
                ["ip", "netns", "exec", self.pupil_ns, AGENT, "--pupils", "1", "--name-prefix", "ROOM",
                 "--source-base", f"{self.SUBNET}.2", "--discover", f"{self.SUBNET}.255", "--port", str(port),
                 "--allow-network", "--retry-ms", "200", "--exit-when-connected", "--duration", "20"],
                capture_output=True, text=True, timeout=30)
            self.assertEqual(agent.returncode, 0, agent.stderr)
            self.assertRegex(agent.stdout, r"all-connected pupils=1 ")
            seen = json.loads(teacher.stdout.readline())
        finally:
            if teacher.poll() is None:
                try:
                    teacher.wait(timeout=TIMEOUT)
                except subprocess.TimeoutExpired:
                    teacher.kill()
                    teacher.wait()
            teacher.stdout.close()
            teacher.stderr.close()
        self.assertEqual(seen["datagram"], f"?\r\n{self.SUBNET}.2\r\n")
        self.assertEqual(seen["sender"], f"{self.SUBNET}.2")
        self.assertEqual(seen["peer"], f"{self.SUBNET}.2")
        self.assertEqual(seen["name"], "ROOM01")


if __name__ == "__main__":
    unittest.main(verbosity=2)
