"""What a person at a terminal sees: a pyte screen of 80 x 25 fed with the bytes a program
writes. The sysop's terminal takes UTF-8 (the terminal library's output), a caller's terminal
code page 437 (the door's own characters); every sequence the terminal library sends is
understood, scrolling ones included. A caller's terminal answers the door's ANSI probe,
the cursor position request, through `answer` as a real terminal does. Rows and columns are
counted from 1, as the game counts them."""
import codecs

import pyte

COLUMNS, ROWS = 80, 25


class _TerminalScreen(pyte.Screen):
    """pyte's screen with the scroll-up and scroll-down sequences (CSI n S, CSI n T) that the
    terminal library sends, which pyte leaves out: the lines within the margins move up (or
    down) by n, blank ones come in, the cursor stays."""

    def scroll_up(self, count=None):
        top, bottom = self.margins or pyte.screens.Margins(0, self.lines - 1)
        for _ in range(min(count or 1, bottom - top + 1)):
            for y in range(top, bottom):
                self.buffer[y] = self.buffer[y + 1]
            self.buffer.pop(bottom, None)
        self.dirty.update(range(self.lines))

    def scroll_down(self, count=None):
        top, bottom = self.margins or pyte.screens.Margins(0, self.lines - 1)
        for _ in range(min(count or 1, bottom - top + 1)):
            for y in range(bottom, top, -1):
                self.buffer[y] = self.buffer[y - 1]
            self.buffer.pop(top, None)
        self.dirty.update(range(self.lines))


class _TerminalStream(pyte.Stream):
    csi = dict(pyte.Stream.csi, S="scroll_up", T="scroll_down")


class Screen:
    def __init__(self, encoding="utf-8", answer=None):
        self.screen = _TerminalScreen(COLUMNS, ROWS)
        self.stream = _TerminalStream(self.screen)
        self.decoder = codecs.getincrementaldecoder(encoding)("replace")
        if answer is not None:
            self.screen.write_process_input = lambda text: answer(text.encode("ascii"))

    def feed(self, data):
        self.stream.feed(self.decoder.decode(data))

    def text(self):
        return "\n".join(self.screen.display)

    def row(self, n):
        return self.screen.display[n - 1]

    def cell(self, row, col):
        """The character cell with its colours and attributes (a pyte Char)."""
        return self.screen.buffer[row - 1][col - 1]
