#pragma once
// The CGA's and the monochrome adapter's status and mode-control ports (3D8h-3DAh, 3B8h-3BAh).
// The status port follows a beam that moves on with every read, so programs that wait for a
// retrace see it come, quickly and always after the same number of reads.
#include <cstdint>

#include "pc/machine.h"
#include "pc/ports.h"

namespace pc {

// The adapter's registers. A VGA has them too, but the kit never needs its ports: there it
// keeps only the BIOS's mode-control value, and no port is claimed.
class AdapterPorts : public PortDevice {
public:
    AdapterPorts(Adapter adapter, uint8_t modeControl);
    uint8_t portRead(uint16_t port) override;
    void portWrite(uint16_t port, uint8_t value) override;
    uint8_t modeControl() const { return modeControl_; }
    void setModeControl(uint8_t v) { modeControl_ = v; }

private:
    bool mono_;
    uint8_t modeControl_;
    uint8_t colourSelect_ = 0x30;
    uint32_t beam_ = 0;
};

}  // namespace pc

namespace pc::cga {

// The adapter's registers, as offsets from its base (3D0h, or 3B0h for the monochrome one).
constexpr uint16_t kModeControlPort = 0x08, kColourSelectPort = 0x09, kStatusPort = 0x0A;
// Mode control: bit 3 leaves the picture on.
constexpr uint8_t kModeVideoEnable = 0x08;
// Colour status: bit 0 the display is off (a retrace), bit 3 vertical retrace; the top bits
// read 1. Monochrome status: bit 0 horizontal retrace, bit 3 the video signal, bit 7 low
// while the beam returns to the top, bits 4-6 read 1.
constexpr uint8_t kStatusRetrace = 0x01, kStatusVerticalRetrace = 0x08, kStatusUnusedHigh = 0xF0;
constexpr uint8_t kMonoHorizontalRetrace = 0x01, kMonoVideo = 0x08, kMonoNotVertical = 0x80,
                  kMonoUnused = 0x70;
// What the BIOS leaves in the mode-control register for an 80-column colour text mode.
constexpr uint8_t kBiosModeControl = 0x29;

// The machine's adapter registers; claims their ports (none for a VGA).
void install(Adapter adapter, uint8_t modeControl);
// The BIOS programs the mode-control register when it sets a mode.
void setModeControl(uint8_t value);
uint8_t modeControl();

// The colour status byte for the beam at `position` (reads since the frame started).
uint8_t colourStatusAt(uint32_t position);
constexpr uint32_t kReadsPerLine = 3;  // two in the display period, one in the retrace
constexpr uint32_t kLinesPerFrame = 262;
constexpr uint32_t kVisibleLines = 200;
constexpr uint32_t kVerticalSyncFirst = 224, kVerticalSyncLines = 16;

}  // namespace pc::cga
