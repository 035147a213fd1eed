// The score boxes of a mission: a container that arranges up to six boxes around the screen
// edge it sits nearest to, and the boxes, each an icon tinted in a team colour, a title or a
// running clock, and a value line. The mission client keeps the definitions; a box keeps only
// what it needs to tell a change (its title text, its last clock second).
#include <algorithm>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "hv/const/constcolor.h"
#include "hv/const/consttime.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/compass/compassquesteffect.h"
#include "hv/ui/game/score/scoreapi.h"

namespace {

// Shows the mission's scores as small boxes in a container that turns its arrangement to suit its
// position on the screen. Score messages reach the container, which creates, updates or destroys
// the child whose code is the score's id; the box then adds or drops its own children to match the
// record. Position flags are worked out after a layout and, when they change, cause another one
// that uses them. All boxes draw their icons from one image list, loaded when the box class starts
// and released when it shuts down, so no box may outlive the class.
constexpr uint32_t ROOT = 0;
constexpr uint32_t BOXES = 6; // the arrangement has places for boxes 0-5
constexpr uint32_t BOX_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr float BOX_WIDTH = 150;
constexpr float BOX_HEIGHT = 100;
constexpr float BOX_GAP = 8;
// Both sizes hold a line of three boxes and a second line behind it, with gaps of 8. Tall is 2 *
// 150 + 8 = 308 by 3 * 100 + 2 * 8 = 316; wide is 3 * 150 + 2 * 8 = 466 by 2 * 100 + 8 = 208. A
// change to a box dimension or the gap has to be carried over here.
constexpr FramePoint TALL_SIZE = {308, 316};
constexpr FramePoint WIDE_SIZE = {466, 208};

constexpr uint32_t ICON_ART = 332780;
// At 52 by 52 the art has room for 9 icons across (468 of 512) and 2 down (104 of 128), which
// makes the 18 of ICONS.
constexpr FrameDimsU ICON_ART_DIMS = {512, 128};
constexpr FrameDimsU ICON_DIMS = {52, 52};
constexpr uint32_t ICONS = 18;
constexpr float ICON = 52;
constexpr uint32_t ICON_TEX_OP = 7;
constexpr uint32_t ICON_LAYER_FLAGS = 18;
constexpr uint32_t ICON_MATERIAL_FLAGS = 992;

constexpr uint32_t BOX_FLASH_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t ICON_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t CLOCK_STYLE = 0x80300;
constexpr uint32_t TITLE_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t VALUE_STYLE = 0x4300;
constexpr uint32_t TEXT_STYLE_PLAIN = 8;
constexpr uint32_t TEXT_STYLE_TITLE = 10;
constexpr uint32_t BOX_TEXT_FLAGS = 8;
constexpr uint32_t CLOCK_TIMER = 0;
// Half a second, so that a new clock second shows at most about that late; OnTimer sends text only
// when the second has changed.
constexpr float CLOCK_SECONDS = 0.5f;
constexpr float VALUE_GAP = 4;
constexpr float UNBOUNDED = 100000;

// Margins placement: the value line across the top, a lone text or icon centred at the top,
// a text beside an icon from the left.
constexpr uint32_t PLACE_TOP_FULL =
    FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT;
constexpr uint32_t PLACE_TOP_CENTRE = 0x112;
constexpr uint32_t PLACE_TOP_LEFT_ROW = 0x94;
constexpr uint32_t EDGE_TOP = FRAME_MARGINS_UPPER;
constexpr uint32_t EDGE_LEFT = FRAME_MARGINS_LEFT;

// One list shared by all boxes. The reference lets ScoreBoxProc assign and clear it at class start
// and shutdown; in between, SetIcon only reads it.
HFrameImageList& IconList() {
    static HFrameImageList s_iconImageList = nullptr;
    return s_iconImageList;
}

// A missing child is fine, so the setters can call this whenever a part is not wanted.
void DestroyChild(uint32_t parent, uint32_t code) {
    if (const uint32_t child = FrameGetChild(parent, code))
        FrameDestroy(child);
}

uint32_t MakeText(uint32_t parent, uint32_t code, uint32_t style, uint32_t textStyle) {
    const uint32_t text = FrameCreate(parent, style, code, CtlTextProc, 0, nullptr);
    FrameSetTextStyle(text, textStyle);
    FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS, Value(BOX_TEXT_FLAGS), nullptr);
    return text;
}

