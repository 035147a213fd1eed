// Sounds on an agent's view are not built yet: the call is recorded and nothing plays.
#include <string>

#include "hv/agentview/avapi.h"

std::vector<std::u16string>& AvPlayAgentSoundCalls() {
    static std::vector<std::u16string> s_calls;
    return s_calls;
}

void AvPlayAgentSound(uint32_t agent, const char16_t* path, uint32_t flags) {
    const std::string head = std::to_string(agent) + ":";
    const std::string tail = ":" + std::to_string(flags);
    std::u16string call(head.begin(), head.end());
    call += path ? path : u"";
    call.append(tail.begin(), tail.end());
    AvPlayAgentSoundCalls().push_back(call);
}
