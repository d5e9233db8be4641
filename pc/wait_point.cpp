// The wait point: what may happen where the program stands (pc/wait_point.h).
#include "pc/wait_point.h"

namespace pc {

void waitPoint(Machine& m, Wait what, int64_t deadline) {
    const bool inAccess = m.ports.insideAccess();
    switch (what) {
    case Wait::Look:
        if (inAccess) return m.service.lookAfterAccess();
        m.service.look(m);
        break;
    case Wait::Idle:
        if (inAccess) {
            m.service.idleDeferred = true;
            return;
        }
        m.idle.sleep(m, kNever);
        break;
    case Wait::Until:
        m.idle.sleep(m, deadline);
        break;
    }
    if (m.pic.latched && mayDeliver(m)) m.interrupts.deliverPending();
}

}  // namespace pc
