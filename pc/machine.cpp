// Boot and shutdown of the machine.
#include "pc/machine.h"

#include "pc/boot_parts.h"
#include "pc/core.h"
#include "pc/interrupts.h"
#include "pc/memory.h"

namespace pc {
namespace {

MachineConfig g_config;
bool g_hostUp = false;

constexpr uint16_t kComBases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

// The serial ports' base addresses, and their count in the equipment word (bits 9 to 11).
void setUpSerialData(const MachineConfig& c) {
    int ports = 0;
    for (int i = 0; i < 4; ++i) {
        if (c.com[size_t(i)].kind == LineConfig::Kind::Absent) continue;
        poke(bda::kSeg, uint16_t(bda::kComBase + 2 * i), kComBases[i]);
        ++ports;
    }
    uint16_t equipment = peek(bda::kSeg, bda::kEquipment);
    poke(bda::kSeg, bda::kEquipment, uint16_t((equipment & ~0x0E00u) | unsigned(ports << 9)));
}

// The BIOS data area as the power-on self test leaves it.
void setUpBiosData(const MachineConfig& c) {
    // Equipment: disk drives present, one drive, the initial video mode; the serial ports.
    uint16_t video = c.adapter == Adapter::Mono ? 3 : c.adapter == Adapter::CGA ? 2 : 0;
    poke(bda::kSeg, bda::kEquipment, uint16_t(0x0001 | (video << 4)));
    setUpSerialData(c);
    poke(bda::kSeg, bda::kMemoryKb, 640);
    pokeb(bda::kSeg, bda::kVideoMode, uint8_t(c.initialVideoMode));
    poke(bda::kSeg, bda::kVideoColumns, 80);
    poke(bda::kSeg, bda::kCrtcBase, c.adapter == Adapter::Mono ? 0x3B4 : 0x3D4);
    poke(bda::kSeg, bda::kKbdHead, bda::kKbdBuffer);
    poke(bda::kSeg, bda::kKbdTail, bda::kKbdBuffer);
    poke(bda::kSeg, bda::kKbdStart, bda::kKbdBuffer);
    poke(bda::kSeg, bda::kKbdEnd, bda::kKbdBufferEnd);
}

}  // namespace

namespace parts {
void recordLine(int com, const LineConfig& line) {
    if (com < 1 || com > 4) return;
    g_config.com[size_t(com - 1)] = line;
    setUpSerialData(g_config);
}
}  // namespace parts

void boot(const MachineConfig& config) {
    if (g_hostUp) shutdownHost();
    parts::noteInheritedDescriptors();  // before the machine opens descriptors of its own
    g_config = config;
    g_config.drives.try_emplace('C', std::string(1, '/'));

    if (g_config.virtualClock)
        timebase::useVirtual(g_config.clockStart);
    else
        timebase::useReal();

    core::resetService();
    core::resetMemory();
    core::resetPorts();
    core::resetTimer();
    core::resetInterrupts();
    core::resetPic();
    setUpBiosData(g_config);
    core::installMultitasker(g_config);
    core::installHangupSignals();

    g_hostUp = true;
    parts::installVideo(g_config);
    parts::installKeyboard(g_config);
    parts::installDos(g_config);
    parts::installSerial(g_config);
    parts::installLog(g_config);
    parts::installConsole(g_config);
}

void shutdownHost() {
    if (!g_hostUp) return;
    g_hostUp = false;
    parts::shutdownSerial();
    parts::shutdownConsole();
}

const MachineConfig& config() { return g_config; }

}  // namespace pc
