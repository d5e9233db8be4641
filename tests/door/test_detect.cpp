// Terminal detection and hang-up over a scripted caller's line on the virtual clock.
#include <optional>
#include <string>

#include "serial_fixture.h"

namespace doortest {
namespace {

// Four erase groups follow the four bytes of the cursor position request. Each group steps back,
// writes a space and steps back again, so a terminal that printed the request as text is left with
// a clean line. Tests compare the whole string with what was sent.
const std::string kAnsiProbe = "\x1b[6n\b \b\b \b\b \b\b \b";
// Three request bytes, so three erase groups instead of four.
const std::string kRipProbe = "\x1b[!\b \b\b \b\b \b";
const std::string kPositionReport = "\x1b[24;80R";

// The caller's terminal: once the probe has gone out on the wire, it answers after a while.
class Terminal : public pc::HostPollable {
public:
    // Neither the line nor the clock belongs to this object; it only registers itself for polling.
    // It must therefore be made before the detection call and go away while the line still exists.
    Terminal(host::ScriptedLine* line, std::string probe, std::optional<std::string> reply,
             double delayMs = 0)
        : line_(line), probe_(std::move(probe)), reply_(std::move(reply)), delayMs_(delayMs) {
        pc::addPollable(this);
    }
    ~Terminal() override { pc::removePollable(this); }
    void pollDescriptors(std::vector<int>&) const override {}
    bool canAnswer() const override { return false; }
    void pump() override {
        if (!reply_ || answeredAt_) return;
        // The search runs over everything sent so far, so the probe may go out in several pieces.
        // The stamp is the time of the first poll that finds it complete, and the delay counts
        // from there.
        if (!probeSeenAt_ && line_->sent().find(probe_) != std::string::npos) probeSeenAt_ = NowMs();
        if (probeSeenAt_ && NowMs() >= *probeSeenAt_ + delayMs_) {
            answeredAt_ = NowMs();
            line_->feed(*reply_);
        }
    }
    std::optional<double> answeredAt() const { return answeredAt_; }

private:
    host::ScriptedLine* line_;
    std::string probe_;
    std::optional<std::string> reply_;
    double delayMs_;
    std::optional<double> probeSeenAt_, answeredAt_;
};

// A modem that keeps the carrier when DTR falls.
class ModemIgnoringDtr : public host::ScriptedLine {
public:
    using ScriptedLine::ScriptedLine;

protected:
    void applyDtr(bool) override {}
};

// A modem that hangs up once it has been sent "ATH0" and a carriage return.
class HangsUpOnCommand : public pc::HostPollable {
public:
    HangsUpOnCommand(host::ScriptedLine* line, bool on) : line_(line), on_(on) {
        pc::addPollable(this);
    }
    ~HangsUpOnCommand() override { pc::removePollable(this); }
    void pollDescriptors(std::vector<int>&) const override {}
    bool canAnswer() const override { return false; }
    void pump() override {
        // With `on` false the object stays registered but does nothing, which lets one test body
        // serve both kinds of modem.
        if (on_ && line_->sent().find("ATH0\r") != std::string::npos) line_->setCarrier(false);
    }

private:
    host::ScriptedLine* line_;
    bool on_;
};

class DetectTest : public SerialTest {
protected:
    Port Remote(int32_t baud) {
        Port com1 = Com(1);
        OpenRemote(1, baud);
        return com1;
    }
};

TEST_F(DetectTest, AnsiDetection) {
    struct Case {
        const char* name;
        int32_t baud;
        std::optional<std::string> reply;
        double replyDelayMs;
        int result;
        // The expected times combine a wait for the first byte with the quiet second after an
        // answer. Silence costs 3000 ms at 2400 and 38400 but 6000 ms at 1200. An answer after
        // 4500 ms is therefore still in time at 1200 and ends at 4500 + 1000 = 5500, while at 2400
        // it comes too late and stays in the input. A first byte that is not ESC decides at once:
        // "X" is consumed and "yz" is left.
        double tookMs;       // from the call
        const char* later;   // what later input sees
    };
    const Case cases[] = {
        {"silent at 2400", 2400, std::nullopt, 0, 0, 3000, ""},
        {"silent at 1200", 1200, std::nullopt, 0, 0, 6000, ""},
        {"silent at 38400", 38400, std::nullopt, 0, 0, 3000, ""},
        {"ANSI at 2400", 2400, kPositionReport, 0, 1, 1000, ""},
        {"ANSI at 1200", 1200, kPositionReport, 0, 1, 1000, ""},
        {"slow ANSI at 1200", 1200, kPositionReport, 4500, 1, 5500, ""},
        {"too slow at 2400", 2400, kPositionReport, 4500, 0, 3000, "\x1b[24;80R"},
        {"not ANSI", 9600, std::string("Xyz"), 0, 0, 0, "yz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reboot();
        Port com1 = Remote(c.baud);
        Terminal terminal(com1.line, kAnsiProbe, c.reply, c.replyDelayMs);
        double start = NowMs();

        EXPECT_EQ(TDDetectANSI(), c.result);

        EXPECT_NEAR(NowMs() - start, c.tookMs, 100);
        EXPECT_EQ(com1.line->sent(), kAnsiProbe);
        // In the case that is too slow, detection gives up near 3000 ms and the answer is due near
        // 4500. Two more seconds bring the clock to about 5000, past its arrival.
        crt::delay(2000);  // a late answer has come by now
        Settle(com1);
        std::string later;
        while (TDCommKeyPressed()) later += char(TDCommGetch());
        EXPECT_EQ(later, c.later);
    }
}

TEST_F(DetectTest, AnsiAnswerIsSwallowedUntilOneQuietSecond) {
    Port com1 = Remote(2400);
    Terminal terminal(com1.line, kAnsiProbe, kPositionReport, 200);
    EXPECT_EQ(TDDetectANSI(), 1);
    ASSERT_TRUE(terminal.answeredAt());
    // Counted from the moment the whole reply was fed to the line, not from the probe, so the 200
    // ms delay does not enter into it. The upper bound leaves 100 ms of slack.
    double afterLastByte = NowMs() - *terminal.answeredAt();
    EXPECT_GE(afterLastByte, 1000);
    EXPECT_LE(afterLastByte, 1100);
    EXPECT_EQ(TDCommKeyPressed(), 0);
}

TEST_F(DetectTest, KeysTypedBeforeTheProbeAreThrownAway) {
    struct Case {
        std::optional<std::string> reply;
        int result;
    };
    // An arrow key's sequence begins with ESC, as the answer would.
    const Case cases[] = {{std::nullopt, 0}, {kPositionReport, 1}};
    for (const Case& c : cases) {
        Reboot();
        Port com1 = Remote(2400);
        com1.line->feed("\x1b[Aq");
        Settle(com1);
        // Proves that the keys had reached the door before the probe; otherwise the test could
        // pass without anything having been thrown away.
        ASSERT_EQ(TDCommKeyPressed(), 1);
        Terminal terminal(com1.line, kAnsiProbe, c.reply);
        EXPECT_EQ(TDDetectANSI(), c.result);
        EXPECT_EQ(TDCommKeyPressed(), 0);
    }
}

TEST_F(DetectTest, KeysTheDoorHasNotLookedAtYetAreThrownAwayToo) {
    // Typed just before the check, more than the UART's receive FIFO holds: all of it is
    // there at the door's first look.
    const std::string typed = "a line of keys typed ahead, longer than a FIFO\r";
    Port com1 = Remote(2400);
    // There is no Settle here, unlike in the test before: the door must meet these keys for the
    // first time inside the detection call.
    com1.line->feed(typed);
    Terminal terminal(com1.line, kAnsiProbe, kPositionReport);
    EXPECT_EQ(TDDetectANSI(), 1);
    EXPECT_EQ(TDCommKeyPressed(), 0);
}

// A caller's side that sends `bytes` every `everyMs` from the moment it is made.
class Sender : public pc::HostPollable {
public:
    // The first send is due at once, so the next poll after construction already feeds the line.
    Sender(host::ScriptedLine* line, std::string bytes, double everyMs)
        : line_(line), bytes_(std::move(bytes)), everyMs_(everyMs), next_(NowMs()) {
        pc::addPollable(this);
    }
    ~Sender() override { pc::removePollable(this); }
    void pollDescriptors(std::vector<int>&) const override {}
    bool canAnswer() const override { return true; }
    void pump() override {
        // An interval of 0 feeds on every poll. The limit of 4096 waiting bytes keeps such a flood
        // from growing the queue without end.
        if (NowMs() < next_ || line_->available() > 4096) return;
        line_->feed(bytes_);
        next_ = NowMs() + everyMs_;
    }

private:
    host::ScriptedLine* line_;
    std::string bytes_;
    double everyMs_;
    double next_;
};

TEST_F(DetectTest, AnAnswerThatNeverEndsIsSwallowedWithinBounds) {
    struct Case {
        const char* name;
        std::string bytes;
        double everyMs;
        double atMostMs;  // after the first byte of the answer
    };
    // None of these leaves a full second of quiet, so the quiet rule alone would never end the
    // call. The trickles must be cut off by about 4 seconds, and the flood within one. The bytes
    // are digits and semicolons, as in the middle of a position report whose final R never comes.
    const Case cases[] = {
        {"a byte every half second", "5", 500, 4100},
        {"a byte every 100 ms", ";", 100, 4100},
        {"a flood", std::string(100, '9'), 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reboot();
        Port com1 = Remote(38400);
        Terminal terminal(com1.line, kAnsiProbe, std::string("\x1b"));
        std::optional<Sender> trickle;
        // A Sender starts feeding as soon as it exists, so it is made by a timed callback 1 ms
        // into the call. Made before the call, its bytes could arrive ahead of the ESC and be
        // taken for typed keys or for a wrong answer.
        At(NowMs() + 1, [&] { trickle.emplace(com1.line, c.bytes, c.everyMs); });

        EXPECT_EQ(TDDetectANSI(), 1);

        ASSERT_TRUE(terminal.answeredAt());
        EXPECT_LE(NowMs() - *terminal.answeredAt(), c.atMostMs);
        trickle.reset();
    }
}

TEST_F(DetectTest, KeysThatNeverStopDoNotHoldTheProbe) {
    Port com1 = Remote(38400);
    // The flood is already running when detection starts, so discarding typed keys needs a limit
    // of its own, or the probe would never be sent.
    Sender flood(com1.line, std::string(64, 'z'), 0);
    const double start = NowMs();
    EXPECT_EQ(TDDetectANSI(), 0) << "a key is no answer";
    EXPECT_LT(NowMs() - start, 4000);
    EXPECT_EQ(com1.line->sent().find(kAnsiProbe), 0u) << "the probe went out";
}

TEST_F(DetectTest, RipscripDetection) {
    struct Case {
        std::optional<std::string> reply;
        int result;
    };
    const Case cases[] = {{std::string("RIPSCRIP015400"), 1}, {kPositionReport, 0}, {std::nullopt, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.value_or("silent"));
        Reboot();
        Port com1 = Remote(14400);
        Terminal terminal(com1.line, kRipProbe, c.reply);
        EXPECT_EQ(TDDetectRIPScrip(), c.result);
        EXPECT_EQ(com1.line->sent(), kRipProbe);
    }
}

TEST_F(DetectTest, CarrierLossDuringDetectionEndsTheProgram) {
    for (int (*detect)() : {TDDetectANSI, TDDetectRIPScrip}) {
        Reboot();
        Port com1 = Remote(2400);
        // Nobody answers here, so after 1000 ms the detection is still waiting for a first byte
        // when the carrier drops.
        At(NowMs() + 1000, [&] { com1.line->setCarrier(false); });
        // The expected 0 is the program's exit code; a detection that simply returned would give
        // crt::kReturnedNormally instead.
        EXPECT_EQ(crt::runUntilExit([detect] { detect(); }), 0);
    }
}

TEST_F(DetectTest, TimedReadEndsTheProgramOnCarrierLoss) {
    Port com1 = Remote(2400);
    com1.line->setCarrier(false);
    EXPECT_EQ(crt::runUntilExit([] { TimedCommGetch(5); }), 0);
}

TEST_F(DetectTest, LocalSessionAssumesAnsiAndSendsNothing) {
    Port com1 = Com(1);
    OpenRemote(1, 0);
    // Rate 0 makes the session local. The carrier is dropped as well, because a remote session
    // would end the program on that, while a local one must not look at it.
    com1.line->setCarrier(false);
    double start = NowMs();
    EXPECT_EQ(TDDetectANSI(), 1);
    EXPECT_EQ(TDDetectRIPScrip(), 0);
    TDHangUp();
    EXPECT_EQ(NowMs(), start);
    EXPECT_EQ(com1.line->sent(), "");
}

TEST_F(DetectTest, HangUpWithAModemThatDropsTheCarrierOnDtr) {
    Port com1 = Remote(9600);
    // Tapped only after the port was opened, so the modem control writes counted below come from
    // the hang-up alone. The register is at base + 4, and its bit 0 is DTR.
    PortTap& uart = TapUart(0x3F8);
    double start = NowMs();
    TDHangUp();
    EXPECT_LT(NowMs() - start, 100);
    EXPECT_EQ(com1.line->sent(), "");  // no modem string
    EXPECT_EQ(com1.line->hangups(), 1);
    std::vector<PortTap::Access> mcr = uart.WritesTo(0x3FC);
    ASSERT_EQ(mcr.size(), 2u);
    EXPECT_EQ(mcr[0].value & 0x01, 0);  // lowered, then raised again
    EXPECT_EQ(mcr[1].value & 0x01, 1);
}

TEST_F(DetectTest, HangUpWithAModemThatKeepsTheCarrier) {
    struct Case {
        const char* name;
        bool hangsUpOnCommand;
        double tookMs;
    };
    // With DTR low the door waits 10000 ms for the carrier to fall, then spends about 3400 ms on
    // the modem string: 13400 if the modem obeys. If it does not, another 10000 ms of waiting
    // makes 23400.
    const Case cases[] = {{"ignores everything", false, 23400}, {"obeys ATH0", true, 13400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reboot();
        Port modem = OwnPort<ModemIgnoringDtr>(0x2F8, 3);
        PortTap& uart = TapUart(0x2F8);
        OpenRemote(2, 2400);
        HangsUpOnCommand watcher(modem.line, c.hangsUpOnCommand);
        // This tap was set before the port was opened, so the writes made by opening must be
        // dropped before the hang-up is measured.
        uart.Clear();
        double start = NowMs();

        TDHangUp();

        EXPECT_NEAR(NowMs() - start, c.tookMs, 100);
        EXPECT_EQ(modem.line->sent(), "+++ATH0\r");
        std::vector<PortTap::Access> mcr = uart.WritesTo(0x2FC);
        // Only the first two writes are fixed, the fall and the rise of DTR; later ones are
        // allowed. The assertion also guards the indexing below.
        ASSERT_GE(mcr.size(), 2u);
        EXPECT_EQ(mcr[0].value & 0x01, 0);
        EXPECT_NEAR(mcr[0].ms - start, 0, 10);
        EXPECT_EQ(mcr[1].value & 0x01, 1);
        EXPECT_NEAR(mcr[1].ms - start, 10000, 100);  // after the first wait
    }
}

TEST_F(DetectTest, HangUpWithoutCarrierDoesNothing) {
    Port com1 = Remote(9600);
    com1.line->setCarrier(false);
    PortTap& uart = TapUart(0x3F8);
    TDHangUp();
    EXPECT_TRUE(uart.WritesTo(0x3FC).empty());
}

}  // namespace
}  // namespace doortest
