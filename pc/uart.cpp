// The 8250/16550 UART model. Register handlers only change state and set the interrupt
// line; the 8259 latches its rising edge and the core delivers after the access returns.
#include "pc/uart.h"

#include <algorithm>
#include <cstring>

#include "pc/caller_wait.h"
#include "pc/clock.h"
#include "pc/core.h"
#include "host/line.h"
#include "pc/interrupts.h"
#include "pc/uart_quick.h"

namespace pc {
using namespace uartbits;

Uart::Uart(uint16_t base, int irq, host::Line* line, bool pace)
    : machine_(machine()),
      base_(base),
      irq_(irq),
      line_(line),
      pace_(pace),
      interrupt_(machine_.pic, irq),
      timeoutTimer_(machine_.timers, "a UART's character time-out"),
      receiveTimer_(machine_.timers, "a UART's next byte from the line"),
      transmitTimer_(machine_.timers, "a UART's next paced byte") {
    followModemInputs();
    msrDeltas_ = 0;  // the lines as they stand at power-on are no change
    lastReceiveActivity_ = timebase::sinceStartMicros();
    machine_.ports.claim(base_, uint16_t(base_ + 7), this, this);
    addPollable(this);
    if (line_) line_->setSource(this);
}

Uart::~Uart() {
    handOver();
    if (line_) line_->setSource(nullptr);
    removePollable(this);
    releasePorts(this);
}

int64_t Uart::characterMicros() const {
    int bits = 1 + ((lcr_ & kLcrWordLength) + 5) + ((lcr_ & kLcrParity) ? 1 : 0) + ((lcr_ & kLcrTwoStopBits) ? 2 : 1);
    int64_t divisor = divisor_ ? divisor_ : 0x10000;
    return std::max<int64_t>(1, bits * divisor * 1'000'000 / 115200);
}

uint8_t Uart::lineStatus() const {
    uint8_t lsr = 0;
    if (rx_.count > 0) lsr |= kLsrDataReady;
    if (overrun_) lsr |= kLsrOverrun;
    if (tx_.count == 0) {
        lsr |= kLsrThre;
        if (!pace_ || timebase::sinceStartMicros() >= nextTransmitAt_) lsr |= kLsrTemt;
    }
    return lsr;
}

// Bytes below the trigger level time out four character times after the receiver last moved
// (or sooner, at a pump that finds the burst over: see checkTimeout).
void Uart::armTimeout() {
    if (!fifoMode() || !(ier_ & kIerReceive) || timeoutPending_ || rx_.count == 0 || rx_.count >= triggerLevel())
        timeoutTimer_.cancel();
    else
        timeoutTimer_.arm(lastReceiveActivity_ + 4 * characterMicros());
}

// A paced byte leaves at its time, and the transmitter is empty once the last one has.
void Uart::armTransmit(int64_t now) {
    transmitTimer_.arm(tx_.count > 0 || nextTransmitAt_ > now ? nextTransmitAt_ : kNever);
}

uint8_t Uart::portRead(uint16_t port) {
    switch (port - base_) {
    case uartreg::kData: {
        if (lcr_ & kLcrDlab) return uint8_t(divisor_);
        if (rx_.count == 0) return lastReceived_;
        lastReceived_ = rx_.pop();
        timeoutPending_ = false;  // reading restarts the character timer
        quietPumps_ = 0;
        lastReceiveActivity_ = timebase::sinceStartMicros();
        noteActivity();
        // What the line still holds comes in once the access is done, while the program
        // is still reading: the caller sent it already.
        if (rx_.count == 0 && takingFromLine() && line_->available() > 0) requestLook();
        updateInterrupt();
        armTimers();
        return lastReceived_;
    }
    case uartreg::kIer:
        return (lcr_ & kLcrDlab) ? uint8_t(divisor_ >> 8) : ier_;
    case uartreg::kIir: {
        uint8_t id = identification();
        if (id == kIirThre) threPending_ = false;  // the THRE cause is cleared by being read
        updateInterrupt();
        statusLook(id != kIirNone);
        return uint8_t(id | (fifoMode() ? kIirFifosOn : 0x00));
    }
    case uartreg::kLcr:
        return lcr_;
    case uartreg::kMcr:
        return mcr_;
    case uartreg::kLsr: {
        if (tx_.count > 0) moveTransmit();
        uint8_t lsr = lineStatus();
        if (overrun_) {
            overrun_ = false;  // error bits are cleared by reading them
            updateInterrupt();
        }
        statusLook(lsr & (kLsrDataReady | kLsrOverrun));
        return lsr;
    }
    case uartreg::kMsr: {
        // The inputs follow the line when it reports a change; in loopback they follow the
        // modem-control register, when it is written.
        if (line_ && !loopback() && line_->modemStamp() != seenModem_) followModemInputs();
        uint8_t msr = uint8_t(msrInputs_ | msrDeltas_);
        statusLook(msrDeltas_ != 0);
        if (msrDeltas_) {
            msrDeltas_ = 0;
            updateInterrupt();
        }
        return msr;
    }
    default:
        return scratch_;
    }
}

void Uart::portWrite(uint16_t port, uint8_t value) {
    const int reg = port - base_;
    // A register written with what it holds already changes nothing (the kit raises DTR, RTS
    // and OUT2 again before every byte it sends).
    if ((reg == uartreg::kMcr && uint8_t(value & kMcrWritable) == mcr_) || (reg == uartreg::kLcr && value == lcr_) ||
        (reg == uartreg::kIer && !(lcr_ & kLcrDlab) && uint8_t(value & kIerWritable) == ier_) ||
        (reg == uartreg::kScratch && value == scratch_))
        return;
    switch (reg) {
    case uartreg::kData:
        if (lcr_ & kLcrDlab) divisor_ = uint16_t((divisor_ & 0xFF00) | value);
        else transmit(value);
        break;
    case uartreg::kIer:
        if (lcr_ & kLcrDlab) {
            divisor_ = uint16_t((divisor_ & 0x00FF) | (value << 8));
        } else {
            // Enabling the THRE interrupt with the transmitter empty raises it at once.
            if ((value & kIerThre) && !(ier_ & kIerThre) && tx_.count == 0) threPending_ = true;
            ier_ = uint8_t(value & kIerWritable);
        }
        break;
    case uartreg::kIir:
        writeFcr(value);
        break;
    case uartreg::kLcr:
        lcr_ = value;
        if (!(lcr_ & kLcrDlab)) applyFormat();
        break;
    case uartreg::kMcr:
        writeMcr(value);
        return;  // updates the interrupt itself; the line may be opened last
    case uartreg::kScratch:
        scratch_ = value;
        break;
    default:  // LSR and MSR: factory test registers, not modelled
        break;
    }
    updateInterrupt();
    armTimers();
}

void Uart::applyFormat() {
    if (!line_ || divisor_ == 0) return;
    int parity = (lcr_ & kLcrParity) ? ((lcr_ & kLcrEvenParity) ? 1 : 2) : 0;
    line_->setFormat(115200L / divisor_, (lcr_ & kLcrWordLength) + 5, parity, (lcr_ & kLcrTwoStopBits) ? 2 : 1);
}

void Uart::writeFcr(uint8_t value) {
    bool enable = value & kFcrEnable;
    if (enable != fifoMode()) {  // switching the FIFOs on or off empties them
        rx_.clear();
        tx_.clear();
        timeoutPending_ = false;
    }
    bool sending = tx_.count > 0;
    if (!enable) {
        fcr_ = 0;  // an 8250-mode write: the other bits mean nothing
    } else {
        if (value & kFcrClearReceive) {
            rx_.clear();
            timeoutPending_ = false;
        }
        if (value & kFcrClearTransmit) tx_.clear();
        fcr_ = uint8_t(value & (kFcrTrigger | kFcrEnable));
    }
    if (sending && tx_.count == 0 && (ier_ & kIerThre)) threPending_ = true;
}

void Uart::writeMcr(uint8_t value) {
    bool wasLoop = loopback();
    mcr_ = uint8_t(value & kMcrWritable);
    if (wasLoop != loopback() || loopback()) followModemInputs();
    updateInterrupt();
    // The modem-control outputs reach the line; in loopback they stay where they were.
    // DTR goes last: its first raise may wait for the caller.
    if (line_ && !loopback()) {
        line_->setRts(mcr_ & kMcrRts);
        bool dtr = mcr_ & kMcrDtr;
        if (dtr != line_->dtr()) {  // an unchanged DTR does nothing
            setLineDtr(*line_, dtr);
            // What the caller sent before the port was opened is there at the program's
            // first look.
            if (dtr && line_->available() > 0) requestLook();
        }
    }
    armTimers();
}

void Uart::transmit(uint8_t value) {
    threPending_ = false;
    // A program that sends is not idling, even when it also watches the tick counter for
    // its transmit time-out: output runs at memory speed, not a few bytes per idle wait.
    machine_.idle.moved();
    if (loopback()) {  // the byte comes straight back to the receiver
        receiveByte(value);
        lastReceiveActivity_ = timebase::sinceStartMicros();
        quietPumps_ = 0;
        if (ier_ & kIerThre) threPending_ = true;
        return;
    }
    if (sendsAtOnce()) {
        sendAtOnce(value);
        return;
    }
    if (tx_.count == 0 && pace_) {  // an idle transmitter starts with this byte
        int64_t now = timebase::sinceStartMicros();
        if (nextTransmitAt_ < now) nextTransmitAt_ = now;
    }
    if (tx_.count < (fifoMode() ? kFifoSize : 1)) tx_.push(value);
    moveTransmit();
}

// Bytes leave for the wire as the line takes them (at the programmed rate when pacing).
void Uart::moveTransmit() {
    if (tx_.count == 0 || loopback()) return;
    int64_t now = pace_ ? timebase::sinceStartMicros() : 0;
    while (tx_.count > 0) {
        if (pace_ && now < nextTransmitAt_) break;
        // Without a carrier nobody takes the byte: it is gone, as the modem drops it.
        if (line_ && carrierSeen()) {
            if (outboxLength_ >= outboxLimit_) handOver();
            if (outboxLength_ >= outboxLimit_) break;  // the line takes no more: the transmitter stays busy
            outbox_[outboxLength_++] = tx_.bytes[tx_.head];
        }
        tx_.pop();
        if (pace_) {
            nextTransmitAt_ += characterMicros();
            handOver();  // a paced byte is on the wire at its time
        }
    }
    if (pace_) armTransmit(now);
    if (tx_.count == 0 && (ier_ & kIerThre)) threPending_ = true;
}

void Uart::handOver() {
    if (!line_ || handingOver_) return;
    handingOver_ = true;
    if (outboxLength_ > 0) {
        size_t taken = line_->sendSent(outbox_, outboxLength_);
        if (taken == 0 && !line_->carrier()) taken = outboxLength_;  // the call is over: they are gone
        std::memmove(outbox_, outbox_ + taken, outboxLength_ - taken);
        outboxLength_ -= taken;
    }
    outboxLimit_ = std::min(kOutbox, outboxLength_ + line_->outputRoom());
    handingOver_ = false;
}

void Uart::receiveByte(uint8_t value) {
    if (rx_.count >= receiveLimit()) {  // only loopback can overrun: the line waits instead
        overrun_ = true;
        return;
    }
    rx_.push(value);
}

int64_t Uart::nextReceiveMicros() const {
    if (!takingFromLine() || rx_.count >= receiveLimit() || line_->available() == 0) return kNever;
    // A program that the receive interrupt serves learns of the FIFO's bytes when they reach
    // its trigger level (or time out): the bytes come when those that raise it are due, not
    // one wake-up a byte.
    if (fifoMode() && (ier_ & kIerReceive)) {
        const int64_t wanted = std::min<int64_t>(int64_t(line_->available()), triggerLevel() - rx_.count);
        if (wanted > 1) return receiveAt_ + (wanted - 1) * characterMicros();
    }
    return receiveAt_;
}

// The caller's bytes come down the wire at the line's rate. What the host has gathered while
// nobody looked comes at once, up to kBurstBytes (keys typed ahead, a short reply); beyond
// that a burst the host delivered at once (a paste, a flood) reaches the receiver a character
// time a byte, so that it cannot outrun a program that reads what arrives as a PC's would
// (the door's own receive ring would drop the excess).
void Uart::receiveFromLine() {
    if (!takingFromLine()) return;
    bool moved = false;
    const int64_t now = timebase::sinceStartMicros();
    const int64_t step = characterMicros();
    receiveAt_ = std::max(receiveAt_, now - (kBurstBytes - 1) * step);
    while (rx_.count < receiveLimit() && receiveAt_ <= now) {
        uint8_t b;
        if (line_->receive(&b, 1) != 1) break;
        rx_.push(b);
        receiveAt_ += step;
        moved = true;
    }
    if (moved) {
        lastReceiveActivity_ = timebase::sinceStartMicros();
        quietPumps_ = 0;
        timeoutPending_ = false;
    } else if (rx_.count > 0) {
        ++quietPumps_;
    }
}

// Bytes below the trigger level that have waited: at the first pump after the burst that
// brought them ended (a pump that brought nothing, the line holding no more: a caller's key
// waits for its echo no longer than that), or after four character times of machine time,
// which the timer ends a sleep for. A pump, not a deadline, sees that a burst is over.
void Uart::checkTimeout(int64_t now) {
    if (!fifoMode() || !(ier_ & kIerReceive) || timeoutPending_) return;
    if (rx_.count == 0 || rx_.count >= triggerLevel()) return;
    bool quiet = quietPumps_ > 0 && (!line_ || line_->available() == 0);
    if (quiet || now - lastReceiveActivity_ >= 4 * characterMicros()) timeoutPending_ = true;
}

void Uart::followModemInputs() {
    uint8_t inputs = 0;
    if (loopback()) {
        if (mcr_ & kMcrRts) inputs |= kMsrCts;
        if (mcr_ & kMcrDtr) inputs |= kMsrDsr;
        if (mcr_ & kMcrOut1) inputs |= kMsrRi;
        if (mcr_ & kMcrOut2) inputs |= kMsrDcd;
    } else if (line_) {
        seenModem_ = line_->modemStamp();
        host::ModemInputs m = line_->modemInputs();
        inputs = uint8_t((m.cts ? kMsrCts : 0) | (m.dsr ? kMsrDsr : 0) | (m.ri ? kMsrRi : 0) | (m.dcd ? kMsrDcd : 0));
    }
    uint8_t changed = uint8_t(inputs ^ msrInputs_);
    if (changed & kMsrCts) msrDeltas_ |= kMsrDeltaCts;
    if (changed & kMsrDsr) msrDeltas_ |= kMsrDeltaDsr;
    if ((changed & kMsrRi) && !(inputs & kMsrRi)) msrDeltas_ |= kMsrTrailingRi;
    if (changed & kMsrDcd) msrDeltas_ |= kMsrDeltaDcd;
    msrInputs_ = inputs;
}

void Uart::pollDescriptors(std::vector<int>&) const {}

void Uart::pump() {
    if (inPump_) return;
    inPump_ = true;
    if (line_ && line_->modemStamp() != seenModem_) followModemInputs();
    moveTransmit();
    if (pace_) armTransmit(timebase::sinceStartMicros());  // the transmitter may have emptied since
    handOver();
    receiveFromLine();
    checkTimeout(timebase::sinceStartMicros());
    updateInterrupt();
    armTimers();
    inPump_ = false;
}

void Uart::beforeSleep() {
    handOver();
    // As the receiver, the transmitter and the line stand when the sleep begins (a line
    // pumped after this UART may hold more of the caller's bytes by now).
    armTimers();
    if (pace_) armTransmit(timebase::sinceStartMicros());
}

}  // namespace pc
