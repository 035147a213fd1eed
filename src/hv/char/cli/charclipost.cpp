// Relays of what the server sends for the interface: notices, hints, rewards, dialog text
// built from pieces, integer lists handed over whole, minimap strokes and pings, the effect
// list, file requests and the account-name record. Most of it is broadcast as it came; what
// the server must keep (equal list counts, hint ids of its own range) is checked here,
// logged and dropped when broken, so server data never stops the client.
#include <algorithm>

#include "base/rtl/log.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliservices.h"
#include "hv/download/downloadapi.h"

namespace {

constexpr uint32_t REQUEST_FILE_FLAGS = 0x14;
constexpr uint32_t HINT_ID_BIT_CLIENT = 0x10000000;
constexpr uint32_t REWARD_ENTRY_KIND = 4;
constexpr uint32_t CINEMATIC_KINDS = 6;
constexpr float PROGRESS_STEP = 5.0f;

// The record is read through a plain pointer and most callers build it on their own stack, so
// nobody may keep that pointer after the broadcast has returned.
void Post(uint32_t msg, const void* record) {
    CharCliBroadcast(msg, record);
}

// Here the parameter itself travels in the pointer's place: the receiver must take it as the value
// and not read a record through it.
void PostParameter(uint32_t msg, uintptr_t parameter) {
    CharCliBroadcast(msg, reinterpret_cast<const void*>(parameter));
}

// One reward entry {4, first, third, second}, or none when all three are 0.
void PostReward(uint32_t msg, uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t entry[4] = {REWARD_ENTRY_KIND, a, c, b};
    const bool none = !a && !b && !c;
    // With nothing to give, the count is 0 and the entry pointer null, so a reader can go by
    // either. Amounts 100, 7 and 30 give one entry {4, 100, 30, 7}.
    const CharCliRewardEvent record = {0, none ? 0u : 1u, none ? nullptr : entry};
    Post(msg, &record);
}

// Folds null and empty text into null, so the receiver has one case to test for a missing text.
const char16_t* TextOrNull(const char16_t* text) {
    return text && text[0] ? text : nullptr;
}

} // namespace

// Returns a pointer into the context, or null before a record exists. The name pointer is taken
// afresh on each call, because assigning acctName may move its characters; a caller should ask
// again after a name change and not keep the old pointer.
const CharCliAccountNameData* CharCliGetAccountNameData() {
    CharCliContext& context = CharCliCtx();
    if (!context.hasAcctName)
        return nullptr;
    context.acctNameData.name = context.acctName.c_str();
    return &context.acctNameData;
}

void CharCliAcctNameDataCreate(const char16_t* name, const uint32_t values[6]) {
    CharCliContext& context = CharCliCtx();
    // A second record from the server replaces the first and is announced as new.
    if (context.hasAcctName)
        LogMsgA(2, "AcctNameDataCreate: the account-name record exists; replaced.");
    // The flag has to be set before the post below, since the getter that supplies the record
    // returns null without it.
    context.hasAcctName = true;
    context.acctName = name ? name : u"";
    std::copy(values, values + 6, context.acctNameData.numbers);
    Post(UI_MSG_CHAR_ACCT_NAME_CREATE, CharCliGetAccountNameData());
}

// Changes the name alone; the six numbers stay as they were and go out again in the same record. A
// null name is stored as empty text.
void CharCliAcctNameDataSetName(const char16_t* name) {
    CharCliContext& context = CharCliCtx();
    if (!context.hasAcctName) {
        LogMsgA(2, "AcctNameDataSetName: no account-name record; ignored.");
        return;
    }
    context.acctName = name ? name : u"";
    Post(UI_MSG_CHAR_ACCT_NAME_SET, CharCliGetAccountNameData());
}

// Counterpart of the name setter: replaces all six numbers and keeps the name. The caller must
// supply six readable words.
void CharCliAcctNameDataUpdate(const uint32_t values[6]) {
    CharCliContext& context = CharCliCtx();
    if (!context.hasAcctName) {
        LogMsgA(2, "AcctNameDataUpdate: no account-name record; ignored.");
        return;
    }
    std::copy(values, values + 6, context.acctNameData.numbers);
    Post(UI_MSG_CHAR_ACCT_NAME_UPDATE, CharCliGetAccountNameData());
}

