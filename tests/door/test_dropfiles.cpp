// Drop-file readers: every board's file as the board writes it, the conversions' edge cases,
// the failure messages, and input that is long, short or junk.
#include <cstring>
#include <ostream>

#include "door_session_fixture.h"

namespace {

using doortest::DoorSysLines;
using doortest::Lines;
namespace fs = std::filesystem;

// The session record's fields that the readers fill.
struct Record {
    // The member order matters: Current() and the expected records fill this struct by position,
    // so a new field has to be added at the same place in all of them.
    std::string name, alias, city, phone;
    int security = 0, minutes = 60, ansi = 1, node = 1, errorCorrecting = 0;
    long baud = 0;
    int port = 0;
    // Defaulted, so a field added later is compared without further work.
    bool operator==(const Record&) const = default;
};

// Lets a failed comparison print both records in readable form. It has to stay in the same
// namespace as Record for GoogleTest to find it.
std::ostream& operator<<(std::ostream& os, const Record& r) {
    return os << "{name '" << r.name << "' alias '" << r.alias << "' city '" << r.city
              << "' phone '" << r.phone << "' sec " << r.security << " min " << r.minutes
              << " ansi " << r.ansi << " node " << r.node << " ec " << r.errorCorrecting
              << " baud " << r.baud << " port " << r.port << "}";
}

// Copies the text fields into strings, so the snapshot does not change when the session is reset
// or another file is read.
Record Current() {
    return {TDUserName,     TDAlias,   TDCityState, TDPhoneNumber,     TDSecurityLevel,
            TDMinutesLeft,  TDAnsiColor, TDNode,    TDErrorCorrecting, TDBaudRate,
            TDSerialPort};
}

// A PCBOARD.SYS of the 14.x layout: 128 bytes, pre-filled with blanks.
std::string PcboardSys() {
    std::string b(128, ' ');
    // Overwrites in place, so the block keeps its 128 bytes as long as each value ends within it.
    // Offsets count from 0.
    auto put = [&b](size_t at, const std::string& s) { b.replace(at, s.size(), s); };
    put(0, "-1 0 0 0");
    put(9, "-1");
    // Becomes the ANSI flag: "Y" gives 1, and the test that puts "N" here expects 0.
    put(11, "Y");
    put(12, "A");
    put(13, "38400");
    // This is the rate the record takes, 14400, not the 38400 five bytes earlier.
    put(18, "14400");
    // Numbers are stored low byte first, so d4 00 is 212. The explicit length is needed because a
    // plain literal would end at its zero byte. The readers are expected to take the first USERS
    // record all the same, whatever this number says.
    put(23, std::string("\xd4\x00", 2));  // record 212
    put(25, "GLORIA");
    put(40, "HOLLYHOCK");
    put(56, "21:05");
    put(61, std::string("\x3c\x00", 2));
    // The caller's name comes from these 25 bytes; the shorter "GLORIA" at offset 25 is not used
    // for it.
    put(84, "GLORIA PEMBERTON");
    put(109, std::string("\x2f\x00", 2));  // 47 minutes
    put(111, std::string("\x03", 1));      // node 3
    put(112, "00:00");
    put(121, std::string("\x00\x00\x00\x00", 4));
    // The port is a digit in text form, unlike the binary minutes and node above.
    put(125, "2");
    put(127, std::string("\x00", 1));
    return b;
}

// The board's USERS file: two 400-byte records, the first one read.
std::string Users() {
    std::string first(400, ' '), second(400, ' ');
    auto put = [](std::string& b, size_t at, const std::string& s) { b.replace(at, s.size(), s); };
    put(first, 0, "GLORIA PEMBERTON");
    put(first, 25, "FARGO, ND");
    put(first, 49, "HOLLYHOCK");
    put(first, 61, "701-555-0163");
    // A second number, different from the one at offset 61, so that a reader taking the wrong
    // field fails the comparison.
    put(first, 74, "701-555-0188");
    put(first, 87, "950317");
    // One binary byte, read as unsigned: 0x78 is 120.
    put(first, 107, "\x78");  // security 120
    // Every field set here differs from the first record, so a reader that picks the wrong one is
    // noticed.
    put(second, 0, "SYSOP");
    put(second, 25, "ELSEWHERE");
    put(second, 107, "\x6e");
    return first + second;
}

struct FormatCase {
    const char* type;      // line 1 of the door configuration file
    const char* onDisk;    // the file's name as the board wrote it
    std::string bytes;
    Record expected;
};

std::vector<FormatCase> FormatCases() {
    std::vector<FormatCase> cases;
    cases.push_back({"GAP", "DOOR.SYS", Lines(DoorSysLines()),
                     {"MARGARET OKONKWO", "Quilter", "Duluth, MN", "218-555-0143", 110, 43, 1, 3,
                      0, 14400, 2}});
    // First and last name are on separate lines and are joined with a blank; the alias repeats the
    // result. The rate is the leading number of "9600 BAUD,N,8,1". The format gives no phone or
    // node here, so those stay empty and 1, and the thirteenth line is not needed.
    cases.push_back({"RBBS", "dorinfo1.def",
                     Lines({"THE RUSTY ANCHOR", "DALE", "RUTHVEN", "COM1", "9600 BAUD,N,8,1",
                            " 0", "JOHN", "DOE", "Eau Claire, WI", "1", " 20", " 60", "-1"}),
                     {"JOHN DOE", "JOHN DOE", "Eau Claire, WI", "", 20, 60, 1, 1, 0, 9600, 1}});
    // A local logon on RemoteAccess, one-word name, written with bare line feeds.
    cases.push_back({"RBBS", "Dorinfo1.Def",
                     Lines({"LAKESHORE RELAY", "OPAL", "KINNEY", "COM0", "0 BAUD,N,8,1", "0",
                            "SPARKY", "", "Ashland, WI", "0", "100", "120"},
                           false),
                     {"SPARKY ", "SPARKY ", "Ashland, WI", "", 100, 120, 0, 1, 0, 0, 0}});
    cases.push_back({"WC", "CALLINFO.BBS",
                     Lines({"HAROLD VANCE", "3", "Tulsa, OK", "1000", "55", "COLOR", "BADGER",
                            "77", "4", "20:41", "20:41 04/02/94", "ABCDEFG", "0", "20", "0",
                            "1024", "918-555-0177", "04/02/94 20:41", "EXPERT", "Ymodem/G",
                            "03/30/94", "160", "23", "4411", "12", "88", "8", "REMOTE", "COM2",
                            "11/09/58", "38400", "FALSE", "MNP/ARQ Connection",
                            "04/02/94 20:41", "2", "4"}),
                     {"HAROLD VANCE", "HAROLD VANCE", "Tulsa, OK", "918-555-0177", 1000, 55, 1,
                      2, 1, 9600, 2}});
    cases.push_back({"SF", "sfdoors.dat",
                     Lines({"57", "Lucinda Farrow", "MOONBEAM", "Lucinda", "2400", "1", "38",
                            "73440", "C:\\SF", "TRUE", "50", "3", "19", "60", "73260", "0",
                            "FALSE", "TRUE", "FALSE", "38400", "TRUE", "1", "2", "2", "25", "2",
                            "512000", "84211", "120", "960", "503-555-0122", "Salem, OR"}),
                     {"Lucinda Farrow", "Lucinda Farrow", "", "", 50, 38, 1, 2, 1, 2400, 1}});
    cases.push_back({"WWIV", "chain.txt",
                     Lines({"14", "NIGHTHAWK", "Theodore Lask", "", "34", "M", "  16097.00",
                            "03/02/95", "80", "25", "60", "0", "0", "1", "1", "   2225.78",
                            "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "950302.LOG", "28800", "1",
                            "Lakeshore Relay", "Opal Kinney", "74410", "312", "1440", "12",
                            "5220", "40", "8N1", "57600", "0"},
                           false),
                     {"Theodore Lask", "NIGHTHAWK", "", "", 60, 37, 1, 1, 0, 28800, 1}});
    cases.push_back({"TRIBBS", "TRIBBS.SYS",
                     Lines({"31", "Wendell Ashby", "GRANITE", "25", "Y", "Y", "72",
                            "(608) 555-0119", "Madison, WI", "08/14/66", "4", "2", "16800",
                            "38400", "Y", "Y", "Frozen Tundra BBS", "Pete Sorensen", "Wendell",
                            "N"}),
                     {"Wendell Ashby", "Wendell", "", "(608) 555-0119", 25, 72, 1, 4, 1, 16800,
                      2}});
    return cases;
}

class DropFileTest : public doortest::DoorSessionTest {
protected:
    // Writes the file under node1/ and reads it through a door configuration naming `type`.
    int ReadDrop(const std::string& type, const std::string& onDisk, const std::string& bytes) {
        // Writes just one file. Formats that need two, such as PCB with its USERS file, must have
        // the other one in node1/ before this call, because the reader runs at once.
        Write("node1/" + onDisk, bytes);
        WriteConfig(type, DosDir("node1"));
        return RunReadDoorConfig({"zqn21", "door.cfg"});
    }
    // The keys of the map are line numbers counted from 1; the lines not named keep the fixture's
    // values.
    int ReadDoorSys(const std::map<int, std::string>& changes) {
        return ReadDrop("GAP", "DOOR.SYS", Lines(DoorSysLines(changes)));
    }
    // Messages give the path in upper case, whatever case the file has on disk.
    std::string Path(const std::string& name) const { return UpperDosDir("node1") + "\\" + name; }
};

TEST_F(DropFileTest, EachBoardsFileFillsTheRecord) {
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.onDisk);
        // Without the reset, a field that this format leaves alone would still hold the previous
        // board's value.
        TDResetSession();
        EXPECT_EQ(ReadDrop(c.type, c.onDisk, c.bytes), crt::kReturnedNormally) << ConsoleText();
        EXPECT_EQ(Current(), c.expected);
        EXPECT_EQ(gfile, nullptr);  // closed again
    }
}

