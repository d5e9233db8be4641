// The FOSSIL driver: int 14h functions on the callers' lines. Its waits are idle waits, so
// they cost no CPU and run on the virtual clock under test.
#include "pc/fossil.h"

#include <array>

#include "pc/caller_wait.h"
#include "pc/clock.h"
#include "pc/host/line.h"
#include "pc/interrupts.h"
#include "pc/service.h"

namespace pc::fossil {
namespace {

constexpr int kWaitMs = 5;
// JMP SHORT over the header; the signature at +6 and the highest function at +8; IRET.
constexpr uint8_t kEntryCode[] = {0xEB, 0x0A, 0x90, 0x90, 0x90, 0x90, 0x54, 0x19,
                                  kMaxFunction, 0x00, 0x00, 0x00, 0xCF};
// Rate codes in AL bits 7-5.
constexpr long kRates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

struct Port {
    bool active = false;
    uint8_t flowControl = 0;
};
std::array<Port, 4> g_ports;

host::Line* lineOf(const REGS& r) { return r.dx < 4 ? host::line(r.dx + 1) : nullptr; }

// AH line status (data ready, room to send, all sent), AL modem status (bit 3 always set,
// bit 7 carrier).
uint16_t status(const host::Line& line) {
    uint8_t ah = 0, al = 0x08;
    if (line.available() > 0) ah |= 0x01;
    if (line.outputRoom() > 0) ah |= 0x20;
    if (line.outputEmpty()) ah |= 0x40;
    if (line.carrier()) al |= 0x80;
    return uint16_t((ah << 8) | al);
}

void setRate(host::Line& line, uint8_t code) {
    static constexpr int kParity[4] = {0, 2, 0, 1};  // none, odd, none, even
    line.setFormat(kRates[code >> 5], (code & 0x03) + 5, kParity[(code >> 3) & 0x03], (code & 0x04) ? 2 : 1);
}

int64_t deadline() { return timebase::nowMicros() + int64_t(kTransmitTimeoutMs) * 1000; }

// 01h: waits for room; gives up on carrier loss or a caller who takes nothing for long.
void transmit(host::Line& line, REGS& r) {
    int64_t until = deadline();
    while (line.carrier()) {
        if (line.send(r.al())) {
            noteActivity();  // sending is progress, not an idle poll
            r.ax = status(line);
            return;
        }
        if (timebase::nowMicros() >= until) break;
        idleWait(kWaitMs);
    }
    r.ax = uint16_t(status(line) | 0x8000);
}

// 02h: waits for a byte; never past the carrier.
void receive(host::Line& line, REGS& r) {
    for (;;) {
        uint8_t b = 0;
        if (line.receive(&b, 1) == 1) {
            noteActivity();
            r.ax = b;
            return;
        }
        if (!line.carrier()) {
            r.ax = 0x8000;
            return;
        }
        idleWait(kWaitMs);
    }
}

void drainOutput(host::Line& line) {
    int64_t until = deadline();
    while (!line.outputEmpty() && line.carrier() && timebase::nowMicros() < until) {
        line.flush();
        if (!line.outputEmpty()) idleWait(kWaitMs);
    }
}

void service(REGS& r) {
    host::Line* line = lineOf(r);
    if (!line) return;  // no such port: nothing answers
    Port& port = g_ports[r.dx];
    switch (r.ah()) {
    case 0x00:
        setRate(*line, r.al());
        r.ax = status(*line);
        break;
    case 0x01:
        transmit(*line, r);
        break;
    case 0x02:
        receive(*line, r);
        break;
    case 0x03:
        r.ax = status(*line);
        if (line->available() > 0) noteActivity();
        else idlePoll();
        break;
    case 0x04:
        port.active = true;
        r.ax = kSignature;
        r.bx = uint16_t((kRevision << 8) | kMaxFunction);
        setLineDtr(*line, true);  // the port is opened: a server line waits for its caller
        break;
    case 0x05:
        port.active = false;  // DTR stays as it is
        break;
    case 0x06:
        setLineDtr(*line, r.al() != 0);
        break;
    case 0x08:
        drainOutput(*line);
        break;
    case 0x0A: {
        uint8_t scratch[256];
        while (line->receive(scratch, sizeof scratch) > 0) {
        }
        break;
    }
    case 0x0B:
        r.ax = line->send(r.al()) ? 1 : 0;
        break;
    case 0x0C:
        r.ax = line->peek() < 0 ? 0xFFFF : uint16_t(line->peek());
        break;
    case 0x0F:
        port.flowControl = r.al();
        break;
    default:  // functions this driver does not offer leave the registers alone
        break;
    }
}

}  // namespace

FarPtr install() {
    g_ports = {};
    FarPtr entry = installResident(service, kEntryCode);
    setvect(0x14, entry);
    return entry;
}

void shutdown() { g_ports = {}; }

}  // namespace pc::fossil
