/*
 * Checks the translation between code page 437 bytes and Unicode, one character at a time, as
 * whole strings and as streams fed byte by byte. The Controls mode decides whether the range below
 * 0x20 and 0x7F become the PC's glyphs or stay control characters; the way back takes no mode and
 * accepts both. Two ways lead from UTF-8 to bytes: fromUtf8() puts a substitute where no byte
 * exists, while fromUtf8Text() looks for the nearest readable spelling.
 */
#include <gtest/gtest.h>

#include <set>

#include "host/cp437.h"

namespace cp437 = host::cp437;
using cp437::Controls;

namespace {

// insert().second is false for a code point already seen, so no two bytes may share one within a
// mode. Across modes they may differ: byte 0x01 is U+263A as a glyph and U+0001 as text, and both
// must come back as 0x01.
TEST(Cp437, EveryByteHasItsOwnCodePointAndComesBack) {
    for (Controls mode : {Controls::Glyphs, Controls::Pass}) {
        std::set<char32_t> seen;
        for (int b = 0; b < 256; ++b) {
            char32_t c = cp437::toUnicode(uint8_t(b), mode);
            EXPECT_TRUE(seen.insert(c).second) << "byte " << b;
            EXPECT_EQ(cp437::fromUnicode(c), b) << "byte " << b;
        }
    }
}

TEST(Cp437, TheControlRangeShowsThePcGlyphsOrPassesAsText) {
    struct Case {
        uint8_t byte;
        char32_t glyph;
    } cases[] = {{0x01, U'☺'}, {0x02, U'☻'}, {0x03, U'♥'}, {0x07, U'•'}, {0x0A, U'◙'},
                 {0x0D, U'♪'}, {0x1A, U'→'}, {0x1B, U'←'}, {0x1F, U'▼'}, {0x7F, U'⌂'}};
    for (const Case& c : cases) {
        EXPECT_EQ(cp437::toUnicode(c.byte, Controls::Glyphs), c.glyph) << int(c.byte);
        EXPECT_EQ(cp437::toUnicode(c.byte, Controls::Pass), char32_t(c.byte)) << int(c.byte);
        EXPECT_EQ(cp437::fromUnicode(c.glyph), c.byte);
    }
    // Byte 0 has no glyph and stays NUL even in Glyphs mode.
    EXPECT_EQ(cp437::toUnicode(0x00, Controls::Glyphs), U'\0');
}

TEST(Cp437, TheUpperHalf) {
    struct Case {
        uint8_t byte;
        char32_t cp;
    } cases[] = {{0x80, U'Ç'}, {0x82, U'é'}, {0x9E, U'₧'}, {0xB0, U'░'}, {0xB3, U'│'}, {0xC4, U'─'},
                 {0xC9, U'╔'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xE6, U'µ'}, {0xFE, U'■'}, {0xFF, 0x00A0}};
    for (const Case& c : cases) {
        EXPECT_EQ(cp437::toUnicode(c.byte, Controls::Pass), c.cp) << int(c.byte);
        EXPECT_EQ(cp437::fromUnicode(c.cp), c.byte);
    }
    EXPECT_EQ(cp437::fromUnicode(U'β'), 0xE1);  // look-alike typed for the PC's beta
    // -1 means that the code page has no byte for the character; it lies outside 0 to 255, so it
    // cannot be mistaken for one.
    EXPECT_EQ(cp437::fromUnicode(U'€'), -1);
    EXPECT_EQ(cp437::fromUnicode(0x1F600), -1);
}

TEST(Cp437, TextToUtf8) {
    // Without a mode the controls pass through: the bells and the line end survive, while 0xFE
    // becomes a square.
    EXPECT_EQ(cp437::toUtf8("\xfe ERROR!\a\a\n"), "■ ERROR!\a\a\n");
    EXPECT_EQ(cp437::toUtf8("\xc9\xcd\xbb\x01", Controls::Glyphs), "╔═╗☺");
    std::string out;
    for (char32_t c : {U'A', U'é', U'─', char32_t(0x1F600), char32_t(0xD800), char32_t(0x110000)})
        cp437::appendUtf8(out, c);
    // A surrogate and a value above U+10FFFF are no characters, so each is written as U+FFFD (EF
    // BF BD) to keep the output valid UTF-8.
    EXPECT_EQ(out, "Aé─\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

// A broken sequence gives one U+FFFD however many bytes it has, and the byte that cuts it short is
// decoded anew: C3 C3 A9 gives U+FFFD for the first C3, then é from the other two bytes.
TEST(Cp437, Utf8DecodingReplacesMalformedInput) {
    struct Case {
        const char* name;
        std::string in;
        std::u32string out;
    } cases[] = {
        {"valid", "a\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80", U"aé─\U0001F600"},
        {"stray continuation", "\x80" "a", U"\uFFFDa"},
        {"cut short by ASCII", "\xE2\x94" "a", U"\uFFFDa"},
        {"cut short by a new start", "\xC3\xC3\xA9", U"\uFFFDé"},
        {"overlong", "\xC0\x80", U"\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD"},
        {"invalid lead", "\xF8" "b", U"\uFFFDb"},
    };
    for (const Case& c : cases) {
        cp437::Utf8Decoder d;
        std::u32string got;
        for (char b : c.in) d.feed(uint8_t(b), got);
        EXPECT_EQ(got, c.out) << c.name;
        // Nothing may be held back after the last byte, or it would run into the next input.
        EXPECT_FALSE(d.pending()) << c.name;
    }
}

TEST(Cp437, Utf8BackToCodePage437) {
    EXPECT_EQ(cp437::fromUtf8("Caf\xC3\xA9 \xE2\x95\x94\xE2\x98\xBA"), "Caf\x82 \xC9\x01");
    EXPECT_EQ(cp437::fromUtf8("1\xE2\x82\xAC"), "1?");   // the euro sign has no byte
    EXPECT_EQ(cp437::fromUtf8("x\xE2\x94", '_'), "x_");  // cut off at the end
    // In pieces, as a line delivers it.
    cp437::Utf8ToCp437 stream;
    std::string out;
    // The three bytes E2 96 88 arrive in separate calls, so the stream must keep the unfinished
    // character between them and give 0xDB once.
    for (char b : std::string("\xE2\x96\x88!")) stream.feed(uint8_t(b), out);
    EXPECT_EQ(out, "\xDB!");
}

}  // namespace

namespace {

TEST(Cp437, WellFormedUtf8) {
    EXPECT_TRUE(cp437::isUtf8(""));
    EXPECT_TRUE(cp437::isUtf8("Zo\xc3\xab \xe2\x95\x90 \xf0\x9f\x98\x80"));
    const char* const malformed[] = {"\x89", "Zo\xc3", "\xc3\x28", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                     "\xe2\x95"};
    for (const char* text : malformed) EXPECT_FALSE(cp437::isUtf8(text)) << text;
    // With true, an unfinished character is forgiven at the very end only, as when a fixed-length
    // field cuts a name.
    EXPECT_TRUE(cp437::isUtf8("Zo\xc3", true)) << "cut at the end of its field";
    EXPECT_FALSE(cp437::isUtf8("\xc3 Zo", true)) << "cut elsewhere";
}

TEST(Cp437, TheNearestCharacterOfAName) {
    struct Case {
        char32_t in;
        const char* out;
    };
    // The order of preference shows here: the character's own byte, then a plain spelling of up to
    // three characters, then "?". So ë keeps 0x89 although "e" would do, and Œ becomes "OE".
    const Case cases[] = {
        {U'ë', "\x89"}, {U'É', "\x90"}, {U'ß', "\xe1"}, {U'Æ', "\x92"}, {U'ñ', "\xa4"},  // the PC's own
        {U'Á', "A"},    {U'ł', "l"},    {U'Ł', "L"},    {U'ő', "o"},    {U'ș', "s"},    {U'Ø', "O"},
        {U'ą', "a"},    {U'Ž', "Z"},    {U'ı', "i"},    {U'ơ', "o"},    {U'ệ', "e"},    {U'ỹ', "y"},
        {U'Œ', "OE"},   {U'þ', "th"},   {U'’', "'"},    {U'“', "\""},   {U'–', "-"},    {U'…', "..."},
        {U'Ж', "?"},    {U'中', "?"},   {U'€', "?"},    {U'😀', "?"},
        {U'☺', "?"},    {U'♪', "?"},  // glyphs of the control range are no text
    };
    for (const Case& c : cases) EXPECT_EQ(cp437::nearest(c.in), c.out) << uint32_t(c.in);
    EXPECT_EQ(cp437::fromUtf8Text("Zo\xc3\xab Fenchurch"), "Zo\x89 Fenchurch");
    // The lone C3 at the end is dropped without a substitute, unlike in fromUtf8(), which gave
    // "x_" for a cut character.
    EXPECT_EQ(cp437::fromUtf8Text("Wojciech Ma\xc5\x82ysz\xe2\x80\x99s \xc3"), "Wojciech Malysz's ");
}

}  // namespace
