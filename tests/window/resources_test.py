#!/usr/bin/env python3
"""The resources of TrayMixer.exe as Windows reads them. The manifest (resource 1 of type
RT_MANIFEST): themed common controls, DPI awareness, the supported systems from Vista to 11, the
UTF-8 code page, and no requestedExecutionLevel, which would stop the VirtualStore redirection an
old game under Program Files lives with. The version information Explorer shows: the company and
the copyright among the rest.
usage: resources_test.py PROGRAM.exe"""
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

RT_MANIFEST = 24
RT_VERSION = 16
failed = 0


def check(what, ok):
    global failed
    if not ok:
        print("FAIL:", what)
        failed += 1


def resource(data, kind, ident):
    """The bytes of resource `ident` of type `kind`, in its first language; None if absent."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from(
        "<H", data, pe + 20)[0]
    optional = pe + 24
    directories = optional + (96 if struct.unpack_from("<H", data, optional)[0] == 0x10B else 112)
    root_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = []
    for i in range(sections):
        at = optional + optional_size + 40 * i
        size, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
        table.append((rva, max(size, raw_size), raw))

    def offset(rva):
        for start, size, raw in table:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("RVA %x in no section" % rva)

    if root_rva == 0:
        return None
    root = offset(root_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", data, directory + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, directory + 16 + 8 * i)
            yield name, target

    def find(directory, wanted):
        for name, target in entries(directory):
            if wanted is None or name == wanted:
                return target
        return None

    level = root
    for wanted in (kind, ident, None):
        target = find(level, wanted)
        if target is None:
            return None
        level = root + (target & 0x7FFFFFFF)
    rva, size = struct.unpack_from("<II", data, level)
    return data[offset(rva):offset(rva) + size]


program = sys.argv[1]
listing = subprocess.run(["objdump", "-p", program], capture_output=True, text=True).stdout
check("objdump -p lists a resource of type 24 (RT_MANIFEST)", "ID: 0x000018" in listing)
text = resource(open(program, "rb").read(), RT_MANIFEST, 1)
check("resource 1 of type RT_MANIFEST is there", text is not None)
if text is None:
    sys.exit(1)
root = ET.fromstring(text)
asm1 = "{urn:schemas-microsoft-com:asm.v1}"
asm3 = "{urn:schemas-microsoft-com:asm.v3}"
compatibility = "{urn:schemas-microsoft-com:compatibility.v1}"
settings = root.find(f"{asm3}application/{asm3}windowsSettings")
check("the manifest has windowsSettings", settings is not None)


def setting(namespace, name):
    found = settings.find(f"{{http://schemas.microsoft.com/SMI/{namespace}/WindowsSettings}}{name}")
    return found.text.strip() if found is not None and found.text else None


controls = [
    identity.attrib
    for identity in root.iter(f"{asm1}assemblyIdentity")
    if identity.get("name") == "Microsoft.Windows.Common-Controls"
]
check("it depends on common controls 6.0.0.0 for x86",
      len(controls) == 1 and controls[0].get("version") == "6.0.0.0" and
      controls[0].get("processorArchitecture") == "x86" and
      controls[0].get("publicKeyToken") == "6595b64144ccf1df")
check("system DPI awareness, in both forms",
      settings is not None and setting("2005", "dpiAware") == "true" and
      setting("2016", "dpiAwareness") == "system")
check("the UTF-8 active code page", settings is not None and setting("2019", "activeCodePage") == "UTF-8")
systems = {element.get("Id").lower() for element in root.iter(f"{compatibility}supportedOS")}
wanted = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}
check("supportedOS from Vista to 11: %s" % sorted(systems), systems == wanted)
check("no requestedExecutionLevel (nor trustInfo)",
      not any(element.tag.endswith(("}requestedExecutionLevel", "}trustInfo"))
              for element in root.iter()))
check("the reason is told beside it", b"VirtualStore" in text)
version = resource(open(program, "rb").read(), RT_VERSION, 1)
check("the version information is there", version is not None)
if version is not None:
    for key, value in [("CompanyName", "The TrayMixer developers"),
                       ("LegalCopyright", "Copyright (c) 2026 The TrayMixer developers"),
                       ("FileDescription", "Tavrel Holding Tray Mixer"),
                       ("ProductName", "TrayMixer")]:
        # A String block: its key, NUL-padded to four bytes, then its value, in UTF-16.
        at = version.find(key.encode("utf-16-le") + b"\0\0")
        found = at >= 0
        if found:
            start = at + 2 * len(key) + 2
            start += (4 - start % 4) % 4
            found = version[start:start + 2 * len(value)].decode("utf-16-le") == value
        check("%s is %s" % (key, value), found)
print("resources checked:", "ok" if failed == 0 else "%d failed" % failed)
sys.exit(1 if failed else 0)
