// libFuzzer target for the help guide: the input feeds the record missions and skills of any id
// and map kind (as the server's ids reach it), empties it, broadcasts the rebuild events on
// their own, moves the player between maps of any mission and kind, gives the controlled
// character any professions and bar, opens and closes the window, types searches, presses and
// collapses its groups, ticks and draws it. The record keeps at most 5 missions and 18 skills,
// all of them inside the tables, and the window reaches no assertion.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "frame_fuzz.h"
#include "fuzz_util.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constcontent.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/core/gmhelpguide.h"

namespace {

constexpr uint32_t PLAYER = 3;
constexpr uint32_t AGENT = 40;
constexpr uint32_t GUIDE_CODE = 9;

// An id near the table's end more often than not, now and then any word.
uint32_t Id(FuzzReader& in, uint32_t end) {
    const uint8_t pick = in.Byte();
    if (pick < 0x80)
        return in.Word() % (end + 4);
    if (pick < 0xF0)
        return end - 2 + pick % 5;
    return in.Word();
}

uint32_t Open(uint32_t parent) {
    const uint32_t guide = FrameCreate(parent, 0, GUIDE_CODE, HelpGuideProc, 0, u"HelpGuide");
    if (guide && FrameIsValid(guide)) {
        FrameSetRect(guide, {100, 60}, {420, 640});
        return guide;
    }
    return 0;
}

void Operate(FuzzReader& in, uint32_t parent, uint32_t* guide) {
    switch (in.Byte() % 10) {
    case 0:
    case 1:
        HelpGuideAddMission(Id(in, CONST_MISSIONS), in.Byte() & 1 ? in.Byte() % 4 : in.Word());
        break;
    case 2:
    case 3:
        HelpGuideAddSkill(Id(in, CONST_SKILLS));
        break;
    case 4:
        if (in.Byte() < 0x20)
            HelpGuideClear();
        FrameBroadcastMsg(in.Byte() & 1 ? GM_EVENT_HELP_GUIDE_MISSIONS : GM_EVENT_HELP_GUIDE_SKILLS,
                          nullptr, nullptr);
        break;
    case 5: { // the player's map
        MissionCliContext* mission = MissionCliGetContext();
        mission->missionId = Id(in, CONST_MISSIONS);
        mission->map = in.Byte() % 4;
        break;
    }
    case 6: { // the controlled character's professions and bar
        const uint32_t skills[8] = {Id(in, CONST_SKILLS), Id(in, CONST_SKILLS), 0, 0, 0, 0, 0,
                                    Id(in, CONST_SKILLS)};
        const uint32_t copies[8] = {};
        CharCliHotKeySetAllFromServer(AGENT, 8, skills, copies, 1);
        CharCliProfessionSet(AGENT, in.Byte() % 14, in.Byte() % 14, 0);
        break;
    }
    case 7:
        if (*guide) {
            FrameDestroy(*guide);
            *guide = 0;
        } else {
            *guide = Open(parent);
        }
        break;
    case 8:
        if (*guide) {
            std::u16string text(in.Byte() % 24, u' ');
            for (char16_t& c : text)
                c = char16_t(in.Byte() & 1 ? in.Word() : in.Byte());
            CtlEditSetText(FrameGetChild(*guide, HELP_GUIDE_EDIT_SEARCH), text.c_str());
            if (const uint32_t search = FrameGetChild(*guide, HELP_GUIDE_BTN_SEARCH))
                FrameNotify(search, CTL_BTN_NOTIFY_CLICK, 0, 0);
        }
        break;
    default:
        FuzzFrameScene::Tick(uint32_t(in.Byte()) * 4);
        if (*guide)
            FuzzFrameScene::Render(*guide, float(in.Byte()) / 128);
        break;
    }
    if (*guide && !FrameIsValid(*guide))
        *guide = 0;
}

void Check() {
    const std::vector<HelpGuideMission> missions = HelpGuideGetMissions();
    const std::vector<uint32_t> skills = HelpGuideGetSkills();
    if (missions.size() > HELP_GUIDE_RECENT_MISSIONS || skills.size() > HELP_GUIDE_RECENT_SKILLS)
        std::abort();
    for (const HelpGuideMission& mission : missions)
        if (mission.missionId >= CONST_MISSIONS || mission.mapKind > 1)
            std::abort();
    for (uint32_t skill : skills)
        if (skill >= CONST_SKILLS)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFrameScene scene;
    MissionCliGetContext()->playerId = PLAYER;
    CharCliPlayerAdd(PLAYER, AGENT, {}, u"Me");
    auto controlled = std::make_unique<CharCliChar>(AGENT, CHAR_CLASS_PLAYER_BASE + 1);
    CharCliCtx().playerControlledChar = controlled.get();
    HelpGuideCreate();
    uint32_t guide = Open(scene.Parent());

    FuzzReader in = {data, size};
    FuzzFrameScene::Play(in, [&] {
        Operate(in, scene.Parent(), &guide);
        Check();
    });
    if (guide)
        FrameDestroy(guide);
    HelpGuideDestroy();
    CharCliCtx().playerControlledChar = nullptr;
    GrDeviceFlush(nullptr);
    return 0;
}
