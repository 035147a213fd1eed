// A party of the party search table as a row of the search window's party lists: markers, the
// leader's professions and name, the member count against the mission's party size, the
// district, and the party's comment. The same class in its tooltip form (style
// PARTY_SEARCH_ENTRY_STYLE_TIP) is the row's detailed tooltip.
#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frchain.h"
#include "engine/text/textapi.h"
#include "hv/chat/ctapi.h"
#include "hv/lang/langapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/dialog/uidlgapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptconst.h"
#include "hv/ui/game/party/ptint.h"
#include "hv/ui/uimarkup.h"

namespace {

// Shows one listing of the party search table, either as a row with columns or as a stacked
// tooltip, chosen by a style at creation. An instance stores the search id, its marker bits and
// the selection, and looks the listing up again whenever a text is rebuilt, so changes appear when
// a message asks for them. Messages redo the count, the comment, the markers or the whole. A row
// hands its id to the tooltip form, which builds itself from the same listing. The marker images
// and the memos of encoded texts are shared by the instances and released at class shutdown.
constexpr uint32_t ART_MARKERS = 265576; // 128 x 16: three 32 x 16 marker images
constexpr uint32_t SEARCH_ENTRY_TEXT_LEADER = 1222;
constexpr uint32_t TEXT_COUNT_WRAP = 57778;
constexpr uint32_t TEXT_DISTRICT_WRAP = 57776;
constexpr uint32_t TEXT_DISTRICT_HERE = 52270;
constexpr uint32_t TEXT_DISTRICT_HERE_T2 = 57762;
constexpr uint32_t TEXT_DISTRICT = 52269;
constexpr uint32_t TEXT_DISTRICT_T2 = 57761;
constexpr uint32_t TEXT_MESSAGE = 57736;
constexpr uint32_t TEXT_MESSAGE_TIP = 57775;
constexpr uint32_t TEXT_OWN_HEADER = 64898;
constexpr uint32_t TEXT_OTHER_HEADER = 64056; // plus the party mode
constexpr uint32_t TEXT_MARKER_BOTH = 57772;
constexpr uint32_t TEXT_MARKER_IN = 57770;
constexpr uint32_t TEXT_MARKER_OUT = 57771;
// Rows: fits, fills the party, too many; columns: no second count, tooltip form, normal form.
constexpr uint32_t COUNT_TEXTS[9] = {52271, 57787, 57788, 52272, 57789, 57790, 52273, 57791, 57792};
constexpr uint32_t SEARCH_FLAG_HEADER = 1; // the party asks with a message header of its own
constexpr uint32_t MARK_IN = 1;
constexpr uint32_t MARK_OUT = 2;
constexpr uint32_t STYLE_LEADER = 0x80300;
constexpr uint32_t STYLE_MARKUP = 0x2300;
constexpr uint32_t STYLE_PLAIN = 0x300;
constexpr uint32_t TIP_LEADER_TEXT_STYLE = 8; // the tooltip's heading
constexpr float LEADER_WIDTH = 200;
constexpr float COUNT_WIDTH = 50;
constexpr float DISTRICT_WIDTH = 60;
constexpr float TIP_MAX_WIDTH = 400;

HFrameImageList s_searchEntryImageList = nullptr;

// The texts keep 2 units clear below and above their lines. A row centres each text in its band,
// where the insets would leave the lines where they are: only the tooltip form, which stacks its
// texts, takes them, and a page of rows makes no class for them.
uint32_t TextInsetsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        static constexpr uint32_t HANDLED[] = {FRAME_MSG_CLASS_START, FRAME_MSG_NONCLIENT_INSETS};
        FrameDeclareHandled(TextInsetsProc, HANDLED, uint32_t(std::size(HANDLED)), true);
        return FrameDefProc(hdr, arg, out);
    }
    case FRAME_MSG_NONCLIENT_INSETS:
        // A null out is tolerated. The insets are given as the whole answer, without asking
        // FrameDefProc.
        if (auto* insets = static_cast<float*>(out)) {
            static constexpr float TEXT_INSETS[4] = {0, 2, 0, 2}; // left, bottom, right, top
            std::copy(std::begin(TEXT_INSETS), std::end(TEXT_INSETS), insets);
        }
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

