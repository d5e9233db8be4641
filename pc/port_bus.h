#pragma once
// The I/O port bus. Devices claim their port ranges; an unclaimed port reads FFh. The ports of
// the PC's own devices (the ISA bus decodes ten address lines) have a slot each, so that an
// access costs an array look-up; a claim above them is kept in a short list. A slot of a
// UART's register also names the UART, so that the registers a polled transmitter asks for
// at every byte are answered inline (pc/uart_quick.h), without the device's dispatch.
#include <array>
#include <cstdint>
#include <vector>

#include "pc/ports.h"

namespace pc {

class Uart;

class PortBus {
public:
    static constexpr uint32_t kSlots = 0x400;

    struct Slot {
        PortDevice* device = nullptr;
        Uart* uart = nullptr;  // the device, when it is a UART
    };

    // `uart`: the same device, when it is a UART (its registers have an inline fast path).
    void claim(uint16_t first, uint16_t last, PortDevice* device, Uart* uart = nullptr) {
        recent_ = Recent{};
        for (uint32_t p = first; p <= last; ++p) {
            if (p < kSlots) {
                low_[p] = Slot{device, device ? uart : nullptr};
                continue;
            }
            std::erase_if(high_, [p](const High& h) { return h.port == p; });
            if (device) high_.push_back(High{uint16_t(p), device});
        }
    }
    void release(PortDevice* device) {
        recent_ = Recent{};
        for (Slot& slot : low_)
            if (slot.device == device) slot = Slot{};
        std::erase_if(high_, [device](const High& h) { return h.device == device; });
    }
    Slot slot(uint16_t port) const {
        if (port < kSlots) [[likely]]
            return low_[port];
        for (const High& h : high_)
            if (h.port == port) return Slot{h.device, nullptr};
        return Slot{};
    }
    // The slot of `port`, first among the registers of the UART used last: a program talks to
    // one UART at a time, and its eight registers then cost no look-up in the table.
    Slot uartFirst(uint16_t port) {
        if (recent_.uart && uint16_t(port - recent_.base) < 8) [[likely]]
            return Slot{recentDevice_, recent_.uart};
        Slot s = slot(port);
        if (s.uart) noteRecent(s);
        return s;
    }

    // Whether a device's register handler is running: whatever it reaches (a nested access,
    // the idle watch) delivers no interrupt and pumps no host until the access has returned.
    bool insideAccess() const { return depth_ > 0; }
    void enter() { ++depth_; }
    void leave() { --depth_; }

private:
    struct Recent {
        uint16_t base = 0;
        Uart* uart = nullptr;
    };
    // Remembers the UART of `s` once all its eight registers lead to it (pc/ports.cpp).
    void noteRecent(Slot s);

    struct High {
        uint16_t port;
        PortDevice* device;
    };
    Recent recent_;  // cleared by every claim and release
    PortDevice* recentDevice_ = nullptr;
    std::array<Slot, kSlots> low_{};
    std::vector<High> high_;
    int depth_ = 0;
};

}  // namespace pc
