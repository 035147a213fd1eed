/*
 * Shows the skills that hit the player as a list of entries, each with an icon, a name and a hit
 * count. A damage event reaches the window's Hit, which adds to the entry already showing that
 * skill, or takes a faded entry, adds a new one, or takes over the oldest, in that order. Each
 * entry ages on the render message, fades out, and then sets its skill to 0, which is how the
 * window recognises it as free. Window and entries share no fields and talk only through frame
 * messages.
 */
#include "hv/ui/game/hud/gmdmgmonitor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frint.h"
#include "engine/gr/grbuild.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmhelpguide.h"
#include "hv/ui/game/hud/gmeffectfloater.h"
#include "hv/ui/game/skill/gmtipskill.h"
#include "hv/ui/uiicon.h"

namespace {

constexpr uint32_t DMG_MONITOR_LIST_STYLE = 0;
constexpr uint32_t NAME_STYLE = 0x100, DMG_MONITOR_COUNT_STYLE = 0x8101, ICON_STYLE = 0x100;
constexpr uint32_t DMG_MONITOR_TEXT_STYLE = 7, DMG_MONITOR_TEXT_FLAGS = 16;
constexpr uint32_t FADE_IN_FLAGS = 4;
constexpr float FADE = 0.25f, FADED = 0.05f;
constexpr float RIGHT_SHARE = 0.75f;
constexpr float NAME_MIN_WIDTH = 100;
constexpr uint32_t ICON_HOVER_FLAG = 16;
constexpr uint32_t PLACE_ICON_RIGHT = 24, PLACE_ICON_LEFT = 20;
constexpr uint32_t PLACE_COUNT_RIGHT = 138, PLACE_COUNT_LEFT = 134;
constexpr uint32_t PLACE_NAME_RIGHT = 10, PLACE_NAME_LEFT = 6;
constexpr uint32_t EDGE_LOWER = 1, DMG_MONITOR_EDGE_LEFT = 4, DMG_MONITOR_EDGE_RIGHT = 8;

// The icon pops from 8 to 48 to 32 units, centred at (16, 16).
constexpr GmEffectFloaterKey POP_OPACITY[] = {{0, 0, 1}};
// All ten keys hold the same point, so the icon grows and shrinks around a fixed centre.
constexpr GmEffectFloaterKey2 POP_POSITION[] = {
    {0, 2, 16, 16},     {0.05f, 2, 16, 16}, {0.10f, 2, 16, 16}, {0.15f, 2, 16, 16},
    {0.20f, 2, 16, 16}, {0.25f, 2, 16, 16}, {0.30f, 2, 16, 16}, {0.35f, 2, 16, 16},
    {0.40f, 2, 16, 16}, {0.45f, 2, 16, 16}};
constexpr GmEffectFloaterKey POP_SIZE[] = {
    {0, 0, 8}, {0.05f, GM_EFFECT_FLOATER_CUBIC, 48}, {0.10f, GM_EFFECT_FLOATER_CUBIC, 32}};

// Whether a frame's right edge lies in the right quarter of the screen.
bool OnTheRight(uint32_t frame, float width) {
    FramePoint root = {};
    FrameGetRootSize(&root);
    const uint32_t parent = FrameGetParent(frame);
    // The parent's left edge stands in for the frame's own, so the test holds for frames that
    // start at their parent's left.
    const float left = parent ? FrameMapPoint(parent, {0, 0}, 0).x : 0;
    // With a root 1600 wide the limit is 1200: a left edge at 1000 and a width of 250 reach 1250,
    // which counts as right.
    return left + width > RIGHT_SHARE * root.x;
}

// ---- Entry --------------------------------------------------------------------------------

class DamageEntry : public CtlInstance {
public:
    // The create parameter points to the caller's record, which must be valid during creation;
    // SetUp copies its amount and skill into the entry.
    void OnCreate(uintptr_t createParam) {
        const auto* record = reinterpret_cast<const GmDamageRecord*>(createParam);
        ASSERTMSG(record, "msg.createParam");
        m_images = UiIconCreateImageList(1, 0);
        if (m_images)
            m_image = FrameImageListAllocImage(m_images);
        const uint32_t count = FrameCreate(m_frameId, DMG_MONITOR_COUNT_STYLE,
                                           GM_DAMAGE_ENTRY_COUNT, CtlTextProc, 0, nullptr);
        const uint32_t name =
            FrameCreate(m_frameId, NAME_STYLE, GM_DAMAGE_ENTRY_NAME, CtlTextProc, 0, nullptr);
        for (uint32_t text : {count, name}) {
            if (!text)
                continue;
            FrameSetTextStyle(text, DMG_MONITOR_TEXT_STYLE);
            FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS,
                         reinterpret_cast<const void*>(DMG_MONITOR_TEXT_FLAGS), nullptr);
            FrameSetMouseFlags(text, 0, ~0u);
        }
        // The count stays hidden for a single hit and appears when COUNT_HIT arrives.
        if (count)
            FrameShow(count, 0);
        // SetUp writes into the count and name frames, so it has to follow their creation.
        SetUp(*record);
        // This message drives Age; without it the entry would neither fade nor become free.
        FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_ALL);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    }
    void OnDestroy() { HandleCloseIfOpen(m_images); }
    bool OnLayout(const FrameLayoutMsg* msg) {
        const float w = msg->clientWidth, h = msg->clientHeight;
        if (w == 0 || h == 0)
            return true;
        // On the right of the screen the whole row is mirrored: icon at the right edge, then the
        // count, then the name towards the left.
        const bool right = OnTheRight(m_frameId, w);
        FrameSetTooltipPlacement(m_frameId, right ? 12 : 10, right ? 12 : 10,
                                 {right ? -GM_DAMAGE_ICON_SIDE : GM_DAMAGE_ICON_SIDE, 0});
        const float m = FrameGetFontHeight(m_frameId) / 2;
        FrameRectF margins = {0, 0, w, h};
        // An entry is half a font height plus the icon side high, so this inset leaves exactly the
        // icon's side for the row.
        FrameMarginsInset(m, EDGE_LOWER, &margins);
        const uint32_t side = right ? DMG_MONITOR_EDGE_RIGHT : DMG_MONITOR_EDGE_LEFT;
        if (const uint32_t icon = FrameGetChild(m_frameId, GM_DAMAGE_ENTRY_ICON)) {
            FrameMarginsParams params = {};
            params.inputMask = 9;
            params.inputWidth = params.inputHeight = GM_DAMAGE_ICON_SIDE;
            FramePlaceInMargins(icon, right ? PLACE_ICON_RIGHT : PLACE_ICON_LEFT, &margins,
                                &params);
        }
        // The insets add up on one rectangle, so icon, count and name must be placed in this
        // order. With m = 8 the count's area starts 8 plus the icon side from the edge and the
        // name's 16 further in.
        FrameMarginsInset(m + GM_DAMAGE_ICON_SIDE, side, &margins);
        if (const uint32_t count = FrameGetChild(m_frameId, GM_DAMAGE_ENTRY_COUNT)) {
            FrameMarginsParams params = {};
            params.inputMask = 4;
            params.inputWidth = 25;
            FramePlaceInMargins(count, right ? PLACE_COUNT_RIGHT : PLACE_COUNT_LEFT, &margins,
                                &params);
        }
        FrameMarginsInset(2 * m, side, &margins);
        if (const uint32_t name = FrameGetChild(m_frameId, GM_DAMAGE_ENTRY_NAME)) {
            // The name is shown only if at least 100 units remain after the insets; a narrower
            // entry shows just icon and count.
            const bool room = margins.x2 - margins.x1 >= NAME_MIN_WIDTH;
            FrameShow(name, room);
            if (room) {
                FrameMarginsParams params = {};
                FramePlaceInMargins(name, right ? PLACE_NAME_RIGHT : PLACE_NAME_LEFT, &margins,
                                    &params);
            }
        }
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {-1, GmDamageEntryHeight(m_frameId)};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_RENDER_ALL:
            // A missing argument counts as no time passed. Returning false reports the message as
            // not consumed.
            Age(arg ? *static_cast<const float*>(arg) : 0);
            return false;
        case GM_DAMAGE_ENTRY_MSG_RESET_COUNT:
            // Only the number and the visibility change here; the text is rewritten by the SET_UP
            // message that follows in Reuse.
            m_count = 1;
            if (const uint32_t count = FrameGetChild(m_frameId, GM_DAMAGE_ENTRY_COUNT))
                FrameShow(count, 0);
            return true;
        case GM_DAMAGE_ENTRY_MSG_GET_AGE:
            ASSERTMSG(out, "age");
            *static_cast<float*>(out) = m_age;
            return true;
        case GM_DAMAGE_ENTRY_MSG_GET_SKILL:
            // Answers with the summed amount and the skill; a skill of 0 tells the window that the
            // entry can be reused.
            ASSERTMSG(out, "skill");
            *static_cast<GmDamageRecord*>(out) = {m_total, m_skill};
            return true;
        case GM_DAMAGE_ENTRY_MSG_COUNT_HIT:
            // The count starts at 1 for the hit that created the entry, so the second hit shows 2.
            ++m_count;
            CountText();
            if (const uint32_t count = FrameGetChild(m_frameId, GM_DAMAGE_ENTRY_COUNT))
                FrameShow(count, 1);
            return true;
        case GM_DAMAGE_ENTRY_MSG_SET_UP:
            if (arg)
                SetUp(*static_cast<const GmDamageRecord*>(arg));
            return true;
        default:
            return false;
        }
    }

