#include "hv/ui/game/gmabsent.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/game/gmviewinput.h"

std::vector<std::string>& GmAbsentCalls() {
    static std::vector<std::string> calls;
    return calls;
}

void GmAbsentRecord(const std::string& call) {
    GmAbsentCalls().push_back(call);
}

// Frame.
namespace {

void RecordCall(const char* name) {
    GmAbsentRecord(name);
}

void RecordCall(const char* name, uint32_t a, uint32_t b) {
    GmAbsentRecord(std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + ")");
}

} // namespace

void GuildContextCreate() {
    RecordCall("GuildContextCreate()");
}

void GuildContextDestroy() {
    RecordCall("GuildContextDestroy()");
}

void GuildContextClear() {
    RecordCall("GuildContextClear()");
}

void HelpGuideCreate() {
    RecordCall("HelpGuideCreate()");
}

void HelpGuideDestroy() {
    RecordCall("HelpGuideDestroy()");
}

void HelpGuideClear() {
    RecordCall("HelpGuideClear()");
}

void PersonCreate() {
    RecordCall("PersonCreate()");
}

void PersonDestroy() {
    RecordCall("PersonDestroy()");
}

void PersonClear() {
    RecordCall("PersonClear()");
}

void SkillListContextClear() {
    RecordCall("SkillListContextClear()");
}

void SkillListContextRefreshAll() {
    RecordCall("SkillListContextRefreshAll()");
}

void PersonUpdate(float) {
    RecordCall("PersonUpdate()");
}

void HelpGuideAddMission(uint32_t missionId, uint32_t mapKind) {
    RecordCall("HelpGuideAddMission", missionId, mapKind);
}

void GmLabelCreateOnce(uint32_t) {
    RecordCall("GmLabelCreateOnce()");
}

void GmLabelShowMapName(uint32_t) {
    RecordCall("GmLabelShowMapName()");
}

uint32_t GmStartMenuHasIcon(uint32_t) {
    return 0;
}

void GmStartMenuCreateIcon(uint32_t item, uint32_t, uint32_t childCode) {
    RecordCall("GmStartMenuCreateIcon", item, childCode);
}

uint32_t GmCinematicEffectsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The cinematic effects");
}

uint32_t GmPerfProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The performance display");
}

uint32_t GmCompassProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The compass");
}

uint32_t GmDamageMonitorProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The damage monitor");
}

uint32_t GmEffectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The effect monitor");
}

uint32_t GmLevelProgressProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The level progress");
}

uint32_t GmMissionProgressProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The mission progress");
}

uint32_t GmSkillMonitorProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The skill monitor");
}

uint32_t GmSkillWarmupProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The skill warm-up");
}

uint32_t GmStartMenuBarProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The start menu");
}

uint32_t GmWeaponBarProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The weapon bar");
}

uint32_t GmPromotionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The promotion popup");
}

uint32_t GmCtlColorPickProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The colour picker");
}

// Dialogs.

namespace {

// It draws nothing of its own, but the dialog frame around it stays movable and closable.
uint32_t AbsentDialog(const FrameMsgHdr* hdr, const void* arg, void* out, const char* name) {
    const uint32_t frameId = hdr->frameId;
    const uint32_t result = UiAbsentScreenProc(hdr, arg, out, name);
    if (hdr->msgId == FRAME_MSG_CREATE && FrameIsValid(frameId))
        FrameSetMouseFlags(frameId, FRAME_MOUSE_FLAGS_DEFAULT, 0);
    return result;
}

} // namespace

uint32_t AnnouncementProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The announcement window");
}

uint32_t Attributes(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The attributes window");
}

uint32_t DeckBuilderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The deck builder");
}

uint32_t GmDyeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The dye window");
}

uint32_t FriendsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The friends list");
}

uint32_t Guild(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The guild window");
}

uint32_t GmHairStyleProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The hair style window");
}

uint32_t HelpGuideProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The help guide");
}

uint32_t GmMercenaryRosterProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The mercenary roster");
}

uint32_t PvpItemCreate(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The PvP item creation");
}

uint32_t Quest(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The quest log");
}

uint32_t GmSelectMissionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The mission selection");
}

uint32_t GmSkillCaptureProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The skill capture dialog");
}

uint32_t GmSkillPlaceProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The skill placement dialog");
}

uint32_t GmSkillTomeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The skill tome");
}

uint32_t TempltCodeEquip(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The template code dialog");
}

uint32_t TempltLoadEquip(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The template load dialog");
}

uint32_t TempltManage(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The template manager");
}

uint32_t TempltSaveEquip(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The template save dialog");
}

uint32_t GmVoteProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The vote window");
}

namespace {

uint32_t s_startMenuAvailable = 0;

} // namespace

