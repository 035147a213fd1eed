/*
 * Picks a file for each agent sound event and plays it at a position through a table of function
 * pointers, the port, which is the sound layer unless a test swaps it. A file comes either from
 * fixed id tables or from what the model binds to a key, with a random pick among several. Most
 * one-shot calls set any script parameters and then detach the handle at once, while the calls
 * that return an HSound leave it to the caller. One shared state holds the impact table and a rate
 * counter fed by impacts; SoundInit must fill it before impacts of classes 1-7 can find their
 * files.
 */
#include "hv/agentview/avsound.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/str.h"
#include "hv/agentview/avcamera.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avtrigger.h"

namespace {

constexpr uint32_t MODEL_EVENT_KEYS[SOUND_MODEL_EVENTS] = {0x300F0AA8, 0xC0933155, 0x9D240AA8,
                                                           0x4FA575C2, 0x7F99CF5D, 0x3282286F};
// Per target material bit: the first key and its fallback.
constexpr uint32_t IMPACT_KEYS[SOUND_IMPACT_BITS][2] = {
    {0x301369CE, 0x314AC299}, {0x34BCBF43, 0x33D97C67}, {0x3002959E, 0x314AC299},
    {0x32F8E42D, 0x4C0EC2AB}, {0x3732DB6D, 0x32F8E42D}, {0x33D97C67, 0x34BCBF43},
    {0x4C0EC2AB, 0x32F8E42D}, {0x314AC299, 0x301369CE}, {0x300F55E9, 0x314AC299},
    {0x4C0EC2AB, 0x32F8E42D}};
// Tried last, after both keys of the material bit.
constexpr uint32_t GENERAL_IMPACT_KEY = 0x371374D6;
constexpr uint32_t WHOOSH_FILE = 301114;
constexpr uint32_t SCRIPTED_FILE = 276806;
constexpr uint32_t EFFECT_FILES[SOUND_EFFECTS] = {230194};

// Rows of classes 1-7, one file per target material bit 1, 2, 4 ... 512.
constexpr uint32_t IMPACT_FILES[7][SOUND_IMPACT_BITS] = {
    {79815, 87269, 79822, 79828, 175198, 89729, 79839, 79840, 175204, 79839},
    {78310, 111855, 78332, 78343, 175210, 111855, 78354, 78522, 175214, 78354},
    {78959, 78970, 78981, 78986, 175220, 111856, 79008, 79019, 175221, 79008},
    {175238, 175249, 175260, 175271, 175272, 175283, 175294, 175300, 175311, 175294},
    {205556, 205567, 205578, 205589, 205590, 205601, 205612, 205623, 205634, 205612},
    {205645, 205656, 205667, 205678, 205679, 205690, 205701, 205712, 205723, 205701},
    {80405, 79041, 79050, 79504, 175316, 111857, 79085, 79096, 175320, 79085}};
// Used when the impact table has no entry for the class and bit. Classes 1-7 are 0 here because
// their rows cover all ten bits; a higher bit therefore plays nothing. Classes 8-15 have no rows
// and always end up here.
constexpr uint32_t DEFAULT_FILES[SOUND_IMPACT_CLASSES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 111858, 107746, 111859, 107738, 111861, 107742, 111860, 230194};
// An extra sound for busy moments, by impact class. 0 means none, which also covers classes 8-15,
// left out of the list and so zero.
constexpr uint32_t CROWD_FILES[SOUND_IMPACT_CLASSES] = {0,      0,      78952, 78953,
                                                        175227, 205545, 0,     35027};

// By result flag (in test order) and kind 1, kind 0.
constexpr uint32_t HIT_RESULTS[4][3] = {{SOUND_HIT_CRITICAL, 230128, 230139},
                                        {SOUND_HIT_BLOCKED, 230029, 230040},
                                        {SOUND_HIT_EVADED, 230095, 230106},
                                        {SOUND_HIT_MISSED, 230062, 230073}};

// The impact rate counter: 4 slots on the agent-view clock, of 1.5 s once the view started (a
// quarter second before, as the counter starts).
constexpr uint32_t RATE_SLOTS = 4;
// The slot length and its inverse must change together: RateSlot finds the slot with the inverse
// but moves slotStart by the length.
constexpr double RATE_SLOT_SECONDS = 1.5;
constexpr float RATE_SLOT_INVERSE = 0.6666667f;
constexpr double RATE_SLOT_SECONDS_AT_START = 0.25;
constexpr float RATE_SLOT_INVERSE_AT_START = 4.0f;
constexpr double RATE_RESET_SECONDS = 12;
// The extra sound needs more than this, so the 16th impact in the window is the first that can
// bring it.
constexpr uint32_t RATE_CROWD_TOTAL = 15;

// Invariant: total is the sum of counts. position is the oldest slot of the ring and slotStart is
// the clock time at which that slot began.
struct SoundState {
    std::unordered_map<uint32_t, uint32_t> impacts; // (class << 16) | bit -> file
    uint32_t counts[RATE_SLOTS] = {};
    uint32_t position = 0;
    double slotStart = 0;
    uint32_t total = 0;
    double slotSeconds = RATE_SLOT_SECONDS_AT_START;
    float slotsPerSecond = RATE_SLOT_INVERSE_AT_START;
};

SoundState& TheSoundState() {
    static SoundState s_state;
    return s_state;
}

HSound PortPlay3d(const char16_t* name, uint32_t flags, const SndVector* position, float scale) {
    return SndPlay3d(name, flags, position, scale);
}

constexpr uint32_t FOLLOWING_FADE_MS = 250;

// The initialiser is positional, so its order must follow the fields of AvSoundPort exactly.
// Several entries share a signature, and swapping two of those would still compile.
const AvSoundPort& LayerPort() {
    static const AvSoundPort s_port = {PortPlay3d,        SndSetScriptParam,
                                       SndDetach,         SndSetParam,
                                       SndGetParam,       SndSetMusicMode,
                                       SndGetDetailLevel, SndSetPosition,
                                       SndStop,           [](HSound sound) { HandleClose(sound); },
                                       SndGetLevel,       SndIsActive,
                                       HandleDuplicate};
    return s_port;
}

// Returns the pointer by reference so that AvSoundSetPortForTest can assign through it.
const AvSoundPort*& Port() {
    static const AvSoundPort* s_port = &LayerPort();
    return s_port;
}

uint32_t Flags(uint32_t base, bool flag) {
    return flag ? base | SOUND_PLAY_FLAG : base;
}

// The vector lives on this stack frame, so a port must not keep the pointer after play3d returns.
HSound PlayName(const char16_t* name, uint32_t flags, const float position[3], float value) {
    const SndVector at = {position[0], position[1], position[2]};
    return Port()->play3d(name, flags, &at, value);
}

HSound PlayId(uint32_t file, uint32_t flags, const float position[3], float value) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(file, name);
    return PlayName(name, flags, position, value);
}