private:
    void CountText() {
        if (const uint32_t count = FrameGetChild(m_frameId, GM_DAMAGE_ENTRY_COUNT))
            CtlTextSetText(count,
                           TextEncodeParams(GM_DAMAGE_TEXT_COUNT, TEXT_PARAM_NUM1, m_count, 0));
    }
    // Used for a new entry, a repeated hit and a reuse alike. It brings a fading entry back to
    // full opacity and restarts its age, but leaves the hit count alone.
    void SetUp(const GmDamageRecord& record) {
        FrameFade(m_frameId, 1, 1, FADE, FADE_IN_FLAGS);
        m_age = 0;
        m_total = record.amount;
        m_skill = record.skill;
        // The icon is destroyed and built again even for the same skill, which replays the pop and
        // gives the tooltip the current skill. The old one must go first, as both use the same
        // child code.
        if (const uint32_t old = FrameGetChild(m_frameId, GM_DAMAGE_ENTRY_ICON))
            FrameDestroy(old);
        MakeIcon();
        // A skill outside the table has no name, and the text is then emptied so that a reused
        // entry does not keep its former name.
        const uint32_t nameId =
            m_skill < SKILLS ? ConstSkillGet(m_skill)->words[CONST_SKILL_WORD_NAME] : 0;
        if (const uint32_t name = FrameGetChild(m_frameId, GM_DAMAGE_ENTRY_NAME))
            CtlTextSetText(name, nameId ? TextEncode(nameId) : u"");
        CountText();
    }
    void MakeIcon() {
        // The entry has one image slot, which is redrawn for each new skill.
        if (m_images)
            UiIconDrawSkill(m_images, m_image, m_skill, 0);
        FramePoint size = {}, pos = {};
        HandleRec* material =
            m_images ? FrameImageListGetImage(m_images, m_image, &size, &pos) : nullptr;
        // Without an image list or image the icon becomes a plain white square, so the entry still
        // has an icon frame to hover over.
        if (!material)
            material = GrMaterialCreateColorPlain(0xFFFFFFFF);
        const float rect[4] = {0, 0, 1, 1};
        HandleRec* model =
            material ? GrBuildQuadModel(rect, 0, GR_BUILD_TEXCOORDS_TEXTURE, material) : nullptr;
        // Closed before the model is tested, so the early return leaves no material handle open.
        HandleCloseIfOpen(material);
        if (!model)
            return;
        // The numbers after the key tables are their lengths, 1, 10 and 3, and must change with
        // the tables.
        const GmEffectFloaterCreate create = {model, {0, 0, 1, 1}, 1,  1,        POP_OPACITY,
                                              1,     POP_POSITION, 10, POP_SIZE, 3};
        const uint32_t icon =
            FrameCreate(m_frameId, ICON_STYLE, GM_DAMAGE_ENTRY_ICON, GmEffectFloaterProc,
                        reinterpret_cast<uintptr_t>(&create), nullptr);
        HandleCloseIfOpen(model);
        if (!icon)
            return;
        const TipSkillMsgCreate tip = {m_skill, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0};
        FrameSetTooltip(icon, 0, GmTipSkillProc, &tip, sizeof tip);
        const float width = FrameMeasure(m_frameId, {0, 0}).x;
        const bool right = OnTheRight(m_frameId, width);
        FrameSetTooltipPlacement(icon, right ? 10 : 12, right ? 12 : 10, {0, 0});
        // The icon alone gets the hover flag; the entry and its texts are given no mouse flags.
        FrameSetMouseFlags(icon, ICON_HOVER_FLAG, ~ICON_HOVER_FLAG);
    }
    void Age(float seconds) {
        m_age += seconds;
        const uint32_t icon = FrameGetChild(m_frameId, GM_DAMAGE_ENTRY_ICON);
        AvCharStat health = {};
        AvCharGetHealth(CharCliAgentGetControlled(), &health);
        const bool dead = health.status & CHAR_STATUS_DEAD;
        // Nothing fades while the controlled character is dead, unless the player is observing,
        // nor while the mouse is on the icon. The age keeps growing meanwhile, so an overdue entry
        // starts to fade as soon as the hold ends.
        if ((MissionCliIsObserver() || !dead) && !(icon && FrameIsUnderMouse(icon))) {
            if (m_age > GM_DAMAGE_FADE_AFTER)
                FrameFade(m_frameId, 1, 0, FADE, 0);
            // The frame stays in the list once it has faded; clearing the skill only offers it for
            // reuse. Until opacity drops below 0.05 another hit of the same skill still finds this
            // entry and revives it.
            if (FrameGetOpacity(m_frameId) < FADED)
                m_skill = 0;
        }
        FrameInvalidate(m_frameId);
    }

    // Seconds since the last SetUp, so since the latest hit of this skill.
    float m_age = 0;
    uint32_t m_count = 1;
    HFrameImageList m_images = nullptr;
    uint32_t m_image = 0;
    // Sum of the amounts for this skill. The window does the adding and sends the new total back.
    uint32_t m_total = 0;
    uint32_t m_skill = 0;
};