// Count and district texts repeat across the listings (a few sizes, languages and districts):
// each is encoded once per key and kept for the next row. Values too wide for the key are
// encoded every time.
class CTextMemo {
public:
    // The key must cover everything the encoded text depends on, or one row would show another's
    // text. The returned pointer is for use at once: an unkeyed text lasts until the next unkeyed
    // call, a kept one until the map is cleared. Adding other entries does not move it, since
    // unordered_map keeps its elements in place when it grows.
    template <class F> const char16_t* Get(uint64_t key, bool keyed, F encode) {
        if (!keyed) {
            m_unkept = encode();
            return m_unkept.c_str();
        }
        if (const auto found = m_texts.find(key); found != m_texts.end())
            return found->second.c_str();
        // No single entry is aged out: when a new key meets 1024 kept texts, all are dropped and
        // the map fills afresh. This bounds the memory and costs only some repeated encoding.
        if (m_texts.size() >= MAX_TEXTS)
            m_texts.clear();
        return m_texts.emplace(key, encode()).first->second.c_str();
    }
    void Clear() { m_texts.clear(); }

private:
    static constexpr size_t MAX_TEXTS = 1024;
    std::unordered_map<uint64_t, std::u16string> m_texts;
    // Owns the latest text that had no usable key, so that Get() can return a pointer in both
    // cases.
    std::u16string m_unkept;
};
// The two memos pack their keys differently, so each kind of text has its own.
CTextMemo s_countTexts;
CTextMemo s_districtTexts;

