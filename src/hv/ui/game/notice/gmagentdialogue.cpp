/*
 * Shows an agent's speech as a tip with a portrait and two texts, taking its turn in a queue. The
 * dialogue is created fully transparent and appears once it is active in the queue and its
 * duration is known; if none was given, that waits for the second text to be decoded. Show then
 * fades it in, sets a timer, plays a sound and repeats the speech in the chat. The timer, or the
 * queue's word that others wait, leads to End, which fades it out and reports back. The free
 * functions at the end hold the timing arithmetic.
 */
#include "hv/ui/game/notice/gmagentdialogue.h"

#include <algorithm>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uiframequeue.h"

namespace {

constexpr uint32_t FIRST_TEXT_STYLE = 8;
constexpr uint32_t SECOND_TEXT_STYLE = 7;
constexpr uint32_t AGENT_DIALOGUE_DOLL_STYLE = DOLL_STYLE_MULTI_PASS;
constexpr uint32_t PORTRAIT_RIGHT = 0x1000; // the dialogue's style: portrait on the right
constexpr float SHORTEN_AFTER = 4;

// Layout.
constexpr uint32_t PLACE_PORTRAIT_LEFT = 148;
constexpr uint32_t PLACE_PORTRAIT_RIGHT = 152;
constexpr uint32_t EDGE_PORTRAIT_LEFT = 132;
constexpr uint32_t EDGE_PORTRAIT_RIGHT = 136;
constexpr float PORTRAIT_SIZE = 70;
constexpr float PORTRAIT_GAP = 4;
constexpr uint32_t PLACE_FIRST =
    FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT;
constexpr uint32_t PLACE_SECOND = FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH;
constexpr uint32_t PLACE_MEASURE =
    FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT;
constexpr uint32_t AGENT_DIALOGUE_EDGE_BOTTOM = FRAME_MARGINS_LOWER;

std::u16string Decoded(uint32_t text) {
    std::u16string decoded;
    if (text)
        CtlTextMlGetDecodedText(text, &decoded);
    return decoded;
}

class GmAgentDialogue : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    // Copies the dialogue's opacity to the doll while it fades. BuildPortrait registers for ticks
    // once the doll is up and unregisters when there is no model.
    void OnTick(const FrameTickMsg*) override {
        if (const uint32_t doll = FrameGetChild(m_frameId, GM_DIALOGUE_PORTRAIT)) {
            const float opacity = FrameGetOpacity(m_frameId);
            FrameSendMsg(doll, DOLL_MSG_OPACITY, &opacity, nullptr);
        }
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg->button == 0 && msg->doubleClick)
            FrameDestroy(m_frameId);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnTimer(const FrameMsgTimer* msg) override {
        if (msg->code == GM_DIALOGUE_TIMER)
            End();
    }
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override;
    bool OnQueueMessage(uint32_t msgId, void* out);

private:
    // The receiver writes its answer through the address in the notice, before FrameNotify
    // returns. With no answer the 0 stays and reads as no.
    uint32_t AskQueue(uint32_t notification) const {
        uint32_t answer = 0;
        FrameNotify(m_frameId, notification, reinterpret_cast<uintptr_t>(&answer), 0);
        return answer;
    }
    void Show();
    // Also reached before the timer fires, when others wait, so the timer is stopped first and
    // cannot end the dialogue a second time.
    void End() {
        FrameKillTimer(m_frameId, GM_DIALOGUE_TIMER);
        FrameFade(m_frameId, 1, 0, GM_DIALOGUE_FADE, 0);
        FrameNotify(m_frameId, UI_QUEUED_NOTIFY_DONE_SHOWN, 0, 0);
    }
    void BuildPortrait();

    uint32_t m_start = 0;
    uint32_t m_agent = 0;
    std::u16string m_first, m_second; // the coded texts
    // In seconds, with 0 meaning not known yet. Show replaces it by the time set on the timer, and
    // shortening replaces it by the time left.
    float m_duration = 0;
};

