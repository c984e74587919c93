"""The failures an admin can meet in the wizard, each with exactly its
message and the wizard left open where that is what should happen: the
close question, a classroom number of 0, a file missing from the package,
a registry that refuses the settings, a missing autostart value (which no
longer stops an uninstallation) and a missing autostart key; then the installed copy of setup, which offers only
uninstallation, the refusal without administrator rights and the restart
after an installation (both through the seams of fixtures/setup_seams.cpp)."""
from harness import Session, check_equal, wait_until
from setup_wizard import (INSTALL_DIR, RUN, SETTINGS, SETUP_DIR, drive_c, installed_completion, make_package,
                          start_wizard)

TEACHER = INSTALL_DIR + r"\velmorateacher.exe"
NOT_ADMINISTRATOR = ("To install/uninstall Velmora you must have administrators rights\r\n"
                     "Logoff and logon as an administrator and run the setup again\r\n\r\n"
                     "The setup will be terminated now")


def leave(w):
    w.click("BExit")
    w.answer("Confirm", "Do you want to terminate the setup", "Yes")
    w.ends()


with Session(timeout=900) as s:
    package = make_package(s)
    d = s.driver

    s.log.info("closing asks first; No (the default) keeps the wizard")
    w = start_wizard(s, package)
    w.wait_page("PLanguage")
    w.click("BExit")
    box = w.answer("Confirm", "Do you want to terminate the setup", "No")
    check_equal(box.buttons, ["Yes", "No"], "buttons of the close question")
    d.close(w.window)
    box = d.dialog(10)
    check_equal(box.text, "Do you want to terminate the setup", "the close box asks the same")
    s.screenshot("setup-en-close-question")
    d.key(box.hwnd, "Enter")
    wait_until(lambda: d.find("#32770") is None, timeout=10, what="the question answered")
    check_equal((w.process.running, w.page()), (True, "PLanguage"), "Enter takes the default No")

    s.log.info("classroom number 0 or none is refused on the selection page")
    w.choose_language()
    w.set_classroom(0)
    for text in ("0", ""):
        d.settext(w.control("EClassroom"), text)
        w.click("BNext")
        w.answer("Error", "Classroom number must greater than 0", "OK")
        check_equal(w.page(), "PSelect", f"stays on the selection page with {text!r}")

    s.log.info("a file missing from the package: disk error with the target's drive, nothing registered")
    (package / "velmorateacher.enu").rename(package / "velmorateacher.enu.away")
    w.select("RBInstallServer")
    w.set_classroom(None)
    w.next("PLicense")
    w.select("RBAgree")
    w.next("PDefault")
    w.finish_expecting("Error", "Error writing to disk C:", "OK", screenshot="setup-en-disk-error")
    check_equal(w.page(), "PDefault", "the wizard stays on the final page")
    check_equal(drive_c(s, TEACHER).exists(), True, "the console copied before the failure stays")
    check_equal(s.reg_query(SETTINGS, "Install"), None, "nothing registered")
    check_equal(drive_c(s, r"C:\users\Public\Desktop\Velmora.lnk").exists(), False, "no shortcut")
    (package / "velmorateacher.enu.away").rename(package / "velmorateacher.enu")

    s.log.info("a registry that refuses the settings key: registry error; Finish again succeeds")
    check_equal(s.run(s.exe("volatilekeyfixture"), r"Software\Brackwell", check=False).returncode, 0,
                "volatile parent key made")
    w.finish_expecting("Error", "Error writing to system registry", "OK")
    check_equal((w.page(), s.reg_query(SETTINGS, "Install")), ("PDefault", None), "still open, nothing registered")
    s.reg_delete(r"HKLM\Software\Brackwell")
    w.finish_expecting("Confirm", installed_completion(55000, student=False), "No")
    w.ends()
    check_equal(s.reg_query(SETTINGS, "Install"), TEACHER, "installed at the second Finish")

    s.log.info("the installed copy of setup offers only uninstallation")
    copy = drive_c(s, SETUP_DIR)
    w = start_wizard(s, copy, name="setup-copy")
    check_equal(s.driver.text(w.window), "Velmora setup", "no package version in the caption")
    w.choose_language()
    check_equal([w.enabled(r) for r in ("RBInstallClient", "RBInstallServer", "RBUninstall")], [False, False, True],
                "only uninstallation")
    check_equal((w.checked("RBUninstall"), w.buttons()), (True, (True, False, True)), "Finish at once")
    w.screenshot("setup-en-select-installed-copy")
    leave(w)

    s.log.info("without the autostart value the uninstallation goes on and completes")
    s.reg_delete(RUN, "Velmora")
    w = start_wizard(s, package)
    w.choose_language()
    w.select("RBUninstall")
    w.finish_expecting("Information", "Uninstallation completed", "OK")
    w.ends()
    check_equal((s.reg_query(SETTINGS, "Install"), drive_c(s, TEACHER).exists()), (None, False),
                "settings and files removed")

    s.log.info("without the autostart key: registry error")
    s.reg_add(SETTINGS, "Install", TEACHER)
    s.reg_delete(RUN)
    w = start_wizard(s, package)
    w.choose_language()
    w.select("RBUninstall")
    w.finish_expecting("Error", "Error writing to system registry", "OK")
    check_equal((w.process.running, s.reg_query(SETTINGS, "Install")), (True, TEACHER), "wizard open, nothing removed")
    leave(w)

    s.log.info("without administrator rights setup refuses and ends")
    package = make_package(s, seams=True)
    w = start_wizard(s, package, env={"VELMORA_SETUP_NOT_ADMINISTRATOR": "1"}, name="setup-not-admin")
    w.wait_page("PLanguage")
    w.click("BNext")
    box = d.dialog(20)
    check_equal((box.caption, box.text, box.buttons), ("Error", NOT_ADMINISTRATOR, ["OK"]), "refusal")
    s.screenshot("setup-en-not-administrator")
    d.press(box, "OK")
    w.ends()

    s.log.info("Yes after an installation restarts Windows (recorded by the seam)")
    drive_c(s, r"C:\records").mkdir(exist_ok=True)
    w = start_wizard(s, package, env={"VELMORA_SESSION_END_LOG": r"C:\records\session.txt"}, name="setup-reboot")
    w.choose_language()
    w.to_final_page("teacher", None)
    w.finish_expecting("Confirm", installed_completion(55000, student=False), "Yes")
    w.ends()
    check_equal(drive_c(s, r"C:\records\session.txt").read_text().split(), ["EWX", "0x2"], "an unforced reboot")
