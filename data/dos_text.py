#!/usr/bin/python3
"""Writes a text file as a DOS text file: every line end becomes CR LF.

    dos_text.py [--no-final-line-end] SOURCE TARGET

With --no-final-line-end the last line is written without its line end. The game reads
a question file to its end and starts again from the top when a read runs into the end
of the file; without a line end after the last answer, that wrap-around comes right
after the last pair, so every pair is asked once per round.
"""
import sys


def main(argv):
    args = argv[1:]
    final_line_end = True
    if args and args[0] == "--no-final-line-end":
        final_line_end = False
        args = args[1:]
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
    out = b"\r\n".join(lines)
    if final_line_end and lines:
        out += b"\r\n"
    with open(target, "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
