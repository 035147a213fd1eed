/*
 * Shows the effects on one agent, or those it maintains, as a grid of square icons. The window
 * hears the game's events and creates a child for each new effect; that icon then follows later
 * events itself and notifies the window when it becomes active again or has ended. The window
 * answers by sorting the icon and popping it in, or by destroying it, so a notification must be
 * the last thing an icon does. An icon's child code is its identity, and looking the code up
 * prevents duplicates. The functions at the end hold the rules for sorting, placement, blinking
 * and progress apart from the frames.
 */
#include "hv/ui/game/hud/gmeffect.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constmission.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/chat/gmchat.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmevents.h"
#include "hv/ui/game/core/gmhelpguide.h"
#include "hv/ui/game/core/gminstanceof.h"
#include "hv/ui/game/hud/gmeffectfloater.h"
#include "hv/ui/game/hud/gmupkeepinfo.h"
#include "hv/ui/game/skill/gmtipskill.h"

namespace {

constexpr uint32_t CONTENT_STYLE = 0x1080;
constexpr uint32_t UPKEEP_IMAGE_STYLE = 0x80;
constexpr uint32_t EFFECT_TEXT_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t TIP_SOURCE_STYLE = 0x1000;
constexpr uint32_t FLOATER_STYLE = 0x1080;
constexpr int32_t FLOATER_DEPTH_SKILL = 1, FLOATER_DEPTH_COUNT = 2, FLOATER_DEPTH_PROGRESS = 3;
constexpr uint32_t CLASS_IMAGE_FORMAT = 2, CLASS_IMAGE_TEXOP = 7;
constexpr uint32_t ICON_ART_SIDE = 32;
// Morale is a percentage around this value: 100 counts as no change and shows no icon, 85 is shown
// as -15%.
constexpr uint32_t MORALE_NEUTRAL = 100;
constexpr uint32_t LEVEL_BOOST = 100; // levels from 100 up show without it
constexpr uint32_t MISSION_EVENT_BITS3 = UI_MSG_CHAR_LOCATION_TAG; // one mission bit of set 3
constexpr uint32_t TEXT_WHITE = 0xFFFFFFFF;
// Fractions of the progress icon's sides. The bar is centred, and TEXT_RIGHT is where the number's
// right edge stands, so longer numbers grow to the left.
constexpr float BAR_WIDTH = 0.85f, TEXT_RIGHT = 0.89f, TEXT_Y = 0.125f, BAR_Y = 0.04f;

// Pop-in of an icon: it grows from three times its size while it fades in, as fractions of
// the icon (the floater's relative style).
constexpr GmEffectFloaterKey EFFECT_POP_OPACITY[] = {{0, 0, 0},
                                                     {0.2f, GM_EFFECT_FLOATER_LINEAR, 1}};
// A single key keeps the picture centred on the icon for the whole flight, so its size changes
// about the middle.
constexpr GmEffectFloaterKey2 EFFECT_POP_POSITION[] = {{0, 0, 0.5f, 0.5f}};
// The size falls from 3 to 1 by 0.35, while the opacity is already full at 0.2, so the end of the
// movement is seen opaque.
constexpr GmEffectFloaterKey EFFECT_POP_SIZE[] = {{0, 0, 3}, {0.35f, GM_EFFECT_FLOATER_ROOT, 1}};

// Reads one 32-bit word of a payload, or 0 without a payload. Some messages carry their value in
// the pointer itself; for those the callers pass &arg, which makes word 0 the value and is never
// null.
uint32_t Word(const void* arg, uint32_t index) {
    return arg ? static_cast<const uint32_t*>(arg)[index] : 0;
}

bool TipsHidden() {
    return PrefGetFlag(GM_EFFECT_PREF_HIDE_TIPS) != 0;
}

// A skill the server names: 0 and ids beyond the skill table are ignored.
bool ServerSkill(uint32_t skill, const char* where) {
    // Both bounds matter: the id is added to the first code of a range to form a child code, and
    // it indexes the skill table.
    if (skill && skill < SKILLS)
        return true;
    LogMsgOnceA(2, __FILE__, __LINE__, "GmEffect: %s names skill %u: ignored.", where, skill);
    return false;
}

// ---- Class image lists of the special icons ---------------------------------------------

enum ClassList : uint32_t { LIST_COUNTER, LIST_RAISED, LIST_LOWERED, LIST_PROGRESS, LISTS };

// One set of image lists for all special icons on the screen, with the number of icons using it.
// The lists are open exactly while users is above 0.
struct ClassLists {
    HFrameImageList lists[LISTS] = {};
    uint32_t users = 0;
};

ClassLists& EffectLists() {
    static ClassLists s_lists;
    return s_lists;
}

// Loads the lists for the first user only. Each call must be matched by one ListsRelease, which
// SpecialIcon ensures with m_listHeld.
void ListsAcquire() {
    ClassLists& c = EffectLists();
    if (c.users++)
        return;
    const uint32_t files[LISTS] = {GM_EFFECT_ART_COUNTER, GM_EFFECT_ART_MORALE_RAISED,
                                   GM_EFFECT_ART_MORALE_LOWERED, GM_EFFECT_ART_PROGRESS};
    for (uint32_t i = 0; i < LISTS; ++i) {
        ASSERTMSG(!c.lists[i], "!sm_imageList");
        // The progress art holds two pictures side by side, 64 by 32 in all, and
        // GmEffectProgressLook::image picks one. The other files hold a single picture of 32 by
        // 32.
        const uint32_t images = i == LIST_PROGRESS ? 2 : 1;
        c.lists[i] = UiCtlImageListLoad(CLASS_IMAGE_FORMAT, CLASS_IMAGE_TEXOP, 0,
                                        {ICON_ART_SIDE, ICON_ART_SIDE},
                                        {ICON_ART_SIDE * images, ICON_ART_SIDE}, files[i], images);
    }
}

void ListsRelease() {
    ClassLists& c = EffectLists();
    ASSERTMSG(c.users, "sm_imageList");
    if (--c.users)
        return;
    for (HFrameImageList& list : c.lists) {
        HandleCloseIfOpen(list);
        // The entry must be null again, because the next first user asserts that it is before
        // loading.
        list = nullptr;
    }
}

// A quad of the material for the floater: the picture the icon shows while it flies.
HandleRec* QuadOf(HandleRec* material) {
    // Takes over the caller's material handle and closes it below, also when no model comes of it.
    // Without a material the quad is plain white. The returned model is the caller's to close.
    HandleRec* own = material ? material : GrMaterialCreateColorPlain(TEXT_WHITE);
    const float rect[4] = {0, 0, 1, 1};
    HandleRec* model = own ? GrBuildQuadModel(rect, 0, GR_BUILD_TEXCOORDS_TEXTURE, own) : nullptr;
    HandleCloseIfOpen(own);
    return model;
}

// ---- Icons --------------------------------------------------------------------------------

// What every icon kind shares: the floater, the tool-tip placement, the chat-link presses.
class EffectIcon : public UiCtlInstance {
public:
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (!msg || msg->childCode != FloaterCode() ||
            msg->notifyId != GM_EFFECT_FLOATER_NOTIFY_DONE)
            return;
        ShowContent(true);
        // The floater goes before Landed runs: ProgressIcon::Refresh takes a child with the
        // floater's code as a sign that the icon is still flying, and would keep its text and bar
        // hidden.
        FrameDestroy(msg->frameId);
        Landed();
    }
    // Messages from FRAME_MSG_EX up and the game events; true when handled. A handler that
    // notifies the window does so last: the window may destroy the icon.
    virtual bool OnOwnMessage(uint32_t msgId, const void* arg, void* out) {
        (void)out;
        switch (msgId) {
        case GM_EFFECT_ICON_MSG_FLOAT:
            Float();
            return true;
        case GM_EFFECT_ICON_MSG_PLACEMENT: {
            const GmEffectTipPlacement tip = GmEffectGetTipPlacement(Word(&arg, 0));
            FrameSetTooltipPlacement(m_frameId, tip.anchor, tip.tip, {0, 0});
            return true;
        }
        case PREF_MSG_FLAG_CHANGED:
            // The message comes for any preference flag; only the one that hides tips changes
            // anything here.
            if (Word(arg, 0) == GM_EFFECT_PREF_HIDE_TIPS)
                Tooltip();
            return true;
        default:
            return false;
        }
    }

protected:
    virtual uint32_t FloaterCode() const { return GM_EFFECT_SPECIAL_FLOATER; }
    virtual int32_t FloaterDepth() const = 0;
    virtual void ShowContent(bool shown) = 0;
    virtual HandleRec* PictureMaterial() = 0; // a new handle or null
    virtual void Tooltip() = 0;
    virtual void Landed() {}
    // Hides the icon's content and lets a floater with the same picture fly in its place until
    // OnChildNotify hears that it is done. A request during a flight is ignored, so the running
    // pop is not restarted.
    void Float() {
        if (FrameGetChild(m_frameId, FloaterCode()))
            return;
        ShowContent(false);
        HandleRec* model = QuadOf(PictureMaterial());
        const GmEffectFloaterCreate create = {
            model, {0, 0, 1, 1},    1, 1, EFFECT_POP_OPACITY, 2, EFFECT_POP_POSITION,
            1,     EFFECT_POP_SIZE, 2};
        const uint32_t floater =
            model ? FrameCreate(m_frameId, FLOATER_STYLE, FloaterCode(), GmEffectFloaterProc,
                                reinterpret_cast<uintptr_t>(&create), nullptr)
                  : 0;
        HandleCloseIfOpen(model);
        // Without a picture or a floater no landing will ever be reported, so the content has to
        // come back here or the icon would stay blank.
        if (!floater) {
            ShowContent(true);
            return;
        }
        FrameSetMouseFlags(floater, 0, ~0u);
        FrameSetDepth(floater, FloaterDepth());
    }
    void Show(uint32_t code, bool shown) {
        if (const uint32_t child = FrameGetChild(m_frameId, code))
            FrameShow(child, shown);
    }
    void Notify(uint32_t notification) { FrameNotify(m_frameId, notification, 0, 0); }
    uint32_t m_agent = 0;
};