// The strip has art for icons 0-10, 14, 16 and 17 only.
bool IconShown(uint32_t icon) {
    // The upper bound also rejects SCORE_BOX_NO_ICON, which is 18. SetIcon tests this before it
    // uses the number as an index into the image list.
    return icon <= 17 && icon != 11 && icon != 12 && icon != 13 && icon != 15;
}

// ---- The container.

class ScoreBoxList : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        (void)msg;
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // Boxes come only from these messages; nothing here asks the mission client for scores
        // that were set earlier.
        FrameRegisterMsg(m_frameId, UI_MSG_MISSION_SCORE);
        FrameRegisterMsg(m_frameId, UI_MSG_MISSION_SCORE_REMOVED);
    }
    void OnAfterLayout(const FrameAfterLayoutMsg* msg) override {
        // The position on the screen is known only once the layout is done, so the flags are found
        // here and not in OnLayout. In a root of 1000 by 800, a container of 308 by 316 centred at
        // (900, 300) gets right, lower and tall, 1 + 2 + 4 = 7.
        const FramePoint centre = FrameMapPoint(m_frameId, {msg->width / 2, msg->height / 2}, ROOT);
        FramePoint root = {0, 0};
        FrameGetRootSize(&root);
        uint32_t placement = 0;
        if (centre.x > root.x / 2)
            placement |= SCORE_BOX_LIST_RIGHT;
        // y grows upward, so a centre below half the root's height is in the lower half of the
        // screen.
        if (centre.y < root.y / 2)
            placement |= SCORE_BOX_LIST_LOWER;
        if (msg->width < msg->height)
            placement |= SCORE_BOX_LIST_TALL;
        // Without this test each layout would ask for another one and the passes would not end.
        if (placement != m_placement) {
            m_placement = placement;
            FrameInvalidateLayout(m_frameId);
        }
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        Arrange(msg->clientWidth, msg->clientHeight);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = msg->availWidth < msg->availHeight ? TALL_SIZE : WIDE_SIZE;
    }

    void OnScore(const MissionCliScoreMsg* msg) {
        // A box that exists is updated and may flash; a new one is created from the same message
        // and does not, since its OnCreate passes false for the highlight.
        if (const uint32_t box = FrameGetChild(m_frameId, msg->id)) {
            FrameSendMsg(box, SCORE_BOX_MSG_SET, msg, nullptr);
            return;
        }
        // Arrange visits only ids 0 to 5, so a box with a higher id would exist without ever
        // getting a rectangle.
        if (msg->id >= BOXES) {
            LogMsgA(2, "Score box %u: no place for it; not shown", msg->id);
            return;
        }
        FrameCreate(m_frameId, BOX_STYLE, msg->id, ScoreBoxProc, reinterpret_cast<uintptr_t>(msg),
                    nullptr);
    }
    void OnRemoved(uint32_t id) {
        if (id < BOXES)
            DestroyChild(m_frameId, id);
    }
    uint32_t Placement() const { return m_placement; }