// Takes null, so callers can pass on the result of a play without checking it; SetScript does the
// same.
void Detach(HSound sound) {
    if (sound)
        Port()->detach(sound);
}

void SetScript(HSound sound, uint32_t key, int32_t value) {
    if (sound)
        Port()->setScriptParam(sound, key, value);
}

// One of the files the model binds to the key, chosen at random; empty: none.
std::u16string ModelSound(HModel model, uint32_t key) {
    std::vector<std::u16string> names;
    ModelGetSoundFiles(model, key, &names);
    // Also guards the modulo below against a zero size.
    if (names.empty())
        return {};
    return names[RandomGetU32() % names.size()];
}

// The ring's slot for the clock, advancing it past slots that have run out.
uint32_t RateSlot(double now) {
    // Slots are counted from slotStart. With 1.5 s slots, 4 s after it gives step 2, so the slot
    // two past position is used and nothing expires. At 7 s the step is 4, past the ring's end:
    // one slot is dropped, slotStart moves on 1.5 s, and the newest slot is returned.
    SoundState& s = TheSoundState();
    // After a long quiet spell all counts are stale, so the ring is cleared whole. This also
    // bounds the loop below. position can stay where it is, since any slot of an empty ring can be
    // the oldest.
    if (now - s.slotStart >= RATE_RESET_SECONDS) {
        for (uint32_t& count : s.counts)
            count = 0;
        s.total = 0;
        s.slotStart = now;
        return s.position;
    }
    const uint32_t step = uint32_t(std::floor(float(now - s.slotStart) * s.slotsPerSecond));
    if (step < RATE_SLOTS)
        return (s.position + step) % RATE_SLOTS;
    for (uint32_t i = 0; i < step - (RATE_SLOTS - 1); ++i) {
        s.slotStart += s.slotSeconds;
        // The expiring count has to leave the total before it is zeroed, or the total would never
        // come down.
        s.total -= s.counts[s.position];
        s.counts[s.position] = 0;
        s.position = (s.position + 1) % RATE_SLOTS;
    }
    return (s.position + RATE_SLOTS - 1) % RATE_SLOTS;
}

