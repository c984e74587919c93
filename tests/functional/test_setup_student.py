"""An admin installs the student agent (its stand-ins: the agent's window,
its firewall program and its service) and then the teacher console over
it: the notice the running agent receives, the service stopped before the
files are replaced, the firewall program's command lines, the student's
settings and traces, and the agent uninstalled first when the kind changes,
its running service stopped before its firewall program runs and before its
files go."""
from harness import Session, check_equal, wait_until
from setup_wizard import (INSTALL_DIR, RUN, SETTINGS, SETUP_DIR, STUDENT_FILES, STUDENT_WRITTEN, TEACHER_FILES,
                          TEACHER_WRITTEN, UNINSTALL, VERSION, drive_c, install_service, installed_completion,
                          make_package, rules_of, service_state, start_service, start_wizard)

AGENT = INSTALL_DIR + r"\velmora.exe"
FIREWALL = INSTALL_DIR + r"\velmorafw.exe"
TEACHER = INSTALL_DIR + r"\velmorateacher.exe"
RECORD = r"C:\records\standins.txt"


def records(s):
    """Every stand-in's record lines (the agent's window, its firewall
    program and its service write to one file), in the order they came."""
    file = drive_c(s, RECORD)
    return file.read_text(encoding="utf-8").splitlines() if file.exists() else []


def service_and_firewall(s, since=0):
    """The service's and the firewall program's record lines from line
    `since` on."""
    return [line for line in records(s)[since:] if line.startswith(("velmorasvc.exe ", "velmorafw.exe "))]


def notices(s):
    """(token, check value) of every setup notice the agent's window got."""
    found = []
    for line in records(s):
        words = line.split()
        if words[:3] == ["velmora.exe", "message", "1280"]:
            found.append((int(words[3]), int(words[4])))
    return found


def firewall_command_lines(s):
    return [line.split(" ", 2)[2] for line in records(s) if line.startswith("velmorafw.exe cmdline ")]


with Session(timeout=600) as s:
    package = make_package(s)
    drive_c(s, r"C:\records").mkdir()
    env = {"VELMORA_STANDIN_LOG": RECORD}
    install_service(s, RECORD, witness=AGENT)
    s.start(package / "velmora.exe", cwd=package, env=env, name="agent")
    wait_until(lambda: s.driver.find("TFVelmora"), timeout=30, what="the agent's window")

    s.log.info("entering the selection page posts the notice to the running agent")
    w = start_wizard(s, package, env=env)
    w.choose_language()
    wait_until(lambda: notices(s), timeout=10, what="the setup notice at the agent")
    token, check = notices(s)[0]
    check_equal(0 <= token < 2**31, True, "the token is the tick count halved")
    check_equal(check, (token * 4294967279) % 2147483647, "check value of the notice")
    w.next("PLicense")
    w.back("PSelect")
    wait_until(lambda: len(notices(s)) == 2, timeout=10, what="Back from the licence posting the notice again")
    token, check = notices(s)[1]
    check_equal(check, (token * 4294967279) % 2147483647, "check value of the second notice")

    s.log.info("installing the student in classroom 7, locked after start")
    w.to_final_page("student", 7, state="RBLocked")
    check_equal(w.visible("GBDefault"), True, "the student's default state is asked")
    w.screenshot("setup-en-default-student")
    w.finish_expecting("Confirm", installed_completion(55070, student=True), "No")
    w.ends()

    check_equal([s.reg_query(SETTINGS, v) for v in ("Install", "Classroom", "CDefault")], [AGENT, 7, 2], "settings")
    check_equal(s.reg_query(RUN, "Velmora"), f'"{AGENT}"', "Run value")
    check_equal(sorted(p.name for p in drive_c(s, INSTALL_DIR).iterdir()), sorted(STUDENT_FILES + STUDENT_WRITTEN),
                "installed files")
    check_equal(len(rules_of(s, AGENT)), 6, "firewall rules of the agent")
    check_equal(s.reg_query(UNINSTALL, "DisplayIcon"), AGENT, "uninstall entry's icon")
    check_equal(service_state(s), "STOPPED", "the agent's service stopped")
    # The old firewall side goes first (there was none yet), the new one after the copy.
    check_equal(service_and_firewall(s), ["velmorasvc.exe start", "velmorasvc.exe control 1",
                                          "velmorasvc.exe witness absent", "velmorasvc.exe stopped",
                                          "velmorafw.exe cmdline " + FIREWALL + " /install /silent"],
                "the service stopped, then the firewall program run")

    s.log.info("the teacher over the student: the student is uninstalled first")
    drive_c(s, INSTALL_DIR + r"\velmora.log").write_text("agent log")
    since = len(records(s))
    start_service(s)
    w = start_wizard(s, package, env=env)
    w.choose_language()
    check_equal((w.checked("RBInstallClient"), w.text("LStatus"), w.checked("CBClassroom"), w.text("EClassroom")),
                (True, f"Installed Velmora - Student (version {VERSION})", True, "7"), "the student's status")
    w.screenshot("setup-en-select-student-installed")
    w.to_final_page("teacher", 7)
    w.finish_expecting("Confirm", installed_completion(55070, student=False), "No")
    w.ends()
    # The agent's file is still there when the stop request comes, and the
    # service has stopped before its firewall program runs.
    check_equal(service_and_firewall(s, since), ["velmorasvc.exe start", "velmorasvc.exe control 1",
                                                 "velmorasvc.exe witness present", "velmorasvc.exe stopped",
                                                 "velmorafw.exe cmdline " + FIREWALL + " /uninstall /silent"],
                "the running service stopped, then the agent's firewall side taken down")
    check_equal(firewall_command_lines(s), [FIREWALL + " /install /silent", FIREWALL + " /uninstall /silent"],
                "the firewall program's command lines")
    check_equal(sorted(p.name for p in drive_c(s, INSTALL_DIR).iterdir()),
                sorted(TEACHER_FILES + TEACHER_WRITTEN), "only the teacher's files")
    check_equal([s.reg_query(SETTINGS, v) for v in ("Install", "Classroom", "CDefault")], [TEACHER, 7, None],
                "the teacher's settings, no student default state")
    check_equal((len(rules_of(s, AGENT)), len(rules_of(s, TEACHER))), (0, 6), "firewall rules moved to the teacher")
    check_equal(s.reg_query(UNINSTALL, "DisplayIcon"), TEACHER, "uninstall entry")
    check_equal(drive_c(s, SETUP_DIR + r"\setup.exe").exists(), True, "setup's copy kept")
