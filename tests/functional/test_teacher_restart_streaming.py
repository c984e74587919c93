"""A language chosen from the menu while a pupil streams its screen into the
viewer. Each frame is shown inside its connection's hand-over, and the
window's messages are served while it runs, so the menu may open inside
one: the menu must still get its keys, and the restart must wait for the
hand-over, because closing waits for the streaming pupil's thread, which
waits for that hand-over. The console comes back in the new language within
seconds and the pupil reconnects to it; then the same the other way round."""
import time

from harness import Session, check_equal, wait_until
from language_menu import PROGRAM, check_language, choose_language, close_restarted
from simulated_pupils import SimulatedPupils
from teacher import SETTINGS, classroom_port, console_command_lines, install_language_modules, start_console

CLASSROOM = 84
PORT = classroom_port(CLASSROOM)
BACK_WITHIN = 10.0  # seconds from the menu's choice to the new copy's window

with Session(timeout=200) as s:
    s.reg_add(SETTINGS, "Classroom", CLASSROOM, kind="REG_DWORD")
    install_language_modules(s, "enu", "csy")
    d = s.driver
    console, main = start_console(s, program=PROGRAM)
    pupils = SimulatedPupils(s, PORT, retry_ms=200)
    # Large frames, as many as the console takes: a hand-over is nearly always running.
    pupils.add("PC01", f"127.0.{CLASSROOM}.1", screen="1920x1080", fps=100)
    pupils.connect("PC01")
    pupils.wait_received("PC01", "FWSTART")

    def state(field):
        return pupils.do("state", "PC01").split(f" {field}=")[1].split()[0]

    def streaming_into_the_viewer():
        pupils.clear("PC01")
        computers = d.named(main, "CLBComputers")
        d.listclick(computers, 0, "line")
        wait_until(lambda: d.list(computers)[0] == 0, timeout=10, what="PC01 focused")
        d.key(main, "Ctrl+M")
        pupils.wait_received("PC01", "SCSTART")
        frames = int(state("frames"))
        wait_until(lambda: int(state("frames")) > frames + 20, timeout=10, what="PC01 streaming")

    for downs, language, what in [(2, "csy", "Czech"), (1, "enu", "English")]:
        streaming_into_the_viewer()
        connects = int(state("connects"))
        pupils.clear("PC01")
        s.log.info("%s from the language menu while PC01 streams", what)
        began = time.monotonic()
        main = choose_language(s, main, downs, what)
        took = time.monotonic() - began
        s.log.info("the new copy's window after %.2fs", took)
        if took > BACK_WITHIN:
            raise AssertionError(f"the console came back after {took:.1f}s")
        check_language(s, main, language)
        check_equal(console_command_lines(s), [PROGRAM], "one console, with the same command line")
        # The pupil lost its connection with the old copy and comes back to the new one.
        wait_until(lambda: int(state("connects")) > connects and state("connected") == "yes", timeout=20,
                   what="PC01 connected again")
        pupils.wait_received("PC01", "FWSTART")  # the new copy has taken its name
        wait_until(lambda: "PC01" in [text for text, _ in d.list(d.named(main, "CLBComputers"))[1]], timeout=10,
                   what="PC01 listed by the new copy")

    pupils.quit()
    close_restarted(s, main)
