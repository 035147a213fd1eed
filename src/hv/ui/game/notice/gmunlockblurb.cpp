/*
 * Shows one unlocked hero, item, mission or skill as a tip with an icon on the left and a header,
 * name and description beside it. The frame is created invisible, and its texts and icon are
 * filled in from the unlock's data. It appears once two things are true, in either order: its
 * reading time is known, which usually waits for the description to be decoded, and the queue has
 * made it active. Appearing also posts a chat line and starts a timer, whose end fades the frame
 * out, destroys it and tells the queue.
 */
#include "hv/ui/game/notice/gmunlockblurb.h"

#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/comm/commapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constmission.h"
#include "hv/const/constskill.h"
#include "hv/const/constworld.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/core/gmcore.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "hv/ui/game/skill/gmskhelpers.h"
#include "hv/ui/uiframequeue.h"

namespace {

constexpr uint32_t TEXT_STYLE_HEADER = 9, TEXT_STYLE_NAME = 8, TEXT_STYLE_DESCRIPTION = 0;
constexpr uint32_t UNLOCK_BLURB_HEADER_STYLE = 0x80300, UNLOCK_BLURB_NAME_STYLE = 0x80300,
                   DESCRIPTION_STYLE = 0x300;
constexpr uint32_t IMAGE_STYLE = 0x2000, UNLOCK_BLURB_DOLL_STYLE = 0xD000,
                   UNLOCK_BLURB_SKILL_STYLE = 0;
constexpr uint32_t NAME_COLOR = 0xFFFFEAB8;
constexpr uint32_t TIP_CLASS_FLAG = 0x20;
constexpr uint32_t UNLOCK_BLURB_MATERIAL_FLAGS = 992;
constexpr uint32_t UNLOCK_BLURB_TEX_OP = 7, UNLOCK_BLURB_TEX_TRANSFORM = 18;
constexpr float ICON = 64, ITEM_WIDTH = 52;
constexpr float LEFT_GAP = 8, HEADER_GAP = 2, NAME_GAP = 4, DESCRIPTION_MIN_WIDTH = 200;
constexpr uint32_t PLACE_ICON = 148, PLACE_ROW = 304, UNLOCK_BLURB_PLACE_REST = 96;
constexpr uint32_t UNLOCK_BLURB_EDGE_LEFT = 0x4, UNLOCK_BLURB_EDGE_UPPER = 0x10;
constexpr uint32_t UNLOCK_BLURB_NOTIFY_TEXT_DECODED = 9; // a marked-up text's decoded text arrived

// What differs between unlock types outside their data. The size serves twice: OnLayout places the
// icon with it, and OnMeasure reserves that room even if the icon child could not be made.
struct UnlockBlurbTypeTexts {
    uint32_t header;
    uint32_t chat;
    uint32_t icon; // the icon child
    FramePoint size;
};
// Indexed by unlock type, so the rows must stay in the order of the type values: hero, item,
// mission, skill. The limits in GmUnlockIsValid follow the same order.
constexpr UnlockBlurbTypeTexts s_types[GM_UNLOCK_TYPES] = {
    {55785, 55786, GM_UNLOCK_HERO_DOLL, {ICON, ICON}},
    {1154, 1157, GM_UNLOCK_ITEM_IMAGE, {ITEM_WIDTH, ICON}},
    {1155, 1158, GM_UNLOCK_MISSION_IMAGE, {ICON, ICON}},
    {1156, 1159, GM_UNLOCK_SKILL_IMAGE, {ICON, ICON}},
};

// Reads the nth 32-bit word of an unlock's data without a length check. The caller must know that
// the data is long enough; a hero's is read up to word 3.
uint32_t UnlockBlurbWord(const void* data, unsigned n) {
    return static_cast<const uint32_t*>(data)[n];
}

class GmUnlockBlurb : public CtlInstance {
public:
    // Builds the blurb on the tip control. The flags and the create parameter are optional outputs
    // and skipped when null; the base procedure is written without a check. The flag is added to
    // those already there.
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) {
        *msg->baseProc = UiCtlTipProc;
        if (msg->baseFlags)
            *msg->baseFlags |= TIP_CLASS_FLAG;
        if (msg->baseCreateParam)
            *msg->baseCreateParam = 1;
    }
    void OnCreate(uintptr_t createParam);
    bool OnLayout(const FrameLayoutMsg* msg);
    bool OnMeasure(const FrameMeasureMsg* msg);
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result);