TEST_F(DropFileTest, PcboardSysWithUsersFillsTheRecord) {
    // Written by hand because ReadDrop writes only the USERS half of the pair.
    Write("node1/PCBOARD.SYS", PcboardSys());
    ASSERT_EQ(ReadDrop("PCB", "users", Users()), crt::kReturnedNormally) << ConsoleText();
    // City, phone and security come from USERS; the other values come from PCBOARD.SYS.
    EXPECT_EQ(Current(), (Record{"GLORIA PEMBERTON", "GLORIA PEMBERTON", "FARGO, ND",
                                 "701-555-0163", 120, 47, 1, 3, 0, 14400, 2}));
}

TEST_F(DropFileTest, PcboardSysLongerFormAndLocalCaller) {
    std::string sys = PcboardSys();
    // A word in place of the rate reads as 0, as a local caller has none.
    sys.replace(18, 5, "Local");
    sys.replace(11, 1, "N");
    sys.replace(84, 25, "   ED  MORROW            ");  // blanks around, and inside kept
    sys.replace(125, 1, "0");
    // Minutes are a signed 16-bit number, so ff ff is -1 and not 65535.
    sys.replace(109, 2, std::string("\xff\xff", 2));  // -1
    sys.replace(111, 1, "\xfe");                      // signed byte: -2
    sys += std::string(90, '\0');                     // the 15.x extension, ignored
    Write("node1/pcboard.sys", sys);
    std::string users = Users();
    users.replace(25, 24, std::string(24, ' '));
    // The explicit length of 13 keeps the zero bytes in the literal. Dropping them and the blanks
    // at the end leaves "555-0100".
    users.replace(61, 13, std::string("555\0\0-0100   ", 13));  // zero bytes add nothing
    users.replace(107, 1, "\xff");                             // unsigned: 255
    ASSERT_EQ(ReadDrop("pcb", "USERS", users), crt::kReturnedNormally) << ConsoleText();
    EXPECT_EQ(Current(), (Record{"ED  MORROW", "ED  MORROW", "", "555-0100", 255, -1, 0, -2, 0,
                                 0, 0}));
}