private:
    // main runs along the line of boxes, cross away from the screen edge. Places 0, 1 and 2 form
    // the line at the edge with 0 in the middle, place 3 lies behind 0, and 4 and 5 are a pair
    // around the middle of the first line, overlapping the places of 0 to 2.
    void Arrange(float width, float height) {
        const bool tall = m_placement & SCORE_BOX_LIST_TALL;
        const float cell = tall ? BOX_HEIGHT : BOX_WIDTH;
        const float length = tall ? height : width;
        float start, step, gap;
        if (tall) {
            const bool right = m_placement & SCORE_BOX_LIST_RIGHT;
            // With a width of 308 on the right, start is 158 and place 3 goes to 158 - 150 - 8 =
            // 0; on the left the two are 0 and 158.
            start = right ? width - BOX_WIDTH : 0;
            step = right ? -BOX_WIDTH : BOX_WIDTH;
            gap = right ? -BOX_GAP : BOX_GAP;
        } else {
            const bool lower = m_placement & SCORE_BOX_LIST_LOWER;
            // The lower edge is y 0. In the upper half a height of 208 puts the first line at 108
            // and place 3 below it at 108 - 100 - 8 = 0.
            start = lower ? 0 : height - BOX_HEIGHT;
            step = lower ? BOX_HEIGHT : -BOX_HEIGHT;
            gap = lower ? BOX_GAP : -BOX_GAP;
        }
        const float mid = length / 2;
        // For a wide container of 466, mid is 233 and the places start at 158, 0, 316, 158, 79 and
        // 237. The 4 in the last two is half of BOX_GAP, so the pair also stands 8 apart.
        const float main[BOXES] = {mid - 0.5f * cell,
                                   mid - 1.5f * cell - BOX_GAP,
                                   mid + 0.5f * cell + BOX_GAP,
                                   mid - 0.5f * cell,
                                   mid - cell - 4,
                                   mid + 4};
        for (uint32_t id = 0; id < BOXES; ++id) {
            const uint32_t box = FrameGetChild(m_frameId, id);
            if (!box)
                continue;
            const float cross = id == 3 ? start + step + gap : start;
            const FramePoint cellAt =
                tall ? FramePoint{cross, main[id]} : FramePoint{main[id], cross};
            const float h = std::min(FrameMeasure(box, {BOX_WIDTH, BOX_HEIGHT}).y, BOX_HEIGHT);
            // A box lower than its cell hangs from the cell's upper edge: at a height of 60 it is
            // raised by 40. The min above keeps a taller one from leaving the cell.
            FrameSetRect(box, {cellAt.x, cellAt.y + BOX_HEIGHT - h}, {BOX_WIDTH, h});
        }
    }

    uint32_t m_placement = 0;
};

// ---- One box.

class ScoreBox : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* score = reinterpret_cast<const MissionCliScoreMsg*>(msg->createParam);
        ASSERTMSG(score && score->record, "create.data");
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        Set(*score, false);
    }
    void OnTimer(const FrameMsgTimer* msg) override {
        if (msg->code != CLOCK_TIMER)
            return;
        // The client's time is in milliseconds; whole seconds are compared so that two ticks
        // within one second send no text.
        const uint32_t seconds = MissionCliScoreBoxGetTime(m_id) / 1000;
        if (seconds != m_seconds) {
            m_seconds = seconds;
            if (const uint32_t clock = FrameGetChild(m_frameId, SCORE_BOX_CLOCK))
                FrameSendMsg(clock, CTLTEXT_MSG_SET_TEXT, ConstTimeEncodeDuration(seconds),
                             nullptr);
        }
        // Each tick arms the next one, so the clock runs until SetClock kills the timer.
        FrameSetTimer(m_frameId, CLOCK_TIMER, CLOCK_SECONDS);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        Layout(msg->clientWidth, msg->clientHeight);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = Measure(msg->availWidth, msg->availHeight);
    }

    void Set(const MissionCliScoreMsg& score, bool highlight) {
        const MissionCliScoreRecord& record = *score.record;
        // The id has to be stored before SetClock, which asks the client for the time of m_id.
        m_id = score.id;
        SetPanel(record.flags & SCORE_BOX_FLAG_PANEL);
        SetClock(record.flags & SCORE_BOX_FLAG_CLOCK);
        SetTitle(record, highlight);
        SetIcon(record.values[1], record.values[2]);
        SetValue(record.text1, record.value);
    }

