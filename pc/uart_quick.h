#pragma once
// The UART's registers that a polled transmitter asks about for every byte it sends (line
// status, modem status, modem control, the holding register), answered inline at the port
// bus. Only the plain case is answered here: an error bit to clear, a modem change to follow,
// a busy or paced transmitter, loopback or the divisor latch go to portRead and portWrite, so
// every answer is the one the full handler gives.
#include "pc/wait_point.h"
#include "host/line.h"
#include "pc/uart.h"

namespace pc {


inline int Uart::triggerLevel() const {
    static constexpr int kLevels[4] = {1, 4, 8, 14};
    return kLevels[(fcr_ & uartbits::kFcrTrigger) >> uartbits::kFcrTriggerShift];
}

inline uint8_t Uart::identification() const {
    using namespace uartbits;
    if ((ier_ & kIerLine) && overrun_) return kIirLineStatus;
    if ((ier_ & kIerReceive) && rx_.count >= (fifoMode() ? triggerLevel() : 1)) return kIirReceived;
    if ((ier_ & kIerReceive) && fifoMode() && timeoutPending_ && rx_.count > 0) return kIirTimeout;
    if ((ier_ & kIerThre) && threPending_) return kIirThre;
    if ((ier_ & kIerModem) && msrDeltas_) return kIirModemStatus;
    return kIirNone;
}

inline bool Uart::carrierSeen() {
    if (line_->modemStamp() != seenModem_) followModemInputs();
    return msrInputs_ & uartbits::kMsrDcd;
}

inline void Uart::updateInterrupt() {
    bool level = (mcr_ & uartbits::kMcrOut2) && !loopback() && identification() != uartbits::kIirNone;
    interrupt_.set(level);
}

// What a status read tells the idle watch: the program looked, and found news or nothing.
// Its own deadlines (the character time-out, a paced byte leaving) are timers of the list.
inline void Uart::statusLook(bool news) {
    if (news)
        machine_.idle.moved();
    else if (machine_.idle.looked(kNever))
        waitPoint(machine_, Wait::Idle);
}

inline void Uart::sendAtOnce(uint8_t value) {
    // Without a carrier nobody takes it: it is gone, as the modem drops it.
    if (line_ && carrierSeen()) outbox_[outboxLength_++] = value;
    if (ier_ & uartbits::kIerThre) threPending_ = true;
}

inline bool Uart::quickRead(uint16_t port, uint8_t& value) {
    using namespace uartbits;
    switch (port - base_) {
    case uartreg::kLsr:
        // An empty transmitter that sends at once, and no error bit to clear.
        if (overrun_ || tx_.count > 0 || pace_) return false;
        value = uint8_t(kLsrThre | kLsrTemt | (rx_.count > 0 ? kLsrDataReady : 0));
        statusLook(value & kLsrDataReady);
        return true;
    case uartreg::kMsr:
        // No delta bits to clear, and the inputs already follow the line.
        if (msrDeltas_ || (line_ && !loopback() && line_->modemStamp() != seenModem_)) return false;
        value = msrInputs_;
        statusLook(false);
        return true;
    case uartreg::kMcr:
        value = mcr_;
        return true;
    default:
        return false;
    }
}

inline bool Uart::quickWrite(uint16_t port, uint8_t value) {
    switch (port - base_) {
    case uartreg::kMcr:
        // Written with what it holds: changes nothing (the kit raises DTR, RTS and OUT2
        // again before every byte it sends).
        return uint8_t(value & uartbits::kMcrWritable) == mcr_;
    case uartreg::kData:
        // A byte for an empty transmitter that sends at once, with room in the outbox.
        if ((lcr_ & uartbits::kLcrDlab) || loopback() || !sendsAtOnce()) return false;
        threPending_ = false;
        // A program that sends is not idling, even when it also watches the tick counter for
        // its transmit time-out.
        machine_.idle.moved();
        sendAtOnce(value);
        updateInterrupt();
        return true;
    default:
        return false;
    }
}

}  // namespace pc
