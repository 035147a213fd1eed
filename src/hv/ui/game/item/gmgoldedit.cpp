/*
 * An entry for an amount of gold, split over a platinum and a gold edit, each with a coin and a
 * spinner. The amount is held as one number, and the edits are rewritten from it after a change.
 * Messages from the owner set the value and its bounds silently, while typing and spinner steps
 * notify the owner. With a following style the maximum comes from the character's and storage
 * gold, is worked out at creation and again at each gold event, and the owner is told when it
 * moves.
 */
#include "hv/ui/game/item/gmgoldedit.h"

#include <algorithm>
#include <cstdio>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/item/gmgold.h"

namespace {

constexpr uint32_t TEXT_STYLE_GOLD = 4;
constexpr uint32_t TEXT_STYLE_PLATINUM = 5;
constexpr uint32_t HOVER_ONLY = 16;
// Room for any 32-bit number: the character's gold, a limit here, is the server's value.
constexpr uint32_t PLATINUM_CHARS = 11;
// Three digits and the terminator, since the gold part is a remainder of 1000 and at most 999.
constexpr uint32_t GOLD_CHARS = 4;
constexpr uint32_t TYPED_CHARS = 16;
constexpr uint32_t FOLLOWING_STYLES =
    GM_GOLD_EDIT_STYLE_DEPOSIT | GM_GOLD_EDIT_STYLE_WITHDRAW | GM_GOLD_EDIT_STYLE_CHARACTER;
// The limits that depend on the storage gold too. The character style needs the carried gold alone
// and does not register for storage events.
constexpr uint32_t STORAGE_STYLES = GM_GOLD_EDIT_STYLE_DEPOSIT | GM_GOLD_EDIT_STYLE_WITHDRAW;
constexpr uint64_t TYPED_LIMIT = 1ull << 40; // beyond any amount, short of overflowing

void GoldEditSetTip(uint32_t frame, uint32_t textId) {
    const char16_t* text = TextEncode(textId);
    FrameSetTooltip(frame, 0, CtlTextProc, &text, sizeof text);
}

uintptr_t GoldEditValue(const void* arg) {
    return reinterpret_cast<uintptr_t>(arg);
}

class GoldEdit : public CtlInstance {
public:
    // The coin list must exist before the children, whose icons take their images from it;
    // OnDestroy gives the reference back. The last refresh is forced so that both edits show a
    // number from the start, even if the value is still 0.
    void OnCreate(uintptr_t) {
        m_list = GmGoldCoinListAcquire();
        CreateChildren();
        FrameApplyForm(m_frameId, u"GmGoldEdit");
        if (Style() & FOLLOWING_STYLES) {
            Follow(true);
            RecomputeMaximum();
        }
        RefreshEdits(true);
    }
    void OnDestroy() { GmGoldCoinListRelease(); }

    // The entry's own messages end here with result 0. The enabled message, gold events and child
    // notifications are acted on but return false, so they count as not handled and can be
    // processed further.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        switch (hdr->msgId) {
        case GM_GOLD_EDIT_MSG_FOLLOW:
            Follow(GoldEditValue(arg) != 0);
            break;
        case GM_GOLD_EDIT_MSG_VALUE:
        case GM_GOLD_EDIT_MSG_MAXIMUM:
            ASSERTMSG(out, "out");
            *static_cast<uint32_t*>(out) =
                hdr->msgId == GM_GOLD_EDIT_MSG_VALUE ? m_value : m_maximum;
            break;
        case GM_GOLD_EDIT_MSG_SET_VALUE:
            m_value = Clamp(uint32_t(GoldEditValue(arg)));
            RefreshEdits(false);
            break;
        case GM_GOLD_EDIT_MSG_SET_TO_MAXIMUM:
            m_value = Clamp(m_maximum);
            RefreshEdits(false);
            break;
        case GM_GOLD_EDIT_MSG_SET_MAXIMUM:
            m_maximum = uint32_t(GoldEditValue(arg));
            m_value = Clamp(m_value);
            RefreshEdits(false);
            break;
        case GM_GOLD_EDIT_MSG_SET_MINIMUM:
            m_minimum = uint32_t(GoldEditValue(arg));
            m_value = Clamp(m_value);
            RefreshEdits(false);
            break;
        case FRAME_MSG_ENABLED:
            // A disabled entry must not keep the keyboard, so the focus is dropped if one of its
            // edits has it.
            if (!GoldEditValue(arg) && (FrameHasFocus(Child(GM_GOLD_EDIT_GOLD)) ||
                                        FrameHasFocus(Child(GM_GOLD_EDIT_PLATINUM))))
                FrameSetFocus(0);
            return false;
        case ITEM_EVENT_GOLD:
        case ITEM_EVENT_STORAGE_GOLD:
            RecomputeMaximum();
            return false;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        default:
            return false;
        }
        *result = 0;
        return true;
    }

