// The rows of the party search window's henchmen and heroes tabs: the agent's professions, level
// and name, a greyed note while the lists mark the row, and the list's selection highlight.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constworld.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptconst.h"
#include "hv/ui/game/party/ptint.h"

namespace {

// Draws one hero or henchman as a row of three children: a name text, a note text and a selection
// highlight. The row id comes in as the create parameter and is used once, to build the name line.
// From then on the list drives the row through select, deselect and mark messages, which change
// the flags and end in Apply, where the flags become colours. Clicks travel the other way, as
// notifications to the parent.
constexpr uint32_t TEXT_NOTE = 57760;
constexpr uint32_t TEXT_STYLE = CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t FLAG_MARKED = 1;
constexpr uint32_t FLAG_SELECTED = 2;
constexpr uint32_t MSG_SELECTION_HOVER = 70;
// Bound for the hero table lookup in HeroName: ids 0 to 37 are looked up, while 38 and above get
// the PT_TEXT_NONE text.
constexpr uint32_t SEARCH_HERO_ENTRY_HEROES = 38;
constexpr float EDGE_Y = 2;
constexpr float EDGE_X = 4;

class CSearchMemberEntry : public UiCtlInstance {
public:
    explicit CSearchMemberEntry(bool hero) : m_hero(hero) {}
    // The id must not be 0. The note starts hidden, matching the cleared flags, and Apply comes
    // last because it sends to children that have to exist by then.
    void OnCreate(const FrameCreateMsg* msg) override {
        const uint32_t id = uint32_t(msg->createParam);
        ASSERTMSG(id, "msg.createParam");
        const uint32_t name =
            FrameCreate(m_frameId, TEXT_STYLE, PT_SEARCH_MEMBER_NAME, CtlTextProc, 0, u"TxtName");
        const uint32_t note =
            FrameCreate(m_frameId, TEXT_STYLE, PT_SEARCH_MEMBER_NOTE, CtlTextProc, 0, u"TxtNote");
        CtlTextSetText(note, TextEncode(TEXT_NOTE));
        FrameShow(note, 0);
        const uint32_t highlight = FrameCreate(m_frameId, 0, PT_SEARCH_MEMBER_HIGHLIGHT,
                                               PtGetServices().selectionProc, 0, u"Selection");
        FrameSetDepth(highlight, -1);
        CtlTextSetText(name, m_hero ? HeroName(id).c_str() : HenchmanName(id).c_str());
        Apply();
    }
    // Reports the press without touching the flags: the row shows as selected only after
    // PT_SEARCH_ENTRY_MSG_SELECT comes back. Buttons other than 0 are ignored.
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg->button != 0)
            return;
        FrameNotify(m_frameId,
                    (msg->doubleClick & 1) ? PT_SEARCH_ENTRY_NOTIFY_DOUBLE_CLICK
                                           : PT_SEARCH_ENTRY_NOTIFY_PRESS,
                    0, 0);
    }
    void OnMouseHover(uint32_t hover) override {
        FrameSendMsg(FrameGetChild(m_frameId, PT_SEARCH_MEMBER_HIGHLIGHT), MSG_SELECTION_HOVER,
                     reinterpret_cast<const void*>(uintptr_t(hover)), nullptr);
    }
    // Lays out from the right: the note first, then the name in what is left. In a 200 by 24 row
    // the highlight is 20 high at y 2 and inner is 16, so a text 12 high sits at y 4 + (16 - 12) /
    // 2 = 6. A note 50 wide starts at 196 - 50 = 146, and the name gets 142 from x 4. Each
    // subtraction stops at 0 in a tiny row.
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float height = msg->clientHeight > 2 * EDGE_Y ? msg->clientHeight - 2 * EDGE_Y : 0;
        FrameSetRect(FrameGetChild(m_frameId, PT_SEARCH_MEMBER_HIGHLIGHT), {0, EDGE_Y},
                     {msg->clientWidth, height});
        const float inner = height > 2 * EDGE_Y ? height - 2 * EDGE_Y : 0;
        float right = msg->clientWidth > EDGE_X ? msg->clientWidth - EDGE_X : 0;
        const uint32_t note = FrameGetChild(m_frameId, PT_SEARCH_MEMBER_NOTE);
        // A hidden note takes no width, so the name can run to the right edge. This is why showing
        // or hiding the note needs a new layout.
        if (FrameIsShown(note)) {
            const FramePoint size = FrameMeasure(note, {right, inner});
            right = right > size.x ? right - size.x : 0;
            FrameSetRect(note, {right, 2 * EDGE_Y + (inner - size.y) / 2}, size);
        }
        const uint32_t name = FrameGetChild(m_frameId, PT_SEARCH_MEMBER_NAME);
        const float width = right > EDGE_X ? right - EDGE_X : 0;
        const FramePoint size = FrameMeasure(name, {width, inner});
        FrameSetRect(name, {EDGE_X, 2 * EDGE_Y + (inner - size.y) / 2}, {width, size.y});
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = {msg->availWidth, ROW_HEIGHT};
    }
    void OnAfterLayout(const FrameAfterLayoutMsg*) override {
        if (!m_hero)
            return;
        PtPlaceTipByHalf(m_frameId, PT_SEARCH_TIP_RIGHT_HALF, PT_SEARCH_TIP_LEFT_HALF);
    }
    void Message(uint32_t msgId, uintptr_t value) {
        switch (msgId) {
        case PT_SEARCH_ENTRY_MSG_DESELECT:
            m_flags &= ~FLAG_SELECTED;
            break;
        case PT_SEARCH_ENTRY_MSG_SELECT:
            m_flags |= FLAG_SELECTED;
            break;
        case PT_SEARCH_MEMBER_MSG_MARK: {
            const uint32_t note = FrameGetChild(m_frameId, PT_SEARCH_MEMBER_NOTE);
            const bool was = FrameIsShown(note);
            m_flags = value ? m_flags | FLAG_MARKED : m_flags & ~FLAG_MARKED;
            // The list sends the mark to its rows at each sync, mostly unchanged, so the layout is
            // invalidated only when the note really appears or goes.
            if (was != (value != 0)) {
                FrameShow(note, value ? 1 : 0);
                FrameInvalidateLayout(m_frameId);
            }
            break;
        }
        // Returns before Apply, since an unknown message changes no flag.
        default:
            return;
        }
        Apply();
    }

