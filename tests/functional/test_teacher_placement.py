"""The main window's placement and the classroom number from the registry:
value by value, garbled or wrongly typed values fall back to the design, a
window stored off screen comes back, a maximised or minimised window reads
and writes only its state."""
from harness import Session, check_equal, wait_until
from teacher import console_path, SETTINGS, USER_SETTINGS, accepts_tcp, close_console, start_console

DESIGN_WIDTH, DESIGN_HEIGHT = None, None  # measured from the first start


def prepare(s, values):
    s.reg_delete(USER_SETTINGS)
    for name, (kind, data) in values.items():
        s.reg_add(USER_SETTINGS, name, data, kind=kind)


def dword(value):
    return ("REG_DWORD", value)


with Session(desktop="1024x768") as s:
    d = s.driver
    s.reg_add(SETTINGS, "Classroom", 42, kind="REG_DWORD")

    console, main = start_console(s)
    design = d.rect(main)
    check_equal((design.left, design.top), (0, 0), "design position")
    close_console(s, console, main)

    cases = [
        # name, stored values, expected (left, top, width, height) or state
        ("off screen top comes back", {"Top": dword(2000), "Left": dword(100), "Width": dword(700),
                                       "Height": dword(450)}, (100, 0, 700, 450)),
        ("just inside stays", {"Top": dword(768 - 16), "Left": dword(1024 - 16)}, (1024 - 16, 768 - 16, None, None)),
        ("beyond the right edge", {"Top": dword(30), "Left": dword(1024 - 15)}, (0, 30, None, None)),
        ("garbled values fall back one by one", {"Width": ("REG_SZ", "wide"), "Height": dword(500),
                                                 "Left": ("REG_BINARY", "0A00"), "Top": dword(40)},
         (0, 40, design.right - design.left, 500)),
        ("state out of range is normal", {"WindowState": dword(7), "Top": dword(25)}, (0, 25, None, None)),
    ]
    for name, values, (left, top, width, height) in cases:
        s.log.info("case: %s", name)
        prepare(s, values)
        console, main = start_console(s)
        r = d.rect(main)
        check_equal(d.placement(main), "normal", f"{name}: state")
        check_equal((r.left, r.top), (left, top), f"{name}: position")
        if width is not None:
            check_equal((r.right - r.left, r.bottom - r.top), (width, height), f"{name}: size")
        close_console(s, console, main)
        check_equal(s.reg_query(USER_SETTINGS, "Top"), top, f"{name}: Top written back")

    s.log.info("case: maximised reads and writes only its state")
    prepare(s, {"WindowState": dword(2), "Top": dword(50), "Left": dword(60),
                "SafeWebLastURL": ("REG_SZ", "http://school.example/")})
    console, main = start_console(s)
    check_equal(d.placement(main), "maximized", "maximised state")
    close_console(s, console, main)
    check_equal(s.reg_query(USER_SETTINGS, "WindowState"), 2, "WindowState kept")
    check_equal(s.reg_query(USER_SETTINGS, "Top"), 50, "Top untouched")
    check_equal(s.reg_query(USER_SETTINGS, "SafeWebLastURL"), "http://school.example/", "address untouched")
    check_equal(s.reg_query(USER_SETTINGS, "Width"), None, "Width not written")

    s.log.info("case: minimised")
    prepare(s, {"WindowState": dword(1)})
    console = s.start(console_path(s))
    wait_until(lambda: d.find("TFVelmoraTeacher") is not None, timeout=30, what="console window")
    main = d.find("TFVelmoraTeacher")
    wait_until(lambda: d.placement(main) == "minimized", timeout=10, what="minimised state")
    close_console(s, console, main)
    check_equal(s.reg_query(USER_SETTINGS, "WindowState"), 1, "WindowState 1 written")

    s.log.info("case: a classroom value of the wrong type keeps the default port")
    s.reg_add(SETTINGS, "Classroom", "12", kind="REG_SZ")
    console, main = start_console(s)
    wait_until(lambda: accepts_tcp(55000), timeout=10, what="default port 55000")
    check_equal(accepts_tcp(55120), False, "no port from the mistyped value")
    close_console(s, console, main)