void GmAgentDialogue::OnCreate(const FrameCreateMsg* msg) {
    ASSERTMSG(msg->createParam, "msg.createParam");
    const auto* record = reinterpret_cast<const GmAgentDialogueRecord*>(msg->createParam);
    m_agent = record->agent;
    // A record with 2500 ms gives 2.5; 0 leaves the duration to be worked out from the decoded
    // text.
    m_duration = float(record->durationMs) / 1000.0f;
    // Copied, since Show may send the texts to the chat long after this call has returned; a null
    // text becomes empty.
    m_first = record->firstText ? record->firstText : u"";
    m_second = record->secondText ? record->secondText : u"";
    const struct {
        uint32_t code, style;
        const char16_t* text;
    } texts[] = {{GM_DIALOGUE_FIRST_TEXT, FIRST_TEXT_STYLE, record->firstText},
                 {GM_DIALOGUE_SECOND_TEXT, SECOND_TEXT_STYLE, record->secondText}};
    for (const auto& t : texts) {
        const uint32_t text =
            FrameCreate(m_frameId, TEXT_STYLES, t.code, CtlTextMlProc, 0, nullptr);
        if (!text)
            continue;
        FrameSetMouseFlags(text, 0, ~0u);
        FrameSetTextStyle(text, t.style);
        CtlTextMlSetText(text, t.text ? t.text : u"");
    }
    FrameSetOpacity(m_frameId, 0);
    BuildPortrait();
}

// The speaker's doll, once its character view has a model to dress it from.
void GmAgentDialogue::BuildPortrait() {
    // Called at creation and again from Show, so a model that was missing the first time gets a
    // second chance and an existing doll is kept.
    if (FrameGetChild(m_frameId, GM_DIALOGUE_PORTRAIT))
        return;
    HandleRec* model = nullptr;
    HandleRec* composite = nullptr;
    AvCharGetModelPair(m_agent, &model, &composite);
    if (!model) {
        FrameUnregisterMsg(m_frameId, FRAME_MSG_TICK);
        return;
    }
    const uint32_t doll = FrameCreate(m_frameId, AGENT_DIALOGUE_DOLL_STYLE, GM_DIALOGUE_PORTRAIT,
                                      GmDollProc, 0, nullptr);
    if (!doll)
        return;
    const GmDollInputMsg input = {0, 0, DOLL_VIEW_NONE};
    FrameSendMsg(doll, DOLL_MSG_INPUT, &input, nullptr);
    // With appearance data the doll is dressed component by component; otherwise it is given the
    // composite from the character view.
    if (const uint32_t appearance = CharCliAgentGetAppearanceData(m_agent)) {
        FrameSendMsg(doll, DOLL_MSG_COMPOSITE, nullptr, nullptr);
        FrameSendMsg(doll, DOLL_MSG_APPEARANCE, Value(appearance), nullptr);
        for (unsigned component = 0; component < APPEARANCE_COMPONENTS; ++component) {
            const uint32_t file = CharCliAgentGetAppearanceFile(m_agent, component);
            // A component whose low half is 0 is left out. A value of 0x00020015 is sent as 0x15
            // and 2, plus the color.
            if (!(file & 0xFFFF))
                continue;
            const GmDollComponentMsg dress = {file & 0xFFFF, file >> 16,
                                              CharCliAgentGetAppearanceColor(m_agent, component)};
            FrameSendMsg(doll, DOLL_MSG_COMPONENT, &dress, nullptr);
        }
    } else {
        const GmDollCompositeMsg shown = {composite};
        FrameSendMsg(doll, DOLL_MSG_COMPOSITE, &shown, nullptr);
    }
    const GmDollViewMsg camera = {DOLL_VIEW_WHOLE, 1};
    FrameSendMsg(doll, DOLL_MSG_VIEW, &camera, nullptr);
    const float opacity = FrameGetOpacity(m_frameId);
    FrameSendMsg(doll, DOLL_MSG_OPACITY, &opacity, nullptr);
    FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
}