TEST_F(DropFileTest, PcboardSysAllBlankNameIsEmpty) {
    std::string sys = PcboardSys();
    // A name of 25 blanks is trimmed to nothing, and the alias copied from it is empty too.
    sys.replace(84, 25, std::string(25, ' '));
    Write("node1/PCBOARD.SYS", sys);
    ASSERT_EQ(ReadDrop("PCB", "USERS", Users()), crt::kReturnedNormally);
    EXPECT_STREQ(TDUserName, "");
    EXPECT_STREQ(TDAlias, "");
}

TEST_F(DropFileTest, DoorSysConversions) {
    struct Case {
        std::map<int, std::string> changes;
        int port;
        long baud;
        int ansi;
    } cases[] = {
        {{{1, "COM0:"}, {2, "38400"}}, 0, 0, 1},   // port 0: a local session
        {{{1, "COM4:"}, {2, "2400"}}, 4, 2400, 1},
        {{{1, "COM1"}, {20, "gr"}}, 1, 14400, 0},  // the graphics word is exact
        {{{20, "NG"}}, 2, 14400, 0},
        {{{20, "GR "}}, 2, 14400, 0},
        {{{1, "1"}}, 0, 0, 1},                     // too short for a port: 0
        {{{1, ""}}, 0, 0, 1},
        {{{1, "COM"}}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.changes));
        TDResetSession();
        ASSERT_EQ(ReadDoorSys(c.changes), crt::kReturnedNormally) << ConsoleText();
        EXPECT_EQ(TDSerialPort, c.port);
        EXPECT_EQ(TDBaudRate, c.baud);
        EXPECT_EQ(TDAnsiColor, c.ansi);
    }
}

