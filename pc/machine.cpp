// The machine: its parts, boot, reset and shutdown.
#include "pc/machine.h"
#include "host/descriptors.h"

#include "pc/boot_parts.h"
#include "pc/cga_ports.h"
#include "pc/core.h"
#include "pc/dos_services.h"
#include "pc/fossil.h"
#include "pc/console_slot.h"
#include "host/hostfs.h"
#include "host/log_file.h"
#include "host/signals.h"
#include "pc/memory.h"
#include "pc/serial_ports.h"
#include "pc/video_bios.h"

namespace pc {
namespace {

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

MachineConfig bareConfig() {
    MachineConfig c;
    c.console = ConsoleKind::None;
    c.logFile.clear();  // console text goes nowhere
    return c;
}

}  // namespace

Machine* core::current = nullptr;

Machine::Machine(const MachineConfig& c) : config(c) { config.drives.try_emplace('C', std::string(1, '/')); }

// The devices go first (they leave the bus, the controllers and the service loop as they go),
// then the machine's own parts, in the reverse order of their declaration.
Machine::~Machine() {
    console.reset();
    fossil.reset();
    serial.reset();
    dos.reset();
    runtime.reset();
    host::fs::attach(nullptr);  // the drives go with the machine
    drives.reset();
    video.reset();
    adapter.reset();
    host::logfile::attach(nullptr);  // the log goes with the machine
}

void Machine::install() {
    if (config.virtualClock)
        timebase::useVirtual(config.clockStart);
    else
        timebase::useReal();
    host::signals::installHangup();
    pic.install(ports);
    interrupts.install();
    syncTimer();
    setUpBiosData(config);
    parts::installMultitasker(config);

    hostUp_ = true;
    parts::installVideo(config);
    parts::installKeyboard(config);
    parts::installDos(config);
    parts::installSerial(config);
    parts::installLog(config);
    parts::installConsole(config);
}

void Machine::shutdownHost() {
    if (!hostUp_) return;
    hostUp_ = false;
    parts::shutdownSerial();
    parts::shutdownConsole();
    host::logfile::finish();
}

// Current before its installation, which reaches it through the free functions.
Machine& core::powerOnBare() {
    current = new Machine(bareConfig());
    current->install();
    return *current;
}

namespace parts {
void recordLine(int com, const LineConfig& line) {
    if (com < 1 || com > 4) return;
    machine().config.com[size_t(com - 1)] = line;
    setUpSerialData(machine().config);
}
}  // namespace parts

void boot(const MachineConfig& config) {
    // The old machine goes whole, host side first; it stays current while it goes, for the
    // devices that leave it.
    if (Machine* old = core::current) {
        old->shutdownHost();
        delete old;
        core::current = nullptr;
    }
    std::vector<int> inherited = host::openDescriptors();  // before the machine opens its own
    core::current = new Machine(config);
    core::current->inheritedDescriptors = std::move(inherited);
    core::current->install();
}

void shutdownHost() { machine().shutdownHost(); }

const MachineConfig& config() { return machine().config; }

}  // namespace pc