template <class T> uint32_t IconProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The instance slot is empty until the object exists, so it is tested before the instance is
    // fetched. Messages below FRAME_MSG_EX and those an icon does not handle go to the general
    // instance procedure.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        auto* icon = static_cast<T*>(UiCtlInstanceGet(hdr));
        if (icon->OnOwnMessage(hdr->msgId, arg, out))
            return 0; // the icon may be gone
    }
    return UiCtlInstanceProc<T>(hdr, arg, out);
}

// The skill image's picture: its icon texture as the shared cache holds it.
HandleRec* SkillPicture(uint32_t image) {
    // Returns a new material, or null when the texture is not in the cache yet. It does not start
    // a load, so an icon whose art is still missing appears without the pop.
    Controls::TextureCache* cache = GmCtlSkillImageGetCache();
    if (!image || !cache)
        return nullptr;
    const uint32_t file = GmCtlSkillImageGetState(image).iconFileId;
    if (!file || !cache->GetReferences(file))
        return nullptr;
    HandleRec* texture = nullptr;
    cache->Get(file, &texture);
    if (!texture)
        return nullptr;
    const uint32_t op = CLASS_IMAGE_TEXOP, flags = 0;
    HandleRec* material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
    // The texture handle that the cache gave out is released here; the material is the only handle
    // the caller receives.
    HandleCloseIfOpen(texture);
    return material;
}

uint32_t MakeSkillImage(uint32_t parent, uint32_t styles, uint32_t code, uint32_t skill) {
    const uint32_t image = FrameCreate(parent, styles, code, GmCtlSkillImageProc, 0, nullptr);
    if (!image)
        return 0;
    FrameSetMouseFlags(image, 0, ~0u);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, Value(skill), nullptr);
    return image;
}

// ---- Skill effect -------------------------------------------------------------------------

struct EffectInstance {
    // One application of the skill. Several sources can keep the same skill on the agent, and the
    // buff id tells them apart. The level is stored as reported, including the boost of 100.
    uint32_t buff, source, level;
};

// One icon stands for every instance of a skill on the agent. The list of instances gives the
// level and the source a click selects, while a single clock drives the blinking. Running out of
// time only dims the picture; the icon closes when the last instance is removed by an event.
class SkillIcon : public EffectIcon {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // The parameter points to two words, the agent and the skill, as EffectWindow::AddEffect
        // lays them out.
        const auto* create = msg ? reinterpret_cast<const uint32_t*>(msg->createParam) : nullptr;
        ASSERTMSG(create, "msg.createParam");
        m_agent = create[0];
        m_skill = create[1];
        ASSERTMSG(m_agent, "m_agentId");
        ASSERTMSG(m_skill, "m_skillId");
        MakeSkillImage(m_frameId, CONTENT_STYLE, GM_EFFECT_SKILL_IMAGE, m_skill);
        for (uint32_t id : {UI_MSG_CHAR_BUFF_TARGET_ADD, UI_MSG_CHAR_BUFF_TARGET_EXTEND,
                            UI_MSG_CHAR_BUFF_TARGET_REMOVE, PREF_MSG_FLAG_CHANGED})
            FrameRegisterMsg(m_frameId, id);
        Tooltip();
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (!msg || msg->button != 0)
            return;
        // Starts at the back of the list, where the higher levels stand, and selects the first
        // source that AvValidate accepts. A source it rejects is passed over, so an older instance
        // can still be selected.
        for (auto it = m_instances.rbegin(); it != m_instances.rend(); ++it) {
            if (!AvValidate(it->source))
                continue;
            const UiMsgGameSelect select = {msg->doubleClick ? GM_EFFECT_SELECT_FLAGS_DOUBLE
                                                             : GM_EFFECT_SELECT_FLAGS,
                                            it->source};
            FrameBroadcastMsg(GM_MSG_SELECT_AGENT, &select, nullptr);
            break;
        }
        // Independent of the selection above: a press with the link key held does both.
        if (!GmChatIsLinkKeyDown())
            return;
        if (m_skill == GM_EFFECT_SKILL_LINKED_TARGET)
            CharCliSendTargetAction(GM_EFFECT_LINK_SKILL_TARGET, m_agent);
        else
            CharCliSendEffectAction(m_agent, m_skill);
    }
    void OnTick(const FrameTickMsg* msg) override {
        m_elapsed += msg ? msg->raw : 0;
        const uint32_t image = FrameGetChild(m_frameId, GM_EFFECT_SKILL_IMAGE);
        // Past the end the picture stays dim and the ticks stop. Only another Start makes it
        // bright again and resumes them.
        if (m_total < m_elapsed) {
            if (image)
                FrameSetOpacity(image, GM_EFFECT_OPACITY_EXPIRED);
            StopTicks();
            return;
        }
        // Until the clock reaches m_blinkStart the picture is left alone. Each tick beyond it
        // flips the opacity once at most.
        if (m_elapsed - m_blinkStart <= 0)
            return;
        if (image)
            FrameSetOpacity(image, FrameGetOpacity(image) > GM_EFFECT_OPACITY_EXPIRED
                                       ? GM_EFFECT_OPACITY_EXPIRED
                                       : 1.0f);
        // From here on m_blinkStart is the time of the next flip. With a total of 10 s the first
        // flip is at 8 s, the next 0.25 s later, the one after that about 0.22 s later, so the
        // blinking quickens towards the end.
        m_blinkStart += GmEffectBlinkStep(m_total, m_blinkStart);
    }
    bool OnOwnMessage(uint32_t msgId, const void* arg, void* out) override {
        switch (msgId) {
        // Sent by the window right after it makes the icon. Effects found by SetAgent's walk have
        // no broadcast of their own that could bring the record.
        case GM_EFFECT_ICON_MSG_ADD: {
            const auto* record = static_cast<const CharCliBuffTarget*>(arg);
            ASSERTMSG(record, "targetBuff");
            ASSERTMSG(record->skill == m_skill, "targetBuff.skill == m_skillId");
            Add(*record);
            return true;
        }
        case UI_MSG_CHAR_BUFF_TARGET_ADD: {
            const auto* event = static_cast<const CharCliBuffEvent*>(arg);
            const auto* record =
                event ? static_cast<const CharCliBuffTarget*>(event->record) : nullptr;
            // The broadcast reaches the icons of all agents and skills, so both must match.
            if (record && event->agent == m_agent && record->skill == m_skill)
                Add(*record);
            return true;
        }
        case UI_MSG_CHAR_BUFF_TARGET_EXTEND:
            // The payload is the buff, its new level and the seconds as a float. It is not checked
            // for an agent: the buff id alone decides whether the instance is in this list.
            Extend(Word(arg, 0), Word(arg, 1), arg ? static_cast<const float*>(arg)[2] : 0);
            return true;
        case UI_MSG_CHAR_BUFF_TARGET_REMOVE:
            // Here the buff id is the message's argument itself, not something it points to.
            Remove(Word(&arg, 0));
            return true;
        default:
            return EffectIcon::OnOwnMessage(msgId, arg, out);
        }
    }
    GmEffectSkillIconState State() const {
        return {m_agent,      m_skill,      uint32_t(m_instances.size()),
                m_shownLevel, m_longest,    m_elapsed,
                m_total,      m_blinkStart, m_ticking};
    }