// One bit of several, each equally likely.
uint32_t PickBit(uint32_t bits) {
    const uint32_t count = uint32_t(__builtin_popcount(bits));
    // Drops the lowest set bit a random number of times, then the return isolates the lowest one
    // left. For 0x16 (three bits) and a skip of 1, bits becomes 0x14 and the result is 0x4. Zero
    // gives zero.
    if (count > 1)
        for (uint32_t skip = RandomGetU32() % count; skip; --skip)
            bits &= bits - 1;
    return bits & (~bits + 1);
}

uint32_t TableFile(uint32_t impactClass, uint32_t bit) {
    // Uses find rather than the index operator, which would add an empty entry for each unknown
    // bit. A bit of 0x10000 or more spills into the class half but leaves the low half zero, so it
    // can't match another class's row.
    auto it = TheSoundState().impacts.find(impactClass << 16 | bit);
    return it == TheSoundState().impacts.end() ? 0 : it->second;
}

// Class 0 asks the model first; the name is empty when a file id answers.
uint32_t ImpactFile(HModel model, uint32_t impactClass, uint32_t bit, std::u16string* name) {
    if (impactClass != 0) {
        const uint32_t file = TableFile(impactClass, bit);
        return file ? file : DEFAULT_FILES[impactClass];
    }
    // The bit's index selects the key row, so 0x4 uses row 2. Bits past the tenth have no row and
    // skip the model.
    const uint32_t m = MathHighBitPos(bit);
    if (model && m < SOUND_IMPACT_BITS) {
        // The first key with a file bound to it wins; the 0 returned then tells the caller to play
        // by name.
        for (uint32_t key : {IMPACT_KEYS[m][0], IMPACT_KEYS[m][1], GENERAL_IMPACT_KEY}) {
            *name = ModelSound(model, key);
            if (!name->empty())
                return 0;
        }
    }
    // Without a model sound, class 0 borrows the row of class 3: bit 1 plays 78959.
    // DEFAULT_FILES[0] is 0, so a bit past the table is silent.
    const uint32_t file = TableFile(3, bit);
    return file ? file : DEFAULT_FILES[0];
}

} // namespace

void AvSoundSetPortForTest(const AvSoundPort* port) {
    // Only the pointer is kept, so a test's port must outlive its use here.
    Port() = port ? port : &LayerPort();
}

const AvSoundPort* AvSoundGetPort() {
    return Port();
}

void SoundInit() {
    SoundState& s = TheSoundState();
    s = {};
    // Row 0 belongs to class 1, hence the row + 1. Row 2 with bit index 3, for example, is stored
    // under 0x30008 as file 78986.
    for (uint32_t row = 0; row < 7; ++row)
        for (uint32_t bit = 0; bit < SOUND_IMPACT_BITS; ++bit)
            s.impacts[(row + 1) << 16 | (1u << bit)] = IMPACT_FILES[row][bit];
    // The start-up resets the clock after this: a restarted view's old clock must not stay.
    s.slotStart = 0;
    s.slotSeconds = RATE_SLOT_SECONDS;
    s.slotsPerSecond = RATE_SLOT_INVERSE;
}

void SoundGetRateWindow(double* slotSeconds, float* slotsPerSecond) {
    *slotSeconds = TheSoundState().slotSeconds;
    *slotsPerSecond = TheSoundState().slotsPerSecond;
}

void SoundShutdown() {
    // Back to the defaults: the impact table is empty and the slots are a quarter second again
    // until the next SoundInit.
    TheSoundState() = {};
}

