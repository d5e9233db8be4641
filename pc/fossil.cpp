// The FOSSIL driver: int 14h functions on the callers' lines. Its waits are idle waits, so
// they cost no CPU and run on the virtual clock under test.
#include "pc/fossil.h"

#include <algorithm>
#include <array>
#include <deque>

#include "pc/caller_wait.h"
#include "pc/clock.h"
#include "pc/core.h"
#include "host/line.h"
#include "pc/interrupts.h"
#include "pc/service.h"

namespace pc::fossil {
namespace {

// JMP SHORT over the header; the signature at +6 and the highest function at +8; IRET.
constexpr uint8_t kEntryCode[] = {0xEB, 0x0A, 0x90, 0x90, 0x90, 0x90, 0x54, 0x19,
                                  kMaxFunction, 0x00, 0x00, 0x00, 0xCF};
// Rate codes in AL bits 7-5.
constexpr long kRates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
constexpr uint8_t kTransmitXonXoff = 0x01;  // function 0Fh, AL bit 0
constexpr uint8_t kXon = 0x11, kXoff = 0x13;

using Port = FossilDriver::Port;

host::Line* lineOf(const REGS& r) { return r.dx < 4 ? host::line(r.dx + 1) : nullptr; }

void hold(Port& port, host::Line& line, bool on) {
    if (on && !port.held) port.heldSince = timebase::sinceStartMicros();
    port.held = on;
    line.holdOutput(on);
}

// What has come from the caller goes into the driver's buffer while it has room; with XON/
// XOFF on transmit, those two hold and release the output and are not kept. A hold that
// has lasted its limit ends here too.
void takeIn(Port& port, host::Line& line) {
    const bool obey = port.flowControl & kTransmitXonXoff;
    uint8_t chunk[256];
    while (port.received.size() < size_t(kReceiveBuffer)) {
        size_t n = line.receive(chunk, std::min(sizeof chunk, size_t(kReceiveBuffer) - port.received.size()));
        if (n == 0) break;
        for (size_t i = 0; i < n; ++i) {
            if (obey && (chunk[i] == kXoff || chunk[i] == kXon)) hold(port, line, chunk[i] == kXoff);
            else port.received.push_back(chunk[i]);
        }
    }
    if (port.held && timebase::sinceStartMicros() - port.heldSince >= int64_t(kHoldLimitMs) * 1000) hold(port, line, false);
    if (port.stalled && line.outputEmpty()) port.stalled = false;
}

// AH line status (data ready, room to send, all sent), AL modem status (bit 3 always set,
// bit 7 carrier).
uint16_t status(const Port& port, const host::Line& line) {
    uint8_t ah = 0, al = 0x08;
    if (!port.received.empty()) ah |= 0x01;
    if (line.outputRoom() > 0) ah |= 0x20;
    if (line.outputEmpty()) ah |= 0x40;
    if (line.carrier()) al |= 0x80;
    return uint16_t((ah << 8) | al);
}

void setRate(host::Line& line, uint8_t code) {
    static constexpr int kParity[4] = {0, 2, 0, 1};  // none, odd, none, even
    line.setFormat(kRates[code >> 5], (code & 0x03) + 5, kParity[(code >> 3) & 0x03], (code & 0x04) ? 2 : 1);
}

int64_t deadline() { return timebase::sinceStartMicros() + int64_t(kTransmitTimeoutMs) * 1000; }

// Sleeps until `until` at the latest: room on the line, the caller's bytes (an XON) or the
// carrier's loss end the sleep sooner.
void waitTill(int64_t until) {
    int64_t left = until - timebase::sinceStartMicros();
    if (left > 0) idleWait(int((left + 999) / 1000));
}

// 01h: waits for room; gives up on carrier loss or a line that takes nothing for long, and
// after such a time-out does not wait again until the line has sent all it holds, so that
// a caller who never reads costs the program one time-out, not one per character.
void transmit(Port& port, host::Line& line, REGS& r) {
    int64_t until = deadline();
    while (line.carrier()) {
        if (line.send(r.al())) {
            noteActivity();  // sending is progress, not an idle poll
            r.ax = status(port, line);
            return;
        }
        if (port.stalled || timebase::sinceStartMicros() >= until) {
            port.stalled = true;
            break;
        }
        waitTill(until);
        takeIn(port, line);  // an XON may come while it waits
    }
    r.ax = uint16_t(status(port, line) | 0x8000);
}

// 02h: waits for a byte; never past the carrier.
void receive(Port& port, host::Line& line, REGS& r) {
    for (;;) {
        takeIn(port, line);
        if (!port.received.empty()) {
            noteActivity();
            r.ax = port.received.front();
            port.received.pop_front();
            return;
        }
        if (!line.carrier()) {
            r.ax = 0x8000;
            return;
        }
        idleWait();  // until the caller's bytes or the carrier's loss
    }
}

void drainOutput(Port& port, host::Line& line) {
    int64_t until = deadline();
    while (!line.outputEmpty() && line.carrier() && timebase::sinceStartMicros() < until) {
        line.flush();
        if (!line.outputEmpty()) waitTill(until);
        takeIn(port, line);
    }
}

void service(REGS& r) {
    host::Line* line = lineOf(r);
    if (!line) return;  // no such port: nothing answers
    Port& port = machine().fossil->ports[r.dx];
    takeIn(port, *line);
    switch (r.ah()) {
    case 0x00:
        setRate(*line, r.al());
        r.ax = status(port, *line);
        break;
    case 0x01:
        transmit(port, *line, r);
        break;
    case 0x02:
        receive(port, *line, r);
        break;
    case 0x03:
        r.ax = status(port, *line);
        if (!port.received.empty())
            noteActivity();
        else  // a hold of the caller's ends by itself at its limit
            idlePoll(port.held ? port.heldSince + int64_t(kHoldLimitMs) * 1000 : kNever);
        break;
    case 0x04:
        port.active = true;
        r.ax = kSignature;
        r.bx = uint16_t((kRevision << 8) | kMaxFunction);
        setLineDtr(*line, true);  // the port is opened: a server line waits for its caller
        break;
    case 0x05:
        port.active = false;  // DTR stays as it is
        hold(port, *line, false);
        port.flowControl = 0;
        break;
    case 0x06:
        setLineDtr(*line, r.al() != 0);
        break;
    case 0x08:
        drainOutput(port, *line);
        break;
    case 0x0A: {
        port.received.clear();
        uint8_t scratch[256];
        while (line->receive(scratch, sizeof scratch) > 0) {
        }
        break;
    }
    case 0x0B:
        r.ax = line->send(r.al()) ? 1 : 0;
        break;
    case 0x0C:
        r.ax = port.received.empty() ? 0xFFFF : port.received.front();
        break;
    case 0x0F:
        port.flowControl = r.al();
        if (!(port.flowControl & kTransmitXonXoff)) hold(port, *line, false);
        break;
    default:  // functions this driver does not offer leave the registers alone
        break;
    }
}

}  // namespace

FarPtr install() {
    machine().fossil = std::make_unique<FossilDriver>();
    FarPtr entry = installResident(service, kEntryCode);
    setvect(0x14, entry);
    return entry;
}

void shutdown() {
    for (int com = 1; com <= 4; ++com)
        if (host::Line* line = host::line(com)) line->holdOutput(false);
    if (FossilDriver* driver = machine().fossil.get()) *driver = FossilDriver{};
}

}  // namespace pc::fossil
