"""An admin deploys without the wizard: setup.exe with /silent, run from a
package folder that is not the current folder, as a deployment tool runs
it. Every command line setup refuses ends with 87 and leaves no trace but
the reason in the log; without administrator rights the run ends with 740.
The teacher console and the student agent are installed with and without a
classroom and in each default state, one kind over the other and back,
with every trace the wizard's Finish leaves (settings in the 32-bit view,
files, shortcuts, firewall rules, autostart, the uninstall entry with both
commands, the firewall program's command lines, the notice to the running
agent); both kinds are uninstalled again, the teacher through the quiet
uninstall command exactly as the entry holds it. A run that fails ends with
1603 and the message the wizard would have shown in the log. No run ever
shows a window, and the log holds a line per step and the result; only
"/?" shows its usage box."""
from harness import Session, check_equal, wait_until
from setup_wizard import (INSTALL_DIR, LOCALES, RUN, SETTINGS, SETUP_DIR, SETUP_FILES, STUDENT_FILES, STUDENT_WRITTEN,
                          TEACHER_FILES, TEACHER_WRITTEN, UNINSTALL, VERSION, WEB, drive_c, firewall_rules,
                          install_service, log_lines, make_package, rules_of, run_command_line, run_unattended,
                          scheduled_for_deletion)

TEACHER = INSTALL_DIR + r"\velmorateacher.exe"
AGENT = INSTALL_DIR + r"\velmora.exe"
FIREWALL = INSTALL_DIR + r"\velmorafw.exe"
SETUP_COPY = SETUP_DIR + r"\setup.exe"
LINKS = [r"C:\ProgramData\Microsoft\Windows\Start Menu\Velmora.lnk", r"C:\users\Public\Desktop\Velmora.lnk"]
RECORD = r"C:\records\standins.txt"
LOG = r"C:\records\setup.log"
ENV = {"VELMORA_STANDIN_LOG": RECORD}

REFUSED = [
    (["/teacher"], "Switches are taken only together with /silent: /teacher"),
    (["/student", "/classroom=5"], "Switches are taken only together with /silent: /student"),
    (["/uninstall"], "Switches are taken only together with /silent: /uninstall"),
    (["/silent"], "/silent needs one of /teacher, /student or /uninstall"),
    (["/silent", "/teacher", "/student"], "Only one of /teacher, /student and /uninstall can be given"),
    (["/silent", "/teacher", "/classroom=0"], "The classroom number must be from 1 to 99: /classroom=0"),
    (["-silent", "-student", "-classroom=100"], "The classroom number must be from 1 to 99: -classroom=100"),
    (["/silent", "/student", "/default=closed"], "The default state must be locked, noweb or open: /default=closed"),
    (["/silent", "/teacher", "/default=locked"], "This switch does not go with the others: /default=locked"),
    (["/silent", "/uninstall", "/classroom=3"], "This switch does not go with the others: /classroom=3"),
    (["/silent", "/teacher", "/quiet"], "Not a switch that setup takes, or a switch without its value: /quiet"),
    (["/SILENT", "/Teacher", "/silent"], "Switch given more than once: /silent"),
]


def records(s):
    file = drive_c(s, RECORD)
    return file.read_text(encoding="utf-8").splitlines() if file.exists() else []


def notices(s):
    return [line for line in records(s) if line.split()[:3] == ["velmora.exe", "message", "1280"]]


def firewall_command_lines(s):
    return [line.split(" ", 2)[2] for line in records(s) if line.startswith("velmorafw.exe cmdline ")]


def fresh_log(s):
    log = drive_c(s, LOG)
    log.unlink(missing_ok=True)
    return log


def run(s, package, *args, expect=0, log=True):
    """An unattended run with its log; returns the log's lines."""
    file = fresh_log(s)
    code, windows = run_unattended(s, package, *args, *([f"/log={LOG}"] if log else []), env=ENV)
    check_equal((code, windows), (expect, {}), f"exit code and windows of setup {' '.join(args)}")
    return log_lines(file) if log else []


def no_trace(s, what):
    check_equal([s.reg_query(SETTINGS, "Install"), s.reg_query(RUN, "Velmora"), s.reg_query(UNINSTALL, "DisplayName"),
                 drive_c(s, INSTALL_DIR).exists(), drive_c(s, SETUP_DIR).exists(), firewall_rules(s),
                 firewall_command_lines(s)], [None, None, None, False, False, {}, []], f"no trace after {what}")


def uninstall_entry(s):
    return [s.reg_query(UNINSTALL, value) for value in ("DisplayIcon", "UninstallString", "QuietUninstallString")]


def installed_files(s):
    return sorted(p.name for p in drive_c(s, INSTALL_DIR).iterdir())