private:
    uint32_t FloaterCode() const override { return GM_EFFECT_SKILL_FLOATER; }
    int32_t FloaterDepth() const override { return FLOATER_DEPTH_SKILL; }
    void ShowContent(bool shown) override { Show(GM_EFFECT_SKILL_IMAGE, shown); }
    HandleRec* PictureMaterial() override {
        return SkillPicture(FrameGetChild(m_frameId, GM_EFFECT_SKILL_IMAGE));
    }
    void Tooltip() override {
        if (TipsHidden()) {
            FrameClearTooltip(m_frameId);
            return;
        }
        // The shown level is part of the tip's data, which is why ShownLevel calls this again when
        // the level changes.
        const TipSkillMsgCreate tip = {m_skill, 0, TipSkillMsgCreate::POWER_VALUE, 0, m_shownLevel};
        FrameSetTooltip(m_frameId, 0, GmTipSkillProc, &tip, sizeof tip);
    }
    bool Holds(uint32_t buff) const {
        return std::any_of(m_instances.begin(), m_instances.end(),
                           [&](const EffectInstance& i) { return i.buff == buff; });
    }
    void Add(const CharCliBuffTarget& record) {
        // The window's first record may come back with the same broadcast.
        if (Holds(record.buff))
            return;
        // Finds the first instance at or above the new level and inserts before it. With levels 3,
        // 8 and 12, a new 8 goes in front of the old 8, and the highest stays at the back for
        // ShownLevel.
        const auto at =
            std::find_if(m_instances.begin(), m_instances.end(),
                         [&](const EffectInstance& i) { return i.level >= record.value; });
        m_instances.insert(at, {record.buff, record.sourceAgent, record.value});
        // An effect without a duration never starts the clock, so its icon neither blinks nor
        // dims.
        if (record.duration > 0) {
            // The record may be old when it is first seen, as in SetAgent's walk: a 10 s effect
            // that began 4000 ms ago starts with 6 s. One whose time is already over is added
            // without starting the clock.
            const float remaining =
                record.duration - float(TimeGetMs() - record.startTime) / 1000.0f;
            if (remaining > 0)
                Start(remaining);
        }
        ShownLevel();
        Notify(GM_EFFECT_ICON_NOTIFY_ACTIVATE);
    }
    void Extend(uint32_t buff, uint32_t level, float seconds) {
        auto it = std::find_if(m_instances.begin(), m_instances.end(),
                               [&](const EffectInstance& i) { return i.buff == buff; });
        // A buff of another icon, or one this icon never heard of: nothing changes and the window
        // is not notified.
        if (it == m_instances.end())
            return;
        it->level = level; // its place stays
        Start(seconds);
        ShownLevel();
        Notify(GM_EFFECT_ICON_NOTIFY_ACTIVATE);
    }
    void Remove(uint32_t buff) {
        for (auto it = m_instances.end(); it != m_instances.begin();) {
            if ((--it)->buff != buff)
                continue;
            m_instances.erase(it);
            ShownLevel();
            // The window destroys the icon on this notification, so nothing of the object may be
            // used after it. While instances remain, the window need not know of the removal.
            if (m_instances.empty())
                Notify(GM_EFFECT_ICON_NOTIFY_CLOSE);
            return;
        }
    }
    void ShownLevel() {
        // The instance at the back decides, and an empty list gives 0. The boost is taken off the
        // shown value only: a stored 112 sorts above a 15 but is shown as 12.
        uint32_t level = m_instances.empty() ? 0 : m_instances.back().level;
        if (level >= LEVEL_BOOST)
            level -= LEVEL_BOOST;
        if (level == m_shownLevel)
            return;
        m_shownLevel = level;
        Tooltip();
    }
    void Start(float seconds) {
        // Only a time longer than what is left restarts the clock: with 6 s to go, 4 s is ignored
        // and 8 s takes over. Before the first start both fields are 0, so any positive time is
        // accepted. The negated form also turns away a NaN.
        if (!(seconds > m_total - m_elapsed))
            return;
        // Never shrinks during the icon's life. It is sent with the remaining time, so the image
        // can relate the one to the other.
        m_longest = std::max(m_longest, seconds);
        m_elapsed = 0;
        m_total = seconds;
        m_blinkStart = GmEffectBlinkStart(seconds);
        if (const uint32_t image = FrameGetChild(m_frameId, GM_EFFECT_SKILL_IMAGE)) {
            // The picture may be dim from blinking or from an earlier expiry.
            FrameSetOpacity(image, 1);
            const float pair[2] = {m_total - m_elapsed, m_longest};
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, pair, nullptr);
        }
        // m_ticking mirrors the tick registration. Only Start and StopTicks change it, so the
        // frame is not registered twice or released without being registered.
        if (!m_ticking)
            FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
        m_ticking = true;
    }
    void StopTicks() {
        if (m_ticking)
            FrameUnregisterMsg(m_frameId, FRAME_MSG_TICK);
        m_ticking = false;
    }

    uint32_t m_skill = 0;
    std::vector<EffectInstance> m_instances; // ascending by level when added
    uint32_t m_shownLevel = 0;
    // All in seconds: the longest time ever started, the time since the last start, the time that
    // start runs for, and the next flip of the blinking on the same clock as m_elapsed.
    float m_longest = 0, m_elapsed = 0, m_total = 0, m_blinkStart = 0;
    bool m_ticking = false;
};

// ---- Maintained effect --------------------------------------------------------------------

class UpkeepIcon : public EffectIcon {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* create =
            msg ? reinterpret_cast<const GmEffectUpkeepCreate*>(msg->createParam) : nullptr;
        ASSERTMSG(create, "msg.createParam");
        m_agent = create->sourceAgent;
        // The record is copied, because the window's create data lives only for the duration of
        // the call that makes the icon.
        m_buff = create->buff;
        ASSERTMSG(m_agent, "m_sourceAgentId");
        ASSERTMSG(m_buff.buff, "m_sourceBuff.buffId");
        if (const uint32_t image =
                MakeSkillImage(m_frameId, UPKEEP_IMAGE_STYLE, GM_EFFECT_UPKEEP_IMAGE, m_buff.skill))
            FrameSetDepth(image, 0);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_BUFF_SOURCE_REMOVE);
        FrameRegisterMsg(m_frameId, PREF_MSG_FLAG_CHANGED);
        Tooltip();
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (!msg || msg->button != 0)
            return;
        // A double click does nothing but drop the buff: it neither targets nor links.
        if (msg->doubleClick) {
            CharCliDropBuff(m_buff.buff);
            return;
        }
        // An unavailable target only skips the targeting; the link below is still sent.
        if (AvValidate(m_buff.targetAgent))
            AvSetTarget(m_buff.targetAgent);
        if (GmChatIsLinkKeyDown())
            CharCliSendBuffAction(m_agent, m_buff.buff);
    }
    bool OnOwnMessage(uint32_t msgId, const void* arg, void* out) override {
        if (msgId == UI_MSG_CHAR_BUFF_SOURCE_REMOVE) {
            // The buff id is the second word of the event. Each maintained buff has its own icon,
            // so a match always closes it.
            if (Word(arg, 1) == m_buff.buff)
                Notify(GM_EFFECT_ICON_NOTIFY_CLOSE);
            return true;
        }
        return EffectIcon::OnOwnMessage(msgId, arg, out);
    }

private:
    int32_t FloaterDepth() const override { return FLOATER_DEPTH_SKILL; }
    void ShowContent(bool shown) override { Show(GM_EFFECT_UPKEEP_IMAGE, shown); }
    HandleRec* PictureMaterial() override {
        return SkillPicture(FrameGetChild(m_frameId, GM_EFFECT_UPKEEP_IMAGE));
    }
    void Tooltip() override {
        if (TipsHidden()) {
            FrameClearTooltip(m_frameId);
            return;
        }
        const GmUpkeepInfoCreate tip = {m_buff.buff, m_buff.skill, m_buff.targetAgent};
        FrameSetTooltip(m_frameId, 0, GmUpkeepInfoProc, &tip, sizeof tip);
    }

    CharCliBuffSource m_buff = {};
};

// ---- Special icons: counter, morale, mission progress -------------------------------------

