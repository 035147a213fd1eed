// Statistics, factions, visible-statistic bits, titles and title tiers. A statistic the
// server adds to is published behind the agent view's pending actions, so the interface
// shows the gain after the view has shown what earned it; one publication covers every
// addition made while it waits.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliservices.h"
#include "hv/char/cli/charcliview.h"
#include "hv/char/cli/charcliworld.h"

namespace {

// Holds the character's statistics, factions and titles in the client context and broadcasts a
// message when most of them change. Each statistic is a pair: server additions go to the received
// half, while CharCliGetStat reads the published half. CharCliStatAdd queues StatsDeferred, which
// copies one half to the other and then announces the differences; pendingStat keeps a second
// callback from being queued meanwhile. Values are stored before their broadcast, so a listener
// that reads back sees the new one. Titles and tiers live in tables that grow to the index the
// server names, up to a fixed bound.
enum : unsigned { RECEIVED, PUBLISHED };
constexpr uint32_t STAT_CHAT = 9;            // its gains also go to the chat
constexpr uint32_t STAT_CHAT_TYPE = 10;      // the chat channel they go to
constexpr uint32_t STAT_CHAT_STRING = 84410; // {value, the next step}
constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t TEXT_TENTHS = 33145;
constexpr uint32_t TEXT_TIER_NUMBER = 33146;
constexpr uint32_t STATS_GRAMMAR_TEXT_SET = 10;
constexpr uint32_t STATS_GRAMMAR_TEXT_CLEAR = 11;

// The agent-view note kind of a statistic, or -1 for none; statistic 0 has its own call.
int NoteKind(uint32_t stat) {
    switch (stat) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 11:
        return 2;
    case 5:
        return 3;
    default:
        return -1;
    }
}

// Tells the agent view about a gain under the view's own numbering: statistic 11, for example,
// goes out as kind 2. Statistics without a kind are passed over silently.
void NoteGain(uint32_t agent, uint32_t stat, uint32_t delta) {
    if (stat == 0) {
        CharCliViewSend({CharCliView::NoteStat0Gain, agent, delta});
        return;
    }
    const int kind = NoteKind(stat);
    if (kind >= 0)
        CharCliViewSend({CharCliView::NoteStatGain, agent, uint32_t(kind), delta});
}

// The step the chat line names: 5 below 11, 10 below 16, else 15.
uint32_t ChatStep(uint32_t value) {
    return value < 11 ? 5 : value < 16 ? 10 : 15;
}

// Encodes the value with its step, so 12 is sent as {12, 10}. The line record is on the stack and
// valid only during the broadcast.
void PostStatChat(uint32_t value) {
    const char16_t* coded = TextEncodeParams(STAT_CHAT_STRING, TEXT_PARAM_NUM1, value,
                                             TEXT_PARAM_NUM1 + 1, ChatStep(value), 0);
    const CharCliChatLine line = {STAT_CHAT_TYPE, coded};
    CharCliBroadcast(UI_MSG_CHAT_LINE, &line);
}

// Works in two passes so that the whole set is published before the first listener runs; a
// listener that reads another statistic then gets its new value too.
void StatsPublish() {
    CharCliContext& context = CharCliCtx();
    bool changed[CHAR_STATS] = {};
    for (uint32_t stat = 0; stat < CHAR_STATS; ++stat) {
        uint32_t* pair = context.stat[stat];
        // Must be taken before the next assignment, which makes both halves equal.
        changed[stat] = pair[RECEIVED] != pair[PUBLISHED];
        pair[PUBLISHED] = pair[RECEIVED];
    }
    for (uint32_t stat = 0; stat < CHAR_STATS; ++stat) {
        if (!changed[stat])
            continue;
        // The statistic's number travels in the pointer value itself, so listeners must not
        // dereference it; statistic 0 arrives as a null pointer.
        CharCliBroadcast(UI_MSG_CHAR_STAT, reinterpret_cast<const void*>(uintptr_t(stat)));
        if (stat == STAT_CHAT)
            PostStatChat(context.stat[stat][PUBLISHED]);
    }
}

void StatsDeferred() {
    CharCliContext& context = CharCliCtx();
    // The reset may have come between the queueing and now: nothing is pending then.
    if (!context.pendingStat)
        return;
    // Lowered before publishing, so an addition made by a listener during the broadcasts queues a
    // new callback and is not left waiting. The counter is only ever 0 or 1.
    --context.pendingStat;
    ASSERTMSG(!context.pendingStat, "!context->pendingStat");
    StatsPublish();
}

// A title or tier slot grown to the index; null for an index past the bound.
template <class T> T* GrowTitle(std::vector<T>& table, uint32_t index, const char* operation) {
    // The index can come from the server; the bound limits how much memory it can claim and keeps
    // index + 1 from overflowing.
    if (index >= CHAR_TITLE_IDS) {
        LogMsgA(2, "%s (%u): index past the table's bound; ignored", operation, index);
        return nullptr;
    }
    if (table.size() <= index)
        table.resize(index + 1);
    return &table[index];
}

} // namespace

