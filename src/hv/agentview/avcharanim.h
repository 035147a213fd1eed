// Character animation: the 63 character animations and how an animation and a weapon class
// become a model sequence (fallbacks, other classes, random variants), the animation data
// shared per model file that caches the lookup, and the choices of the movement, idle and
// follow-up animations.
//
// The rule a reader must know: animation data are shared by reference; every GetAnimData is
// paired with a ReleaseAnimData, and an unused entry stays cached for a minute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/mdlapi.h"

constexpr uint32_t CHAR_ANIMATIONS = 63;
constexpr uint32_t CHAR_ANIMATION_NONE = 63;
constexpr uint32_t CHAR_WEAPON_CLASSES = 12;
constexpr uint32_t CHAR_CLASS_TRIES = 8;
constexpr uint32_t CHAR_ANIM_NO_ID = 0xFFFFFFFF;
constexpr uint32_t CHAR_ANIM_SKILL_LETTER = 19;
constexpr uint32_t CHAR_ANIM_CACHE_ENTRIES = CHAR_WEAPON_CLASSES * CHAR_ANIMATIONS; // 756
constexpr uint16_t CHAR_ANIM_NO_SEQUENCE = 0xFFFF;  // no data index takes it
constexpr uint32_t CHAR_ANIM_VARIANTS = 0xFFFFFFFF; // no model's sequence index takes it
constexpr uint32_t CHAR_ANIM_MAX_ENTRIES = 0xFFFF;
constexpr uint32_t CHAR_ANIM_PURGE_MS = 15000;
constexpr uint32_t CHAR_ANIM_UNUSED_MS = 60000;
constexpr uint32_t CHAR_ANIM_IDLE_LETTER = 4;
constexpr float CHAR_RATE_LIMIT = 50.0f;

// Busy bits of a character view.
constexpr uint32_t CHAR_BUSY_CASTING = 0x1;
constexpr uint32_t CHAR_BUSY_DANCING = 0x2;
constexpr uint32_t CHAR_BUSY_LOOPING = 0x4;
constexpr uint32_t CHAR_BUSY_WALKING = 0x8;
constexpr uint32_t CHAR_BUSY_CHANNELLED = 0x10;
constexpr uint32_t CHAR_BUSY_FOLLOW_THROUGH = 0x20;
constexpr uint32_t CHAR_BUSY_END_PENDING = 0x40;      // an end-of-animation trigger waits
constexpr uint32_t CHAR_BUSY_FOOTSTEP_PENDING = 0x80; // a footstep trigger waits
constexpr uint32_t CHAR_BUSY_QUEUE_BLOCKED = 0x400;

// Play flags.
constexpr uint32_t CHAR_PLAY_ONCE = 0x4;

// Movement directions come from facing · velocity against these.
constexpr float CHAR_DIR_AHEAD = 0.92388f;
constexpr float CHAR_DIR_SIDE = 0.382683f;
constexpr float CHAR_PLAYER_RUN_SQ = 99225.0f; // 315 units/s
constexpr float CHAR_RUN_SQ = 22500.0f;        // 150 units/s
constexpr uint32_t CHAR_STATUS_SLOW = 0x8;

struct CharAnimationRow {
    uint32_t a, b; // animation ids; CHAR_ANIM_NO_ID: none
    uint32_t priority;
    uint32_t held;  // busy bits held while current
    uint32_t entry; // busy bits set on entry
    bool keep;      // busy bit 0x20 survives the entry
    bool ownOnly;   // the first attempt tries only the own class
    uint32_t playFlags;
};

struct CharWeaponClassRow {
    uint32_t letter;
    uint8_t tries[CHAR_CLASS_TRIES];
};

namespace IAgentView {

// The sequence table of one model file, shared by its views.
class CCharAnim {
public:
    struct Entry {
        uint32_t id;
        uint32_t first;
        uint32_t count;
    };

    std::u16string m_fileName;
    std::vector<Entry> m_dataArray; // sorted by id
    uint16_t m_cache[CHAR_ANIM_CACHE_ENTRIES] = {};
    std::vector<uint32_t> m_attachKeys; // sorted
    std::vector<uint32_t> m_idleList;
    bool m_hasIdleList = false;
    uint32_t m_refCount = 0;
    uint32_t m_lastUse = 0;
    bool m_unused = false;

    // A key's answer as a lookup hands it back: the sequence id and index, or the id of an
    // entry with variants and CHAR_ANIM_VARIANTS (a random one is picked each time).
    struct Resolved {
        uint32_t id;
        uint32_t first;
    };

