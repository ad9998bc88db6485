#!/usr/bin/env python3
"""Keeps the layers apart: platform/ includes nothing but platform/, each
tool under tools/ includes only platform/ and its own folder, and in the host
the application context stands below page access, which stands below
start-up. Run on the repository root; prints every include that crosses a
line and fails."""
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


# Host folders and the host folders they must not include: start-up uses
# page access and the application context, never the other way round.
HOST_FORBIDDEN = {
    "src/app_context/": ("src/startup/", "src/page_access/"),
    "src/page_access/": ("src/startup/",),
}


def forbidden_prefixes(path):
    for folder, forbidden in HOST_FORBIDDEN.items():
        if path.startswith(folder):
            return forbidden
    return ()


def crosses(path, header):
    """Whether a file at `path` (relative to the root) may not include `header`."""
    if not own_header(header):
        return False
    allowed = allowed_prefixes(path)
    if allowed is not None and not header.startswith(allowed):
        return True
    return header.startswith(forbidden_prefixes(path))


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
    for top in ("platform", "tools", "src"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and crosses(rel, m.group(1)):
                            found.append(f"{rel}:{number}: includes {m.group(1)}")
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    found = violations(root)
    for v in found:
        print(v)
    if found:
        print(f"{len(found)} include(s) cross a layer: platform/ must not know the host, "
              "a tool includes only platform/ and its own folder, and neither the application "
              "context nor page access includes start-up")
        return 1
    print("layers apart")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