uint32_t SoundFootstepKey(uint32_t tileType, uint32_t gait, uint32_t foot) {
    if (tileType == 0 || gait == 0 || foot > 1)
        return 0;
    // Twenty keys a tile type, two a gait, one a foot, with tile and gait counted from 1. Tile 2,
    // gait 3, foot 1 gives 20 + 4 + 1 = 25, whose key is the hash of "footstep/2/3/1".
    const uint32_t index = 20 * (tileType - 1) + 2 * (gait - 1) + foot;
    if (index >= SOUND_FOOTSTEP_KEYS)
        return 0;
    // Our own keys: the hash of "footstep/<tile>/<gait>/<foot>", one per index.
    static const std::vector<uint32_t> s_keys = [] {
        std::vector<uint32_t> keys(SOUND_FOOTSTEP_KEYS);
        for (uint32_t i = 0; i < SOUND_FOOTSTEP_KEYS; ++i) {
            const std::string name = "footstep/" + std::to_string(i / 20 + 1) + "/" +
                                     std::to_string(i % 20 / 2 + 1) + "/" + std::to_string(i % 2);
            keys[i] = StrHashA(name.c_str());
        }
        return keys;
    }();
    return s_keys[index];
}

void SoundPlayHitResult(uint32_t kind, uint32_t result, const float position[3], bool flag) {
    // The caller's flag lowers the detail level needed from 2 to 1. A kind above 1 has no column.
    if (Port()->detailLevel() < (flag ? 1u : 2u) || kind > 1)
        return;
    // The first matching row wins, so a result of 0x60 plays the critical sound and not the missed
    // one.
    for (const auto& row : HIT_RESULTS)
        if (result & row[0]) {
            Detach(PlayId(row[kind == 1 ? 1 : 2], Flags(SOUND_PLAY_ONESHOT, flag), position, 0));
            return;
        }
}

void SoundPlayWhoosh(float duration, const float from[3], const float to[3], bool flag) {
    float at[3];
    // The sound sits nine tenths of the way to the target.
    for (int i = 0; i < 3; ++i)
        at[i] = from[i] + 0.9f * (to[i] - from[i]);
    HSound sound = PlayId(WHOOSH_FILE, Flags(SOUND_PLAY_SCRIPTED, flag), at, 0);
    // A duration of 1 s gives 780 ms. From 0.32 s down the length stays at 100 ms, which also
    // keeps very short durations from going negative.
    const float ms = (duration - 0.22f) * 1000.0f;
    SetScript(sound, SOUND_PARAM_WHOOSH_LENGTH, ms > 100 ? int32_t(ms) : 100);
    Detach(sound);
}

void SoundPlayImpact(HModel model, uint32_t impactClass, uint32_t targetBits,
                     const float position[3], float value, bool flagA, bool flagB, bool flag) {
    SoundState& s = TheSoundState();
    // Counted before the arguments are checked, so impacts that end up silent still raise the
    // rate.
    const uint32_t slot = RateSlot(TriggerGetClock());
    ++s.counts[slot];
    ++s.total;
    if (impactClass >= SOUND_IMPACT_CLASSES || targetBits == 0) {
        LogMsgA(2, "AgentView: impact class %u with targets 0x%X plays nothing", impactClass,
                targetBits);
        return;
    }
    // Plays in addition to the impact's own sound, about one time in six. The random number is
    // drawn only if the first two conditions hold.
    if (s.total > RATE_CROWD_TOTAL && CROWD_FILES[impactClass] && RandomGetU32() % 6 == 0)
        Detach(PlayId(CROWD_FILES[impactClass], SOUND_PLAY_ONESHOT, position, value));
    std::u16string name;
    const uint32_t file = ImpactFile(model, impactClass, PickBit(targetBits), &name);
    // At most one of file and name is set; with neither there is nothing to play.
    if (!file && name.empty())
        return;
    const uint32_t flags = Flags(SOUND_PLAY_SCRIPTED, flag);
    HSound sound = file ? PlayId(file, flags, position, value)
                        : PlayName(name.c_str(), flags, position, value);
    // Parameters go in while the handle is still held; the Detach below gives it up.
    if (flagA)
        SetScript(sound, SOUND_PARAM_IMPACT_A, 1);
    if (flagB)
        SetScript(sound, SOUND_PARAM_IMPACT_B, 1);
    Detach(sound);
}

// The handle is returned undetached, so the caller must let it go, as SoundPlayFootstep does.
HSound SoundPlayFile(const char16_t* name, const float position[3], bool flag) {
    return PlayName(name, Flags(SOUND_PLAY_ONESHOT, flag), position, 0);
}

HSound SoundPlayFollowing(const char16_t* name, uint32_t flags, const float position[3]) {
    return name ? PlayName(name, flags, position, 0) : nullptr;
}

