// The observer context, the auto-observe rotation, the services of the game view and the reading
// of observable games by role.
#include <algorithm>
#include <iterator>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rand.h"
#include "engine/text/textapi.h"
#include "hv/const/constguild.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/observe/obapi.h"

// Empty (next == end): the first pick takes the slow road.
ObRotationRun g_obRotationRun = {};

namespace {

constexpr uint32_t TEXT_EVENTS = 2663;
constexpr uint32_t TEXT_NUMBERED = 2670; // {1: number}
constexpr uint32_t TEXT_NONE = 100298;
constexpr uint32_t TEXT_LITERAL = 8; // {literal 1}
constexpr uint32_t PREF_FIRST = 27;  // codes 0-8
constexpr uint32_t EVENT_NAMED_LAST = 24;
constexpr uint32_t MISSION_ICON_SPECIAL = 75;

bool s_context = false;

// The rotation lives for the whole run, across window openings.
struct Rotation {
    std::vector<uint32_t> pending;
    uint32_t current = 0;
    std::vector<uint32_t> excluded; // sorted
    // The history is the first `seen` keys; the rest is room, so a pick writes without growing.
    std::vector<uint32_t> history;
    size_t seen = 0;
    size_t cursor = 0;
    // A run (g_obRotationRun): picks that each take *next and step it, with no other test,
    // until next == end.
    // Step +1: new games, none excluded, laid out in pick order in the room after the history
    // (they are the pending keys; Settle puts them back). Step -1: the history walked down from
    // the cursor, nothing pending or excluded (keys are distinct, so none is the current one).
    const uint32_t* runStart = nullptr;
    // Working space of refreshes and shuffles, kept so a refresh allocates nothing once warm.
    std::vector<uint32_t> sortedKeys;
    std::vector<uint32_t> known;
};
Rotation s_rotation;

const uint32_t* Step(const uint32_t* p, ptrdiff_t bytes) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(p) + bytes);
}

// Ends the run, so pending, history and cursor read as the rules state them.
void Settle(Rotation& r) {
    if (!r.runStart)
        return;
    ObRotationRun& run = g_obRotationRun;
    if (run.next != r.runStart)
        r.current = *Step(run.next, -run.stepBytes);
    if (run.stepBytes > 0) {
        // Picks take pending's front and move the last key there: after k picks of p0..pn-1
        // pending is pn-k, p1, ..., pn-k-1 and the picks were p0, pn-1, ..., pn-k+1.
        const size_t taken = size_t(run.next - r.runStart);
        const size_t left = size_t(run.end - run.next);
        r.seen += taken;
        r.pending.clear();
        if (left) {
            const uint32_t* rest = r.history.data() + r.seen;
            r.pending.push_back(rest[0]);
            r.pending.insert(r.pending.end(), std::make_reverse_iterator(rest + left),
                             std::make_reverse_iterator(rest + 1));
        }
    } else {
        r.cursor -= size_t(r.runStart - run.next);
    }
    run = {};
    r.runStart = nullptr;
}
Rotation& Rot() {
    Settle(s_rotation);
    return s_rotation;
}

// Swaps key n - 1 - i with key (random mod n) for i from 0, each draw taken as the swap needs
// it. Held back to front, k[j] is key n - 1 - j: the same swaps walk k upward.
// Out of line: inlined, the generator's state would live on the stack.
template <bool BACK_TO_FRONT> [[gnu::noinline]] void Shuffle(uint32_t* const k, size_t n) {
    if (!n)
        return;
    if constexpr (BACK_TO_FRONT) {
        uint32_t* front = k;
        uint32_t* const last = k + n - 1;
        RandomEachBelow(n, uint32_t(n),
                        [&](uint32_t index) { std::swap(*front++, last[-ptrdiff_t(index)]); });
    } else {
        uint32_t* back = k + n;
        RandomEachBelow(n, uint32_t(n), [&](uint32_t index) { std::swap(*--back, k[index]); });
    }
}

// Every pair compared without an early exit, so the check runs over several keys at a time.
bool Ascending(const std::vector<uint32_t>& keys) {
    uint32_t falls = 0;
    for (size_t i = 1; i < keys.size(); ++i)
        falls |= keys[i - 1] > keys[i] ? 1u : 0u;
    return !falls;
}

// Writes keys back to front ending at out[0] (out[n - 1] = keys[0]) and tells whether they rise
// strictly, in one pass.
bool CopyBackToFrontIfRising(const std::vector<uint32_t>& keys, uint32_t* out) {
    const size_t n = keys.size();
    if (!n)
        return true;
    const uint32_t* in = keys.data();
    uint32_t* const last = out + n - 1;
    last[0] = in[0];
    uint32_t falls = 0;
    for (size_t i = 1; i < n; ++i) {
        last[-ptrdiff_t(i)] = in[i];
        falls |= in[i - 1] >= in[i] ? 1u : 0u;
    }
    return !falls;
}

void SortIfNeeded(std::vector<uint32_t>* keys) {
    if (!Ascending(*keys))
        std::sort(keys->begin(), keys->end());
}