TEST_F(DropFileTest, NumbersTakeTheLeadingValueAndWrap) {
    struct Case {
        const char* line;
        // The low 16 bits, taken as signed: 70000 - 65536 = 4464, and 40000 - 65536 = -25536.
        int sixteen;  // as a 16-bit field (security level)
        // The low 32 bits, taken as signed: 123456789012 leaves 3197704724 after whole multiples
        // of 2^32, and subtracting 2^32 once more gives -1097262572.
        long thirtyTwo;  // as the 32-bit rate
    } cases[] = {
        {"110", 110, 110},
        {"  -12", -12, -12},
        {"+7", 7, 7},
        {"2400 BAUD", 2400, 2400},
        {"none", 0, 0},
        {"- 5", 0, 0},
        {"70000", 4464, 70000},
        {"40000", -25536, 40000},
        {"123456789012", 6676, -1097262572},
        // 10^38 - 1: only the low bits count, and 10^38 is a multiple of 2^32.
        {"99999999999999999999999999999999999999", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TDResetSession();
        ASSERT_EQ(ReadDoorSys({{15, c.line}, {2, c.line}}), crt::kReturnedNormally);
        EXPECT_EQ(TDSecurityLevel, c.sixteen);
        EXPECT_EQ(TDBaudRate, c.thirtyTwo);
    }
}

// Time left is held at the limits and does not wrap as the other numbers do: 40000 minutes would
// otherwise turn into -25536 and look like expired time.
TEST_F(DropFileTest, MinutesLeftBeyondSixteenBitsHoldAtTheEdge) {
    struct Case {
        const char* line;
        int minutes;
    } cases[] = {{"40000", 32767}, {"32767", 32767}, {"65536", 32767}, {"123456789012", 32767},
                 {"-40000", -32768}, {"90", 90}, {"  45 minutes", 45}, {"none", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TDResetSession();
        ASSERT_EQ(ReadDoorSys({{19, c.line}}), crt::kReturnedNormally);
        EXPECT_EQ(TDMinutesLeft, c.minutes);
    }
    // The other text readers' minutes, the same way.
    struct Reader {
        const char* type;
        const char* file;
        // The number of lines the reader needs at least, and the line that holds the minutes,
        // counted from 1.
        int lines, line;
    } readers[] = {{"RBBS", "DORINFO1.DEF", 12, 12}, {"WC", "CALLINFO.BBS", 35, 5},
                   {"SF", "SFDOORS.DAT", 24, 7},     {"TRIBBS", "TRIBBS.SYS", 19, 7}};
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.file);
        // A file of zeros is enough, because the readers accept any text on the lines they do not
        // test here.
        std::vector<std::string> lines(size_t(r.lines), "0");
        lines[size_t(r.line - 1)] = "40000";
        TDResetSession();
        ASSERT_EQ(ReadDrop(r.type, r.file, Lines(lines)), crt::kReturnedNormally) << ConsoleText();
        EXPECT_EQ(TDMinutesLeft, 32767);
    }
}

