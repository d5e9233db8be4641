// The display adapter's status and mode-control ports.
#include "pc/cga_ports.h"

#include <memory>

#include "pc/ports.h"

namespace pc::cga {
namespace {

class AdapterPorts : public PortDevice {
public:
    AdapterPorts(bool mono, uint8_t modeControl) : mono_(mono), modeControl_(modeControl) {}

    uint8_t portRead(uint16_t port) override {
        if ((port & 0x0F) != 0x0A) return 0xFF;
        uint32_t at = beam_;
        beam_ = (beam_ + 1) % (kReadsPerLine * kLinesPerFrame);
        uint8_t status = colourStatusAt(at);
        if (!mono_) return uint8_t(0xF0 | status);
        // Monochrome: bit 0 horizontal retrace, bit 3 the video signal (on during the
        // display period), bit 7 low while the beam returns to the top.
        bool display = !(status & 0x01);
        bool vertical = (at / kReadsPerLine) >= kVisibleLines;
        return uint8_t(0x70 | (display ? 0x08 : 0x01) | (vertical ? 0x00 : 0x80));
    }

    void portWrite(uint16_t port, uint8_t value) override {
        switch (port & 0x0F) {
        case 0x08: modeControl_ = value; break;
        case 0x09: colourSelect_ = value; break;
        default: break;
        }
    }

    uint8_t modeControl() const { return modeControl_; }
    void setModeControl(uint8_t v) { modeControl_ = v; }

private:
    bool mono_;
    uint8_t modeControl_;
    uint8_t colourSelect_ = 0x30;
    uint32_t beam_ = 0;
};

std::unique_ptr<AdapterPorts> g_ports;
uint8_t g_vgaModeControl = 0x29;  // a VGA keeps the value only in the BIOS's copy

}  // namespace

uint8_t colourStatusAt(uint32_t position) {
    position %= kReadsPerLine * kLinesPerFrame;
    uint32_t line = position / kReadsPerLine;
    if (line >= kVisibleLines) {
        bool sync = line >= kVerticalSyncFirst && line < kVerticalSyncFirst + kVerticalSyncLines;
        return uint8_t(0x01 | (sync ? 0x08 : 0x00));
    }
    return position % kReadsPerLine == kReadsPerLine - 1 ? 0x01 : 0x00;
}

void install(Adapter adapter, uint8_t modeControl) {
    uninstall();
    g_vgaModeControl = modeControl;
    if (adapter == Adapter::VGA) return;
    bool mono = adapter == Adapter::Mono;
    g_ports = std::make_unique<AdapterPorts>(mono, modeControl);
    uint16_t base = mono ? 0x3B8 : 0x3D8;
    claimPorts(base, uint16_t(base + 2), g_ports.get());
}

void uninstall() {
    if (!g_ports) return;
    releasePorts(g_ports.get());
    g_ports.reset();
}

void setModeControl(uint8_t value) {
    if (g_ports)
        g_ports->setModeControl(value);
    else
        g_vgaModeControl = value;
}

uint8_t modeControl() { return g_ports ? g_ports->modeControl() : g_vgaModeControl; }

}  // namespace pc::cga
