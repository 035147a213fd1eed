#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/text/textapi.h"
#include "hv/comm/commapi.h"

#include <string>

namespace {

struct CommState {
    bool posted[COMM_CHANNELS] = {};
    std::u16string texts[COMM_CHANNELS];
};

CommState& State() {
    static CommState state;
    return state;
}

} // namespace

void CommCliPostCodedText(uint32_t channel, const char16_t* codedText) {
    ASSERTMSG(TextValidateCoded(codedText), "TextValidateCoded(codedText)");
    ASSERTMSG(channel < COMM_CHANNELS, "channel < CHAT_CHANNELS");
    State().texts[channel] = codedText;
    State().posted[channel] = true;
}

const char16_t* CommCliGetText(uint32_t channel) {
    ASSERTMSG(channel < COMM_CHANNELS, "channel < CHAT_CHANNELS");
    return State().posted[channel] ? State().texts[channel].c_str() : nullptr;
}

void CommCliClearTexts() {
    State() = CommState();
}

void CommCliReset() {}
