// The party list of the party view: the instance's parties in one or two categories, as pairs
// of opponents or one by one, under a column header row; an empty text while none are known.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/autotourn/atnapi.h"
#include "hv/ui/game/autotourn/atnconst.h"
#include "hv/ui/game/autotourn/atnrecord.h"

namespace {

// Builds and refreshes the list with nested frame instances: a list holds categories, a category
// holds entries, and an entry holds one text child per column. The procs at the end turn frame
// messages into method calls. The set and filter messages store what to show, and a rebuild
// message then reads the parties from the mission client, so a new instance or filter needs a
// rebuild after it. The rebuild first writes a plan of entries grouped by category, then fits the
// existing frames to it, reusing them where it can. Header and entries share one column placement,
// which keeps them aligned.
constexpr uint32_t PANEL_FLAGS = 1;
constexpr uint32_t GROUP_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t ENTRIES_STYLE = FRAME_STYLE_PARENT_SIZE | CTL_FRAMELIST_STYLE_FIT_WIDTH;
constexpr uint32_t NAME_STYLE = 0xA0000;
constexpr uint32_t VALUE_STYLE = 0xA4000;
constexpr uint32_t HEADER_TEXT_STYLE = 3;
constexpr uint32_t MOUSE_HOVER = 16;
constexpr uint32_t TEXT_EMPTY = 61759;
constexpr uint32_t TEXT_EMPTY_SCHEDULED = 61758;
constexpr uint32_t TEXT_CATEGORY_ROUND = 73507;
constexpr uint32_t TEXT_CATEGORY_EVERYONE_RUNNING = 73509;
constexpr uint32_t TEXT_CATEGORY_EVERYONE = 73508;
constexpr uint32_t TEXT_NAME_TAGGED = 2654;
constexpr uint32_t TEXT_NAME = 8;
constexpr uint32_t TEXT_SEEDED = 61757;
constexpr uint32_t TEXT_LISTED = 64873;
constexpr uint32_t TEXT_POSITION = 4;
constexpr uint32_t TEXT_NO_POSITION = 63455;
constexpr uint32_t TEXT_SCORE = 59857;
constexpr uint32_t TEXT_RECORD = 59855;
constexpr float ROW_HEIGHT = 32;
constexpr float GAP = 2;
constexpr float OUTER = 4;
constexpr float PAIR_INDENT = 11;
constexpr float PAIR_ART_WIDTH = 48;
// Indexed by slot / 2: the pair in slots 0 and 1 gets 0x40, the pair in slots 2 and 3 gets 0x20,
// so neighbouring pairs differ in shade.
constexpr uint32_t FILL_ALPHA[2] = {0x40, 0x20};
// Art of ours: a white square the pair shading fades, and the art that joins a pair.
constexpr uint32_t ART_WHITE = 0x7E0013;
constexpr uint32_t ART_PAIR = 0x7E0014;

// The column header row: child, text, tooltip, width (0: the rest), the entry child it heads.
struct Column {
    uint32_t child;
    uint32_t text;
    uint32_t tip;
    float width;
    uint32_t entryChild;
};
// The order is left to right on screen, and PlaceColumns relies on it: index 0 is the position,
// index 1 the name with the flexible width, and index 2 onward are fixed columns set from the
// right edge.
constexpr Column COLUMNS[] = {
    {1, 59851, 61752, 40, ATN_PARTY_POSITION},     {2, 59850, 61750, 0, ATN_PARTY_NAME},
    {3, 59853, 61751, 80, ATN_PARTY_RECORD},       {4, 59852, 61753, 80, ATN_PARTY_SCORE},
    {5, 61754, 61755, 100, ATN_PARTY_STATUS_TEXT},
};
constexpr uint32_t NAME_HEADER_TYPE1 = 59849;
constexpr uint32_t NAME_TIP_TYPE1 = 61749;

// Status texts by status 1-13; 0: none.
constexpr uint32_t STATUS_TEXTS[14] = {0,     61760, 61761, 61762, 61763, 63121, 63126,
                                       61764, 61765, 63123, 63122, 0,     63125, 63247};

// Returns null while the frame has no instance stored, so a message that comes too early is
// dropped by its caller's null check. The cast is unchecked: T must be the class that the calling
// proc hands to UiCtlInstanceProc.
template <class T> T* Instance(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<T*>(UiCtlInstanceGet(hdr)) : nullptr;
}

uint32_t CreateText(uint32_t parent, uint32_t styles, uint32_t code) {
    return FrameCreate(parent, styles, code, CtlTextProc, 0, nullptr);
}

// Places the columns of a row from the right, the name filling what is left.
void PlaceColumns(uint32_t frameId, float width, float height, float left,
                  uint32_t childOf(uint32_t)) {
    // With width 600 the right edge starts at 596. The status column lands at 496, the score at
    // 414 and the record at 332, each 2 apart, which leaves 330 as the limit for the name.
    float right = width - OUTER;
    // A missing child is skipped, but its width and gap are still taken, so the other columns keep
    // their places.
    for (int i = int(std::size(COLUMNS)) - 1; i >= 2; --i) {
        right -= COLUMNS[i].width;
        if (const uint32_t child = FrameGetChild(frameId, childOf(uint32_t(i))))
            FrameSetAnchoredRect(child, {right, 0}, {COLUMNS[i].width, height}, 6);
        right -= GAP;
    }
    // Only the position and the name move with the indent. With the limit of 330 above, left 0
    // puts the position at 4 and the name at 46 with width 284; left 11 puts them at 15 and 57
    // with width 273. The right-hand columns therefore line up between paired rows, unpaired rows
    // and the header.
    float x = left + OUTER;
    if (const uint32_t position = FrameGetChild(frameId, childOf(0)))
        FrameSetAnchoredRect(position, {x, 0}, {COLUMNS[0].width, height}, 6);
    x += COLUMNS[0].width + GAP;
    // The width is clamped at 0, since in a narrow row the fixed columns can reach past the start
    // of the name.
    if (const uint32_t name = FrameGetChild(frameId, childOf(1)))
        FrameSetAnchoredRect(name, {x, 0}, {std::max(0.0f, right - x), height}, 6);
}

// HeaderChild and EntryChild map a column index to a child code. They are what lets PlaceColumns
// serve two kinds of row whose children are coded differently.
uint32_t HeaderChild(uint32_t column) {
    return COLUMNS[column].child;
}

uint32_t EntryChild(uint32_t column) {
    return COLUMNS[column].entryChild;
}

// The column titles with their tooltips. The row is created by the view from the page description
// that PartyList gives it, and PartyList later sends it the tournament type.
class HeaderRow : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        for (const Column& column : COLUMNS) {
            const uint32_t text = CreateText(m_frameId, 0, column.child);
            FrameSetTextStyle(text, HEADER_TEXT_STYLE);
            FrameSetMouseFlags(text, MOUSE_HOVER, MOUSE_HOVER);
        }
        // Fills in the titles at once, so the row has texts before a type message arrives. The
        // children must exist by now, as SetType looks them up by code.
        SetType(0);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = {msg->availWidth, FrameGetFontHeight(m_frameId) + 6};
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        PlaceColumns(m_frameId, msg->clientWidth, msg->clientHeight, 0, HeaderChild);
    }
    // Rewrites the texts and tips of the whole row. Only the name column, child 2, depends on the
    // type: type 1 has its own title and tip, and other types use the table's.
    void SetType(uint32_t type) {
        for (const Column& column : COLUMNS) {
            const bool name = column.child == 2;
            const uint32_t text = name && type == 1 ? NAME_HEADER_TYPE1 : column.text;
            const uint32_t tip = name && type == 1 ? NAME_TIP_TYPE1 : column.tip;
            const uint32_t child = FrameGetChild(m_frameId, column.child);
            CtlTextSetText(child, TextEncode(text));
            // The tip is passed as raw bytes, so its length has to count the terminator and two
            // bytes per unit: 5 units give (5 + 1) * 2 = 12 bytes.
            const std::u16string coded = TextEncode(tip);
            FrameSetTooltip(child, 0, UiTipProc, coded.c_str(),
                            uint32_t((coded.size() + 1) * sizeof(char16_t)));
            FrameSetTooltipPlacement(child, 10, 3, {0, 0});
        }
    }
};