bool Excluded(uint32_t key) {
    const auto& excluded = s_rotation.excluded;
    return !excluded.empty() && std::binary_search(excluded.begin(), excluded.end(), key);
}

uint32_t AbsentCameraMode = 0; // requests set while no game view serves them

const ObServices ABSENT_SERVICES = {
    [](uint32_t request) { return request < 32 && (AbsentCameraMode >> request) & 1; },
    [](uint32_t request, bool on) {
        if (request < 32)
            AbsentCameraMode =
                on ? AbsentCameraMode | (1u << request) : AbsentCameraMode & ~(1u << request);
    },
};
const ObServices* s_services = nullptr;

} // namespace

void ObServicesInstall(const ObServices* services) {
    s_services = services;
}

const ObServices& ObGetServices() {
    return s_services ? *s_services : ABSENT_SERVICES;
}

void ObContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = true;
}

void ObContextDestroy() {
    ASSERTMSG(s_context, "s_context");
    s_context = false;
}

void ObContextClear() {
    ASSERTMSG(s_context, "s_context");
}

bool ObContextExists() {
    return s_context;
}

ObGame ObGameRead(const MissionObserveGame& game) {
    ObGame g = {};
    g.key = game.gameKey;
    g.missionId = game.values[0];
    g.minutes = game.values[1];
    g.category = game.values[2];
    g.event = game.values[3];
    g.teamCount = std::min(game.teamCount, OB_TEAMS);
    for (uint32_t t = 0; t < g.teamCount; ++t) {
        const MissionCliObserveTeam& team = game.teams[t];
        g.teams[t] = {team.words[0], team.words[1], team.words[2], team.words + 3,
                      team.name ? team.name : u""};
    }
    return g;
}

std::u16string ObTeamName(const ObTeam& team) {
    // The name comes from the server: text that is not well formed is shown as it stands.
    if (team.name && *team.name && TextValidateCoded(team.name))
        return team.name;
    return TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, team.name ? team.name : u"", 0);
}

uint32_t ObGameCategoryCode(uint32_t category, uint32_t event) {
    static constexpr uint32_t CODES[10] = {0, 7, 3, 4, 5, 8, 9, 6, 2, 1};
    if (category == 0)
        return event >= 1 && event <= EVENT_NAMED_LAST ? 0 : event == 0 ? 10 : 12;
    return category < 10 ? CODES[category] : 13;
}

std::u16string ObCategoryLabel(uint32_t code, uint32_t category, uint32_t event) {
    if (code == 0)
        return TextEncode(TEXT_EVENTS);
    if (code >= 10 && code <= 12) {
        const uint32_t name = ConstObserveGetEventName(event);
        return name != TEXT_NONE
                   ? std::u16string(TextEncode(name))
                   : std::u16string(TextEncodeParams(TEXT_NUMBERED, TEXT_PARAM_NUM1, event, 0));
    }
    // The category table names categories 0-9 only.
    if (category >= 10)
        return TextEncodeParams(TEXT_NUMBERED, TEXT_PARAM_NUM1, category, 0);
    return TextEncode(ConstObserveGetCategoryName(category));
}

uint32_t ObCategoryPref(uint32_t code) {
    // Code 9 (category 6) has no preference of its own and starts expanded like codes 10 on.
    return code < 9 ? PREF_FIRST + code : OB_PREF_NONE;
}

uint32_t ObGameIcon(const ObGame& game) {
    switch (game.event) {
    case 1:
        return 22;
    case 2:
        return 23;
    case 3:
        return 24;
    case 13:
        return 29;
    case 14:
        return 28;
    default:
        if (game.event >= 4 && game.event <= 12)
            return game.event;
        break;
    }
    const ConstMissionClientData* row =
        game.missionId < MISSIONS ? ConstMissionGetClientData(game.missionId) : nullptr;
    if (!row)
        return OB_ICON_NONE;
    if (row->words[CONST_MISSION_WORD_TYPE] == 3)
        return 0;
    if (row->words[CONST_MISSION_WORD_TYPE] == 16)
        return 30;
    if (game.missionId == MISSION_ICON_SPECIAL)
        return 3;
    const uint32_t rank = row->words[CONST_MISSION_WORD_RANK];
    return rank >= 7 ? 2 : rank >= 1 ? 1 : OB_ICON_NONE;
}

