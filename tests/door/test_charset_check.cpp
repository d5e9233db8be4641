// The caller's character set, found after the terminal check over a scripted caller's line
// left to the door (auto): the cursor report, its reading, and what the line does after.
#include <string>
#include <vector>

#include "crt/line_charset.h"
#include "serial_fixture.h"

namespace doortest {
namespace {

const std::string kAsk = "\x1b[6n";
const std::string kAnsiProbe = "\x1b[6n\b \b\b \b\b \b\b \b";
const std::string kCheck = "\r\xe2\xa0\xa4\x1b[6n";
const std::string kBlank = "\r   \r";

// A caller's terminal that answers the n-th cursor request with the n-th reply ("" keeps
// silent); the reports come as soon as each request is on the wire.
class Answering : public pc::HostPollable {
public:
    Answering(host::ScriptedLine* line, std::vector<std::string> replies)
        : line_(line), replies_(std::move(replies)) {
        pc::addPollable(this);
    }
    ~Answering() override { pc::removePollable(this); }
    void pollDescriptors(std::vector<int>&) const override {}
    bool canAnswer() const override { return false; }
    void pump() override {
        const std::string sent = line_->sent();
        for (size_t at = sent.find(kAsk, from_); at != std::string::npos; at = sent.find(kAsk, from_)) {
            from_ = at + kAsk.size();
            if (asked_ < replies_.size()) line_->feed(replies_[asked_]);
            ++asked_;
        }
    }

private:
    host::ScriptedLine* line_;
    std::vector<std::string> replies_;
    size_t from_ = 0, asked_ = 0;
};

class CharsetCheckTest : public SerialTest {
protected:
    Port Caller(pc::Charset charset = pc::Charset::Auto) {
        pc::MachineConfig c = SerialConfig();
        c.com[0].charset = charset;
        Reboot(c);
        Port com1 = Com(1);
        OpenRemote(1, 38400);
        return com1;
    }
};

TEST(CursorReport, ItsColumnAndWhatItSays) {
    struct Case {
        std::string reply;
        int column;
    };
    const Case cases[] = {
        {"\x1b[24;2R", 2},      {"\x1b[1;4R", 4},        {"x\x1b[3;3R", 3},  // a key typed first
        {"\x1b[24;80R\x1b[24;2R", 2},                                        // the last report
        {"\x1b[24R", -1},       {"\x1b[;2R", -1},        {"\x1b[24;R", -1},  {"\x1b[24;2", -1},
        {"\x1b[2;2;2R", -1},    {"\x1b[24;123456R", -1}, {"24;2R", -1},      {"", -1},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.reply.data());
        EXPECT_EQ(CursorReportColumn(bytes, int(c.reply.size())), c.column) << c.reply.substr(1);
    }
    // From column 1: one cell, or two where the terminal draws the mark wide, is UTF-8;
    // three cells are its three bytes as code page 437; anything else is not UTF-8.
    const int utf8[] = {0, 0, 1, 1, 0, 0, 0};
    for (int column = 0; column <= 6; ++column) EXPECT_EQ(ColumnMeansUtf8(column), utf8[column]) << column;
}

TEST_F(CharsetCheckTest, TheTerminalsOwnDecodingTellsTheSet) {
    struct Case {
        const char* name;
        std::string report;
        crt::TerminalCharset found;
        std::string box;  // a double line as the caller gets it afterwards
    };
    const Case cases[] = {
        {"a UTF-8 terminal", "\x1b[7;2R", crt::TerminalCharset::Utf8, "\xe2\x95\x90"},
        {"one that draws the mark wide", "\x1b[7;3R", crt::TerminalCharset::Utf8, "\xe2\x95\x90"},
        {"a code page 437 terminal", "\x1b[7;4R", crt::TerminalCharset::Cp437, "\xcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Port com1 = Caller();
        Answering terminal(com1.line, {"\x1b[7;1R", c.report});
        const double start = NowMs();
        EXPECT_EQ(TDDetectANSI(), 1);
        // The check's own wait is the report's trip: the ANSI check's quiet second is all.
        EXPECT_LT(NowMs() - start, 1200);
        EXPECT_EQ(com1.line->takeSent(), kAnsiProbe + kCheck + kBlank);
        const crt::LineCharset set = crt::lineCharset(1);
        EXPECT_TRUE(set.decided);
        EXPECT_EQ(set.charset, c.found);
        EXPECT_EQ(set.by, "cursor");
        TDPuts("\xcd");
        EXPECT_EQ(com1.line->takeSent(), c.box);
        EXPECT_EQ(TDCommKeyPressed(), 0) << "the report is not taken for keys";
    }
}

TEST_F(CharsetCheckTest, NoAnswerToTheCheckIsCodePage437AfterABoundedWait) {
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        int ansi;
        const char* by;
        std::string sent;
    };
    const Case cases[] = {
        {"answers the terminal check only", {"\x1b[7;1R"}, 1, "no-answer", kAnsiProbe + kCheck + kBlank},
        {"answers with something else", {"\x1b[7;1R", "hello"}, 1, "no-answer", kAnsiProbe + kCheck + kBlank},
        {"answers no check at all", {}, 0, "no-ansi", kAnsiProbe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Port com1 = Caller();
        Answering terminal(com1.line, c.replies);
        const double start = NowMs();
        EXPECT_EQ(TDDetectANSI(), c.ansi);
        const double took = NowMs() - start;
        if (c.ansi) {
            EXPECT_NEAR(took, 1000 + 1050, 150);  // the quiet second, then about a second
        }
        EXPECT_EQ(com1.line->takeSent(), c.sent);
        const crt::LineCharset set = crt::lineCharset(1);
        EXPECT_TRUE(set.decided);
        EXPECT_EQ(set.charset, crt::TerminalCharset::Cp437);
        EXPECT_EQ(set.by, c.by);
        TDPuts("\xcd");
        EXPECT_EQ(com1.line->takeSent(), "\xcd");
    }
}

TEST_F(CharsetCheckTest, ASetTheMachineKnowsIsNotAskedFor) {
    struct Case {
        pc::Charset setting;
        crt::TerminalCharset charset;
        const char* by;
    };
    const Case cases[] = {
        {pc::Charset::Default, crt::TerminalCharset::Cp437, "default"},  // a modem's line
        {pc::Charset::Cp437, crt::TerminalCharset::Cp437, "setting"},
        {pc::Charset::Utf8, crt::TerminalCharset::Utf8, "setting"},
    };
    for (const Case& c : cases) {
        Port com1 = Caller(c.setting);
        Answering terminal(com1.line, {"\x1b[7;1R", "\x1b[7;2R"});
        EXPECT_EQ(TDDetectANSI(), 1);
        EXPECT_EQ(com1.line->takeSent(), kAnsiProbe);
        const crt::LineCharset set = crt::lineCharset(1);
        EXPECT_EQ(set.charset, c.charset);
        EXPECT_EQ(set.by, c.by);
    }
}

TEST_F(CharsetCheckTest, CarrierLossDuringTheCheckEndsTheProgram) {
    Port com1 = Caller();
    Answering terminal(com1.line, {"\x1b[7;1R"});
    At(NowMs() + 1500, [&] { com1.line->setCarrier(false); });
    EXPECT_EQ(crt::runUntilExit([] { TDDetectANSI(); }), 0);
    EXPECT_EQ(TDEndReason(), TDEnd::CarrierLost);
}

TEST_F(CharsetCheckTest, AReportThatNeverEndsIsReadWithinItsBound) {
    Port com1 = Caller();
    Answering terminal(com1.line, {"\x1b[7;1R", "\x1b[" + std::string(100, '1')});
    const double start = NowMs();
    EXPECT_EQ(TDDetectANSI(), 1);
    EXPECT_LT(NowMs() - start, 2200);
    EXPECT_EQ(crt::lineCharset(1).by, "no-answer");
}

}  // namespace
}  // namespace doortest
