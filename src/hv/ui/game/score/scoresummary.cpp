// The score summary banner: one centred text, or two texts side by side in team colours. Only
// a changed side flashes, so the copies of the last texts exist to tell a change from a resend.
#include <algorithm>
#include <string>

#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constcolor.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/compass/compassquesteffect.h"
#include "hv/ui/game/score/scoreapi.h"

namespace {

// Shows the score texts carried by a character client event as child text controls of one frame.
// The frame procedure hands update messages to the instance and passes other messages to the
// shared instance handler. Creation and updates both go through the same step, which picks the
// one-text or two-text form from the event's colours and creates, reuses or destroys children to
// match. Measuring and layout hold no state of their own: they look the children up by code and
// use whatever exists. The remembered texts are replaced only after an update has compared them
// with the new ones.
constexpr uint32_t SIDE_A_STYLE = 0xA2300;
constexpr uint32_t SIDE_B_STYLE = 0xA8300;
constexpr uint32_t SINGLE_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE |
                                  CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER |
                                  CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t SUMMARY_FLASH_STYLE = FRAME_STYLE_POPUP;
constexpr uint32_t SIDE_TEXT_STYLE = 10;
constexpr uint32_t SINGLE_TEXT_STYLE = 8;
constexpr uint32_t SUMMARY_TEXT_FLAGS = 8;
constexpr uint32_t SINGLE_COLOR = 0xFFFFFFFF;
constexpr float FLASH_MIN_HEIGHT = 24;
constexpr float FLASH_INSET = 12;

// The character client's record names its fields a, b, c: a and b are the sides' team colours,
// c is unused here.
struct Sides {
    // The text pointers are borrowed from the event, so a Sides value must not outlive it.
    uint32_t colorA;
    const char16_t* textA;
    uint32_t colorB;
    const char16_t* textB;
};

Sides SidesOf(const CharCliScoreTextEvent* event) {
    return {event->a, event->text, event->b, event->text2};
}

std::u16string CopyOf(const char16_t* text) {
    // A null text becomes an empty string, because constructing a u16string from a null pointer is
    // undefined.
    return text ? std::u16string(text) : std::u16string();
}

void DestroySummaryChild(uint32_t parent, uint32_t code) {
    if (const uint32_t child = FrameGetChild(parent, code))
        FrameDestroy(child);
}

float DesiredHeight(uint32_t parent, uint32_t code, FramePoint avail) {
    const uint32_t child = FrameGetChild(parent, code);
    // A missing child counts as height 0, so callers can add or compare heights without knowing
    // which form is showing.
    return child ? FrameMeasure(child, avail).y : 0;
}

class ScoreSummary : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* event = reinterpret_cast<const CharCliScoreTextEvent*>(msg->createParam);
        const Sides sides = SidesOf(event);
        // Filling the copies here gives the first update something to compare with; creation
        // itself flashes nothing.
        m_textA = CopyOf(sides.textA);
        m_textB = CopyOf(sides.textB);
        Set(sides);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        const FramePoint avail = {msg->clientWidth, msg->clientHeight};
        const float h4 = DesiredHeight(m_frameId, SCORE_SUMMARY_SINGLE, avail);
        // Both sides get the taller one's height: with heights 20 and 24, each rectangle is 24
        // high and starts at h4, which is 0 when there is no single text.
        const float sides = std::max(DesiredHeight(m_frameId, SCORE_SUMMARY_SIDE_A, avail),
                                     DesiredHeight(m_frameId, SCORE_SUMMARY_SIDE_B, avail));
        const float half = msg->clientWidth / 2;
        if (const uint32_t single = FrameGetChild(m_frameId, SCORE_SUMMARY_SINGLE))
            FrameSetRect(single, {0, 0}, {msg->clientWidth, h4});
        if (const uint32_t a = FrameGetChild(m_frameId, SCORE_SUMMARY_SIDE_A))
            FrameSetRect(a, {0, h4}, {half, sides});
        if (const uint32_t b = FrameGetChild(m_frameId, SCORE_SUMMARY_SIDE_B))
            FrameSetRect(b, {half, h4}, {half, sides});
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const FramePoint avail = {msg->availWidth, msg->availHeight};
        const float h4 = DesiredHeight(m_frameId, SCORE_SUMMARY_SINGLE, avail);
        const float sides = std::max(DesiredHeight(m_frameId, SCORE_SUMMARY_SIDE_A, avail),
                                     DesiredHeight(m_frameId, SCORE_SUMMARY_SIDE_B, avail));
        *msg->desired = {msg->availWidth, h4 + sides};
    }

    void Update(const CharCliScoreTextEvent* event) {
        const Sides sides = SidesOf(event);
        // Set runs before the flashes because Flash positions itself on a side's text child and
        // gives up if there is none.
        Set(sides);
        if (TwoSided(sides)) {
            if (Changed(sides.textA, m_textA))
                Flash(0);
            if (Changed(sides.textB, m_textB))
                Flash(1);
        }
        // The copies are taken last, since the comparisons above need the previous texts. They are
        // also taken for a single text, so the next two-sided event is compared with that.
        m_textA = CopyOf(sides.textA);
        m_textB = CopyOf(sides.textB);
    }

