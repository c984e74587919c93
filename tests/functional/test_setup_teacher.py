"""An admin installs the teacher console from the package folder, installs it
again over itself, uninstalls it, and installs it once more before Windows
restarts: the pages and their buttons, every trace of an installation
(settings, autostart, files with the roster, shortcuts, firewall rules,
language entry, uninstall entry, setup's own copy) and what a restart does
to setup's copy."""
from harness import Session, check_equal, wait_until
from setup_wizard import (INSTALL_DIR, LOCALES, RUN, SETTINGS, SETUP_DIR, SETUP_FILES, TEACHER_FILES, TEACHER_WRITTEN,
                          UNINSTALL, VERSION, WEB, drive_c, installed_completion, make_package, restart_windows,
                          rules_of, scheduled_for_deletion, shortcut_target, start_wizard)

PROGRAM = INSTALL_DIR + r"\velmorateacher.exe"
START_MENU_LINK = r"C:\ProgramData\Microsoft\Windows\Start Menu\Velmora.lnk"
DESKTOP_LINK = r"C:\users\Public\Desktop\Velmora.lnk"
ROSTER = "[PC01]\r\nMAC=00-11-22-33-44-55\r\n"


def install_teacher(s, package, classroom, screenshots=False):
    w = start_wizard(s, package)
    check_equal(w.d.text(w.window), f"Velmora setup (version {VERSION})", "caption")
    w.choose_language()
    w.to_final_page("teacher", classroom)
    if screenshots:
        w.screenshot("setup-en-default-teacher")
    w.finish_expecting("Confirm", installed_completion(55000 + 10 * (classroom or 0), student=False), "No")
    w.ends()


