// The vector table, routine entry points, the interrupt flag and hardware interrupt delivery.
#include "pc/interrupts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "pc/core.h"
#include "pc/ports.h"
#include "pc/service.h"

namespace pc {
namespace {

constexpr uint8_t kIret = 0xCF;
constexpr uint16_t kEntrySize = 16;

using PlainRoutine = void (*)(REGS&);

// What a vector pointed to when it was last called: an int86 to an unchanged vector finds
// its routine without a search, and a routine that is a plain function is called as one.
// No routine at all is an entry without one (a bare IRET).
struct Resolved {
    uint32_t linear = UINT32_MAX;
    ServiceRoutine* routine = nullptr;
    PlainRoutine plain = nullptr;
};

struct State {
    std::unordered_map<uint32_t, ServiceRoutine> routines;  // by linear entry address
    std::array<Resolved, 256> resolved{};  // by vector; emptied whenever a routine is added
    std::map<InterruptHandler, FarPtr> programEntries;
    uint32_t nextResidentOff = layout::kResidentFirstOff;
    uint32_t nextProgramOff = 0;
    bool interruptFlag = true;
    bool delivering = false;
};
State g;

void writeVector(int intno, FarPtr v) {
    uint16_t at = uint16_t((intno & 0xFF) * 4);
    poke(0, at, v.off);
    poke(0, uint16_t(at + 2), v.seg);
}

// The table itself, not the tick counter: read in place, no clock read.
FarPtr readVector(int intno) {
    const uint8_t* p = core::memoryBase + (intno & 0xFF) * 4;
    return FarPtr{uint16_t(p[2] | (p[3] << 8)), uint16_t(p[0] | (p[1] << 8))};
}

void addRoutine(uint32_t linear, ServiceRoutine routine) {
    g.routines[linear] = std::move(routine);
    g.resolved.fill(Resolved{});
}

// Runs the routine at the vector's entry; an entry without one is a bare IRET.
void dispatch(int intno, REGS& regs) {
    uint32_t linear = readVector(intno).linear();
    Resolved& r = g.resolved[intno & 0xFF];
    if (r.linear != linear) {
        auto it = g.routines.find(linear);
        // Elements stay put when the table grows.
        ServiceRoutine* routine = it == g.routines.end() ? nullptr : &it->second;
        PlainRoutine* plain = routine ? routine->target<PlainRoutine>() : nullptr;
        r = Resolved{linear, routine, plain ? *plain : nullptr};
    }
    if (r.plain)
        r.plain(regs);
    else if (r.routine)
        (*r.routine)(regs);
}

// Marks a hardware interrupt in progress: the flag is clear while its handler runs, and
// both come back however the handler is left. A handler left by the program's exit never
// sent its end of interrupt; the controller is told instead, so the exit steps still get
// interrupts.
class Delivery {
public:
    explicit Delivery(int irq) : irq_(irq), unwinding_(std::uncaught_exceptions()) {
        g.delivering = true;
        g.interruptFlag = false;
    }
    ~Delivery() {
        if (std::uncaught_exceptions() > unwinding_) core::picForceEndOfInterrupt(irq_);
        g.delivering = false;
        g.interruptFlag = true;
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

private:
    int irq_;
    int unwinding_;
};

void masterEoi(REGS&) { outportb(0x20, 0x20); }
void slaveEoi(REGS&) {
    outportb(0xA0, 0x20);
    outportb(0x20, 0x20);
}
// IRQ 9 is where the bus's IRQ 2 arrives: the BIOS ends it at the slave and passes it on
// to the IRQ 2 vector, whose routine ends it at the master.
void redirectIrq2(REGS& regs) {
    outportb(0xA0, 0x20);
    int86(irqVector(2), regs);
}

FarPtr allocate(uint32_t& next, uint16_t seg, size_t size) {
    uint32_t span = uint32_t(std::max<size_t>(size, 1) + kEntrySize - 1) / kEntrySize * kEntrySize;
    if (next + span > 0x10000) throw std::length_error("no room left for routine entry points");
    FarPtr at{seg, uint16_t(next)};
    next += span;
    return at;
}

}  // namespace

void int86(int intno, REGS& regs) {
    dispatch(intno, regs);
    servicePoint();
}

FarPtr getvect(int intno) { return readVector(intno); }

void setvect(int intno, FarPtr vector) { writeVector(intno, vector); }

void setvect(int intno, InterruptHandler handler) {
    if (!handler) {
        writeVector(intno, FarPtr{});
        return;
    }
    auto found = g.programEntries.find(handler);
    FarPtr entry;
    if (found != g.programEntries.end()) {
        entry = found->second;
    } else {
        entry = allocate(g.nextProgramOff, layout::kProgramCodeSeg, kEntrySize);
        *MK_FP(entry.seg, entry.off) = kIret;
        addRoutine(entry.linear(), [handler](REGS&) { handler(); });
        g.programEntries[handler] = entry;
    }
    writeVector(intno, entry);
}

FarPtr installResident(ServiceRoutine routine, std::span<const uint8_t> code) {
    FarPtr entry = allocate(g.nextResidentOff, layout::kResidentSeg, code.size());
    uint8_t* at = MK_FP(entry.seg, entry.off);
    if (code.empty())
        *at = kIret;
    else
        std::memcpy(at, code.data(), code.size());
    if (routine) addRoutine(entry.linear(), std::move(routine));
    return entry;
}

void disable() { g.interruptFlag = false; }

void enable() {
    g.interruptFlag = true;
    servicePoint();
}

bool interruptsEnabled() { return g.interruptFlag; }

namespace {

// Kept out of line: the test in deliverPending runs at every service point and should cost
// no more than its few comparisons.
[[gnu::noinline]] void deliverRequests() {
    int vector = 0, irq = 0;
    while (g.interruptFlag && !g.delivering && core::picTakeRequest(vector, irq)) {
        Delivery delivery(irq);
        REGS regs;
        dispatch(vector, regs);
    }
}

}  // namespace

void core::deliverPending() {
    if (g.delivering || !g.interruptFlag || !picAnyRequest() || insidePortAccess()) return;
    deliverRequests();
}

void core::restoreInterruptState() {
    g.delivering = false;
    g.interruptFlag = true;
}

void core::resetInterrupts() {
    g = State{};
    // Every vector starts at the BIOS's bare IRET; the hardware lines at routines that end
    // the interrupt at the controllers, as a BIOS's default handlers do.
    FarPtr iret = installResident(nullptr);
    for (int v = 0; v < 256; ++v) writeVector(v, iret);
    FarPtr master = installResident(masterEoi);
    FarPtr slave = installResident(slaveEoi);
    for (int irq = 0; irq < 8; ++irq) writeVector(irqVector(irq), master);
    for (int irq = 8; irq < 16; ++irq) writeVector(irqVector(irq), slave);
    writeVector(irqVector(9), installResident(redirectIrq2));
}

}  // namespace pc
