// The vector table, routine entry points, the interrupt flag and hardware interrupt delivery.
#include "pc/interrupts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "pc/core.h"
#include "pc/wait_point.h"
#include "pc/ports.h"
#include "pc/service.h"
#include "pc/video_quick.h"

namespace pc {
namespace {

constexpr uint8_t kIret = 0xCF;
constexpr uint16_t kEntrySize = 16;

InterruptTable& table() { return machine().interrupts; }

// The table itself, not the tick counter: read in place, no clock read.
FarPtr readVector(const Machine& m, int intno) {
    const uint8_t* p = m.memory.bytes + (intno & 0xFF) * 4;
    return FarPtr{uint16_t(p[2] | (p[3] << 8)), uint16_t(p[0] | (p[1] << 8))};
}

void writeVector(int intno, FarPtr v) {
    uint16_t at = uint16_t((intno & 0xFF) * 4);
    poke(0, at, v.off);
    poke(0, uint16_t(at + 2), v.seg);
}

FarPtr readVector(int intno) { return readVector(machine(), intno); }

void addRoutine(uint32_t linear, ServiceRoutine routine) {
    InterruptTable& t = table();
    t.routines[linear] = std::move(routine);
    t.resolved.fill(InterruptTable::Resolved{});
}

// Finds the routine at a vector's new entry. Out of line, so that a call to an unchanged
// vector does not pay for the search's frame.
[[gnu::noinline]] void resolve(InterruptTable& t, InterruptTable::Resolved& r, uint32_t linear) {
    auto it = t.routines.find(linear);
    // Elements stay put when the table grows.
    ServiceRoutine* routine = it == t.routines.end() ? nullptr : &it->second;
    auto* plain = routine ? routine->target<InterruptTable::PlainRoutine>() : nullptr;
    r = InterruptTable::Resolved{linear, routine, plain ? *plain : nullptr};
}

// A routine that is not a plain function.
[[gnu::noinline]] void callRoutine(ServiceRoutine& routine, REGS& regs) { routine(regs); }

// Runs the routine at the vector's entry; an entry without one is a bare IRET. Inline: the
// cursor calls of every character shown come through here.
[[gnu::always_inline]] inline void dispatch(Machine& m, int intno, REGS& regs) {
    InterruptTable& t = m.interrupts;
    uint32_t linear = readVector(m, intno).linear();
    InterruptTable::Resolved& r = t.resolved[intno & 0xFF];
    if (r.linear != linear) [[unlikely]]
        resolve(t, r, linear);
    if (r.plain) [[likely]]
        r.plain(regs);
    else if (r.routine)
        callRoutine(*r.routine, regs);
}

// Marks a hardware interrupt in progress: the flag is clear while its handler runs, and both
// come back however the handler is left. (A handler left by the program's end never sent its
// end of interrupt: the end of the program tells the controller, InterruptTable::abandon.)
class Delivery {
public:
    explicit Delivery(InterruptTable& t, int irq) : t_(t) {
        t_.delivering = irq;
        t_.interruptFlag = false;
    }
    ~Delivery() {
        t_.delivering = -1;
        t_.interruptFlag = true;
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

private:
    InterruptTable& t_;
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
    Machine& m = machine();
    if (intno != 0x10 || !answerCursorInline(m, regs)) dispatch(m, intno, regs);
    m.service.point(m);
}

FarPtr getvect(int intno) { return readVector(intno); }

void setvect(int intno, FarPtr vector) { writeVector(intno, vector); }

void setvect(int intno, InterruptHandler handler) {
    if (!handler) {
        writeVector(intno, FarPtr{});
        return;
    }
    InterruptTable& t = table();
    auto found = t.programEntries.find(handler);
    FarPtr entry;
    if (found != t.programEntries.end()) {
        entry = found->second;
    } else {
        entry = allocate(t.nextProgramOff, layout::kProgramCodeSeg, kEntrySize);
        *MK_FP(entry.seg, entry.off) = kIret;
        addRoutine(entry.linear(), [handler](REGS&) { handler(); });
        t.programEntries[handler] = entry;
    }
    writeVector(intno, entry);
}

FarPtr installResident(ServiceRoutine routine, std::span<const uint8_t> code) {
    FarPtr entry = allocate(table().nextResidentOff, layout::kResidentSeg, code.size());
    uint8_t* at = MK_FP(entry.seg, entry.off);
    if (code.empty())
        *at = kIret;
    else
        std::memcpy(at, code.data(), code.size());
    if (routine) addRoutine(entry.linear(), std::move(routine));
    return entry;
}

void disable() { table().interruptFlag = false; }

void enable() {
    Machine& m = machine();
    m.interrupts.interruptFlag = true;
    m.service.point(m);  // inline: the kit's driver enables around every byte it sends
}

bool interruptsEnabled() { return table().interruptFlag; }

void InterruptTable::deliverPending() {
    InterruptController& controllers = machine().pic;
    int vector = 0, irq = 0;
    while (interruptFlag && delivering < 0 && controllers.take(vector, irq)) {
        Delivery delivery(*this, irq);
        REGS regs;
        dispatch(machine(), vector, regs);
    }
}

void InterruptTable::abandonDelivery() {
    if (delivering >= 0) machine().pic.forceEnd(delivering);
    delivering = -1;
    interruptFlag = true;
}

void InterruptTable::install() {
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
