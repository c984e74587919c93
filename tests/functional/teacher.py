"""What the teacher console's functional tests share: its settings keys, its
version and the checks of its classroom port."""
import contextlib
import os
import socket

SETTINGS = r"HKLM\Software\Brackwell\Velmora"
USER_SETTINGS = r"HKCU\Software\Brackwell\Velmora"
VERSION = os.environ.get("VELMORA_VERSION", "")
SHORT_VERSION = ".".join(VERSION.split(".")[:2])
TITLE = "Velmora - Teacher " + SHORT_VERSION


def classroom_port(classroom):
    return 55000 + 10 * classroom if 1 <= classroom <= 99 else 55000


def accepts_tcp(port):
    """Whether the port accepts a connection. The connection comes from
    127.0.0.2 so that it can never be given the port itself as its own."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as client:
        client.settimeout(0.5)
        client.bind(("127.0.0.2", 0))
        try:
            client.connect(("127.0.0.1", port))
            return True
        except OSError:
            return False


def udp_port_taken(port):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            probe.bind(("0.0.0.0", port))
            return False
        except OSError:
            return True


def console_path(session):
    """The console installed in the test's own prefix (its roster file is the
    test's too); installed on first use."""
    path = session.prefix / "drive_c" / "Velmora" / "velmorateacher.exe"
    return path if path.exists() else session.install("velmorateacher")


def roster_file(session):
    return console_path(session).with_suffix(".ini")


def start_console(session, *args, name=None, env=None, program=None):
    """Starts the console (by default the one installed in the prefix, by
    its Unix path; program may name it by its Windows path instead)."""
    console = session.start(program or console_path(session), *args, name=name, env=env)
    window = session.driver.wait("TFVelmoraTeacher", timeout=30)
    return console, window


def close_console(session, console, window):
    session.driver.close(window)
    code = console.wait(30)
    if code != 0:
        raise AssertionError(f"the console ended with exit code {code}")


@contextlib.contextmanager
def closed_after(session, console, window):
    try:
        yield
    finally:
        if console.running:
            close_console(session, console, window)


LOCALES_USER = r"HKCU\Software\CodeGear\Locales"
LOCALES_MACHINE = r"HKLM\Software\CodeGear\Locales"


def install_language_modules(session, *abbreviations, names=None):
    """Copies the console's language modules beside the installed console:
    each abbreviation's module under its own name, or under names[i]
    (velmorateacher.<names[i]>) to make the files a test needs."""
    import shutil
    from pathlib import Path
    built = Path(session.exe("velmorateacher")).parent
    program = console_path(session)
    for i, abbreviation in enumerate(abbreviations):
        target = names[i] if names else abbreviation
        shutil.copy2(built / f"velmorateacher.{abbreviation}", program.with_suffix(f".{target}"))


def console_command_lines(session):
    """The command lines of the consoles running in the session's prefix,
    also those that no test started (a console restarting itself)."""
    from pathlib import Path
    marker = f"WINEPREFIX={session.prefix}".encode()
    lines = []
    for entry in Path("/proc").iterdir():
        try:
            if not entry.name.isdigit() or marker not in (entry / "environ").read_bytes().split(b"\0"):
                continue
            words = (entry / "cmdline").read_bytes().rstrip(b"\0").split(b"\0")
        except OSError:
            continue
        line = " ".join(w.decode("utf-8", "replace") for w in words)
        if "velmorateacher.exe" in line.lower():
            lines.append(line)
    return lines
