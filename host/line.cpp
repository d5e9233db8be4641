// What every caller's line does whatever its transport: the caller's bytes through telnet
// processing and translation, the bounded output buffer and when it is written out, DTR,
// carrier and hang-up.
#include "host/line.h"

#include <algorithm>

#include "host/descriptor_wait.h"

#include "host/telnet_filter.h"
#include "host/utf8_translate.h"

namespace host {
namespace {

constexpr size_t kReadChunk = 4096;
constexpr int kReadsPerPump = 16;
// Output waits at most this long while the program keeps writing, unless the buffer holds
// this much; when the program waits, it all goes at once.
constexpr int64_t kOutputDelayMicros = 2'000;
constexpr size_t kFlushAt = 16 * 1024;
constexpr int kCloseDrainSteps = 50;
constexpr uint8_t kIac = 0xFF;  // doubled on the wire by telnet processing
constexpr int64_t kCloseDrainStepMicros = 10'000;

}  // namespace

Line::Line(const LineConfig& config, LineHost& host)
    : host_(host),
      config_(config),
      flushDeadline_(host.deadline("a line's output flush", DeadlineKind::WhileRunning)),
      allowanceDeadline_(host.deadline("a line's next read allowance")) {
    if (config_.telnet) telnet_ = std::make_unique<TelnetFilter>();
    if (config_.charset != Charset::Default) useCharset(config_.charset, "setting");
}

void Line::useCharset(Charset charset, std::string by) {
    if (source_) source_->handOver();  // what the transmitter holds was written for the old set
    charset_ = charset == Charset::Default ? Charset::Cp437 : charset;
    charsetBy_ = std::move(by);
    if (charset_ != Charset::Utf8) utf8_.reset();
    else if (!utf8_) utf8_ = std::make_unique<Utf8Translator>();
}

Line::~Line() = default;

void Line::beforeSleep() {
    // The program is about to sleep: what it wrote goes out now, what its UART holds too.
    if (source_) source_->handOver();
    if (!outputEmpty()) flush();
}

void Line::pollDescriptors(std::vector<int>& fds) const {
    // A descriptor that is not read would end every idle wait at once; one held back by its
    // rate is read again at its next allowance (its deadline in the timer list).
    if (!hungUp_ && !readPaused() && !heldBack_) descriptors(fds);
}

void Line::writeDescriptors(std::vector<int>& fds) const {
    // What the host did not take yet goes when there is room.
    if (connected_ && !hungUp_ && !outputHeld_ && !outputEmpty()) {
        int fd = outputDescriptor();
        if (fd >= 0) fds.push_back(fd);
    }
}

bool Line::readPaused() const { return input_.size() >= kInputLimit || (telnet_ && wireRoom() == 0); }

void Line::watchInput(int fd) { host_.inputWatch().watch(this, fd); }

void Line::pump() {
    if (connected_ && !hungUp_ && signals::hangupRequested()) hangUp();
    if (!connected_ || hungUp_) return;
    // A line whose allowance has come is read whatever the sleep saw: it did not watch it.
    const bool allowed = heldBack_ && host_.nowMicros() >= heldUntil_;
    if (allowed) {
        heldBack_ = false;
        allowanceDeadline_->cancel();
    }
    if (!heldBack_ && (allowed || !watchedQuiet())) readInput();
    if (!hungUp_ && flushDue()) flush();
    // What there was has been read: the next arrival is to be told (not while reading has
    // stopped or is held back, or the watch would wake on input the line is not taking).
    if (!hungUp_ && !readPaused() && !heldBack_) host_.inputWatch().rearm(this);
}

bool Line::canAnswer() const {
    // Only a port the program has opened brings it a caller's keys (a session that the drop
    // file makes local never opens it); while it answers, a caller may still come.
    return answering_ || (opened_ && carrier());
}

bool Line::flushDue() {
    if (outputEmpty() || outputHeld_) return false;
    if (host_.virtualClock()) return true;  // machine time moved: the program waited
    // A hold that has ended, or output left over from before a sleep, is due as it was.
    if (!flushDeadline_->armed()) flushDeadline_->arm(oldestOutputAt_ + kOutputDelayMicros);
    return wireSize() >= kFlushAt || flushDeadline_->due();
}

void Line::outputWaitsFrom(int64_t now) {
    oldestOutputAt_ = now;
    flushDeadline_->arm(now + kOutputDelayMicros);
}

void Line::setDtr(bool on) {
    if (on == dtr_) return;
    dtr_ = on;
    if (on && !opened_) {
        opened_ = true;
        if (connected_) {
            if (!hungUp_) startSession();
        } else {
            answering_ = startAnswering();
        }
    }
    applyDtr(on);
}

bool Line::answerStep(int ms) {
    if (!answering_) return false;
    if (!dtr_ || signals::hangupRequested()) {
        answering_ = false;
        return false;
    }
    if (acceptCaller(ms) && answering_) {
        answering_ = false;
        connected_ = true;
        modemChanged();
        startSession();
    }
    return answering_;
}

void Line::applyDtr(bool on) {
    if (!on && connected_) hangUp();
}

void Line::setFormat(long baud, int dataBits, int parity, int stopBits) {
    if (baud > 0) baud_ = baud;
    format(baud, dataBits, parity, stopBits);
}

void Line::format(long, int, int, int) {}

double Line::readRate() const { return baud_ > 0 ? double(baud_) / 10 : kUnratedBytesPerSecond; }

void Line::refill() {
    const int64_t now = host_.nowMicros();
    if (allowanceAt_ >= 0 && now > allowanceAt_)
        allowance_ = std::min(kReadBurst, allowance_ + readRate() * double(now - allowanceAt_) / 1e6);
    allowanceAt_ = now;
}

bool Line::carrier() const { return connected_ && !hungUp_ && !signals::hangupRequested() && carrierDetect(); }

ModemInputs Line::modemInputs() const {
    ModemInputs m;
    m.dcd = carrier();
    m.dsr = connected_ && !hungUp_;
    m.cts = true;
    return m;
}

void Line::startSession() {
    if (telnet_) {
        settle();
        telnet_->start(output_);
        if (oldestOutputAt_ < 0) outputWaitsFrom(host_.nowMicros());
        flush();
    }
}

void Line::arrived(const uint8_t* data, size_t length) {
    std::string processed;
    const uint8_t* bytes = data;
    if (telnet_) {
        bool hadOutput = !outputEmpty();
        settle();  // the answers to the caller's negotiation follow what the program sent
        telnet_->receive(data, length, processed, output_);
        if (!hadOutput && !output_.empty()) outputWaitsFrom(host_.nowMicros());
        bytes = reinterpret_cast<const uint8_t*>(processed.data());
        length = processed.size();
    }
    if (utf8_) {
        std::string translated;
        utf8_->fromCaller(bytes, length, translated);
        input_.insert(input_.end(), translated.begin(), translated.end());
    } else {
        input_.insert(input_.end(), bytes, bytes + length);
    }
}

void Line::readInput() {
    uint8_t buffer[kReadChunk];
    const bool bounded = readsBounded();
    if (bounded) refill();
    for (int i = 0; i < kReadsPerPump && !readPaused() && !hungUp_; ++i) {
        // Telnet's answers to the caller's negotiation go on the output and count against
        // its bound: a read brings no more requests than there is room to answer.
        size_t size = telnet_ ? std::min(sizeof buffer, wireRoom()) : sizeof buffer;
        if (bounded) size = std::min(size, size_t(allowance_));
        if (size == 0) {
            if (bounded) {
                // Spent: the descriptor is left alone, and not watched, until the allowance
                // has grown by a twentieth of a second's worth (a byte at least).
                heldBack_ = true;
                const double wanted = std::max(1.0, readRate() / 20) - allowance_;
                heldUntil_ = host_.nowMicros() + std::max<int64_t>(1000, int64_t(wanted / readRate() * 1e6));
                allowanceDeadline_->arm(heldUntil_);
            }
            return;
        }
        size_t count = 0;
        Io io = readRaw(buffer, size, count);
        if (io == Io::Lost) {
            hangUp();
            return;
        }
        if (bounded) allowance_ -= double(count);
        if (count > 0) arrived(buffer, count);
        if (io == Io::Again || count < size) return;
    }
}

size_t Line::receive(uint8_t* out, size_t max) {
    size_t n = std::min(max, input_.size());
    std::copy_n(input_.begin(), n, out);
    input_.erase(input_.begin(), input_.begin() + std::ptrdiff_t(n));
    return n;
}

size_t Line::outputRoom() const {
    if (!carrier()) return 0;
    return wireSize() >= kOutputLimit ? 0 : kOutputLimit - wireSize();
}

size_t Line::send(const uint8_t* data, size_t length) { return carrier() ? queue(data, length) : 0; }

size_t Line::sendSent(const uint8_t* data, size_t length) {
    return connected_ && !hungUp_ ? queue(data, length) : 0;
}

size_t Line::queue(const uint8_t* data, size_t length) {
    if (wireRoom() == 0 && !writeOut()) hangUp();  // full: what can go now makes room
    size_t n = std::min(length, wireRoom());
    if (n == 0) return 0;
    if (outputEmpty()) outputWaitsFrom(host_.nowMicros());
    std::string translated;
    if (utf8_) {
        utf8_->toCaller(data, n, translated);
        data = reinterpret_cast<const uint8_t*>(translated.data());
    }
    size_t bytes = utf8_ ? translated.size() : n;
    if (telnet_) {
        staged_.append(reinterpret_cast<const char*>(data), bytes);
        stagedWire_ += bytes + size_t(std::count(data, data + bytes, kIac));
    } else {
        output_.append(reinterpret_cast<const char*>(data), bytes);
    }
    if (wireSize() >= kOutputLimit && !writeOut()) hangUp();
    return n;
}

void Line::settle() {
    if (staged_.empty()) return;
    telnet_->send(reinterpret_cast<const uint8_t*>(staged_.data()), staged_.size(), output_);
    staged_.clear();
    stagedWire_ = 0;
}

void Line::flush() {
    if (source_) source_->handOver();
    if (!writeOut()) hangUp();
}

bool Line::writeOut() {
    settle();
    if (outputHeld_) return true;
    size_t done = 0;
    Io io = Io::Done;
    while (done < output_.size() && connected_ && !hungUp_) {
        size_t count = 0;
        io = writeRaw(reinterpret_cast<const uint8_t*>(output_.data()) + done, output_.size() - done, count);
        done += count;
        if (io != Io::Done || count == 0) break;
    }
    output_.erase(0, done);
    if (outputEmpty())
        flushDeadline_->cancel();
    else if (done > 0)
        outputWaitsFrom(host_.nowMicros());
    return io != Io::Lost;
}

void Line::hangUp() {
    if (hungUp_) return;
    if (source_) source_->handOver();
    if (connected_) writeOut();  // what the door said last still goes, as far as it can
    hungUp_ = true;
    modemChanged();
    output_.clear();
    staged_.clear();
    stagedWire_ = 0;
    flushDeadline_->cancel();
    allowanceDeadline_->cancel();  // nothing is read any more
    disconnect();
}

void Line::close() {
    if (source_) source_->handOver();
    answering_ = false;
    if (!connected_ || hungUp_) return;
    // The door's last words: a short grace for a host that is slow to take them.
    for (int i = 0; i < kCloseDrainSteps && writeOut() && !output_.empty() && drainOnClose(); ++i)
        sleepMicros(kCloseDrainStepMicros);
}

std::unique_ptr<Line> makeLine(const LineConfig& config, LineHost& host) {
    using Kind = LineConfig::Kind;
    switch (config.kind) {
    case Kind::Stdio: return makeStdioLine(config, host);
    case Kind::Socket: return makeSocketLine(config, host);
    case Kind::Telnet: return makeTelnetServerLine(config, host);
    case Kind::Connect: return makeConnectLine(config, host);
    case Kind::Serial: return makeSerialDeviceLine(config, host);
    case Kind::Scripted: return makeScriptedLine(config, host);
    case Kind::Absent: break;
    }
    return nullptr;
}

}  // namespace host
