/*
 * Implements one skill's entry in a skill list, shown as a large tile, a small tile or a row.
 * Creation stores the skill and asks for its name to be decoded, but child frames are built only
 * when a view is set, and each change of view replaces them. Layout, hover and selection go to the
 * children the current view has. The decoded name may come before or after the row is built, so
 * both paths fill it in. A press sends notifications whose answers decide whether a drag starts.
 */
#include "hv/ui/game/controls/gmctlsklistentry.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/const/constskill.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlselection.h"
#include "hv/ui/game/controls/gmctlskcard.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/controls/gmctlskservices.h"
#include "hv/ui/game/controls/gmctlskstat.h"

namespace {

// One past the real view modes. The code tells tiles from rows by order, so both tile modes have
// to lie below GM_CTL_SKILL_LIST_VIEW_ROWS and this value above it, where it matches neither.
constexpr uint32_t VIEW_NONE = SKILL_LIST_VIEW_MODES;
constexpr uint32_t SK_LIST_ENTRY_NAME_STYLE = 0x80100, SK_LIST_ENTRY_NAME_TEXT_STYLE = 0;
constexpr uint32_t SK_LIST_ENTRY_TAG_STYLE = 0x88100, SK_LIST_ENTRY_TAG_TEXT_STYLE = 2;
constexpr uint32_t SKILL_FLAG_25 = 1u << 25;
// Margin edges and placements of the layout.
constexpr uint32_t EDGE_LOWER = 1, SK_LIST_ENTRY_EDGE_LEFT = 4, SK_LIST_ENTRY_EDGE_RIGHT = 8,
                   EDGE_UPPER = 0x10;
constexpr uint32_t EDGES_ALL =
    EDGE_LOWER | SK_LIST_ENTRY_EDGE_LEFT | SK_LIST_ENTRY_EDGE_RIGHT | EDGE_UPPER;
constexpr uint32_t PLACE_FILL = 96, PLACE_ICON = 134, PLACE_TAG = 152, PLACE_STAT = 138,
                   PLACE_NAME = 148;
constexpr float STAT_WIDTH = 35;
// Tool tip placements: below the row towards the screen's centre, or rising from a tile.
constexpr uint32_t TIP_ROW_RIGHT_ANCHOR = 3, TIP_ROW_RIGHT = 12;
constexpr uint32_t TIP_ROW_LEFT_ANCHOR = 5, TIP_ROW_LEFT = 10;
constexpr uint32_t TIP_TILE_ANCHOR = 12, TIP_TILE = 3;

class SkillListEntry : public CtlInstance {
public:
    void OnCreate(uintptr_t param) {
        const auto* entry = reinterpret_cast<const GmCtlSkillListEntry*>(param);
        ASSERTMSG(entry && entry->skill, "entry.skillId");
        ASSERTMSG(entry->skill < SKILLS, "skillId < SKILLS");
        m_skill = entry->skill;
        m_flags = entry->flags;
        // OnDecoded announces the name only for a result whose value is 0, the value asked for
        // here.
        DecodeName(0);
        SetTip();
        FrameRegisterMsg(m_frameId, FRAME_MSG_FONT_SET);
    }
    void OnDestroy() { CloseDrag(); }
    // Before a view is set the entry asks for no space at all; a row takes the full width offered
    // at a fixed height.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        FramePoint size = {0, 0};
        if (m_view == GM_CTL_SKILL_LIST_VIEW_LARGE)
            size = {GM_CTL_SKILL_LIST_LARGE_TILE, GM_CTL_SKILL_LIST_LARGE_TILE};
        else if (m_view == GM_CTL_SKILL_LIST_VIEW_SMALL)
            size = {GM_CTL_SKILL_LIST_SMALL_TILE, GM_CTL_SKILL_LIST_SMALL_TILE};
        else if (m_view == GM_CTL_SKILL_LIST_VIEW_ROWS)
            size = {msg->availWidth, GM_CTL_SKILL_LIST_ROW_HEIGHT};
        *msg->desired = size;
        return true;
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        if (m_view == GM_CTL_SKILL_LIST_VIEW_ROWS)
            LayOutRow(msg->clientWidth, msg->clientHeight);
        else if (m_view < GM_CTL_SKILL_LIST_VIEW_ROWS)
            LayOutTile(msg->clientWidth, msg->clientHeight);
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
        switch (hdr->msgId) {
        case GM_CTL_SKILL_LIST_ENTRY_MSG_SHOW_UNSELECTED:
            ShowSelected(0);
            return true;
        case GM_CTL_SKILL_LIST_ENTRY_MSG_SHOW_SELECTED:
            // Compact lists ignore the selected mark, yet the unselected message above is carried
            // out whatever the style, so a mark can still be removed.
            if (!FrameTestStyles(m_frameId, GM_CTL_SKILL_LIST_STYLE_COMPACT))
                ShowSelected(1);
            return true;
        case GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME:
            ASSERTMSG(out, "name");
            *static_cast<std::u16string*>(out) = m_name;
            return true;
        case GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY:
            ASSERTMSG(out, "entry");
            *static_cast<GmCtlSkillListEntry*>(out) = {m_skill, m_flags};
            return true;
        case GM_CTL_SKILL_LIST_ENTRY_MSG_SET_AGENT:
            if (m_agent != uint32_t(value)) {
                m_agent = uint32_t(value);
                SetTip();
            }
            return true;
        case GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW:
            if (m_view != uint32_t(value))
                SetView(uint32_t(value));
            return true;
        case FRAME_MSG_DECODED_TEXT:
            OnDecoded(arg);
            return true;
        case FRAME_MSG_FONT_SET:
            DecodeName(uint32_t(value));
            return false;
        case FRAME_MSG_HOVER:
            // Tiles have no selection frame and show hover on the icon; rows use the selection
            // frame.
            if (m_view < GM_CTL_SKILL_LIST_VIEW_ROWS)
                Child(GM_CTL_SKILL_LIST_ENTRY_ICON, GM_CTL_SKILL_IMAGE_MSG_SET_HOVER, value);
            else if (m_view == GM_CTL_SKILL_LIST_VIEW_ROWS)
                Child(GM_CTL_SKILL_LIST_ENTRY_SELECTION, GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED,
                      value);
            return false;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
            // Press may end with this frame destroyed, so nothing after it touches a member.
            if (mouse && mouse->button == 0)
                Press(mouse->button);
            return false;
        }
        case FRAME_MSG_DRAG_END:
            CloseDrag();
            return false;
        case FRAME_MSG_AFTER_LAYOUT:
            // The row's place on screen may have changed, and the tip's side depends on it.
            PlaceTip();
            return false;
        default:
            return false;
        }
    }

