// The party client's context, its reset, and the result texts of the party's requests.
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/frame/frameapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliint.h"

namespace {

// One pointer serves the whole process, while the context belongs to a thread. PartyCliBroadcast
// calls through it so that a test can catch the events, and a null given to the setter puts
// FrameBroadcastMsg back.
void (*s_broadcast)(uint32_t, const void*, void*) = FrameBroadcastMsg;

void* ContextCreate() {
    return new PartyCliContext;
}

void ContextDestroy(void* context) {
    delete static_cast<PartyCliContext*>(context);
}

constexpr uint32_t NONE = TEXT_STRING_NONE;
// Indexed directly by the result code, so an entry added or dropped in the middle shifts the text
// of each code after it. Codes 2, 33, 40 and 41 hold NONE and take the fallback text.
constexpr uint32_t RESULT_TEXTS[PARTY_RESULT_CODES] = {
    59896, 63117, NONE,  2582,  2583,  2584,  62668, 55090, 55091, 2585,  // 0-9
    2587,  2588,  2589,  62670, 2590,  2591,  59836, 59837, 61676, 59897, // 10-19
    64065, 64066, 64067, 61677, 59898, 59838, 59899, 61678, 59900, 64903, // 20-29
    68607, 80958, 2592,  NONE,  2593,  2594,  2595,  2596,  2597,  2598,  // 30-39
    NONE,  NONE,  2599,  2600,  75274, 77637, 2601,  2602,  2603,  2604,  // 40-49
    2605,  2606,  2607,  2608,  2609,  2610,  2611,  2612,  2613,  2614,  // 50-59
    2615,  57807, 57808, 2616,  51802, 2617,  51803, 2618,  57809, 2619,  // 60-69
    82876, 83575, 83576, 85987, 88098, 88099, 89153, 89154, 89155, 89156, // 70-79
    33746, 2620,  2621,  2622,  2623,  2624,  2625,  51804,               // 80-87
};
constexpr uint32_t RESULT_TEXT_FALLBACK = 2599; // the text of code 42
constexpr uint32_t RESULT_NESTED_TEXT = 82779;  // code 70's parameter

// Codes whose text takes numbers from the current mission's row (words counted from 0).
constexpr uint32_t CODE_MISSION_RANGE_A = 46;
constexpr uint32_t CODE_MISSION_RANGE_B = 47;
constexpr uint32_t CODE_MISSION_SPAN = 68;
constexpr uint32_t CODE_NESTED = 70;
constexpr unsigned ROW_RANGE_LOW = 12;
constexpr unsigned ROW_RANGE_HIGH = 13;
constexpr unsigned ROW_SPAN_TOP = 7;
constexpr unsigned ROW_SPAN_BASE = 8;

// The current mission's row; before any load there is none and its numbers read as 0.
uint32_t MissionWord(unsigned word) {
    const uint32_t mission = MissionCliGetMissionId();
    // An id at or past MISSIONS has no row, so it must not reach the lookup below.
    if (mission >= MISSIONS)
        return 0;
    return ConstMissionGetClientData(mission)->words[word];
}

} // namespace

// An empty slot means this thread has no context yet: one is made, stored in the slot and
// returned. The procs are registered before the slot is filled.
PartyCliContext& PartyCliCtx() {
    if (void* context = PropGet(PROP_SLOT_PARTY_CLIENT))
        return *static_cast<PartyCliContext*>(context);
    // Once: later calls come from the first use on each thread and must not race.
    static const bool registered = [] {
        PropRegisterCreateProc(PROP_SLOT_PARTY_CLIENT, ContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_PARTY_CLIENT, ContextDestroy);
        return true;
    }();
    (void)registered;
    auto* context = new PartyCliContext;
    PropSet(PROP_SLOT_PARTY_CLIENT, context);
    return *context;
}

void PartyCliBroadcast(uint32_t msg, const void* record) {
    s_broadcast(msg, record, nullptr);
}

void PartyCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)) {
    s_broadcast = broadcast ? broadcast : FrameBroadcastMsg;
}

void PartyCliReset() {
    PartyCliContext& context = PartyCliCtx();
    // This points at an object that the parties array owns, so it is dropped before the array
    // frees that object.
    context.own = nullptr;
    context.stateFlags = 0;
    context.mode = 0;
    // Set directly and not through PartyCliLockStep, so a lock still held ends here without an
    // unlock event.
    context.membershipLockRefCount = 0;
    context.building.reset();
    context.parties.clear();
    context.battles.clear();
    context.markedStack.clear();
    context.invitesReceived.clear();
    context.invitesSent.clear();
    context.choices.clear();
    context.choiceDetails.clear();
    context.choicesKnown = false;
    // The own search id and the request sets stay until the next 477 replaces them.
    context.search.entries.clear();
}

const char16_t* PartyCliResultText(uint32_t code) {
    if (code >= PARTY_RESULT_CODES) {
        LogMsgA(2, "Party result code %u has no text.", code);
        return nullptr;
    }
    // Code 33 holds NONE and becomes 2599, while code 46 keeps its own 2601 and then takes two
    // numbers below.
    const uint32_t id = RESULT_TEXTS[code] == NONE ? RESULT_TEXT_FALLBACK : RESULT_TEXTS[code];
    switch (code) {
    case CODE_MISSION_RANGE_A:
    case CODE_MISSION_RANGE_B:
        return TextEncodeParams(id, TEXT_PARAM_NUM1, MissionWord(ROW_RANGE_LOW),
                                TEXT_PARAM_NUM1 + 1, MissionWord(ROW_RANGE_HIGH), 0);
    case CODE_MISSION_SPAN:
        // The text shows a difference: words of 20 and 8 give 12. Without a mission both words
        // read 0, and so does the result.
        return TextEncodeParams(id, TEXT_PARAM_NUM1,
                                MissionWord(ROW_SPAN_TOP) - MissionWord(ROW_SPAN_BASE), 0);
    case CODE_NESTED:
        // The inner text is encoded first, because the outer one takes it as an already coded
        // parameter.
        return TextEncodeParams(id, TEXT_PARAM_CODED1, TextEncode(RESULT_NESTED_TEXT), 0);
    default:
        return TextEncode(id);
    }
}
