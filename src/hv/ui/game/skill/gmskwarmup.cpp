/*
 * Shows a progress bar for each long activation of the controlled character. A started event makes
 * an entry under the next child code; a completed or interrupted event finds it through m_code,
 * tells it how it ended and fades it out. Entries are stacked, so an old one can still fade out
 * while a new one fades in.
 */
#include "hv/ui/game/skill/gmskwarmup.h"

#include <algorithm>

#include "base/rtl/log.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constskill.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlskprogress.h"
#include "hv/ui/game/skill/gmskmonitor.h"

namespace {

constexpr uint32_t SK_WARMUP_FADE_IN_FLAGS = 4, FADE_OUT_FLAGS = 5; // out: destroyed at the end
constexpr float SK_WARMUP_FADE_IN = 1, SK_WARMUP_FADE_OUT = 1, FADE_OUT_SUCCESS = 2;
constexpr float SK_WARMUP_HEIGHT_SHARE = 0.08f;

class SkillWarmup : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (uint32_t id :
             {GM_SKILL_EVENT_INTERRUPTED, GM_SKILL_EVENT_COMPLETED, GM_SKILL_EVENT_STARTED})
            FrameRegisterMsg(m_frameId, id);
    }
    // Fades an entry that reports its own end. m_code stays as it is, so a completion event that
    // comes during this fade can still find the entry and mark it as succeeded.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg && msg->notifyId == GM_CTL_SKILL_PROGRESS_NOTIFY_DONE && FrameIsValid(msg->frameId))
            FrameFade(msg->frameId, 1, 0, SK_WARMUP_FADE_OUT, FADE_OUT_FLAGS);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        if (msg && msg->desired)
            *msg->desired = GmSkillWarmupMeasure(msg->availWidth, msg->availHeight);
    }
    // Entries lie over one another.
    void OnLayout(const FrameLayoutMsg* msg) override { GmSkillMonitorStack(m_frameId, msg); }
    // An id other than started or interrupted counts as completed, so another registered event
    // would need a branch of its own.
    void OnEvent(uint32_t msgId, const void* arg) {
        const uint32_t* words = static_cast<const uint32_t*>(arg);
        if (!words || !words[0] || words[0] != CharCliAgentGetControlled())
            return;
        if (msgId == GM_SKILL_EVENT_STARTED) {
            Started(words[1], static_cast<const float*>(arg)[2]);
            return;
        }
        const uint32_t entry = FrameGetChild(m_frameId, m_code);
        if (!entry)
            return;
        const bool interrupted = msgId == GM_SKILL_EVENT_INTERRUPTED;
        FrameSendMsg(entry,
                     interrupted ? GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT
                                 : GM_CTL_SKILL_PROGRESS_MSG_SUCCEED,
                     nullptr, nullptr);
        FrameFade(entry, 1, 0, interrupted ? SK_WARMUP_FADE_OUT : FADE_OUT_SUCCESS, FADE_OUT_FLAGS);
        // Moves past the ended entry, so a repeated end event does not find it and restart its
        // fade.
        m_code = GmSkillMonitorNextCode(m_code, GM_SKILL_WARMUP_FIRST, GM_SKILL_WARMUP_TERM);
    }

private:
    void Started(uint32_t skill, float seconds) {
        // The negated form rejects NaN as well as times below 1.5; exactly 1.5 passes.
        if (!(seconds >= GM_SKILL_WARMUP_MIN_SECONDS))
            return;
        if (!skill || skill >= SKILLS) {
            LogMsgOnceA(2, __FILE__, __LINE__, "Skill warm-up: skill %u: ignored.", skill);
            return;
        }
        m_code = GmSkillMonitorNextCode(m_code, GM_SKILL_WARMUP_FIRST, GM_SKILL_WARMUP_TERM);
        // After the codes have wrapped, this one may still belong to an old entry, which is
        // removed to free the code.
        if (const uint32_t old = FrameGetChild(m_frameId, m_code))
            FrameDestroy(old);
        const uint32_t entry = FrameCreate(m_frameId, GM_SKILL_WARMUP_ENTRY_STYLE, m_code,
                                           GmCtlSkillProgressProc, 0, nullptr);
        if (!entry)
            return;
        FrameSendMsg(entry, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, Value(skill), nullptr);
        FrameSendMsg(entry, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
        FrameSetDepth(entry, int32_t(m_nextDepth++));
        FrameFade(entry, 0, 1, SK_WARMUP_FADE_IN, SK_WARMUP_FADE_IN_FLAGS);
        FrameInvalidateLayout(m_frameId);
    }

    uint32_t m_code = GM_SKILL_WARMUP_FIRST;
    uint32_t m_nextDepth = 0;
};

} // namespace

uint32_t GmSkillWarmupProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Events go straight to OnEvent once an instance exists; before that, and for lower ids, the
    // shared procedure handles the message.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        static_cast<SkillWarmup*>(UiCtlInstanceGet(hdr))->OnEvent(hdr->msgId, arg);
        return 0;
    }
    return UiCtlInstanceProc<SkillWarmup>(hdr, arg, out);
}

// A width of 500 asks for 40, cut to 30 if only 30 is available; a width of 100 asks for 8 and is
// raised to 20. The minimum is applied last, so it wins even over a smaller available height.
FramePoint GmSkillWarmupMeasure(float width, float height) {
    return {width,
            std::max(GM_SKILL_WARMUP_MIN_HEIGHT, std::min(SK_WARMUP_HEIGHT_SHARE * width, height))};
}
