"""What the functional tests of setup share: a package folder laid out the
way an admin copies it, the wizard driven page by page as an admin drives
it, and the places an installation leaves its traces."""
import os
import re
import shutil
import subprocess
import time
from pathlib import Path

from harness import HarnessError, check_equal, wait_until

SETTINGS = r"HKLM\Software\Brackwell\Velmora"
RUN = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run"
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"
LOCALES = r"HKLM\Software\CodeGear\Locales"
FIREWALL_RULES = r"HKLM\SYSTEM\CurrentControlSet\Services\SharedAccess\Parameters\FirewallPolicy\FirewallRules"
SESSION_MANAGER = r"HKLM\SYSTEM\CurrentControlSet\Control\Session Manager"
VERSION = os.environ.get("VELMORA_VERSION", "")
WEB = "https://velmora.brackwell.example"
STANDINS = Path(os.environ.get("VELMORA_STANDINS_DIR", ""))

INSTALL_DIR = r"C:\Velmora"
SETUP_DIR = r"C:\windows\Velmora"
TEACHER_FILES = ["velmorateacher.exe", "velmorateacher.enu", "velmorateacher.csy"]
STUDENT_FILES = ["velmora.exe", "velmora.enu", "velmora.csy", "velmorafw.exe"]
# What the programs write while they run, made by setup beforehand.
TEACHER_WRITTEN = ["velmorateacher.ini", "velmorateacher.ini.journal"]
STUDENT_WRITTEN = ["velmora.log"]
SETUP_FILES = ["setup.exe", "setup.enu", "setup.csy"]
PAGES = ["PLanguage", "PSelect", "PLicense", "PDefault"]


def drive_c(session, windows_path):
    """The Unix path of a C: path of the session's prefix."""
    assert windows_path[:3].upper() == "C:\\", windows_path
    return session.prefix / "drive_c" / Path(*windows_path[3:].split("\\"))


def make_package(session, seams=False, leave_out=()):
    """C:\\package with setup, the teacher console and the agent's stand-ins,
    as an admin copies them; returns its Unix path. seams: the setup build
    with the test seams (fixtures/setup_seams.cpp)."""
    package = drive_c(session, r"C:\package")
    package.mkdir(parents=True, exist_ok=True)
    setup = Path(session.exe("setupseams" if seams else "setup"))
    real_setup = Path(session.exe("setup"))
    teacher = Path(session.exe("velmorateacher"))
    sources = {
        "setup.exe": setup,
        "setup.enu": real_setup.with_suffix(".enu"),
        "setup.csy": real_setup.with_suffix(".csy"),
        "velmorateacher.exe": teacher,
        "velmorateacher.enu": teacher.with_suffix(".enu"),
        "velmorateacher.csy": teacher.with_suffix(".csy"),
    }
    for name in STUDENT_FILES:
        sources[name] = STANDINS / name
    for name, source in sources.items():
        if name not in leave_out:
            shutil.copy2(source, package / name)
    return package


def install_service(session, record, witness=None):
    """The agent's service "Velmora" as a stand-in that records its stops
    (and, with witness, whether that file was still there at the stop
    request), started."""
    program = drive_c(session, r"C:\service\velmorasvc.exe")
    program.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy2(STANDINS / "velmorasvc.exe", program)
    command = rf"C:\service\velmorasvc.exe --record {record}" + (f" --witness {witness}" if witness else "")
    session.run("sc", "create", "Velmora", "binPath=", command)
    start_service(session)


def start_service(session):
    session.run("sc", "start", "Velmora")
    wait_until(lambda: "RUNNING" in session.run("sc", "query", "Velmora", check=False).stdout, timeout=20,
               what="the stand-in service running")


def service_state(session):
    out = session.run("sc", "query", "Velmora", check=False).stdout
    for state in ("STOPPED", "STOP_PENDING", "RUNNING"):
        if state in out:
            return state
    return out.strip()