private:
    uint32_t Style() const { return FrameTestStyles(m_frameId, ~0u); }
    // The minimum is applied last and wins if the bounds cross: with a minimum of 1300 and a
    // maximum of 1200, any value becomes 1300.
    uint32_t Clamp(uint32_t v) const { return std::max(m_minimum, std::min(m_maximum, v)); }

    void CreateChildren() {
        const uint32_t gold =
            FrameCreate(m_frameId, STYLE_EDIT, GM_GOLD_EDIT_GOLD, UiCtlEditProc, 0, u"EditGold");
        FrameSetTextStyle(gold, TEXT_STYLE_GOLD);
        const uint32_t platinum = FrameCreate(m_frameId, STYLE_EDIT, GM_GOLD_EDIT_PLATINUM,
                                              UiCtlEditProc, 0, u"EditPlat");
        FrameSetTextStyle(platinum, TEXT_STYLE_PLATINUM);
        for (uint32_t edit : {gold, platinum}) {
            CtlEditSetMaxChars(edit, TYPED_CHARS);
            // The user data holds the number last written to the edit. ~0u can stand for none, as
            // the platinum part reaches 4294967 at most and the gold part 999.
            FrameSetUserData(edit, ~0u); // nothing shown yet
        }
        const CtlImageListImage goldImage = {m_list, GM_GOLD_COIN_IMAGE_GOLD};
        const uint32_t goldIcon =
            FrameCreate(m_frameId, 0, GM_GOLD_EDIT_ICON_GOLD, CtlImageListProc,
                        reinterpret_cast<uintptr_t>(&goldImage), u"IconGold");
        const CtlImageListImage platinumImage = {m_list, GM_GOLD_COIN_IMAGE_PLATINUM};
        const uint32_t platinumIcon =
            FrameCreate(m_frameId, 0, GM_GOLD_EDIT_ICON_PLATINUM, CtlImageListProc,
                        reinterpret_cast<uintptr_t>(&platinumImage), u"IconPlat");
        FrameSetMouseFlags(goldIcon, HOVER_ONLY, ~0u);
        FrameSetMouseFlags(platinumIcon, HOVER_ONLY, ~0u);
        GoldEditSetTip(goldIcon, TIP_GOLD);
        GoldEditSetTip(platinumIcon, TIP_PLATINUM);
        const UiSpinnerRange range = {0, 1};
        for (uint32_t code : {GM_GOLD_EDIT_SPIN_GOLD, GM_GOLD_EDIT_SPIN_PLATINUM}) {
            const uint32_t spinner =
                FrameCreate(m_frameId, STYLE_SPINNER, code, UiCtlSpinnerProc, 0,
                            code == GM_GOLD_EDIT_SPIN_GOLD ? u"SpinGold" : u"SpinPlat");
            FrameSendMsg(spinner, UI_SPINNER_MSG_SET_RANGE, &range, nullptr);
        }
    }

    // Registers for the events alone and leaves the maximum as it is. OnCreate recomputes it right
    // afterwards; after a follow message it waits for the next gold event.
    void Follow(bool on) {
        const bool storage = Style() & STORAGE_STYLES;
        if (on) {
            FrameRegisterMsg(m_frameId, ITEM_EVENT_GOLD);
            if (storage)
                FrameRegisterMsg(m_frameId, ITEM_EVENT_STORAGE_GOLD);
        } else {
            FrameUnregisterMsg(m_frameId, ITEM_EVENT_GOLD);
            if (storage)
                FrameUnregisterMsg(m_frameId, ITEM_EVENT_STORAGE_GOLD);
        }
    }

    void RecomputeMaximum() {
        const uint32_t style = Style();
        uint32_t maximum = m_maximum;
        if (style & GM_GOLD_EDIT_STYLE_DEPOSIT)
            maximum = GmGoldGetMaxDeposit();
        else if (style & GM_GOLD_EDIT_STYLE_WITHDRAW)
            maximum = GmGoldGetMaxWithdraw();
        else if (style & GM_GOLD_EDIT_STYLE_CHARACTER)
            maximum = ItemCliGetGold();
        // Without a following style the maximum was left as it was, so this ends here too.
        if (maximum == m_maximum)
            return;
        m_maximum = maximum;
        const uint32_t before = m_value;
        m_value = Clamp(m_value);
        RefreshEdits(false);
        // An owner may destroy the entry while handling a notification. The id is copied to a
        // local so that it can be checked afterwards without touching a member, and for the same
        // reason the last condition tests it before the bounds.
        const uint32_t id = m_frameId;
        if (m_value != before)
            FrameNotify(m_frameId, GM_GOLD_EDIT_NOTIFY_VALUE, m_value, 0);
        if (!FrameIsValid(id))
            return;
        FrameNotify(m_frameId, GM_GOLD_EDIT_NOTIFY_MAXIMUM, m_maximum, 0);
        if (FrameIsValid(id) && m_maximum < m_minimum)
            FrameNotify(m_frameId, GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM, 0, 0);
    }

    void WriteEdit(uint32_t code, uint32_t number, uint32_t chars, bool forced) {
        const uint32_t edit = Child(code);
        // An unforced write is skipped if the edit was last given the same number. That record
        // does not see what the user has typed since, so undoing a typed number needs the forced
        // form.
        if (!forced && FrameGetUserData(edit) == number)
            return;
        char digits[PLATINUM_CHARS];
        const int written = std::snprintf(digits, chars, "%u", number);
        // A return of chars or more means the number was cut short. chars may be at most
        // PLATINUM_CHARS, the size of both buffers.
        ASSERTMSG(written >= 0 && uint32_t(written) < chars, "charsWritten != (unsigned)-1");
        char16_t text[PLATINUM_CHARS] = {};
        for (uint32_t i = 0; i < chars && digits[i]; ++i)
            text[i] = char16_t(digits[i]);
        FrameSetUserData(edit, number);
        // Writing raises the edit's change notification: not a typed number.
        m_writing = true;
        CtlEditSetText(edit, text);
        m_writing = false;
    }

    void RefreshEdits(bool forced) {
        WriteEdit(GM_GOLD_EDIT_PLATINUM, m_value / GM_GOLD_PER_PLATINUM, PLATINUM_CHARS, forced);
        WriteEdit(GM_GOLD_EDIT_GOLD, m_value % GM_GOLD_PER_PLATINUM, GOLD_CHARS, forced);
    }

    // For changes made by the user. The value must already be within the bounds, as it is not
    // clamped here. The edits are rewritten before the notification, so an owner that reads the
    // entry then finds both in step.
    void SetValue(uint32_t value) {
        const uint32_t before = m_value;
        m_value = value;
        RefreshEdits(false);
        if (m_value != before)
            FrameNotify(m_frameId, GM_GOLD_EDIT_NOTIFY_VALUE, m_value, 0);
    }

    void OnTyped(uint32_t code) {
        char16_t text[TYPED_CHARS + 1] = {};
        CtlEditGetText(Child(code), TYPED_CHARS + 1, text);
        const uint32_t typed =
            GmGoldEditTyped(m_value, text, code == GM_GOLD_EDIT_PLATINUM, m_minimum, m_maximum);
        if (typed == m_value) {
            RefreshEdits(true); // a refused number goes back to the value
            return;
        }
        SetValue(typed);
    }

    void Step(uint32_t step, bool up) {
        if (up) {
            // Added in 64 bits so that a sum past 32 bits is seen: 4294967040 + 1000 would
            // otherwise wrap to a small amount and pass the clamp.
            const uint64_t next = uint64_t(m_value) + step;
            SetValue(next > 0xFFFFFFFFull ? m_maximum : Clamp(uint32_t(next)));
            return;
        }
        // A step larger than the value is ignored and not cut to 0: at 500 a platinum step down
        // does nothing. It also keeps the subtraction from wrapping.
        if (m_value < step)
            return;
        SetValue(Clamp(m_value - step));
    }

    void OnChild(const FrameNotifyMsg& note) {
        switch (note.childCode) {
        case GM_GOLD_EDIT_GOLD:
        case GM_GOLD_EDIT_PLATINUM:
            // Each change is applied as it is typed, so Enter has nothing left to confirm and
            // Escape does not bring an earlier amount back; both just give up the focus.
            if (note.notifyId == CTL_EDIT_NOTIFY_CHANGED && !m_writing)
                OnTyped(note.childCode);
            else if (note.notifyId == CTL_EDIT_NOTIFY_ENTER ||
                     note.notifyId == CTL_EDIT_NOTIFY_ESCAPE)
                FrameSetFocus(0);
            return;
        case GM_GOLD_EDIT_SPIN_GOLD:
        case GM_GOLD_EDIT_SPIN_PLATINUM:
            if (note.notifyId != UI_SPINNER_NOTIFY_DOWN && note.notifyId != UI_SPINNER_NOTIFY_UP)
                return;
            Step(note.childCode == GM_GOLD_EDIT_SPIN_GOLD ? 1 : GM_GOLD_PER_PLATINUM,
                 note.notifyId == UI_SPINNER_NOTIFY_UP);
            return;
        default:
            return;
        }
    }

    HFrameImageList m_list = nullptr;
    uint32_t m_value = 0;
    uint32_t m_maximum = 0;
    uint32_t m_minimum = 0;
    bool m_writing = false;
};

} // namespace

