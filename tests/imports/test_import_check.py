"""The import check of test_imports.py seen failing:

- on a program built to import what Windows 7 lacks
  (fixtures/newer_imports.cpp): it names GetDpiForWindow, lists the import
  by ordinal as such without failing on it, and finds nothing else;
- on a delay-load table, made here: GNU ld leaves the delay-load directory
  of its programs empty, so no program we build can show one.

Usage: test_import_check.py newerimportsfixture.exe"""
import struct
import sys

from test_imports import PeFile, main, problems, read_imports

NEWER = "which Windows 7 SP1 lacks (first in Windows 10 1607)"


def delay_load_only(library, functions):
    """A PE32+ file whose only import is one delay-load entry: the library
    and its functions (a name, or an ordinal as an int), in one section."""
    section_rva, section_offset = 0x1000, 0x200
    body = bytearray()

    def put(data):
        body.extend(bytes(-len(body) % 8))
        body.extend(data)
        return section_rva + len(body) - len(data)

    # A thunk is an ordinal with the top bit set, or the RVA of a two-byte
    # hint followed by the name.
    thunks = [(1 << 63) | f if isinstance(f, int) else put(b"\0\0" + f.encode() + b"\0") for f in functions]
    name_table = put(struct.pack(f"<{len(thunks) + 1}Q", *thunks, 0))
    name = put(library.encode() + b"\0")
    # Attributes 1: the entry holds RVAs. The address table may be the name
    # table here: nothing binds it.
    descriptors = put(struct.pack("<8I", 1, name, 0, name_table, name_table, 0, 0, 0) + bytes(32))

    optional = bytearray(240)
    struct.pack_into("<H", optional, 0, 0x20B)
    struct.pack_into("<Q", optional, 24, 0x140000000)
    struct.pack_into("<I", optional, 108, 16)
    struct.pack_into("<II", optional, 112 + 8 * 13, descriptors, 64)
    coff = struct.pack("<HHIIIHH", 0x8664, 1, 0, 0, 0, len(optional), 0x22)
    section = struct.pack("<8sIIIIIIHHI", b".didat", len(body), section_rva, len(body), section_offset, 0, 0, 0, 0,
                          0xC0000040)
    headers = b"MZ" + bytes(0x3A) + struct.pack("<I", 0x40) + b"PE\0\0" + coff + optional + section
    return headers.ljust(section_offset, b"\0") + body


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


fixture = sys.argv[1]
imports = read_imports(fixture)
check(main([fixture]) == 1, "the check passed a program that imports a function Windows 7 lacks")
plain = [library for library, functions in imports if "GetDpiForWindow" in functions]
check(len(plain) == 1, f"GetDpiForWindow found in the entries of {plain}")
check(problems(fixture, imports) == [f"{fixture}: {library} imports GetDpiForWindow, {NEWER}" for library in plain],
      f"problems found in {fixture}: {problems(fixture, imports)}")
check(("user32.dll", [2345]) in imports, "the import by ordinal was not read as ordinal 2345")

delayed = PeFile(delay_load_only("user32.dll", ["GetSystemMetrics", "GetSystemMetricsForDpi", 2345])).imports()
check(delayed == [("user32.dll", ["GetSystemMetrics", "GetSystemMetricsForDpi", 2345])],
      f"the delay-load table read as {delayed}")
check(problems("delayed.exe", delayed) == [f"delayed.exe: user32.dll imports GetSystemMetricsForDpi, {NEWER}"],
      f"problems found in the delay-load table: {problems('delayed.exe', delayed)}")

for failure in failures:
    print(f"FAILED: {failure}", file=sys.stderr)
sys.exit(1 if failures else 0)
