"""The console command `wrap8x`: the wrap8x program that the wheel holds,
started with the command line it was given, so that it makes the same
files, prints the same line and ends with the same exit status."""

from __future__ import annotations

import os
import subprocess
import sys

PROGRAM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bin", "wrap8x")


def main() -> int:
    arguments = [PROGRAM, *sys.argv[1:]]
    sys.stdout.flush()
    sys.stderr.flush()
    try:
        if os.name == "posix":
            # The program in this process's place: its streams, its signals.
            os.execv(PROGRAM, arguments)
        return subprocess.call(arguments)
    except OSError as error:
        print(f"wrap8x: cannot start {PROGRAM}: {error.strerror}", file=sys.stderr)
        return 1