private:
    void SetPanel(bool wanted) {
        // Adding the class again while it is on would overwrite m_panelClass and lose the value
        // needed to remove the first one.
        if (wanted == m_panel)
            return;
        if (wanted)
            m_panelClass = FrameAddClass(m_frameId, UiCtlTipProc, 0);
        else
            FrameRemoveClass(m_frameId, m_panelClass);
        m_panel = wanted;
        FrameInvalidateLayout(m_frameId);
    }
    void SetClock(bool wanted) {
        // Killed in both cases: a record without a clock must leave no timer behind, and one with
        // a clock starts a fresh interval below.
        FrameKillTimer(m_frameId, CLOCK_TIMER);
        if (!wanted) {
            DestroyChild(m_frameId, SCORE_BOX_CLOCK);
            return;
        }
        uint32_t clock = FrameGetChild(m_frameId, SCORE_BOX_CLOCK);
        if (!clock)
            clock = MakeText(m_frameId, SCORE_BOX_CLOCK, CLOCK_STYLE, TEXT_STYLE_PLAIN);
        m_seconds = MissionCliScoreBoxGetTime(m_id) / 1000;
        FrameSendMsg(clock, CTLTEXT_MSG_SET_TEXT, ConstTimeEncodeDuration(m_seconds), nullptr);
        FrameSetTimer(m_frameId, CLOCK_TIMER, CLOCK_SECONDS);
    }
    void SetTitle(const MissionCliScoreRecord& record, bool highlight) {
        if (!record.text2 || !*record.text2) {
            DestroyChild(m_frameId, SCORE_BOX_TITLE);
            return;
        }
        // A title that has to be created counts as changed, so a box that gains its first title
        // through an update flashes.
        bool changed = true;
        uint32_t title = FrameGetChild(m_frameId, SCORE_BOX_TITLE);
        if (title) {
            std::u16string shown;
            // The shown text is read back from the control, so this has to come before the new
            // text is set. A repeated message with the same title refreshes colour and style
            // without a flash.
            FrameSendMsg(title, CTLTEXT_MSG_GET_CODED, nullptr, &shown);
            changed = shown != record.text2;
        } else {
            title = FrameCreate(m_frameId, TITLE_STYLE, SCORE_BOX_TITLE, CtlTextProc, 0, nullptr);
            FrameSendMsg(title, CTLTEXT_MSG_SET_FLAGS, Value(BOX_TEXT_FLAGS), nullptr);
        }
        FrameSendMsg(title, CTLTEXT_MSG_SET_TEXT, record.text2, nullptr);
        FrameSendMsg(title, CTLTEXT_MSG_SET_COLOR, &record.values[0], nullptr);
        FrameSetTextStyle(title, record.flags & SCORE_BOX_FLAG_TITLE_STYLE ? TEXT_STYLE_TITLE : 0);
        if (!highlight || !changed)
            return;
        // The flash has a fixed child code, so an earlier one has to go before a new one can
        // start.
        DestroyChild(m_frameId, SCORE_BOX_FLASH);
        // Twice the font height, cut to a whole number: a height of 15.3 gives 30.6 and so 30.
        const float diameter = float(uint32_t(2 * FrameGetFontHeight(title)));
        const uint32_t flash =
            FrameCreate(m_frameId, BOX_FLASH_STYLE, SCORE_BOX_FLASH, GmCompassQuestEffectProc,
                        reinterpret_cast<uintptr_t>(&diameter), nullptr);
        FrameSetDepth(flash, 1);
    }
    void SetIcon(uint32_t icon, uint32_t teamColor) {
        if (!IconShown(icon)) {
            DestroyChild(m_frameId, SCORE_BOX_ICON);
            return;
        }
        uint32_t image = FrameGetChild(m_frameId, SCORE_BOX_ICON);
        if (!image)
            image = FrameCreate(m_frameId, ICON_STYLE, SCORE_BOX_ICON, CtlImageProc, 0, nullptr);
        FramePoint texSize = {0, 0}, texPos = {0, 0};
        HandleRec* texture = FrameImageListExtractImage(IconList(), icon, &texSize, &texPos);
        if (!texture)
            return; // the strip did not load: the box keeps its place for the icon
        // Team colour 0 is no team: the table has no tint for it.
        if (teamColor) {
            const ConstColorAdjust* tint = ConstColorGetTeamTint(teamColor);
            GrTextureAdjust(texture, tint->brightness, tint->scale, tint->hue, tint->saturation,
                            tint->value);
        }
        HandleRec* material = GrMaterialCreate(1, &texture, &ICON_TEX_OP, &ICON_LAYER_FLAGS,
                                               nullptr, nullptr, ICON_MATERIAL_FLAGS, 0);
        // The texture handle from the extraction and the material handle are both closed in this
        // method, so a return added between getting and closing them would leak.
        HandleClose(texture);
        const FramePoint natural = {ICON, ICON};
        CtlImageSetImage(image, material, &natural, &texSize, &texPos);
        HandleCloseIfOpen(material);
    }
    void SetValue(const char16_t* text, uint32_t color) {
        // An empty text removes the line rather than blanking it, so that Measure and Layout
        // reserve no height or gap for it.
        if (!text || !*text) {
            DestroyChild(m_frameId, SCORE_BOX_VALUE);
            return;
        }
        uint32_t value = FrameGetChild(m_frameId, SCORE_BOX_VALUE);
        if (!value)
            value = MakeText(m_frameId, SCORE_BOX_VALUE, VALUE_STYLE, TEXT_STYLE_PLAIN);
        FrameSendMsg(value, CTLTEXT_MSG_SET_TEXT, text, nullptr);
        FrameSendMsg(value, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    }

    // The title, or the clock when there is none (the flash follows only a title).
    uint32_t RowText(bool* isTitle) const {
        const uint32_t title = FrameGetChild(m_frameId, SCORE_BOX_TITLE);
        *isTitle = title != 0;
        return title ? title : FrameGetChild(m_frameId, SCORE_BOX_CLOCK);
    }

    void Layout(float width, float height) {
        FrameRectF margins = {0, 0, width, height};
        if (const uint32_t value = FrameGetChild(m_frameId, SCORE_BOX_VALUE)) {
            // Each placement takes its space out of margins, so the order matters: the value line
            // claims the top first, then the gap, and the text and icon share what is left.
            FramePlaceInMargins(value, PLACE_TOP_FULL, &margins, nullptr);
            FrameMarginsInset(VALUE_GAP, EDGE_TOP, &margins);
        }
        bool isTitle = false;
        const uint32_t text = RowText(&isTitle);
        const uint32_t icon = FrameGetChild(m_frameId, SCORE_BOX_ICON);
        const uint32_t flash = FrameGetChild(m_frameId, SCORE_BOX_FLASH);
        if (!text) {
            if (icon)
                PlaceFixed(icon, PLACE_TOP_CENTRE, &margins, {ICON, ICON});
            return;
        }
        if (!icon) {
            FramePlaceInMargins(text, PLACE_TOP_CENTRE, &margins, nullptr);
            if (isTitle && flash)
                FollowText(flash, text);
            return;
        }
        // Without a panel the text may run wider than the box, so it is measured as if there were
        // no limit; with one, text and icon have to fit inside together.
        const float avail = m_panel ? width - ICON : UNBOUNDED;
        const FramePoint size = FrameMeasure(text, {avail, margins.y2 - margins.y1});
        // In a box 150 wide, a text of 60 starts at 45 without a panel, so the text alone is
        // centred and the icon stands beside it. With a panel the start is 45 - 26 = 19, which
        // centres text and icon as a group of 112.
        float inset = (width - margins.x1 - size.x) / 2;
        if (m_panel)
            inset -= ICON / 2;
        FrameRectF row = margins;
        // A text wider than the box gives a negative inset, for 200 in 150 it is -25; the max
        // starts it at the left edge instead.
        FrameMarginsInset(std::max(inset, 0.0f), EDGE_LEFT, &row);
        PlaceFixed(text, PLACE_TOP_LEFT_ROW, &row, size);
        if (isTitle && flash)
            FollowText(flash, text);
        PlaceFixed(icon, PLACE_TOP_LEFT_ROW, &row, {ICON, ICON});
    }
    FramePoint Measure(float width, float height) const {
        FramePoint desired = {0, 0};
        if (const uint32_t value = FrameGetChild(m_frameId, SCORE_BOX_VALUE)) {
            const FramePoint size = FrameMeasure(value, {width, height});
            // The gap belongs to the value line here as in Layout. A value 20 high above an icon
            // and a text 16 high needs 20 + 4 + 52 = 76.
            desired = {size.x, size.y + VALUE_GAP};
        }
        bool isTitle = false;
        const uint32_t text = RowText(&isTitle);
        const bool icon = FrameGetChild(m_frameId, SCORE_BOX_ICON) != 0;
        const float room = std::max(height - desired.y, 0.0f);
        if (text && icon) {
            const FramePoint size = FrameMeasure(text, {std::max(width - ICON, 0.0f), room});
            desired.x = std::max(desired.x, size.x + ICON);
            desired.y += std::max(size.y, ICON);
        } else if (text) {
            const FramePoint size = FrameMeasure(text, {width, room});
            desired.x = std::max(desired.x, size.x);
            desired.y += size.y;
        } else if (icon) {
            desired.x = std::max(desired.x, ICON);
            desired.y += ICON;
        }
        return desired;
    }
    static void PlaceFixed(uint32_t child, uint32_t flags, FrameRectF* margins, FramePoint size) {
        FrameMarginsParams params = {1 | 8, size.x, size.y, 0, 0, 0, 0};
        FramePlaceInMargins(child, flags, margins, &params);
    }
    // Copies the text's placement as it is now, so it must run after the text has been placed, and
    // again in each layout.
    static void FollowText(uint32_t flash, uint32_t text) {
        FramePlacement placement = {};
        FrameGetPlacement(text, &placement);
        FrameSetPlacement(flash, &placement);
    }

    uint32_t m_id = 0;
    bool m_panel = false;
    // Meaningful only while m_panel is true; SetPanel needs it to take the class off again.
    uint32_t m_panelClass = 0;
    uint32_t m_seconds = 0;
};

} // namespace

