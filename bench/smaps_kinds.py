#!/usr/bin/env python3
"""What a process's memory is: its PSS split by the kind of mapping that
holds it, read from /proc/<pid>/smaps. Standard library only.

    smaps_kinds.py <pid>    the table for pid and every process below it

The kinds, in the order the table shows them:
- anonymous: mappings without a file (malloc's arenas and [heap], WebKit's
  own allocator and the JavaScript heap, the layers painted on the CPU,
  thread stacks). Linux gives them no names, so the JavaScript heap is not
  told apart here (JSC_logGC=1 in the environment has the web process
  print its heap's size after each collection);
- shared memory: memfd and System V segments (the frames a web process
  hands to the program that shows them, X's shared-memory images);
- GL and DRM: the GL driver's code (Mesa's drivers, LLVM for the
  software rasteriser, the GL dispatch libraries) and /dev/dri buffers;
- code: every other shared library and the program itself;
- fonts: font files and fontconfig's caches;
- other files: locale data, the MIME and icon caches, the shader cache.
"""
import os
import re
import sys

KINDS = ("anonymous", "shared memory", "GL and DRM", "code", "fonts", "other files")

_MAPPING = re.compile(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$")
_GL = re.compile(r"/dev/dri/|/dri/|libLLVM|libgallium|libGLX?(_\w+)?\.so|libEGL|libGLdispatch|libglapi|libepoxy|"
                 r"libgbm|libdrm")
_FONT = re.compile(r"\.(ttf|otf|ttc|pcf|pfb|woff2?)(\.gz)?$|/fonts/|fontconfig/.*\.cache-")
# The kernel's code and data for calls made without entering it.
_KERNEL_CODE = ("[vdso]", "[vvar]", "[vvar_vclock]", "[vsyscall]")
_CODE = re.compile(r"\.so(\.[0-9.]+)?$")


def kind_of(name, program):
    """The kind of a mapping from its name in smaps ("" when it has none)."""
    if name in _KERNEL_CODE:
        return "code"
    if not name or name.startswith("["):  # [heap], [stack], [anon:...]
        return "anonymous"
    if name.startswith("/memfd:") or name.startswith("/SYSV") or name.startswith("/dev/shm/"):
        return "shared memory"
    if _GL.search(name):
        return "GL and DRM"
    if _CODE.search(name) or name == program:
        return "code"
    if _FONT.search(name):
        return "fonts"
    return "other files"


def kinds_kib(pid):
    """{kind: PSS KiB} of one process, plus "Anonymous" (the kernel's own
    count of anonymous pages, also those copied from file mappings on
    write, at their full size); {} once the process is gone."""
    try:
        program = os.readlink("/proc/%d/exe" % pid)
        with open("/proc/%d/smaps" % pid) as f:
            return kinds_of_smaps(f, program)
    except OSError:
        return {}


def kinds_of_smaps(lines, program):
    """kinds_kib of the lines of one smaps file."""
    found = dict.fromkeys(KINDS + ("Anonymous",), 0)
    kind = None
    for line in lines:
        mapping = _MAPPING.match(line)
        if mapping:
            kind = kind_of(mapping.group(1).replace(" (deleted)", ""), program)
        elif line.startswith("Pss:"):
            found[kind] += int(line.split()[1])
        elif line.startswith("Anonymous:"):
            found["Anonymous"] += int(line.split()[1])
    return found


def table(rows, heading):
    """Lines of a table in MB: one row per process, {label: {kind: KiB}},
    a column per kind, the PSS total and the kernel's anonymous count."""
    columns = KINDS + ("PSS", "Anonymous")
    lines = ["  %-20s" % heading + "".join("%14s" % c for c in columns)]
    total = dict.fromkeys(columns, 0)
    for label, kinds in rows.items():
        values = dict(kinds, PSS=sum(kinds.get(k, 0) for k in KINDS))
        for c in columns:
            total[c] += values.get(c, 0)
        lines.append("  %-20s" % label + "".join("%14.1f" % (values.get(c, 0) / 1024) for c in columns))
    lines.append("  %-20s" % "all" + "".join("%14.1f" % (total[c] / 1024) for c in columns))
    return lines


def main():
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import program_figures as figures
    pid = int(sys.argv[1])
    rows = {"%s %d" % (figures.name_of(p), p): kinds_kib(p) for p in figures.process_tree(pid)}
    print("\n".join(table({k: v for k, v in rows.items() if v}, "process (MB)")))


if __name__ == "__main__":
    main()