// The tool tip's text source of a special icon: which events renew the text, and the text.
class SpecialTip : public UiTipProvider {
public:
    SpecialTip(uint32_t code, uint32_t agent) : m_code(code), m_agent(agent) {}
    const char16_t* Text() override;
    // Tells which events make the text out of date. Progress is not tied to an agent, so its
    // events always count; the counter and morale events count only for the tip's own agent.
    bool Message(const FrameMsgHdr* hdr, const void* arg, void*) override {
        switch (m_code) {
        case GM_EFFECT_CODE_PROGRESS:
            return hdr->msgId == UI_MSG_CHAR_SERVER_PAIR || hdr->msgId == MISSION_EVENT_BITS3;
        case GM_EFFECT_CODE_COUNTER:
            return hdr->msgId == UI_MSG_CHAR_EFFECT && Word(arg, 0) == m_agent;
        default:
            return hdr->msgId == UI_MSG_CHAR_MORALE && Word(arg, 0) == m_agent;
        }
    }
    // Must name the same events as Message: one missing here is not subscribed, and one missing
    // there would arrive without renewing the text.
    void Subscriptions(std::vector<uint32_t>* ids) override {
        switch (m_code) {
        case GM_EFFECT_CODE_PROGRESS:
            ids->push_back(UI_MSG_CHAR_SERVER_PAIR);
            ids->push_back(MISSION_EVENT_BITS3);
            return;
        case GM_EFFECT_CODE_COUNTER:
            ids->push_back(UI_MSG_CHAR_EFFECT);
            return;
        default:
            ids->push_back(UI_MSG_CHAR_MORALE);
            return;
        }
    }

private:
    uint32_t m_code, m_agent;
    // Text returns a pointer into this string, so the pointer holds only until the next call of
    // Text or the end of the object.
    std::u16string m_text;
};

// The code is a template argument because the parameters have room for a single value, which is
// the agent.
template <uint32_t Code> UiTipProvider* MakeTip(const UiTipProviderParams* params) {
    return new SpecialTip(Code, params ? params->value : 0);
}

// An agent without an entry and one whose count is 0 are treated alike: neither has a counter
// icon.
uint32_t CountOf(uint32_t agent) {
    const uint32_t* count = CharCliEffectFind(agent);
    return count ? *count : 0;
}

// Morale 0 is a morale never reported: as neutral as 100.
uint32_t MoraleOf(uint32_t agent) {
    const uint32_t morale = CharCliMoraleGet(agent);
    return morale ? morale : MORALE_NEUTRAL;
}

// The current mission's row; none before a map is loaded.
const ConstMissionClientData* MissionRow(uint32_t mission) {
    return mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
}

bool ProgressMap() {
    const ConstMissionClientData* row = MissionRow(MissionCliGetMissionId());
    return row && (row->words[CONST_MISSION_WORD_FLAGS] & CONST_MISSION_FLAG_LOCATION_TAG);
}

// Both the icon and its tip take their state from here, so the picture and the words follow the
// same rule.
GmEffectProgressLook ProgressLook() {
    return GmEffectGetProgressLook(CharCliGetProgressDone(), CharCliGetProgressLeft(),
                                   GmEffectGetMissionState(MissionCliGetMissionId()),
                                   ProgressMap());
}

const char16_t* SpecialTip::Text() {
    const bool own = m_agent == CharCliAgentGetControlled();
    switch (m_code) {
    case GM_EFFECT_CODE_PROGRESS: {
        const uint32_t text = ProgressLook().tipText;
        // Only the two flag map texts take a number, the progress made so far. The others are
        // encoded without parameters.
        m_text = text == GM_EFFECT_TEXT_FLAG_MAP_DONE || text == GM_EFFECT_TEXT_FLAG_MAP_LEFT
                     ? TextEncodeParams(text, TEXT_PARAM_NUM1, CharCliGetProgressDone(), 0)
                     : TextEncode(text);
        break;
    }
    case GM_EFFECT_CODE_COUNTER: {
        const uint32_t count = CountOf(m_agent);
        m_text = own ? TextEncodeParams(GM_EFFECT_TEXT_COUNT_OWN, TEXT_PARAM_NUM1, count, 0)
                     : TextEncodeParams(GM_EFFECT_TEXT_COUNT_OTHER, TEXT_PARAM_NUM1, count,
                                        TEXT_PARAM_CODED1, CharCliAgentGetCodedName(m_agent), 0);
        break;
    }
    default: {
        // Exactly neutral would read as lowered, but at that value MoraleIcon asks to be closed.
        const bool raised = MoraleOf(m_agent) > MORALE_NEUTRAL;
        if (own)
            m_text =
                TextEncode(raised ? GM_EFFECT_TEXT_MORALE_UP_OWN : GM_EFFECT_TEXT_MORALE_DOWN_OWN);
        else
            m_text = TextEncodeParams(raised ? GM_EFFECT_TEXT_MORALE_UP_OTHER
                                             : GM_EFFECT_TEXT_MORALE_DOWN_OTHER,
                                      TEXT_PARAM_CODED1, CharCliAgentGetCodedName(m_agent), 0);
        break;
    }
    }
    return m_text.c_str();
}

// The common part of the three icons whose picture comes from the shared lists. OnCreate must hold
// the lists before it makes the picture, and the subclasses call it first, since their Refresh
// needs the children made here.
class SpecialIcon : public EffectIcon {
public:
    // The flag is set only after ListsAcquire, so an icon destroyed before that point does not
    // give up a use that belongs to another.
    ~SpecialIcon() {
        if (m_listHeld)
            ListsRelease();
    }
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* create = msg ? reinterpret_cast<const uint32_t*>(msg->createParam) : nullptr;
        ASSERTMSG(create, "msg.createParam");
        m_agent = create[0];
        ListsAcquire();
        m_listHeld = true;
        // FirstList is only the picture to begin with. A subclass's Refresh may put another list
        // or index in its place.
        const CtlImageListImage picture = {EffectLists().lists[FirstList()], 0};
        if (const uint32_t image =
                FrameCreate(m_frameId, CONTENT_STYLE, GM_EFFECT_SPECIAL_IMAGE, CtlImageListProc,
                            reinterpret_cast<uintptr_t>(&picture), nullptr))
            FrameSetMouseFlags(image, 0, ~0u);
        MakeParts();
        FrameRegisterMsg(m_frameId, PREF_MSG_FLAG_CHANGED);
        Tooltip();
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg && msg->button == 0 && GmChatIsLinkKeyDown())
            CharCliSendTargetAction(LinkAction(), m_agent);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (!msg)
            return;
        const float w = msg->clientWidth, h = msg->clientHeight;
        if (const uint32_t image = FrameGetChild(m_frameId, GM_EFFECT_SPECIAL_IMAGE))
            FrameSetRect(image, {0, 0}, {w, h});
        LayOut(w, h);
    }

protected:
    virtual ClassList FirstList() const = 0;
    virtual uint32_t LinkAction() const = 0;
    virtual uint32_t Code() const = 0;
    virtual void MakeParts() = 0;
    virtual void LayOut(float w, float h) = 0;
    void Tooltip() override {
        if (TipsHidden()) {
            FrameClearTooltip(m_frameId);
            return;
        }
        UiTipProviderParams params = {nullptr, m_agent};
        switch (Code()) {
        case GM_EFFECT_CODE_PROGRESS:
            params.factory = MakeTip<GM_EFFECT_CODE_PROGRESS>;
            break;
        case GM_EFFECT_CODE_COUNTER:
            params.factory = MakeTip<GM_EFFECT_CODE_COUNTER>;
            break;
        default:
            params.factory = MakeTip<GM_EFFECT_CODE_MORALE>;
            break;
        }
        FrameSetTooltip(m_frameId, TIP_SOURCE_STYLE, UiTipProviderProc, &params, sizeof params);
    }
    HandleRec* PictureMaterial() override {
        HFrameImageList list = nullptr;
        uint32_t index = 0;
        const uint32_t image = FrameGetChild(m_frameId, GM_EFFECT_SPECIAL_IMAGE);
        if (!image)
            return nullptr;
        // Asks the image child what it shows at this moment, so the floater carries the current
        // picture even after SetPicture has changed it. The list handle received here is closed
        // below; the material goes to the caller.
        CtlImageListGetImage(image, &list, &index);
        FramePoint size = {}, pos = {};
        HandleRec* material = list ? FrameImageListGetImage(list, index, &size, &pos) : nullptr;
        HandleCloseIfOpen(list);
        return material;
    }
    void SetPicture(ClassList list, uint32_t index) {
        if (const uint32_t image = FrameGetChild(m_frameId, GM_EFFECT_SPECIAL_IMAGE))
            CtlImageListSetImage(image, EffectLists().lists[list], index);
    }
    uint32_t MakeText(uint32_t code) {
        const uint32_t text =
            FrameCreate(m_frameId, EFFECT_TEXT_STYLE, code, CtlTextProc, 0, nullptr);
        if (text)
            FrameSetMouseFlags(text, 0, ~0u);
        return text;
    }
    // The text at the right edge, its lower edge at y.
    void PlaceText(uint32_t code, float right, float y, float w, float h) {
        const uint32_t text = FrameGetChild(m_frameId, code);
        if (!text)
            return;
        // Measured at each layout, because the width changes with the number. In an icon 32 wide a
        // text 10 wide starts at 22.
        const FramePoint size = FrameMeasure(text, {w, h});
        FrameSetRect(text, {right - size.x, y}, size);
    }

    bool m_listHeld = false;
};

