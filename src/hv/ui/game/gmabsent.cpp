/*
 * Gives the game view's neighbours bodies that can be called without doing their work. Plain entry
 * points write a line of text to one shared log, kept in call order, and where a result is due
 * they return a constant. Frame procedures pass their messages to UiAbsentScreenProc with a label;
 * the dialog windows go there through AbsentDialog, which also sets mouse flags at creation.
 */
#include "hv/ui/game/gmabsent.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/game/gmviewinput.h"

std::vector<std::string>& GmAbsentCalls() {
    // Built on first use, so a call made during another file's static initialisation can already
    // be recorded. The caller gets the list itself and can clear it between checks.
    static std::vector<std::string> calls;
    return calls;
}

void GmAbsentRecord(const std::string& call) {
    GmAbsentCalls().push_back(call);
}

// Frame.
namespace {

// The text is logged as given, which is why callers of this overload write the empty parentheses
// themselves.
void RecordCall(const char* name) {
    GmAbsentRecord(name);
}

void RecordCall(const char* name, uint32_t a, uint32_t b) {
    GmAbsentRecord(std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + ")");
}

} // namespace

void SkillListContextClear() {
    RecordCall("SkillListContextClear()");
}

void SkillListContextRefreshAll() {
    RecordCall("SkillListContextRefreshAll()");
}

// Dialogs.

namespace {

// It draws nothing of its own, but the dialog frame around it stays movable and closable.
uint32_t AbsentDialog(const FrameMsgHdr* hdr, const void* arg, void* out, const char* name) {
    // Taken before the absent handler runs, so the check after it does not depend on the header
    // still being intact.
    const uint32_t frameId = hdr->frameId;
    const uint32_t result = UiAbsentScreenProc(hdr, arg, out, name);
    // Runs after the absent handler so that these flags are the last ones set at creation. The
    // frame is checked first because it may be gone by then.
    if (hdr->msgId == FRAME_MSG_CREATE && FrameIsValid(frameId))
        FrameSetMouseFlags(frameId, FRAME_MOUSE_FLAGS_DEFAULT, 0);
    // The handler's answer goes back unchanged; setting the flags does not affect it.
    return result;
}

} // namespace

// This and the dialog procedures below differ only in the label they hand on.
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

uint32_t GmHairStyleProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The hair style window");
}

uint32_t HelpGuideProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The help guide");
}

uint32_t GmMercenaryRosterProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return AbsentDialog(hdr, arg, out, "The mercenary roster");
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

// Events.

void SkillListContextAttributeChanged(uint32_t agent, uint32_t attribute) {
    // The comma is followed by a space here, as in "SkillListContextAttributeChanged(5, 2)", while
    // GmAgentNameProc logs none; a test comparing text must match each form.
    GmAbsentRecord("SkillListContextAttributeChanged(" + std::to_string(agent) + ", " +
                   std::to_string(attribute) + ")");
}
// Game view II.

uint32_t AvCharGetColorIndex(uint32_t agent) {
    GmAbsentRecord("AvCharGetColorIndex(" + std::to_string(agent) + ")");
    return 7;
}

uint32_t GmAgentNameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Messages from FRAME_MSG_EX up are logged and answered 0 without reaching the absent screen;
    // lower ones go on to it.
    if (hdr->msgId >= FRAME_MSG_EX) {
        // Message 71 passes a pointer to its value, so the value is read through it: a pointer to
        // 5 logs "GmAgentNameProc(71,5)". For other messages the argument's own bits are the
        // number, and a null argument logs 0.
        const uintptr_t value = hdr->msgId == 71 && arg ? *static_cast<const uint32_t*>(arg)
                                                        : reinterpret_cast<uintptr_t>(arg);
        GmAbsentRecord("GmAgentNameProc(" + std::to_string(hdr->msgId) + "," +
                       std::to_string(value) + ")");
        return 0;
    }
    return UiAbsentScreenProc(hdr, arg, out, "The agent name");
}

void CharCliRequestTrade(uint32_t agent) {
    GmAbsentRecord("CharCliRequestTrade(" + std::to_string(agent) + ")");
}

// Game dialogs I.

uint32_t GmCtlNameProfProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The name and profession control");
}

uint32_t GmQuestCompleteProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The quest-complete window");
}

uint32_t VendorPrefForHint(uint32_t value) {
    GmAbsentRecord("VendorPrefForHint(" + std::to_string(value) + ")");
    // The answer is the same for every hint; only the logged text shows which one was asked about.
    return 93;
}
