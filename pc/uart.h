#pragma once
// The 8250/16550 UART of a COM port, with the real part's register semantics: the divisor
// latch behind DLAB, IER, IIR with its priorities, FCR with 16-byte FIFOs and trigger
// levels, the character time-out, LSR, MSR with delta bits, MCR with OUT2 gating the
// interrupt line into the 8259, loopback and the scratch register. Bytes from the caller's
// line are moved in at service points, and only while the receiver has room: the line
// keeps the rest, so nothing is lost behind a slow reader.
#include <cstdint>

#include "pc/clock.h"
#include "host/line.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/service.h"
#include "pc/timers.h"
#include "pc/uart_registers.h"

namespace pc {

class Machine;


// The standard COM ports: base address and IRQ of COM1..COM4.
constexpr uint16_t kComBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kComIrq[4] = {4, 3, 4, 3};



class Uart final : public PortDevice, public HostPollable, public host::LineSource {
public:
    static constexpr int kFifoSize = 16;
    // The caller's bytes that may reach the receiver at once after a quiet spell of the line
    // (well under the door's receive ring of 1,024); the rest come at the line's rate.
    static constexpr int64_t kBurstBytes = 256;

    // `line` may be null (a port with nothing behind it: no carrier, output dropped).
    // `pace`: bytes leave at the programmed rate in machine time instead of at once.
    Uart(uint16_t base, int irq, host::Line* line, bool pace = false);
    ~Uart() override;
    Uart(const Uart&) = delete;
    Uart& operator=(const Uart&) = delete;

    uint8_t portRead(uint16_t port) override;
    void portWrite(uint16_t port, uint8_t value) override;
    // The plain cases of what a polled transmitter asks at every byte (pc/uart_quick.h): true
    // when answered, false when the register needs portRead or portWrite.
    [[gnu::always_inline]] inline bool quickRead(uint16_t port, uint8_t& value);
    [[gnu::always_inline]] inline bool quickWrite(uint16_t port, uint8_t value);

    // HostPollable: moves the caller's bytes into the receiver, output on to the line,
    // follows the modem-status inputs and the character time-out. Its deadlines are timers
    // of the machine's list: the character time-out, the next of the caller's bytes that the
    // line holds, the next paced byte to leave.
    void pollDescriptors(std::vector<int>& fds) const override;
    bool tellsWhen() const override { return true; }
    void beforeSleep() override;
    // The line holds bytes of the caller's that the receiver has room for.
    bool inputWaiting() const override { return nextReceiveMicros() <= timebase::sinceStartMicros(); }
    void pump() override;
    // LineSource: what has left the transmitter reaches the line, as much as it takes.
    void handOver() override;
    bool canAnswer() const override { return false; }

    uint16_t base() const { return base_; }
    int irq() const { return irq_; }
    uint16_t divisor() const { return divisor_; }
    // The level of the interrupt line as the 8259 sees it (cause pending AND OUT2).
    bool interruptLine() const { return interrupt_.high(); }
    int receiveCount() const { return rx_.count; }

private:
    struct Fifo {
        uint8_t bytes[kFifoSize] = {};
        int head = 0, count = 0;
        bool full(int limit) const { return count >= limit; }
        void push(uint8_t b) { bytes[(head + count++) % kFifoSize] = b; }
        uint8_t pop() {
            uint8_t b = bytes[head];
            head = (head + 1) % kFifoSize;
            --count;
            return b;
        }
        void clear() { head = count = 0; }
    };

    bool fifoMode() const { return fcr_ & uartbits::kFcrEnable; }
    bool loopback() const { return mcr_ & uartbits::kMcrLoop; }
    int receiveLimit() const { return fifoMode() ? kFifoSize : 1; }
    [[gnu::always_inline]] inline int triggerLevel() const;
    int64_t characterMicros() const;
    [[gnu::always_inline]] inline uint8_t identification() const;
    [[gnu::always_inline]] inline uint8_t lineStatus() const;
    [[gnu::always_inline]] inline void statusLook(bool news);
    void applyFormat();
    void writeMcr(uint8_t value);
    void writeFcr(uint8_t value);
    void transmit(uint8_t value);
    void moveTransmit();
    // Whether the modem's carrier is there, as the modem inputs last followed the line.
    [[gnu::always_inline]] inline bool carrierSeen();
    // An empty transmitter that is not paced sends a byte on at once, while the outbox has room:
    // its holding register is free again at once.
    bool sendsAtOnce() const { return tx_.count == 0 && !pace_ && outboxLength_ < outboxLimit_; }
    [[gnu::always_inline]] inline void sendAtOnce(uint8_t value);
    // The modem passes the caller's bytes only while DTR is raised; with the FOSSIL driver
    // in use this UART's DTR stays low and its line is left to the driver.
    bool takingFromLine() const { return line_ && !loopback() && (mcr_ & uartbits::kMcrDtr); }
    void receiveFromLine();
    // When the next of the caller's bytes that the line holds reaches the receiver, or kNever:
    // none waits, or the receiver has no room.
    int64_t nextReceiveMicros() const;
    void receiveByte(uint8_t value);
    void followModemInputs();
    // The character time-out, at a pump where its timer has come due.
    void checkTimeout(int64_t now);
    // The timers, as the receiver and the transmitter stand now.
    void armTimeout();
    void armReceive() { receiveTimer_.arm(nextReceiveMicros()); }
    void armTimers() {
        armTimeout();
        armReceive();
    }
    void armTransmit(int64_t now);
    [[gnu::always_inline]] inline void updateInterrupt();

    Machine& machine_;  // the machine it is plugged into
    uint16_t base_;
    int irq_;
    host::Line* line_;
    bool pace_;

    uint16_t divisor_ = 12;
    uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, fcr_ = 0, scratch_ = 0;
    Fifo rx_, tx_;
    bool overrun_ = false;
    bool threPending_ = false;    // the THRE cause (cleared by reading IIR or writing THR)
    bool timeoutPending_ = false;
    int quietPumps_ = 0;             // pumps that brought nothing while bytes waited
    uint8_t lastReceived_ = 0;
    int64_t lastReceiveActivity_ = 0;  // machine time of the last byte in or out of the FIFO
    int64_t receiveAt_ = INT64_MIN / 2;  // the earliest machine time of the next byte from the line
    int64_t nextTransmitAt_ = 0;       // pacing: when the next byte may leave
    uint8_t msrInputs_ = 0;            // bits 4-7 as last seen
    uint8_t msrDeltas_ = 0;            // bits 0-3
    uint32_t seenModem_ = 0;           // the line's modem stamp when they were followed
    // What has left the transmitter for the wire, handed to the line in bulk: at the pump,
    // before a sleep, when it is full and whenever the line's output is looked at.
    // It takes no more than the line had room for at the last hand-over: a caller who stops
    // reading fills the line, and then the transmitter stays busy.
    static constexpr size_t kOutbox = 4096;
    uint8_t outbox_[kOutbox];
    size_t outboxLength_ = 0;
    size_t outboxLimit_ = 0;
    bool handingOver_ = false;
    InterruptLine interrupt_;  // on the bus's line `irq_`, which another port may share
    bool inPump_ = false;
    Timer timeoutTimer_;   // the character time-out (see armTimeout)
    Timer receiveTimer_;   // the next of the caller's bytes that the line holds
    Timer transmitTimer_;  // pacing: the next byte leaves, the transmitter empties
};

// The UART of COM `com` (1..4), or null when the port is absent.
Uart* uart(int com);
// What a caller's line needs of the machine (for lines that tests make themselves).
host::LineHost& lineHost();

}  // namespace pc