// One party's row. It remembers the data it was last filled from and the texts it last set, so
// that filling it again with the same record costs no frame calls.
class PartyEntry : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        CreateText(m_frameId, NAME_STYLE, ATN_PARTY_NAME);
        for (uint32_t code :
             {ATN_PARTY_POSITION, ATN_PARTY_SCORE, ATN_PARTY_RECORD, ATN_PARTY_STATUS_TEXT})
            CreateText(m_frameId, VALUE_STYLE, code);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = {msg->availWidth, ROW_HEIGHT};
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // Slots 0 to 3 belong to pairs and are indented; an unpaired row starts at the left edge.
        PlaceColumns(m_frameId, msg->clientWidth, msg->clientHeight, m_slot < 4 ? PAIR_INDENT : 0,
                     EntryChild);
    }
    void OnPaint(const FramePaintMsg* paint) override {
        // Slots 0 and 2 are the first rows of a pair. Slots 1 and 3 paint nothing, because their
        // shading comes from the row above them.
        if (!(paint->layers & 1) || (m_slot != 0 && m_slot != 2))
            return;
        // The first of a pair shades its own row and its partner's below it.
        const FrameRectF& f = paint->frame;
        // Vertical coordinates grow upward, so the partner's row lies below f.y1. A row from y 100
        // to 132 is 32 high, and the shaded area then runs from 68 to 132. This holds only while
        // both rows have the same height and the partner follows directly.
        const float row = f.y2 - f.y1;
        const FrameRectF pair = {f.x1 + OUTER, f.y1 - row, f.x2 - OUTER, f.y2};
        HandleRec* model = nullptr;
        UiCtlAddArt(m_frameId, pair, ART_WHITE, {16, 16}, 7, 0, 0, &model);
        UiCtlFadeModel(model, FILL_ALPHA[m_slot / 2]);
        const FrameRectF join = {f.x1, f.y1 - row, f.x1 + PAIR_ART_WIDTH, f.y2};
        UiCtlAddArt(m_frameId, join, ART_PAIR, {64, 64}, 7, 0, 0);
    }

    // Reads the record, stops if nothing shown would change, and otherwise updates the texts, the
    // colour and the visibility of the value columns. The party pointer is used only during the
    // call; what must last is copied by Remember. Anything new that is shown here also has to go
    // into Source, Shows and Remember, or a change to it alone would leave the old text standing.
    void Fill(const AtnPartyEntryInfo& info) {
        const AtnParty p = AtnPartyRead(*info.party);
        // Category 1 shows the figures of the round, and other categories show the overall ones.
        const uint32_t* v = info.category == 1 ? p.round : p.overall;
        // A rebuild refills every kept entry: one showing the same record already says it all.
        if (Shows(info, p, v))
            return;
        Remember(info, p, v);
        m_slot = info.slot;
        // The name is built in layers. The plain or tagged name is encoded first, and the result
        // is then passed as an already coded parameter to the seeded or the listed text. A seed
        // value takes precedence over the listed form, and with list type 0 and no seed the name
        // stays as it is.
        std::u16string name =
            p.secondName->empty()
                ? TextEncodeParams(TEXT_NAME, TEXT_PARAM_STR1, p.name->c_str(), 0)
                : TextEncodeParams(TEXT_NAME_TAGGED, TEXT_PARAM_STR1, p.name->c_str(),
                                   TEXT_PARAM_STR1 + 1, p.secondName->c_str(), 0);
        if (p.seedValue)
            name = TextEncodeParams(TEXT_SEEDED, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_NUM1,
                                    p.seedValue, 0);
        else if (info.listType)
            name = TextEncodeParams(TEXT_LISTED, TEXT_PARAM_CODED1, name.c_str(), 0);
        const uint32_t color =
            info.listType == 2 && info.category == 2 ? ATN_PARTY_COLOR_GREY : ATN_PARTY_COLOR;
        // m_color starts at 0, so the first fill with a nonzero colour reaches all five texts;
        // after that the children are touched only when the colour changes.
        if (color != m_color) {
            m_color = color;
            for (uint32_t code : {ATN_PARTY_NAME, ATN_PARTY_POSITION, ATN_PARTY_SCORE,
                                  ATN_PARTY_RECORD, ATN_PARTY_STATUS_TEXT})
                CtlTextSetColor(Child(code), &color);
        }
        SetText(ATN_PARTY_NAME, name.c_str());
        // With list type 0 the value columns are hidden and their texts are not updated. They
        // cannot appear stale, since a later fill with another list type goes through SetText for
        // each of them.
        const bool values = info.listType != 0;
        for (uint32_t code :
             {ATN_PARTY_POSITION, ATN_PARTY_SCORE, ATN_PARTY_RECORD, ATN_PARTY_STATUS_TEXT})
            FrameShow(Child(code), values);
        if (values) {
            SetText(ATN_PARTY_POSITION,
                    p.position ? TextEncodeParams(TEXT_POSITION, TEXT_PARAM_NUM1, p.position, 0)
                               : TextEncode(TEXT_NO_POSITION));
            // The first number is a sum: v[0] = 3 and v[3] = 1 show as 4, followed by v[1] and
            // v[2] unchanged.
            SetText(ATN_PARTY_SCORE,
                    TextEncodeParams(TEXT_SCORE, TEXT_PARAM_NUM1, v[0] + v[3], TEXT_PARAM_NUM1 + 1,
                                     v[1], TEXT_PARAM_NUM1 + 2, v[2], 0));
            // At most three digits, as the record column has always shown them.
            char digits[4];
            // The format pads to three digits and the buffer of four cuts longer numbers, keeping
            // the leading digits: 7 gives "007", 45 gives "045" and 1234 gives "123".
            std::snprintf(digits, sizeof digits, "%03u", v[4]);
            const std::u16string wide(digits, digits + std::char_traits<char>::length(digits));
            SetText(ATN_PARTY_RECORD, TextEncodeParams(TEXT_RECORD, TEXT_PARAM_NUM1, v[5],
                                                       TEXT_PARAM_STR1, wide.c_str(), 0));
            const uint32_t status = AtnStatusText(p.status);
            // A status without a text clears the column, so the text of an earlier status does not
            // remain.
            SetText(ATN_PARTY_STATUS_TEXT, status ? TextEncode(status) : u"");
        }
        FrameInvalidateLayout(m_frameId);
        FrameInvalidate(m_frameId);
    }
    uint32_t Slot() const { return m_slot; }

