#!/usr/bin/python3
"""The program's end unwinds to its run loop: nothing else may take every exception, or an
exit from deep inside a wait would be swallowed there. `catch (...)` stands only in the run
time's file.

    check_catch_all.py SOURCE_ROOT"""
import os
import re
import sys

ALLOWED = {os.path.join("crt", "runtime.cpp")}
ROOMS = ("crt", "door", "game", "host", "pc", "tools")
CATCH_ALL = re.compile(r"catch\s*\(\s*\.\.\.\s*\)")


def main(root):
    found = []
    for room in ROOMS:
        for directory, _, files in os.walk(os.path.join(root, room)):
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        code = line.split("//", 1)[0]
                        if CATCH_ALL.search(code) and relative not in ALLOWED:
                            found.append("%s:%d: catch (...) outside the run loop" % (relative, number))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