private:
    static std::u16string HenchmanName(uint32_t agent) {
        const std::u16string professions = PtGetServices().agentProfessionLevelText(agent, true);
        const char16_t* name = CharCliAgentGetName(agent);
        return TextEncodeParams(TEXT_NAME_LINE, TEXT_PARAM_CODED1, professions.c_str(),
                                TEXT_PARAM_CODED1 + 1, name ? name : u"", 0);
    }
    // A hero with look set carries its name as plain text in its data, so it goes in as a string
    // parameter. Otherwise the name is a text id from the hero table, encoded first and passed as
    // a coded parameter. The hero's data must exist.
    static std::u16string HeroName(uint32_t hero) {
        const CharCliHeroData* data = CharCliHeroDataFind(hero);
        ASSERTMSG(data, "charHeroData");
        const std::u16string professions = PtGetServices().professionLevelText(
            data->values[0], data->values[1], int32_t(data->level));
        if (data->look)
            return TextEncodeParams(TEXT_NAME_LINE, TEXT_PARAM_CODED1, professions.c_str(),
                                    TEXT_PARAM_STR1 + 1, data->name, 0);
        const ConstHeroRow* row =
            hero < SEARCH_HERO_ENTRY_HEROES ? ConstHeroGetClientData(hero) : nullptr;
        const std::u16string name(TextEncode(row ? row->name : PT_TEXT_NONE));
        return TextEncodeParams(TEXT_NAME_LINE, TEXT_PARAM_CODED1, professions.c_str(),
                                TEXT_PARAM_CODED1 + 1, name.c_str(), 0);
    }
    // Turns the flags into looks and can be called repeatedly. With both flags set (1 + 2 = 3) the
    // name gets PT_COLOR_SELECTED_DIM; with neither, PT_COLOR_PLAIN. The note has no plain colour,
    // because it shows only on marked rows.
    void Apply() {
        const bool selected = m_flags & FLAG_SELECTED, marked = m_flags & FLAG_MARKED;
        FrameSendMsg(FrameGetChild(m_frameId, PT_SEARCH_MEMBER_HIGHLIGHT), MSG_SELECTION_LOOK,
                     reinterpret_cast<const void*>(uintptr_t(selected ? 1 : 0)), nullptr);
        const uint32_t name = selected ? (marked ? PT_COLOR_SELECTED_DIM : PT_COLOR_SELECTED)
                                       : (marked ? PT_COLOR_DIM : PT_COLOR_PLAIN);
        const uint32_t note = selected ? PT_COLOR_SELECTED_DIM : PT_COLOR_DIM;
        CtlTextSetColor(FrameGetChild(m_frameId, PT_SEARCH_MEMBER_NAME), &name);
        CtlTextSetColor(FrameGetChild(m_frameId, PT_SEARCH_MEMBER_NOTE), &note);
    }

    bool m_hero;
    uint32_t m_flags = 0;
};

// Fixes the constructor argument in the type, because EntryProc passes UiCtlInstanceProc a type
// and no arguments.
class CSearchHeroEntry : public CSearchMemberEntry {
public:
    CSearchHeroEntry() : CSearchMemberEntry(true) {}
};
class CSearchHenchmanEntry : public CSearchMemberEntry {
public:
    CSearchHenchmanEntry() : CSearchMemberEntry(false) {}
};

// Takes the row's own messages before the general control proc sees them. The range test relies on
// the message numbers: DESELECT must stay the lowest and MARK the highest, with SELECT between
// them.
template <class Entry> uint32_t EntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->param && *hdr->param && hdr->msgId >= PT_SEARCH_ENTRY_MSG_DESELECT &&
        hdr->msgId <= PT_SEARCH_MEMBER_MSG_MARK) {
        static_cast<Entry*>(UiCtlInstanceGet(hdr))
            ->Message(hdr->msgId, reinterpret_cast<uintptr_t>(arg));
        return 0;
    }
    return UiCtlInstanceProc<Entry>(hdr, arg, out);
}

} // namespace

uint32_t PartySearchHeroEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return EntryProc<CSearchHeroEntry>(hdr, arg, out);
}

uint32_t PartySearchHenchmanEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return EntryProc<CSearchHenchmanEntry>(hdr, arg, out);
}