class CPartySearchEntry : public CtlInstance {
public:
    static void OnClassStart() {
        ASSERTMSG(!s_searchEntryImageList, "!s_imageList");
        s_searchEntryImageList = UiCtlImageListLoad(2, 7, 0, {32, 16}, {128, 16}, ART_MARKERS, 3);
    }
    static void OnClassShutdown() {
        HandleCloseIfOpen(s_searchEntryImageList);
        // Nulled so that the assertion in OnClassStart holds if the class is started again.
        s_searchEntryImageList = nullptr;
        s_countTexts.Clear();
        s_districtTexts.Clear();
    }
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) {
        // The tooltip form is drawn as the shell's tooltip panel.
        if (msg->styles && (*msg->styles & PARTY_SEARCH_ENTRY_STYLE_TIP))
            *msg->baseProc = UiCtlTipProc;
    }
    void OnCreate(uintptr_t createParam) {
        // createParam points to the search id, which is copied here. Tooltip() passes the address
        // of m_searchId, so both forms start from the same kind of parameter.
        const auto* param = reinterpret_cast<const uint32_t*>(createParam);
        ASSERTMSG(param, "msg.createParam");
        m_searchId = *param;
        // The two sets are independent, so a listing in both gets 1 | 2 = 3. Later changes come
        // through PT_SEARCH_PARTY_MSG_MARKERS.
        m_markers = (PartyCliSearchInSetA(m_searchId) ? MARK_IN : 0) |
                    (PartyCliSearchInSetB(m_searchId) ? MARK_OUT : 0);
        // The form is the frame's from its creation: its base class was chosen by it.
        m_tip = FrameTestStyles(m_frameId, PARTY_SEARCH_ENTRY_STYLE_TIP) != 0;
        const bool tip = Tip();
        // The children go unnamed: no form places them, and a name costs every row a hash and a
        // table entry. Their ids are kept: the row never loses a child while it lives.
        const auto make = [this](uint32_t styles, uint32_t code, FrameProc proc) {
            m_children[code] = FrameCreate(m_frameId, styles, code, proc, 0, nullptr);
            return m_children[code];
        };
        // Only a row has the marker image and the highlight. In the tooltip form their slots in
        // m_children stay 0, so Colours() returns early there and Markers() writes a text instead.
        if (!tip) {
            // Hidden from its creation until a marker is set.
            make(FRAME_STYLE_HIDDEN, PT_SEARCH_PARTY_IMAGE, CtlImageListProc);
            FrameSetDepth(make(0, PT_SEARCH_PARTY_HIGHLIGHT, PtGetServices().selectionProc), -1);
        }
        const uint32_t leader = make(STYLE_LEADER, PT_SEARCH_PARTY_LEADER, CtlTextProc);
        if (tip) {
            FrameSetTextStyle(leader, TIP_LEADER_TEXT_STYLE);
            make(STYLE_PLAIN, PT_SEARCH_PARTY_MARKER_TEXT, CtlTextProc);
        }
        make(STYLE_MARKUP, PT_SEARCH_PARTY_COUNT, CtlTextMlProc);
        make(STYLE_MARKUP, PT_SEARCH_PARTY_DISTRICT, CtlTextMlProc);
        const uint32_t message =
            make(tip ? STYLE_PLAIN : STYLE_MARKUP, PT_SEARCH_PARTY_MESSAGE, CtlTextMlProc);
        if (!tip)
            CtlTextMlSetRefreshFlag(message, 1);
        // Relies on the text children's codes lying between these two. A code without a child in
        // this form gives 0 and is skipped.
        for (uint32_t code = PT_SEARCH_PARTY_LEADER; code <= PT_SEARCH_PARTY_MESSAGE; ++code)
            if (const uint32_t text = Child(code)) {
                FrameSetMouseFlags(text, 0, FRAME_MOUSE_FLAGS_DEFAULT);
                if (tip)
                    FrameAddClass(text, TextInsetsProc, 0);
            }
        // Must follow the creation of the children, because each part of the refresh writes into
        // them.
        Refresh(true);
        // When the chat filter option changes, OnMessage answers this message by running Message()
        // again, which filters the comment at the new level.
        FrameRegisterMsg(m_frameId, DLG_OPTIONS_MSG_CHAT_FILTER);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        if (Tip()) {
            LayoutTip(msg->clientWidth, msg->clientHeight);
            return true;
        }
        // Worked example for a 600 x 24 row without a marker: the band is 20 high and the inner
        // height 16. The leader starts at 6, the count column at 208, the district at 260 and the
        // message at 322, where it gets the remaining 274 up to the right edge at 596.
        const float w = msg->clientWidth, h = msg->clientHeight;
        const float band = h > 4 ? h - 4 : 0;
        FrameSetRect(Child(PT_SEARCH_PARTY_HIGHLIGHT), {0, 2}, {w, band});
        const float inner = band > 4 ? band - 4 : 0;
        float x = 4;
        const float right = w > 4 ? w - 4 : 0;
        auto place = [&](uint32_t code, float width, bool centre) {
            const uint32_t child = Child(code);
            if (!child)
                return;
            // Cuts a column off at the right edge. With right = 250, the 50 wide count column at
            // 208 shrinks to 42, and a column starting at 260 gets 0 rather than a negative width.
            width = width < right - x ? width : (right > x ? right - x : 0);
            const FramePoint size = FrameMeasure(child, {width, inner});
            // A centred text gets a rectangle of its measured width in the middle of the column;
            // the others keep the full column width and start at its left.
            const float cx = centre ? x + (width - size.x) / 2 : x;
            FrameSetRect(child, {cx, 4 + (inner - size.y) / 2}, {centre ? size.x : width, size.y});
        };
        const uint32_t image = Child(PT_SEARCH_PARTY_IMAGE);
        // A hidden image takes no room, so the columns move left by its width. Markers() therefore
        // asks for a new layout when the image appears or goes.
        if (image && FrameIsShown(image)) {
            const FramePoint size = FrameMeasure(image, {0, inner});
            FrameSetRect(image, {x, 4 + (inner - size.y) / 2}, size);
            x += size.x;
        }
        x += 2;
        place(PT_SEARCH_PARTY_LEADER, LEADER_WIDTH, false);
        x += LEADER_WIDTH + 2;
        place(PT_SEARCH_PARTY_COUNT, COUNT_WIDTH, true);
        x += COUNT_WIDTH + 2;
        place(PT_SEARCH_PARTY_DISTRICT, DISTRICT_WIDTH, true);
        x += DISTRICT_WIDTH + 2;
        place(PT_SEARCH_PARTY_MESSAGE, right > x ? right - x : 0, false);
        PtPlaceTipByHalf(m_frameId, PT_SEARCH_TIP_RIGHT_HALF, PT_SEARCH_TIP_LEFT_HALF);
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        if (!Tip()) {
            *msg->desired = {msg->availWidth, ROW_HEIGHT};
            return true;
        }
        // The tooltip is as wide as offered up to 400 units: 250 stays 250, 600 becomes 400. The
        // texts are measured at that width, since their height may depend on it.
        const float width = msg->availWidth < TIP_MAX_WIDTH ? msg->availWidth : TIP_MAX_WIDTH;
        float height = 0;
        for (uint32_t code : TipOrder())
            if (code == ~0u)
                height += FrameGetFontHeight(m_frameId);
            else if (PtIsShown(Child(code)))
                height += FrameMeasure(Child(code), {width, 0}).y;
        *msg->desired = {width, height};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
        switch (hdr->msgId) {
        case PT_SEARCH_ENTRY_MSG_DESELECT:
        case PT_SEARCH_ENTRY_MSG_SELECT:
            // Both messages share this branch; the message id itself supplies the new state.
            m_selected = hdr->msgId == PT_SEARCH_ENTRY_MSG_SELECT;
            Colours();
            return true;
        case PT_SEARCH_PARTY_MSG_COUNT:
            Count();
            return true;
        case PT_SEARCH_PARTY_MSG_REFRESH:
            Refresh(true);
            return true;
        case PT_SEARCH_PARTY_MSG_MARKERS: {
            // The argument is an array of at least four words, of which word 2 holds the bits to
            // set and word 3 the bits to clear. Clearing comes first, so a bit named in both ends
            // up set. With markers 1, clear 1 and set 2, the result is 2.
            const auto* words = static_cast<const uint32_t*>(arg);
            if (!words)
                return true;
            const uint32_t markers = (m_markers & ~words[3]) | words[2];
            // An unchanged value costs no image change, layout or new tooltip.
            if (markers != m_markers) {
                m_markers = markers;
                Markers();
                Tooltip();
            }
            return true;
        }
        case PT_SEARCH_PARTY_MSG_UPDATE:
            // Bit 1 redoes the count and bit 2 the comment; 3 does both. With neither bit, as for
            // 0 or 4, the whole listing is redone. Refresh gets false because the tooltip is set
            // once below in each case.
            if (value & 1)
                Count();
            if (value & 2)
                Message();
            if (!(value & 3))
                Refresh(false);
            Tooltip();
            return true;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
            // Only button 0 on a row is reported, and the tooltip form sends no press. The result
            // is false, as for a message not handled here.
            if (mouse && mouse->button == 0 && !Tip())
                FrameNotify(m_frameId,
                            (mouse->doubleClick & 1) ? PT_SEARCH_ENTRY_NOTIFY_DOUBLE_CLICK
                                                     : PT_SEARCH_ENTRY_NOTIFY_PRESS,
                            0, 0);
            return false;
        }
        case DLG_OPTIONS_MSG_CHAT_FILTER:
            Message();
            return true;
        default:
            return false;
        }
    }