uint32_t ScoreBoxListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The same number, 70, is SCORE_BOX_MSG_SET in ScoreBoxProc, so the message means this only
    // when sent to the container.
    if (hdr->msgId == SCORE_BOX_LIST_MSG_PLACEMENT) {
        if (hdr->param && *hdr->param && out)
            *static_cast<uint32_t*>(out) =
                static_cast<ScoreBoxList*>(UiCtlInstanceGet(hdr))->Placement();
        return 1;
    }
    const bool own =
        hdr->msgId == UI_MSG_MISSION_SCORE || hdr->msgId == UI_MSG_MISSION_SCORE_REMOVED;
    if (!own)
        return UiCtlInstanceProc<ScoreBoxList>(hdr, arg, out);
    // Score messages are dropped while the frame has no instance, and so is one that comes without
    // data.
    if (!hdr->param || !*hdr->param || !arg)
        return 0;
    auto* list = static_cast<ScoreBoxList*>(UiCtlInstanceGet(hdr));
    if (hdr->msgId == UI_MSG_MISSION_SCORE) {
        const auto* msg = static_cast<const MissionCliScoreMsg*>(arg);
        if (msg->record)
            list->OnScore(msg);
    } else {
        list->OnRemoved(*static_cast<const uint32_t*>(arg));
    }
    return 0;
}

uint32_t ScoreBoxListGetPlacement(uint32_t frameId) {
    // Stays 0, no flags, when the container has no instance to answer with.
    uint32_t placement = 0;
    FrameSendMsg(frameId, SCORE_BOX_LIST_MSG_PLACEMENT, nullptr, &placement);
    return placement;
}

uint32_t ScoreBoxProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        ASSERTMSG(!IconList(), "!s_iconImageList");
        IconList() =
            UiCtlImageListLoad(2, ICON_TEX_OP, 0, ICON_DIMS, ICON_ART_DIMS, ICON_ART, ICONS);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(IconList());
        // Cleared so that the assertion at the next class start holds.
        IconList() = nullptr;
        return 0;
    case SCORE_BOX_MSG_SET:
        if (!hdr->param || !*hdr->param || !arg)
            return 0;
        // A message without a record is ignored but still returns 1; Set reads the record without
        // testing it.
        if (const auto* msg = static_cast<const MissionCliScoreMsg*>(arg); msg->record)
            static_cast<ScoreBox*>(UiCtlInstanceGet(hdr))->Set(*msg, true);
        return 1;
    default:
        return UiCtlInstanceProc<ScoreBox>(hdr, arg, out);
    }
}
