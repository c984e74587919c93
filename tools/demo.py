"""The teacher console with a simulated classroom of 24 pupils: some
unlocked, one in safe web mode, a few roster entries whose computers stay
off, one pupil's screen watched in the viewer, and the classroom overview
with every pupil's screen. With --interactive it runs on your display, the
overview open, until the console's window is closed; otherwise on a virtual
display for about 20 seconds, leaving screenshots in build/artifacts/."""
import argparse
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
os.environ.setdefault("VELMORA_BUILD_DIR", str(ROOT / "build" / "windows"))
sys.path.insert(0, str(ROOT / "tests" / "functional"))

from harness import Session, wait_until  # noqa: E402

RUN_SECONDS = 20
PUPILS = 24
PORT = 55000
AGENT = ROOT / "build" / "native" / "agent" / "velmora-agent"

# The teacher's roster from an earlier lesson: the state each pupil gets
# back when it announces itself, and computers that stay switched off.
UNLOCKED = {3, 4, 7, 9, 15, 16, 21}
INTERNET_ENABLED = {4, 9, 16}
SAFE_WEB = {12: "https://www.wikipedia.org/"}
OFFLINE = ["LAB-PRINTER-PC", "PC25", "PC26", "Teacher-Spare"]


def roster_text():
    lines = []
    for n in range(1, PUPILS + 1):
        unlocked = "-1" if n in UNLOCKED else "0"
        disabled = "0" if n in INTERNET_ENABLED or n in SAFE_WEB else "-1"
        lines.append(f"PC{n:02d};;{unlocked};{disabled};{SAFE_WEB.get(n, '')};")
    lines += [f"{name};;0;-1;;" for name in OFFLINE]
    return "".join(line + "\r\n" for line in lines)


def seed_roster(console):
    console.with_suffix(".ini").write_bytes(roster_text().encode("ascii"))


def start_pupils(duration):
    return subprocess.Popen(
        [str(AGENT), "--teacher", "127.0.0.1", "--port", str(PORT), "--pupils", str(PUPILS), "--name-prefix", "PC",
         "--source-base", "127.0.1.1", "--retry-ms", "300", "--duration", str(duration)],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(5)


def watch_screen(s, main_window, name):
    """The teacher focuses a pupil's line and asks for its screen (Ctrl+M);
    returns the shot of the viewer showing it, then closes it (Escape)."""
    computers = s.driver.named(main_window, "CLBComputers")
    _, items = s.driver.list(computers)
    s.driver.listclick(computers, [text for text, _ in items].index(name), "line")
    s.driver.key(main_window, "M", ctrl=True)
    viewer = s.driver.wait("TFRemoteDesktop", timeout=10)
    time.sleep(2)  # a few frames
    shot = s.screenshot("demo-viewer")
    s.driver.key(viewer, "ESCAPE")
    # Before the next key: a modifier held for it would reach this one too.
    wait_until(lambda: not s.driver.visible(viewer), timeout=10, what="the viewer closed")
    return shot


def watch_class(s, main_window):
    """The teacher opens the classroom overview (Ctrl+G); returns the shot
    of it once the walk has been round the class, then closes it."""
    s.driver.key(main_window, "G", ctrl=True)
    overview = s.driver.wait("TFOverview", timeout=10)
    time.sleep(3)
    shot = s.screenshot("demo-overview")
    s.driver.close(overview)
    return shot


def open_overview_at_start(env):
    """As a teacher who left it open: the console opens it again at start."""
    subprocess.run([str(ROOT / "tools" / "wine-run"), "reg", "add", r"HKCU\Software\Brackwell\Velmora", "/v",
                    "OverviewOpen", "/t", "REG_DWORD", "/d", "1", "/f", "/reg:32"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def interactive():
    folder = ROOT / "build" / "demo"
    folder.mkdir(parents=True, exist_ok=True)
    console = folder / "velmorateacher.exe"
    console.write_bytes((ROOT / "build" / "windows" / "teacher" / "velmorateacher.exe").read_bytes())
    seed_roster(console)
    pupils = start_pupils(24 * 3600)
    try:
        env = dict(os.environ, VELMORA_TEST_GROUP="demo-interactive")
        open_overview_at_start(env)
        subprocess.run([str(ROOT / "tools" / "wine-run"), str(console)], env=env, check=False)
    finally:
        stop(pupils)


def headless():
    shots = []
    with Session("demo", desktop="1024x700", timeout=120) as s:
        console_path = s.install("velmorateacher")
        seed_roster(console_path)
        console = s.start(console_path)
        started = time.monotonic()
        main_window = s.driver.wait("TFVelmoraTeacher", timeout=30)
        time.sleep(1)
        shots.append(s.screenshot_window("demo-waiting", main_window))
        pupils = start_pupils(RUN_SECONDS + 30)
        try:
            time.sleep(4)
            shots.append(s.screenshot("demo-classroom"))
            shots.append(s.screenshot_window("demo-classroom-window", main_window))
            s.driver.key(main_window, "F1")
            about = s.driver.wait("TFAbout", timeout=10)
            time.sleep(0.5)
            shots.append(s.screenshot("demo-about"))
            s.driver.close(about)
            shots.append(watch_screen(s, main_window, "PC05"))
            shots.append(watch_class(s, main_window))
            while time.monotonic() - started < RUN_SECONDS:
                time.sleep(0.5)
            shots.append(s.screenshot_window("demo-classroom-end", main_window))
            s.driver.close(main_window)
            code = console.wait(30)
        finally:
            stop(pupils)
        if code != 0:
            raise SystemExit(f"demo: the console ended with exit code {code}")
    print(f"demo: the console ran for about {RUN_SECONDS} seconds with {PUPILS} simulated pupils; screenshots:")
    for shot in shots:
        print("  " + str(shot))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--interactive", action="store_true")
    interactive() if parser.parse_args().interactive else headless()