private:
    // What the texts were made from: the info and the record's fields the entry shows.
    struct Source {
        // False until the first Fill, so a new entry is filled even when its record equals the
        // default values.
        bool filled = false;
        uint32_t category = 0, listType = 0, slot = 0;
        std::u16string name, secondName;
        uint32_t seedValue = 0, position = 0, status = 0;
        uint32_t values[ATN_PARTY_VALUES] = {};
    };

    // A record that changed in one place changes one or two texts: the others stay as shown.
    void SetText(uint32_t code, const char16_t* coded) {
        Text& text = m_texts[code];
        // The set flag tells a text that was never sent from one that was sent as an empty string.
        if (text.set && text.coded == coded)
            return;
        text = {true, coded};
        CtlTextSetText(Child(code), coded);
    }
    bool Shows(const AtnPartyEntryInfo& info, const AtnParty& p, const uint32_t* v) const {
        // Compares the strings by content and all ATN_PARTY_VALUES figures of the chosen set,
        // including ones that no column displays.
        const Source& s = m_source;
        return s.filled && s.category == info.category && s.listType == info.listType &&
               s.slot == info.slot && s.seedValue == p.seedValue && s.position == p.position &&
               s.status == p.status && std::equal(v, v + ATN_PARTY_VALUES, s.values) &&
               s.name == *p.name && s.secondName == *p.secondName;
    }
    void Remember(const AtnPartyEntryInfo& info, const AtnParty& p, const uint32_t* v) {
        Source& s = m_source;
        s.filled = true;
        s.category = info.category;
        s.listType = info.listType;
        s.slot = info.slot;
        s.name = *p.name;
        s.secondName = *p.secondName;
        s.seedValue = p.seedValue;
        s.position = p.position;
        s.status = p.status;
        std::copy(v, v + ATN_PARTY_VALUES, s.values);
    }

    struct Text {
        bool set = false;
        std::u16string coded;
    };

    uint32_t m_slot = ATN_SLOT_UNPAIRED;
    Source m_source;
    // Child codes serve directly as indexes, so ATN_PARTY_STATUS_TEXT has to stay the highest code
    // given to SetText.
    Text m_texts[ATN_PARTY_STATUS_TEXT + 1]; // by child code
    uint32_t m_color = 0;
};

