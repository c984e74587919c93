"""What setup makes of the folder it runs from and of the folder it copies
itself into: started without the teacher console beside it and nothing
installed, it offers nothing but Back and Exit; when its own copy cannot be
made, the installation is still reported as completed, after the disk
error, and there is no uninstall entry; uninstalling while the installed
program runs leaves its file and folder and removes the rest; started from
another current folder that holds files of the same names, the version it
shows and the files it copies are those beside setup itself."""
import shutil

from harness import Session, check_equal, wait_until
from setup_wizard import (INSTALL_DIR, RUN, SETTINGS, SETUP_DIR, STANDINS, TEACHER_FILES, UNINSTALL, VERSION, drive_c,
                          installed_completion, make_package, start_wizard)

with Session() as s:
    package = make_package(s)

    s.log.info("setup alone in a folder, nothing installed")
    lonely = drive_c(s, r"C:\lonely")
    lonely.mkdir()
    shutil.copy2(package / "setup.exe", lonely / "setup.exe")
    w = start_wizard(s, lonely, name="setup-alone")
    check_equal(s.driver.text(w.window), "Velmora setup", "no version without the console beside setup")
    w.choose_language()
    check_equal([w.enabled(r) for r in ("RBInstallClient", "RBInstallServer", "RBUninstall")], [False, False, False],
                "no choice available")
    check_equal((w.checked("RBUninstall"), w.visible("PClassroom"), w.visible("GBStatus")), (True, False, False),
                "uninstall selected, no classroom, no status")
    check_equal(w.buttons(), (True, False, False), "only Back (and Exit) act")
    w.screenshot("setup-en-select-alone")
    w.back("PLanguage")
    w.click("BExit")
    w.answer("Confirm", "Do you want to terminate the setup", "Yes")
    w.ends()

    s.log.info("setup's own copy cannot be made: a file holds the folder's name")
    drive_c(s, SETUP_DIR).write_text("in the way")
    w = start_wizard(s, package)
    w.choose_language()
    w.to_final_page("teacher", None)
    w.finish_expecting("Error", "Error writing to disk C:", "OK")
    w.answer("Confirm", installed_completion(55000, student=False), "No")
    w.ends()
    check_equal(s.reg_query(SETTINGS, "Install"), INSTALL_DIR + r"\velmorateacher.exe", "installed all the same")
    check_equal(s.reg_query(UNINSTALL, "DisplayName"), None, "no uninstall entry without setup's copy")

    s.log.info("uninstalling while the installed program runs: its file and folder stay, the rest goes")
    program = drive_c(s, INSTALL_DIR + r"\velmorateacher.exe")
    shutil.copy2(STANDINS / "velmora.exe", program)  # a program that keeps running from the installed file
    running = s.start(program, cwd=drive_c(s, "C:\\"), env={"VELMORA_STANDIN_LOG": r"C:\standin.txt"},
                      name="running-program")
    wait_until(lambda: s.driver.find("TFVelmora"), timeout=30, what="the running program's window")
    w = start_wizard(s, package)
    w.choose_language()
    w.select("RBUninstall")
    w.finish_expecting("Information", "Uninstallation completed", "OK")
    w.ends()
    check_equal(sorted(p.name for p in drive_c(s, INSTALL_DIR).iterdir()), ["velmorateacher.exe"],
                "only the running program's file is left")
    check_equal([s.reg_query(SETTINGS, "Install"), s.reg_query(RUN, "Velmora")], [None, None], "registry entries gone")
    running.terminate()

    s.log.info("the current folder holds other files of the package's names: the package's are installed")
    drive_c(s, SETUP_DIR).unlink()  # setup's own copy can be made again
    decoys = drive_c(s, r"C:\decoys")
    decoys.mkdir()
    for name in TEACHER_FILES:
        (decoys / name).write_bytes(b"not the package's " + name.encode())
    w = start_wizard(s, package, cwd=decoys)
    check_equal(s.driver.text(w.window), f"Velmora setup (version {VERSION})", "the package's version")
    w.choose_language()
    w.to_final_page("teacher", None)
    w.finish_expecting("Confirm", installed_completion(55000, student=False), "No")
    w.ends()
    for name in TEACHER_FILES:
        check_equal(drive_c(s, INSTALL_DIR + "\\" + name).read_bytes(), (package / name).read_bytes(),
                    f"installed {name}")
