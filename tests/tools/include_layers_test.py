#!/usr/bin/env python3
"""tools/include_layers.py --check on a copy of src/ with one include added to one file: the
includes a floor may not make fail the check, angle-bracket ones included, and the others pass.

    include_layers_test.py SRC_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "include_layers.py")

# (file under src/, line added, whether the check passes)
CASES = [
    ("io/StoredText.h", "#include <juce_gui_basics/juce_gui_basics.h>", False),
    ("io/StoredText.h", "#include <juce_events/native/juce_linux_EventLoopInternal.h>", False),
    ("dsp/LimiterCore.h", "#include <expat.h>", False),
    ("dsp/LimiterCore.h", "#include <nlohmann/json.hpp>", False),
    ("services/PresetManagerLumora.h", "#include <X11/Xlib.h>", False),
    ("panels/PresetNameRules.h", " #  include <sodium.h>", False),
    ("io/StoredText.h", "#include <gtk/gtk.h>", False),                 # a library of no floor
    ("io/StoredText.h", '#include "../panels/PresetNameRules.h"', False),  # upward, as before
    ("io/StoredText.h", "#include <juce_core/juce_core.h>", True),
    ("io/StoredText.h", "#include <expat.h>", True),
    ("io/StoredText.h", "#include <sys/statvfs.h>", True),
    ("io/StoredText.h", "#include <linux/fs.h>", True),
    ("io/StoredText.h", "#include <cerrno>", True),
    ("io/StoredText.h", "#include <fcntl.h>", True),
    ("platform/x11/XDisplay.h", "#include <X11/Xlib.h>", True),
    ("editor/EmbeddedArt.h", "#include <zstd.h>", True),
]


def check(src):
    run = subprocess.run([sys.executable, SCRIPT, "--check", src], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)

    failures = []
    with tempfile.TemporaryDirectory() as temporary:
        src = os.path.join(temporary, "src")
        shutil.copytree(sys.argv[1], src)

        code, output = check(src)
        if code != 0:
            sys.exit(f"the check fails on src/ as it is:\n{output}")

        for name, line, passes in CASES:
            path = os.path.join(src, name)
            with open(path, encoding="utf-8") as f:
                original = f.read()
            with open(path, "w", encoding="utf-8") as f:
                f.write(original + "\n" + line + "\n")

            code, output = check(src)
            if (code == 0) != passes:
                failures.append(f"{name} + {line!r}: exit {code}, expected {'0' if passes else '1'}\n{output}")
            elif not passes and name not in output:
                failures.append(f"{name} + {line!r}: the failure does not name the file\n{output}")

            with open(path, "w", encoding="utf-8") as f:
                f.write(original)

    for failure in failures:
        print(failure)
    print(f"{len(CASES) - len(failures)} of {len(CASES)} cases as expected")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
