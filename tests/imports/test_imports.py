"""What each shipped program imports, read from its PE import tables (the
ordinary and the delay-load one), checked against Windows 7 SP1, where the
programs must still start:

- every library must be a known DLL of Windows 7: the only libraries the
  loader takes from the system folder whatever lies beside the program. Any
  other library must be loaded at run time from the system folder
  (shared/tqsyslib.h);
- no function may be one that Windows 7 SP1 lacks: a missing import stops
  the program before its first line runs. Such functions (the DPI ones of
  later Windows above all) are looked up at run time with GetProcAddress.

Windows 7's own export lists are not at hand, so NEWER_THAN_WINDOWS_7 turns
the question round: it lists functions of the libraries these programs may
import that first appeared in Windows 8 or later, each with the version that
the Windows API documentation gives as its "Minimum supported client". It is
a list of functions known to be too new, not of functions known to be old
enough: a function missing from it passes unchecked, so add any newer one a
program comes to need. Functions whose documentation names no minimum
client (ole32's Windows 8 additions among them) are not listed; an import by
ordinal cannot be matched by name and is only reported.

GNU ld leaves the delay-load directory empty when it links dlltool's
delay-import libraries (the helper finds the entries by symbol instead), so
a delay-load made that way is seen neither here nor by Windows' loader.

Usage: test_imports.py program.exe...; prints each program's imports per
library and exits 1 naming every library and function that fails.
Standard library only."""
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


def _first_in(version, names):
    return dict.fromkeys(names.split(), version)


# Functions of kernel32 and of kernelbase, which later Windows moved many of
# them to, and from which the path functions come.
_KERNEL = {
    **_first_in("Windows 8", """
        GetSystemTimePreciseAsFileTime CreateFile2 CopyFile2 GetOverlappedResultEx GetCurrentThreadStackLimits
        PrefetchVirtualMemory WaitOnAddress WakeByAddressSingle WakeByAddressAll
        InitializeSynchronizationBarrier EnterSynchronizationBarrier DeleteSynchronizationBarrier
        GetFirmwareType GetProcessMitigationPolicy SetProcessMitigationPolicy
        GetProcessInformation SetProcessInformation GetThreadInformation SetThreadInformation
        CreateFileMappingFromApp MapViewOfFileFromApp GetMemoryErrorHandlingCapabilities
        CheckTokenMembershipEx CheckTokenCapability GetAppContainerNamedObjectPath LoadPackagedLibrary
        GetCurrentPackageId GetCurrentPackageFullName GetCurrentPackageFamilyName GetCurrentPackagePath
        GetPackageFamilyName GetPackageFullName GetPackagePath
        SetDefaultDllDirectories AddDllDirectory RemoveDllDirectory
        PathCchAddBackslash PathCchAddBackslashEx PathCchAddExtension PathCchAppend PathCchAppendEx
        PathCchCanonicalize PathCchCanonicalizeEx PathCchCombine PathCchCombineEx PathCchFindExtension
        PathCchIsRoot PathCchRemoveBackslash PathCchRemoveBackslashEx PathCchRemoveExtension
        PathCchRemoveFileSpec PathCchRenameExtension PathCchSkipRoot PathCchStripPrefix PathCchStripToRoot
        PathAllocCanonicalize PathAllocCombine PathIsUNCEx
    """),
    **_first_in("Windows 8.1", "OfferVirtualMemory ReclaimVirtualMemory DiscardVirtualMemory"),
    **_first_in("Windows 10", """
        QueryInterruptTime QueryInterruptTimePrecise QueryUnbiasedInterruptTimePrecise
        GetSystemTimeAdjustmentPrecise GetSystemCpuSetInformation GetProcessDefaultCpuSets
        SetProcessDefaultCpuSets GetThreadSelectedCpuSets SetThreadSelectedCpuSets
    """),
    **_first_in("Windows 10 1607", "SetThreadDescription GetThreadDescription"),
    **_first_in("Windows 10 1709", "IsWow64Process2"),
    **_first_in("Windows 10 1803", "VirtualAlloc2 MapViewOfFile3"),
    **_first_in("Windows 10 1809", "CreatePseudoConsole ResizePseudoConsole ClosePseudoConsole"),
    **_first_in("Windows 11", "GetTempPath2A GetTempPath2W"),
}

