/*
 * Keeps one RunTimeState in the current machine's untyped slot, made on first use.
 */
#include "crt/state.h"

#include <memory>

#include "pc/core.h"

namespace crt {

RunTimeState& state() {
    std::shared_ptr<void>& slot = pc::machine().runtime;
    if (!slot) slot = std::make_shared<RunTimeState>();
    return *static_cast<RunTimeState*>(slot.get());
}

}  // namespace crt