void GmAgentDialogue::Show() {
    BuildPortrait();
    FrameFade(m_frameId, 0, 1, GM_DIALOGUE_FADE, 0);
    m_duration =
        GmAgentDialogueShownDuration(m_duration, AskQueue(UI_QUEUED_NOTIFY_IS_SIBLING_QUEUED) != 0);
    FrameSetTimer(m_frameId, GM_DIALOGUE_TIMER, m_duration);
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(GM_DIALOGUE_SOUND, path);
    HandleCloseIfOpen(UiSoundPlay(path, 0));
    // The chat shows what was said: the speech as text, the first line as its tag.
    const CharCliChatAgentEvent spoken = {m_agent, m_second.c_str(), m_first.c_str(),
                                          GM_DIALOGUE_CHANNEL, 1};
    FrameBroadcastMsg(UI_MSG_CHAR_CHAT_AGENT, &spoken, nullptr);
    m_start = TimeGetMs();
}

void GmAgentDialogue::OnChildNotify(const FrameNotifyMsg* msg) {
    // A duration already set, from the record or an earlier decode, stays, so a repeated notice
    // cannot start the display again.
    if (msg->childCode != GM_DIALOGUE_SECOND_TEXT || msg->notifyId != CTL_TEXTML_NOTIFY_DECODED ||
        m_duration != 0)
        return;
    m_duration = GmAgentDialogueDurationOf(
        uint32_t(Decoded(FrameGetChild(m_frameId, msg->childCode)).size()));
    // UI_QUEUED_MSG_ACTIVATE may have come before the text was decoded and done nothing; then the
    // display starts here. If it comes later, it finds the duration set.
    if (AskQueue(UI_QUEUED_NOTIFY_IS_ACTIVE))
        Show();
}

bool GmAgentDialogue::OnQueueMessage(uint32_t msgId, void* out) {
    switch (msgId) {
    case UI_QUEUED_MSG_ACTIVATE:
        if (m_duration > 0)
            Show();
        return true;
    case UI_QUEUED_MSG_LEAVE:
        if (out)
            *static_cast<uint32_t*>(out) = 0;
        // Stopped so that the timer does not run End for a dialogue that has left. No done notice
        // is sent on this path.
        FrameKillTimer(m_frameId, GM_DIALOGUE_TIMER);
        FrameFade(m_frameId, 1, 0, GM_DIALOGUE_FADE, 0);
        return true;
    case UI_QUEUED_MSG_WAITING: {
        if (!AskQueue(UI_QUEUED_NOTIFY_IS_ACTIVE))
            return true;
        const float elapsed = float(TimeGetMs() - m_start) / 1000.0f;
        const GmDialogueShorten cut = GmAgentDialogueShorten(m_duration, elapsed);
        if (cut.endNow) {
            End();
        } else if (cut.restart) {
            // From here on this is the time left, while m_start still marks the moment of showing.
            // It is at most SHORTEN_AFTER, so a later message does not restart the timer again.
            m_duration = cut.duration;
            FrameSetTimer(m_frameId, GM_DIALOGUE_TIMER, m_duration);
        }
        return true;
    }
    default:
        return false;
    }
}

void GmAgentDialogue::OnLayout(const FrameLayoutMsg* msg) {
    // The area still free. The portrait takes its side first, then the first text its line, and
    // the second text gets the rest, so the order matters.
    FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
    const bool right = FrameTestStyles(m_frameId, PORTRAIT_RIGHT);
    if (const uint32_t doll = FrameGetChild(m_frameId, GM_DIALOGUE_PORTRAIT)) {
        FrameMarginsParams params = {9, PORTRAIT_SIZE, PORTRAIT_SIZE, 0, 0, 0, 0};
        FramePlaceInMargins(doll, right ? PLACE_PORTRAIT_RIGHT : PLACE_PORTRAIT_LEFT, &m, &params);
        FrameMarginsInset(PORTRAIT_GAP, right ? EDGE_PORTRAIT_RIGHT : EDGE_PORTRAIT_LEFT, &m);
    }
    if (const uint32_t first = FrameGetChild(m_frameId, GM_DIALOGUE_FIRST_TEXT)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(first, PLACE_FIRST, &m, &params);
        FrameMarginsInset(FrameTextStyleGetHeight(FIRST_TEXT_STYLE), AGENT_DIALOGUE_EDGE_BOTTOM,
                          &m);
    }
    if (const uint32_t second = FrameGetChild(m_frameId, GM_DIALOGUE_SECOND_TEXT)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(second, PLACE_SECOND, &m, &params);
    }
}