void CharCliStatsReset(CharCliContext& context) {
    for (uint32_t* pair : context.stat)
        pair[RECEIVED] = pair[PUBLISHED] = 0;
    // A callback that is already queued can't be withdrawn here; with the counter at 0 it returns
    // without publishing.
    context.pendingStat = 0;
    for (uint32_t& value : context.factionValue)
        value = 0;
    context.statsVisible = 0;
    context.titles.clear();
}

// Overwrites both halves, so additions still waiting are replaced. With 10 published and 15
// received, a set to 12 leaves 12 in both, and the queued callback finds no difference.
void CharCliStatsSetAll(const uint32_t values[CHAR_STATS]) {
    CharCliContext& context = CharCliCtx();
    for (uint32_t stat = 0; stat < CHAR_STATS; ++stat) {
        const uint32_t old = context.stat[stat][PUBLISHED];
        context.stat[stat][RECEIVED] = context.stat[stat][PUBLISHED] = values[stat];
        // A change from 0 is the first report, not a gain.
        if (old && old != values[stat])
            CharCliBroadcast(UI_MSG_CHAR_STAT, reinterpret_cast<const void*>(uintptr_t(stat)));
    }
}

void CharCliStatAdd(uint32_t stat, uint32_t delta) {
    if (stat >= CHAR_STATS) {
        LogMsgA(2, "StatAdd (stat %u, delta %d): no such statistic", stat, int32_t(delta));
        return;
    }
    CharCliContext& context = CharCliCtx();
    // A loss arrives as a wrapped unsigned number: adding 0xFFFFFFFE to 10 gives 8. The signed
    // test below keeps losses out of the gain notes.
    context.stat[stat][RECEIVED] += delta;
    if (context.playerControlledChar && int32_t(delta) >= 0)
        NoteGain(context.playerControlledChar->m_agent, stat, delta);
    // The callback already queued will pick up this addition, because it reads the received half
    // when it runs.
    if (context.pendingStat)
        return;
    // Set before queueing: StatsDeferred does nothing while the counter is 0, so a callback run at
    // once would otherwise publish nothing.
    context.pendingStat = 1;
    CharCliViewGet().queueCallback(StatsDeferred);
}

// Additions still waiting are not included: with 10 published and 15 received this returns 10.
uint32_t CharCliGetStat(uint32_t stat) {
    ASSERTMSG(stat < CHAR_STATS, "stat < arrsize(context->stat)");
    return CharCliCtx().stat[stat][PUBLISHED];
}

// Returns 4 for a tie, 1 when statistic 3 is larger and 0 when statistic 1 is. The tie is handled
// first, so the >= below acts as a plain >.
uint32_t CharCliCompareStats13() {
    const uint32_t first = CharCliGetStat(1), third = CharCliGetStat(3);
    if (first == third)
        return 4;
    return third >= first ? 1 : 0;
}

bool CharCliStatIsVisible(uint32_t bit) {
    ASSERTMSG(bit < CHAR_STATS_VIS, "vis < CHAR_STATS_VIS");
    return (CharCliCtx().statsVisible >> bit) & 1;
}

uint32_t CharCliGetStatsVisMask() {
    return CharCliCtx().statsVisible;
}

void CharCliSetStatsVisible(uint32_t bits, uint32_t mask) {
    uint32_t& visible = CharCliCtx().statsVisible;
    // The masked bits are cleared and then the new ones set: visible 0110 with mask 0011 and bits
    // 0001 gives 0101. Bits outside the mask are set too, so callers should keep bits within it.
    visible = bits | (visible & ~mask);
    const uint32_t record[2] = {mask, visible};
    CharCliBroadcast(UI_MSG_CHAR_STATS_VISIBLE, record);
}

void CharCliFactionSet(unsigned faction, uint32_t value) {
    ASSERT(faction < CHAR_FACTIONS);
    CharCliCtx().factionValue[faction] = value;
    // The message is found by adding the index, so the faction messages must have consecutive ids
    // in index order. The record is null; listeners read the value with CharCliFactionGet.
    CharCliBroadcast(UI_MSG_CHAR_FACTION_A + faction, nullptr);
}

uint32_t CharCliFactionGet(unsigned faction) {
    ASSERT(faction < CHAR_FACTIONS);
    return CharCliCtx().factionValue[faction];
}