private:
    // Creates one marked-up text child under the given code, by which Child finds it later.
    // Returns 0 if the frame could not be made.
    uint32_t Text(uint32_t code, uint32_t style, uint32_t textStyle) {
        const uint32_t text = FrameCreate(m_frameId, style, code, CtlTextMlProc, 0, nullptr);
        if (!text)
            return 0;
        FrameSetMouseFlags(text, 0, ~0u);
        FrameSetTextStyle(text, textStyle);
        return text;
    }
    // Fills the three texts. An item's name may be null and becomes empty text. With a
    // description, m_seconds stays 0 until the decoded text arrives; without one the minimum is
    // set here, or the blurb would wait for a decoded text and not be shown.
    void SetTexts(uint32_t header, const char16_t* name, const char16_t* description) {
        CtlTextMlSetText(Child(GM_UNLOCK_HEADER), TextEncode(header));
        CtlTextMlSetText(Child(GM_UNLOCK_NAME), name ? name : u"");
        if (description && *description)
            CtlTextMlSetText(Child(GM_UNLOCK_DESCRIPTION), description);
        else
            m_seconds = GM_UNLOCK_MIN_SECONDS; // nothing to decode or read
    }
    void MakeIcon(const GmUnlock& unlock);
    void StartDisplay();
    // The normal end, reached from the timer. The timer is killed so that it cannot fire again
    // during the fade, the fade destroys the frame when it finishes, and the queue is told that
    // this blurb has had its turn.
    void EndDisplay() {
        FrameKillTimer(m_frameId, GM_UNLOCK_TIMER_END);
        FrameFade(m_frameId, 1, 0, GM_UNLOCK_FADE_SECONDS, FRAME_FADE_DESTROY);
        FrameNotify(m_frameId, UI_QUEUED_NOTIFY_DONE_SHOWN, 0, 0);
    }
    // The unlock's type is kept as user data on the name child, not in a field. The clamp keeps
    // the index inside the table: a value past the last type gives the last row.
    const UnlockBlurbTypeTexts& Type() const {
        const uint32_t type = FrameGetUserData(Child(GM_UNLOCK_NAME));
        return s_types[std::min(type, GM_UNLOCK_TYPES - 1)];
    }

    // Reading time in seconds, without the fade. 0 means not known yet, and the blurb must not
    // start while it is 0.
    float m_seconds = 0;
};

// The parameter points to a GmUnlock, which must have data and a type in range. It is used only
// during creation and the pointer is not kept; what is needed later lives in the child frames.
void GmUnlockBlurb::OnCreate(uintptr_t createParam) {
    const auto* unlock = reinterpret_cast<const GmUnlock*>(createParam);
    ASSERTMSG(unlock, "msg.createParam");
    ASSERTMSG(unlock->data, "unlock.data");
    ASSERTMSG(unlock->type < GM_UNLOCK_TYPES, "No valid case for switch variable 'unlock.type'");
    Text(GM_UNLOCK_HEADER, UNLOCK_BLURB_HEADER_STYLE, TEXT_STYLE_HEADER);
    if (const uint32_t name = Text(GM_UNLOCK_NAME, UNLOCK_BLURB_NAME_STYLE, TEXT_STYLE_NAME)) {
        CtlTextMlSetTextColor(name, NAME_COLOR);
        // Type() reads this back for layout, measuring and the chat line.
        FrameSetUserData(name, unlock->type);
    }
    Text(GM_UNLOCK_DESCRIPTION, DESCRIPTION_STYLE, TEXT_STYLE_DESCRIPTION);
    // Must come before MakeIcon, which passes the frame's current opacity on to a hero's doll;
    // otherwise the doll would start out visible.
    FrameSetOpacity(m_frameId, 0);
    const uint32_t header = s_types[unlock->type].header;
    switch (unlock->type) {
    case GM_UNLOCK_HERO: {
        const ConstHeroRow* hero = ConstHeroGetClientData(UnlockBlurbWord(unlock->data, 0));
        // An id without a table row still gives a blurb, with TEXT_STRING_NONE in place of its
        // texts. Missions and the skill name do the same.
        const std::u16string name = TextEncode(hero ? hero->name : TEXT_STRING_NONE);
        const std::u16string description = TextEncode(hero ? hero->description : TEXT_STRING_NONE);
        SetTexts(header, name.c_str(), description.c_str());
        break;
    }
    case GM_UNLOCK_ITEM: {
        // An item brings its name and description in the message itself, so no table is consulted.
        const auto* item = static_cast<const AccountCliPvpUnlockedMsg*>(unlock->data);
        SetTexts(header, item->name, item->description);
        break;
    }
    case GM_UNLOCK_MISSION: {
        const ConstMissionClientData* row =
            ConstMissionGetClientData(UnlockBlurbWord(unlock->data, 0));
        const std::u16string name =
            TextEncode(row ? row->words[CONST_MISSION_WORD_NAME] : TEXT_STRING_NONE);
        const std::u16string description =
            TextEncode(row ? row->words[CONST_MISSION_WORD_DESCRIPTION] : TEXT_STRING_NONE);
        SetTexts(header, name.c_str(), description.c_str());
        break;
    }
    default: {
        const uint32_t skill = UnlockBlurbWord(unlock->data, 0);
        const ConstSkillRow* row = ConstSkillGet(skill);
        const std::u16string name =
            TextEncode(row ? row->words[CONST_SKILL_WORD_NAME] : TEXT_STRING_NONE);
        const std::u16string description = GmSkillGetRangeDescription(skill);
        SetTexts(header, name.c_str(), description.c_str());
        break;
    }
    }
    MakeIcon(*unlock);
}

