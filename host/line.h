#pragma once
// The caller's line on the host: what stands behind a COM port's UART and the FOSSIL driver.
// A line keeps the caller's bytes that have arrived (after telnet processing and the UTF-8
// translation, when those are on) and a bounded buffer of output that is written out when
// the program waits, at short intervals and when it fills, never a system call per byte.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "host/input_watch.h"
#include "host/line_config.h"
#include "host/pollable.h"
#include "host/signals.h"

namespace host {

class TelnetFilter;
class Utf8Translator;

// What a transport's read or write did: moved bytes (possibly none), nothing possible now,
// or the connection is gone (end of file, EIO, a reset or broken pipe).
enum class LineIo { Done, Again, Lost };

// The modem-status inputs of a line as a UART sees them.
struct ModemInputs {
    bool cts = true;
    bool dsr = false;
    bool ri = false;
    bool dcd = false;
};

// What hands bytes to the line in bulk (a UART, whose transmitter collects what leaves it):
// asked for them whenever the line's output is looked at or written out, so that the line's
// view of its output is whole.
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual void handOver() = 0;
};

// What a line needs of the machine it is plugged into: its time, deadlines in its timer
// list (DeadlineSource), the watch on input descriptors.
class LineHost : public DeadlineSource {
public:
    // The machine's time: microseconds since it started (virtual under test).
    virtual int64_t nowMicros() const = 0;
    // The machine's clock is virtual: its time moves only while the program waits, so a
    // line's output is due at every pump.
    virtual bool virtualClock() const = 0;
    // The machine time of the next tick of its clock (a modem's lines are looked at once a
    // tick).
    virtual int64_t nextTickMicros() const = 0;
    // The watch on the callers' input descriptors while the program is busy.
    virtual InputWatch& inputWatch() = 0;
    // Input has come that no descriptor tells of (a test's scripted caller): the machine
    // looks at its next service point.
    virtual void requestLook() = 0;
};

class Line : public Pollable {
public:
    static constexpr size_t kOutputLimit = 64 * 1024;  // bytes waiting for the caller
    static constexpr size_t kInputLimit = 64 * 1024;   // caller's bytes before reading stops
    // The caller's bytes are read no faster than the line's rate brings them: a tenth of the
    // rate the port is programmed at (a character is ten bits on the wire), or this many a
    // second before any rate is. What the caller sends at once (a paste, a telnet client's
    // negotiation) goes up to the burst without waiting. A flood is left to the connection,
    // whose window then holds its sender back.
    static constexpr double kUnratedBytesPerSecond = 4096;
    static constexpr double kReadBurst = 16 * 1024;

    Line(const LineConfig& config, LineHost& host);
    ~Line() override;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // Pollable: reads what has arrived, writes out output that is due, notes hang-ups;
    // before the program sleeps, writes out all it can. Its descriptors tell when it has
    // news; a line held back by its rate arms a deadline for when it reads again.
    void pollDescriptors(std::vector<int>& fds) const override;
    void writeDescriptors(std::vector<int>& fds) const override;
    bool tellsWhen() const override { return true; }
    void beforeSleep() override;
    void pump() override;
    bool canAnswer() const override;

    // DTR from the UART or the FOSSIL driver. The first raise opens the line, as a modem
    // answers a ring: the telnet server then waits for its caller (see answering); the
    // other kinds are connected at once. Lowering DTR hangs up.
    void setDtr(bool on);
    bool dtr() const { return dtr_; }
    virtual void setRts(bool on) { rts_ = on; }
    bool rts() const { return rts_; }
    // Rate and format, as the port is programmed. The rate bounds how fast the caller's bytes
    // are read; a serial device takes both. parity: 0 none, 1 even, 2 odd.
    void setFormat(long baud, int dataBits, int parity, int stopBits);
    // The caller's bytes a second that the line reads at most, and whether it is held back
    // now, until its next allowance.
    double readRate() const;
    bool heldBack() const { return heldBack_; }

    // A server line answering after the first DTR raise, no caller yet. The machine keeps
    // calling answerStep, between idle waits, until it returns false.
    bool answering() const { return answering_; }
    // Waits up to `ms` of real time for the caller; false once the wait is over (a caller
    // came, DTR was lowered, or a hang-up signal arrived).
    bool answerStep(int ms);
    // Why the line cannot work (a device that does not open, a port taken), or empty.
    const std::string& problem() const { return problem_; }

    // The connection is there (and no hang-up signal has come).
    bool carrier() const;
    virtual ModemInputs modemInputs() const;
    // Moves whenever the modem-status inputs may have changed (the connection came or went, a
    // serial device's lines moved, a hang-up signal came): a UART follows them then, not at
    // every status read.
    uint32_t modemStamp() const { return modemChanges_ + (signals::hangupRequested() ? 0x80000000u : 0u); }

    // The caller's bytes: how many wait, the next one without taking it (-1 when none),
    // and taking them (non-blocking).
    size_t available() const { return input_.size(); }
    int peek() const { return input_.empty() ? -1 : input_.front(); }
    size_t receive(uint8_t* out, size_t max);