private:
    const ConstSkillRow& Row() const { return *ConstSkillGet(m_skill); }
    // A child the current view did not build is skipped silently, so callers need not check for
    // it.
    void Child(uint32_t code, uint32_t msg, uintptr_t value) {
        if (uint32_t child = FrameGetChild(m_frameId, code))
            FrameSendMsg(child, msg, Value(value), nullptr);
    }
    void DecodeName(uint32_t value) {
        FrameDecodeText(m_frameId, TextEncode(Row().words[CONST_SKILL_WORD_NAME]), value);
    }
    void SetTip() { GmCtlSkillServicesGet().setAgentSkillTip(m_frameId, m_skill, m_agent); }
    bool Tagged() const { return m_flags & GM_CTL_SKILL_LIST_ENTRY_TAGS; }
    bool Unavailable() const { return m_flags & GM_CTL_SKILL_LIST_ENTRY_UNAVAILABLE; }
    // Falls back to tag 904 when the 903 flag is clear, so the result has a meaning only where
    // Tagged() holds, which both callers test first.
    uint32_t TagText() const {
        return (m_flags & GM_CTL_SKILL_LIST_ENTRY_TAG_903) ? GM_CTL_SKILL_LIST_TEXT_TAG_903
                                                           : GM_CTL_SKILL_LIST_TEXT_TAG_904;
    }
    void ShowSelected(uintptr_t on) {
        if (m_view < GM_CTL_SKILL_LIST_VIEW_ROWS)
            Child(GM_CTL_SKILL_LIST_ENTRY_ICON, GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, on);
        else if (m_view == GM_CTL_SKILL_LIST_VIEW_ROWS)
            Child(GM_CTL_SKILL_LIST_ENTRY_SELECTION, GM_CTL_SELECTION_MSG_SET_ACTIVE, on);
    }
    void OnDecoded(const void* arg) {
        const struct Decoded {
            uint32_t value;
            const char16_t* text;
        }* decoded = static_cast<const Decoded*>(arg);
        // Stored before the notification, so a listener that answers it with a name request gets
        // the new name. A missing text becomes an empty string.
        m_name = decoded && decoded->text ? decoded->text : u"";
        if (m_view == GM_CTL_SKILL_LIST_VIEW_ROWS)
            SetName();
        if (decoded && decoded->value == 0)
            FrameNotify(m_frameId, GM_CTL_SKILL_LIST_ENTRY_NOTIFY_NAMED, 0, 0);
    }
    // Takes a frame id instead of looking up the child, because Press uses it for the drag frame
    // as well. Two separate sources feed the two looks: the services decide unavailable, the
    // entry's own flag decides desaturated.
    void SetIcon(uint32_t icon) {
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE,
                     Value(GmCtlSkillServicesGet().isAvailable(m_skill) ? 0 : 1), nullptr);
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, Value(Unavailable() ? 1 : 0),
                     nullptr);
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, Value(m_skill), nullptr);
    }
    uint32_t MakeIcon() {
        const uint32_t icon = FrameCreate(m_frameId, 0, GM_CTL_SKILL_LIST_ENTRY_ICON,
                                          GmCtlSkillImageProc, 0, nullptr);
        FrameSetMouseFlags(icon, 0, ~0u);
        return icon;
    }
    void SetView(uint32_t view) {
        if (view > VIEW_NONE)
            FATAL("No valid case for switch variable 'm_viewMode'");
        m_view = view;
        // Rows and tiles share the icon's child code, so the old children must go before new ones
        // are made; highlights set on them go too.
        FrameDestroyChildren(m_frameId);
        if (view < GM_CTL_SKILL_LIST_VIEW_ROWS)
            SetIcon(MakeIcon());
        else if (view == GM_CTL_SKILL_LIST_VIEW_ROWS)
            MakeRow();
        PlaceTip();
        FrameInvalidateLayout(m_frameId);
    }
    void MakeRow() {
        const uint32_t icon = MakeIcon();
        const uint32_t selection = FrameCreate(m_frameId, 0, GM_CTL_SKILL_LIST_ENTRY_SELECTION,
                                               GmCtlSelectionProc, 0, nullptr);
        FrameSetDepth(selection, -1);
        const uint32_t name = FrameCreate(m_frameId, SK_LIST_ENTRY_NAME_STYLE,
                                          GM_CTL_SKILL_LIST_ENTRY_NAME, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(name, SK_LIST_ENTRY_NAME_TEXT_STYLE);
        const uint32_t skillFlags = Row().words[CONST_SKILL_WORD_FLAGS];
        const uint32_t colour = (skillFlags & SKILL_FLAG_25) ? GM_CTL_SKILL_LIST_COLOR_FLAG25
                                : (skillFlags & CONST_SKILL_FLAG_ELITE)
                                    ? GM_CTL_SKILL_LIST_COLOR_ELITE
                                    : 0;
        if (colour)
            CtlTextSetColor(name, &colour);
        // A tagged entry shows its tag in one of two places: an unavailable one gets a separate
        // text here instead of the stat columns, while an available one keeps the columns and
        // SetName puts the tag into the name.
        if (Tagged() && Unavailable()) {
            const uint32_t tag = FrameCreate(m_frameId, SK_LIST_ENTRY_TAG_STYLE,
                                             GM_CTL_SKILL_LIST_ENTRY_TAG, CtlTextProc, 0, nullptr);
            FrameSetTextStyle(tag, SK_LIST_ENTRY_TAG_TEXT_STYLE);
            CtlTextSetText(tag, TextEncode(TagText()));
        } else {
            MakeStats();
        }
        // Fills in a name decoded before this row existed; if it is still empty, OnDecoded calls
        // SetName again later.
        SetName();
        SetIcon(icon);
    }
    void Stat(uint32_t code, uint32_t kind) {
        // Passed by address from this stack frame, so the child has to take what it needs while
        // being created.
        const GmCtlSkillStatCreate create = {m_skill, kind};
        FrameCreate(m_frameId, 0, code, GmCtlSkillStatProc, reinterpret_cast<uintptr_t>(&create),
                    nullptr);
    }
    void MakeStats() {
        const GmCtlSkillStatColumns columns = GmCtlSkillStatGetColumns(m_skill);
        const std::pair<uint32_t, uint32_t> stats[] = {
            {GM_CTL_SKILL_LIST_ENTRY_STAT_COST, columns.cost},
            {GM_CTL_SKILL_LIST_ENTRY_STAT_CAST, columns.cast},
            {GM_CTL_SKILL_LIST_ENTRY_STAT_RECHARGE, columns.recharge},
            {GM_CTL_SKILL_LIST_ENTRY_STAT_EXTRA, columns.extra}};
        for (const auto& [code, kind] : stats)
            if (kind != GM_CTL_SKILL_STAT_NONE)
                Stat(code, kind);
    }
    void SetName() {
        const uint32_t name = FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_ENTRY_NAME);
        if (!name)
            return;
        if (Tagged() && !Unavailable()) {
            const std::u16string tag = TextEncode(TagText());
            CtlTextSetText(name,
                           TextEncodeParams(GM_CTL_SKILL_LIST_TEXT_TAGGED_NAME, TEXT_PARAM_STR1,
                                            m_name.c_str(), TEXT_PARAM_CODED1, tag.c_str(), 0));
        } else {
            CtlTextSetText(name, TextEncodeParams(GM_CTL_SKILL_LIST_TEXT_LITERAL, TEXT_PARAM_STR1,
                                                  m_name.c_str(), 0));
        }
    }
    void LayOutTile(float w, float h) {
        FrameRectF margins = {0, 0, w, h};
        // Leaves 2 on each side: a 40 by 40 tile gives the icon 36 by 36.
        FrameMarginsInset(2, EDGES_ALL, &margins);
        if (uint32_t icon = FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_ENTRY_ICON))
            FramePlaceInMargins(icon, PLACE_FILL, &margins, nullptr);
    }
    // Each step insets the shared margins, so what is placed later gets only what is left, and the
    // order of the steps is the layout: selection, icon, tag or stats, name.
    void LayOutRow(float w, float h) {
        FrameRectF margins = {0, 0, w, h};
        FrameMarginsInset(1, EDGE_LOWER, &margins);
        if (uint32_t selection = FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_ENTRY_SELECTION))
            FramePlaceInMargins(selection, PLACE_FILL, &margins, nullptr);
        FrameMarginsInset(1, SK_LIST_ENTRY_EDGE_LEFT, &margins);
        // For a client height of 24 the margins are 23 high after the lower inset, so the square
        // is 21; a height below 3 would go negative and is held at 0.
        const float side = std::max(0.0f, margins.y2 - margins.y1 - 2);
        FrameMarginsParams square = {9, side, side, 0, 0, 0, 0};
        if (uint32_t icon = FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_ENTRY_ICON))
            FramePlaceInMargins(icon, PLACE_ICON, &margins, &square);
        FrameMarginsInset(2, SK_LIST_ENTRY_EDGE_RIGHT, &margins);
        if (uint32_t tag = FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_ENTRY_TAG)) {
            FrameMarginsInset(8, EDGE_UPPER, &margins);
            FramePlaceInMargins(tag, PLACE_TAG, &margins, nullptr);
        } else {
            // Runs from the right edge inwards. A missing recharge, cast or cost still takes up
            // 35, so a skill with neither recharge nor cast has its cost 70 further in, where it
            // stands for other skills; a missing extra leaves its space to the name.
            for (uint32_t code :
                 {GM_CTL_SKILL_LIST_ENTRY_STAT_RECHARGE, GM_CTL_SKILL_LIST_ENTRY_STAT_CAST,
                  GM_CTL_SKILL_LIST_ENTRY_STAT_COST, GM_CTL_SKILL_LIST_ENTRY_STAT_EXTRA}) {
                FrameMarginsParams column = {4, STAT_WIDTH, 0, 0, 0, 0, 0};
                if (uint32_t stat = FrameGetChild(m_frameId, code))
                    FramePlaceInMargins(stat, PLACE_STAT, &margins, &column);
                else if (code != GM_CTL_SKILL_LIST_ENTRY_STAT_EXTRA)
                    FrameMarginsInset(STAT_WIDTH, SK_LIST_ENTRY_EDGE_RIGHT,
                                      &margins); // the columns line up
            }
        }
        FrameMarginsInset(3, SK_LIST_ENTRY_EDGE_LEFT, &margins);
        FrameMarginsInset(5, SK_LIST_ENTRY_EDGE_RIGHT, &margins);
        FrameMarginsInset(8, EDGE_UPPER, &margins);
        if (uint32_t name = FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_ENTRY_NAME))
            FramePlaceInMargins(name, PLACE_NAME, &margins, nullptr);
    }
    // Compares the row's centre with the middle of the screen: on a screen 1000 wide, a row from
    // 600 to 900 has its centre at 750 and takes the right placement. Tiles use one placement
    // wherever they are.
    void PlaceTip() {
        if (m_view == GM_CTL_SKILL_LIST_VIEW_ROWS) {
            const FrameRectF rect = FrameGetScreenRect(m_frameId);
            const bool right = (rect.x1 + rect.x2) / 2 > FrameGetScreenSize().x / 2;
            FrameSetTooltipPlacement(m_frameId, right ? TIP_ROW_RIGHT_ANCHOR : TIP_ROW_LEFT_ANCHOR,
                                     right ? TIP_ROW_RIGHT : TIP_ROW_LEFT, {0, 0});
        } else if (m_view < GM_CTL_SKILL_LIST_VIEW_ROWS) {
            FrameSetTooltipPlacement(m_frameId, TIP_TILE_ANCHOR, TIP_TILE, {0, 0});
        }
    }
    // Each notification may lead the receiver to destroy this frame, and the object with it. The
    // id is therefore copied first and checked after each call before any member is read again.
    void Press(uint32_t button) {
        const uint32_t frame = m_frameId;
        FrameNotify(frame, GM_CTL_SKILL_LIST_ENTRY_NOTIFY_PRESS, 0, 0);
        if (!FrameIsValid(frame))
            return;
        uint32_t allowed = 0;
        FrameNotify(frame, GM_CTL_SKILL_LIST_ENTRY_NOTIFY_CAN_DRAG, 0,
                    reinterpret_cast<uintptr_t>(&allowed));
        if (!FrameIsValid(frame) || !allowed)
            return;
        // The default size stands unless a listener writes another through the pointer; the icon
        // is then held at its centre.
        FramePoint size = {GM_CTL_SKILL_LIST_DRAG_SIZE, GM_CTL_SKILL_LIST_DRAG_SIZE};
        FrameNotify(frame, GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_SIZE, 0,
                    reinterpret_cast<uintptr_t>(&size));
        if (!FrameIsValid(frame))
            return;
        if (const uint32_t drag =
                FrameCreateDragFrame(0, GmCtlSkillImageProc, 0, size, {size.x / 2, size.y / 2}))
            SetIcon(drag);
        // Set before the drag starts, so that an end message arriving from within that call would
        // still clean up.
        m_dragging = true;
        const uint32_t data[3] = {m_skill, m_agent, GM_CTL_SKILL_DRAG_NOT_FROM_BAR};
        FrameDragStart(frame, button, 0, MOUSE_OP_DRAG_SKILL, data, sizeof data);
    }
    // Reached from both the end of a drag and the destruction of the entry, so the flag makes a
    // second call do nothing. It also keeps an entry that is not dragging from destroying a drag
    // frame it did not create, as the call names no frame.
    void CloseDrag() {
        if (!m_dragging)
            return;
        m_dragging = false;
        FrameDestroyDragFrame();
    }

    uint32_t m_skill = 0;
    uint32_t m_flags = 0;
    uint32_t m_agent = 0;
    std::u16string m_name;
    uint32_t m_view = VIEW_NONE;
    bool m_dragging = false;
};

} // namespace

uint32_t GmCtlSkillListEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<SkillListEntry>(hdr, arg, out);
}
