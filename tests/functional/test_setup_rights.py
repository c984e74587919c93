"""The access lists an installation builds, checked as lists: Wine keeps
none, so the test build of setup keeps them itself, as Windows would, and
records each one it writes (fixtures/setup_seams.cpp). The teacher console
and then the student agent over it are installed unattended. Each program
folder and the setup folder has a list of its own, inheriting nothing, in
which only the administrators and the system may change anything and
Everyone may read and execute; each installed file has exactly the
administrators' full control and Everyone's rights of its kind; the files
the programs write while they run are readable and writable for Everyone."""
from harness import Session, check_equal
from setup_wizard import INSTALL_DIR, SETUP_DIR, drive_c, make_package, run_unattended

ACCESS_LOG = r"C:\records\access.txt"
GENERIC_ALL, READ, WRITE, EXECUTE = 0x10000000, 0x80000000, 0x40000000, 0x20000000
ADMINISTRATORS, SYSTEM, EVERYONE = "S-1-5-32-544", "S-1-5-18", "S-1-1-0"
OBJECTS, CONTAINERS = 1, 2  # what inherits an entry

FOLDER = ("protected", {(ADMINISTRATORS, GENERIC_ALL, OBJECTS | CONTAINERS), (SYSTEM, GENERIC_ALL, OBJECTS | CONTAINERS),
                        (EVERYONE, READ | EXECUTE, CONTAINERS)})


def file_list(everyone):
    return ("inherits", {(ADMINISTRATORS, GENERIC_ALL, 0), (EVERYONE, everyone, 0)})


TEACHER = {
    "velmorateacher.exe": file_list(READ | EXECUTE),
    "velmorateacher.enu": file_list(READ),
    "velmorateacher.csy": file_list(READ),
    "velmorateacher.ini": file_list(READ | WRITE),
    "velmorateacher.ini.journal": file_list(READ | WRITE),
}
STUDENT = {
    "velmora.exe": file_list(READ | EXECUTE),
    "velmora.enu": file_list(READ),
    "velmora.csy": file_list(READ),
    "velmorafw.exe": file_list(0),
    "velmora.log": file_list(READ | WRITE),
}
SETUP = {"setup.exe": file_list(READ | EXECUTE), "setup.enu": file_list(READ), "setup.csy": file_list(READ)}


def written_lists(s):
    """{path (upper case): (protection, {(SID, mask, inheritance)})} of the
    last list written to each path; only allow entries are ever written."""
    lists = {}
    for line in drive_c(s, ACCESS_LOG).read_text(encoding="utf-8").splitlines():
        path, protection, aces = line.split("\t")
        entries = set()
        for ace in aces.split() if aces != "null" else []:
            kind, flags, mask, sid = ace.split(":")
            check_equal(kind, "0", f"an allow entry in the list of {path}")
            entries.add((sid, int(mask, 16), int(flags, 16)))
        lists[path.upper()] = (protection, entries)
    return lists


def expected(folder, files):
    return {folder.upper() + "\\": FOLDER, **{f"{folder}\\{name}".upper(): rights for name, rights in files.items()}}


def check_lists(s, kind, files):
    lists = written_lists(s)
    wanted = {**expected(INSTALL_DIR, files), **expected(SETUP_DIR, SETUP)}
    check_equal({path: lists.get(path) for path in wanted}, wanted, f"the access lists of the {kind}")
    check_equal([path for path, (_, entries) in lists.items() if path.startswith(INSTALL_DIR.upper() + "\\") and
                 any(sid == EVERYONE and mask & ~(READ | WRITE | EXECUTE) for sid, mask, _ in entries)], [],
                "files or folders where Everyone may do more than read, write and execute")


with Session(timeout=300) as s:
    package = make_package(s, seams=True)
    drive_c(s, r"C:\records").mkdir()
    env = {"VELMORA_ACCESS_LOG": ACCESS_LOG}

    s.log.info("the teacher console")
    check_equal(run_unattended(s, package, "/silent", "/teacher", env=env), (0, {}), "the teacher installed")
    check_lists(s, "teacher", TEACHER)

    s.log.info("the student agent over it")
    drive_c(s, ACCESS_LOG).unlink()
    check_equal(run_unattended(s, package, "/silent", "/student", env=env), (0, {}), "the student installed")
    check_lists(s, "student", STUDENT)
