/*
 * Boots the machine with the tests' configuration, then resets the runtime.
 */
#include "support/fresh_state.h"

#include "machine_fixture.h"
#include "crt/runtime.h"

void testsupport::FreshState() {
    pc::boot(pctest::testConfig());
    crt::resetRuntime();
}
