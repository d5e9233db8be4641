/*
 * Builds sample drop files in memory and writes them out as a set. The text formats are lists of
 * CR LF lines in which position alone gives a value its meaning, so adding or dropping a line
 * shifts all that follow. The two fixed-layout formats start as blocks of spaces that are
 * overwritten at given offsets. Nothing is shared between the builders, but PcboardSys and Users
 * must agree on the caller.
 */
#include "fuzz/support/sample_files.h"

#include <filesystem>
#include <initializer_list>
#include <utility>

#include "fuzz/support/fuzz_support.h"

namespace fuzz::samples {

namespace {

// Ends each line with CR LF, the last one too. An empty string still yields a bare CR LF, so a
// blank value keeps its place.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* line : lines) out += std::string(line) + "\r\n";
    return out;
}

// Overwrites as many bytes as `text` has, so the block keeps its length as long as the text ends
// inside it. Text running past the end would lengthen the block, and an offset beyond the end
// throws.
void Put(std::string& block, size_t at, const std::string& text) { block.replace(at, text.size(), text); }

}  // namespace

// The time left stands here twice, as 2580 seconds and as 43 minutes (43 * 60 = 2580); change both
// together.
std::string DoorSys() {
    return Lines({"COM2:", "14400", "8", "3", "38400", "Y", "N", "Y", "Y", "MARGARET OKONKWO",
                  "Duluth, MN", "218-555-0143", "218-555-0190", "TULIP88", "110", "47",
                  "03/18/95", "2580", "43", "GR", "24", "Y", "1,2,3,4,5,6,7", "1", "12/31/99",
                  "212", "Z", "15", "92", "0", "9999", "07/04/61", "C:\\BBS\\MAIN\\",
                  "C:\\BBS\\GEN\\", "Dale Ruthven", "Quilter", "02:30", "Y", "N", "Y", "7", "0",
                  "03/17/95", "21:14", "19:02", "999", "0", "410", "2265",
                  "Likes the trivia doors", "31", "118"});
}

// The leading spaces in the number lines are part of the sample, so a reader has to cope with
// padded numbers.
std::string DorinfoDef() {
    return Lines({"THE RUSTY ANCHOR", "DALE", "RUTHVEN", "COM1", "19200 BAUD-R,N,8,1", " 0",
                  "HOLLIS", "MARTINEAU", "Bangor, ME", "1", " 50", " 38", "-1"});
}

std::string CallinfoBbs() {
    return Lines({"TOBIAS WREN", "3", "PORTLAND, OR", "1000", "52", "COLOR", "PEBBLE",
                  "318", "8", "19:42", "19:42 03/18/95", "ABCDEFG", "0", "20", "0", "1000",
                  "503-555-0127", "03/18/95 19:34", "EXPERT", "Ymodem", "03/11/95", "64",
                  "24", "1184", "12", "31", "8", "REMOTE", "COM2", "11/02/58", "38400",
                  "TRUE", "MNP/ARQ Connection", "03/18/95 19:42", "2", "7"});
}

std::string SfdoorsDat() {
    return Lines({"41", "IRENE CASTELLANO", "MARIGOLD", "IRENE", "9600", "1", "35", "70512",
                  "C:\\SF\\", "TRUE", "60", "3", "17", "60", "69800", "0", "FALSE", "FALSE",
                  "FALSE", "38400", "TRUE", "2", "4", "1", "10", "0", "1048576", "0", "118",
                  "522", "614-555-0172", "Columbus, OH"});
}

std::string PcboardSys() {
    // Spaces are the padding of the text fields, so a short name needs no fill of its own: GLORIA
    // at 25 leaves blanks up to offset 39.
    std::string b(128, ' ');
    Put(b, 0, "-1 0 0 0");
    Put(b, 9, "-1");
    Put(b, 11, "Y");
    Put(b, 12, "A");
    Put(b, 13, "38400");
    Put(b, 18, "14400");
    // Binary values need the explicit length, since a string made from the bare literal would end
    // at its first zero byte. Low byte first, these two bytes are 212.
    Put(b, 23, std::string("\xd4\x00", 2));
    Put(b, 25, "GLORIA");
    Put(b, 40, "HOLLYHOCK");
    Put(b, 52, std::string("\xf9\x04", 2));
    // As a signed 16-bit value, low byte first, this is 0xFFF4, or -12.
    Put(b, 54, std::string("\xf4\xff", 2));
    Put(b, 56, "21:05");
    Put(b, 61, std::string("\x3c\x00", 2));
    Put(b, 63, std::string("\xff\x7f", 2));
    Put(b, 84, "GLORIA PEMBERTON");
    Put(b, 109, std::string("\x2f\x00", 2));
    Put(b, 111, std::string("\x03", 1));
    Put(b, 112, "00:00");
    Put(b, 121, std::string("\x00\x00\x00\x00", 4));
    Put(b, 125, "2");
    Put(b, 127, std::string("\x00", 1));
    return b;
}

// The first record repeats the name and the HOLLYHOCK field of PcboardSys, so a lookup by that
// name finds it. The second starts at byte 400.
std::string Users() {
    std::string first(400, ' '), second(400, ' ');
    Put(first, 0, "GLORIA PEMBERTON");
    Put(first, 25, "FARGO, ND");
    Put(first, 49, "HOLLYHOCK");
    Put(first, 61, "701-555-0163");
    Put(first, 74, "701-555-0188");
    Put(first, 87, "950317");
    Put(first, 93, "20:41");
    Put(first, 107, "\x78");
    Put(second, 0, "SYSOP");
    Put(second, 25, "ELSEWHERE");
    Put(second, 107, "\x6e");
    return first + second;
}

std::string ChainTxt() {
    // The fourth value is deliberately blank, and the two amounts are padded on the left to ten
    // characters.
    return Lines({"17", "NIGHTHERON", "Walter Abernethy", "", "44", "M", "  16097.00",
                  "03/16/95", "80", "25", "60", "0", "0", "1", "1", "   2225.78", "C:\\WWIV\\GFILES\\",
                  "C:\\WWIV\\DATA\\", "950318.LOG", "14400", "2", "The Rusty Anchor", "Dale Ruthven",
                  "70980", "312", "1180", "14", "6420", "52", "8N1", "38400", "0"});
}

std::string TribbsSys() {
    return Lines({"88", "PRISCILLA VANCE", "ORCHID", "50", "N", "Y", "41", "405-555-0119",
                  "Norman, OK", "09/23/67", "1", "1", "28800", "38400", "Y", "Y",
                  "The Rusty Anchor", "Dale Ruthven", "Vesper"});
}

void WriteAll(const std::string& dir) {
    // A relative `dir` is resolved against the process's current directory, while WriteFile works
    // in the scratch directory, so BootOnce has to come first for both to mean the same place. An
    // existing directory is no error.
    std::filesystem::create_directories(dir);
    const std::pair<const char*, std::string> files[] = {
        {"DOOR.SYS", DoorSys()},       {"DORINFO1.DEF", DorinfoDef()},
        {"CALLINFO.BBS", CallinfoBbs()}, {"SFDOORS.DAT", SfdoorsDat()},
        {"PCBOARD.SYS", PcboardSys()}, {"USERS", Users()},
        {"CHAIN.TXT", ChainTxt()},     {"TRIBBS.SYS", TribbsSys()},
    };
    for (const auto& [name, bytes] : files) WriteFile((dir + "/" + name).c_str(), bytes);
}

}  // namespace fuzz::samples
