// libFuzzer target for the dialogs the server's offers open: mission selection (any missions and
// foe options), skill capture (any bosses and offered skills), skill placement (any skill, agent
// and mode), the skill tome (any item, profession and elite flag) and the vote (leech flag, any
// name), each opened on a record of random counts and ids, then pressed, picked, ticked and
// drawn in any order. Whatever the offer holds, no dialog reaches an assertion or touches memory
// it does not own (their requests go nowhere: no game connection).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "frame_fuzz.h"
#include "fuzz_event.h"
#include "fuzz_util.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/dialog/gmselectmission.h"
#include "hv/ui/game/dialog/gmvote.h"
#include "hv/ui/game/skill/gmskcapture.h"
#include "hv/ui/game/skill/gmskplace.h"
#include "hv/ui/game/skill/gmsktome.h"

namespace {

constexpr uint32_t PLAYER = 3;
constexpr uint32_t AGENT = 40;
constexpr uint32_t DIALOG_CODE = 43;

// An id near the tables' ends more often than not, now and then any word.
uint32_t Id(FuzzReader& in, uint32_t end) {
    const uint8_t pick = in.Byte();
    if (pick < 0x80)
        return in.Word() % (end + 4);
    if (pick < 0xF0)
        return end - 2 + pick % 5;
    return in.Word();
}

std::vector<uint32_t> Ids(FuzzReader& in, uint32_t end, uint32_t most) {
    std::vector<uint32_t> ids(in.Byte() % (most + 1));
    for (uint32_t& id : ids)
        id = Id(in, end);
    return ids;
}

struct Run {
    uint32_t parent = 0;
    uint32_t dialog = 0;
    // What the open dialog's record points at lives as long as the dialog.
    std::vector<uint32_t> missions, foes, bosses, skills;
    std::u16string name;
    bool controlledGone = false;
};

void Open(FuzzReader& in, Run& run) {
    if (run.dialog && FrameIsValid(run.dialog))
        FrameDestroy(run.dialog);
    run.dialog = 0;
    FrameProc proc = nullptr;
    uintptr_t param = 0;
    GmSelectMissionLists lists = {};
    GmSkillCaptureCreate capture = {};
    GmSkillPlaceCreate place = {};
    GmSkillTomeCreate tome = {};
    GmVoteCreate vote = {};
    switch (in.Byte() % 5) {
    case 0:
        run.missions = Ids(in, 877, 12);
        run.foes = Ids(in, 900, 9); // three words an option
        lists = {&run.missions, &run.foes};
        proc = GmSelectMissionProc;
        param = reinterpret_cast<uintptr_t>(&lists);
        break;
    case 1:
        run.bosses = Ids(in, 64, 6);
        run.skills = Ids(in, CONST_SKILLS, 12);
        capture = {in.Word(), uint32_t(run.bosses.size()), run.bosses.data(),
                   uint32_t(run.skills.size()), run.skills.data()};
        proc = GmSkillCaptureProc;
        param = reinterpret_cast<uintptr_t>(&capture);
        break;
    case 2:
        // The game view drops a placement of a skill past the table before opening the window.
        place = {Id(in, CONST_SKILLS) % CONST_SKILLS, in.Byte() & 1 ? AGENT : Id(in, 64),
                 in.Byte() % 4u};
        proc = GmSkillPlaceProc;
        param = reinterpret_cast<uintptr_t>(&place);
        break;
    case 3:
        // The game view opens a tome only for an item the client holds (never item 0) and of a
        // profession in the table.
        tome = {std::max(1u, in.Word()), Id(in, CHAR_PROFESSIONS) % CHAR_PROFESSIONS,
                in.Byte() % 3u};
        proc = GmSkillTomeProc;
        param = reinterpret_cast<uintptr_t>(&tome);
        break;
    default:
        run.name.assign(in.Byte() % 40, u'a');
        for (char16_t& c : run.name)
            c = char16_t(in.Word() | 1);
        // The notice always points at the client's name buffer, which may be empty.
        vote = {in.Byte() & 1u, in.Byte() & 1 ? run.name.c_str() : u""};
        proc = GmVoteProc;
        param = reinterpret_cast<uintptr_t>(&vote);
        break;
    }
    // Every caller hands a record (the game view opens none of these without one).
    run.dialog = FrameCreate(run.parent, 0x30, DIALOG_CODE, proc, param, nullptr);
    if (run.dialog && FrameIsValid(run.dialog))
        FrameSetRect(run.dialog, {100, 100}, {520, 560});
    else
        run.dialog = 0;
}

// A child of the dialog, or a child of one of its children.
uint32_t Child(FuzzReader& in, uint32_t dialog) {
    uint32_t child = FrameGetChild(dialog, in.Byte() % 20);
    if (child && in.Byte() & 1)
        if (const uint32_t inner = FrameGetChild(child, in.Byte() % 8))
            child = inner;
    return child;
}

void Operate(FuzzReader& in, Run& run) {
    switch (in.Byte() % 7) {
    case 0:
        Open(in, run);
        break;
    case 1:
    case 2: // a button's click, as an enabled button reports it
        if (run.dialog)
            if (const uint32_t child = Child(in, run.dialog); child && FrameIsEnabled(child))
                FrameNotify(child, CTL_BTN_NOTIFY_CLICK, 0, 0);
        break;
    case 3:
        if (run.dialog)
            if (const uint32_t child = Child(in, run.dialog)) {
                FrameMouseMsg press = {0, 0, 4, 4, child, 1, 0};
                IFrameSend(child, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
                if (FrameIsValid(child))
                    IFrameSend(child, FRAME_MSG_MOUSE_UP, &press, nullptr);
            }
        break;
    case 4: // the controlled character goes or comes back
        run.controlledGone = !run.controlledGone;
        break;
    default:
        FuzzFrameScene::Tick(uint32_t(in.Byte()) * 4);
        if (run.dialog && FrameIsValid(run.dialog))
            FuzzFrameScene::Render(run.dialog, float(in.Byte()) / 128);
        break;
    }
    if (run.dialog && !FrameIsValid(run.dialog))
        run.dialog = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The vote stores its reason as a preference, whose flush goes through the event context.
    const FuzzEventContext events;
    FuzzFrameScene scene;
    if (!PrefIsInitialized())
        PrefInitialize(); // the vote keeps its reason there
    MissionCliGetContext()->playerId = PLAYER;
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    MissionCliGetContext()->contentMasks[0] = 0x3;
    CharCliAppearance look = {};
    look.words[5] = 1;
    CharCliPlayerAdd(PLAYER, AGENT, look, u"Me");
    auto controlled = std::make_unique<CharCliChar>(AGENT, CHAR_CLASS_PLAYER_BASE + 1);
    CharCliCtx().playerControlledChar = controlled.get();
    Run run;
    run.parent = scene.Parent();

    FuzzReader in = {data, size};
    FuzzFrameScene::Play(in, [&] {
        Operate(in, run);
        CharCliCtx().playerControlledChar = run.controlledGone ? nullptr : controlled.get();
    });
    if (run.dialog && FrameIsValid(run.dialog))
        FrameDestroy(run.dialog);
    CharCliCtx().playerControlledChar = nullptr;
    GrDeviceFlush(nullptr);
    return 0;
}
