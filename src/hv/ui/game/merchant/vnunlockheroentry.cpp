// An offered hero in the unlock hero list: its name and profession, and its price in reward
// points coloured by what the player can pay, or the unlocked mark.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constworld.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

// Child codes within one entry; the selection frame exists only when the game supplies a proc for
// it.
enum : uint32_t {
    UNLOCK_HERO_ENTRY_ENTRY_NAME = 0,
    UNLOCK_HERO_ENTRY_ENTRY_PRICE = 2,
    UNLOCK_HERO_ENTRY_ENTRY_SELECTION = 3,
};
enum : uint32_t {
    UNLOCK_HERO_ENTRY_TEXT_EMPTY = 3,
    UNLOCK_HERO_ENTRY_TEXT_NUMBER = 4,
    UNLOCK_HERO_ENTRY_TEXT_UNLOCKED = 1076,
    UNLOCK_HERO_ENTRY_TEXT_NAME = 56262, // {coded hero name, coded profession name}
};
constexpr uint32_t COLOR_SELECTED = 0xFFFFEAB8;

class CVnUnlockHeroEntry : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override;
    void OnMouseDown(const FrameMouseMsg* msg) override;
    void OnMouseHover(uint32_t hover) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out);

    // The entry's own copy of the offer. The list and the detail panel get their data from here,
    // and the unlocked flag is kept up to date here after a purchase.
    VnHeroDef m_def = {};

private:
    // Const because it only pushes m_def and the current balance into the price child; call it
    // after either has changed.
    void ShowPrice() const;
};

void CVnUnlockHeroEntry::OnCreate(const FrameCreateMsg* msg) {
    const auto* record = reinterpret_cast<const uint32_t*>(msg->createParam);
    ASSERTMSG(record, "msg.createParam");
    // Copies what is needed out of the record, so the entry does not hold on to the sender's words
    // after creation.
    m_def = VnHeroDefOf(record);
    const ConstHeroRow* row = ConstHeroGetClientData(m_def.hero);
    const std::u16string name = TextEncode(row->name);
    // A profession outside the table gets the empty text instead of an index past its end.
    const std::u16string profession = TextEncode(m_def.profession < CHAR_PROFESSIONS
                                                     ? ConstCharGetProfessionName(m_def.profession)
                                                     : UNLOCK_HERO_ENTRY_TEXT_EMPTY);
    if (const uint32_t text = FrameCreate(
            m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_VCENTER,
            UNLOCK_HERO_ENTRY_ENTRY_NAME, CtlTextProc, 0, nullptr)) {
        FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS, reinterpret_cast<const void*>(64), nullptr);
        CtlTextSetText(text, TextEncodeParams(UNLOCK_HERO_ENTRY_TEXT_NAME, TEXT_PARAM_CODED1,
                                              name.c_str(), TEXT_PARAM_CODED1 + 1,
                                              profession.c_str(), 0u));
        CtlTextSetColor(text, &COLOR_PLAIN);
    }
    if (const uint32_t price = FrameCreate(m_frameId,
                                           FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE |
                                               CTLTEXT_STYLE_SINGLE_LINE,
                                           UNLOCK_HERO_ENTRY_ENTRY_PRICE, CtlTextProc, 0, nullptr))
        FrameSendMsg(price, CTLTEXT_MSG_SET_FLAGS, reinterpret_cast<const void*>(64), nullptr);
    if (VnGetGameProcs().selection)
        if (const uint32_t selection = FrameCreate(m_frameId, 0, UNLOCK_HERO_ENTRY_ENTRY_SELECTION,
                                                   VnGetGameProcs().selection, 0, nullptr))
            FrameSetDepth(selection, -1);
    // The price child is created without text, so this call gives it its first text and colour.
    // The registration that follows keeps the colour in step with later balance changes.
    ShowPrice();
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_STAT);
}

// Sets the text and the colour together from m_def. An unlocked hero shows the mark whatever the
// balance is. Otherwise the comparison is strict: at a price of 250, a balance of 249 gives
// COLOR_DEAR and 250 gives COLOR_PLAIN.
void CVnUnlockHeroEntry::ShowPrice() const {
    const uint32_t price = Child(UNLOCK_HERO_ENTRY_ENTRY_PRICE);
    if (!price)
        return;
    const bool unlocked = m_def.flags & VN_HERO_UNLOCKED;
    CtlTextSetText(price, unlocked ? TextEncode(UNLOCK_HERO_ENTRY_TEXT_UNLOCKED)
                                   : TextEncodeParams(UNLOCK_HERO_ENTRY_TEXT_NUMBER,
                                                      TEXT_PARAM_NUM1, m_def.price, 0u));
    const uint32_t color = unlocked                                           ? COLOR_UNLOCKED
                           : CharCliGetStat(STAT_REWARD_POINTS) < m_def.price ? COLOR_DEAR
                                                                              : COLOR_PLAIN;
    CtlTextSetColor(price, &color);
}

