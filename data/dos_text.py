#!/usr/bin/python3
"""Writes a text file as a DOS text file: every line end becomes CR LF.

    dos_text.py SOURCE TARGET
"""
import sys


def main(argv):
    args = argv[1:]
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 2
    source, target = args
    with open(source, "rb") as f:
        data = f.read()
    if b"\r" in data or b"\x1a" in data:
        sys.stderr.write(f"{source}: CR and Ctrl+Z bytes do not belong in a source text\n")
        return 1
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    out = b"".join(line + b"\r\n" for line in lines)
    with open(target, "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