// A group header above a list of entries, where closing the header hides the entries. The open
// state is kept as a preference, so it outlasts the frame. Entries come in through Add and leave
// through Keep or Clear, and m_count has to match the number of items in the list.
class Category : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        FrameCreate(m_frameId, GROUP_STYLE, ATN_CATEGORY_HEADER, UiCtlGroupHeaderProc, 0, nullptr);
        const uint32_t entries = FrameCreate(m_frameId, ENTRIES_STYLE, ATN_CATEGORY_ENTRIES,
                                             CtlFrameListProc, 0, nullptr);
        FrameSetMouseFlags(entries, 0, 0xFFFFFFFF);
    }
    // Adds up only the children that are shown, so a closed category shrinks to its header and one
    // without a header to its entries.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        float height = 0;
        for (uint32_t code : {ATN_CATEGORY_HEADER, ATN_CATEGORY_ENTRIES}) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            if (child && FrameIsShown(child))
                height += FrameMeasure(child, {msg->availWidth, msg->availHeight}).y;
        }
        *msg->desired = {msg->availWidth, height};
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // Stacks downward from the top edge: in a height of 100, a header of 20 is placed at y 80
        // and entries of 64 below it at y 16.
        float top = msg->clientHeight;
        for (uint32_t code : {ATN_CATEGORY_HEADER, ATN_CATEGORY_ENTRIES}) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            if (!child || !FrameIsShown(child))
                continue;
            const float h = FrameMeasure(child, {msg->clientWidth, msg->clientHeight}).y;
            FrameSetAnchoredRect(child, {0, top - h}, {msg->clientWidth, h}, 6);
            top -= h;
        }
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == ATN_CATEGORY_HEADER && msg->notifyId == UI_GROUP_NOTIFY_OPEN) {
            const bool open = msg->param1 != 0;
            m_open = open;
            // The flag means collapsed, hence the negation here and wherever it is read back.
            PrefSetFlag(Pref(), !open);
            FrameShow(FrameGetChild(m_frameId, ATN_CATEGORY_ENTRIES), open);
            Resized();
        }
    }

    void Setup(uint32_t kind, uint32_t listType) {
        // A kept category set up again as it stands (a rebuild's) changes nothing.
        if (m_setUp && kind == m_kind && listType == m_listType &&
            (kind == ATN_CATEGORY_ALL || m_open == !PrefGetFlag(Pref())))
            return;
        m_setUp = true;
        m_kind = kind;
        m_listType = listType;
        const uint32_t header = FrameGetChild(m_frameId, ATN_CATEGORY_HEADER);
        const uint32_t entries = FrameGetChild(m_frameId, ATN_CATEGORY_ENTRIES);
        // The round and everyone kinds have a header with a name and a stored open state. The kind
        // for all parties has neither, so its entries are shown whatever the preferences say.
        if (kind != ATN_CATEGORY_ALL) {
            const uint32_t text = kind == ATN_CATEGORY_ROUND ? TEXT_CATEGORY_ROUND
                                  : listType == 2            ? TEXT_CATEGORY_EVERYONE_RUNNING
                                                             : TEXT_CATEGORY_EVERYONE;
            FrameShow(header, 1);
            FrameSendMsg(header, UI_GROUP_MSG_SET_NAME, TextEncode(text), nullptr);
            const bool open = !PrefGetFlag(Pref());
            m_open = open;
            FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN, Value(open), nullptr);
            FrameShow(entries, open);
        } else {
            FrameShow(header, 0);
            FrameShow(entries, 1);
        }
        Resized();
    }
    void Add(const AtnPartyEntryInfo& info) {
        const uint32_t entries = FrameGetChild(m_frameId, ATN_CATEGORY_ENTRIES);
        // The running count is the item's code, which numbers the entries 0, 1, 2 and so on
        // without gaps. Keep depends on that. The item is filled right away, as a new one has only
        // empty texts.
        const uint32_t item = CtlFrameListAddItem(entries, 0, m_count++, AtnPartyEntryProc, 0);
        FrameSendMsg(item, ATN_PARTY_MSG_FILL, &info, nullptr);
        Resized();
    }
    void Clear() {
        CtlFrameListClear(FrameGetChild(m_frameId, ATN_CATEGORY_ENTRIES));
        // Restarts the codes, so the next entry added gets code 0 again.
        m_count = 0;
        Resized();
    }
    // Entries are coded by their place from 0: the last ones go.
    void Keep(uint32_t count) {
        if (count >= m_count)
            return;
        const uint32_t entries = FrameGetChild(m_frameId, ATN_CATEGORY_ENTRIES);
        // With 5 entries and a count of 3 this removes code 4 and then code 3, leaving codes 0 to
        // 2 for further adds to continue from.
        while (m_count > count)
            CtlFrameListRemoveItem(entries, --m_count);
        Resized();
    }

