"""The console's language: the first start after a Czech installation takes
the per-machine entry over and starts in Czech; the language menu under its
button stores the choice for this user and restarts the console with the
same command line (also for the language already in use), and the new copy
passes the single-copy test; the control panel menu opens under its button.
Screenshots of the main window in both languages and of both menus."""
import time

from harness import Session, check_equal, wait_until
from language_menu import PROGRAM, check_language, choose_language, close_menu, close_restarted, menu_under
from teacher import (LOCALES_MACHINE, LOCALES_USER, USER_SETTINGS, accepts_tcp, classroom_port, console_command_lines,
                     install_language_modules, roster_file, start_console)

CLASSROOM = 94

# The control panel menu's items by the presses of Down that reach them (the
# separator is skipped), with the Czech question each one's action asks.
CONTROL_PANEL_CZECH = [
    (1, "Chcete vybrané počítače restartovat?"),
    (2, "Chcete vybrané počítače vypnout?"),
    (3, "Chcete vybrané počítače probudit?"),
    (4, "Chcete vybrané počítače uspat?"),
    (5, "Chcete se odhlásit a přihlásit jako jiný uživatel?"),
]


with Session() as s:
    s.reg_add(r"HKLM\Software\Brackwell\Velmora", "Classroom", CLASSROOM, kind="REG_DWORD")
    roster_file(s).write_bytes(b"PC01;;-1;0;;\r\nPC02;;-1;0;;\r\n")
    install_language_modules(s, "enu", "csy")
    d = s.driver

    s.log.info("first start after a Czech installation: the per-machine entry is taken over")
    s.reg_add(LOCALES_MACHINE, PROGRAM, "csy")
    console, main = start_console(s, program=PROGRAM)
    check_equal(s.reg_query(LOCALES_USER, PROGRAM), "csy", "per-user entry taken over")
    check_language(s, main, "csy")
    time.sleep(0.5)
    s.screenshot_window("teacher-main-czech", main)
    menu = menu_under(s, main, "SBControlPanel", screenshot="teacher-menu-control-panel-czech")
    s.log.info("connections are served while a menu is open: the first one hides the wait panel")
    accepts_tcp(classroom_port(CLASSROOM))
    wait_until(lambda: not d.visible(d.named(main, "PWait")), timeout=10, what="wait panel hidden")
    check_equal(d.visible(menu), True, "the menu still open")
    close_menu(s, menu)

    s.log.info("Ctrl+T opens the control panel menu under its button too")
    close_menu(s, menu_under(s, main, "SBControlPanel", key="Ctrl+T"))

    s.log.info("the control panel menu's items run their actions, which ask in Czech")
    d.listclick(d.named(main, "CLBComputers"), 0, "check")
    for downs, question in CONTROL_PANEL_CZECH:
        menu = menu_under(s, main, "SBControlPanel")
        for _ in range(downs):
            d.key(menu, "Down")
        d.key(menu, "Enter")
        box = d.dialog(10)
        check_equal((box.caption, box.text, box.buttons), ("Potvrzení", question, ["Ano", "Ne"]), f"item {downs}")
        d.press(box, "Ne")

    s.log.info("the safe web browser's input dialog in Czech")
    d.key(main, "Ctrl+W")
    box = d.dialog(10)
    check_equal((box.caption, box.text, box.buttons), ("Bezpečný prohlížeč", "Zadejte adresu URL:",
                                                       ["OK", "Storno"]), "input dialog")
    time.sleep(0.5)
    s.screenshot_window("teacher-safe-web-czech", box.hwnd)
    d.press(box, "Storno")

    s.log.info("English from the language menu: stored for this user, the console restarts in English")
    s.reg_delete(USER_SETTINGS)
    close_menu(s, menu_under(s, main, "SBLanguage", screenshot="teacher-menu-language-czech"))
    main = choose_language(s, main, 1, "English")
    check_equal(console.wait(30), 0, "the first copy's exit code")
    check_equal(console_command_lines(s), [PROGRAM], "command line of the restarted copy")
    check_equal(s.reg_query(LOCALES_USER, PROGRAM), "enu", "per-user entry")
    check_equal(s.reg_query(LOCALES_MACHINE, PROGRAM), "csy", "per-machine entry untouched")
    check_equal(s.reg_query(USER_SETTINGS, "WindowState"), 0, "placement saved before the restart")
    wait_until(lambda: accepts_tcp(classroom_port(CLASSROOM)), timeout=10, what="the new copy listening")
    check_equal(d.find("#32770"), None, "no error box in the new copy")
    check_language(s, main, "enu")
    time.sleep(0.5)
    s.screenshot_window("teacher-main-english", main)
    close_menu(s, menu_under(s, main, "SBLanguage", screenshot="teacher-menu-language-english"))
    close_restarted(s, main)

    s.log.info("the language in use, with /ADMIN: restarts all the same, the switch kept")
    console, main = start_console(s, "/ADMIN", program=PROGRAM)
    main = choose_language(s, main, 1, "English again")
    check_equal(console.wait(30), 0, "the admin copy's exit code")
    check_equal(console_command_lines(s), [PROGRAM + " /ADMIN"], "command line of the restarted copy")
    check_equal(s.reg_query(LOCALES_USER, PROGRAM), "enu", "per-user entry")
    check_language(s, main, "enu")

    s.log.info("Czech from the language menu")
    main = choose_language(s, main, 2, "Czech")
    check_equal(s.reg_query(LOCALES_USER, PROGRAM), "csy", "per-user entry")
    check_language(s, main, "csy")
    close_restarted(s, main)
