// Sounds played on an agent's view: each call is recorded (for tests), and the character's
// view plays the sound where it stands and keeps it following the character.
#include <string>

#include "hv/agentview/avapi.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avsound.h"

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
    IAgentView::CCharView* view = ManagerFindChar(agent);
    if (!view || !path)
        return;
    if (HSound sound = SoundPlayFollowing(path, flags, view->m_position))
        view->m_sounds.push_back(sound);
}