// The counter and morale icons: a picture and a number, renewed by one event of their agent.
class ValueIcon : public SpecialIcon {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        SpecialIcon::OnCreate(msg);
        FrameRegisterMsg(m_frameId, Event());
        // No notification here: the window is still inside MakeIcon and activates the new icon
        // itself.
        Refresh(false);
    }
    bool OnOwnMessage(uint32_t msgId, const void* arg, void* out) override {
        if (msgId != Event())
            return EffectIcon::OnOwnMessage(msgId, arg, out);
        // The event is broadcast for every agent. One meant for another agent is still reported as
        // handled, but changes nothing.
        if (Word(arg, 0) == m_agent)
            Refresh(true);
        return true;
    }

protected:
    virtual uint32_t Event() const = 0;
    // Renews the picture and the number. With notify set it ends by telling the window to activate
    // the icon or to close it, after which the object may no longer exist.
    virtual void Refresh(bool notify) = 0;
    int32_t FloaterDepth() const override { return FLOATER_DEPTH_COUNT; }
    void MakeParts() override { MakeText(GM_EFFECT_SPECIAL_TEXT); }
    void ShowContent(bool shown) override {
        Show(GM_EFFECT_SPECIAL_IMAGE, shown);
        Show(GM_EFFECT_SPECIAL_TEXT, shown);
    }
    void LayOut(float w, float h) override { PlaceText(GM_EFFECT_SPECIAL_TEXT, w, 0, w, h); }
};

class CounterIcon : public ValueIcon {
private:
    ClassList FirstList() const override { return LIST_COUNTER; }
    uint32_t LinkAction() const override { return GM_EFFECT_LINK_COUNTER; }
    uint32_t Code() const override { return GM_EFFECT_CODE_COUNTER; }
    uint32_t Event() const override { return UI_MSG_CHAR_EFFECT; }
    void Refresh(bool notify) override {
        const uint32_t count = CountOf(m_agent);
        // At 0 the old number is left standing, as the notification below closes the icon.
        if (count) {
            if (const uint32_t text = FrameGetChild(m_frameId, GM_EFFECT_SPECIAL_TEXT))
                CtlTextSetText(text,
                               TextEncodeParams(GM_EFFECT_TEXT_NUMBER, TEXT_PARAM_NUM1, count, 0));
        }
        if (notify)
            Notify(count ? GM_EFFECT_ICON_NOTIFY_ACTIVATE : GM_EFFECT_ICON_NOTIFY_CLOSE);
    }
};

class MoraleIcon : public ValueIcon {
private:
    ClassList FirstList() const override { return LIST_RAISED; }
    uint32_t LinkAction() const override { return GM_EFFECT_LINK_MORALE; }
    uint32_t Code() const override { return GM_EFFECT_CODE_MORALE; }
    uint32_t Event() const override { return UI_MSG_CHAR_MORALE; }
    void Refresh(bool notify) override {
        const uint32_t morale = MoraleOf(m_agent);
        if (morale != MORALE_NEUTRAL) {
            // Raised and lowered morale are separate lists, so crossing 100 changes the list and
            // not the index.
            SetPicture(morale > MORALE_NEUTRAL ? LIST_RAISED : LIST_LOWERED, 0);
            // Signed, because below 100 the difference is negative: 115 gives "+15%" and 85 gives
            // "-15%", where std::to_string supplies the minus. The result is plain ASCII, so it
            // can be widened one character at a time.
            const int32_t change = int32_t(morale) - int32_t(MORALE_NEUTRAL);
            const std::string plain = (change > 0 ? "+" : "") + std::to_string(change) + "%";
            const std::u16string text(plain.begin(), plain.end());
            if (const uint32_t child = FrameGetChild(m_frameId, GM_EFFECT_SPECIAL_TEXT))
                CtlTextSetDecodedText(child, text.c_str());
        }
        if (notify)
            Notify(morale != MORALE_NEUTRAL ? GM_EFFECT_ICON_NOTIFY_ACTIVATE
                                            : GM_EFFECT_ICON_NOTIFY_CLOSE);
    }
};

class ProgressIcon : public SpecialIcon {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        SpecialIcon::OnCreate(msg);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_SERVER_PAIR);
        FrameRegisterMsg(m_frameId, MISSION_EVENT_BITS3);
        Refresh();
    }
    bool OnOwnMessage(uint32_t msgId, const void* arg, void* out) override {
        if (msgId == UI_MSG_CHAR_SERVER_PAIR) {
            Refresh();
            // The last of the progress has been made, which pops the icon in once more. Refresh
            // comes first, so the floater takes the new picture.
            if (CharCliGetProgressDone() && !CharCliGetProgressLeft())
                Float();
            return true;
        }
        if (msgId == MISSION_EVENT_BITS3) {
            Refresh();
            return true;
        }
        return EffectIcon::OnOwnMessage(msgId, arg, out);
    }

private:
    ClassList FirstList() const override { return LIST_PROGRESS; }
    uint32_t LinkAction() const override { return GM_EFFECT_LINK_PROGRESS; }
    uint32_t Code() const override { return GM_EFFECT_CODE_PROGRESS; }
    int32_t FloaterDepth() const override { return FLOATER_DEPTH_PROGRESS; }
    void MakeParts() override {
        if (const uint32_t bar = FrameCreate(m_frameId, CONTENT_STYLE, GM_EFFECT_PROGRESS_BAR,
                                             UiCtlProgressFlashProc, 0, nullptr))
            FrameSetMouseFlags(bar, 0, ~0u);
        MakeText(GM_EFFECT_PROGRESS_TEXT);
    }
    void ShowContent(bool shown) override {
        Show(GM_EFFECT_SPECIAL_IMAGE, shown);
        // What the rules hide stays hidden when the icon lands; the two flags remember the last
        // decision of Refresh.
        Show(GM_EFFECT_PROGRESS_BAR, shown && m_barShown);
        Show(GM_EFFECT_PROGRESS_TEXT, shown && m_textShown);
    }
    // A Refresh during the flight keeps the text and the bar hidden, so it is run again once the
    // floater is gone.
    void Landed() override { Refresh(); }
    void LayOut(float w, float h) override {
        if (const uint32_t bar = FrameGetChild(m_frameId, GM_EFFECT_PROGRESS_BAR)) {
            const float width = BAR_WIDTH * w;
            const float height = FrameMeasure(bar, {width, h}).y;
            const float pixel = FrameGetPixelSize();
            // Rounded down to a whole pixel so the thin bar keeps sharp edges: at a height of 32
            // and a pixel size of 1, 1.28 becomes 1. The test avoids dividing by a pixel size of
            // 0.
            const float y = pixel > 0 ? std::floor(BAR_Y * h / pixel) * pixel : 0;
            FrameSetRect(bar, {0.5f * w - 0.5f * width, y}, {width, height});
        }
        PlaceText(GM_EFFECT_PROGRESS_TEXT, TEXT_RIGHT * w, TEXT_Y * h, w, h);
    }
    void Refresh() {
        const uint32_t done = CharCliGetProgressDone(), left = CharCliGetProgressLeft();
        const GmEffectProgressLook look = ProgressLook();
        SetPicture(LIST_PROGRESS, look.image);
        // The picture may change in flight, but the text and the bar must not appear beneath the
        // floater.
        const bool flying = FrameGetChild(m_frameId, GM_EFFECT_SPECIAL_FLOATER) != 0;
        m_textShown = look.textShown;
        m_barShown = look.barShown;
        if (const uint32_t text = FrameGetChild(m_frameId, GM_EFFECT_PROGRESS_TEXT)) {
            FrameShow(text, m_textShown && !flying);
            if (m_textShown)
                CtlTextSetText(text,
                               TextEncodeParams(GM_EFFECT_TEXT_NUMBER, TEXT_PARAM_NUM1, done, 0));
        }
        const uint32_t bar = FrameGetChild(m_frameId, GM_EFFECT_PROGRESS_BAR);
        if (!bar)
            return;
        FrameShow(bar, m_barShown && !flying);
        if (!m_barShown)
            return;
        uint32_t previous = 0;
        // Read before the new value is written, since only growth flashes: going from 3 to 5 does,
        // staying at 5 does not.
        FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_VALUE, nullptr, &previous);
        // The maximum is raised first, so that the value sent next lies within it.
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX, Value(done + left), nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_VALUE, Value(done), nullptr);
        if (done > previous)
            FrameSendMsg(bar, UI_PROGRESS_FLASH_MSG_FLASH, nullptr, nullptr);
        FrameSendMsg(bar, UI_PROGRESS_FLASH_MSG_SET_COLOR, Value(look.barColor), nullptr);
    }

    bool m_barShown = false, m_textShown = false;
};