private:
    unsigned Pref() const {
        return m_kind == ATN_CATEGORY_ROUND ? ATN_PREF_FLAG_ROUND_COLLAPSED
                                            : ATN_PREF_FLAG_EVERYONE_COLLAPSED;
    }
    // To be called after any change in the entries or in what is shown: OnMeasure derives the
    // height from them, so both this frame's layout and its size towards the parent are affected.
    void Resized() {
        FrameInvalidateLayout(m_frameId);
        FrameNotifySizeChanged(m_frameId);
    }

    uint32_t m_kind = 3;
    uint32_t m_count = 0;
    uint32_t m_listType = 0;
    bool m_open = true;
    bool m_setUp = false;
};

// The outer control. It holds two views in the same area, one with the scrolled categories and one
// with the empty text, and Rebuild shows exactly one of them.
class PartyList : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        const uint32_t view =
            FrameCreate(m_frameId, VIEW_STYLE, ATN_PARTIES_CATEGORIES, UiCtlViewProc,
                        reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameAddClass(view, UiCtlFrameArtProc, PANEL_FLAGS);
        const CtlViewPageDesc header = {0, AtnPartyHeaderProc, 0};
        FrameSendMsg(view, CTL_VIEW_MSG_SET_HEADER, &header, nullptr);
        FrameSendMsg(view, CTL_VIEW_MSG_SHOW_HEADER, Value(0), nullptr);
        const CtlViewPageDesc empty = {0, CtlTextProc, 0};
        FrameCreate(m_frameId, 0, ATN_PARTIES_EMPTY, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&empty), nullptr);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        for (uint32_t code : {ATN_PARTIES_CATEGORIES, ATN_PARTIES_EMPTY}) {
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                FrameSetAnchoredRect(child, {0, 0}, {msg->clientWidth, msg->clientHeight}, 6);
        }
    }

    // Switches to another instance and drops its predecessor's rows immediately. New rows appear
    // only with the next Rebuild. The filter is left as it was, and an unknown tournament gives
    // the header type 0.
    void Set(uint32_t tournId, uint32_t instance) {
        m_tournId = tournId;
        m_instanceId = instance;
        CtlFrameListClear(Categories());
        AtnTournament t;
        const uint32_t type = AtnTournamentGet(tournId, &t) ? t.type : 0;
        if (const uint32_t header = Header())
            FrameSendMsg(header, ATN_HEADER_MSG_TYPE, Value(type), nullptr);
    }
    // Takes effect at the next Rebuild. Filter 0 asks for pairs, and other values ask for single
    // rows.
    void SetFilter(uint32_t filter) { m_filter = filter; }
    // Works in two steps: All and Pairs fill m_plan and m_runs without touching a frame, then
    // Apply brings the frames in line with them. It can be repeated at will, and with unchanged
    // data the entries skip their updates.
    void Rebuild() {
        m_plan.clear();
        m_runs.clear();
        const uint32_t n = MissionCliTournGetPartyCount(m_tournId, m_instanceId);
        AtnTournament t;
        m_listType = AtnTournamentGet(m_tournId, &t) ? AtnTournamentListType(t) : 0;
        const uint32_t view = FrameGetChild(m_frameId, ATN_PARTIES_CATEGORIES);
        // The view lays itself out again only when the header's state changes.
        const bool columns = n && m_listType;
        FrameSendMsg(view, CTL_VIEW_MSG_SHOW_HEADER, Value(columns), nullptr);
        if (n) {
            const bool plain = m_filter != 0;
            // List type 0 shows all parties without a header, type 1 only the round, type 2 the
            // round followed by everyone, and other types everyone. In type 2 the filter affects
            // only the round; everyone is listed singly there.
            switch (m_listType) {
            case 0:
                All(ATN_CATEGORY_ALL);
                break;
            case 1:
                plain ? All(ATN_CATEGORY_ROUND) : Pairs(ATN_CATEGORY_ROUND);
                break;
            case 2:
                plain ? All(ATN_CATEGORY_ROUND) : Pairs(ATN_CATEGORY_ROUND);
                All(ATN_CATEGORY_EVERYONE);
                break;
            default:
                plain ? All(ATN_CATEGORY_EVERYONE) : Pairs(ATN_CATEGORY_EVERYONE);
                break;
            }
        }
        // Runs with no parties as well: the plan is then empty, and the categories still shown are
        // removed.
        Apply();
        FrameShow(view, n != 0);
        const uint32_t empty = FrameGetChild(m_frameId, ATN_PARTIES_EMPTY);
        FrameShow(empty, n == 0);
        if (!n)
            CtlTextSetText(CtlViewGetPage(empty),
                           TextEncode(m_listType ? TEXT_EMPTY : TEXT_EMPTY_SCHEDULED));
    }