// Makes the one icon child that fits the type. Its code must match the icon in the type's s_types
// row, because OnLayout looks it up there. If creation fails the blurb goes on with its texts
// alone.
void GmUnlockBlurb::MakeIcon(const GmUnlock& unlock) {
    switch (unlock.type) {
    case GM_UNLOCK_HERO: {
        const uint32_t doll = FrameCreate(m_frameId, UNLOCK_BLURB_DOLL_STYLE, GM_UNLOCK_HERO_DOLL,
                                          GmDollProc, 0, nullptr);
        if (!doll || !FrameIsValid(doll))
            return;
        FrameAddClass(doll, UiCtlPanelBackground, 1);
        const float position[3] = {0, 0, 0};
        HandleRec* model = nullptr;
        float scale = 1;
        HandleRec* composite =
            CompositeCreate(UnlockBlurbWord(unlock.data, 2), UnlockBlurbWord(unlock.data, 3),
                            position, &model, &scale);
        const GmDollCompositeMsg made = {composite};
        FrameSendMsg(doll, DOLL_MSG_COMPOSITE, &made, nullptr);
        // Closed only after the composite message has been sent, since that message carries the
        // handle itself.
        HandleCloseIfOpen(model);
        HandleCloseIfOpen(composite);
        // The doll gets its opacity by message instead of taking the frame's. The tick registered
        // below repeats this, so that the doll fades along with the blurb; only heroes need it.
        const float opacity = FrameGetOpacity(m_frameId);
        FrameSendMsg(doll, DOLL_MSG_OPACITY, &opacity, nullptr);
        const GmDollColorMsg white = {0xFFFFFFFF, 1};
        FrameSendMsg(doll, DOLL_MSG_BACKDROP_COLOR, &white, nullptr);
        const GmDollInputMsg input = {0, 0, 14};
        FrameSendMsg(doll, DOLL_MSG_INPUT, &input, nullptr);
        const GmDollViewMsg view = {3, 1};
        FrameSendMsg(doll, DOLL_MSG_VIEW, &view, nullptr);
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
        return;
    }
    case GM_UNLOCK_ITEM: {
        const auto* item = static_cast<const AccountCliPvpUnlockedMsg*>(unlock.data);
        const uint32_t image =
            FrameCreate(m_frameId, IMAGE_STYLE, GM_UNLOCK_ITEM_IMAGE, CtlImageProc, 0, nullptr);
        // A row without picture (the server's) shows none.
        HandleRec* texture = item->rowWord0 ? CompositeLoadTexture(item->rowWord0) : nullptr;
        // Without a texture there is no material either, and the image child stays in place but
        // empty.
        HandleRec* material =
            texture ? GrMaterialCreate(1, &texture, &UNLOCK_BLURB_TEX_OP, nullptr, nullptr,
                                       &UNLOCK_BLURB_TEX_TRANSFORM, UNLOCK_BLURB_MATERIAL_FLAGS, 0)
                    : nullptr;
        if (image && material) {
            const FramePoint natural = {ITEM_WIDTH, ICON}, size = {1, 1}, at = {0, 0};
            CtlImageSetImage(image, material, &natural, &size, &at);
        }
        HandleCloseIfOpen(material);
        HandleCloseIfOpen(texture);
        return;
    }
    case GM_UNLOCK_MISSION:
        // The mission id goes in as the create parameter, while a skill image is made first and
        // then told its skill by message.
        FrameCreate(m_frameId, IMAGE_STYLE, GM_UNLOCK_MISSION_IMAGE, UiCtlMissionImageProc,
                    UnlockBlurbWord(unlock.data, 0), nullptr);
        return;
    default:
        if (const uint32_t image =
                FrameCreate(m_frameId, UNLOCK_BLURB_SKILL_STYLE, GM_UNLOCK_SKILL_IMAGE,
                            GmCtlSkillImageProc, 0, nullptr))
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                         Value(UnlockBlurbWord(unlock.data, 0)), nullptr);
        return;
    }
}

