"""The libraries each shipped program imports, read from its PE import
tables (the ordinary and the delay-load one), against the known DLLs of
Windows 7: the only libraries the loader takes from the system folder
whatever lies beside the program. Any other library must be loaded at run
time from the system folder (shared/tqsyslib.h).

Usage: test_imports.py program.exe...; exits 1 naming every import that is
not a known DLL. Standard library only."""
import struct
import sys

# HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs of
# Windows 7 SP1 x64, plus ntdll.dll and kernelbase.dll, which the loader
# maps itself.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll", "iertutil.dll", "imagehlp.dll",
    "imm32.dll", "kernel32.dll", "lpk.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll",
    "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll",
    "urlmon.dll", "user32.dll", "usp10.dll", "wininet.dll", "wldap32.dll", "ws2_32.dll", "ntdll.dll",
    "kernelbase.dll",
}

IMPORT_DIRECTORY, DELAY_IMPORT_DIRECTORY = 1, 13


class PeFile:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not an MZ executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + {0x10B: 96, 0x20B: 112}[magic]
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        table = optional + optional_size
        self.sections = [struct.unpack_from("<8xIIII", data, table + 40 * i) for i in range(sections)]

    def offset(self, rva):
        for virtual_size, address, raw_size, raw in self.sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} is in no section")

    def text(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def names(self, directory, size, name_at):
        """The library names of an import table whose entries are size bytes
        long with the name's RVA at name_at; the table ends with a zero entry."""
        rva = self.directories[directory][0] if directory < len(self.directories) else 0
        found = []
        while rva:
            entry = self.data[self.offset(rva):self.offset(rva) + size]
            if not any(entry):
                break
            found.append(self.text(struct.unpack_from("<I", entry, name_at)[0]))
            rva += size
        return found

    def imports(self):
        return self.names(IMPORT_DIRECTORY, 20, 12) + self.names(DELAY_IMPORT_DIRECTORY, 32, 4)


def main(programs):
    failures = []
    for program in programs:
        with open(program, "rb") as file:
            imported = PeFile(file.read()).imports()
        print(f"{program}: {', '.join(imported)}")
        if not imported:
            failures.append(f"{program}: no imports read")
        failures += [f"{program}: {name} is not a known DLL of Windows 7" for name in imported
                     if name.lower() not in KNOWN_DLLS]
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