def check_teacher(s, classroom):
    check_equal([s.reg_query(SETTINGS, v) for v in ("Install", "Classroom", "CDefault")], [TEACHER, classroom, None],
                "the teacher's settings")
    check_equal(s.reg_query(RUN, "Velmora"), f'"{TEACHER}"', "autostart")
    check_equal(installed_files(s), sorted(TEACHER_FILES + TEACHER_WRITTEN), "the teacher's files")
    check_equal([drive_c(s, link).exists() for link in LINKS], [True, True], "shortcuts")
    check_equal((len(rules_of(s, TEACHER)), len(rules_of(s, AGENT))), (6, 0), "firewall rules")
    check_equal(uninstall_entry(s), [TEACHER, SETUP_COPY, f'"{SETUP_COPY}" /silent /uninstall'], "uninstall entry")
    check_equal(sorted(p.name for p in drive_c(s, SETUP_DIR).iterdir()), sorted(SETUP_FILES), "setup's copy")


def check_student(s, classroom, state):
    check_equal([s.reg_query(SETTINGS, v) for v in ("Install", "Classroom", "CDefault")], [AGENT, classroom, state],
                "the student's settings")
    check_equal(s.reg_query(RUN, "Velmora"), f'"{AGENT}"', "autostart")
    check_equal(installed_files(s), sorted(STUDENT_FILES + STUDENT_WRITTEN), "the student's files")
    check_equal([drive_c(s, link).exists() for link in LINKS], [False, False], "no shortcuts")
    check_equal((len(rules_of(s, AGENT)), len(rules_of(s, TEACHER))), (6, 0), "firewall rules")
    check_equal(uninstall_entry(s), [AGENT, SETUP_COPY, f'"{SETUP_COPY}" /silent /uninstall'], "uninstall entry")


def check_uninstalled(s):
    check_equal([s.reg_query(SETTINGS, "Install"), s.reg_query(RUN, "Velmora"), s.reg_query(UNINSTALL, "DisplayName"),
                 drive_c(s, INSTALL_DIR).exists(), firewall_rules(s)], [None, None, None, False, {}], "all removed")
    check_equal(len(scheduled_for_deletion(s)), 4, "setup's copy goes at the next start of Windows")


def teacher_steps(classroom_port):
    package = "C:\\package\\"
    return [
        f"Velmora setup {VERSION} started: <command line>",
        "Telling running Velmora programs that setup runs",
        f"Creating the folder {INSTALL_DIR}\\",
        *[f"Copying {package}{name} to {INSTALL_DIR}\\{name}" for name in TEACHER_FILES],
        *[f"Preparing {INSTALL_DIR}\\{name} for the program to write" for name in TEACHER_WRITTEN],
        "Writing the settings and the autostart entry",
        *[f"Creating the shortcut {link}" for link in LINKS],
        f"Letting {TEACHER} through the firewall",
        f"Saving the interface language of {TEACHER}",
        f"Creating the folder {SETUP_DIR}\\",
        *[f"Copying {package}{name} to {SETUP_DIR}\\{name}" for name in SETUP_FILES],
        "Writing the uninstall entry",
        "Installation completed If you use a firewall, do not forget allow communication on port "
        f"{classroom_port} (TCP+UDP)",
        "Result: done (exit code 0)",
    ]


def without_command_line(lines):
    """The first line names the command line, which Wine writes its own way."""
    return [lines[0].split(": ", 1)[0] + ": <command line>"] + lines[1:]


