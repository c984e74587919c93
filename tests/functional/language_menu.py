"""The console's language menu as the teacher uses it: opening a button's
menu, picking a language (the console restarts), and telling which language
a window shows."""
import time

from harness import DriverError, check_equal, wait_until
from teacher import console_command_lines

PROGRAM = r"C:\Velmora\velmorateacher.exe"
WAIT_TEXT = {"csy": "Čekání na připojení žáka ...", "enu": "Waiting for client connection ..."}


def menu_under(s, window, button_name, screenshot=None, key=None):
    """Opens the button's menu (a click on the button, or the key given);
    returns the menu window after checking that it hangs below the button,
    right edges in line."""
    d = s.driver
    button = d.named(window, button_name)
    if key:
        d.key(window, key)
    else:
        d.click(button)
    menu = d.wait("#32768", timeout=10)
    at, around = d.rect(menu), d.rect(button)
    check_equal((at.right, at.top), (around.right, around.bottom), f"{button_name}'s menu corner")
    if screenshot:
        time.sleep(0.5)
        main = d.rect(window)
        s.screenshot(screenshot, type(main)(main.left, main.top, max(main.right, at.right), max(main.bottom, at.bottom)))
    return menu


def choose_language(s, main, downs, what):
    """Picks the language menu's item after `downs` presses of Down; the
    console must end and start again. Returns the new copy's window."""
    d = s.driver
    old_pid = d.pid(main)
    menu = menu_under(s, main, "SBLanguage")
    for _ in range(downs):
        d.key(menu, "Down")
    d.key(menu, "Enter")

    def new_window():
        try:
            window = d.find("TFVelmoraTeacher")
            return window if window is not None and d.visible(window) and d.pid(window) != old_pid else None
        except DriverError:  # a window gone between two questions
            return None
    wait_until(new_window, timeout=30, what=f"{what}: a new copy's window")
    return new_window()


def close_menu(s, menu):
    s.driver.key(menu, "Esc")

    def closed():
        try:
            found = s.driver.find("#32768")
            return found is None or not s.driver.visible(found)
        except DriverError:  # gone between the two questions
            return True
    wait_until(closed, timeout=10, what="menu closed")


def close_restarted(s, main):
    """Closes a console that the test did not start itself (a restarted one)."""
    s.driver.close(main)
    wait_until(lambda: not console_command_lines(s), timeout=30, what="the console ended")


def check_language(s, main, language):
    check_equal(s.driver.text(s.driver.named(main, "LWait")), WAIT_TEXT[language], f"wait text in {language}")