private:
    uint32_t Categories() const {
        const uint32_t view = FrameGetChild(m_frameId, ATN_PARTIES_CATEGORIES);
        return view ? CtlViewGetPage(view) : 0;
    }
    uint32_t Header() const {
        const uint32_t view = FrameGetChild(m_frameId, ATN_PARTIES_CATEGORIES);
        uint32_t header = 0;
        if (view)
            FrameSendMsg(view, CTL_VIEW_MSG_GET_HEADER, nullptr, &header);
        return header;
    }
    // A null result is what ends the walks in All and Pairs, so they do not depend on the count
    // read in Rebuild.
    const MissionCliTournamentMatch* Party(uint32_t index) const {
        return MissionCliTournGetParty(m_tournId, m_instanceId, index);
    }
    // The walk plans the entries first; the categories then take them in that order.
    void Add(uint32_t kind, uint32_t slot, const MissionCliTournamentMatch* party) {
        // Consecutive entries of one kind form a run. Three round entries followed by five for
        // everyone give the runs 0 to 3 and 3 to 8. The kind is also the category's item code, so
        // all entries of a kind have to be added in one stretch. A kind that gets no entry has no
        // run and thus no category.
        if (m_runs.empty() || m_runs.back().kind != kind)
            m_runs.push_back({kind, uint32_t(m_plan.size()), uint32_t(m_plan.size())});
        m_plan.push_back({kind, m_listType, slot, party});
        ++m_runs.back().end;
    }
    // The categories and entries shown are kept where they stand in the plan and refilled (an
    // entry showing its record already does nothing), the rest made or removed: the same view
    // as one built anew, without remaking hundreds of unchanged rows on every poll.
    void Apply() {
        const uint32_t list = Categories();
        // New categories are added at the end of the list, so the kept ones are usable only if
        // they are the first of the plan. Otherwise the list is emptied and the loop below creates
        // each category again.
        if (!KeepCategories(list))
            CtlFrameListClear(list);
        for (const Run& run : m_runs) {
            uint32_t category = CtlFrameListGetItemFrameId(list, run.kind);
            if (!category)
                category = CtlFrameListAddItem(list, 0, run.kind, AtnPartyCategoryProc, 0);
            const uint32_t setup[2] = {run.kind, m_listType};
            // Sent before the entries, and to kept categories too, since the list type or the
            // stored open state may have changed since the last rebuild.
            FrameSendMsg(category, ATN_CATEGORY_MSG_SETUP, setup, nullptr);
            const uint32_t entries = FrameGetChild(category, ATN_CATEGORY_ENTRIES);
            // Walks the existing rows in step with the plan. Once they run out, item stays 0 and
            // the remaining entries are added through the category, which keeps its count right.
            // With 5 rows and 7 planned, 5 are refilled and 2 added.
            uint32_t item = entries ? FrameGetRelation(entries, FRAME_REL_FIRST_CHILD, 0) : 0;
            for (uint32_t i = run.begin; i < run.end; ++i) {
                if (item) {
                    FrameSendMsg(item, ATN_PARTY_MSG_FILL, &m_plan[i], nullptr);
                    item = FrameGetRelation(entries, FRAME_REL_NEXT, item);
                } else {
                    FrameSendMsg(category, ATN_CATEGORY_MSG_ADD, &m_plan[i], nullptr);
                }
            }
            // Drops the rows left over when the plan is shorter: with 5 rows and 3 planned, the
            // last two go. After adds the count already matches and nothing happens.
            FrameSendMsg(category, ATN_CATEGORY_MSG_KEEP, Value(run.end - run.begin), nullptr);
        }
        // The plan holds plain pointers to the mission client's parties, so it is not kept beyond
        // the update.
        m_plan.clear();
    }
    // Removes the categories the plan has no place for; false when those left are not the
    // plan's first ones in its order (they are then all made anew).
    bool KeepCategories(uint32_t list) {
        // Unplanned kinds are collected first and removed after the walk, because the walk needs
        // each frame to find the next one.
        std::vector<uint32_t> gone;
        size_t next = 0;
        bool inOrder = true;
        for (uint32_t category = FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0); category;
             category = FrameGetRelation(list, FRAME_REL_NEXT, category)) {
            const uint32_t kind = FrameGetChildCode(category);
            const bool planned = std::any_of(m_runs.begin(), m_runs.end(),
                                             [kind](const Run& run) { return run.kind == kind; });
            // If the plan is round then everyone and only everyone is shown, the first kept kind
            // does not match and the result is false: the round would otherwise be added below it.
            // If only the round is shown, the result is true and everyone is appended.
            if (!planned)
                gone.push_back(kind);
            else if (next < m_runs.size() && m_runs[next].kind == kind)
                ++next;
            else
                inOrder = false;
        }
        for (uint32_t kind : gone)
            CtlFrameListRemoveItem(list, kind);
        return inOrder;
    }
    // Plans each party on its own in index order; the round category leaves out parties that are
    // not active.
    void All(uint32_t kind) {
        for (uint32_t i = 0; const MissionCliTournamentMatch* party = Party(i); ++i) {
            if (kind == ATN_CATEGORY_ROUND && !AtnPartyRead(*party).active)
                continue;
            Add(kind, ATN_SLOT_UNPAIRED, party);
        }
    }
    // Plans the pairs first, in the order of the lower-placed index met, and then the parties left
    // over. If 0 faces 3, 1 faces 2 and 4 has no opponent, the plan is 0, 3, 1, 2, 4 with slots 0,
    // 1, 2, 3 and unpaired.
    void Pairs(uint32_t kind) {
        std::vector<bool> placed;
        std::vector<uint32_t> unpaired;
        uint32_t slot = 0;
        for (uint32_t i = 0; const MissionCliTournamentMatch* party = Party(i); ++i) {
            placed.resize(std::max<size_t>(placed.size(), i + 1));
            const AtnParty p = AtnPartyRead(*party);
            if ((kind == ATN_CATEGORY_ROUND && !p.active) || placed[i])
                continue;
            const MissionCliTournamentMatch* opponent =
                p.opponentIndex >= 0 ? Party(uint32_t(p.opponentIndex)) : nullptr;
            // A pair needs both records to name each other, and a party cannot be its own
            // opponent. Two parties that both have status 5 are listed singly.
            const bool paired = opponent && AtnPartyRead(*opponent).opponentIndex == int32_t(i) &&
                                !(p.status == 5 && AtnPartyRead(*opponent).status == 5) &&
                                uint32_t(p.opponentIndex) != i;
            if (!paired) {
                unpaired.push_back(i);
                continue;
            }
            Add(kind, slot, party);
            Add(kind, slot + 1, opponent);
            // The opponent may have a higher index than the walk has reached, so the marks have to
            // grow before it is marked. The mark then makes the walk pass over it later.
            placed.resize(std::max<size_t>(placed.size(), size_t(p.opponentIndex) + 1));
            placed[i] = placed[size_t(p.opponentIndex)] = true;
            // Alternates between slots 0 and 2, which gives successive pairs their different
            // shading.
            slot = slot == 0 ? 2 : 0;
        }
        for (uint32_t i : unpaired) {
            if (!placed[i])
                Add(kind, ATN_SLOT_UNPAIRED, Party(i));
        }
    }

    struct Run {
        uint32_t kind;
        uint32_t begin, end; // in m_plan
    };

    uint32_t m_instanceId = 0;
    uint32_t m_listType = 4;
    // Any value but 0 lists single rows, so that is the form used until a filter message arrives.
    uint32_t m_filter = 2;
    uint32_t m_tournId = 0;
    std::vector<AtnPartyEntryInfo> m_plan;
    std::vector<Run> m_runs;
};

} // namespace