private:
    bool Tip() const { return m_tip; }
    // Gives 0 for a code outside the array and for a child that this form did not create; callers
    // that may meet such a code test for 0.
    uint32_t Child(uint32_t code) const { return code < CHILDREN ? m_children[code] : 0; }
    bool Own() const { return m_searchId == PartyCliGetSearchOwnId(); }
    // The listing must still be in the table when a part is rebuilt, as the assertions state. The
    // reference is fetched for each use and not stored in the instance.
    const PartyCliSearchEntry& Party() const {
        ASSERTMSG(m_searchId, "m_searchId");
        const PartyCliSearchEntry* party = PartyCliGetSearchEntry(m_searchId);
        ASSERTMSG(party, "party");
        return *party;
    }
    static const uint32_t (&TipOrder())[7] {
        static const uint32_t s_order[7] = {
            PT_SEARCH_PARTY_LEADER, PT_SEARCH_PARTY_MARKER_TEXT, ~0u,
            PT_SEARCH_PARTY_COUNT,  PT_SEARCH_PARTY_DISTRICT,    PT_SEARCH_PARTY_MESSAGE,
            PT_SEARCH_PARTY_MESSAGE};
        return s_order;
    }
    void LayoutTip(float width, float height) {
        // Stacks the texts from the top down, with y measured upwards from the bottom edge. At
        // height 100, a leader 20 high lies at 80, a hidden marker text takes nothing, a gap of 12
        // moves y to 68, and a count 16 high lies at 52. The entry ~0u is no child code but this
        // gap of one font height.
        float y = height;
        for (size_t i = 0; i < 6; ++i) {
            const uint32_t code = TipOrder()[i];
            if (code == ~0u) {
                y -= FrameGetFontHeight(m_frameId);
                continue;
            }
            const uint32_t child = Child(code);
            if (!PtIsShown(child))
                continue;
            const float h = FrameMeasure(child, {width, 0}).y;
            y -= h;
            FrameSetRect(child, {0, y}, {width, h});
        }
    }
    void Refresh(bool withTooltip) {
        const PartyCliSearchEntry& party = Party();
        Colours();
        Count();
        Message();
        District(party);
        Markers();
        // Held in a local string so that its pointer stays good while the leader's line is encoded
        // around it.
        const std::u16string professions = PtGetServices().professionLevelText(
            party.profession, party.secondProfession, int32_t(party.level));
        CtlTextSetText(Child(PT_SEARCH_PARTY_LEADER),
                       TextEncodeParams(SEARCH_ENTRY_TEXT_LEADER, TEXT_PARAM_CODED1,
                                        professions.c_str(), TEXT_PARAM_STR1 + 1, party.name, 0));
        if (withTooltip)
            Tooltip();
    }
    void Colours() {
        if (Tip())
            return;
        // The own listing uses the dim pair of colours, selected or not, which sets it apart from
        // the listings of others.
        const uint32_t colour = Own() ? (m_selected ? PT_COLOR_SELECTED_DIM : PT_COLOR_DIM)
                                      : (m_selected ? PT_COLOR_SELECTED : PT_COLOR_PLAIN);
        CtlTextSetColor(Child(PT_SEARCH_PARTY_LEADER), &colour);
        for (uint32_t code :
             {PT_SEARCH_PARTY_COUNT, PT_SEARCH_PARTY_DISTRICT, PT_SEARCH_PARTY_MESSAGE})
            CtlTextMlSetTextColor(Child(code), colour);
        FrameSendMsg(Child(PT_SEARCH_PARTY_HIGHLIGHT), MSG_SELECTION_LOOK,
                     reinterpret_cast<const void*>(uintptr_t(m_selected ? 1 : 0)), nullptr);
    }
    void Count() {
        const PartyCliSearchEntry& party = Party();
        // Henchmen leave when parties join: they do not count against the size.
        const uint32_t own = PtUtilGetPartySizeNoHenchmen(0), n = party.valueE;
        const uint32_t size = PtUtilGetMaxPartySize();
        // Compares the player's party plus the listed members with the mission's size. With size 8
        // and own 3, n = 4 gives 7 and row 0, n = 5 gives exactly 8 and row 3, and n = 6 gives 9
        // and row 6. The own listing stays in row 0, as it cannot join itself.
        const uint32_t row = Own() || own + n < size ? 0 : own + n == size ? 3 : 6;
        // The column depends on the second count: with n = 5 as above and a nonzero valueF, a row
        // uses index 3 + 2 = 5 and the tooltip index 3 + 1 = 4.
        const uint32_t column = party.valueF == 0 ? 0 : Tip() ? 1 : 2;
        const bool tip = Tip();
        const uint32_t second = party.valueF;
        // Each number has 16 bits in the key. A larger one would be cut by the masks and could
        // match another text, so it bypasses the memo.
        const bool keyed = n <= 0xFFFF && size <= 0xFFFF && second <= 0xFFFF;
        // From the top: text index, tooltip bit, members, size, second count. The tooltip bit is
        // needed because column 0 serves both forms while only the tooltip's text is wrapped. The
        // player's own party size is left out, since it affects the text only through the row.
        const uint64_t key = uint64_t(row + column) << 49 | uint64_t(tip) << 48 |
                             uint64_t(n & 0xFFFF) << 32 | (size & 0xFFFF) << 16 | (second & 0xFFFF);
        const char16_t* text = s_countTexts.Get(key, keyed, [&] {
            std::u16string count =
                TextEncodeParams(COUNT_TEXTS[row + column], TEXT_PARAM_NUM1, n, TEXT_PARAM_NUM1 + 1,
                                 size, TEXT_PARAM_NUM1 + 2, second, 0);
            if (tip)
                count = TextEncodeParams(TEXT_COUNT_WRAP, TEXT_PARAM_CODED1, count.c_str(), 0);
            return count;
        });
        CtlTextMlSetText(Child(PT_SEARCH_PARTY_COUNT), text);
    }
    void Message() {
        const PartyCliSearchEntry& party = Party();
        const uint32_t text = Child(PT_SEARCH_PARTY_MESSAGE);
        const bool header = party.valueB & SEARCH_FLAG_HEADER;
        // Nothing to say: the text is hidden, which the last line of this method undoes once there
        // is a comment or a header.
        if (!party.description[0] && !header) {
            FrameShow(text, 0);
            return;
        }
        // The line is encoded into the shared scratch text: kept only when the header's
        // encoding would overwrite it, and the text control copies what it is given.
        const char16_t* line = u"";
        std::u16string kept;
        if (party.description[0]) {
            // Another player's words: filtered as chat is, and shown literally so that tags in
            // them make no links or images.
            char16_t words[PARTY_SEARCH_DESCRIPTION_CHARS];
            std::copy(std::begin(party.description), std::end(party.description), words);
            // Ends the text inside the buffer even if the description fills its array without a
            // terminator. Filtering the copy leaves the listing's own words intact, so another
            // filter level can be applied to them later.
            words[PARTY_SEARCH_DESCRIPTION_CHARS - 1] = 0;
            ChatFilterCheck(words, PrefGetChatFilterLevel());
            line = TextEncodeParams(Tip() ? TEXT_MESSAGE_TIP : TEXT_MESSAGE, TEXT_PARAM_STR1,
                                    UiMarkupLiteral(words).c_str(), 0);
            if (header)
                line = kept.assign(line).c_str();
        }
        const uint32_t headerText =
            Own() ? TEXT_OWN_HEADER : TEXT_OTHER_HEADER + (PartyCliTestFlag4() ? 1 : 0);
        // Three cases: the comment alone, the header alone when the listing has no comment, or the
        // header's text with the encoded comment placed inside it.
        if (!header)
            CtlTextMlSetText(text, line);
        else if (!line[0])
            CtlTextMlSetText(text, TextEncode(headerText));
        else
            CtlTextMlSetText(text, TextEncodeParams(headerText, TEXT_PARAM_CODED1, line, 0));
        FrameShow(text, 1);
    }
    void District(const PartyCliSearchEntry& party) {
        const bool t2 = PtUtilIsTerritory2();
        // The listing counts as here only if both number and language match the player's district;
        // the own listing is never marked so.
        const bool here = !Own() && party.districtNumber == MissionCliGetDistrictNumber() &&
                          party.districtLanguage == MissionCliGetDistrictLanguage();
        const bool tip = Tip();
        const uint32_t name = tip ? LangGetNameText(party.districtLanguage)
                                  : LangGetShortNameText(party.districtLanguage);
        const uint32_t outer = here ? (t2 ? TEXT_DISTRICT_HERE_T2 : TEXT_DISTRICT_HERE)
                                    : (t2 ? TEXT_DISTRICT_T2 : TEXT_DISTRICT);
        const uint32_t number = party.districtNumber;
        // Layout: the outer text from bit 40, the tooltip bit at 39, the district number in bits
        // 32 to 38 and the name text below. The number has 7 bits, so 127 is kept while 128 is
        // encoded each time. Since the outer text depends on the player's district, moving to
        // another one selects a different key and leaves no stale text.
        const uint64_t key =
            uint64_t(outer) << 40 | uint64_t(tip) << 39 | uint64_t(number & 0x7F) << 32 | name;
        const char16_t* text = s_districtTexts.Get(key, number <= 0x7F, [&] {
            // Copied into its own string before the next encoding, which would otherwise overwrite
            // the text it takes as a parameter.
            const std::u16string language = TextEncodeParams(name, TEXT_PARAM_NUM1, number, 0);
            std::u16string district =
                TextEncodeParams(outer, TEXT_PARAM_CODED1, language.c_str(), 0);
            if (tip)
                district =
                    TextEncodeParams(TEXT_DISTRICT_WRAP, TEXT_PARAM_CODED1, district.c_str(), 0);
            return district;
        });
        CtlTextMlSetText(Child(PT_SEARCH_PARTY_DISTRICT), text);
    }
    void Markers() {
        if (!Tip()) {
            const uint32_t image = Child(PT_SEARCH_PARTY_IMAGE);
            const bool shown = m_markers != 0;
            // The image index follows the bits: in alone is 0, out alone 1, both 2. With no marker
            // the image is not touched, only hidden below.
            if (shown)
                CtlImageListSetImage(image, s_searchEntryImageList,
                                     m_markers == (MARK_IN | MARK_OUT) ? 2
                                     : m_markers == MARK_IN            ? 0
                                                                       : 1);
            // Only a change between shown and hidden moves the columns; swapping one marker image
            // for another needs no layout.
            if (shown != (FrameIsShown(image) != 0)) {
                FrameShow(image, shown ? 1 : 0);
                FrameInvalidateLayout(m_frameId);
            }
            return;
        }
        const uint32_t marker = Child(PT_SEARCH_PARTY_MARKER_TEXT);
        if (!m_markers) {
            FrameShow(marker, 0);
            return;
        }
        const uint32_t id = m_markers == (MARK_IN | MARK_OUT) ? TEXT_MARKER_BOTH
                            : m_markers == MARK_IN            ? TEXT_MARKER_IN
                                                              : TEXT_MARKER_OUT;
        // The marker text names the listing's leader, so this path needs the listing in the table;
        // the image path does not.
        CtlTextSetText(marker, TextEncodeParams(id, TEXT_PARAM_STR1, Party().name, 0));
        FrameShow(marker, 1);
    }
    void Tooltip() {
        // The tooltip form has no tooltip of its own. For a row, the same proc is named with the
        // tooltip style, and that style makes OnBaseQuery and OnCreate choose the other form.
        if (Tip())
            return;
        FrameSetTooltip(m_frameId, PARTY_SEARCH_ENTRY_STYLE_TIP, PartySearchEntryProc, &m_searchId,
                        sizeof(m_searchId));
    }

    uint32_t m_searchId = 0;
    uint32_t m_markers = 0;
    bool m_selected = false;
    bool m_tip = false; // the tooltip form
    // Takes the highlight's code as the highest. The creation helper in OnCreate indexes the array
    // without a check, so a child with a higher code needs this bound raised.
    static constexpr uint32_t CHILDREN = PT_SEARCH_PARTY_HIGHLIGHT + 1;
    uint32_t m_children[CHILDREN] = {};
};

} // namespace

// One proc serves both forms. Class start is declared first and then passed on like the other
// messages, so that the class gets it too.
uint32_t PartySearchEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_START) {
        // The frame messages the row answers (keep the list with its handlers): a page of a
        // thousand rows then goes past the row for the others, its children's notices among them.
        static constexpr uint32_t HANDLED[] = {FRAME_MSG_BASE_QUERY, FRAME_MSG_CREATE,
                                               FRAME_MSG_DESTROY,    FRAME_MSG_LAYOUT,
                                               FRAME_MSG_MEASURE,    FRAME_MSG_MOUSE_DOWN};
        FrameDeclareHandled(PartySearchEntryProc, HANDLED, uint32_t(std::size(HANDLED)), false);
    }
    return CtlInstanceProc<CPartySearchEntry>(hdr, arg, out);
}