void ObRotationRefresh(const std::vector<uint32_t>& collapsed,
                       const std::vector<uint32_t>* expanded) {
    Rotation& r = Rot();
    r.excluded.assign(collapsed.begin(), collapsed.end());
    SortIfNeeded(&r.excluded);
    if (!expanded)
        return;
    // The new pending keys p0..pn-1 are shuffled where the history will hold them, back to front
    // after one spare slot: out[1 + j] = pn-1-j. The picks then take p0, pn-1, ..., p1, which
    // is out[0..n) once out[0] takes p0: a run. Room for all, as every key may be picked.
    const auto room = [&r](size_t n) {
        if (r.history.size() < r.seen + n + 1)
            r.history.resize(r.seen + n + 1);
        return r.history.data() + r.seen;
    };
    size_t n = 0;
    if (r.pending.empty() && !r.seen &&
        CopyBackToFrontIfRising(*expanded, room(expanded->size()) + 1)) {
        // Nothing pending or seen, keys in order as the list gives them as a rule: all new.
        n = expanded->size();
    } else {
        // A key given twice is added once (the second is pending by then).
        const bool inOrder =
            Ascending(*expanded) &&
            std::adjacent_find(expanded->begin(), expanded->end()) == expanded->end();
        if (!inOrder) {
            r.sortedKeys.assign(expanded->begin(), expanded->end());
            std::sort(r.sortedKeys.begin(), r.sortedKeys.end());
            r.sortedKeys.erase(std::unique(r.sortedKeys.begin(), r.sortedKeys.end()),
                               r.sortedKeys.end());
        }
        const std::vector<uint32_t>& keys = inOrder ? *expanded : r.sortedKeys;
        const auto gone = [&keys](uint32_t key) {
            return !std::binary_search(keys.begin(), keys.end(), key);
        };
        r.pending.erase(std::remove_if(r.pending.begin(), r.pending.end(), gone), r.pending.end());
        size_t kept = 0;
        size_t cursor = r.cursor;
        for (size_t i = 0; i < r.seen; ++i) {
            if (!gone(r.history[i]))
                r.history[kept++] = r.history[i];
            else if (i < r.cursor)
                --cursor;
        }
        r.seen = kept;
        r.cursor = std::min(cursor, r.seen);
        // Both sides sorted: one merge walk finds the keys neither pending nor seen.
        std::vector<uint32_t>& known = r.known;
        known.assign(r.pending.begin(), r.pending.end());
        known.insert(known.end(), r.history.begin(), r.history.begin() + ptrdiff_t(r.seen));
        SortIfNeeded(&known);
        size_t k = 0;
        for (uint32_t key : keys) {
            while (k < known.size() && known[k] < key)
                ++k;
            if (k == known.size() || known[k] != key)
                r.pending.push_back(key);
        }
        n = r.pending.size();
        std::reverse_copy(r.pending.begin(), r.pending.end(), room(n) + 1);
        r.pending.clear();
    }
    if (!n)
        return;
    uint32_t* const out = r.history.data() + r.seen;
    Shuffle<true>(out + 1, n);
    out[0] = out[n];
    r.runStart = out;
    g_obRotationRun = {out, out + n, sizeof(uint32_t)};
    // With keys excluded every pick tests them: pending as the rules keep it.
    if (!r.excluded.empty())
        Settle(r);
}

// Every pick but a run's: pending from the front, then the history backward, reshuffled once
// when the walk wraps.
uint32_t ObRotationPickSlow() {
    Rotation& r = Rot();
    for (size_t i = 0; i < r.pending.size(); ++i) {
        const uint32_t key = r.pending[i];
        if (Excluded(key))
            continue;
        r.pending[i] = r.pending.back();
        r.pending.pop_back();
        if (r.seen == r.history.size())
            r.history.resize(r.seen + 1);
        r.history[r.seen++] = key;
        r.current = key;
        return key;
    }
    if (!r.seen)
        return 0;
    bool reshuffled = !(r.seen >= 2 && r.cursor < r.seen - 1);
    if (r.cursor > r.seen)
        r.cursor = r.seen;
    for (;;) {
        if (r.cursor == 0) {
            if (reshuffled)
                return 0;
            reshuffled = true;
            r.cursor = r.seen - 1;
            Shuffle<false>(r.history.data(), r.seen);
        } else {
            --r.cursor;
        }
        const uint32_t key = r.history[r.cursor];
        if (key != r.current && !Excluded(key)) {
            r.current = key;
            // The keys below are neither excluded nor current: the walk down to key 1 is a run
            // (key 0 is left to this road, so the run never points before the history).
            if (r.excluded.empty() && r.pending.empty() && r.cursor >= 2) {
                r.runStart = r.history.data() + r.cursor - 1;
                g_obRotationRun = {r.runStart, r.history.data(), -ptrdiff_t(sizeof(uint32_t))};
            }
            return key;
        }
    }
}

uint32_t ObRotationCurrent() {
    // Read without ending the run.
    const Rotation& r = s_rotation;
    const ObRotationRun& run = g_obRotationRun;
    return run.next != r.runStart ? *Step(run.next, -run.stepBytes) : r.current;
}

void ObRotationResetForTest() {
    // Emptied, not freed: the game's rotation keeps its room for the whole run.
    Rotation& r = Rot();
    r.pending.clear();
    r.current = 0;
    r.excluded.clear();
    r.seen = 0;
    r.cursor = 0;
}

const std::vector<uint32_t>& ObRotationPending() {
    return Rot().pending;
}

std::vector<uint32_t> ObRotationHistory() {
    const Rotation& r = Rot();
    return {r.history.begin(), r.history.begin() + ptrdiff_t(r.seen)};
}