// Returns 0 both for a status beyond the table, 14 and up, and for those without a text, 0 and 11.
// Callers have to treat 0 as no text.
uint32_t AtnStatusText(uint32_t status) {
    return status < std::size(STATUS_TEXTS) ? STATUS_TEXTS[status] : 0;
}

uint32_t AtnPartyHeaderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == ATN_HEADER_MSG_TYPE) {
        if (HeaderRow* row = Instance<HeaderRow>(hdr))
            row->SetType(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 1;
    }
    return UiCtlInstanceProc<HeaderRow>(hdr, arg, out);
}

// Handles the fill and slot messages and leaves the rest, creation included, to the shared
// instance proc. Both messages are answered with 1 even when no instance exists yet, and the out
// value is then left untouched.
uint32_t AtnPartyEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    PartyEntry* entry = Instance<PartyEntry>(hdr);
    switch (hdr->msgId) {
    case ATN_PARTY_MSG_FILL:
        if (entry && arg)
            entry->Fill(*static_cast<const AtnPartyEntryInfo*>(arg));
        return 1;
    case ATN_PARTY_MSG_SLOT:
        if (entry && out)
            *static_cast<uint32_t*>(out) = entry->Slot();
        return 1;
    default:
        return UiCtlInstanceProc<PartyEntry>(hdr, arg, out);
    }
}

