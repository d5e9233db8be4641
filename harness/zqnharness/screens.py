"""What a person at a terminal sees: a pyte screen of 80 x 25 fed with the bytes a program
writes. The sysop's terminal takes UTF-8 (the terminal library's output), a caller's terminal
code page 437 (the door's own characters). A caller's terminal answers the door's ANSI probe,
the cursor position request, through `answer` as a real terminal does. Rows and columns are
counted from 1, as the game counts them."""
import codecs

import pyte

COLUMNS, ROWS = 80, 25


class Screen:
    def __init__(self, encoding="utf-8", answer=None):
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.Stream(self.screen)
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
