/*
 * Keeps the latest chat line and its channel in one function-local record: adds are refused until
 * the log is started, and stopping it forgets the line.
 */
#include "hv/comm/commsocial.h"

#include "base/os/win32/exe/errdump/errapi.h"

#include <string>

namespace {

constexpr uint32_t CHANNEL_NOT_LOGGED = 7;

struct Social {
    bool logRunning = false;
    bool hasLine = false;
    std::u16string line;
    uint32_t channel = 0;
};

Social& S() {
    static Social s_social;
    return s_social;
}

} // namespace

void ChatLogStart() {
    S().logRunning = true;
}

void ChatLogStop() {
    S().logRunning = false;
    S().hasLine = false;
    S().line.clear();
}

bool ChatLogIsRunning() {
    return S().logRunning;
}

int ChatLogAdd(const char16_t* text, uint32_t channel) {
    ASSERTMSG(text, "text");
    if (!S().logRunning || channel == CHANNEL_NOT_LOGGED)
        return 0;
    S().line = text;
    S().channel = channel;
    S().hasLine = true;
    return 1;
}

const char16_t* ChatLogGetLast(uint32_t* channel) {
    if (!S().hasLine)
        return nullptr;
    if (channel)
        *channel = S().channel;
    // The pointer leads into the stored string, so the next ChatLogAdd or ChatLogStop can
    // invalidate it; copy the text to keep it longer.
    return S().line.c_str();
}

void ChatLogEnterGame() {}
void ChatLogLeaveGame() {}
void ChatEditRefresh() {}