void CharCliPostServerMessage(uint32_t agent, const char16_t* name, uint32_t kind,
                              const char16_t* text) {
    const CharCliServerMessageEvent record = {agent, name, text, 0, kind};
    Post(UI_MSG_CHAR_SERVER_MESSAGE, &record);
}

void CharCliPostSpeech(uint32_t agent, const char16_t* text) {
    const CharCliSpeechEvent record = {agent, text, {}};
    Post(UI_MSG_CHAR_SPEECH, &record);
}

// The text pointer itself is the message parameter, not the address of a record that holds it.
void CharCliPostServerText(const char16_t* text) {
    PostParameter(UI_MSG_CHAR_SERVER_TEXT, uintptr_t(text));
}

void CharCliPostServerLabel(const char16_t* tag, const char16_t* text, uint32_t kind,
                            uint32_t colour) {
    const CharCliServerLabelEvent record = {TextOrNull(tag), TextOrNull(text), kind, -1.0f, colour};
    Post(UI_MSG_MISSION_NOTICE, &record);
}

void CharCliPostValuePair(float a, float b) {
    const float record[2] = {a, b};
    Post(UI_MSG_CHAR_VALUE_PAIR, record);
}

void CharCliPostValueTriple(float a, float b, uint32_t value) {
    const CharCliValueTripleEvent record = {a, b, value};
    Post(UI_MSG_CHAR_VALUE_TRIPLE, &record);
}

void CharCliPostValuePos(float a, float b, const CharCliMapPos& position) {
    const CharCliValuePosEvent record = {a, b, position.x, position.y, position.plane, 0};
    Post(UI_MSG_CHAR_VALUE_POS, &record);
}

void CharCliPostQuestReward(uint32_t a, uint32_t b, uint32_t c) {
    PostReward(UI_MSG_CHAR_COMPLETION_REWARD, a, b, c);
}

void CharCliPostQuestRewardAlt(uint32_t a, uint32_t b, uint32_t c) {
    PostReward(UI_MSG_CHAR_COMPLETION_REWARD_ALT, a, b, c);
}

void CharCliPostMissionCompletion(const uint32_t words[5]) {
    // The entry takes its words out of order, and the last two fields keep only the low two bits
    // of words 1 and 0. For {5, 2, 100, 7, 30} the entry is {4, 100, 30, 7} and those fields are 2
    // and 1.
    const uint32_t entry[4] = {REWARD_ENTRY_KIND, words[2], words[4], words[3]};
    const bool none = !words[2] && !words[4];
    const CharCliMissionCompletionEvent record = {0, none ? 0u : 1u, none ? nullptr : entry,
                                                  words[1] & 3, words[0] & 3};
    Post(UI_MSG_CHAR_COMPLETION_MISSION, &record);
}

void CharCliPostRewardList(uint32_t value, const char16_t* text) {
    std::vector<CharCliReward>& rewards = CharCliCtx().accumRewards;
    // The record points straight into the accumulated vector, without a copy, so the list can be
    // emptied only after the post.
    const CharCliRewardListEvent record = {text, uint32_t(rewards.size()),
                                           rewards.empty() ? nullptr : rewards.data(), value};
    Post(UI_MSG_CHAR_COMPLETION_TEXT, &record);
    // Swapping with an empty temporary drops the entries and also releases their storage, which
    // clear() would keep. The next CharCliRewardListAppend starts a new list.
    std::vector<CharCliReward>().swap(rewards);
}

void CharCliRewardListAppend(uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
    CharCliCtx().accumRewards.push_back({kind, a, b, c, {}});
}

void CharCliTextListAdd(const char16_t* text, uint32_t value) {
    std::vector<CharCliTextEntry>& list = CharCliCtx().textList;
    list.push_back({value, text ? text : u""});
    // The event uses the stored copy, so a null text reaches the receiver as an empty string. The
    // pointer holds only until the list changes, since growing the vector may move its entries.
    const CharCliTextListEvent record = {list.back().text.c_str(), value};
    Post(UI_MSG_CHAR_TEXT_LIST_ADD, &record);
}