uint32_t AtnPartyCategoryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    Category* category = Instance<Category>(hdr);
    switch (hdr->msgId) {
    case ATN_CATEGORY_MSG_ADD:
        if (category && arg)
            category->Add(*static_cast<const AtnPartyEntryInfo*>(arg));
        return 1;
    case ATN_CATEGORY_MSG_CLEAR:
        if (category)
            category->Clear();
        return 1;
    case ATN_CATEGORY_MSG_KEEP:
        // The count is carried in the pointer value, and 0 is meaningful: it removes all entries.
        if (category)
            category->Keep(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 1;
    case ATN_CATEGORY_MSG_SETUP:
        if (category && arg) {
            // Two values in a fixed order, the kind and then the list type, as Apply packs them.
            const auto* setup = static_cast<const uint32_t*>(arg);
            category->Setup(setup[0], setup[1]);
        }
        return 1;
    default:
        return UiCtlInstanceProc<Category>(hdr, arg, out);
    }
}

uint32_t AtnPartyListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    PartyList* list = Instance<PartyList>(hdr);
    switch (hdr->msgId) {
    case ATN_PARTIES_MSG_REBUILD:
        if (list)
            list->Rebuild();
        return 1;
    case ATN_PARTIES_MSG_SET:
        if (list && arg) {
            // Two values in a fixed order: the tournament id, then the instance id.
            const auto* set = static_cast<const uint32_t*>(arg);
            list->Set(set[0], set[1]);
        }
        return 1;
    case ATN_PARTIES_MSG_FILTER:
        if (list)
            list->SetFilter(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 1;
    default:
        return UiCtlInstanceProc<PartyList>(hdr, arg, out);
    }
}