TEST_F(DropFileTest, CallinfoSpeedCodes) {
    // Codes 0 to 4 pick a rate in an order that is not ascending, as 0 stands for 2400. Anything
    // outside that range, negative codes included, gives 0.
    const std::pair<const char*, long> cases[] = {
        {"0", 2400}, {"1", 300}, {"2", 1200}, {"3", 9600}, {"4", 19200}, {"5", 0}, {"9", 0},
        {"-1", 0}};
    std::vector<std::string> lines(35, "0");
    lines[0] = "HAROLD VANCE";
    lines[28] = "COM1";
    for (const auto& [code, baud] : cases) {
        SCOPED_TRACE(code);
        TDResetSession();
        lines[1] = code;
        ASSERT_EQ(ReadDrop("WC", "CALLINFO.BBS", Lines(lines)), crt::kReturnedNormally);
        EXPECT_EQ(TDBaudRate, baud);
    }
}

TEST_F(DropFileTest, ErrorCorrectionIsSetOnlyByTheExactWord) {
    std::vector<std::string> lines(35, "0");
    // The second word differs from the third only in the case of one letter, which is enough for
    // the flag to stay 0.
    for (const char* word : {"Normal Connection", "MNP/ARQ connection", "MNP/ARQ Connection"}) {
        SCOPED_TRACE(word);
        TDResetSession();
        lines[32] = word;
        ASSERT_EQ(ReadDrop("WC", "CALLINFO.BBS", Lines(lines)), crt::kReturnedNormally);
        EXPECT_EQ(TDErrorCorrecting, std::strcmp(word, "MNP/ARQ Connection") == 0 ? 1 : 0);
    }
}

TEST_F(DropFileTest, ChainTxtSecondsLeftBecomeMinutes) {
    // Seconds are counted in full: 40,000 seconds are 666 minutes, not a wrapped negative
    // count that ends the call at once; more minutes than the field carries hold at its edge.
    const std::pair<const char*, int> cases[] = {
        {"3600", 60},     {"59", 0},          {"   2225.78", 37},         {"40000", 666},
        {"-90", -1},      {"1966020", 32767}, {"99999999999999999999", 32767},
        {"-99999999999", -32768}};
    std::vector<std::string> lines(21, "0");
    lines[2] = "Theodore Lask";
    for (const auto& [seconds, minutes] : cases) {
        SCOPED_TRACE(seconds);
        TDResetSession();
        lines[15] = seconds;
        ASSERT_EQ(ReadDrop("WWIV", "CHAIN.TXT", Lines(lines)), crt::kReturnedNormally);
        EXPECT_EQ(TDMinutesLeft, minutes);
    }
}

TEST_F(DropFileTest, ReadsUpToTheLastNeededLineOnly) {
    // Exactly 36 lines is a whole DOOR.SYS; 35 is not.
    std::vector<std::string> lines = DoorSysLines();
    lines.resize(36);
    ASSERT_EQ(ReadDrop("GAP", "DOOR.SYS", Lines(lines)), crt::kReturnedNormally) << ConsoleText();
    EXPECT_STREQ(TDAlias, "Quilter");
    // A last line without its line end still counts.
    TDResetSession();
    std::string text = Lines(lines);
    // Cuts the final CR LF.
    text.resize(text.size() - 2);
    ASSERT_EQ(ReadDrop("GAP", "DOOR.SYS", text), crt::kReturnedNormally) << ConsoleText();
    EXPECT_STREQ(TDAlias, "Quilter");
}