    int32_t Find(uint32_t id); // the entry index, -1: none
    // What a first lookup of cache entry key stores: the answers of every key are searched
    // once, when the data are indexed.
    uint16_t FirstAnswer(uint32_t key) {
        if (m_indexed != m_dataArray.size())
            BuildIndex();
        return m_answers[key];
    }
    // Key's answer, read beside m_cache once it is not 0 (the data are indexed then).
    const Resolved& ResolvedAnswer(uint32_t key) const { return m_resolved[key]; }

private:
    struct ClassRow {
        uint32_t id;
        uint16_t entries[CHAR_WEAPON_CLASSES];
    };

    void BuildIndex(); // the id hash over m_dataArray, then the rows by class
    int32_t FindIndexed(uint32_t id) const;
    void BuildClassRows();
    void BuildAnswers();

    std::vector<uint16_t> m_slots; // entry index + 1 by hashed id; 0: empty
    uint32_t m_shift = 32;
    size_t m_indexed = SIZE_MAX; // m_dataArray's size the hash was built for
    std::vector<ClassRow> m_classRows;
    // Per animation, its ids A and B and their two fallbacks: class row index + 1, 0: none.
    uint16_t m_attemptRows[CHAR_ANIMATIONS][2][3] = {};
    uint16_t m_answers[CHAR_ANIM_CACHE_ENTRIES] = {};  // as m_cache holds them once looked up
    Resolved m_resolved[CHAR_ANIM_CACHE_ENTRIES] = {}; // what each of m_answers resolves to
};

} // namespace IAgentView

// clang-format off
const CharAnimationRow&   CharAnimGetRow(uint32_t animation);   // animation < CHAR_ANIMATIONS
const CharWeaponClassRow& CharAnimGetClass(uint32_t weaponClass);
uint32_t CharAnimSequenceId(uint32_t animationId, uint32_t letter); // (23 b + L - 0x20000000) mod 2^32
uint32_t CharAnimStanceSequence(uint32_t stance);       // 1-5; 0: none
// The shared data of the model's file; wantIdleList builds the random idle list.
IAgentView::CCharAnim* GetAnimData(HModel model, bool wantIdleList);
void     ReleaseAnimData(IAgentView::CCharAnim* data);
void     CharAnimShutdown();                            // every entry must hold only the cache's reference
uint32_t CharAnimGetCachedCount();
void     CharAnimSetClockForTest(uint32_t (*clock)()); // null: the program's clock
// False (id CHAR_ANIM_NO_ID, index 0) when no sequence serves the animation.
inline bool ResolveAnimation(IAgentView::CCharAnim* data, uint32_t weaponClass, uint32_t animation,
                             uint32_t* sequenceId, int32_t* sequenceIndex);
// The search behind a first lookup, a no-sequence answer and a random variant.
bool     ResolveAnimationFull(IAgentView::CCharAnim* data, uint32_t weaponClass, uint32_t animation,
                              uint32_t* sequenceId, int32_t* sequenceIndex);
bool     FindSkillSequence(IAgentView::CCharAnim* data, uint32_t weaponClass,
                           uint32_t animationId, int32_t* sequenceIndex);
bool     HasAttachKey(const IAgentView::CCharAnim* data, uint32_t key);
int64_t  PickIdleSequence(const IAgentView::CCharAnim* data); // -1: none
// The movement animation for a velocity and facing (CHAR_ANIMATION_NONE: not moving).
uint32_t CharMovementAnimation(const float velocity[2], const float facing[2], uint32_t turnFlags,
                               uint32_t status, bool player, bool combatStance);
// The idle animation; random is a fresh 32-bit value.
uint32_t CharIdleAnimation(bool dead, uint32_t status, bool combatStance, bool restlessRecord,
                           uint32_t random);
// clang-format on

// A key looked up before answers here, in the caller, unless its entry has variants: most
// lookups are these. Its answer is read beside the cache, not through the entry it names.
inline bool ResolveAnimation(IAgentView::CCharAnim* data, uint32_t weaponClass, uint32_t animation,
                             uint32_t* sequenceId, int32_t* sequenceIndex) {
    if (animation < CHAR_ANIMATIONS && weaponClass < CHAR_WEAPON_CLASSES) [[likely]] {
        const uint32_t key = weaponClass + CHAR_WEAPON_CLASSES * animation;
        uint16_t cached = data->m_cache[key];
        if (cached == 0) [[unlikely]]
            cached = data->m_cache[key] = data->FirstAnswer(key);
        const IAgentView::CCharAnim::Resolved& answer = data->ResolvedAnswer(key);
        if (answer.first != CHAR_ANIM_VARIANTS) [[likely]] {
            *sequenceId = answer.id;
            *sequenceIndex = int32_t(answer.first);
            return cached != CHAR_ANIM_NO_SEQUENCE;
        }
    }
    return ResolveAnimationFull(data, weaponClass, animation, sequenceId, sequenceIndex);
}