with Session(timeout=600) as s:
    package = make_package(s)

    s.log.info("the pages on the way, and their buttons")
    w = start_wizard(s, package)
    w.wait_page("PLanguage")
    check_equal((w.title(), w.checked("RBEnglish"), w.checked("RBCzech")), ("Select language", True, False), "language page")
    check_equal(w.buttons(), (False, True, False), "Back, Next, Finish on the language page")
    check_equal(w.text("STWeb"), WEB, "web link")
    w.screenshot("setup-en-language")
    w.click("ICzech")
    wait_until(lambda: w.checked("RBCzech"), timeout=10, what="the Czech flag selecting its radio")
    check_equal(w.page(), "PLanguage", "a flag does not advance")
    w.click("IEnglish")
    wait_until(lambda: w.checked("RBEnglish"), timeout=10, what="the English flag selecting its radio")
    w.next("PSelect")
    check_equal(w.title(), "Select installation type", "selection title")
    check_equal([w.checked(r) for r in ("RBInstallClient", "RBInstallServer", "RBUninstall")], [True, False, False],
                "nothing installed: the student is offered first")
    check_equal((w.enabled("RBUninstall"), w.visible("GBStatus")), (False, False), "nothing to uninstall")
    check_equal((w.checked("CBClassroom"), w.text("EClassroom"), w.enabled("EClassroom")), (False, "1", False),
                "no classroom stored")
    check_equal(w.buttons(), (True, True, False), "Back, Next, Finish on the selection page")
    w.select("RBInstallServer")
    w.set_classroom(12)
    w.screenshot("setup-en-select")
    w.next("PLicense")
    check_equal(w.title(), "Please read the following license agreement carefully", "licence title")
    check_equal((w.checked("RBDoNotAgree"), w.buttons()), (True, (True, False, False)), "not accepted yet")
    check_equal(w.text("RELicense").startswith("Velmora licence agreement"), True, "the English licence")
    w.screenshot("setup-en-license")
    w.select("RBAgree")
    check_equal(w.enabled("BNext"), True, "accepting allows Next")
    w.next("PDefault")
    check_equal((w.title(), w.visible("GBDefault")), ("Ready to install", False), "teacher: no default state")
    check_equal(w.buttons(), (True, False, True), "Back, Next, Finish on the final page")
    w.back("PLicense")
    check_equal((w.checked("RBDoNotAgree"), w.enabled("BNext")), (True, False), "Back clears the acceptance")
    w.select("RBAgree")
    w.next("PDefault")
    w.finish_expecting("Confirm", installed_completion(55120, student=False), "No", screenshot="setup-en-completed")
    w.ends()

    s.log.info("what the installation left")
    check_equal(s.reg_query(SETTINGS, "Install"), PROGRAM, "Install")
    check_equal(s.reg_query(SETTINGS, "Classroom"), 12, "Classroom")
    check_equal(s.reg_query(SETTINGS, "CDefault"), None, "no CDefault for the teacher")
    check_equal(s.reg_query(RUN, "Velmora"), f'"{PROGRAM}"', "Run value")
    check_equal(sorted(p.name for p in drive_c(s, INSTALL_DIR).iterdir()),
                sorted(TEACHER_FILES + TEACHER_WRITTEN), "installed files")
    check_equal(drive_c(s, INSTALL_DIR + r"\velmorateacher.ini").read_bytes(), b"", "a new empty roster")
    for link in (START_MENU_LINK, DESKTOP_LINK):
        fields = shortcut_target(drive_c(s, link))
        check_equal(fields.get("Local path"), PROGRAM, f"target of {link}")
        check_equal(fields.get("Icon location"), PROGRAM, f"icon of {link}")
    rules = rules_of(s, PROGRAM)
    check_equal(len(rules), 6, "firewall rules")
    check_equal(sorted(d.split("|")[4:6] for d in rules.values()),
                sorted([f"Protocol={p}", f"Profile={f}"] for p in ("6", "17") for f in ("Private", "Public", "Domain")),
                "one rule per protocol and profile")
    check_equal(s.reg_query(LOCALES, PROGRAM), "enu", "language entry")
    check_equal([s.reg_query(UNINSTALL, v) for v in ("DisplayName", "DisplayIcon", "DisplayVersion",
                                                      "UninstallString", "Publisher")],
                ["Velmora", PROGRAM, VERSION, SETUP_DIR + r"\setup.exe", WEB], "uninstall entry")
    check_equal(sorted(p.name for p in drive_c(s, SETUP_DIR).iterdir()), sorted(SETUP_FILES), "setup's copy")

    s.log.info("installing over itself keeps the roster; the wizard shows what is installed")
    drive_c(s, INSTALL_DIR + r"\velmorateacher.ini").write_bytes(ROSTER.encode())
    w = start_wizard(s, package)
    w.choose_language()
    check_equal((w.checked("RBInstallServer"), w.visible("GBStatus"), w.text("LStatus")),
                (True, True, f"Installed Velmora - Teacher (version {VERSION})"), "status")
    check_equal((w.checked("CBClassroom"), w.text("EClassroom"), w.enabled("RBUninstall")), (True, "12", True),
                "stored classroom")
    w.screenshot("setup-en-select-installed")
    w.to_final_page("teacher", 12)
    w.finish_expecting("Confirm", installed_completion(55120, student=False), "No")
    w.ends()
    check_equal(drive_c(s, INSTALL_DIR + r"\velmorateacher.ini").read_bytes(), ROSTER.encode(), "roster kept")
    check_equal(len(rules_of(s, PROGRAM)), 6, "still six firewall rules")

    s.log.info("uninstalling")
    w = start_wizard(s, package)
    w.choose_language()
    w.select("RBUninstall")
    check_equal((w.visible("PClassroom"), w.buttons()), (False, (True, False, True)), "uninstall: Finish at once")
    w.finish_expecting("Information", "Uninstallation completed", "OK", screenshot="setup-en-uninstalled")
    w.ends()
    check_equal([s.reg_query(SETTINGS, "Install"), s.reg_query(RUN, "Velmora"), s.reg_query(UNINSTALL, "DisplayName")],
                [None, None, None], "settings, Run value and uninstall entry gone")
    check_equal(s.run("reg", "query", SETTINGS, "/reg:32", check=False).returncode != 0, True, "settings key gone")
    check_equal(drive_c(s, INSTALL_DIR).exists(), False, "installation folder gone")
    check_equal([drive_c(s, link).exists() for link in (START_MENU_LINK, DESKTOP_LINK)], [False, False], "shortcuts")
    check_equal(rules_of(s, PROGRAM), {}, "firewall rules gone")
    check_equal(s.reg_query(LOCALES, PROGRAM), "enu", "the language entry stays")
    check_equal(drive_c(s, SETUP_DIR + r"\setup.exe").exists(), True, "setup's copy stays until the restart")
    check_equal(scheduled_for_deletion(s), [SETUP_DIR + "\\" + n for n in SETUP_FILES] + [SETUP_DIR],
                "setup's copy goes at the restart, its folder last")

    s.log.info("installing again before the restart keeps setup's copy through it")
    install_teacher(s, package, None, screenshots=True)
    check_equal(s.reg_query(SETTINGS, "Classroom"), 0, "a single classroom")
    check_equal(scheduled_for_deletion(s), [], "deletions withdrawn")
    restart_windows(s)
    check_equal(sorted(p.name for p in drive_c(s, SETUP_DIR).iterdir()), sorted(SETUP_FILES), "setup's copy survives")

    s.log.info("an uninstallation alone: setup's copy is gone after the restart")
    w = start_wizard(s, package)
    w.choose_language()
    w.select("RBUninstall")
    w.finish_expecting("Information", "Uninstallation completed", "OK")
    w.ends()
    restart_windows(s)
    check_equal(drive_c(s, SETUP_DIR).exists(), False, "setup's copy gone after the restart")
