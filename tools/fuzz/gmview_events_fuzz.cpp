// libFuzzer target for the game view's event routing: the input first sets the view's flags
// and hidden bits and what the neighbours answer (observer, game master, map kind, mission
// words, which agents have views), then is a run of events, each two selector bytes (which of
// the subscribed or directly sent ids), a shape byte and that event's record bytes. The
// clients fill their records' own pointers, so pointer fields point at texts and records made from
// the input (names terminated within their fields, as the clients copy them); selection requests
// keep the flag combinations the view's own windows send. Whatever the servers put in the
// words, the routing never reaches an assertion and names no child outside its range.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrelation.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/text/textapi.h"
#include "fuzz_util.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/friend/friendapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/controls/gmctlsklistcontext.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/view/gmviewevents.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/game/view/gmviewint.h"
#include "hv/ui/uiframequeue.h"

namespace {

using Input = FuzzReader;

// What the neighbours answer this run.
struct Neighbours {
    uint8_t observer, gameMaster, postAvailable;
    uint32_t mapKind;
    uint32_t missionWords[32];
    uint32_t validMask; // agents 0-31 with a view
    uint32_t focus, controlled, ownPlayer;
    uint32_t answer; // players, agents, records, skills, counts
};

Neighbours s_n;
uint32_t s_playerRecord[8];

bool Valid(uint32_t agent) {
    return agent < 32 && (s_n.validMask >> agent) & 1;
}

const GmViewEventEnv FUZZ_ENV = {
    .camSetAgent = [](uint32_t) {},
    .camSetMarker = [](uint32_t) {},
    .camOnAgentRemoved = [](uint32_t) {},
    .camAddEffect = [](uint32_t, uint32_t, uint32_t) {},
    .camRemoveEffect = [](uint32_t) {},
    .camGetView =
        [](float eye[3], float target[3], float* fov) {
            for (int i = 0; i < 3; ++i)
                eye[i] = target[i] = 0;
            *fov = 1;
        },
    .camSetShake =
        [](float amplitude, float seconds) {
            if (!std::isfinite(amplitude) || !std::isfinite(seconds))
                FuzzFail("gmview_events_fuzz", "a shake that is not a number");
        },
    .camStartSplineShake =
        [](float amplitude, float period, float seconds) {
            if (!std::isfinite(amplitude) || !std::isfinite(period) || !std::isfinite(seconds))
                FuzzFail("gmview_events_fuzz", "a shake that is not a number");
        },
    .camSetMode = [](uint32_t, uint32_t) {},
    .camSetTarget = [](uint32_t) {},
    .camNoteSelectClick = [] {},
    .camSetInvertY = [](bool) {},
    .avValidate = [](uint32_t agent) -> uint32_t { return Valid(agent); },
    .avGetPosition =
        [](uint32_t agent, float position[3]) {
            for (int i = 0; i < 3; ++i)
                position[i] = float((agent * 37u + i * s_n.answer) % 5000);
            return Valid(agent);
        },
    .avGetFocusAgent = [] { return s_n.focus; },
    .avGetTarget = [] { return s_n.answer & 31; },
    .avCharGetPlayerId = [](uint32_t agent) -> uint32_t { return (agent ^ s_n.answer) & 7; },
    .avCharGetAllegiance = [](uint32_t agent) -> uint32_t { return agent % 8; },
    .avSetTarget = [](uint32_t) {},
    .avSetHoverAgent = [](uint32_t) {},
    .avHideInterfaceBegin = [] {},
    .avHideInterfaceEnd = [] {},
    .avSetNearLabelFilter = [](uint32_t) {},
    .avSetAutoTargetPrimary = [](bool) {},
    .avSetAutoTargetNearest = [](bool) {},
    .avSetManagerOption = [](uint32_t) {},
    .mapKind = [] { return s_n.mapKind; },
    .missionWord = [](unsigned word) -> uint32_t { return s_n.missionWords[word % 32]; },
    .isObserver = [] { return s_n.observer != 0; },
    .isGameMaster = [] { return s_n.gameMaster != 0; },
    .ownPlayerId = [] { return s_n.ownPlayer; },
    .controlledAgent = [] { return s_n.controlled; },
    .ownPlainName = []() -> const char16_t* { return u"Self"; },
    .playerGetAgent = [](uint32_t player) -> uint32_t { return player * s_n.answer; },
    .playerGetRecord = [](uint32_t player) -> const uint32_t* {
        s_playerRecord[0] = player ^ (s_n.answer & 1);
        s_playerRecord[1] = s_n.answer >> 8;
        return (s_n.answer & 2) ? nullptr : s_playerRecord;
    },
    .agentGetName = [](uint32_t) -> const char16_t* { return TextEncode(3); },
    .questGetName = [](uint32_t quest) -> const char16_t* {
        return quest & 1 ? u"\x0108\x0101\x0100" : (quest & 2 ? u"\x0001" : nullptr);
    },
    .partySearchGetName = [](uint32_t id) -> const char16_t* { return id & 1 ? u"<b>x" : nullptr; },
    .skillNameText = [](uint32_t skill) -> uint32_t { return skill < 3433 ? 5 : 0; },
    .featureAvailable = [](uint32_t) { return s_n.answer; },
    .featureNameText = [](uint32_t kind) { return 100 + kind; },
    .prefFlag = [](unsigned pref) -> uint32_t { return (s_n.answer >> (pref % 32)) & 1; },
    .post =
        [](uint32_t, const char16_t* coded) {
            if (!coded)
                FuzzFail("gmview_events_fuzz", "a post without its text");
        },
    .broadcast = [](uint32_t, const void*) {},
    .sendChatLine = [](const char16_t*, uint32_t) {},
    .playSound = [](uint32_t, uint32_t) {},
    .postAvailable = [] { return s_n.postAvailable != 0; },
    .postFadeIn = [](float) {},
    .postFadeOut = [](float) {},
    .postSetRange = [](float, float) {},
    .postSetTint = [](float, const uint8_t[3], float) {},
    .postSetParams = [](float, float, float) {},
    .labelCreate = [](uint32_t, uint32_t, const void*) {},
    .labelShowMapName = [](uint32_t) {},
    .labelFadeAll = [] {},
};

void NoDecode(const char16_t*, FrameTextResult, void*) {}
void NoCancel(FrameTextResult, void*) {}
const FrameTextDecoder NO_DECODER = {NoDecode, NoCancel};

uint32_t ViewProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

// Every id the view may meet: the subscribed events and those sent to it directly.
std::vector<uint32_t> Ids() {
    std::vector<uint32_t> ids;
    for (uint32_t id = 0x10000001; id <= 0x100001B9; ++id)
        ids.push_back(id);
    return ids;
}

// Where the clients put pointers in their records, by event.
struct Pointers {
    uint32_t msgId;
    uint8_t offsets[3];
    uint8_t kind; // 0 texts, 1 guild invitation, 2 guild member, 3 friend, 4 floats, 5 words,
                  // 6 coded texts the client made
};
constexpr Pointers POINTERS[] = {
    {0x1000000C, {8, 16, 0}, 0},  {0x1000007F, {8, 16, 0}, 0},  {0x10000081, {8, 0, 0}, 0},
    {0x1000007E, {8, 0, 0}, 0},   {0x10000117, {8, 0, 0}, 0},   {0x100000DF, {8, 0, 0}, 0},
    {0x10000017, {8, 0, 0}, 0},   {0x1000000D, {8, 0, 0}, 0},   {0x10000011, {8, 0, 0}, 0},
    {0x1000000F, {8, 0, 0}, 0},   {0x10000019, {16, 40, 0}, 0}, {0x1000001B, {16, 40, 0}, 0},
    {0x100000A0, {0, 0, 0}, 0},   {0x100000D3, {0, 0, 0}, 1},   {0x100000D8, {0, 0, 0}, 2},
    {0x10000089, {0, 0, 0}, 3},   {0x1000006E, {0, 8, 16}, 4},  {0x10000055, {8, 0, 0}, 5},
    {0x10000030, {8, 0, 0}, 5},   {0x10000015, {8, 16, 24}, 0}, {0x100000BE, {8, 16, 0}, 6},
    {0x10000158, {16, 24, 0}, 0},
};

bool CarriesValue(uint32_t msgId) {
    switch (msgId) {
    case 0x10000007:
    case 0x10000008:
    case 0x1000000E:
    case 0x10000010:
    case 0x10000012:
    case 0x10000018:
    case 0x1000001A:
    case 0x10000021:
    case 0x10000022:
    case 0x10000057:
    case 0x10000185:
        return true;
    default:
        return false;
    }
}

struct Scratch {
    alignas(8) uint8_t record[128];
    char16_t texts[3][12];
    GuildCliInvitation invitation;
    GuildCliMember member;
    FriendRecord friendRecord;
    float floats[3][3];
    alignas(8) uint8_t words[64];
};

// Text ids of the client-made texts.
constexpr uint32_t TEXT_IDS = 100000;

// The words the routing reads lie in a record's first 48 bytes; the rest stays 0.
constexpr size_t RECORD_BYTES_READ = 48;

// A few bytes say what the neighbours answer: the words that matter, not whole tables.
void ReadNeighbours(Input& in) {
    s_n = Neighbours{};
    const uint8_t bits = in.Byte();
    s_n.observer = bits & 1;
    s_n.gameMaster = (bits >> 1) & 1;
    s_n.postAvailable = (bits >> 2) & 1;
    s_n.mapKind = (bits >> 3) % 3;
    s_n.missionWords[1] = (bits >> 5) & 1;
    s_n.missionWords[3] = in.Byte() % 24;
    s_n.missionWords[4] = in.Word();
    s_n.validMask = in.Word();
    const uint8_t agents = in.Byte();
    s_n.focus = agents & 31;
    s_n.controlled = (agents >> 3) & 31;
    s_n.ownPlayer = agents >> 5;
    s_n.answer = in.Word();
}

// Selection requests come from the view's own windows, never from a server: a double click is
// always a click, as every window sends it.
void KeepSelectFlags(uint8_t* record) {
    uint32_t flags;
    std::memcpy(&flags, record, sizeof(flags));
    if (flags & UiMsgGameSelect::FLAG_DBL_CLICK)
        flags |= UiMsgGameSelect::FLAG_DUE_TO_CLICK;
    std::memcpy(record, &flags, sizeof(flags));
}

template <size_t N> void Terminate(char16_t (&text)[N]) {
    text[N - 1] = 0;
}

void FillPointers(Scratch& s, Input& in, uint32_t msgId) {
    for (const Pointers& p : POINTERS) {
        if (p.msgId != msgId)
            continue;
        const void* targets[3] = {};
        switch (p.kind) {
        case 0:
            for (int i = 0; i < 3; ++i) {
                in.Bytes(s.texts[i], sizeof(s.texts[i]));
                Terminate(s.texts[i]);
                targets[i] = s.texts[i];
            }
            break;
        case 1:
            in.Bytes(&s.invitation, sizeof(s.invitation));
            Terminate(s.invitation.guildName);
            Terminate(s.invitation.tag);
            Terminate(s.invitation.inviter);
            targets[0] = &s.invitation;
            break;
        case 2:
            in.Bytes(&s.member, sizeof(s.member));
            Terminate(s.member.memberName);
            Terminate(s.member.displayName);
            Terminate(s.member.secondName);
            Terminate(s.member.text);
            targets[0] = &s.member;
            break;
        case 3:
            in.Bytes(&s.friendRecord, sizeof(s.friendRecord));
            Terminate(s.friendRecord.friendName);
            Terminate(s.friendRecord.characterName);
            targets[0] = &s.friendRecord;
            break;
        case 4:
            for (int i = 0; i < 3; ++i)
                targets[i] = s.floats[i];
            break;
        case 5:
            in.Bytes(s.words, sizeof(s.words));
            targets[0] = s.words;
            break;
        default:
            // The account client composes the unlock's name and description with the encoder;
            // the description may be missing or empty.
            targets[0] = TextEncodeParams(1 + in.Word() % TEXT_IDS, TEXT_PARAM_NUM1, in.Word(), 0);
            switch (in.Byte() % 3) {
            case 0:
                std::memset(s.record + p.offsets[1], 0, sizeof(uintptr_t));
                break;
            case 1:
                targets[1] = u"";
                break;
            default:
                targets[1] = TextEncode(1 + in.Word() % TEXT_IDS);
                break;
            }
            break;
        }
        for (int i = 0; i < 3; ++i)
            if (targets[i] && (p.offsets[i] || i == 0)) {
                const uintptr_t value = reinterpret_cast<uintptr_t>(targets[i]);
                std::memcpy(s.record + p.offsets[i], &value, sizeof(value));
            }
        return;
    }
}

// Every child is a window of the view or a text in one of the four agent ranges.
void CheckChildren(uint32_t view) {
    for (uint32_t child = FrameGetRelation(view, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelation(view, FRAME_REL_NEXT, child)) {
        const uint32_t code = FrameGetChildCode(child);
        if (code > GM_CONTROL_PARTY_SPAWNED && code != GM_CONTROL_PROMOTION &&
            (code < GM_CONTROL_RANGE_FLOATER ||
             code >= GM_CONTROL_RANGE_PARTY_ADVERT + GM_CONTROL_RANGE_FLOATER))
            FuzzFail("gmview_events_fuzz", "a child outside the view's codes");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint32_t> ids = Ids();
    static const bool s_started = [] {
        ImgStartup(); // as the program does before any window makes a texture
        return true;
    }();
    (void)s_started;
    // As in the game: an interactive context (windows load their art) with a simulated clock and
    // a device, and preferences read.
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSimStart(134000000000000000ull, 100000);
    TimeSimEnable();
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    PrefStateReset();
    PrefGetState().initialized = 1;
    IFrameResetForTests();
    IFrameSetTextDecoder(&NO_DECODER);
    IFrameSystemStart(1024, 768);
    // The game interface's contexts live while the interface does, as in the program.
    if (!GmContextExists())
        GmContextCreate();
    SkillListContextStartup();
    UiFrameQueueResetForTest();
    GmViewEventsSetEnvForTest(&FUZZ_ENV);

    Input in = {data, size};
    ReadNeighbours(in);
    const uint32_t view = FrameCreate(0, 0, 6, ViewProc, 0, u"GmView");
    GmViewState& state = GmViewGetState();
    state = GmViewState{};
    state.frame = view;
    state.flags = in.Word();
    const uint8_t hidden = in.Byte();
    state.hiddenBits[GM_CONTROL_NPC_DIALOGUE_1] = hidden & 0xF;
    state.hiddenBits[GM_CONTROL_HINT] = hidden >> 4;
    GmViewSubscribe(view);

    Scratch scratch;
    while (!in.Done()) {
        // Two selector bytes: the ids are more than one byte can choose among.
        const uint32_t selector = in.Byte();
        const uint32_t msgId = ids[(selector | uint32_t(in.Byte()) << 8) % ids.size()];
        const uint8_t shape = in.Byte();
        std::memset(&scratch, 0, sizeof(scratch));
        in.Bytes(scratch.record, RECORD_BYTES_READ);
        FillPointers(scratch, in, msgId);
        if (msgId == GM_MSG_SELECT_AGENT || msgId == PT_MSG_GAME_SELECT)
            KeepSelectFlags(scratch.record);
        const void* arg = scratch.record;
        if (CarriesValue(msgId))
            arg = reinterpret_cast<const void*>(uintptr_t(in.Word()));
        else if (shape & 1)
            arg = nullptr;
        uint32_t out = 0;
        FrameMsgHdr hdr = {view, msgId, nullptr, 0, 0, 0};
        uint32_t result = 1;
        GmViewEventsOnMsg(&hdr, arg, &out, &result);
        if (result != 0)
            FuzzFail("gmview_events_fuzz", "an event answered");
        CheckChildren(view);
        TextRecycleBuffers();
    }

    GmViewEventsSetEnvForTest(nullptr);
    GmViewGetState() = GmViewState{};
    IFrameResetForTests(); // the view's windows go before the contexts they read
    UiFrameQueueResetForTest();
    SkillListContextShutdown();
    if (GmContextExists())
        GmContextDestroy();
    IFrameSetTextDecoder(nullptr);
    PrefStateReset();
    GrDeviceFlush(device);
    HandleClose(device);
    TimeSimDisable();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