with Session(timeout=900) as s:
    # The test build of setup, which can pretend to lack administrator rights, in a package of its own.
    seams = make_package(s, seams=True).rename(drive_c(s, r"C:\seams-package"))
    package = make_package(s)
    drive_c(s, r"C:\records").mkdir()
    install_service(s, r"C:\records\service.txt")
    s.start(package / "velmora.exe", cwd=package, env=ENV, name="agent")
    wait_until(lambda: s.driver.find("TFVelmora"), timeout=30, what="the agent's window")

    s.log.info("refused command lines: 87, the reason in the log, nothing else")
    for args, reason in REFUSED:
        lines = run(s, package, *args, expect=87)
        check_equal(lines[1:], [reason, "Result: command line refused (exit code 87)"], f"log of {args}")
    check_equal(run_unattended(s, package, "/silent", "/teacher", "/log=")[0], 87, "a log without its file")
    no_trace(s, "the refused command lines")
    check_equal(notices(s), [], "no notice from a refused command line")

    s.log.info("/? shows the usage")
    usage = s.start(package / "setup.exe", "/?", name="usage")
    box = s.driver.dialog(30)
    check_equal((box.caption, box.text.splitlines()[0], box.buttons),
                ("Information", "Velmora setup without switches starts the wizard. To install or uninstall without it:",
                 ["OK"]), "the usage box")
    s.driver.press(box, "OK")
    check_equal(usage.wait(), 0, "exit code after the usage box")

    s.log.info("not an administrator: 740 (the test build of setup pretends)")
    file = fresh_log(s)
    code, windows = run_unattended(s, seams, "/silent", "/teacher", f"/log={LOG}",
                                   env={"VELMORA_SETUP_NOT_ADMINISTRATOR": "1"})
    check_equal((code, windows), (740, {}), "exit code and windows without administrator rights")
    check_equal(log_lines(file)[1:], [
        "Error: To install/uninstall Velmora you must have administrators rights Logoff and logon as an administrator "
        "and run the setup again The setup will be terminated now", "Result: not run as an administrator (exit code 740)"
    ], "the refusal in the log")
    no_trace(s, "the refusal")

    s.log.info("the teacher in classroom 12: every step in the log")
    lines = run(s, package, "/silent", "/teacher", "/classroom=12")
    check_equal(without_command_line(lines), teacher_steps(55120), "the log's lines")
    check_teacher(s, 12)
    check_equal(s.reg_query(LOCALES, TEACHER), "enu", "language entry")
    check_equal(len(notices(s)), 1, "the running agent told")

    s.log.info("the teacher again, one classroom, without a log")
    run(s, package, "-SILENT", "-TEACHER", log=False)
    check_teacher(s, 0)

    s.log.info("the student over the teacher, in each default state, with and without a classroom")
    for args, classroom, state in [(["/classroom=7", "/default=locked"], 7, 2), (["/default=noweb"], 0, 1),
                                   (["/Default=OPEN", "/classroom=99"], 99, 0), ([], 0, 0)]:
        lines = run(s, package, "/silent", "/student", *args)
        check_equal(lines[-2:], ["Installation completed If you use a firewall, do not forget allow communication on "
                                 f"port {55000 + 10 * classroom if classroom else 55000} (TCP+UDP) You must have a "
                                 "NON-ADMINISTRATOR user account for using of the software",
                                 "Result: done (exit code 0)"], f"the end of the log of {args}")
        check_student(s, classroom, state)
    check_equal(firewall_command_lines(s), [f"{FIREWALL} /install /silent"] + 3 * [
        f"{FIREWALL} /uninstall /silent", f"{FIREWALL} /install /silent"], "the firewall program's command lines")
    check_equal(len(notices(s)), 6, "a notice from every run")

    s.log.info("the teacher over the student: the agent's files and firewall side go first")
    run(s, package, "/silent", "/teacher", "/classroom=3")
    check_teacher(s, 3)
    check_equal(firewall_command_lines(s)[-1], f"{FIREWALL} /uninstall /silent", "the agent's firewall side gone")

    s.log.info("the teacher uninstalled through the quiet command exactly as the entry holds it")
    quiet = s.reg_query(UNINSTALL, "QuietUninstallString")
    file = fresh_log(s)
    check_equal(run_command_line(s, f"{quiet} /log={LOG}", env=ENV), (0, {}), "exit code and windows")
    check_equal(log_lines(file)[-2:], ["Uninstallation completed", "Result: done (exit code 0)"], "its log")
    check_uninstalled(s)
    check_equal([drive_c(s, link).exists() for link in LINKS], [False, False], "shortcuts removed")

    s.log.info("the student installed and uninstalled; then nothing is left to uninstall")
    run(s, package, "/silent", "/student")
    run(s, package, "/silent", "/uninstall")
    check_uninstalled(s)
    lines = run(s, package, "/silent", "/uninstall")
    check_equal(lines[-2:], ["Velmora is not installed; there is nothing to uninstall", "Result: done (exit code 0)"],
                "uninstalling with nothing installed")

    s.log.info("failures: 1603 with the wizard's message in the log")
    lonely = drive_c(s, r"C:\lonely")
    lonely.mkdir()
    (lonely / "setup.exe").write_bytes((package / "setup.exe").read_bytes())
    lines = run(s, lonely, "/silent", "/teacher", expect=1603)
    check_equal(lines[-2:], ["The files to install are not beside setup in C:\\lonely\\", "Result: failed (exit code 1603)"],
                "setup without its package")
    (package / "velmorafw.exe").unlink()
    lines = run(s, package, "/silent", "/student", expect=1603)
    check_equal(lines[-2:], ["Error: Error writing to disk C:", "Result: failed (exit code 1603)"],
                "a file missing from the package")
    check_equal(s.reg_query(SETTINGS, "Install"), None, "nothing registered")