class Wizard:
    """The setup wizard of one run, driven through the ui driver."""

    def __init__(self, session, process, window):
        self.s, self.d = session, session.driver
        self.process, self.window = process, window

    def control(self, name):
        return self.d.named(self.window, name)

    def text(self, name):
        return self.d.text(self.control(name))

    def enabled(self, name):
        return self.d.enabled(self.control(name))

    def visible(self, name):
        return self.d.visible(self.control(name))

    def checked(self, name):
        return self.d.checked(self.control(name))

    def click(self, name):
        self.d.click(self.control(name))

    def select(self, name):
        """Clicks a radio button and waits for it to be checked (clicks are
        posted, so the next click could otherwise come first)."""
        self.click(name)
        wait_until(lambda: self.checked(name), timeout=10, what=f"{name} checked")

    def toggle(self, name):
        """Clicks a check box and waits for its state to change."""
        before = self.checked(name)
        self.click(name)
        wait_until(lambda: self.checked(name) != before, timeout=10, what=f"{name} toggled")

    def page(self):
        shown = [p for p in PAGES if self.visible(p)]
        return shown[0] if len(shown) == 1 else shown

    def title(self):
        return self.text("LLabel")

    def wait_page(self, page, timeout=20):
        wait_until(lambda: self.page() == page, timeout=timeout, what=f"the page {page}")

    def buttons(self):
        """(Back, Next, Finish) enabled."""
        return tuple(self.enabled(b) for b in ("BBack", "BNext", "BFinish"))

    def screenshot(self, name):
        time.sleep(0.4)  # the screenshot only: let the page paint
        return self.s.screenshot_window(name, self.window)

    def next(self, page=None):
        self.click("BNext")
        if page:
            self.wait_page(page)

    def back(self, page=None):
        self.click("BBack")
        if page:
            self.wait_page(page)

    def choose_language(self, czech=False):
        self.wait_page("PLanguage")
        self.select("RBCzech" if czech else "RBEnglish")
        self.next("PSelect")

    def set_classroom(self, number):
        """None: a single classroom (box unticked); else tick and type."""
        if (number is not None) != self.checked("CBClassroom"):
            self.toggle("CBClassroom")
        if number is not None:
            self.d.settext(self.control("EClassroom"), str(number))

    def to_final_page(self, kind, classroom=None, state=None):
        """From the selection page to the final one: kind "student" or
        "teacher", the classroom, the student's default state radio."""
        self.select("RBInstallClient" if kind == "student" else "RBInstallServer")
        self.set_classroom(classroom)
        self.next("PLicense")
        self.select("RBAgree")
        self.next("PDefault")
        if state:
            self.select(state)

    def finish_expecting(self, caption, text, answer, screenshot=None):
        """Presses Finish and answers the box it brings."""
        self.click("BFinish")
        return self.answer(caption, text, answer, timeout=60, screenshot=screenshot)

    def answer(self, caption, text, answer, timeout=20, screenshot=None):
        """Checks the message box that opens and presses a button; with
        screenshot, photographs the screen first under that name."""
        box = self.d.dialog(timeout)
        check_equal((box.caption, box.text), (caption, text), "message box")
        if screenshot:
            time.sleep(0.4)  # the screenshot only: let the box paint
            self.s.screenshot(screenshot)
        self.d.press(box, answer)
        return box

    def ends(self, timeout=30):
        code = self.process.wait(timeout)
        check_equal(code, 0, "setup's exit code")


def elsewhere(session):
    """A current folder of its own for setup, as a deployment tool gives it:
    never the package folder."""
    folder = drive_c(session, r"C:\elsewhere")
    folder.mkdir(exist_ok=True)
    return folder


def start_wizard(session, package, env=None, name="setup", cwd=None):
    process = session.start(package / "setup.exe", cwd=cwd or elsewhere(session), env=env, name=name)
    window = session.driver.wait("TFMain", timeout=40)
    return Wizard(session, process, window)