private:
    // Colours alone decide the form: one non-zero team colour is enough for two sides, whatever
    // the texts are.
    static bool TwoSided(const Sides& sides) { return sides.colorA || sides.colorB; }
    // A first text after an empty one is news, not a change: it does not flash.
    static bool Changed(const char16_t* text, const std::u16string& last) {
        // Compares characters, not pointers: "Blue 5" to "Blue 6" is a change, while a resent
        // "Blue 6" in another buffer is not. A null text never counts.
        return text && !last.empty() && last != text;
    }

    void SetSide(uint32_t code, uint32_t style, const char16_t* text, uint32_t color) {
        uint32_t side = FrameGetChild(m_frameId, code);
        if (!side)
            side = FrameCreate(m_frameId, style, code, CtlTextProc, 0, nullptr);
        // With a null text or a zero colour, a reused child keeps what it was last given.
        if (text)
            FrameSendMsg(side, CTLTEXT_MSG_SET_TEXT, text, nullptr);
        if (color) {
            const uint32_t argb = ConstColorGetTeamColorLight(color);
            FrameSendMsg(side, CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
        }
        FrameSetTextStyle(side, SIDE_TEXT_STYLE);
        FrameSendMsg(side, CTLTEXT_MSG_SET_FLAGS,
                     reinterpret_cast<const void*>(uintptr_t(SUMMARY_TEXT_FLAGS)), nullptr);
    }
    void Set(const Sides& sides) {
        if (TwoSided(sides)) {
            SetSide(SCORE_SUMMARY_SIDE_A, SIDE_A_STYLE, sides.textA, sides.colorA);
            SetSide(SCORE_SUMMARY_SIDE_B, SIDE_B_STYLE, sides.textB, sides.colorB);
            return;
        }
        DestroySummaryChild(m_frameId, SCORE_SUMMARY_SIDE_A);
        DestroySummaryChild(m_frameId, SCORE_SUMMARY_SIDE_B);
        uint32_t single = FrameGetChild(m_frameId, SCORE_SUMMARY_SINGLE);
        if (!single)
            single =
                FrameCreate(m_frameId, SINGLE_STYLE, SCORE_SUMMARY_SINGLE, CtlTextProc, 0, nullptr);
        if (sides.textA)
            FrameSendMsg(single, CTLTEXT_MSG_SET_TEXT, sides.textA, nullptr);
        FrameSendMsg(single, CTLTEXT_MSG_SET_COLOR, &SINGLE_COLOR, nullptr);
        FrameSetTextStyle(single, SINGLE_TEXT_STYLE);
        FrameSendMsg(single, CTLTEXT_MSG_SET_FLAGS,
                     reinterpret_cast<const void*>(uintptr_t(SUMMARY_TEXT_FLAGS)), nullptr);
    }
    void Flash(uint32_t side) {
        // Adding the side index (0 or 1) relies on the B codes directly following the A codes, for
        // texts and flashes alike.
        const uint32_t text = FrameGetChild(m_frameId, SCORE_SUMMARY_SIDE_A + side);
        if (!text)
            return;
        FramePoint pos = {0, 0}, size = {0, 0}, parentSize = {0, 0};
        FrameGetRect(text, &pos, &size, &parentSize, nullptr);
        const uint32_t code = SCORE_SUMMARY_FLASH_A + side;
        // An earlier flash on this side is removed first, so its code is free and the effect
        // starts anew.
        DestroySummaryChild(m_frameId, code);
        // Twice the text height, at least 48, cut to a whole number: height 20 gives 48, and 30.4
        // gives 60.
        const float diameter = float(uint32_t(2 * std::max(size.y, FLASH_MIN_HEIGHT)));
        const uint32_t flash =
            FrameCreate(m_frameId, SUMMARY_FLASH_STYLE, code, GmCompassQuestEffectProc,
                        reinterpret_cast<uintptr_t>(&diameter), nullptr);
        // The flash sits 12 in from the banner's outer edges: with two sides of width 200, at x =
        // 12 for the first and 200 + 200 - 12 = 388 for the second, halfway down the text.
        const float x = side == 0 ? pos.x + FLASH_INSET : pos.x + size.x - FLASH_INSET;
        FrameSetRect(flash, {x, pos.y + size.y / 2}, {1, 1});
    }

    std::u16string m_textA;
    std::u16string m_textB;
};

} // namespace

uint32_t ScoreSummaryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == SCORE_SUMMARY_MSG_UPDATE) {
        // Update uses the instance and the event unchecked, so a message lacking either is refused
        // here with 0.
        if (!hdr->param || !*hdr->param || !arg)
            return 0;
        static_cast<ScoreSummary*>(UiCtlInstanceGet(hdr))
            ->Update(static_cast<const CharCliScoreTextEvent*>(arg));
        return 1;
    }
    return UiCtlInstanceProc<ScoreSummary>(hdr, arg, out);
}
