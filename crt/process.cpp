/*
 * Gives the program the host's process id, name and process states, with the host's state enum
 * translated into crt's own.
 */
#include "crt/process.h"

#include "host/process_info.h"

namespace crt {

long processId() { return host::process::processId(); }

std::string hostName() { return host::process::hostName(); }

// Matched by name, so the two enums may differ in order; a value without a case ends as Unknown.
ProcessState processState(long pid) {
    switch (host::process::processState(pid)) {
    case host::process::ProcessState::Running: return ProcessState::Running;
    case host::process::ProcessState::Gone: return ProcessState::Gone;
    case host::process::ProcessState::Unknown: break;
    }
    return ProcessState::Unknown;
}

}  // namespace crt