bool CVnUnlockHeroEntry::OnMessage(uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case UI_MSG_CHAR_STAT:
        // The argument carries the stat id as a pointer value; changes to other stats cannot alter
        // the price colour and are ignored.
        if (reinterpret_cast<uintptr_t>(arg) == STAT_REWARD_POINTS)
            ShowPrice();
        return true;
    // Both messages share one path and differ only in the flag: the selection frame is told the
    // new state and the name changes colour. The price keeps its colour, which speaks of the
    // balance and not of the selection.
    case VN_ITEM_MSG_UNSELECT:
    case VN_ITEM_MSG_SELECT: {
        const bool on = msgId == VN_ITEM_MSG_SELECT;
        if (const uint32_t selection = Child(UNLOCK_HERO_ENTRY_ENTRY_SELECTION))
            FrameSendMsg(selection, FRAME_MSG_EX + 1, reinterpret_cast<const void*>(uintptr_t(on)),
                         nullptr);
        if (const uint32_t name = Child(UNLOCK_HERO_ENTRY_ENTRY_NAME))
            CtlTextSetColor(name, on ? &COLOR_SELECTED : &COLOR_PLAIN);
        return true;
    }
    case VN_HERO_ENTRY_MSG_GET_DEF:
        ASSERTMSG(out, "heroDef");
        *static_cast<VnHeroDef*>(out) = m_def;
        return true;
    case VN_HERO_ENTRY_MSG_UNLOCKED:
        // Changes the stored copy and not just the text, so a later VN_HERO_ENTRY_MSG_GET_DEF also
        // reports the hero as unlocked.
        m_def.flags |= VN_HERO_UNLOCKED;
        ShowPrice();
        return true;
    default:
        return false;
    }
}

// Reacts to the press of button 0 and not to its release. The low bit of doubleClick is added to
// the click id, so the double click notice has to be the id right after it.
void CVnUnlockHeroEntry::OnMouseDown(const FrameMouseMsg* msg) {
    if (msg && msg->button == 0 && msg->buttonState)
        FrameNotify(m_frameId, VN_ITEM_NOTIFY_CLICK + (msg->doubleClick & 1), 0, 0);
}

void CVnUnlockHeroEntry::OnMouseHover(uint32_t hover) {
    if (const uint32_t selection = Child(UNLOCK_HERO_ENTRY_ENTRY_SELECTION))
        FrameSendMsg(selection, FRAME_MSG_EX, reinterpret_cast<const void*>(uintptr_t(hover)),
                     nullptr);
}

// Takes the full width offered and two lines of the name's font plus 6. With a font height of 14
// that is 34, of which OnLayout leaves 30 to the texts. Without a name child the entry's own font
// is used.
void CVnUnlockHeroEntry::OnMeasure(const FrameMeasureMsg* msg) {
    const uint32_t name = Child(UNLOCK_HERO_ENTRY_ENTRY_NAME);
    *msg->desired = {msg->availWidth, 2 * FrameGetFontHeight(name ? name : m_frameId) + 6};
}

// Places the price first, at the right edge with its measured width, and gives the name what is
// left. For an entry 300 wide and 40 high with a price 30 wide, the price starts at 266 and the
// name runs from 4 with a width of 258. The checks against small sizes keep the name's width and
// the heights from going negative.
void CVnUnlockHeroEntry::OnLayout(const FrameLayoutMsg* msg) {
    const float width = msg->clientWidth;
    const float height = msg->clientHeight;
    if (const uint32_t selection = Child(UNLOCK_HERO_ENTRY_ENTRY_SELECTION))
        FrameSetRect(selection, {0, 1}, {width, height > 2 ? height - 2 : 0});
    const float inner = height > 4 ? height - 4 : 0;
    float right = width - 4;
    if (const uint32_t price = Child(UNLOCK_HERO_ENTRY_ENTRY_PRICE)) {
        const FramePoint size = FrameMeasure(price, {right, inner});
        right -= size.x;
        FrameSetRect(price, {right, 2}, {size.x, inner});
        // Leaves a gap of 4 between name and price; without a price child the name may run up to
        // the right margin.
        right -= 4;
    }
    if (const uint32_t name = Child(UNLOCK_HERO_ENTRY_ENTRY_NAME))
        FrameSetRect(name, {4, 2}, {right > 4 ? right - 4 : 0, inner});
}

} // namespace

// Turns a raw offer record into the form that entry, list and detail panel pass around. The values
// cross over: word 6 goes to valueA and word 5 to valueB, and ShowModel relies on that when it
// passes valueB first.
VnHeroDef VnHeroDefOf(const uint32_t* record) {
    VnHeroDef def = {};
    def.hero = record[0];
    def.profession = record[3];
    def.valueA = record[6];
    def.valueB = record[5];
    // The price comes from the constant table and not from the record; an id beyond the table gets
    // 0 instead of a read past its end.
    def.price = def.hero < CONST_HEROES ? ConstHeroGetClientData(def.hero)->number : 0;
    // Keeps just the unlocked bit, so other bits in the record's word do not travel further.
    def.flags = record[8] & VN_HERO_UNLOCKED;
    return def;
}

uint32_t VnUnlockHeroEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnUnlockHeroEntry>(hdr, arg, out);
}
