"""The teacher's side of the wire for tests of velmora-agent, standard library only.

Written from the wire format, independently of the C++ code, so that a test
against it checks the simulator's cipher and line framing too.

Run as a script it serves one discovery and one connection inside a network
namespace (see test_agent_cli.py) and prints what it saw as one JSON line.
"""

import json
import select
import socket
import sys
import time

INITIAL_KEY = "TorvikNB"


def scramble(data, key):
    n, length = len(data), len(key)
    key = key.encode("latin-1")
    return bytes(b ^ ((key[i % length] + n + length + i + 1) & 0xFF) for i, b in enumerate(data))


def encrypt(plain, key):
    return scramble(plain.encode("latin-1"), key).hex().upper().encode("ascii") + b"\r\n"


def decrypt(hex_line, key):
    if isinstance(hex_line, bytes):
        hex_line = hex_line.decode("ascii")
    return scramble(bytes.fromhex(hex_line), key).decode("latin-1")


def jpeg_size(data):
    """(width, height) of a baseline or progressive JPEG; raises ValueError otherwise."""
    if data[:2] != b"\xff\xd8" or data[-2:] != b"\xff\xd9":
        raise ValueError("no JPEG start or end marker")
    i = 2
    while i + 4 <= len(data):
        if data[i] != 0xFF:
            raise ValueError(f"no marker at {i}")
        marker, length = data[i + 1], int.from_bytes(data[i + 2:i + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            return int.from_bytes(data[i + 7:i + 9], "big"), int.from_bytes(data[i + 5:i + 7], "big")
        i += 2 + length
    raise ValueError("no frame header")


class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""
        self.send_key = INITIAL_KEY
        self.receive_key = INITIAL_KEY

    def peer(self):
        return self.sock.getpeername()[0]

    def _fill(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([self.sock], [], [], remaining)[0]:
            raise TimeoutError("nothing from the pupil in time")
        chunk = self.sock.recv(1 << 16)
        if not chunk:
            raise EOFError("the pupil closed the connection")
        self.buffer += chunk

    def read_line(self, timeout=10):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            self._fill(deadline)
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line[:-1] if line.endswith(b"\r") else line

    def read_plain(self, timeout=10):
        plain = decrypt(self.read_line(timeout), self.receive_key)
        if plain.startswith("XHKEY "):
            self.receive_key = plain[6:]
        return plain

    def read_bytes(self, count, timeout=10):
        deadline = time.monotonic() + timeout
        while len(self.buffer) < count:
            self._fill(deadline)
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def send(self, command, argument=""):
        self.sock.sendall(encrypt(f"{command} {argument}", self.send_key))

    def send_key_line(self, key):
        self.sock.sendall(encrypt(f"XHKEY {key}", INITIAL_KEY))
        self.send_key = key

    def handshake(self, key="0A0B0C0D", timeout=10):
        """The teacher's opening; returns the pupil's name."""
        self.send_key_line(key)
        announced = self.read_plain(timeout)
        if not announced.startswith("XHKEY "):
            raise AssertionError(f"expected the pupil's key first, got {announced!r}")
        named = self.read_plain(timeout)
        if not named.startswith("NAME "):
            raise AssertionError(f"expected the pupil's name, got {named!r}")
        return named[5:]

    def close(self):
        self.sock.close()


def listen(address, port=0):
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, port))
    server.listen(1024)
    return server


def accept(server, timeout=10):
    if not select.select([server], [], [], timeout)[0]:
        raise TimeoutError("no pupil connected in time")
    sock, _ = server.accept()
    return Connection(sock)


def serve_discovery(address, port, timeout):
    """One pupil: answer its discovery request, take its connection and name."""
    deadline = time.monotonic() + timeout
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    udp.bind(("", port))  # all addresses: the request comes as a broadcast
    server = listen(address, port)
    print(json.dumps({"ready": True}), flush=True)
    if not select.select([udp], [], [], max(0, deadline - time.monotonic()))[0]:
        raise TimeoutError("no discovery request")
    datagram, sender = udp.recvfrom(1024)
    lines = datagram.decode("ascii").split("\r\n")
    hosts = lines[1:-1] if lines[0] == "?" and datagram.endswith(b"\r\n") else []
    for host in hosts:
        udp.sendto(b"@", (host, port))
    connection = accept(server, max(0, deadline - time.monotonic()))
    name = connection.handshake()
    print(json.dumps({"datagram": datagram.decode("ascii"), "sender": sender[0], "peer": connection.peer(),
                      "name": name}), flush=True)
    # Like a teacher, keep the connection until the pupil goes.
    try:
        connection.read_line(max(0, deadline - time.monotonic()))
    except (EOFError, TimeoutError):
        pass
    connection.close()


if __name__ == "__main__":
    serve_discovery(sys.argv[1], int(sys.argv[2]), float(sys.argv[3]))
