"""The headless demo: the teacher console on a virtual display for about 20
seconds, with screenshots of what a teacher sees."""
import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
os.environ.setdefault("VELMORA_BUILD_DIR", str(ROOT / "build" / "windows"))
sys.path.insert(0, str(ROOT / "tests" / "functional"))

from harness import Session  # noqa: E402

RUN_SECONDS = 20


def main():
    shots = []
    with Session("demo", desktop="1024x700", timeout=120) as s:
        console = s.start(s.install("velmorateacher"))
        started = time.monotonic()
        main_window = s.driver.wait("TFVelmoraTeacher", timeout=30)
        time.sleep(1.5)
        shots.append(s.screenshot("demo-console"))
        shots.append(s.screenshot_window("demo-console-window", main_window))

        s.driver.key(main_window, "F1")
        about = s.driver.wait("TFAbout", timeout=10)
        time.sleep(0.5)
        shots.append(s.screenshot("demo-about"))
        s.driver.close(about)

        while time.monotonic() - started < RUN_SECONDS:
            time.sleep(0.5)
        shots.append(s.screenshot("demo-console-end"))
        s.driver.close(main_window)
        code = console.wait(30)
        if code != 0:
            raise SystemExit(f"demo: the console ended with exit code {code}")
    print("demo: the console ran for about %d seconds; screenshots:" % RUN_SECONDS)
    for shot in shots:
        print("  " + str(shot))


if __name__ == "__main__":
    main()