def run_command_line(session, command_line, cwd=None, env=None, name="tool", timeout=120):
    """Runs a Windows command line exactly as written, as a deployment tool
    does, from another current folder, watching the screen all the while;
    returns the whole exit code and the windows that appeared meanwhile
    ({hwnd: class}, empty when none did)."""
    before = session.driver.shown()
    tool = session.start(session.exe("commandlinefixture"), cwd=cwd or elsewhere(session), piped=True, name=name,
                         env={**(env or {}), "VELMORA_COMMAND_LINE": command_line})
    appeared = {}
    deadline = time.monotonic() + timeout
    while tool.running:
        if time.monotonic() > deadline:
            raise HarnessError(f"{command_line} did not end within {timeout}s")
        appeared.update({hwnd: cls for hwnd, cls in session.driver.shown().items() if hwnd not in before})
        time.sleep(0.05)
    tool.wait()
    said = tool.popen.stdout.read().decode("ascii", "replace").split()
    if not said or not said[-1].isdigit():
        raise HarnessError(f"{command_line} could not be started ({said})")
    return int(said[-1]), appeared


def run_unattended(session, package, *args, env=None, name="setup-unattended"):
    """setup.exe args... from the package (a C: folder of the prefix)."""
    setup = "C:\\" + "\\".join(package.relative_to(session.prefix / "drive_c").parts) + "\\setup.exe"
    return run_command_line(session, " ".join([f'"{setup}"', *args]), env=env, name=name)


def log_lines(path):
    """The texts of a setup log's lines, each checked for its time stamp."""
    lines = []
    for line in path.read_bytes().decode("utf-8").split("\r\n")[:-1]:
        if not re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d .*", line):
            raise AssertionError(f"log line without its time: {line!r}")
        lines.append(line[20:])
    return lines


def installed_completion(port, student):
    text = ("Installation completed\r\n\r\nIf you use a firewall, do not forget allow communication on port "
            f"{port} (TCP+UDP)\r\n\r\n")
    if student:
        text += "You must have a NON-ADMINISTRATOR user account for using of the software\r\n\r\n"
    return text + "Reboot the computer now?"


def firewall_rules(session):
    """{value name: data} of the firewall's rule values."""
    out = session.run("reg", "query", FIREWALL_RULES, check=False).stdout
    rules = {}
    for line in out.splitlines():
        parts = line.strip().split("    ")
        if len(parts) == 3 and parts[1] == "REG_SZ":
            rules[parts[0]] = parts[2]
    return rules


def rules_of(session, program):
    return {name: data for name, data in firewall_rules(session).items() if name.endswith("}" + program)}


def boot_list(session):
    """The boot-time list of file operations as reg shows it (empty when there is none)."""
    out = session.run("reg", "query", SESSION_MANAGER, "/v", "PendingFileRenameOperations", check=False).stdout
    return "".join(line.split("REG_MULTI_SZ", 1)[1].strip() for line in out.splitlines() if "REG_MULTI_SZ" in line)


def boot_deletions(session):
    """The paths that the boot-time list deletes, in the list's order. The
    list is pairs of source and target, each ended by "\\0" as reg shows it;
    a deletion is a pair with an empty target. (A path with a folder whose
    name begins with 0 would be cut there; ours have none.)"""
    entries = boot_list(session).split("\\0")
    if len(entries) % 2:
        entries.append("")  # however reg ends the list, its last pair is whole
    pairs = zip(entries[0::2], entries[1::2])
    return [source.removeprefix("\\??\\") for source, target in pairs if source and not target]


def scheduled_for_deletion(session):
    """Which of setup's installed copy are on the boot-time list as
    deletions, in the list's order."""
    ours = [f"{SETUP_DIR}\\{name}" for name in SETUP_FILES] + [SETUP_DIR]
    return [path for path in boot_deletions(session) if path in ours]


def shortcut_target(path):
    """The target lnkinfo reads from a shortcut file (its local path)."""
    out = subprocess.run(["lnkinfo", str(path)], capture_output=True, text=True, check=True).stdout
    fields = {}
    for line in out.splitlines():
        if ":" in line:
            key, value = line.split(":", 1)
            fields[key.strip()] = value.strip()
    return fields


def restart_windows(session):
    """What Wine does at a restart: the boot-time list is worked through."""
    session.run("wineboot", "-r", timeout=120)