// ---- Window -------------------------------------------------------------------------------

class DamageMonitor : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameRegisterMsg(m_frameId, GM_DAMAGE_EVENT);
        const uint32_t list = FrameCreate(m_frameId, DMG_MONITOR_LIST_STYLE, GM_DAMAGE_LIST,
                                          CtlFrameListProc, 0, nullptr);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        if (list)
            FrameSetMouseFlags(list, 0, ~0u);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        const float w = msg->clientWidth, h = msg->clientHeight;
        if (w == 0 || h == 0)
            return true;
        // Hit uses the height kept here to decide whether another entry fits.
        m_width = w;
        m_height = h;
        const uint32_t list = List();
        if (!list)
            return true;
        FrameRectF margins = {0, 0, w, h};
        FrameMarginsParams params = {};
        FramePlaceInMargins(list, FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT, &margins,
                            &params);
        const float entry = GmDamageEntryHeight(m_frameId);
        // Whole entries that fit, rounded down; the test avoids a division by zero.
        const uint32_t visible = entry > 0 ? uint32_t(h / entry) : 0;
        std::vector<uint32_t> codes = Codes();
        // One entry more than fits is tolerated. With a height of 100 and entries of 40, two fit
        // and a list of four is cut to three, from the end.
        while (codes.size() > visible + 1) {
            CtlFrameListRemoveItem(list, codes.back());
            codes.pop_back();
        }
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId != GM_DAMAGE_EVENT || !arg)
            return false;
        Hit(*static_cast<const GmDamageRecord*>(arg));
        return true;
    }

