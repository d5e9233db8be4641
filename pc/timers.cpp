// The timer list's slots, and the deadlines it gives the host's back-ends.
#include "pc/timers.h"

#include <algorithm>

#include "pc/clock.h"

namespace pc {

// The slot is handed out as an index, since the vector may move its slots when it grows. A null
// `what` would leave the slot looking free, and a second timer could take it.
int TimerList::take(const char* what, TimerKind kind) {
    auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.what == nullptr; });
    if (free == slots_.end()) free = slots_.insert(slots_.end(), Slot{});
    *free = Slot{kNever, what, kind};
    return int(free - slots_.begin());
}

int64_t TimerList::earliest() const {
    return std::min(earliest(TimerKind::EndsSleep), earliest(TimerKind::EndsSleepLate));
}

// Free and cancelled slots need no test of their own: they hold kNever, which never replaces the
// result.
int64_t TimerList::earliest(TimerKind kind) const {
    int64_t at = kNever;
    for (const Slot& s : slots_)
        if (s.kind == kind && s.at < at) at = s.at;
    return at;
}

// Compares the text, not the pointer, so timers of several owners under one name count together.
int64_t TimerList::earliestOf(std::string_view what) const {
    int64_t at = kNever;
    for (const Slot& s : slots_)
        if (s.what && what == s.what && s.at < at) at = s.at;
    return at;
}

namespace {

class HostDeadline final : public host::Deadline {
public:
    // Any kind but EndsSleep becomes WhileRunning; a back-end cannot ask for EndsSleepLate.
    HostDeadline(TimerList& list, const char* what, host::DeadlineKind kind)
        : timer_(list, what, kind == host::DeadlineKind::EndsSleep ? TimerKind::EndsSleep : TimerKind::WhileRunning) {}
    void arm(int64_t at) override { timer_.arm(at); }
    void armIn(int64_t micros) override { timer_.arm(timebase::sinceStartMicros() + micros); }
    void cancel() override { timer_.cancel(); }
    bool armed() const override { return timer_.armed(); }
    bool due() const override { return timer_.armed() && timer_.due(timebase::sinceStartMicros()); }

private:
    Timer timer_;
};

}  // namespace

// The list must outlive the returned deadline, whose destructor frees its slot there.
std::unique_ptr<host::Deadline> hostDeadline(TimerList& list, const char* what, host::DeadlineKind kind) {
    return std::make_unique<HostDeadline>(list, what, kind);
}

}  // namespace pc
