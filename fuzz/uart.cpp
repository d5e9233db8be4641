// The UART model driven by any sequence of register reads and writes, interleaved with the
// caller's bytes arriving on its line, the modem lines changing and machine time passing.
// A fresh UART (COM1: 3F8h, IRQ 4) and scripted line serve each input. The first byte sets
// the line: bit 0 telnet processing, bit 1 output paced at the programmed rate. Then each
// step is one byte (low 3 bits: the action, the rest: its register or count) and, for a
// write, a value byte.
//
// Throughout: no crash; the receive FIFO holds at most 16 bytes (1 in 8250 mode); IIR reads
// show one of the causes a 16550 has, with the FIFO bits as FCR set them; LSR reads show
// data ready exactly when bytes wait; the interrupt line is only up with OUT2 set and not
// in loopback. The bytes the program reads come in the caller's order, and the bytes the
// caller gets come in the program's.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "host/line.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/service.h"
#include "pc/uart.h"

namespace {

constexpr uint16_t kBase = 0x3F8;

// Whether `part` is a subsequence of `whole` (the line or the program may drop bytes, but
// never reorder or invent them).
bool InOrder(const std::string& part, const std::string& whole) {
    size_t at = 0;
    for (char c : part) {
        at = whole.find(c, at);
        if (at == std::string::npos) return false;
        ++at;
    }
    return true;
}

struct Shadow {
    bool fifo = false;
    uint8_t mcr = 0, lcr = 0;
    bool everLoopback = false;
    std::string fed, read, written;
};

void CheckIir(uint8_t v, const Shadow& s) {
    const uint8_t cause = v & 0x0F;
    FUZZ_CHECK_MSG(cause == 0x01 || cause == 0x06 || cause == 0x04 || cause == 0x0C || cause == 0x02 ||
                       cause == 0x00,
                   std::to_string(v));
    FUZZ_CHECK((v & 0x30) == 0);
    FUZZ_CHECK((v & 0xC0) == (s.fifo ? 0xC0 : 0x00));
    if (!s.fifo) FUZZ_CHECK(cause != 0x0C);
}

// Data ready as the receiver stood at the read. The host side may move bytes in around the
// access (a status poll can be an idle wait), never out.
void CheckLsr(uint8_t v, int rxBefore, int rxAfter) {
    if (v & 0x01) FUZZ_CHECK(rxAfter > 0);
    else FUZZ_CHECK(rxBefore == 0);
    FUZZ_CHECK((v & 0x9C) == 0);
    if (v & 0x40) FUZZ_CHECK(v & 0x20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BootOnce();
    if (size == 0) return 0;
    pc::LineConfig config;
    config.kind = pc::LineConfig::Kind::Scripted;
    config.telnet = data[0] & 1;
    config.pace = data[0] & 2;
    auto line = std::make_unique<host::ScriptedLine>(config, pc::lineHost());
    pc::addPollable(line.get());
    auto uart = std::make_unique<pc::Uart>(kBase, 4, line.get(), config.pace);
    Shadow s;

    size_t i = 1;
    while (i < size) {
        const uint8_t step = data[i++];
        const int reg = (step >> 3) & 7;
        switch (step & 7) {
        case 0: {  // register read
            const int rxBefore = uart->receiveCount();
            const uint8_t v = pc::inportb(uint16_t(kBase + reg));
            if (reg == 2) CheckIir(v, s);
            if (reg == 5) CheckLsr(v, rxBefore, uart->receiveCount());
            if (reg == 0 && !(s.lcr & 0x80) && rxBefore > 0) s.read += char(v);
            break;
        }
        case 1: {  // register write
            if (i >= size) break;
            const uint8_t v = data[i++];
            if (reg == 2) s.fifo = v & 1;
            if (reg == 3) s.lcr = v;
            if (reg == 4) {
                s.mcr = v & 0x1F;
                if (v & 0x10) s.everLoopback = true;
            }
            if (reg == 0 && !(s.lcr & 0x80) && !(s.mcr & 0x10)) s.written += char(v);
            pc::outportb(uint16_t(kBase + reg), v);
            break;
        }
        case 2: {  // the caller's bytes arrive
            const size_t n = std::min<size_t>(size - i, size_t(step >> 3) + 1);
            const std::string bytes(reinterpret_cast<const char*>(data + i), n);
            line->feed(bytes);
            s.fed += bytes;
            i += n;
            break;
        }
        case 3:  // the host side moves
            line->pump();
            uart->pump();
            break;
        case 4:  // machine time passes
            pc::timebase::advanceMicros(int64_t(step >> 3) * 97);
            pc::servicePoint();
            break;
        case 5:  // the modem lines change
            line->setCarrier(step & 0x08);
            line->setCts(step & 0x10);
            line->setRing(step & 0x20);
            break;
        case 6:  // the caller stops or resumes reading
            line->stopReading(step & 0x08);
            break;
        default: {  // a register read straight from the device, no service point around it
            const int rxBefore = uart->receiveCount();
            const uint8_t v = uart->portRead(uint16_t(kBase + reg));
            if (reg == 2) CheckIir(v, s);
            if (reg == 5) CheckLsr(v, rxBefore, uart->receiveCount());
            break;
        }
        }
        FUZZ_CHECK(uart->receiveCount() >= 0 && uart->receiveCount() <= pc::Uart::kFifoSize);
        if (!s.fifo) FUZZ_CHECK(uart->receiveCount() <= 1);
        if (uart->interruptLine()) FUZZ_CHECK((s.mcr & 0x08) && !(s.mcr & 0x10));
    }

    if (!s.everLoopback) FUZZ_CHECK(InOrder(s.read, s.fed));
    if (!config.telnet) {
        line->stopReading(false);
        FUZZ_CHECK(InOrder(line->sent(), s.written));
    }
    uart.reset();
    pc::removePollable(line.get());
    line->close();
    return 0;
}