// Works out the amount after one field was typed, keeping the other field's part, and returns the
// old value if the result is out of bounds. A typed gold number may exceed 999: 1200 typed at 1500
// gives 2200, which then shows as 2 and 200.
uint32_t GmGoldEditTyped(uint32_t value, const char16_t* text, bool platinum, uint32_t minimum,
                         uint32_t maximum) {
    // Read with room to spare and bounded before it is multiplied: a long number typed in the
    // platinum field may not wrap round into the bounds.
    uint64_t typed = 0;
    // Reading stops at the first character that is not a digit, so an empty text gives 0. Once the
    // limit is reached the number stays there, however many digits follow.
    for (const char16_t* c = text; *c >= u'0' && *c <= u'9'; ++c)
        typed = std::min(typed * 10 + uint64_t(*c - u'0'), TYPED_LIMIT);
    // Refusing here bounds typed to 32 bits, so the multiplication by 1000 below fits easily in
    // 64.
    if (typed > maximum)
        return value;
    const uint64_t next =
        platinum ? typed * GM_GOLD_PER_PLATINUM + value % GM_GOLD_PER_PLATINUM
                 : typed + uint64_t(value / GM_GOLD_PER_PLATINUM) * GM_GOLD_PER_PLATINUM;
    if (next < minimum || next > maximum)
        return value;
    return uint32_t(next);
}

uint32_t GmGoldEditProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GoldEdit>(hdr, arg, out);
}
