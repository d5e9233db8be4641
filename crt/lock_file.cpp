// The program's lock file, by its DOS name, held in the machine's table of held files.
#include "crt/lock_file.h"

#include "crt/files.h"
#include "host/lock_files.h"
#include "pc/core.h"

namespace crt {
namespace {

// The run time's face names the same states as the host's lock files, in the same order.
template <typename Ours, typename Host>
constexpr bool sameStates(std::initializer_list<std::pair<Ours, Host>> pairs) {
    for (const auto& [ours, host] : pairs)
        if (int(ours) != int(host)) return false;
    return true;
}
using S = LockFile::State;
using HS = host::fs::LockFile::State;
static_assert(sameStates<S, HS>({{S::Made, HS::Made}, {S::TakenOver, HS::TakenOver}, {S::Held, HS::Held},
                                 {S::Unheld, HS::Unheld}, {S::Unknown, HS::Unknown}, {S::Failed, HS::Failed}}));
static_assert(sameStates<LockState, host::fs::LockState>({{LockState::None, host::fs::LockState::None},
                                                          {LockState::Held, host::fs::LockState::Held},
                                                          {LockState::Unheld, host::fs::LockState::Unheld},
                                                          {LockState::Unknown, host::fs::LockState::Unknown}}));

}  // namespace

LockFile takeLockFile(const char* dosName, const std::string& bytes,
                      const std::function<bool(const std::string& found)>& takeOver) {
    host::fs::LockFile taken = host::fs::takeLockFile(pc::machine().heldFiles, hostPath(dosName), bytes, takeOver);
    LockFile r;
    r.state = static_cast<LockFile::State>(taken.state);
    r.handle = taken.handle;
    r.found = std::move(taken.found);
    r.error = taken.error;
    return r;
}

LockState lockFileState(const char* dosName, std::string& found) {
    return static_cast<LockState>(host::fs::lockFileState(hostPath(dosName), found));
}

}  // namespace crt