// Runs when both the reading time and the turn in the queue are there. The timer includes the fade
// in, so the text stands at full opacity for m_seconds: with a reading time of 5 and a fade of 1
// it would fire after 6.
void GmUnlockBlurb::StartDisplay() {
    FrameKillTimer(m_frameId, GM_UNLOCK_TIMER_END);
    FrameFade(m_frameId, 0, 1, GM_UNLOCK_FADE_SECONDS, 0);
    FrameSetTimer(m_frameId, GM_UNLOCK_TIMER_END, m_seconds + GM_UNLOCK_FADE_SECONDS);
    std::u16string name;
    // The name is read back from its child in coded form, as the chat line takes it as a coded
    // parameter. Posting here ties the line to the blurb appearing, not to its creation.
    CtlTextMlGetCodedText(Child(GM_UNLOCK_NAME), &name);
    CommCliPostCodedText(GM_UNLOCK_CHAT_CHANNEL,
                         TextEncodeParams(Type().chat, TEXT_PARAM_CODED1, name.c_str(), 0));
    FrameActivate(m_frameId);
}

// One rectangle is passed through all the placements and insets, so their order decides where
// things land: icon, gap, header, name, description. Children that are missing are skipped.
bool GmUnlockBlurb::OnLayout(const FrameLayoutMsg* msg) {
    FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
    const UnlockBlurbTypeTexts& type = Type();
    if (const uint32_t icon = Child(type.icon)) {
        FrameMarginsParams params = {9, type.size.x, 0, type.size.y, 0, 0, 0};
        FramePlaceInMargins(icon, PLACE_ICON, &margins, &params);
    }
    FrameMarginsInset(LEFT_GAP, UNLOCK_BLURB_EDGE_LEFT, &margins);
    if (const uint32_t header = Child(GM_UNLOCK_HEADER))
        FramePlaceInMargins(header, PLACE_ROW, &margins, nullptr);
    FrameMarginsInset(HEADER_GAP, UNLOCK_BLURB_EDGE_UPPER, &margins);
    if (const uint32_t name = Child(GM_UNLOCK_NAME))
        FramePlaceInMargins(name, PLACE_ROW, &margins, nullptr);
    // Leaves one line height above the description. OnMeasure adds the same amount, and the two
    // must change together.
    FrameMarginsInset(FrameGetFontHeight(m_frameId), UNLOCK_BLURB_EDGE_UPPER, &margins);
    if (const uint32_t description = Child(GM_UNLOCK_DESCRIPTION))
        FramePlaceInMargins(description, UNLOCK_BLURB_PLACE_REST, &margins, nullptr);
    return true;
}

// Stacks the text heights and keeps the widest width. A header of 120 by 14 and a name of 150 by
// 20 give 150 by 38, including the gap of 4.
bool GmUnlockBlurb::OnMeasure(const FrameMeasureMsg* msg) {
    const float w = msg->availWidth;
    FramePoint size = {0, 0};
    if (const uint32_t header = Child(GM_UNLOCK_HEADER))
        size = FrameMeasure(header, {w, 0});
    if (const uint32_t name = Child(GM_UNLOCK_NAME)) {
        const FramePoint s = FrameMeasure(name, {w, 0});
        size = {std::max(size.x, s.x), size.y + s.y + NAME_GAP};
    }
    if (const uint32_t description = Child(GM_UNLOCK_DESCRIPTION)) {
        // The description is measured against the width of the texts so far, but at least 200, and
        // not against the available width. Continuing the example, it gets 200; if it comes back
        // as 200 by 40 with a font height of 12, the total is 200 by 90.
        const FramePoint s =
            FrameMeasure(description, {std::max(size.x, DESCRIPTION_MIN_WIDTH), 0});
        size = {std::max(size.x, s.x), size.y + FrameGetFontHeight(m_frameId) + s.y};
    }
    // The icon stands beside the texts, so widths add up and the taller side sets the height. For
    // an item the example becomes 200 + 52 + 8 = 260 by 90.
    const UnlockBlurbTypeTexts& type = Type();
    *msg->desired = {size.x + type.size.x + LEFT_GAP, std::max(size.y, type.size.y)};
    return true;
}

