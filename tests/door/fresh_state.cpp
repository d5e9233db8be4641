/*
 * Boots a scripted machine on the virtual clock, resets the runtime and door kit, then empties the
 * output last.
 */
#include "support/fresh_state.h"

#include "door/tdoor/internal.h"
#include "host/console.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "crt/runtime.h"

void testsupport::FreshState() {
    pc::MachineConfig c;
    c.console = pc::ConsoleKind::Scripted;
    c.virtualClock = true;
    pc::boot(c);
    crt::resetRuntime();
    TDResetKit();
    pc::scriptedOutput().clear();
}