// ---- The window ---------------------------------------------------------------------------

bool IsIcon(uint32_t code) {
    // Icon codes run from 1 up to the end of the upkeep range. 0 is no icon, and m_makingCode
    // relies on that.
    return code && code < CTL_EFFECT_UPKEEP_TERM;
}

// Follows one agent and shows either the effects on it or, with the upkeep style, those it
// maintains. There is no separate list of icons: the children are the list, their sibling order is
// the order on screen, and their user data holds the sort group.
class EffectWindow : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        // Both kinds of window register for all four events; OnEvent drops those that do not fit
        // the style.
        for (uint32_t id : {UI_MSG_CHAR_EFFECT, UI_MSG_CHAR_MORALE, UI_MSG_CHAR_BUFF_TARGET_ADD,
                            UI_MSG_CHAR_BUFF_SOURCE_ADD})
            FrameRegisterMsg(m_frameId, id);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (!msg || !IsIcon(msg->childCode) || !FrameIsValid(msg->frameId))
            return;
        // FrameCreate has not returned yet, and destroying the icon now would pull it away from
        // under its own OnCreate. The wish to close is noted, and MakeIcon carries it out.
        if (msg->childCode == m_makingCode) {
            // The icon is still being made: its activation closes the making.
            if (msg->notifyId == GM_EFFECT_ICON_NOTIFY_CLOSE)
                m_closeMade = true;
            return;
        }
        if (msg->notifyId == GM_EFFECT_ICON_NOTIFY_ACTIVATE)
            Activate(msg->frameId);
        else if (msg->notifyId == GM_EFFECT_ICON_NOTIFY_CLOSE)
            FrameDestroy(msg->frameId);
    }
    void OnAfterLayout(const FrameAfterLayoutMsg* msg) override {
        if (!msg)
            return;
        FramePoint root = {};
        FrameGetRootSize(&root);
        // The placement depends on where the window stands on the screen, so its centre is mapped
        // to the root. That is only meaningful once the layout is done.
        const FramePoint centre = FrameMapPoint(m_frameId, {msg->width / 2, msg->height / 2}, 0);
        const uint32_t flags = GmEffectPlacementFlags(centre, root, msg->width, msg->height);
        // This ends the cycle: a change invalidates the layout, which leads back here, where the
        // flags are then equal.
        if (flags == m_placement)
            return;
        m_placement = flags;
        ForEachIcon([&](uint32_t icon) {
            FrameSendMsg(icon, GM_EFFECT_ICON_MSG_PLACEMENT, Value(m_placement), nullptr);
        });
        FrameInvalidateLayout(m_frameId);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (!msg)
            return;
        const GmEffectGrid grid =
            GmEffectGetGrid(msg->clientWidth, msg->clientHeight, m_maxSize, m_placement);
        // A tall window fills columns first and a wide one rows first. At 100 by 64 with icons of
        // 32 a row holds 3, and the fourth icon begins the second row.
        const uint32_t perLine = grid.vertical ? grid.perColumn : grid.perRow;
        const uint32_t lines = grid.vertical ? grid.perRow : grid.perColumn;
        // With a single line there is nowhere to wrap to, so surplus icons run on beyond the edge
        // instead of covering the first ones.
        const bool wrap = lines >= 2 && perLine > 0;
        FramePoint at = grid.start;
        uint32_t inLine = 0;
        ForEachIcon([&](uint32_t icon) {
            FrameSetSize(icon, {grid.size, grid.size});
            FrameSetPos(icon, at);
            (grid.vertical ? at.y : at.x) += grid.vertical ? grid.step.y : grid.step.x;
            if (wrap && ++inLine == perLine) {
                inLine = 0;
                if (grid.vertical) {
                    at.y = grid.start.y;
                    at.x += grid.step.x;
                } else {
                    at.x = grid.start.x;
                    at.y += grid.step.y;
                }
            }
        });
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        if (!msg || !msg->desired)
            return;
        // A filling window takes all the room it is offered. Otherwise the size follows from the
        // number of icons.
        if (FrameTestStyles(m_frameId, GM_EFFECT_STYLE_FILL)) {
            *msg->desired = {msg->availWidth, msg->availHeight};
            return;
        }
        uint32_t icons = 0;
        ForEachIcon([&](uint32_t) { ++icons; });
        *msg->desired = GmEffectMeasure(icons, msg->availWidth, msg->availHeight, m_maxSize);
    }
    bool OnOwnMessage(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case GM_EFFECT_MSG_SET_AGENT:
            SetAgent(Word(&arg, 0));
            return true;
        case GM_EFFECT_MSG_SET_ICON_SIZE: {
            // A message without an argument keeps the present size and so ends at the comparison
            // below.
            const float size = arg ? *static_cast<const float*>(arg) : m_maxSize;
            if (size == m_maxSize)
                return true;
            m_maxSize = size;
            FrameInvalidateLayout(m_frameId);
            // The measured size depends on the icon size too, so rearranging the icons alone would
            // not be enough.
            FrameNotifySizeChanged(m_frameId);
            return true;
        }
        default:
            break;
        }
        // Game events are acted on but not reported as handled, so GmEffectProc passes them on to
        // the general procedure as well.
        OnEvent(msgId, arg);
        return false;
    }

