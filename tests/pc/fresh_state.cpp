#include "support/fresh_state.h"

#include "machine_fixture.h"
#include "pc/runtime.h"

void testsupport::FreshState() {
    pc::boot(pctest::testConfig());
    pc::resetRuntime();
}