    // Queues bytes for the caller; returns how many were taken (fewer when the bounded
    // buffer is full, none without carrier).
    size_t send(const uint8_t* data, size_t length);
    bool send(uint8_t byte) { return send(&byte, 1) == 1; }
    // The same for bytes that left the transmitter while the carrier was there: they are
    // taken while there is room, even once the carrier is gone (what the door said last still
    // goes out at the hang-up).
    size_t sendSent(const uint8_t* data, size_t length);
    void setSource(LineSource* source) { source_ = source; }
    size_t outputRoom() const;
    // Bytes waiting to go to the caller, as they will stand on the wire.
    size_t outputWaiting() const { return wireSize(); }
    bool outputEmpty() const { return output_.empty() && staged_.empty(); }
    // Writes out as much of the buffered output as the host takes now.
    void flush();
    // The driver in front of the line holds the output (the caller's XOFF): it is kept,
    // within its bound, and written when the hold ends.
    void holdOutput(bool on) { outputHeld_ = on; }
    bool outputHeld() const { return outputHeld_; }

    // Ends the connection (lowered DTR, end of file, errors, hang-up signals).
    void hangUp();
    bool hungUp() const { return hungUp_; }

    // Restores what the line changed on the host (terminal modes, descriptor flags).
    virtual void close();
    // The TCP port a server line listens on (port 0 in its configuration picks one);
    // 0 when it does not listen.
    virtual int listeningPort() const { return 0; }

    const LineConfig& lineConfig() const { return config_; }

    // The character set of the caller's terminal: Cp437 (bytes pass as they are) or Utf8
    // (translated both ways), with a word for how it was decided; Auto while the program is
    // still to find it out (bytes pass as they are meanwhile). What the program wrote before
    // the change goes out as it was then.
    void useCharset(Charset charset, std::string by);
    Charset charset() const { return charset_; }
    const std::string& charsetBy() const { return charsetBy_; }

protected:
    using Io = LineIo;
    // The transport takes the rate and format (a serial device's termios); by default nothing.
    virtual void format(long baud, int dataBits, int parity, int stopBits);
    // Whether the caller's reading is bounded by the rate (a test's scripted line is not).
    virtual bool readsBounded() const { return true; }
    // The transport. readRaw/writeRaw set `count` to the bytes moved.
    virtual Io readRaw(uint8_t* buffer, size_t size, size_t& count) = 0;
    virtual Io writeRaw(const uint8_t* data, size_t size, size_t& count) = 0;
    // DTR reaches the transport: by default lowering it ends the connection; a serial
    // device sets its modem-control line instead (the modem drops the carrier).
    virtual void applyDtr(bool on);
    // A line that is not connected from the start begins to answer at the first DTR raise
    // (false: nobody can come), and takes its caller when one is there.
    virtual bool startAnswering() { return false; }
    virtual bool acceptCaller(int ms) { (void)ms; return false; }
    // Nobody will come after all (a board that never listened): the answering ends.
    void stopAnswering() { answering_ = false; }
    virtual void disconnect() {}
    virtual void descriptors(std::vector<int>& fds) const { (void)fds; }
    // The descriptor the caller's output goes out on (-1: none now).
    virtual int outputDescriptor() const { return -1; }
    // The transport's own carrier detect (a serial device's DCD); true for connections.
    virtual bool carrierDetect() const { return true; }
    // The transport is connected (before any hang-up).
    bool connected() const { return connected_; }
    // Called when a connection starts: the telnet negotiation goes out.
    void startSession();
    // Raw bytes from the caller through telnet processing and translation into the input.
    void arrived(const uint8_t* data, size_t length);
    // A line that is connected from the start (stdio, an inherited socket, a device).
    void markConnected() {
        connected_ = true;
        modemChanged();
    }
    // The modem-status inputs may have changed.
    void modemChanged() { ++modemChanges_; }
    void setProblem(std::string text) { problem_ = std::move(text); }
    // Whether closing may wait a little for output the host has not taken yet.
    virtual bool drainOnClose() const { return true; }
    // The descriptor the caller's bytes come in on (-1 before the transport lets go of it):
    // their arrival has the machine take them in at its next service point, so that what
    // waits on the host is there when the program looks at the port, without a system call
    // at every look.
    void watchInput(int fd);

    LineHost& host_;  // the machine it is plugged into

private:
    void readInput();
    // The allowance of bytes the caller may send now, refilled at the rate since last time.
    void refill();
    // No more is read from the caller: unread input has reached its limit, or (with telnet
    // processing, whose answers go on the output) the output cannot take more.
    bool readPaused() const;
    size_t wireRoom() const { return wireSize() >= kOutputLimit ? 0 : kOutputLimit - wireSize(); }
    bool flushDue();
    // Output has started to wait (into an empty buffer, or what is left after a write): it is
    // due a little later, unless the buffer fills first.
    void outputWaitsFrom(int64_t now);
    bool writeOut();  // false when the connection was lost
    // Output as it will stand on the wire, staged bytes included.
    size_t wireSize() const { return output_.size() + stagedWire_; }
    // Passes the staged bytes through telnet processing onto the wire buffer.
    void settle();
    // Queues bytes within the bound; the carrier is the caller's to check.
    size_t queue(const uint8_t* data, size_t length);

