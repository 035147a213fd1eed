// Chat lines in pieces: messages 92 append to the first text accumulator, 93-96 deliver it.
// The text comes from the server: an invalid coded text is logged and dropped, and every
// delivery empties the accumulator, delivered or not.
#include "base/rtl/log.h"
#include "engine/text/textapi.h"
#include "hv/char/chardata.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"

namespace {

constexpr uint32_t GRAMMAR_SLOT = 6;      // appearance slot that picks the marker
constexpr uint32_t GRAMMAR_TEXT_SET = 10; // marker text when the slot is non-zero
constexpr uint32_t GRAMMAR_TEXT_CLEAR = 11;

bool (*s_isIgnored)(const char16_t*) = nullptr;

bool Ignored(const char16_t* plainName) {
    return plainName && plainName[0] && s_isIgnored && s_isIgnored(plainName);
}

// The accumulated text, taken; empty when no piece came or the text does not validate.
std::u16string TakeText() {
    std::u16string text = std::move(CharCliCtx().accumText[0]);
    CharCliCtx().accumText[0].clear();
    if (text.empty())
        return text;
    if (!TextValidateCoded(text.c_str())) {
        LogMsgA(2, "Invalid coded string received from server");
        text.clear();
    }
    return text;
}

const char16_t* Resolved(const std::u16string& text) {
    return TextResolveParams(text.c_str(), TEXT_PARAM_REF1, TEXT_PARAM_REF1 + 2,
                             CharCliPlayerGetName);
}

// A player's line: false when its sender is refused or ignored.
bool PlayerMayChat(uint32_t player) {
    if (!player)
        return true;
    if (player & CHAR_CLASS_BASE_MASK) {
        LogMsgA(2, "Chat from player id %08x with class bits: dropped.", player);
        return false;
    }
    return !Ignored(CharCliPlayerGetPlainName(player));
}

} // namespace

void CharCliSetIgnoreCheck(bool (*isIgnored)(const char16_t* plainName)) {
    s_isIgnored = isIgnored;
}

void CharCliChatAppend(const char16_t* fragment) {
    CharCliCtx().accumText[0] += fragment ? fragment : u"";
}

void CharCliChatDeliverPlayer(uint32_t player, uint32_t channel) {
    const std::u16string text = TakeText();
    if (text.empty() || !PlayerMayChat(player))
        return;
    const char16_t* coded = Resolved(text);
    const uint32_t speaker = player ? player : CharCliCtx().controlledPlayerId;
    const std::vector<CharCliPlayer>& players = CharCliCtx().players;
    if (speaker < players.size()) {
        const uint32_t packed = players[speaker].appearance.words[3];
        const bool set = CharDataAppearanceUnpack(GRAMMAR_SLOT, packed) != 0;
        coded = TextAppend(coded, set ? GRAMMAR_TEXT_SET : GRAMMAR_TEXT_CLEAR);
    }
    const CharCliChatLine record = {channel, coded};
    CharCliBroadcast(UI_MSG_CHAT_LINE, &record);
}

void CharCliChatDeliverAgent(uint32_t agent, uint32_t channel, const char16_t* tag) {
    const std::u16string text = TakeText();
    if (text.empty())
        return;
    const CharCliChatAgentEvent record = {agent, Resolved(text), tag, channel, 0};
    CharCliBroadcast(UI_MSG_CHAR_CHAT_AGENT, &record);
}

void CharCliChatDeliverWhisper(uint32_t channel, const char16_t* name, const char16_t* tag) {
    const std::u16string text = TakeText();
    if (text.empty() || Ignored(name))
        return;
    const CharCliChatNamedEvent record = {name, Resolved(text), tag, channel};
    CharCliBroadcast(UI_MSG_CHAR_CHAT_NAMED, &record);
}

void CharCliChatDeliverPlayerAlt(uint32_t player, uint32_t channel) {
    const std::u16string text = TakeText();
    if (text.empty() || !PlayerMayChat(player))
        return;
    const CharCliChatPlayerEvent record = {player, Resolved(text), channel};
    CharCliBroadcast(UI_MSG_CHAR_CHAT_PLAYER, &record);
}
