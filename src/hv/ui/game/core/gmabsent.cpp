/*
 * Appends each trade request as text, for example CharCliRequestTrade(12), to one list that is
 * built on first use and shared by all callers.
 */
#include "hv/ui/game/core/gmabsent.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/absent/uiabsent.h"

std::vector<std::string>& GmAbsentCalls() {
    static std::vector<std::string> calls;
    return calls;
}

void GmAbsentRecord(const std::string& call) {
    GmAbsentCalls().push_back(call);
}

// Game view II.

void CharCliRequestTrade(uint32_t agent) {
    GmAbsentRecord("CharCliRequestTrade(" + std::to_string(agent) + ")");
}