bool GmUnlockBlurb::OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out,
                              uint32_t* result) {
    *result = 0;
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        // A double click with button 0 removes the blurb at once, without a fade.
        if (mouse->button == 0 && mouse->doubleClick && mouse->buttonState) {
            FrameDestroy(m_frameId);
            return true;
        }
        return false;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        // Only the description's first decoded text counts. Once m_seconds is set, later notices
        // are ignored, so they cannot restart a blurb that is already showing.
        if (note->childCode != GM_UNLOCK_DESCRIPTION ||
            note->notifyId != UNLOCK_BLURB_NOTIFY_TEXT_DECODED || m_seconds != 0)
            return false;
        std::u16string decoded;
        CtlTextMlGetDecodedText(note->frameId, &decoded);
        m_seconds = std::max(GM_UNLOCK_MIN_SECONDS, GmTextDisplaySeconds(decoded.c_str()));
        // The answer is written through the pointer during the call and stays 0 if nobody replies;
        // the blurb then waits for UI_QUEUED_MSG_ACTIVATE. The frame is checked again because
        // handling the notice may have destroyed it.
        uint32_t active = 0;
        FrameNotify(m_frameId, UI_QUEUED_NOTIFY_IS_ACTIVE, reinterpret_cast<uintptr_t>(&active), 0);
        if (active && FrameIsValid(m_frameId))
            StartDisplay();
        return true;
    }
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer*>(arg)->code == GM_UNLOCK_TIMER_END)
            EndDisplay();
        return true;
    case FRAME_MSG_TICK:
        if (const uint32_t doll = Child(GM_UNLOCK_HERO_DOLL)) {
            const float opacity = FrameGetOpacity(m_frameId);
            FrameSendMsg(doll, DOLL_MSG_OPACITY, &opacity, nullptr);
        }
        return false;
    case UI_QUEUED_MSG_ACTIVATE:
        // If the description is not decoded yet, nothing starts here; the notice handler above
        // asks whether the blurb is active and starts it then.
        if (m_seconds != 0)
            StartDisplay();
        return true;
    case UI_QUEUED_MSG_LEAVE:
        if (out)
            *static_cast<uint32_t*>(out) = 0;
        // Leaving early cancels the end timer, so EndDisplay does not run during this fade and the
        // queue gets no notice of a finished showing.
        FrameKillTimer(m_frameId, GM_UNLOCK_TIMER_END);
        FrameFade(m_frameId, 1, 0, GM_UNLOCK_FADE_SECONDS, FRAME_FADE_DESTROY);
        return true;
    default:
        return false;
    }
}

} // namespace

uint32_t GmUnlockBlurbProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmUnlockBlurb>(hdr, arg, out);
}

// Checks an unlock before its id is used to look anything up. The type is tested first because it
// indexes the limits. An id equal to its limit is already refused: GM_UNLOCK_HEROES fails and one
// less passes.
bool GmUnlockIsValid(const GmUnlock& unlock) {
    if (!unlock.data || unlock.type >= GM_UNLOCK_TYPES)
        return false;
    const uint32_t id = UnlockBlurbWord(unlock.data, 0);
    // An item's first word is not held to a table size; any value but 0xFFFFFFFF passes.
    const uint32_t limits[GM_UNLOCK_TYPES] = {GM_UNLOCK_HEROES, 0xFFFFFFFF, GM_UNLOCK_MISSIONS,
                                              GM_UNLOCK_SKILLS};
    if (id < limits[unlock.type])
        return true;
    LogMsgA(2, "unlock of kind %u names %u, past its table; no blurb", unlock.type, id);
    return false;
}

// The chat string for a type, usable without a blurb. A type out of range gives TEXT_STRING_NONE
// here, where Type() falls back to the last row.
uint32_t GmUnlockChatText(uint32_t type) {
    return type < GM_UNLOCK_TYPES ? s_types[type].chat : TEXT_STRING_NONE;
}
