"""Which language the console starts in, by its language entries and the
module files beside it: the per-user entry beats the per-machine one and
nothing is written then; a per-machine entry is taken over lower-cased and
its module looked for cut to four letters, then to two; without entries the
user's locale decides, and without a module the console's own English
texts stay. Screenshots of the about box and a list in Czech."""
import time

from harness import Session, check_equal, wait_until
from teacher import (LOCALES_MACHINE, LOCALES_USER, accepts_tcp, classroom_port, close_console,
                     install_language_modules, roster_file, start_console)

CLASSROOM = 95
PROGRAM = r"C:\Velmora\velmorateacher.exe"
CZECH, ENGLISH = "Čekání na připojení žáka ...", "Waiting for client connection ..."

CASES = [
    # what, per-user entry, per-machine entry, module files (extension: module), environment,
    # expected wait text, expected per-user entry afterwards
    # Stored in capitals, which the console reads as "enu": any write would
    # leave it in lower case, so the entry shows that nothing was written.
    ("per-user ENU beats per-machine csy", "ENU", "csy", {"enu": "enu", "csy": "csy"}, None, ENGLISH, "ENU"),
    ("first start after a Czech installation", None, "csy", {"enu": "enu", "csy": "csy"}, None, CZECH, "csy"),
    ("the word Czech, no module of its letters", None, "Czech", {"enu": "enu", "csy": "csy"}, None, ENGLISH,
     "czech"),
    ("the word Czech cut to four letters", None, "Czech", {"czec": "csy"}, None, CZECH, "czech"),
    ("the word Czech cut to two letters", None, "Czech", {"cz": "csy"}, None, CZECH, "czech"),
    ("no entries, English locale, no module", None, None, {"csy": "csy"}, None, ENGLISH, None),
    ("no entries, Czech locale", None, None, {"enu": "enu", "csy": "csy"}, {"LC_ALL": "cs_CZ.UTF-8"}, CZECH, None),
]

with Session(timeout=200) as s:
    s.reg_add(r"HKLM\Software\Brackwell\Velmora", "Classroom", CLASSROOM, kind="REG_DWORD")
    program = roster_file(s).with_suffix(".exe")
    roster_file(s).write_bytes(b"PC01;;-1;0;;\r\nPC02;;0;-1;;\r\nPC03;;0;0;http://lesson.test/;\r\n")
    d = s.driver
    for what, user, machine, files, env, wait_text, user_after in CASES:
        s.log.info("case: %s", what)
        s.reg_delete(LOCALES_USER)
        s.reg_delete(LOCALES_MACHINE)
        for old in program.parent.glob("velmorateacher.*"):
            if old.suffix not in (".exe", ".ini"):
                old.unlink()
        install_language_modules(s, *files.values(), names=list(files))
        if user:
            s.reg_add(LOCALES_USER, PROGRAM, user)
        if machine:
            s.reg_add(LOCALES_MACHINE, PROGRAM, machine)

        console, main = start_console(s, program=PROGRAM, env=env)
        check_equal(d.text(d.named(main, "LWait")), wait_text, f"{what}: wait text")
        check_equal(s.reg_query(LOCALES_USER, PROGRAM), user_after, f"{what}: per-user entry")
        check_equal(s.reg_query(LOCALES_MACHINE, PROGRAM), machine, f"{what}: per-machine entry")
        if what == "first start after a Czech installation":
            d.key(main, "F1")
            about = d.wait("TFAbout", timeout=10)
            check_equal(d.text(about), "O programu ...", "about box caption")
            time.sleep(0.5)
            s.screenshot_window("teacher-about-czech", about)
            d.key(about, "Esc")
            # Any connection hides the wait panel, so that the whole list shows.
            accepts_tcp(classroom_port(CLASSROOM))
            wait_until(lambda: not d.visible(d.named(main, "PWait")), timeout=10, what="wait panel hidden")
            d.listclick(d.named(main, "CLBComputers"), 1, "line")
            time.sleep(0.5)
            s.screenshot_window("teacher-list-czech", main)
        close_console(s, console, main)
