"""zqn21-questions as a sysop uses it: the shipped bank and archive pass its check; each rule
of a question file broken once, reported at its file and line; an archive that the door would
not read as meant; the archive it builds, exactly as the door reads it and the same on every
build; and a caller's first session with a sysop's own questions, which draws the first
question of every file and shows it in the box as written."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest
import zipfile

from zqnharness import layout, places
from zqnharness.door import Door
from zqnharness.gamedir import game_directory, write_control
from zqnharness.userbase import read_base, users

TOOL = os.environ.get("ZQN21_QUESTIONS", os.path.join(places.ROOT, "build", "tools", "zqn21-questions"))
CATEGORIES = ["People and Places", "Fun Times", "Sci and Tech", "Culture", "Nature", "Games and Sports"]
FIXED_TIME = (1995, 1, 1, 12, 0, 0)

# A small bank that has no problem: two pairs a category.
GOOD = {
    1: [("Which river flows through Paris? (one word)", "Seine"),
        ("On which continent is Kenya? (one word)", "Africa")],
    2: [("Which fruit is dried to make a raisin? (one word)", "Grape"),
        ("How many strings has a standard violin? (in digits)", "4")],
    3: [("Which gas do plants take in to make sugar? (two words)", "Carbon dioxide"),
        ("How many bits make a byte? (in digits)", "8")],
    4: [("Who painted the ceiling of the Sistine Chapel? (surname)", "Michelangelo"),
        ("How many lines has a sonnet? (in digits)", "14")],
    5: [("Which bird is the symbol of peace? (one word)", "Dove"),
        ("How many legs has a spider? (in digits)", "8")],
    6: [("In which sport is a shuttlecock hit? (one word)", "Badminton"),
        ("How many squares has a chess board? (in digits)", "64")],
}


def source(pairs, line_end="\n", final=True):
    text = line_end.join(line for pair in pairs for line in pair)
    return (text + (line_end if final else "")).encode("utf-8")


def run(*args, cwd=None):
    return subprocess.run([TOOL, *args], capture_output=True, timeout=120, cwd=cwd)


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zqn-questions-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def bank(self, name="bank", files=None):
        """A directory of the six GOOD sources, with `files` (name: bytes, or None to leave a
        file out) in place of or beside them."""
        os.makedirs(self.path(name))
        files = dict(files or {})
        for n, pairs in GOOD.items():
            files.setdefault("data%d.txt" % n, source(pairs))
        for file, data in files.items():
            if data is not None:
                self.write(os.path.join(name, file), data)
        return name

    def check(self, target):
        r = run("check", target, cwd=self.dir)
        return r.returncode, r.stdout.decode("utf-8").splitlines(), r.stderr.decode("utf-8")


class ShippedQuestions(Scratch):
    def test_the_shipped_sources_and_archive_pass(self):
        expected = []
        for n in range(1, 7):
            with open(os.path.join(places.QUESTION_SOURCES, "data%d.txt" % n), encoding="ascii") as f:
                expected.append(len(f.read().splitlines()) // 2)
        summary = "%d questions: %s" % (sum(expected), ", ".join(
            "%s %d" % (name, count) for name, count in zip(CATEGORIES, expected)))
        for target in (places.QUESTION_SOURCES, os.path.join(places.DEMO, "question.dat")):
            with self.subTest(target=target):
                code, out, err = self.check(target)
                self.assertEqual((code, out, err), (0, ["%s: %s" % (target, summary)], ""))


class CheckSources(Scratch):
    """One broken rule a case, reported as FILE:LINE: what to change."""

    def test_each_rule(self):
        q1, a1 = GOOD[1][0]
        long_word = "Supercalifragilistic" * 4  # 80 letters, no blank to break at
        cases = [
            # (what, files in place of the good ones, the problems reported)
            ("a category without its file", {"data4.txt": None},
             ["bank: no data4.txt (or data4.dat) for Culture: each of the six categories needs "
              "its question file"]),
            ("two files for one category", {"DATA4.DAT": source(GOOD[4], "\r\n")},
             ["bank: DATA4.DAT and data4.txt both stand for Culture: keep one of them"]),
            ("a byte that is not UTF-8", {"data2.txt": b"Caf\xe9 or bar? (one word)\nCafe\n"},
             ["bank/data2.txt:1: byte E9h (column 4) is not UTF-8: save the file as UTF-8 (a file "
              "in code page 437 is named .dat instead of .txt)"]),
            ("a character that code page 437 lacks",
             {"data2.txt": "Who wrote \u201cEmma\u201d? (surname)\nAusten\n".encode()},
             ['bank/data2.txt:1: "\u201c" (U+201C, column 11) is not in code page 437: write " instead',
              'bank/data2.txt:1: "\u201d" (U+201D, column 16) is not in code page 437: write " instead']),
            ("a character that has no stand-in", {"data2.txt": "Which note is \u266d? (one word)\nFlat\n".encode()},
             ['bank/data2.txt:1: "\u266d" (U+266D, column 15) is not in code page 437: write it another way']),
            ("a tab", {"data2.txt": b"Which fruit?\tOne word\nApple\n"},
             ["bank/data2.txt:1: a tab (column 13): write a blank instead"]),
            ("a carriage return inside a line", {"data2.txt": b"Which fruit?\rOne word\nApple\n"},
             ["bank/data2.txt:1: a carriage return (column 13) that does not end the line: remove it"]),
            ("a glyph that is a control byte in a file",
             {"data2.txt": "Which face is \u263a? (one word)\nSmiling\n".encode()},
             ['bank/data2.txt:1: "\u263a" (U+263A, column 15) would be the byte 01h, a control '
              "character in a text file: leave it out"]),
            ("Ctrl+Z before the end", {"data2.txt": source(GOOD[2][:1]) + b"\x1a" + source(GOOD[2][1:])},
             ["bank/data2.txt:3: Ctrl+Z (1Ah, column 1) ends the file for the game, so nothing after it "
              "is asked: remove it"]),
            ("an empty line", {"data1.txt": source(GOOD[1][:1]) + b"\n" + source(GOOD[1][1:])},
             ["bank/data1.txt:3: an empty line: every line is a question or its answer; remove it"]),
            ("a line of blanks", {"data1.txt": source(GOOD[1]) + b"   \n"},
             ["bank/data1.txt:5: a line of blanks only: every line is a question or its answer; remove it"]),
            ("a question without an answer", {"data1.txt": source(GOOD[1]) + b"What is left?\n"},
             ["bank/data1.txt:5: a question without an answer (the file ends after it): add its answer on "
              "the next line, or remove it"]),
            ("a file without questions", {"data3.txt": b""},
             ["bank/data3.txt: no questions: the game asks from every category, so each file needs at "
              "least one question and its answer"]),
            ("a question longer than the game reads", {"data1.txt": source([("Why? " * 50 + "Why?", "Because")])},
             ["bank/data1.txt:1: the question is 254 characters long, and the game reads at most 253 of a "
              "line: the rest would be taken as its answer and the file would go out of step; shorten it"]),
            ("an answer longer than the game reads", {"data1.txt": source([(q1, "x" * 49)])},
             ["bank/data1.txt:2: the answer is 49 characters long, and the game reads at most 48 of a line: "
              "the rest would be taken as the next question and the file would go out of step; shorten it"]),
            ("a question longer than the box", {"data1.txt": source([("Which word " * 22 + "is last?", "This")])},
             ['bank/data1.txt:1: the question does not fit the box (4 lines of at most 64 characters): '
              '"last?" is not shown; shorten it']),
            ("a word longer than a line of the box", {"data1.txt": source([("%s is a word? (yes or no)" % long_word, "Yes")])},
             ['bank/data1.txt:1: line 1 of the box has no blank or hyphen, so the game cuts '
              '"SupercalifragilisticSupercalifragilis..." after 64 characters: shorten that word']),
            ("a hint split over two lines",
             {"data1.txt": source([("Table Mountain looks down on which South African city? (two words)",
                                    "Cape Town")])},
             ['bank/data1.txt:1: the hint "(two words)" is split between lines 1 and 2 of the box: reword '
              "the question so that it falls on one line"]),
            ("a hyphenated word split at its hyphen",
             {"data1.txt": source([("Whose portrait appears on the front of the United States one-dollar "
                                    "bill? (surname)", "Washington")])},
             ['bank/data1.txt:1: the hyphenated word "one-dollar" is split at its hyphen between lines 1 '
              "and 2 of the box: reword the question so that it falls on one line"]),
            ("an answer beyond plain ASCII",
             {"data1.txt": source([("Which drink is made with milk in a French cafe? (three words)",
                                    "Caf\u00e9 au lait")])},
             ['bank/data1.txt:2: the answer holds "\u00e9", not plain ASCII: many callers cannot type it, '
              "the mask shows it as it is and its letter case counts; spell the answer in plain letters "
              "(and let the question say so)"]),
            ("an answer with blanks a caller cannot see", {"data1.txt": source([(q1, " Seine  river ")])},
             ["bank/data1.txt:2: the answer begins with a blank, which a caller would have to type: remove it",
              "bank/data1.txt:2: the answer ends with a blank, which a caller would have to type: remove it",
              "bank/data1.txt:2: the answer has two blanks in a row, which a caller would have to type: "
              "write one"]),
            ("an answer that its mask gives away", {"data1.txt": source([(q1, "?!")])},
             ["bank/data1.txt:2: the answer has no letter or digit, so its mask shows it whole: ask for a "
              "word or a number"]),
            ("a question twice in a file", {"data1.txt": source([(q1, a1), (q1.upper(), "Paris")])},
             ["bank/data1.txt:3: the same question as line 1: ask it once"]),
            ("a question in two files", {"data5.txt": source([GOOD[5][0], (q1, a1)])},
             ["bank/data5.txt:3: the same question as bank/data1.txt:1: ask it once"]),
            ("a word answer twice in a category", {"data1.txt": source(GOOD[1] + [("Where is the Louvre? (city)", "PARIS"), ("Which city has the Eiffel Tower? (one word)", "paris")])},
             ['bank/data1.txt:8: the answer "paris" is also the answer at line 6: give each question of a '
              "category an answer of its own"]),
            ("UTF-8 in a file of code page 437",
             {"data2.txt": None, "data2.dat": "Which drink is a caf\u00e9 au lait? (one word)\r\nCoffee".encode()},
             ['bank/data2.dat:1: reads as UTF-8, but a .dat file is taken as code page 437 ("\u00e9" shows '
              'as "\u251c\u2310"): name a UTF-8 file .txt instead of .dat']),
            ("more questions than the game counts",
             {"data6.txt": source([("Question %d?" % i, "Answer %d" % i) for i in range(32768)])},
             ["bank/data6.txt:65535: more than 32767 questions: the game keeps a caller's place in a file "
              "as a count up to 32767; remove the rest"]),
        ]
        for what, files, problems in cases:
            with self.subTest(what):
                shutil.rmtree(self.path("bank"), ignore_errors=True)
                code, out, err = self.check(self.bank(files=files))
                self.assertEqual(out, problems)
                self.assertEqual(code, 1)
                self.assertEqual(err, "zqn21-questions: %d problem%s\n" % (
                    len(problems), "" if len(problems) == 1 else "s"))

    def test_what_editors_and_old_archives_leave_is_no_problem(self):
        files = {
            # Windows line ends and a byte order mark, no line end after the last answer.
            "data1.txt": b"\xef\xbb\xbf" + source(GOOD[1], "\r\n", final=False),
            # Names in any letter case; code page 437 as an old archive holds it, with the
            # end-of-file mark of a DOS editor.
            "data2.txt": None,
            "DATA2.DAT": b"Which drink is a caf\x82 au lait? (one word)\r\nCoffee\r\n\x1a",
            "data3.txt": None,
            "Data3.Txt": source(GOOD[3]),
            # Numbers may answer two questions of a category.
            "data4.txt": source(GOOD[4] + [("How many lines has a sonnet by Petrarch? (in digits)", "14")]),
            # Other files in the directory are not looked at.
            "notes.txt": b"\x00\x01 not a question file",
            "data7.txt": b"",
        }
        code, out, err = self.check(self.bank(files=files))
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, ["bank: 12 questions: People and Places 2, Fun Times 1, Sci and Tech 2, "
                               "Culture 3, Nature 2, Games and Sports 2"])

    def test_files_that_are_not_question_files(self):
        bank = self.bank(files={"data1.txt": None, "data2.txt": None})
        os.mkfifo(self.path(bank, "data1.txt"))  # a FIFO never holds the reader
        with open(self.path(bank, "data2.txt"), "wb") as f:
            f.truncate(16 * 1024 * 1024 + 1)
        code, out, _ = self.check(bank)
        self.assertEqual(code, 1)
        self.assertEqual(out, ["bank/data1.txt: not a regular file",
                               "bank/data2.txt: larger than 16 MB, which the door does not read"])
        code, out, _ = self.check("missing")
        self.assertEqual((code, out), (1, ["missing: cannot be read: No such file or directory"]))


class CheckArchive(Scratch):
    """An archive as the door reads it: what its extractor refuses or does not find, and
    members that the game reads otherwise than meant."""

    def archive(self, members, name="question.dat", method=zipfile.ZIP_DEFLATED):
        with zipfile.ZipFile(self.path(name), "w", method) as z:
            for member, data in members:
                z.writestr(member, data)
        return name

    def members(self, **changes):
        """The GOOD bank as members of an archive; `changes` (dataN=bytes or None) replace."""
        out = []
        for n, pairs in GOOD.items():
            data = changes.get("data%d" % n, source(pairs, "\r\n", final=False))
            if data is not None:
                out.append(("data%d.dat" % n, data))
        return out

    def test_each_fault(self):
        big = b"Q?\r\n" + b"A" * (16 * 1024 * 1024)
        cases = [
            ("a member that is not a question file", self.members() + [("readme.txt", b"hello")],
             ['question.dat: member "readme.txt" is not a question file, and the door refuses it: the '
              "archive holds data1.dat .. data6.dat only"]),
            ("a member in a directory", self.members(data2=None) + [("sub/data2.dat", b"Q?\r\nA")],
             ['question.dat: member "sub/data2.dat" is not a plain file name, and the door refuses it: the '
              "archive holds data1.dat .. data6.dat only",
              "question.dat: no member data2.dat (Fun Times): the game cannot ask that category's questions"]),
            ("a second member of a name", self.members() + [("DATA1.DAT", b"Q?\r\nA")],
             ['question.dat: a second member "DATA1.DAT", which the door refuses (it takes the first): '
              "keep one"]),
            ("a missing member", self.members(data5=None),
             ["question.dat: no member data5.dat (Nature): the game cannot ask that category's questions"]),
            ("a line end after the last answer", self.members(data3=source(GOOD[3], "\r\n")),
             ["question.dat(data3.dat):4: the file ends with a line end, so the game asks its last "
              "question twice at the end of every round: leave out the last line end (zqn21-questions "
              "build does)"]),
            ("a member written in UTF-8",
             self.members(data2="Which drink is a caf\u00e9 au lait? (one word)\r\nCoffee".encode()),
             ['question.dat(data2.dat):1: reads as UTF-8, but the door shows code page 437 ("\u00e9" shows '
              'as "\u251c\u2310"): build the archive with zqn21-questions build from UTF-8 sources']),
            ("a member larger than the door extracts", self.members(data4=big),
             ["question.dat(data4.dat): inflates to more than 16 MB, and the door refuses it"]),
            ("more members than the door reads", self.members() + [("x%d" % i, b"") for i in range(995)],
             ["question.dat: more than 1000 members or a larger directory than the door reads"]),
        ]
        for what, members, problems in cases:
            with self.subTest(what):
                code, out, _ = self.check(self.archive(members))
                self.assertEqual((code, out), (1, problems))

    def test_archives_the_door_cannot_read(self):
        self.write("junk.dat", b"not an archive at all")
        code, out, _ = self.check("junk.dat")
        self.assertEqual(code, 1)
        self.assertEqual(out, ["junk.dat: not a ZIP archive the door can read: Not a zip archive"])

        # A member whose stored bytes were damaged: its checksum no longer agrees.
        self.archive(self.members(), "damaged.dat", zipfile.ZIP_STORED)
        with open(self.path("damaged.dat"), "r+b") as f:
            data = f.read()
            at = data.index(GOOD[1][0][0].encode())
            f.seek(at)
            f.write(b"X")
        code, out, _ = self.check("damaged.dat")
        self.assertEqual(code, 1)
        self.assertEqual(len(out), 1)
        self.assertRegex(out[0], r"^damaged\.dat\(data1\.dat\): cannot be read: .*CRC")

        with open(self.path("huge.dat"), "wb") as f:
            f.truncate(98 * 1024 * 1024)
        self.assertEqual(self.check("huge.dat")[:2],
                         (1, ["huge.dat: larger than 97 MB, which the door does not read"]))


class Build(Scratch):
    def test_refuses_a_bank_with_problems_and_leaves_the_archive_alone(self):
        bank = self.bank(files={"data2.txt": b"Which fruit?\nApple\nWhich fruit?\n"})
        for existing in (None, b"the archive of yesterday"):
            with self.subTest(existing=existing):
                if existing is not None:
                    self.write("question.dat", existing)
                r = run("build", bank, "-o", "question.dat", cwd=self.dir)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout.decode().splitlines(), [
                    "bank/data2.txt:3: a question without an answer (the file ends after it): add its "
                    "answer on the next line, or remove it"])
                self.assertEqual(r.stderr.decode(), "zqn21-questions: 1 problem: question.dat not written\n")
                if existing is None:
                    self.assertFalse(os.path.exists(self.path("question.dat")))
                else:
                    with open(self.path("question.dat"), "rb") as f:
                        self.assertEqual(f.read(), existing)

    def test_writes_the_archive_the_door_reads_the_same_every_time(self):
        files = {"data1.txt": "Which river flows through Paris? (one word)\r\nSeine\r\n"
                              "In which country is a caf\u00e9 au lait drunk? (one word)\r\nFrance\r\n".encode()}
        bank = self.bank(files=files)
        os.mkdir(self.path("out"))
        r = run("build", bank, "-o", "out/question.dat", cwd=self.dir)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(r.stdout.decode(), "out/question.dat: 12 questions: People and Places 2, "
                                            "Fun Times 2, Sci and Tech 2, Culture 2, Nature 2, Games and Sports 2\n")
        self.assertEqual(os.listdir(self.path("out")), ["question.dat"])  # nothing left beside it
        with zipfile.ZipFile(self.path("out", "question.dat")) as z:
            self.assertEqual(z.namelist(), ["data%d.dat" % n for n in range(1, 7)])
            self.assertIsNone(z.testzip())
            for info in z.infolist():
                self.assertEqual(info.date_time, FIXED_TIME, info.filename)
                self.assertEqual(stat.S_IMODE(info.external_attr >> 16), 0o644, info.filename)
            # Code page 437, CR LF, and no line end after the last answer.
            self.assertEqual(z.read("data1.dat"), b"Which river flows through Paris? (one word)\r\nSeine\r\n"
                                                  b"In which country is a caf\x82 au lait drunk? (one word)\r\nFrance")
            for n in range(2, 7):
                self.assertEqual(z.read("data%d.dat" % n), source(GOOD[n], "\r\n", final=False))
        with open(self.path("out", "question.dat"), "rb") as f:
            first = f.read()

        # Built again later, over the first: the same bytes.
        os.utime(self.path(bank, "data1.txt"), (1e9, 1e9))
        r = run("build", bank, "-o", "out/question.dat", cwd=self.dir)
        self.assertEqual(r.returncode, 0)
        with open(self.path("out", "question.dat"), "rb") as f:
            self.assertEqual(f.read(), first)
        self.assertEqual(self.check("out/question.dat")[0], 0)

    def test_an_archive_that_cannot_be_written(self):
        bank = self.bank()
        r = run("build", bank, "-o", "no/such/dir/question.dat", cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.decode().startswith("zqn21-questions: cannot write no/such/dir/question.dat: "),
                        r.stderr)
        self.assertFalse(os.path.exists(self.path("no")))


class CommandLine(Scratch):
    def test_wrong_command_lines_print_the_usage(self):
        bank = self.bank()
        for args in ([], ["check"], ["check", bank, bank], ["check", "-x"], ["build", bank],
                     ["build", "-o", "x.dat"], ["build", bank, "-o"], ["build", bank, "-o", "a", "-o", "b"],
                     ["build", bank, bank, "-o", "x.dat"], ["frobnicate", bank], ["CHECK", bank]):
            with self.subTest(args=args):
                r = run(*args, cwd=self.dir)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertTrue(r.stderr.startswith(b"usage: zqn21-questions check DIR|ARCHIVE\n"), r.stderr)
        self.write("question.dat", b"")
        r = run("build", "question.dat", "-o", "x.dat", cwd=self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr, b"zqn21-questions: question.dat is not a directory: build takes the "
                                   b"directory of the question files\n")

    def test_help_and_version(self):
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith(b"usage: zqn21-questions check DIR|ARCHIVE\n"))
        r = run("--version")
        self.assertEqual(r.returncode, 0)
        self.assertRegex(r.stdout.decode(), r"^zqn21-questions \d+\.\d+\n$")


# A sysop's own bank for a caller's first session: the first question of each file as the box
# shows it, line by line (the game's break), with characters beyond ASCII in two of them.
FIRST = {
    1: (["In which French city does the caf\u00e9 Les Deux Magots stand, in ",
         "Saint-Germain-des-Pres? (one word)"], "Paris"),
    2: (["Which board game has a top hat, a boot and a thimble among its ",
         "tokens? (one word)"], "Monopoly"),
    3: (["Which unit of electrical resistance is written with the Greek ",
         "letter \u03a9? (one word)"], "Ohm"),
    4: (["Who wrote the novel Frankenstein? (first name and surname)"], "Mary Shelley"),
    5: (["Which is the fastest land animal, able to run down a gazelle on ",
         "the open plains of Africa, though only over a short distance? ",
         "It is a big cat with black spots on a tawny coat and a small ",
         "head. (one word)"], "Cheetah"),
    6: (["How many players make up a cricket side? (in digits)"], "11"),
}
SECOND = {n: ("The second question of category %d? (one word)" % n, "Second") for n in FIRST}


class FirstSession(Scratch):
    def test_a_callers_first_session_draws_the_first_question_of_each_file(self):
        bank = self.bank(files={"data%d.txt" % n: source([("".join(lines), answer), SECOND[n]], "\r\n")
                                for n, (lines, answer) in FIRST.items()})
        game = game_directory(cleanup=self.addCleanup)
        r = run("build", os.path.join(self.dir, bank), "-o", os.path.join(game, "question.dat"))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        write_control(game, "Demo Sysop", "Zarquin Demo Board", 40, 3)

        door = Door(game, ("door.cfg", "LOCAL"), sysop=True, from_shell=True)
        self.addCleanup(door.close)
        screen = door.sysop.screen
        door.sysop_shows(layout.NAME_PROMPT)
        door.sysop.send("New Caller\r")
        door.sysop_shows(layout.PRESS_ENTER)
        door.sysop.send("\r")
        door.sysop_shows(layout.MENU)

        asked = {}
        score = 0
        while len(asked) < len(FIRST):
            self.assertLess(sum(asked.values()), 40, "the reels never offered every category")
            door.sysop.send("s")
            door.wait_until(lambda: layout.offered(screen), "the lit categories")
            values = layout.offered(screen)
            new = sorted(set(values) - set(asked))
            cat = new[0] if new else sorted(values)[0]
            door.sysop.send(layout.CATEGORY_KEYS[cat])
            door.wait_until(lambda: layout.asks_answer(screen), "the answer mask")
            if cat in asked:
                question, answer = SECOND[cat]
                self.assertEqual(layout.question(screen), question)
            else:
                lines, answer = FIRST[cat]
                box = [screen.row(r)[4:68].rstrip() for r in layout.QUESTION_ROWS]
                self.assertEqual(box, [line.rstrip() for line in lines] + [""] * (4 - len(lines)))
            mask = "".join("*" if c.isalpha() else "#" if c.isdigit() else c for c in answer)
            self.assertEqual(screen.row(layout.ANSWER_ROW)[4:68].rstrip(), mask)
            asked[cat] = asked.get(cat, 0) + 1
            door.sysop.send(answer.lower() + "\r")
            door.sysop_shows(layout.KEEP_ANSWER)
            door.sysop.send("y")
            score += values[cat]
            door.wait_until(lambda: layout.score(screen) == score and "Keep" not in screen.row(23),
                            "the score %d" % score)

        door.sysop.send("q")
        door.sysop_shows(layout.TOP_TEN)
        door.sysop.send("\r")
        self.assertEqual(door.end(), 0)
        rec = users(read_base(game))[0]
        self.assertEqual((rec["name"], rec["score"]), ("New Caller", score))
        # Two pairs a file, no line end after the last: the place after the second is the first.
        self.assertEqual(list(rec["positions"]), [asked[n] % 2 for n in range(1, 7)])


if __name__ == "__main__":
    unittest.main()