void CharCliTitleSet(uint32_t title, const uint32_t words[CHAR_TITLE_WORDS], const char16_t* name,
                     const char16_t* description) {
    CharCliTitle* record = GrowTitle(CharCliCtx().titles, title, "TitleSet");
    if (!record)
        return;
    std::copy(words, words + CHAR_TITLE_WORDS, record->words);
    record->name = name ? name : u"";
    record->description = description ? description : u"";
    // Slots made only by growing the table stay undefined, and CharCliTitleSetPoints ignores them.
    record->defined = true;
    CharCliBroadcast(UI_MSG_CHAR_TITLE, reinterpret_cast<const void*>(uintptr_t(title)));
}

void CharCliTitleSetPoints(uint32_t title, uint32_t points) {
    std::vector<CharCliTitle>& titles = CharCliCtx().titles;
    if (title >= titles.size() || !titles[title].defined)
        return;
    // Word 1 of a title is its points, which CharCliTitleGetPoints and CharCliTitleEnum also read.
    titles[title].words[1] = points;
    CharCliBroadcast(UI_MSG_CHAR_TITLE, reinterpret_cast<const void*>(uintptr_t(title)));
}

// Asserts on an unknown title, unlike CharCliTitleGetPoints, which returns 0. The pointer is not
// to be kept across a CharCliTitleSet, which may move the table.
const CharCliTitle* CharCliTitleGet(uint32_t title) {
    const std::vector<CharCliTitle>& titles = CharCliCtx().titles;
    ASSERT(title < titles.size());
    return &titles[title];
}

uint32_t CharCliTitleGetPoints(uint32_t title) {
    const std::vector<CharCliTitle>& titles = CharCliCtx().titles;
    return title < titles.size() ? titles[title].words[1] : 0;
}

const char16_t* CharCliTitleGetName(uint32_t title) {
    return CharCliTitleGet(title)->name.c_str();
}

const char16_t* CharCliTitleGetDescription(uint32_t title) {
    return CharCliTitleGet(title)->description.c_str();
}

// Returns the titles with points one per call; the caller starts the iterator at 0. Points of {0,
// 7, 0, 2} yield 1, then 3, then 0xFFFFFFFF, as 0 is a valid title.
uint32_t CharCliTitleEnum(uint32_t* iterator) {
    const std::vector<CharCliTitle>& titles = CharCliCtx().titles;
    while (*iterator < titles.size()) {
        const uint32_t title = (*iterator)++;
        if (titles[title].words[1])
            return title;
    }
    return 0xFFFFFFFF;
}

// Stores the tier without a broadcast, and a null text becomes an empty one that
// CharCliTitleTierGetText later catches.
void CharCliTitleTierSet(uint32_t tier, uint32_t flags, uint32_t number, const char16_t* text) {
    CharCliTitleTier* record = GrowTitle(CharCliCtx().titleTiers, tier, "TitleTierSet");
    if (!record)
        return;
    record->flags = flags;
    record->number = number;
    record->text = text ? text : u"";
}

const CharCliTitleTier* CharCliTitleTierGet(uint32_t tier) {
    const std::vector<CharCliTitleTier>& tiers = CharCliCtx().titleTiers;
    ASSERT(tier < tiers.size());
    return &tiers[tier];
}

// The lookup for indexes that may be unknown: it returns null where CharCliTitleTierGet asserts.
const CharCliTitleTier* CharCliTitleTierFind(uint32_t tier) {
    const std::vector<CharCliTitleTier>& tiers = CharCliCtx().titleTiers;
    return tier < tiers.size() ? &tiers[tier] : nullptr;
}

const char16_t* CharCliTitleTierGetText(uint32_t tier, uint32_t flag, bool withNumber) {
    const CharCliTitleTier* record = CharCliTitleTierGet(tier);
    if (!withNumber)
        return record->text.c_str();
    // Built before the text is checked, because it is also the answer when the text can't be used.
    const char16_t* number = CharCliFormatTierNumber(record->flags, record->number);
    // The text came from the server: the encoder asserts on a nested text that is not coded.
    if (record->text.empty() || !TextValidateCoded(record->text.c_str())) {
        LogMsgA(2, "TitleTierGetText (tier %u): the tier text is not coded text", tier);
        return number;
    }
    const char16_t* grammar = TextEncode(flag ? STATS_GRAMMAR_TEXT_SET : STATS_GRAMMAR_TEXT_CLEAR);
    return TextAppendParams(grammar, TEXT_TIER_NUMBER, TEXT_PARAM_CODED1, record->text.c_str(),
                            TEXT_PARAM_CODED1 + 1, number, 0);
}

const char16_t* CharCliFormatTierNumber(uint32_t flags, uint32_t number) {
    // The number is held in tenths under this flag: 125 is passed as 12 and 5.
    if (flags & CHAR_TIER_FLAG_TENTHS)
        return TextEncodeParams(TEXT_TENTHS, TEXT_PARAM_NUM1, number / 10, TEXT_PARAM_NUM1 + 1,
                                number % 10, 0);
    return TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, number, 0);
}