bool SoundFollow(HSound sound, const float position[3]) {
    const SndVector at = {position[0], position[1], position[2]};
    // Port entries may be null in this group of functions. Without setPosition the sound counts as
    // ended and is closed. After false the handle is spent and must not be used again.
    if (Port()->setPosition && Port()->setPosition(sound, &at))
        return true;
    if (Port()->close)
        Port()->close(sound);
    return false;
}

void SoundStopFollowing(HSound sound) {
    // Stop comes first because it needs the handle that close gives up.
    if (Port()->stop)
        Port()->stop(sound, FOLLOWING_FADE_MS);
    if (Port()->close)
        Port()->close(sound);
}

bool SoundIsPlaying(HSound sound) {
    return sound && Port()->active && Port()->active(sound);
}

float SoundGetLevel(HSound sound) {
    return sound && Port()->level ? Port()->level(sound) : 0.0f;
}

HSound SoundDuplicate(HSound sound) {
    return sound && Port()->duplicate ? Port()->duplicate(sound) : nullptr;
}

void SoundClose(HSound sound) {
    if (sound && Port()->close)
        Port()->close(sound);
}

void SoundPlayFileId(uint32_t file, const float position[3], bool flag) {
    Detach(PlayId(file, Flags(SOUND_PLAY_ONESHOT, flag), position, 0));
}

void SoundPlayEffect(uint32_t effect, const float position[3], bool flag) {
    if (effect >= SOUND_EFFECTS) {
        LogMsgA(2, "AgentView: sound effect %u plays nothing", effect);
        return;
    }
    Detach(PlayId(EFFECT_FILES[effect], Flags(SOUND_PLAY_ONESHOT, flag), position, 0));
}

void SoundPlayFootstep(HModel model, uint32_t foot, uint32_t gait, uint32_t tileType,
                       const float position[3], bool flag) {
    // A gait of 0 is taken as 2 here, since SoundFootstepKey would answer 0 for it and the step
    // would be silent.
    const uint32_t key = SoundFootstepKey(tileType, gait ? gait : 2, foot);
    if (!key || !model)
        return;
    const std::u16string name = ModelSound(model, key);
    if (!name.empty())
        Detach(SoundPlayFile(name.c_str(), position, flag));
}

HSound SoundPlayModelEvent(HModel model, uint32_t event, const float position[3], bool flag) {
    if (!model || event >= SOUND_MODEL_EVENTS)
        return 0;
    const std::u16string name = ModelSound(model, MODEL_EVENT_KEYS[event]);
    // Null when the model binds no file to the event; otherwise the caller owns the handle.
    return name.empty() ? 0 : SoundPlayFile(name.c_str(), position, flag);
}

void SoundPlayScripted(int32_t a, uint32_t b, int32_t c, const float position[3], bool flag) {
    HSound sound = PlayId(SCRIPTED_FILE, Flags(SOUND_PLAY_SCRIPTED, flag), position, 0);
    SetScript(sound, SOUND_PARAM_SCRIPT_A, a);
    SetScript(sound, SOUND_PARAM_SCRIPT_C, c);
    // b is a bit mask, sent as the position of its highest bit: 8 is sent as 3. Zero has no such
    // bit and is sent as 0, the same as 1.
    SetScript(sound, SOUND_PARAM_SCRIPT_B, b ? int32_t(MathHighBitPos(b)) : 0);
    Detach(sound);
}

uint32_t SoundImpactClassOf(uint32_t typeCode) {
    // Apart from the default, the codes map to classes 8-14, which have a single file each
    // whatever the material: code 3 becomes class 9 and plays 107746. Unknown codes get class 3,
    // which has a file per material bit.
    switch (typeCode) {
    case 3:
        return 9;
    case 4:
        return 12;
    case 5:
        return 13;
    case 6:
        return 8;
    case 7:
    case 13:
        return 10;
    case 8:
        return 14;
    case 11:
        return 11;
    default:
        return 3;
    }
}

void AvSoundArmour(uint32_t, uint32_t, const float[3], bool) {
    AvLogOnce("AvSoundArmour", "has no sound table; nothing played", 0);
}

void AvSoundFailure(uint32_t, uint32_t, uint32_t, const float[3], bool) {
    AvLogOnce("AvSoundFailure", "has no sound table; nothing played", 0);
}
