// What the client knows of a character agent through its object: name, appearance, look,
// level and composite ids, read by the object's base class or by its effective class (the
// server's override when it set one).
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliworld.h"

namespace {

// Answers questions about one agent by trying sources in order: what the server said of that
// agent, then the table entry of the class its world object carries. The object supplies only a
// class id, whose top bits choose the monster or player table. Names go by the base class, while
// look, level and composites go by the effective class.
constexpr uint32_t TEXT_UNKNOWN_AGENT = 3;
constexpr uint32_t LOOK_SET_MASK = 0xFF000000; // a per-agent look counts when its top byte is set
constexpr uint32_t CLASS_FLAG_ALT_ACCESS = 0x800;

// The pointer goes into the vector itself, so it must not be held across a call that may grow the
// table.
const CharCliAgentRecord* RecordOf(uint32_t agent) {
    const std::vector<CharCliAgentRecord>& records = CharCliCtx().agentRecords;
    return agent < records.size() ? &records[agent] : nullptr;
}

// Class id 0x20000007 gives entry 7; a player id such as 0x30000007 gives null.
const CharCliMonsterClass* MonsterClassOf(uint32_t classId) {
    if ((classId & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE)
        return nullptr;
    const std::vector<CharCliMonsterClass>& classes = CharCliCtx().monsterClasses;
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    return index < classes.size() ? &classes[index] : nullptr;
}

} // namespace

// The definition is checked before the cast because the world hands back an untyped pointer, which
// is a CharCliChar only for character agents.
CharCliChar* CharCliObjectOf(uint32_t agent) {
    uint32_t agentDef = 0;
    void* object = nullptr;
    if (!CharCliGetWorld().getDef(agent, &agentDef, &object) || agentDef != HV_AGENTDEF_CHAR)
        return nullptr;
    return static_cast<CharCliChar*>(object);
}

const char16_t* CharCliAgentGetName(uint32_t agent) {
    CharCliContext& context = CharCliCtx();
    // With no controlled agent the id is 0, so without the first test agent 0 would take the
    // override name.
    if (agent && agent == CharCliAgentGetControlled() && !context.controlledName.empty())
        return context.controlledName.c_str();
    // Comes before the object lookup, so a name set by the server is found even for an agent the
    // world does not know.
    const CharCliAgentRecord* record = RecordOf(agent);
    if (record && !record->codedName.empty())
        return record->codedName.c_str();
    const CharCliChar* object = CharCliObjectOf(agent);
    if (!object)
        return TextEncode(TEXT_UNKNOWN_AGENT);
    // Uses the base class, so a class override from the server does not rename the agent. A
    // monster entry with an empty name returns that empty text, not the unknown-agent text.
    if (const CharCliMonsterClass* monster = MonsterClassOf(object->m_classId))
        return monster->codedName.c_str();
    if (object->IsPlayer()) {
        const uint32_t player = object->m_classId & ~CHAR_CLASS_BASE_MASK;
        if (player < context.players.size())
            return context.players[player].codedName.c_str();
    }
    return TextEncode(TEXT_UNKNOWN_AGENT);
}

const char16_t* CharCliAgentGetCodedName(uint32_t agent) {
    const char16_t* name = CharCliAgentGetName(agent);
    if (TextValidateCoded(name))
        return name;
    LOGMSGONCEA(2, "Characters: agent %u has a malformed name", agent);
    return TextEncode(TEXT_UNKNOWN_AGENT);
}

const CharCliAppearance* CharCliAgentGetAppearance(uint32_t agent) {
    const CharCliChar* object = CharCliObjectOf(agent);
    return object ? CharCliClassGetAppearance(object->EffectiveClass()) : nullptr;
}

const CharCliAppearance* CharCliAgentGetBaseAppearance(uint32_t agent) {
    const CharCliChar* object = CharCliObjectOf(agent);
    return object ? CharCliClassGetAppearance(object->m_classId) : nullptr;
}

uint32_t CharCliAgentGetLook(uint32_t agent) {
    const CharCliAgentRecord* record = RecordOf(agent);
    // A look of 0x7F00FF00 is used, while 0x0000FF00 is passed over for the class's word, even
    // though it is not zero.
    if (record && (record->look & LOOK_SET_MASK))
        return record->look;
    const CharCliAppearance* block = CharCliAgentGetAppearance(agent);
    return block ? block->words[CHAR_CLI_BLOCK_WORD_LOOK] : 0;
}

uint32_t CharCliAgentGetLevel(uint32_t agent) {
    const CharCliAgentRecord* record = RecordOf(agent);
    if (record && record->level)
        return record->level;
    const CharCliAppearance* block = CharCliAgentGetAppearance(agent);
    return block ? block->words[CHAR_CLI_BLOCK_WORD_LEVEL] : 0;
}

bool CharCliCharacterEnumCompositeData(uint32_t agent, uint32_t* iterator, uint32_t* id) {
    ASSERT(iterator);
    ASSERT(id);
    const CharCliChar* object = CharCliObjectOf(agent);
    const CharCliMonsterClass* monster =
        object ? MonsterClassOf(object->EffectiveClass()) : nullptr;
    if (!monster)
        return false;
    // The iterator moves before the mask is tested, so a hidden id is passed over and the next
    // call resumes after the one returned. With composites {11, 12, 13} and mask 2, the calls give
    // 11, then 13, then false with id left untouched.
    while (*iterator < monster->composites.size()) {
        const uint32_t position = (*iterator)++;
        // The remainder keeps the shift below 32, as a wider shift of a 32-bit value is undefined.
        if (!(object->m_compositeSkipMask & (1u << (position % 32)))) {
            *id = monster->composites[position];
            return true;
        }
    }
    return false;
}

uint32_t CharCliControlledHasAltAccess() {
    const CharCliContext& context = CharCliCtx();
    const uint32_t player = context.controlledPlayerId;
    // Player id 0 means no controlled player, so entry 0 of the table is never read here.
    if (!player || player >= context.players.size())
        return 0;
    return (context.players[player].appearance.words[CHAR_CLI_BLOCK_WORD_FLAGS] &
            CLASS_FLAG_ALT_ACCESS)
               ? 1
               : 0;
}
