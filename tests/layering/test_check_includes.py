#!/usr/bin/env python3
"""The layer check on small trees: each case writes one file and expects it to
be accepted or refused."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

CASES = [
    # (file, include line, crosses a layer)
    ("platform/core/a.cpp", '#include "platform/core/paths.h"', False),
    ("platform/core/a.cpp", "#include <gtk/gtk.h>", False),
    ("platform/core/a.cpp", '#include "src/startup/run.h"', True),
    ("platform/data/x/a.h", '#include "tests/doubles/simulated_main_queue.h"', True),
    ("platform/desktop/a.cpp", '#include "build_config.h"', True),
    ("platform/bridge/a.cpp", '#include "tools/mdfind/query.h"', True),
    ("tools/mdfind/a.cpp", '#include "platform/data/plist/plist.h"', False),
    ("tools/mdfind/a.cpp", '#include "tools/mdfind/query.h"', False),
    ("tools/mdfind/a.cpp", '#include "src/utilities/app_icons.h"', True),
    ("tools/mdfind/a.cpp", '#include "tools/account-service/store.h"', True),
    ("tools/mdfind/a.cpp", '  #  include "src/utilities/app_icons.h"', True),
    ("src/startup/a.cpp", '#include "tools/mdfind/query.h"', False),  # the host may use anything
    ("src/startup/a.cpp", '#include "src/page_access/bridges.h"', False),
    ("src/startup/a.cpp", '#include "src/app_context/app_context.h"', False),
    ("src/page_access/a.cpp", '#include "src/app_context/app_context.h"', False),
    ("src/page_access/a.cpp", '#include "src/startup/tiler_plugin.h"', True),
    ("src/app_context/a.h", '#include "src/page_access/bridges.h"', True),
    ("src/app_context/a.h", '#include "src/startup/run.h"', True),
]


class LayerCheck(unittest.TestCase):
    def test_cases(self):
        for path, line, crosses in CASES:
            with self.subTest(path=path, line=line), tempfile.TemporaryDirectory() as root:
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full))
                with open(full, "w") as f:
                    f.write("// a file\n" + line + "\n")
                self.assertEqual(bool(check_includes.violations(root)), crosses)

    def test_this_repository_keeps_its_layers(self):
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
        self.assertEqual(check_includes.violations(root), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