NEWER_THAN_WINDOWS_7 = {
    "kernel32.dll": _KERNEL,
    "kernelbase.dll": _KERNEL,
    "user32.dll": {
        **_first_in("Windows 8", """
            GetPointerType GetPointerInfo GetPointerFrameInfo GetPointerTouchInfo GetPointerPenInfo
            GetPointerDevices GetPointerDevice EnableMouseInPointer IsMouseInPointerEnabled
            InitializeTouchInjection InjectTouchInput SkipPointerFrameMessages GetUnpredictedMessagePos
            RegisterPointerInputTarget UnregisterPointerInputTarget RegisterTouchHitTestingWindow
            EvaluateProximityToRect EvaluateProximityToPolygon PackTouchHitTestingProximityEvaluation
            GetCurrentInputMessageSource GetCIMSSM IsImmersiveProcess
            GetWindowFeedbackSetting SetWindowFeedbackSetting
            GetAutoRotationState GetDisplayAutoRotationPreferences SetDisplayAutoRotationPreferences
        """),
        **_first_in("Windows 8.1", "LogicalToPhysicalPointForPerMonitorDPI PhysicalToLogicalPointForPerMonitorDPI"),
        **_first_in("Windows 10 1607", """
            GetDpiForWindow GetDpiForSystem AdjustWindowRectExForDpi GetSystemMetricsForDpi
            SystemParametersInfoForDpi EnableNonClientDpiScaling SetThreadDpiAwarenessContext
            GetThreadDpiAwarenessContext GetWindowDpiAwarenessContext GetAwarenessFromDpiAwarenessContext
            AreDpiAwarenessContextsEqual IsValidDpiAwarenessContext
        """),
        **_first_in("Windows 10 1703", """
            SetProcessDpiAwarenessContext SetDialogDpiChangeBehavior GetDialogDpiChangeBehavior
            SetDialogControlDpiChangeBehavior GetDialogControlDpiChangeBehavior
        """),
        **_first_in("Windows 10 1803", """
            GetDpiFromDpiAwarenessContext GetSystemDpiForProcess GetDpiAwarenessContextForProcess
            SetThreadDpiHostingBehavior GetThreadDpiHostingBehavior GetWindowDpiHostingBehavior
        """),
    },
    # Not on Windows 7 at all, so also refused as a library; listed so that
    # a failure names the function.
    "shcore.dll": {
        **_first_in("Windows 8", "GetScaleFactorForDevice"),
        **_first_in("Windows 8.1", """
            GetDpiForMonitor GetScaleFactorForMonitor SetProcessDpiAwareness GetProcessDpiAwareness
            GetDpiForShellUIComponent
        """),
    },
    "gdi32.dll": {
        **_first_in("Windows 8", "D3DKMTOpenAdapterFromLuid"),
        **_first_in("Windows 10", "D3DKMTEnumAdapters2 D3DKMTQueryVideoMemoryInfo"),
    },
    "advapi32.dll": {
        **_first_in("Windows 8", "EventSetInformation"),
        **_first_in("Windows 10", "CveEventWrite"),
    },
    "ws2_32.dll": _first_in("Windows 8", "GetHostNameW GetAddrInfoExCancel GetAddrInfoExOverlappedResult"),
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
        self.wide = {0x10B: False, 0x20B: True}[magic]
        directories = optional + (112 if self.wide else 96)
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

    def entries(self, directory, size):
        """The entries, size bytes each, of an import table that ends with a
        zero entry."""
        rva = self.directories[directory][0] if directory < len(self.directories) else 0
        while rva:
            entry = self.data[self.offset(rva):self.offset(rva) + size]
            if not any(entry):
                return
            yield entry
            rva += size

    def thunks(self, rva):
        """The functions of a thunk table up to its zero entry: a name, or
        an ordinal as an int."""
        size, fmt, by_ordinal = (8, "<Q", 1 << 63) if self.wide else (4, "<I", 1 << 31)
        while value := struct.unpack_from(fmt, self.data, self.offset(rva))[0]:
            # A name's entry is a two-byte hint, then the name.
            yield value & 0xFFFF if value & by_ordinal else self.text(value + 2)
            rva += size

    def imports(self):
        """(library, [function, ...]) for each entry of the ordinary import
        table, then of the delay-load one."""
        found = []
        for entry in self.entries(IMPORT_DIRECTORY, 20):
            name_table, name, address_table = struct.unpack_from("<I8xII", entry)
            # Some linkers leave out the name table; the address table holds
            # the same entries until the loader binds it.
            found.append((self.text(name), list(self.thunks(name_table or address_table))))
        for entry in self.entries(DELAY_IMPORT_DIRECTORY, 32):
            name, name_table = struct.unpack_from("<4xI8xI", entry)
            found.append((self.text(name), list(self.thunks(name_table))))
        return found


def read_imports(program):
    with open(program, "rb") as file:
        return PeFile(file.read()).imports()


def describe(function):
    return f"ordinal {function}" if isinstance(function, int) else function


def problems(program, imports):
    """One line for each library and function of imports that Windows 7 SP1
    cannot give the program, and for anything that could not be read."""
    if not imports:
        return [f"{program}: no imports read"]
    found = []
    for library, functions in imports:
        if library.lower() not in KNOWN_DLLS:
            found.append(f"{program}: {library} is not a known DLL of Windows 7")
        if not functions:
            found.append(f"{program}: no functions read for {library}")
        newer = NEWER_THAN_WINDOWS_7.get(library.lower(), {})
        found += [f"{program}: {library} imports {function}, which Windows 7 SP1 lacks (first in {newer[function]})"
                  for function in functions if function in newer]
    return found


def main(programs):
    failures = []
    for program in programs:
        imports = read_imports(program)
        print(f"{program}:")
        for library, functions in imports:
            print(f"  {library}: {', '.join(map(describe, functions))}")
        failures += problems(program, imports)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
