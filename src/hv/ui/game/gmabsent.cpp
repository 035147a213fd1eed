#include "hv/ui/game/gmabsent.h"

std::vector<std::string>& GmAbsentCalls() {
    static std::vector<std::string> calls;
    return calls;
}

void GmAbsentRecord(const std::string& call) {
    GmAbsentCalls().push_back(call);
}

// Frame.

// Dialogs.

// Input.

// Events.

// Camera.

// Skill descriptions.
uint32_t GmChatIsLinkKeyDown() {
    GmAbsentRecord("GmChatIsLinkKeyDown()");
    return 0;
}