void CharCliTextListClear() {
    // Emptied before the post, so a receiver that enumerates the list in response finds nothing.
    CharCliCtx().textList.clear();
    Post(UI_MSG_CHAR_TEXT_LIST_CLEAR, nullptr);
}

// The caller starts the iterator at 0 and calls until false. With two entries the calls return
// true, true, false and leave the iterator at 1, 2 and 2. At the end both outputs are reset, and a
// text pointer handed out earlier is valid only while the list is unchanged.
bool CharCliTextListEnum(uint32_t* iterator, const char16_t** text, uint32_t* value) {
    const std::vector<CharCliTextEntry>& list = CharCliCtx().textList;
    if (*iterator >= list.size()) {
        *text = nullptr;
        *value = 0;
        return false;
    }
    *text = list[*iterator].text.c_str();
    *value = list[*iterator].value;
    ++*iterator;
    return true;
}

void CharCliRequestFile(uint32_t fileId) {
    std::vector<uint32_t>& requested = CharCliCtx().requestedFiles;
    // The list is kept sorted so that the binary search works, and lower_bound also gives the
    // place to insert. With {3, 9} held, a request for 5 goes in between them and is downloaded,
    // while a request for 9 returns without a second download.
    auto at = std::lower_bound(requested.begin(), requested.end(), fileId);
    if (at != requested.end() && *at == fileId)
        return;
    requested.insert(at, fileId);
    DownloadRequestFiles(1, &fileId, REQUEST_FILE_FLAGS);
}

void CharCliPostProgress(uint32_t value, uint32_t value2) {
    // The cast comes before the division to keep the fraction: a value of 7 is sent as 1.4, where
    // whole-number division would give 1. The second argument goes first in the record.
    const CharCliProgressEvent record = {value2, float(value) / PROGRESS_STEP};
    Post(UI_MSG_CHAR_PROGRESS, &record);
}

void CharCliPostHint(uint32_t hintId, const char16_t* text, uint32_t seconds, uint32_t a,
                     uint32_t b) {
    // The client's own hints carry the bit; one from the server with it is refused.
    if (hintId & HINT_ID_BIT_CLIENT) {
        LogMsgA(2, "PostHint (hint %08x): the id is in the client's range; ignored.", hintId);
        return;
    }
    // Seconds become milliseconds with half a second added, so 3 is sent as 3500 and 0 still gives
    // 500.
    const CharCliHintEvent record = {hintId, text, a, seconds * 1000 + 500, b};
    Post(UI_MSG_HINT, &record);
}

void CharCliPostHintClose(uint32_t hintId) {
    // The receiver gets the address of the id and has to read it during the broadcast.
    Post(UI_MSG_HINT_CLOSE, &hintId);
}

void CharCliPostNpcDialogButton(const CharCliDialogButtonEvent& button) {
    Post(UI_MSG_CHAR_DIALOG_BUTTON, &button);
}

// Pieces are joined in order of arrival with no separator, and null adds nothing. The text grows
// until CharCliDialogShow takes it.
void CharCliDialogAppend(const char16_t* fragment) {
    CharCliCtx().accumText[1] += fragment ? fragment : u"";
}

void CharCliDialogShow(uint32_t agent) {
    CharCliContext& context = CharCliCtx();
    if (context.playerControlledChar)
        CharCliTurnTowards(context.playerControlledChar, agent);
    // The text is moved to a local that outlives the post, and the slot is cleared because a
    // moved-from string has no guaranteed content. Since this happens before the post, pieces
    // appended by a receiver belong to the next dialog.
    const std::u16string text = std::move(context.accumText[1]);
    context.accumText[1].clear();
    const CharCliDialogEvent record = {1, agent, text.empty() ? nullptr : text.c_str()};
    Post(UI_MSG_CHAR_DIALOG, &record);
}

