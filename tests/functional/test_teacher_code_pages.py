"""Names and addresses outside ASCII, under the ANSI code pages of a Czech
and of a Western school. A pupil's agent writes its system's 8-bit
characters, so each pupil here runs under the same code page as the console
(Wine gives a program the code page of its LC_ALL). For each code page:

- a pupil announces a name with letters outside ASCII, under a key that has
  such a letter too: the console lists the name as written, and the roster
  file holds it in the code page's bytes;
- a safe web address typed at the console reaches the pupil in the code
  page's bytes ("č" as 0xE8 under 1250), not as the low 8 bits of its
  characters, and the roster file holds it so as well;
- after a restart of the console and the pupil's reconnection there is one
  entry, the same, and the stored address reaches the pupil again.
"""
from harness import Session, check_equal, wait_until
from simulated_pupils import SimulatedPupils, in_code_page
from teacher import SETTINGS, classroom_port, close_console, roster_file, start_console

CASES = [
    # classroom, code page, LC_ALL, name, key, typed address
    (30, 1250, "cs_CZ.UTF-8", "UČEBNA-01", "KLÍČ-001", "http://škola.test/učebna"),
    # Only 0x80-0x9F differ from the characters of the same codes here.
    (31, 1252, "en_US.UTF-8", "CŒUR-É02", "CLÉ-Œ002", "http://école.test/cœur"),
]

with Session(timeout=240) as s:
    d = s.driver
    roster = roster_file(s)
    # The console also opens the address on the teacher's computer: here
    # that does nothing, and nothing leaves the machine.
    s.reg_add(r"HKCR\http\shell\open\command", None, r"C:\windows\system32\cmd.exe /c exit", view=64)

    for classroom, code_page, locale, name, key, address in CASES:
        s.log.info("code page %d: pupil %s, address %s", code_page, name, address)
        s.reg_add(SETTINGS, "Classroom", classroom, kind="REG_DWORD")
        roster.unlink(missing_ok=True)
        env = {"LC_ALL": locale}
        console, main = start_console(s, env=env)
        pupils = SimulatedPupils(s, classroom_port(classroom))
        pupil = in_code_page(name, code_page)
        sent_address = "SAFEWEB " + in_code_page(address, code_page)
        # Locked (safe web mode), internet enabled, no hardware address on loopback.
        stored = f"{name};;0;0;{address};\r\n".encode(f"cp{code_page}")

        def listed():
            return [text for text, _ in d.list(d.named(main, "CLBComputers"))[1]]

        pupils.add(pupil, f"127.0.{classroom}.1", key=in_code_page(key, code_page))
        pupils.connect(pupil)
        pupils.wait_received(pupil, "FWSTART")
        check_equal(listed(), [name], "the list")

        d.key(main, "W", ctrl=True)
        box = d.dialog()
        edit = next(n for n in d.tree(box.hwnd) if n.cls.lower() == "edit")
        d.settext(edit.hwnd, address)
        assert d.press(box, "OK"), "the input dialog stayed open"
        check_equal(pupils.wait_received(pupil, "SAFEWEB"), sent_address, "the address at the pupil")
        wait_until(lambda: roster.exists() and roster.read_bytes() == stored, timeout=10,
                   what=f"the roster {stored!r} (it is {roster.read_bytes() if roster.exists() else None!r})")

        pupils.disconnect(pupil)
        close_console(s, console, main)
        console, main = start_console(s, env=env)
        check_equal(listed(), [name], "the list loaded again")
        pupils.clear(pupil)
        pupils.connect(pupil)
        check_equal(pupils.wait_received(pupil, "SAFEWEB"), sent_address, "the stored address after the restart")
        check_equal(listed(), [name], "the list after the pupil came back")
        wait_until(lambda: roster.read_bytes() == stored, timeout=10,
                   what=f"the same roster (it is {roster.read_bytes()!r})")

        pupils.quit()
        close_console(s, console, main)
