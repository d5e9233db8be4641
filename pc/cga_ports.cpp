// The display adapter's status and mode-control ports.
#include "pc/cga_ports.h"

#include <memory>

#include "pc/core.h"
#include "pc/ports.h"

namespace pc {

AdapterPorts::AdapterPorts(Adapter adapter, uint8_t modeControl)
    : mono_(adapter == Adapter::Mono), modeControl_(modeControl) {}

uint8_t AdapterPorts::portRead(uint16_t port) {
    // Only the low four bits are compared, so one test serves both adapters' bases. The
    // mode-control and colour-select registers don't read back: they give FFh.
    if ((port & 0x0F) != cga::kStatusPort) return 0xFF;
    uint32_t at = beam_;
    // The status belongs to the position before this step. The beam wraps after 3 * 262 = 786
    // reads.
    beam_ = (beam_ + 1) % (cga::kReadsPerLine * cga::kLinesPerFrame);
    uint8_t status = cga::colourStatusAt(at);
    if (!mono_) return uint8_t(cga::kStatusUnusedHigh | status);
    bool display = !(status & cga::kStatusRetrace);
    bool vertical = (at / cga::kReadsPerLine) >= cga::kVisibleLines;
    return uint8_t(cga::kMonoUnused | (display ? cga::kMonoVideo : cga::kMonoHorizontalRetrace) |
                   (vertical ? 0x00 : cga::kMonoNotVertical));
}

void AdapterPorts::portWrite(uint16_t port, uint8_t value) {
    switch (port & 0x0F) {
    case cga::kModeControlPort: modeControl_ = value; break;
    case cga::kColourSelectPort: colourSelect_ = value; break;
    default: break;
    }
}

}  // namespace pc

namespace pc::cga {

uint8_t colourStatusAt(uint32_t position) {
    position %= kReadsPerLine * kLinesPerFrame;
    uint32_t line = position / kReadsPerLine;
    if (line >= kVisibleLines) {
        bool sync = line >= kVerticalSyncFirst && line < kVerticalSyncFirst + kVerticalSyncLines;
        return uint8_t(kStatusRetrace | (sync ? kStatusVerticalRetrace : 0x00));
    }
    // The third read of each visible line, positions 2, 5, 8 and so on, is its retrace.
    return position % kReadsPerLine == kReadsPerLine - 1 ? kStatusRetrace : 0x00;
}

void install(Adapter adapter, uint8_t modeControl) {
    Machine& m = machine();
    // Must precede the assignment below, which destroys the old device whose raw pointer the ports
    // were claimed with.
    if (m.adapter) m.ports.release(m.adapter.get());
    m.adapter = std::make_unique<AdapterPorts>(adapter, modeControl);
    if (adapter == Adapter::VGA) return;  // the kit never needs them there
    uint16_t base = adapter == Adapter::Mono ? 0x3B8 : 0x3D8;
    m.ports.claim(base, uint16_t(base + 2), m.adapter.get());
}

void setModeControl(uint8_t value) {
    if (AdapterPorts* ports = machine().adapter.get()) ports->setModeControl(value);
}

uint8_t modeControl() {
    const AdapterPorts* ports = machine().adapter.get();
    // Before install() has run there is no device, and the BIOS's usual value stands in.
    return ports ? ports->modeControl() : kBiosModeControl;
}

}  // namespace pc::cga
