// Text from the host's files in the program's code page: the fields of a Linux board's drop
// file, in UTF-8 or in code page 437.
#include <gtest/gtest.h>

#include "crt/host_text.h"

namespace {

TEST(HostText, Utf8ThatIsNotPlainAsciiIsTakenAsUtf8) {
    struct Case {
        const char* name;
        std::string in;
        bool cut;
        std::string out;
    };
    const Case cases[] = {
        {"plain ASCII", "Joe Caller", false, "Joe Caller"},
        {"a name in UTF-8", "Zo\xc3\xab Fenchurch", false, "Zo\x89 Fenchurch"},
        {"the same in code page 437", "Zo\x89 Fenchurch", false, "Zo\x89 Fenchurch"},
        {"a letter the PC lacks", "Bo\xc5\xbc" "ena", false, "Bozena"},
        {"a script it lacks", "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", false, "????"},
        // Code page 437 box drawing and accents that are no UTF-8: left as they are.
        {"code page 437 art", "\xc9\xcd\xbb \x82", false, "\xc9\xcd\xbb \x82"},
        {"cut inside its last letter", "Ren\xc3\xa9\xc3", true, "Ren\x82"},
        {"cut short but not cut to a field", "Ren\xc3\xa9\xc3", false, "Ren\xc3\xa9\xc3"},
    };
    for (const Case& c : cases) EXPECT_EQ(crt::codePageText(c.in, c.cut), c.out) << c.name;
}

}  // namespace
