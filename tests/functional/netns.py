"""A classroom network that nothing can leave: two network namespaces of this
test run, the teacher's and one pupil's, joined by a single veth pair.

Discovery and Wake-on-LAN broadcast, and the hardware address lookup needs a
real neighbour table; here both happen for real while every packet stays on
that one wire. The test runs Wine in the teacher's namespace (Session's
netns) and plays the pupil with sockets made in the pupil's namespace:

    with Classroom() as net, Session(netns=net.teacher.name) as s:
        pupil = net.pupil.socket(socket.SOCK_DGRAM)

Leaving the block removes both namespaces and with them the veth pair, on
every path. Without the privilege to make namespaces, entering the block
ends the test as skipped (exit code SKIPPED, registered with CMake as the
skip code) and says why.

Standard library only.
"""

import contextlib
import ctypes
import json
import logging
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

SKIPPED = 77

# One /24 of the private 10.0.0.0/8 range; it exists only inside the pair.
SUBNET = "10.213.7"
PREFIX_LENGTH = 24
BROADCAST = f"{SUBNET}.255"

_CLONE_NEWNET = 0x40000000
_IP_PKTINFO = 8  # Linux: each datagram comes with the address it was sent to
_libc = ctypes.CDLL(None, use_errno=True)
log = logging.getLogger("functional")


class NamespacesUnavailable(Exception):
    pass


def _terminated(signum, frame):
    raise SystemExit(f"ended by signal {signum}")


def _ip(*args, check=True):
    result = subprocess.run(["ip", *args], stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=15)
    if check and result.returncode != 0:
        raise subprocess.CalledProcessError(result.returncode, ["ip", *args], result.stdout, result.stderr)
    return result


class Host:
    """One end of the wire: a namespace, its veth and its address."""

    def __init__(self, name, interface, address):
        self.name = name
        self.interface = interface
        self.address = address
        self.mac = None  # read once the link exists

    def __repr__(self):
        return f"<{self.name} {self.interface} {self.address} {self.mac}>"

    def command(self, *args):
        """A command line that runs args inside this namespace."""
        return ["ip", "netns", "exec", self.name, *map(str, args)]

    def socket(self, kind, bind=None, broadcast=False, destinations=False):
        """A socket of this namespace. The namespace is entered on a thread
        of its own, made for that alone, so this process never leaves its
        own network; the socket stays in the namespace it was made in.
        destinations: datagrams are read with receive_with_destination."""
        made = {}

        def make():
            try:
                with open(f"/var/run/netns/{self.name}", "rb") as namespace:
                    if _libc.setns(namespace.fileno(), _CLONE_NEWNET) != 0:
                        error = ctypes.get_errno()
                        raise OSError(error, f"setns {self.name}: {os.strerror(error)}")
                sock = socket.socket(socket.AF_INET, kind)
                if broadcast:
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
                if destinations:
                    sock.setsockopt(socket.IPPROTO_IP, _IP_PKTINFO, 1)
                if bind is not None:
                    sock.bind(bind)
                made["socket"] = sock
            except BaseException as e:  # handed to the caller below
                made["error"] = e

        thread = threading.Thread(target=make, name=f"socket-in-{self.name}")
        thread.start()
        thread.join(10)
        if "error" in made:
            raise made["error"]
        if "socket" not in made:
            raise RuntimeError(f"no socket from {self.name} within 10s")
        return made["socket"]

    def add_address(self, address):
        """A further address of this end, on the same wire."""
        _ip("-n", self.name, "addr", "add", f"{address}/{PREFIX_LENGTH}", "dev", self.interface)

    def neighbours(self):
        """The namespace's neighbour table as `ip neigh` shows it."""
        return _ip("-n", self.name, "neigh", "show", check=False).stdout.strip()