// Goes through the children in the same order as OnLayout and with the same gap; a change in one
// has to be made in the other.
void GmAgentDialogue::OnMeasure(const FrameMeasureMsg* msg) {
    // The -10000 gives the texts far more height than is available, so they are measured at the
    // height they want.
    FrameRectF m = {0, -10000, msg->availWidth, msg->availHeight};
    FramePoint portrait = {0, 0};
    const bool right = FrameTestStyles(m_frameId, PORTRAIT_RIGHT);
    if (const uint32_t doll = FrameGetChild(m_frameId, GM_DIALOGUE_PORTRAIT)) {
        FrameMarginsParams params = {9, PORTRAIT_SIZE, PORTRAIT_SIZE, 0, 0, 0, 0};
        FrameMeasureInMargins(doll, right ? PLACE_PORTRAIT_RIGHT : PLACE_PORTRAIT_LEFT, &m,
                              &portrait, &params);
        FrameMarginsReserve(PORTRAIT_GAP, right ? EDGE_PORTRAIT_RIGHT : EDGE_PORTRAIT_LEFT, &m,
                            &portrait);
    }
    // Measured apart from the portrait because the two stand side by side: widths add up and the
    // greater height counts. A portrait area of 74 by 70 and texts of 200 by 50 ask for 274 by 70.
    FramePoint texts = {0, 0};
    if (const uint32_t first = FrameGetChild(m_frameId, GM_DIALOGUE_FIRST_TEXT)) {
        FrameMarginsParams params = {};
        FrameMeasureInMargins(first, PLACE_MEASURE, &m, &texts, &params);
        FrameMarginsReserve(FrameTextStyleGetHeight(FIRST_TEXT_STYLE), AGENT_DIALOGUE_EDGE_BOTTOM,
                            &m, &texts);
    }
    if (const uint32_t second = FrameGetChild(m_frameId, GM_DIALOGUE_SECOND_TEXT)) {
        FrameMarginsParams params = {};
        FrameMeasureInMargins(second, PLACE_MEASURE, &m, &texts, &params);
    }
    *msg->desired = {portrait.x + texts.x, std::max(portrait.y, texts.y)};
}

} // namespace

uint32_t GmAgentDialogueProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        const auto* query = static_cast<const FrameBaseQueryMsg*>(arg);
        *query->baseProc = UiCtlTipProc;
        if (query->baseFlags)
            *query->baseFlags = 1;
        return 0;
    }
    // Queue messages go to the dialogue only when the frame already holds an instance. What
    // OnQueueMessage does not take goes on to the general procedure.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        auto* dialogue = static_cast<GmAgentDialogue*>(UiCtlInstanceGet(hdr));
        if (dialogue->OnQueueMessage(hdr->msgId, out))
            return 0;
    }
    return UiCtlInstanceProc<GmAgentDialogue>(hdr, arg, out);
}

// An empty text still gives 1 second, so the result is not mistaken for the 0 that means not
// known.
float GmAgentDialogueDurationOf(uint32_t decodedChars) {
    return float(decodedChars) * GM_DIALOGUE_SECONDS_PER_CHAR + 1.0f;
}

// With none waiting, 3 seconds become 4. With a sibling waiting, a duration above
// GM_DIALOGUE_WAITING_MAX is cut to that, without the extra second.
float GmAgentDialogueShownDuration(float duration, bool waiting) {
    if (waiting && duration > GM_DIALOGUE_WAITING_MAX)
        return GM_DIALOGUE_WAITING_MAX;
    return duration + 1.0f;
}

GmDialogueShorten GmAgentDialogueShorten(float duration, float elapsed) {
    if (elapsed >= SHORTEN_AFTER)
        return {true, duration, false};
    // The new duration is what remains of the four seconds: 9 seconds with 1.5 elapsed gives 2.5,
    // while a duration of 3 is left to run out.
    if (duration > SHORTEN_AFTER)
        return {false, SHORTEN_AFTER - elapsed, true};
    return {false, duration, false};
}