    LineConfig config_;
    std::unique_ptr<TelnetFilter> telnet_;
    std::unique_ptr<Utf8Translator> utf8_;  // while the caller's set is UTF-8
    Charset charset_ = Charset::Cp437;
    std::string charsetBy_ = "default";
    std::deque<uint8_t> input_;
    std::string output_;  // bytes as they go on the wire
    // The program's bytes (translated when that is on) not yet through telnet processing:
    // it takes them in bulk when they go out or when the line adds bytes of its own, so
    // that a byte sent costs an append, not a trip through the telnet library.
    std::string staged_;
    size_t stagedWire_ = 0;  // their size on the wire, IACs doubled
    int64_t oldestOutputAt_ = -1;  // machine time since which output waits (-1: before any)
    // The output's flush while the program runs (before a sleep it all goes anyway).
    std::unique_ptr<Deadline> flushDeadline_;
    bool dtr_ = false, rts_ = false;
    bool opened_ = false;      // DTR has been raised once
    bool answering_ = false;
    bool connected_ = false;
    std::string problem_;
    bool hungUp_ = false;
    bool outputHeld_ = false;
    uint32_t modemChanges_ = 0;
    LineSource* source_ = nullptr;
    long baud_ = 0;               // as programmed; 0 before the port is
    double allowance_ = kReadBurst;  // bytes the caller may send now
    int64_t allowanceAt_ = -1;    // machine time of the last refill
    bool heldBack_ = false;       // the allowance is spent: the descriptor is left alone until
    int64_t heldUntil_ = 0;       // this machine time
    std::unique_ptr<Deadline> allowanceDeadline_;  // armed for heldUntil_ while held back
};

// Makes the line for a COM port's configuration (null for an absent port).
std::unique_ptr<Line> makeLine(const LineConfig& config, LineHost& host);
// Standard input and output by default; tests give other descriptors.
std::unique_ptr<Line> makeStdioLine(const LineConfig& config, LineHost& host, int inFd = 0, int outFd = 1);
std::unique_ptr<Line> makeSocketLine(const LineConfig& config, LineHost& host);
std::unique_ptr<Line> makeTelnetServerLine(const LineConfig& config, LineHost& host);
std::unique_ptr<Line> makeConnectLine(const LineConfig& config, LineHost& host);
std::unique_ptr<Line> makeSerialDeviceLine(const LineConfig& config, LineHost& host);
std::unique_ptr<Line> makeScriptedLine(const LineConfig& config, LineHost& host);

// The line behind COM `com` (1..4), or null when the port is absent.
Line* line(int com);

// A line for tests: the test is the caller. Connected from the start with carrier.
class ScriptedLine : public Line {
public:
    explicit ScriptedLine(const LineConfig& config, LineHost& host);

    // Bytes from the caller as they come over the wire (telnet processing and the UTF-8
    // translation apply when configured). They reach the UART at its next service point.
    void feed(std::string_view bytes);
    // What went out on the wire to the caller so far (buffered output is flushed first),
    // and the same with the record cleared.
    std::string sent();
    std::string takeSent();
    // The caller's side of the modem lines.
    void setCarrier(bool on);
    void setCts(bool on);
    void setRing(bool on);
    // A caller who stops reading: the host takes no more output until reading resumes.
    void stopReading(bool stopped) { stopped_ = stopped; }
    // How many times DTR was raised, and how many times the line was hung up.
    int dtrRaises() const { return dtrRaises_; }
    int hangups() const { return hangups_; }

    ModemInputs modemInputs() const override;
    bool carrierDetect() const override { return carrier_; }
    long baud() const { return baud_; }
    // Bounds the scripted caller's reading by the rate as a real line's is (off by default).
    void boundReads(bool on) { bounded_ = on; }
    int dataBits() const { return dataBits_; }
    int parity() const { return parity_; }
    int stopBits() const { return stopBits_; }

protected:
    Io readRaw(uint8_t* buffer, size_t size, size_t& count) override;
    Io writeRaw(const uint8_t* data, size_t size, size_t& count) override;
    void applyDtr(bool on) override;
    void disconnect() override;
    bool drainOnClose() const override { return false; }
    void format(long baud, int dataBits, int parity, int stopBits) override;
    bool readsBounded() const override { return bounded_; }

private:
    bool bounded_ = false;
    std::string pending_;  // fed, not yet read by the line
    std::string wire_;     // written by the line
    bool carrier_ = true, cts_ = true, ring_ = false, stopped_ = false;
    int dtrRaises_ = 0, hangups_ = 0;
    long baud_ = 0;
    int dataBits_ = 8, parity_ = 0, stopBits_ = 1;
};

// The scripted line behind COM `com` (1..4), or null when that port is not scripted.
ScriptedLine* scriptedLine(int com);

}  // namespace host