class Classroom:
    """The teacher's namespace and one pupil's, joined by a veth pair.

    Names carry this process's id, so concurrent runs cannot meet. The
    teacher's side also routes everything through the wire (a default route)
    because a broadcast to 255.255.255.255 needs a route to leave by; that
    route leads nowhere but to the pupil.
    """

    def __init__(self, silent_resolver=False, hosts=None):
        """silent_resolver: the teacher's namespace asks the pupil's address
        for names (its own /etc/resolv.conf, which `ip netns exec` puts in
        place), where a socket takes the questions and never answers.
        hosts: {name: address} that the teacher's namespace finds without
        asking anyone (its own /etc/hosts, put in place the same way)."""
        self.silent_resolver = silent_resolver
        self.hosts = hosts or {}
        self.resolver_questions = None  # that socket
        run = os.getpid()
        self.teacher = Host(f"velmora-{run}-t", f"vlm{run}t", f"{SUBNET}.1")
        self.pupil = Host(f"velmora-{run}-p", f"vlm{run}p", f"{SUBNET}.2")
        self.broadcast = BROADCAST
        self._made = []

    def __enter__(self):
        # ctest ends a test that runs too long with SIGTERM; as an exception
        # it still passes through __exit__, so no namespace outlives the run.
        self._on_term = signal.signal(signal.SIGTERM, _terminated)
        try:
            self._build()
        except NamespacesUnavailable as e:
            self._remove()
            self._restore()
            skip_without_namespaces(e)
        except BaseException:
            self._remove()
            self._restore()
            raise
        log.info("classroom network: teacher %r, pupil %r", self.teacher, self.pupil)
        return self

    def __exit__(self, kind, value, tb):
        self._remove()
        self._restore()
        return False

    def _restore(self):
        signal.signal(signal.SIGTERM, self._on_term)

    def _build(self):
        for host in (self.teacher, self.pupil):
            # A namespace of that name can only be a leftover of a run of
            # ours that had this same process id.
            if os.path.exists(f"/var/run/netns/{host.name}"):
                _ip("netns", "delete", host.name, check=False)
            try:
                added = _ip("netns", "add", host.name, check=False)
            except FileNotFoundError as e:
                raise NamespacesUnavailable(f"no ip command: {e}") from None
            if added.returncode != 0:
                raise NamespacesUnavailable(added.stderr.strip() or f"ip netns add failed ({added.returncode})")
            self._made.append(host.name)
        t, p = self.teacher, self.pupil
        _ip("link", "add", t.interface, "netns", t.name, "type", "veth", "peer", "name", p.interface, "netns", p.name)
        for host in (t, p):
            _ip("-n", host.name, "addr", "add", f"{host.address}/{PREFIX_LENGTH}", "dev", host.interface)
            _ip("-n", host.name, "link", "set", "lo", "up")
            _ip("-n", host.name, "link", "set", host.interface, "up")
            host.mac = json.loads(_ip("-n", host.name, "-j", "link", "show", "dev", host.interface).stdout)[0]["address"]
        _ip("-n", t.name, "route", "add", "default", "dev", t.interface)
        if self.silent_resolver:
            self._write_etc("resolv.conf", f"nameserver {p.address}\noptions timeout:5 attempts:2\n")
            self.resolver_questions = p.socket(socket.SOCK_DGRAM, bind=(p.address, 53))
        if self.hosts:
            self._write_etc("hosts", "127.0.0.1 localhost\n" + "".join(f"{a} {n}\n" for n, a in self.hosts.items()))

    def _write_etc(self, name, text):
        os.makedirs(self._netns_etc(), exist_ok=True)
        with open(os.path.join(self._netns_etc(), name), "w") as file:
            file.write(text)

    def _netns_etc(self):
        return f"/etc/netns/{self.teacher.name}"

    def _remove(self):
        if self.resolver_questions:
            self.resolver_questions.close()
            self.resolver_questions = None
        if self.silent_resolver or self.hosts:
            shutil.rmtree(self._netns_etc(), ignore_errors=True)
            with contextlib.suppress(OSError):
                os.rmdir("/etc/netns")  # only when no other run has its files there
        # Deleting a namespace takes its veth end with it, and the pair goes
        # with either end.
        while self._made:
            name = self._made.pop()
            result = _ip("netns", "delete", name, check=False)
            if result.returncode != 0:
                log.error("could not delete namespace %s: %s", name, result.stderr.strip())


def receive_with_destination(sock, size=2048):
    """One datagram of a socket made with destinations: (payload, source,
    the address it was sent to: a unicast or a broadcast address)."""
    data, ancillary, _, source = sock.recvmsg(size, socket.CMSG_SPACE(12))
    destination = None
    for level, kind, value in ancillary:
        if level == socket.IPPROTO_IP and kind == _IP_PKTINFO:
            destination = socket.inet_ntoa(value[8:12])  # ipi_addr: the header's destination
    return data, source, destination


def datagrams(sock, count=0, within=15.0, quiet=1.0, limit=50):
    """receive_with_destination of every datagram: until `count` have come
    (at most `within` seconds), then until none has come for `quiet`
    seconds; at most `limit` of them."""
    got = []
    deadline = time.monotonic() + within
    while len(got) < limit:
        waiting = deadline - time.monotonic() if len(got) < count else quiet
        sock.settimeout(max(waiting, 0.01))
        try:
            got.append(receive_with_destination(sock))
        except socket.timeout:
            if len(got) >= count or time.monotonic() >= deadline:
                break
    return got


def skip_without_namespaces(error):
    """Ends the test as skipped, saying why."""
    print(f"SKIPPED: network namespaces are not available here ({error}); this test sends to other "
          "computers, which it may do only inside namespaces of its own", flush=True)
    sys.exit(SKIPPED)


def hardware_text(mac):
    """A link-layer address as the roster stores it: 00-1A-2B-3C-4D-5E."""
    return mac.upper().replace(":", "-")