TEST_F(DropFileTest, ShortTextFilesEndWithTheReadError) {
    struct Case {
        const char* type;
        const char* name;
        int lines;  // one fewer than the reader needs
    } cases[] = {{"GAP", "DOOR.SYS", 35},     {"RBBS", "DORINFO1.DEF", 11},
                 {"WC", "CALLINFO.BBS", 34},  {"SF", "SFDOORS.DAT", 23},
                 {"WWIV", "CHAIN.TXT", 20},   {"TRIBBS", "TRIBBS.SYS", 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDResetSession();
        // The output builds up over the cases, and the message is compared as a whole.
        pc::scriptedOutput().clear();
        EXPECT_EQ(ReadDrop(c.type, c.name, Lines(std::vector<std::string>(size_t(c.lines), "1"))),
                  1);
        EXPECT_EQ(ConsoleText(), "\xfe Error reading file: " + Path(c.name) + "!\n\a\a");
        // The file has to be closed on the way out through an error as well.
        EXPECT_EQ(gfile, nullptr);
    }
}

TEST_F(DropFileTest, MissingDropFileIsNamedInFull) {
    // Puts some other file into node1/, so that the directory exists and only the drop file is
    // absent.
    Write("node1/readme.txt", "not a drop file\r\n");
    WriteConfig("TRIBBS", DosDir("node1"));
    // Called directly, since ReadDrop would first create the file that has to be missing.
    EXPECT_EQ(RunReadDoorConfig({"zqn21", "door.cfg"}), 1);
    EXPECT_EQ(ConsoleText(), "\xfe ERROR: " + Path("TRIBBS.SYS") + " not found!\a\a\n");
}

TEST_F(DropFileTest, DropFileThatCannotBeOpened) {
    // A directory where the file should be: DOS reports it, but will not open it as a file.
    fs::create_directories(dir_ / "node1" / "DOOR.SYS");
    WriteConfig("GAP", DosDir("node1"));
    EXPECT_EQ(RunReadDoorConfig({"zqn21", "door.cfg"}), 1);
    EXPECT_EQ(ConsoleText(), "\xfe ERROR opening file: " + Path("DOOR.SYS") + "!\a\a\n");

    pc::scriptedOutput().clear();
    // This time PCBOARD.SYS is good and only its partner is a directory, so the error must name
    // USERS.
    fs::create_directories(dir_ / "node1" / "users");
    EXPECT_EQ(ReadDrop("PCB", "PCBOARD.SYS", PcboardSys()), 1);
    EXPECT_EQ(ConsoleText(), "\xfe ERROR opening file: " + Path("USERS") + "!\a\a\n");
}

TEST_F(DropFileTest, PcboardWithoutUsersNamesTheUsersPath) {
    EXPECT_EQ(ReadDrop("PCB", "PCBOARD.SYS", PcboardSys()), 1);
    EXPECT_EQ(ConsoleText(), "\xfe ERROR: " + Path("USERS") + " not found!\a\a\n");
    EXPECT_STREQ(TDUserName, "");  // nothing taken from a half-read pair
}

TEST_F(DropFileTest, ShortPcboardBlocksEndWithTheReadError) {
    // A whole USERS file is in place first, so the only thing wrong in the first half is the block
    // that is one byte short. The second half swaps the roles: 399 bytes of 400, with a complete
    // PCBOARD.SYS.
    Write("node1/USERS", Users());
    EXPECT_EQ(ReadDrop("PCB", "PCBOARD.SYS", PcboardSys().substr(0, 127)), 1);
    EXPECT_EQ(ConsoleText(), "\xfe Error reading file: " + Path("PCBOARD.SYS") + "!\n\a\a");

    pc::scriptedOutput().clear();
    Write("node1/USERS", Users().substr(0, 399));
    EXPECT_EQ(ReadDrop("PCB", "PCBOARD.SYS", PcboardSys()), 1);
    EXPECT_EQ(ConsoleText(), "\xfe Error reading file: " + Path("USERS") + "!\n\a\a");
}

TEST_F(DropFileTest, LongTextFieldsAreCutAtEightyCharacters) {
    // Both stay within the 255 characters that a single read takes, so they are cut by the field
    // and not split over two lines. The alias below is 81 long, just one over the limit.
    std::string longName(200, 'N'), longCity(254, 'C');
    ASSERT_EQ(ReadDoorSys({{10, longName}, {11, longCity}, {36, std::string(81, 'A')}}),
              crt::kReturnedNormally);
    EXPECT_EQ(std::string(TDUserName), std::string(80, 'N'));
    EXPECT_EQ(std::string(TDCityState), std::string(80, 'C'));
    EXPECT_EQ(std::string(TDAlias), std::string(80, 'A'));

    // A long first and last name in DORINFO1.DEF join only as far as the field holds.
    TDResetSession();
    std::vector<std::string> lines(12, "0");
    lines[6] = std::string(70, 'F');
    lines[7] = std::string(70, 'L');
    ASSERT_EQ(ReadDrop("RBBS", "DORINFO1.DEF", Lines(lines)), crt::kReturnedNormally);
    // 70 characters of the first name, the blank and 9 of the last name make 80.
    EXPECT_EQ(std::string(TDUserName), std::string(70, 'F') + " " + std::string(9, 'L'));
}

TEST_F(DropFileTest, LineLongerThan255ComesInPieces) {
    // The 300-character name fills line 10 with its first 255 characters; the other 45 are
    // line 11, so every later line is one off.
    std::string name = std::string(255, 'a') + std::string(45, 'b');
    ASSERT_EQ(ReadDoorSys({{10, name}}), crt::kReturnedNormally);
    EXPECT_EQ(std::string(TDUserName), std::string(80, 'a'));
    EXPECT_EQ(std::string(TDCityState), std::string(45, 'b'));
    EXPECT_STREQ(TDPhoneNumber, "Duluth, MN");
    EXPECT_STREQ(TDAlias, "Dale Ruthven");
}

TEST_F(DropFileTest, BinaryJunkNeverCrashes) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition.
    uint32_t seed = 12345;
    auto junk = [&seed](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Takes bits 16 to 23, since the lowest bits of such a generator repeat after short
            // periods.
            s += char(seed >> 16);
        }
        return s;
    };
    for (int round = 0; round < 20; ++round) {
        for (const char* type : {"GAP", "RBBS", "WC", "SF", "WWIV", "TRIBBS"}) {
            TDResetSession();
            static const std::map<std::string, std::string> names = {
                {"GAP", "DOOR.SYS"}, {"RBBS", "DORINFO1.DEF"}, {"WC", "CALLINFO.BBS"},
                {"SF", "SFDOORS.DAT"}, {"WWIV", "CHAIN.TXT"}, {"TRIBBS", "TRIBBS.SYS"}};
            int code = ReadDrop(type, names.at(type), junk(4000));
            // Random bytes may or may not hold enough lines, so both a normal return and the error
            // exit are right. The text fields must stay within 80 characters either way.
            EXPECT_TRUE(code == crt::kReturnedNormally || code == 1) << code;
            EXPECT_LE(std::strlen(TDUserName), 80u);
            EXPECT_LE(std::strlen(TDAlias), 80u);
        }
        TDResetSession();
        Write("node1/USERS", junk(400));
        // Both blocks have exactly the size the reader needs, and it checks nothing else in them,
        // so this read must succeed with any content.
        ASSERT_EQ(ReadDrop("PCB", "PCBOARD.SYS", junk(128)), crt::kReturnedNormally);
        // The limits are the widths of the fields in the two blocks: 25 for the name, 24 for the
        // city and 13 for the phone.
        EXPECT_LE(std::strlen(TDUserName), 25u);
        EXPECT_LE(std::strlen(TDCityState), 24u);
        EXPECT_LE(std::strlen(TDPhoneNumber), 13u);
    }
}

TEST(TrimBlanks, CutsBlanksAtBothEndsOnly) {
    // Only the space character counts as a blank: tabs survive, and so do spaces between words.
    // Text made of blanks alone and empty text both give an empty result.
    const std::pair<const char*, const char*> cases[] = {
        {"  GLORIA PEMBERTON   ", "GLORIA PEMBERTON"}, {"     ", ""}, {"", ""},
        {"X", "X"}, {" \tX\t ", "\tX\t"}, {"A B", "A B"}};
    for (const auto& [in, out] : cases) {
        char buf[32];
        // TrimBlanks gets a writable copy, as the cases are literals that must not be changed.
        // They all fit into the 32 bytes.
        std::strcpy(buf, in);
        // The returned pointer is what is compared, so the test does not depend on whether the
        // text still starts at the beginning of the buffer.
        EXPECT_STREQ(TrimBlanks(buf), out) << '"' << in << '"';
    }
}

}  // namespace
