// The multitasker the machine runs under, as the configuration chooses: it answers the
// DESQview, Windows and OS/2 probes, and a released time slice becomes an idle wait.
#include "pc/multitasker.h"

#include "pc/boot_parts.h"
#include "pc/cpu.h"
#include "pc/service.h"

namespace pc {
namespace {

constexpr uint16_t kDesqviewVersion = 0x0234;  // 2.52: major in the high byte

bool isOs2(Multitasker m) { return m == Multitasker::OS2_20 || m == Multitasker::OS2_21; }

// int 2Fh: the Windows enhanced-mode installation check and the slice release (which OS/2
// DOS sessions offer too). Under plain DOS both fall through unanswered.
void int2F(REGS& r) {
    Multitasker m = multitasking::kind();
    if (r.ax == 0x1600 && m == Multitasker::Windows) {
        r.ax = 0x0A03;  // 3.10: major in AL, minor in AH
    } else if (r.ax == 0x1680 && (m == Multitasker::Windows || isOs2(m))) {
        multitasking::releaseSlice();
        r.setAL(0);
    }
}

// int 15h: DESQview's functions; the BIOS has no function 10h.
void int15(REGS& r) {
    if (multitasking::kind() == Multitasker::DESQview && r.ah() == 0x10) {
        switch (r.ax) {
        case 0x1000: multitasking::releaseSlice(); break;
        case 0x101A: case 0x1025: break;  // to DESQview's stack and back: nothing to switch
        case 0x1022: r.bx = kDesqviewVersion; break;
        default: break;
        }
        return;
    }
    r.setAH(0x86);  // function not supported
    r.setCarry(true);
}

}  // namespace

Multitasker multitasking::kind() { return config().multitasker; }

uint16_t multitasking::dosVersionAx() {
    switch (kind()) {
    case Multitasker::OS2_20: return 0x0014;
    case Multitasker::OS2_21: return 0x0A14;
    default: return 0x0005;
    }
}

bool multitasking::answerDesqviewProbe(REGS& r) {
    if (kind() != Multitasker::DESQview || r.ax != 0x2B01 || r.cx != 0x4445 || r.dx != 0x5351)
        return false;
    r.ax = kDesqviewVersion;
    return true;
}

// The host idles the program until something it could see changes.
void multitasking::releaseSlice() { idleWait(); }

void cpu::hltIdle(REGS& r) {
    if (multitasking::kind() == Multitasker::OS2_21 && r.ax == 1 && r.dx == 0) {
        multitasking::releaseSlice();
        return;
    }
    idleWait();  // HLT: until the next interrupt (or whatever else could change)
    r.ax ^= 0xCA35;
}

void parts::installMultitasker(const MachineConfig&) {
    setvect(0x2F, installResident(int2F));
    setvect(0x15, installResident(int15));
}

}  // namespace pc