void CharCliPostSkillInventoryBit(uint32_t value, uint32_t skill) {
    // The third word is not the caller's: it is looked up at this moment and reduced to 1 or 0, so
    // the copies must be up to date before this call.
    const uint32_t record[3] = {skill, value, CharCliSkillGetCopies(skill) ? 1u : 0u};
    Post(UI_MSG_CHAR_SKILL_INVENTORY_BIT, record);
}

void CharCliPostCinematicEvent(uint32_t word, uint32_t kind, uint32_t value) {
    if (kind >= CINEMATIC_KINDS)
        return;
    // Each kind has its own message, numbered consecutively from the first, and the record's shape
    // depends on the kind. Kinds 3 to 5 carry no data.
    const uint32_t msg = UI_MSG_CHAR_CINEMATIC_FIRST + kind;
    if (kind == 0) {
        // The flags are masked but not shifted, so a value of 3 gives 1 and 2. Receivers should
        // test the last word for nonzero, not for 1.
        const uint32_t record[3] = {word, value & 1, value & 2};
        Post(msg, record);
    } else if (kind == 1) {
        Post(msg, &word);
    } else if (kind == 2) {
        const uint32_t record[2] = {word, value};
        Post(msg, record);
    } else {
        Post(msg, nullptr);
    }
}

void CharCliPostAccumList(uint32_t value) {
    // The list is taken out of the context first, so words gathered from here on start a new one.
    // For an empty list the count is 0 and the data pointer must not be read.
    std::vector<uint32_t> list = std::move(CharCliCtx().accumIntList[0]);
    CharCliCtx().accumIntList[0].clear();
    const CharCliIntListEvent record = {value, uint32_t(list.size()), list.data()};
    Post(UI_MSG_CHAR_INT_LIST, &record);
}

void CharCliPostAccumListPair(uint32_t value) {
    CharCliContext& context = CharCliCtx();
    // Both lists are taken before their sizes are compared. Lists of 3 and 2 words are thus
    // dropped together, and no leftover can shift the pairing of the next ones.
    std::vector<uint32_t> first = std::move(context.accumIntList[0]);
    std::vector<uint32_t> second = std::move(context.accumIntList[1]);
    context.accumIntList[0].clear();
    context.accumIntList[1].clear();
    if (first.size() != second.size()) {
        LogMsgA(2, "PostAccumListPair: lists of %u and %u words; both dropped.",
                unsigned(first.size()), unsigned(second.size()));
        return;
    }
    const CharCliIntListPairEvent record = {value, uint32_t(first.size()), first.data(),
                                            second.data()};
    Post(UI_MSG_CHAR_INT_LIST_PAIR, &record);
}

// The caller's array is passed on without a copy, so it must stay alive through the broadcast, and
// count must agree with it.
void CharCliPostMinimapDraw(uint32_t a, uint32_t b, uint32_t count, const int32_t* pairs) {
    const CharCliMinimapDrawEvent record = {a, b, count, pairs};
    Post(UI_MSG_CHAR_MINIMAP_DRAW, &record);
}

void CharCliPostCompassPing(int32_t x, int32_t y, uint32_t value) {
    const int32_t record[3] = {x, y, int32_t(value)};
    Post(UI_MSG_CHAR_COMPASS_PING, record);
}

void CharCliEffectAdd(uint32_t key, uint32_t value) {
    std::vector<CharCliEffect>& effects = CharCliCtx().effectList;
    for (CharCliEffect& effect : effects) {
        if (effect.key == key)
            effect.value = value;
    }
    effects.push_back({key, value});
    const uint32_t record[2] = {key, value};
    Post(UI_MSG_CHAR_EFFECT, record);
}

// Returns the value of the first entry with the key, or null. The pointer leads into the vector,
// so it must not be held across a CharCliEffectAdd, which may move the entries.
const uint32_t* CharCliEffectFind(uint32_t key) {
    for (const CharCliEffect& effect : CharCliCtx().effectList) {
        if (effect.key == key)
            return &effect.value;
    }
    return nullptr;
}

void CharCliPartySetPlayerMark(uint32_t player, uint32_t agent) {
    CharCliPartyGet().setPlayerMark(player, agent);
}
