"""Files named like system libraries beside the programs are never loaded
in place of the system's: setup (which an admin runs elevated, often from
a downloads folder) and the teacher console each start from a folder that
also holds a library under the name of every system library they load at
run time (the planted library records each load); setup walks to its
licence, which loads the rich edit library, and the console starts, which
loads the IP helper. Neither may load a planted file, and both must still
work (so the system's libraries were found)."""
import os
import shutil
from pathlib import Path

from harness import Session, check_equal, wait_until
from setup_wizard import drive_c, make_package, start_wizard
from teacher import close_console, start_console

PLANTED = ["version.dll", "mpr.dll", "comctl32.dll", "iphlpapi.dll", "msftedit.dll"]
RECORD = r"C:\records\planted.txt"


def plant(folder):
    for name in PLANTED:
        shutil.copy2(os.environ["VELMORA_PLANTED_LIBRARY"], folder / name)


def loads(s):
    file = drive_c(s, RECORD)
    return file.read_text(encoding="utf-8").splitlines() if file.exists() else []


with Session() as s:
    drive_c(s, r"C:\records").mkdir()
    env = {"VELMORA_PLANTED_LOG": RECORD}

    s.log.info("setup from a folder with planted libraries, up to its licence")
    package = make_package(s)
    plant(package)
    w = start_wizard(s, package, env=env)
    w.choose_language()
    w.to_final_page("teacher")  # passes the licence page, whose text needs the rich edit library
    check_equal(w.visible("PDefault"), True, "the wizard works")
    w.click("BExit")
    w.answer("Confirm", "Do you want to terminate the setup", "Yes")
    w.ends()

    s.log.info("the console from such a folder")
    console = s.install("velmorateacher", folder="Planted")
    plant(console.parent)
    process, window = start_console(s, program=console, env=env)
    listbox = s.driver.named(window, "CLBComputers")
    check_equal(s.driver.visible(listbox), True, "the console works")
    close_console(s, process, window)

    check_equal(loads(s), [], "planted libraries loaded")