private:
    bool Upkeep() const { return FrameTestStyles(m_frameId, GM_EFFECT_STYLE_UPKEEP) != 0; }
    template <class F> void ForEachIcon(F f) {
        for (uint32_t child = FrameGetRelation(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;) {
            // Fetched before f runs, so that f may destroy or move the child without breaking the
            // walk.
            const uint32_t next = FrameGetRelation(m_frameId, FRAME_REL_NEXT, child);
            if (IsIcon(FrameGetChildCode(child)))
                f(child);
            child = next;
        }
    }
    void OnEvent(uint32_t msgId, const void* arg) {
        // Relies on each of the four events beginning with the agent id. A missing payload reads
        // as 0, which never equals a set agent, so the casts below do not meet a null argument.
        const uint32_t agent = Word(arg, 0);
        if (!m_agent || agent != m_agent)
            return;
        switch (msgId) {
        case UI_MSG_CHAR_EFFECT:
            if (!Upkeep())
                MakeCounter();
            return;
        case UI_MSG_CHAR_MORALE:
            if (!Upkeep())
                MakeMorale();
            return;
        case UI_MSG_CHAR_BUFF_TARGET_ADD: {
            const auto* event = static_cast<const CharCliBuffEvent*>(arg);
            if (!Upkeep() && event->record)
                AddEffect(*static_cast<const CharCliBuffTarget*>(event->record));
            return;
        }
        case UI_MSG_CHAR_BUFF_SOURCE_ADD: {
            const auto* event = static_cast<const CharCliBuffEvent*>(arg);
            if (Upkeep() && event->record)
                AddUpkeep(*static_cast<const CharCliBuffSource*>(event->record));
            return;
        }
        default:
            return;
        }
    }
    void SetAgent(uint32_t agent) {
        if (agent == m_agent)
            return;
        // Set before the icons are made, since their create data is taken from it.
        m_agent = agent;
        FrameDestroyChildren(m_frameId);
        if (!agent)
            return;
        // Events report only changes, so what the agent already has is collected here by walking
        // the client's records.
        uint32_t iterator = 0;
        if (Upkeep()) {
            while (const CharCliBuffSource* buff = CharCliBuffSourceNext(agent, &iterator))
                AddUpkeep(*buff);
            return;
        }
        MakeCounter();
        MakeMorale();
        while (const CharCliBuffTarget* buff = CharCliBuffTargetNext(agent, &iterator))
            AddEffect(*buff);
    }
    // Only creates the icon. One that exists hears the same event and renews or closes itself.
    void MakeCounter() {
        if (CountOf(m_agent) && !FrameGetChild(m_frameId, GM_EFFECT_CODE_COUNTER))
            MakeIcon(GM_EFFECT_CODE_COUNTER, GmEffectCounterIconProc, &m_agent);
    }
    void MakeMorale() {
        if (MoraleOf(m_agent) != MORALE_NEUTRAL && !FrameGetChild(m_frameId, GM_EFFECT_CODE_MORALE))
            MakeIcon(GM_EFFECT_CODE_MORALE, GmEffectMoraleIconProc, &m_agent);
    }
    void AddEffect(const CharCliBuffTarget& record) {
        // This one skill stands for mission progress and gets the special icon, never a skill
        // icon. Further records of it change nothing once the icon is there.
        if (record.skill == GM_EFFECT_SKILL_PROGRESS) {
            if (!FrameGetChild(m_frameId, GM_EFFECT_CODE_PROGRESS))
                MakeIcon(GM_EFFECT_CODE_PROGRESS, GmEffectProgressIconProc, &m_agent);
            return;
        }
        if (!ServerSkill(record.skill, "an effect"))
            return;
        const uint32_t code = CTL_EFFECT_SKILL_FIRST + record.skill;
        // An icon that is already there adds the instance itself when the broadcast reaches it, so
        // the record is sent only to a new one.
        if (!FrameGetChild(m_frameId, code)) {
            const uint32_t create[2] = {m_agent, record.skill};
            if (const uint32_t icon = MakeIcon(code, GmEffectSkillIconProc, create))
                FrameSendMsg(icon, GM_EFFECT_ICON_MSG_ADD, &record, nullptr);
        }
        // Reported whether or not the icon is new, except for the one skill type that goes
        // unnoted.
        if (ConstSkillGet(record.skill)->words[CONST_SKILL_WORD_TYPE] !=
            GM_EFFECT_SKILL_TYPE_UNNOTED)
            HelpGuideAddSkill(record.skill);
    }
    void AddUpkeep(const CharCliBuffSource& buff) {
        // The buff id is the server's: one beyond the codes, or one already shown, is dropped.
        if (!buff.buff || buff.buff >= CTL_EFFECT_UPKEEP_TERM - CTL_EFFECT_UPKEEP_FIRST) {
            LogMsgOnceA(2, __FILE__, __LINE__, "GmEffect: maintained buff %u: ignored.", buff.buff);
            return;
        }
        if (!ServerSkill(buff.skill, "a maintained effect"))
            return;
        // The code comes from the buff and not the skill, so the same skill maintained on two
        // targets has two icons.
        const uint32_t code = CTL_EFFECT_UPKEEP_FIRST + buff.buff;
        if (FrameGetChild(m_frameId, code))
            return;
        const GmEffectUpkeepCreate create = {m_agent, buff};
        MakeIcon(code, GmEffectUpkeepIconProc, &create);
    }
    uint32_t MakeIcon(uint32_t code, FrameProc proc, const void* create) {
        ASSERTMSG(!FrameGetChild(m_frameId, code), "!FrameGetChild(ThisFrame(), effectCode)");
        const uint32_t styles = FrameTestStyles(m_frameId, GM_EFFECT_STYLE_COMMANDER)
                                    ? GM_EFFECT_ICON_STYLE_COMMANDER
                                    : GM_EFFECT_ICON_STYLE;
        // The icon's own notifications while it is made wait for its activation below.
        m_makingCode = code;
        m_closeMade = false;
        const uint32_t icon = FrameCreate(m_frameId, styles, code, proc,
                                          reinterpret_cast<uintptr_t>(create), nullptr);
        if (icon) {
            FrameSetDepth(icon, int32_t(m_nextDepth++));
            FrameSendMsg(icon, GM_EFFECT_ICON_MSG_PLACEMENT, Value(m_placement), nullptr);
            // Marks the icon as not yet sorted. Activate then works out its group, and pops it in
            // even if it already stands in the right place.
            FrameSetUserData(icon, GM_EFFECT_GROUP_UNSORTED);
            // Before 0 means before no sibling, that is, at the end. Activate uses the same
            // convention.
            FrameSetSiblingOrder(icon, FRAME_ORDER_BEFORE, 0);
            Activate(icon);
        }
        const bool close = m_closeMade;
        // The making state ends before the icon is destroyed or handed out, so that later
        // notifications take the normal way.
        m_makingCode = 0;
        m_closeMade = false;
        if (icon && close) {
            FrameDestroy(icon);
            // The caller must see 0 here, or AddEffect would send its record to a frame that is
            // gone.
            return 0;
        }
        return icon;
    }
    // Puts the icon at the end of its sort group and pops it in. It runs once when the icon is
    // made and again whenever the icon reports renewed activity.
    void Activate(uint32_t icon) {
        const uint32_t code = FrameGetChildCode(icon);
        ASSERTMSG(IsIcon(code), "effectCode");
        uint32_t group = FrameGetUserData(icon);
        const bool computed = group == GM_EFFECT_GROUP_UNSORTED;
        if (computed) {
            // For the special codes this subtraction wraps around, so the value counts only
            // together with isSkill.
            const uint32_t skill = code - CTL_EFFECT_SKILL_FIRST;
            const bool isSkill = code >= CTL_EFFECT_SKILL_FIRST && code < CTL_EFFECT_SKILL_TERM;
            const uint32_t type =
                isSkill && skill < SKILLS ? ConstSkillGet(skill)->words[CONST_SKILL_WORD_TYPE] : 0;
            group = GmEffectSortGroup(code, type);
            // The icon is kept all the same. Its user data stays unsorted, so the next activation
            // tries again.
            if (group == GM_EFFECT_GROUP_UNSORTED)
                LogMsgA(2,
                        "GmEffect::ActivateEffect() ERROR: Skill type %u could not be assigned to "
                        "a sort group. (Skill: %u) \n PLEASE REPORT THIS ERROR IN THE FORUMS!",
                        type, skill);
            FrameSetUserData(icon, group);
        }
        uint32_t beyond = 0;
        // Looks for the first other icon of a later group. With groups 0, 4, 4 and 7, an icon of
        // group 4 goes in front of the 7; when there is none, beyond stays 0 and the icon goes to
        // the end.
        ForEachIcon([&](uint32_t child) {
            if (!beyond && child != icon && FrameGetUserData(child) > group)
                beyond = child;
        });
        const uint32_t next = FrameGetRelation(m_frameId, FRAME_REL_NEXT, icon);
        // An icon already last in its group has beyond as its next sibling. If it was sorted
        // before, it neither moves nor pops in again.
        if (next != beyond) {
            FrameSetSiblingOrder(icon, FRAME_ORDER_BEFORE, beyond);
            FrameInvalidateLayout(m_frameId);
        } else if (!computed) {
            return;
        }
        FrameSendMsg(icon, GM_EFFECT_ICON_MSG_FLOAT, nullptr, nullptr);
        // The icon may have disappeared while it handled the message, so it is checked before it
        // is touched again.
        if (FrameIsValid(icon))
            FrameSetDepth(icon, int32_t(m_nextDepth++));
    }

    uint32_t m_agent = 0;
    float m_maxSize = GM_EFFECT_ICON_SIZE_DEFAULT;
    uint32_t m_nextDepth = 0;
    // The last placement worked out, kept so that icons made later are told of it as well. It
    // starts at 0, and only a change from it is passed on.
    uint32_t m_placement = 0;
    uint32_t m_makingCode = 0; // 0: none; codes of icons start at 1
    bool m_closeMade = false;
};

} // namespace

uint32_t GmEffectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        auto* window = static_cast<EffectWindow*>(UiCtlInstanceGet(hdr));
        if (window->OnOwnMessage(hdr->msgId, arg))
            return 0;
    }
    return UiCtlInstanceProc<EffectWindow>(hdr, arg, out);
}

uint32_t GmEffectSkillIconProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return IconProc<SkillIcon>(hdr, arg, out);
}

uint32_t GmEffectUpkeepIconProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return IconProc<UpkeepIcon>(hdr, arg, out);
}

uint32_t GmEffectProgressIconProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return IconProc<ProgressIcon>(hdr, arg, out);
}

uint32_t GmEffectCounterIconProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return IconProc<CounterIcon>(hdr, arg, out);
}

uint32_t GmEffectMoraleIconProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return IconProc<MoraleIcon>(hdr, arg, out);
}

