// The note of how the call ended.
#include <string>

#include "door/tdoor.h"

namespace {
TDEnd g_reason = TDEnd::None;
std::string g_detail;
}  // namespace

void TDNoteEnd(TDEnd how, const char* detail) {
    // The first way out is the one that counts: a hang-up while the clean-up shows the top
    // ten does not change how the session ended.
    if (g_reason != TDEnd::None) return;
    g_reason = how;
    g_detail = detail ? detail : "";
}

TDEnd TDEndReason() { return g_reason; }

const char* TDEndDetail() { return g_detail.c_str(); }

void TDClearEnd() {
    g_reason = TDEnd::None;
    g_detail.clear();
}