uint32_t GmStartMenuIsItemAvailable(uint32_t item) {
    GmAbsentRecord("GmStartMenuIsItemAvailable(" + std::to_string(item) + ")");
    return item < START_MENU_ITEMS && (s_startMenuAvailable >> item & 1) ? 1 : 0;
}

void GmAbsentSetStartMenuAvailable(uint32_t itemMask) {
    s_startMenuAvailable = itemMask;
}

// Input.
namespace {

std::string Args(std::initializer_list<uint32_t> values) {
    std::string text;
    for (uint32_t value : values)
        text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

void Record(const char* name, std::initializer_list<uint32_t> values = {}) {
    GmAbsentRecord(std::string(name) + "(" + Args(values) + ")");
}

} // namespace

uint32_t GmStartMenuFindItemForKey(uint32_t command, uint32_t*) {
    Record("GmStartMenuFindItemForKey", {command});
    return 17;
}
uint32_t GmCoreActionGet(uint32_t agent) {
    Record("GmCoreActionGet", {agent});
    return 6;
}
void GmCoreActionRun(uint32_t action, uint32_t agent, bool singleClick) {
    Record("GmCoreActionRun", {action, agent, singleClick});
}
uint32_t GmMapWorldProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The world map");
}

// Events.

namespace {

std::string Utf8(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

} // namespace

void GmLabelCreate(uint32_t parent, uint32_t childCode, const void*) {
    (void)parent;
    GmAbsentRecord("GmLabelCreate(" + std::to_string(childCode) + ")");
}
void GmLabelFadeAll() {
    GmAbsentRecord("GmLabelFadeAll()");
}
void SkillListContextAttributeChanged(uint32_t agent, uint32_t attribute) {
    GmAbsentRecord("SkillListContextAttributeChanged(" + std::to_string(agent) + ", " +
                   std::to_string(attribute) + ")");
}
void PersonNoticeFriendOnline(const char16_t* friendName, const char16_t* characterName) {
    GmAbsentRecord("PersonNoticeFriendOnline(" + Utf8(friendName) + ", " + Utf8(characterName) +
                   ")");
}
void PersonNoticeFriendOffline(const char16_t* friendName, const char16_t* characterName) {
    GmAbsentRecord("PersonNoticeFriendOffline(" + Utf8(friendName) + ", " + Utf8(characterName) +
                   ")");
}
void PersonNoticeGuildMemberOnline(const char16_t* name) {
    GmAbsentRecord("PersonNoticeGuildMemberOnline(" + Utf8(name) + ")");
}
void PersonNoticeGuildMemberOffline(const char16_t* name) {
    GmAbsentRecord("PersonNoticeGuildMemberOffline(" + Utf8(name) + ")");
}
uint32_t GmOverlayProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The overlay");
}
uint32_t GmHintProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The hint");
}
uint32_t GmNotifyTextProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The notify text");
}
uint32_t GmUnlockBlurbProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The unlock blurb");
}

// Game view II.

uint32_t AvCharGetColorIndex(uint32_t agent) {
    GmAbsentRecord("AvCharGetColorIndex(" + std::to_string(agent) + ")");
    return 7;
}

uint32_t GmAgentNameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId >= FRAME_MSG_EX) {
        const uintptr_t value = hdr->msgId == 71 && arg ? *static_cast<const uint32_t*>(arg)
                                                        : reinterpret_cast<uintptr_t>(arg);
        GmAbsentRecord("GmAgentNameProc(" + std::to_string(hdr->msgId) + "," +
                       std::to_string(value) + ")");
        return 0;
    }
    return UiAbsentScreenProc(hdr, arg, out, "The agent name");
}

uint32_t GmAgentStatusDotProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The status dot");
}

uint32_t GmCoreActionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The core action frame");
}

void CharCliRequestTrade(uint32_t agent) {
    GmAbsentRecord("CharCliRequestTrade(" + std::to_string(agent) + ")");
}

// HUD windows II.

uint32_t TemplatesStorageMenuProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The template menu");
}

// Game dialogs I.

uint32_t GmCtlNameProfProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The name and profession control");
}

uint32_t BkMainProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The book reader");
}

uint32_t GmQuestCompleteProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The quest-complete window");
}

uint32_t VendorPrefForHint(uint32_t value) {
    GmAbsentRecord("VendorPrefForHint(" + std::to_string(value) + ")");
    return 93;
}

void GmStartMenuPlaceWindow(uint32_t item, uint32_t, uint32_t code, FramePoint position) {
    GmAbsentRecord("GmStartMenuPlaceWindow(" + std::to_string(item) + "," + std::to_string(code) +
                   "," + std::to_string(int(position.x)) + "," + std::to_string(int(position.y)) +
                   ")");
}
