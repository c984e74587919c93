"""The teacher console starts: one copy only (a second one only with ADMIN,
which then reports the taken port), title with the short version, the wait
panel, both servers on the classroom port, the about box, and the placement
saved at close."""
import time

from harness import Session, check_equal, wait_until
from teacher import (console_path, SETTINGS, TITLE, USER_SETTINGS, VERSION, accepts_tcp, classroom_port, close_console,
                     start_console, udp_port_taken)

CLASSROOM = 41

with Session() as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    port = classroom_port(CLASSROOM)
    console, main = start_console(s)
    d = s.driver

    check_equal(d.text(main), TITLE, "title")
    # The wait panel first: the first connection (even the port check's) hides it.
    wait_panel = d.named(main, "PWait")
    check_equal(d.visible(wait_panel), True, "wait panel visible")
    check_equal(d.text(d.named(main, "LWait")), "Waiting for client connection ...", "wait text")
    time.sleep(0.5)
    s.screenshot_window("teacher-startup", main)
    wait_until(lambda: accepts_tcp(port), timeout=10, what=f"TCP port {port} accepting")
    check_equal(udp_port_taken(port), True, "UDP port bound")
    check_equal(accepts_tcp(55000), False, "the default port is not used")
    wait_until(lambda: not d.visible(wait_panel), timeout=10, what="the first connection hides the wait panel")
    check_equal(d.client(main), (624, 364), "designed client size")

    s.log.info("a second copy without ADMIN ends at once, without a window")
    second = s.start(console_path(s), name="second")
    check_equal(second.wait(30), 0, "second copy's exit code")
    check_equal(len(d.windows("TFVelmoraTeacher")), 1, "console windows")

    s.log.info("with /admin it opens and reports the taken port")
    admin = s.start(console_path(s), "/admin", name="admin")
    box = d.dialog(30)
    check_equal(box.caption, "Velmora - Teacher", "error box caption")
    check_equal(box.text, "Could not bind socket. Address and port are already in use.", "error box text")
    check_equal(box.buttons, ["OK"], "error box buttons")
    s.screenshot("teacher-admin-port-taken")
    d.press(box, "OK")
    wait_until(lambda: len(d.windows("TFVelmoraTeacher")) == 2, timeout=20, what="the admin copy's window")
    admin_window = next(w for w in d.windows("TFVelmoraTeacher") if w != main)
    check_equal(admin.running, True, "admin copy runs on")
    close_console(s, admin, admin_window)
    check_equal(accepts_tcp(port), True, "the first copy still listens")

    s.log.info("F1 opens the about box, modal over the console")
    d.key(main, "F1")
    about = d.wait("TFAbout", timeout=10)
    check_equal(d.text(about), "About ...", "about caption")
    check_equal(d.text(d.named(about, "LVersion")), "Version " + VERSION, "version line")
    check_equal(d.enabled(main), False, "console disabled while the about box is open")
    time.sleep(0.5)  # the screenshot only: let the box paint
    s.screenshot_window("teacher-about", about)
    d.key(about, "Esc")
    wait_until(lambda: d.find("TFAbout") is None, timeout=10, what="about box closed and freed")
    wait_until(lambda: d.enabled(main), timeout=10, what="console enabled again")

    s.log.info("closing saves the placement")
    outer = d.rect(main)
    close_console(s, console, main)
    check_equal(s.reg_query(USER_SETTINGS, "WindowState"), 0, "WindowState")
    check_equal(s.reg_query(USER_SETTINGS, "Left"), outer.left, "Left")
    check_equal(s.reg_query(USER_SETTINGS, "Top"), outer.top, "Top")
    check_equal(s.reg_query(USER_SETTINGS, "Width"), outer.right - outer.left, "Width")
    check_equal(s.reg_query(USER_SETTINGS, "Height"), outer.bottom - outer.top, "Height")
    check_equal(s.reg_query(USER_SETTINGS, "SafeWebLastURL"), "", "SafeWebLastURL")
    check_equal(accepts_tcp(port), False, "port closed after the console ended")