// Lower groups stand first, with the three special icons in front. Within a group the most
// recently activated icon stands last, as Activate arranges it.
uint32_t GmEffectSortGroup(uint32_t code, uint32_t skillType) {
    switch (code) {
    case GM_EFFECT_CODE_PROGRESS:
        return 0;
    case GM_EFFECT_CODE_MORALE:
        return 1;
    case GM_EFFECT_CODE_COUNTER:
        return 2;
    default:
        break;
    }
    ASSERTMSG(code >= CTL_EFFECT_SKILL_FIRST && code < CTL_EFFECT_UPKEEP_TERM, "effectCode");
    // All maintained effects share one group, so their skill type plays no part.
    if (code >= CTL_EFFECT_UPKEEP_FIRST)
        return GM_EFFECT_GROUP_UPKEEP;
    // Skill types in the order their effects stand, from group 4 on.
    static constexpr uint32_t ORDER[] = {8, 4, 22, 5, 10, 3, 19, 12, 6};
    // The position in the table gives the group: type 8 becomes 4, type 22 becomes 6 and type 6
    // becomes 12.
    for (uint32_t i = 0; i < std::size(ORDER); ++i)
        if (ORDER[i] == skillType)
            return 4 + i;
    // Types 1 to 29 that the table leaves out share one group. Anything else is unsorted, which
    // Activate logs.
    return skillType >= 1 && skillType <= 29 ? GM_EFFECT_GROUP_OTHER_SKILL
                                             : GM_EFFECT_GROUP_UNSORTED;
}

uint32_t GmEffectPlacementFlags(FramePoint centre, FramePoint root, float width, float height) {
    uint32_t flags = 0;
    if (centre.x >= root.x / 2)
        flags |= GM_EFFECT_PLACE_RIGHT;
    // y is measured from the lower edge, so a small y is the lower half of the screen. A centre
    // exactly in the middle counts as right and not as lower.
    if (centre.y < root.y / 2)
        flags |= GM_EFFECT_PLACE_LOWER;
    if (width < height)
        flags |= GM_EFFECT_PLACE_VERTICAL;
    return flags;
}

GmEffectTipPlacement GmEffectGetTipPlacement(uint32_t f) {
    const bool right = f & GM_EFFECT_PLACE_RIGHT, lower = f & GM_EFFECT_PLACE_LOWER;
    // a takes one of 2 and 4 by the side and one of 1 and 8 by the height. b differs from it in
    // one direction only: in height for a wide window, in side for a tall one, so the tip stands
    // clear of the line of icons. Right and lower gives a = 10, with b = 3 when wide and b = 12
    // when tall.
    uint32_t a = (right ? 2 : 4) | (lower ? 8 : 1);
    uint32_t b = 0;
    if (!(f & GM_EFFECT_PLACE_VERTICAL))
        b = (right ? 2 : 4) | (lower ? 1 : 8);
    else
        b = (right ? 4 : 2) | (lower ? 8 : 1);
    return {a, b};
}

GmEffectGrid GmEffectGetGrid(float w, float h, float maxIconSize, uint32_t flags) {
    GmEffectGrid grid = {};
    // An icon is never larger than the window's shorter side. The floor of 1 keeps the divisions
    // below valid for an empty window, where the counts then come out as 0.
    grid.size = std::max(1.0f, std::min({w, h, maxIconSize}));
    const float s = grid.size;
    grid.perRow = uint32_t(std::max(0.0f, std::floor(w / s)));
    grid.perColumn = uint32_t(std::max(0.0f, std::floor(h / s)));
    grid.vertical = w < h;
    // The first icon takes the corner nearest the screen's edge and the rest run inwards. With a
    // width of 200 and icons of 32, a window on the right starts at x 168 and steps by -32.
    grid.start.x = (flags & GM_EFFECT_PLACE_RIGHT) ? w - s : 0;
    grid.step.x = (flags & GM_EFFECT_PLACE_RIGHT) ? -s : s;
    grid.start.y = (flags & GM_EFFECT_PLACE_LOWER) ? 0 : h - s;
    grid.step.y = (flags & GM_EFFECT_PLACE_LOWER) ? s : -s;
    return grid;
}

FramePoint GmEffectMeasure(uint32_t n, float w, float h, float maxIconSize) {
    // No placement flags are needed: they affect only the start and the step, which are not used
    // here.
    const GmEffectGrid grid = GmEffectGetGrid(w, h, maxIconSize, 0);
    const float s = grid.size;
    const auto ceilDiv = [](uint32_t a, uint32_t b) { return b ? (a + b - 1) / b : 0; };
    // A window thinner than one icon across its lines has no line to divide among: that
    // dimension, and the count along the line, measure 0.
    if (!grid.vertical) {
        // Uses as many lines as fit before making them longer. Five icons of 32 in 100 by 64 take
        // 2 lines of 3 and measure 96 by 64.
        const uint32_t lines = std::min(grid.perColumn, n);
        const uint32_t count = grid.perRow <= 1 ? 1 : ceilDiv(n, grid.perColumn);
        return {grid.perColumn ? float(count) * s : 0, float(lines) * s};
    }
    // The same rule turned by a quarter: five icons of 32 in 64 by 100 take 2 columns of 3 and
    // measure 64 by 96.
    const uint32_t count = std::min(grid.perRow, n);
    const uint32_t lines = grid.perColumn <= 1 ? 1 : ceilDiv(n, grid.perRow);
    return {float(count) * s, grid.perRow ? float(lines) * s : 0};
}

float GmEffectBlinkStart(float seconds) {
    // The last fifth of the time blinks, but at least 2 s and at most 4 s: 10 s begins at 8, 15 s
    // at 12 and 60 s at 56. A time under 2 s blinks from the start.
    return std::max(0.0f, seconds - std::clamp(0.2f * seconds, 2.0f, 4.0f));
}

float GmEffectBlinkStep(float total, float blinkStart) {
    // An eighth of the time left, within limits: 4 s left gives 0.333, 2 s gives 0.25 and 0.4 s
    // gives 0.0625. The lower limit keeps the flips from crowding together as the end nears.
    return std::clamp((total - blinkStart) * 0.125f, 0.0625f, 0.333f);
}

GmEffectMissionState GmEffectGetMissionState(uint32_t mission) {
    GmEffectMissionState state = {};
    const ConstMissionClientData* row = MissionRow(mission);
    if (!row)
        return state;
    const uint32_t type = row->words[CONST_MISSION_WORD_TYPE];
    switch (type) {
    case 0:
        state.completable = false;
        // Both bits must be set; one alone does not count as complete.
        state.complete = CharCliMissionTestBits(mission) == 3;
        break;
    case 2:
    case 4:
    case 5:
    case 6:
        state.usesMedals = true;
        state.complete = CharCliMissionTestBitsAlt(mission) == 3;
        break;
    default:
        // The mission is the server's choice: a type without a completion rule is shown as a
        // mission that cannot be completed.
        return state;
    }
    // Of the types that reach this line only 5 and 6 can be completed. Types 2 and 4 may still
    // report complete from their bits.
    state.completable = type == 5 || type == 6;
    return state;
}

GmEffectProgressLook GmEffectGetProgressLook(uint32_t done, uint32_t left,
                                             const GmEffectMissionState& m, bool progressMap) {
    GmEffectProgressLook look = {};
    const bool closed = !m.completable || m.complete;
    // On a progress map, progress still to be made keeps the icon open even when the mission
    // itself is closed. With 2 left the picture is 0 in the open colour; at 0 left a closed
    // mission switches to picture 1 and the done colour.
    const bool progressOpen = progressMap && left != 0;
    look.image = closed && !progressOpen ? 1 : 0;
    look.textShown = left != 0;
    // Added in 64 bits, so that two large counts whose 32-bit sum wraps to 0 still show the bar.
    look.barShown = uint64_t(done) + left != 0;
    look.barColor = closed && !progressOpen ? GM_EFFECT_BAR_DONE_COLOR : GM_EFFECT_BAR_OPEN_COLOR;
    // A progress map has its own texts, and they take precedence over the state of the mission.
    if (progressMap)
        look.tipText = left ? GM_EFFECT_TEXT_FLAG_MAP_LEFT : GM_EFFECT_TEXT_FLAG_MAP_DONE;
    else if (!m.completable)
        look.tipText = GM_EFFECT_TEXT_NOT_COMPLETABLE;
    else if (m.complete)
        look.tipText = GM_EFFECT_TEXT_COMPLETE;
    else
        look.tipText = m.usesMedals ? GM_EFFECT_TEXT_OPEN_MEDALS : GM_EFFECT_TEXT_OPEN;
    return look;
}

GmEffectSkillIconState GmEffectSkillIconGetState(uint32_t frameId) {
    // The frame must have been created with GmEffectSkillIconProc, because the instance is taken
    // to be a SkillIcon on the strength of that procedure.
    return GmInstanceOf<SkillIcon>(frameId, GmEffectSkillIconProc)->State();
}
