#!/usr/bin/env python3
"""Keeps the layers apart: platform/ includes nothing but platform/, and each
tool under tools/ includes only platform/ and its own folder. Run on the
repository root; prints every include that crosses a line and fails."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".in")
# Headers of this repository are named from its root; anything else is a
# library's (<gtk/gtk.h>, <nlohmann/json.hpp>, ...).
OWN_ROOTS = ("platform/", "src/", "tests/", "tools/", "bench/", "pages/")
OWN_GENERATED = ("build_config.h",)


def own_header(name):
    return name.startswith(OWN_ROOTS) or name in OWN_GENERATED


def allowed_prefixes(path):
    """The own headers a file at `path` (relative to the root) may include."""
    parts = path.split("/")
    if parts[0] == "platform":
        return ("platform/",)
    if parts[0] == "tools" and len(parts) > 2:
        return ("platform/", f"tools/{parts[1]}/")
    return None


def violations(root):
    found = []
    for top in ("platform", "tools"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                allowed = allowed_prefixes(rel)
                if allowed is None:
                    continue
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and own_header(m.group(1)) and not m.group(1).startswith(allowed):
                            found.append(f"{rel}:{number}: includes {m.group(1)}")
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    found = violations(root)
    for v in found:
        print(v)
    if found:
        print(f"{len(found)} include(s) cross a layer: platform/ must not know the host, "
              "and a tool includes only platform/ and its own folder")
        return 1
    print("layers apart")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