private:
    uint32_t List() const { return FrameGetChild(m_frameId, GM_DAMAGE_LIST); }
    // The entries' codes in list order.
    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> codes;
        if (const uint32_t list = List())
            for (Frame* child : FrameLookup(list)->children)
                codes.push_back(child->childCode);
        return codes;
    }
    static GmDamageRecord Held(uint32_t entry) {
        // Starts as zeros, so an entry that gives no answer reads as holding no skill.
        GmDamageRecord held = {};
        FrameSendMsg(entry, GM_DAMAGE_ENTRY_MSG_GET_SKILL, nullptr, &held);
        return held;
    }
    static void Reuse(uint32_t entry, const GmDamageRecord& hit) {
        // The reset must come first: SET_UP writes the count text from the current number, which
        // would otherwise be the previous skill's.
        FrameSendMsg(entry, GM_DAMAGE_ENTRY_MSG_RESET_COUNT, nullptr, nullptr);
        FrameSendMsg(entry, GM_DAMAGE_ENTRY_MSG_SET_UP, &hit, nullptr);
    }
    void Hit(const GmDamageRecord& hit) {
        // Skill 0 marks a free entry and so cannot be shown as a hit.
        if (!hit.skill)
            return;
        // The skill is the server's: one beyond the table names nothing to show.
        if (hit.skill >= SKILLS) {
            LogMsgOnceA(2, __FILE__, __LINE__, "Damage monitor: skill %u: ignored.", hit.skill);
            return;
        }
        HelpGuideAddSkill(hit.skill);
        const uint32_t list = List();
        if (!list)
            return;
        const std::vector<uint32_t> codes = Codes();
        uint32_t free = 0;
        // The scan runs to the end even after a free entry turns up, since a later one may already
        // show this skill and a skill must not get two entries.
        for (uint32_t code : codes) {
            const uint32_t entry = CtlFrameListGetItemFrameId(list, code);
            const GmDamageRecord held = Held(entry);
            if (held.skill == hit.skill) {
                // An entry holding 30 that is hit for 12 is sent 42; SET_UP replaces the amount
                // and does not add to it.
                const GmDamageRecord total = {held.amount + hit.amount, hit.skill};
                FrameSendMsg(entry, GM_DAMAGE_ENTRY_MSG_SET_UP, &total, nullptr);
                FrameSendMsg(entry, GM_DAMAGE_ENTRY_MSG_COUNT_HIT, nullptr, nullptr);
                return;
            }
            if (!held.skill && !free)
                free = entry;
        }
        if (free) {
            Reuse(free, hit);
            return;
        }
        const float entryHeight = GmDamageEntryHeight(m_frameId);
        // The test counts the new entry too. With a height of 100 and entries of 40, a second
        // needs 80 and is added, while a third needs 120 and takes over the oldest instead.
        if (m_height >= entryHeight * float(codes.size() + 1)) {
            // The code counts up and is not given back when an entry is removed, so a new entry
            // does not collide with one still listed.
            CtlFrameListAddItem(list, 0, m_nextCode++, GmDamageEntryProc,
                                reinterpret_cast<uintptr_t>(&hit));
            return;
        }
        uint32_t oldest = 0;
        // Starting below zero lets an entry of age 0 be chosen. Equal ages keep the one found
        // first.
        float oldestAge = -1;
        for (uint32_t code : codes) {
            const uint32_t entry = CtlFrameListGetItemFrameId(list, code);
            float age = 0;
            FrameSendMsg(entry, GM_DAMAGE_ENTRY_MSG_GET_AGE, nullptr, &age);
            if (age > oldestAge) {
                oldest = entry;
                oldestAge = age;
            }
        }
        if (!oldest) {
            // A window too low for one entry has none to reuse.
            LogMsgOnceA(2, __FILE__, __LINE__, "Damage monitor: no room for an entry.");
            return;
        }
        Reuse(oldest, hit);
    }

    // Zero until the first layout with a size, so a hit before that finds no room and is only
    // logged.
    float m_width = 0, m_height = 0;
    uint32_t m_nextCode = 0;
};

} // namespace

uint32_t GmDamageMonitorProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<DamageMonitor>(hdr, arg, out);
}

uint32_t GmDamageEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<DamageEntry>(hdr, arg, out);
}

// Entry measurement and the window's room calculations both use this height; if they differed, the
// window would misjudge how many entries fit.
float GmDamageEntryHeight(uint32_t frameId) {
    return FrameGetFontHeight(frameId) / 2 + GM_DAMAGE_ICON_SIDE;
}
