// A result line of a medal page and its tooltip naming the scoring party. The tooltip finds
// its result again in the cache when it opens: a result gone from the cache leaves it empty.
#include <algorithm>
#include <string>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frdraw.h"
#include "engine/text/textapi.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/feat/featapi.h"

namespace {

constexpr uint32_t TEXT_STYLE_LINE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE |
                                     CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t TEXT_COLOR = 0xFFF0F0F0;
constexpr uint32_t TEXT_RANK = 27505;
constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t TEXT_RESULT = 34034;
constexpr float MEDAL_COLUMN = 40;
// Where the part before the score ends at the earliest. Medal and rank lines both reach 44, so
// their scores stand in one column.
constexpr float FIRST_PART_MIN = 44;
constexpr float RANK_WIDTH = 40;
constexpr float SCORE_WIDTH = 90;
constexpr float GAP = 4;
constexpr float MEDAL_LARGE = 32;
constexpr float MEDAL_SMALL = 24;
constexpr uint32_t MIN_HEIGHT_STYLE = 9;
constexpr uint32_t MISSION_TEXT_STYLE = 8;

constexpr uint32_t BAND_COLOR = 0x20FFFFFF;
constexpr float DETAIL_PICTURE_WIDTH = 64;
constexpr float DETAIL_PICTURE_HEIGHT = 96;
constexpr float DETAIL_TEXT_LEFT = 68; // the picture and 4 units
constexpr float DETAIL_COLUMN_MIN = 224;
constexpr float DETAIL_RESULT_GAP = 2;
constexpr float BULLET = 7;
constexpr float BULLET_SPACE = 2;

constexpr uint32_t ENTRY_MEDAL_ART = 0x7E0001; // ids of ours: the medal strips of the content
constexpr uint32_t DETAIL_MEDAL_ART = 0x7E0002;

// One list shared by the result lines. FeatEntryProc fills it at class start and closes it at
// class shutdown; a line only borrows it.
HFrameImageList& EntryMedals() {
    static HFrameImageList s_list = nullptr;
    return s_list;
}

HFrameImageList& DetailMedals() {
    static HFrameImageList s_medalImageList = nullptr;
    return s_medalImageList;
}

uint32_t TextStyleOf(uint32_t rank) {
    return rank == 0 ? 8 : rank < FEAT_ENTRY_MEDALS ? 7 : 0;
}

uint32_t MakeLineText(uint32_t parent, uint32_t code, const char16_t* coded, uint32_t rank) {
    const uint32_t text = FrameCreate(parent, TEXT_STYLE_LINE, code, CtlTextProc, 0, nullptr);
    FrameSendMsg(text, CTLTEXT_MSG_SET_TEXT, coded, nullptr);
    FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &TEXT_COLOR, nullptr);
    FrameSetTextStyle(text, TextStyleOf(rank));
    return text;
}

// A child lower than the row is centred: 32 in a row of 40 starts at 4. A child of 0 is skipped,
// so callers need not test for a missing one.
void PlaceMiddle(uint32_t child, float x, float width, float height, float rowHeight) {
    if (child)
        FrameSetRect(child, {x, (rowHeight - height) / 2}, {width, height});
}

// Keeps only the rank from its entry. The pointer is used during creation alone, so a cache that
// is refilled later cannot leave the line with a stale one.
class FeatEntry : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* entry = reinterpret_cast<const MissionFeatEntry*>(msg->createParam);
        m_rank = entry->index;
        // A line has either a medal or a rank number, and OnLayout and OnMeasure tell which by
        // asking for the child. The rank is also the image index.
        if (m_rank < FEAT_ENTRY_MEDALS) {
            const CtlImageListImage image = {EntryMedals(), m_rank};
            FrameCreate(m_frameId, 0, FEAT_ENTRY_MEDAL, CtlImageListProc,
                        reinterpret_cast<uintptr_t>(&image), nullptr);
        } else {
            const std::u16string rank =
                TextEncodeParams(TEXT_RANK, TEXT_PARAM_NUM1, m_rank + 1, 0u);
            MakeLineText(m_frameId, FEAT_ENTRY_RANK, rank.c_str(), m_rank);
        }
        const std::u16string score =
            TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, entry->value, 0u);
        MakeLineText(m_frameId, FEAT_ENTRY_SCORE, score.c_str(), m_rank);
        MakeLineText(m_frameId, FEAT_ENTRY_NAME, entry->text ? entry->text : u"", m_rank);
        if (entry->value8) {
            // The entry's category, group and index are the feat, medal type and rank. The tooltip
            // gets these three numbers rather than the entry's address, which may no longer hold
            // when it opens.
            const FeatDetailParams params = {entry->category, entry->group, entry->index};
            FrameSetTooltip(m_frameId, 0, FeatDetailProc, &params, sizeof(params));
        }
    }
    void OnNonClientInsets(float* insets) override {
        insets[0] = insets[2] = 20;
        insets[1] = insets[3] = 4;
    }
    void OnAfterLayout(const FrameAfterLayoutMsg* msg) override {
        // The line's centre is compared with half the root's width: with a root 1000 wide, a
        // centre at 600 takes the first placement and one at 500 the second. This is worked out
        // after each layout because the line may have moved.
        const FramePoint centre = FrameMapPoint(m_frameId, {msg->width / 2, msg->height / 2}, 0);
        FramePoint root = {0, 0};
        FrameGetRootSize(&root);
        // The tooltip opens toward the middle of the screen.
        if (centre.x > root.x / 2)
            FrameSetTooltipPlacement(m_frameId, 2, 4, {0, 0});
        else
            FrameSetTooltipPlacement(m_frameId, 4, 2, {0, 0});
    }
    // x runs from left to right over the parts. For rank 3 the number fills 0 to 40, x becomes
    // max(40, 44) = 44, the score starts at 48 and ends at 138, and the name starts at 142. A
    // medal sets x to 44 as well.
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float height = msg->clientHeight;
        float x = 0;
        if (const uint32_t medal = FrameGetChild(m_frameId, FEAT_ENTRY_MEDAL)) {
            const float side = m_rank == 0 ? MEDAL_LARGE : MEDAL_SMALL;
            PlaceMiddle(medal, (MEDAL_COLUMN - side) / 2, side, side, height);
            x = FIRST_PART_MIN;
        }
        if (const uint32_t rank = FrameGetChild(m_frameId, FEAT_ENTRY_RANK)) {
            PlaceMiddle(rank, x, RANK_WIDTH, Measure(rank).y, height);
            x = std::max(x + RANK_WIDTH, FIRST_PART_MIN);
        }
        x += GAP;
        const uint32_t score = FrameGetChild(m_frameId, FEAT_ENTRY_SCORE);
        PlaceMiddle(score, x, SCORE_WIDTH, Measure(score).y, height);
        x += SCORE_WIDTH + GAP;
        const uint32_t name = FrameGetChild(m_frameId, FEAT_ENTRY_NAME);
        // In a client area narrower than 142 the name gets width 0 instead of a negative one.
        PlaceMiddle(name, x, std::max(msg->clientWidth - x, 0.0f), Measure(name).y, height);
    }
    // The width repeats the sums of OnLayout: 44 + 4 + 90 + 4 = 142, plus the name. Change one and
    // the other must follow, or the name no longer gets the width it needs. The height is that of
    // the tallest part, and at least that of MIN_HEIGHT_STYLE.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        float height = FrameTextStyleGetHeight(MIN_HEIGHT_STYLE);
        for (uint32_t code : {FEAT_ENTRY_RANK, FEAT_ENTRY_SCORE, FEAT_ENTRY_NAME})
            height = std::max(height, Measure(FrameGetChild(m_frameId, code)).y);
        if (FrameGetChild(m_frameId, FEAT_ENTRY_MEDAL))
            height = std::max(height, m_rank == 0 ? MEDAL_LARGE : MEDAL_SMALL);
        const float name = Measure(FrameGetChild(m_frameId, FEAT_ENTRY_NAME)).x;
        *msg->desired = {FIRST_PART_MIN + GAP + SCORE_WIDTH + GAP + name, height};
    }

    void OnPaint(const FramePaintMsg* msg) override {
        // Even ranks lie on a translucent white band.
        if (m_rank % 2 != 0 || !(msg->layers & 1))
            return;
        // A null quad leaves the line without its band and the rest of it unaffected.
        HandleRec* band = FrameDrawGetOps()->colorQuad(msg->client, BAND_COLOR, 0);
        if (band)
            FrameAddModels(m_frameId, 1, &band, 0);
    }

private:
    // The generous limit of 10000 lets a text report its natural size. A missing child counts as 0
    // by 0 and so adds nothing to a maximum.
    static FramePoint Measure(uint32_t child) {
        return child ? FrameMeasure(child, {10000, 10000}) : FramePoint{0, 0};
    }

    uint32_t m_rank = 0;
};

// OnCreate makes the children and sets m_names, then Flow serves both measuring and placing. The
// entry is not kept, so later changes in the cache do not reach an open tooltip.
class FeatDetail : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* params = reinterpret_cast<const FeatDetailParams*>(msg->createParam);
        const MissionFeatEntry* entry =
            params ? MissionCliFeatGetEntry(params->feat, params->medalType, params->rank)
                   : nullptr;
        if (!entry)
            return;
        // Ranks 0 to 2 have a picture each; from rank 3 on they share image 3.
        const CtlImageListImage image = {DetailMedals(), std::min(entry->index, 3u)};
        FrameCreate(m_frameId, 0, FEAT_DETAIL_PICTURE, CtlImageListProc,
                    reinterpret_cast<uintptr_t>(&image), nullptr);
        // The map the player is on; before a map is loaded there is none to name.
        const uint32_t mission = MissionCliGetMissionId();
        if (mission < MISSIONS) {
            const std::u16string name =
                TextEncode(ConstMissionGetClientData(mission)->words[CONST_MISSION_WORD_NAME]);
            const uint32_t text =
                FrameCreate(m_frameId, 0, FEAT_DETAIL_MISSION, CtlTextProc, 0, nullptr);
            FrameSendMsg(text, CTLTEXT_MSG_SET_TEXT, name.c_str(), nullptr);
            FrameSetTextStyle(text, MISSION_TEXT_STYLE);
        }
        const std::u16string medal = TextEncode(FeatGetMedalTypeName(entry->group));
        const std::u16string rank =
            TextEncodeParams(TEXT_RANK, TEXT_PARAM_NUM1, entry->index + 1, 0u);
        // The medal type name and the rank go in as first and second coded parameter, the score as
        // the number. medal and rank are named strings because the call takes bare pointers to
        // their characters.
        const std::u16string result =
            TextEncodeParams(TEXT_RESULT, TEXT_PARAM_CODED1, medal.c_str(), TEXT_PARAM_CODED1 + 1,
                             rank.c_str(), TEXT_PARAM_NUM1, entry->value, 0u);
        const uint32_t text =
            FrameCreate(m_frameId, 0, FEAT_DETAIL_RESULT, CtlTextProc, 0, nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_SET_TEXT, result.c_str(), nullptr);
        FrameSetTextStyle(text, 7);
        // The count is held to the size of the names array. Name codes run from 3 and bullet codes
        // from 11, so eight names are the most that fit without two children sharing a code.
        const unsigned names = std::min<unsigned>(entry->nameCount, MISSION_FEAT_NAMES);
        for (unsigned i = 0; i < names; ++i) {
            const uint32_t name = FrameCreate(m_frameId, TEXT_STYLE_NAME,
                                              FEAT_DETAIL_NAME_FIRST + i, CtlTextProc, 0, nullptr);
            FrameSendMsg(name, CTLTEXT_MSG_SET_PLAIN, entry->names[i] ? entry->names[i] : u"",
                         nullptr);
            // Bullet i - 1 stands before name i, so the first name has none and eight names make
            // seven bullets.
            if (i > 0) {
                const uint32_t bullet = FrameCreate(m_frameId, 0, FEAT_DETAIL_BULLET_FIRST + i - 1,
                                                    UiCtlBulletProc, 0, nullptr);
                FrameSendMsg(bullet, UI_BULLET_MSG_SET, reinterpret_cast<const void*>(uintptr_t(1)),
                             nullptr);
            }
        }
        // Set last, so a tooltip without a result keeps 0 and Flow has no names to walk.
        m_names = names;
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        Flow(msg->clientWidth, msg->clientHeight, true);
    }
    // Measuring runs the same Flow with placing off, so the size asked for fits what OnLayout
    // later places at that width. The height of 0 is not used then.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired =
            Flow(std::max(msg->availWidth, DETAIL_TEXT_LEFT + DETAIL_COLUMN_MIN), 0, false);
    }

private:
    static FramePoint Size(uint32_t child) {
        return child ? FrameMeasure(child, {10000, 10000}) : FramePoint{0, 0};
    }
    // From the top: the picture on the left; beside it the result text, then one font height
    // lower the names left to right, a bullet between two; a name that does not fit starts a
    // new row and the bullet before it is hidden. Returns the size used.
    FramePoint Flow(float width, float height, bool place) {
        // A width of 292 leaves 224 for the names; anything narrower still counts as 224.
        const float column = std::max(width - DETAIL_TEXT_LEFT, DETAIL_COLUMN_MIN);
        float y = 0; // distance from the top
        // Flow counts from the top, frame positions from the bottom, so the rectangle is turned
        // over: in 300 units of height the 96-unit picture at the top gets y = 204.
        auto put = [&](uint32_t child, float x, float top, FramePoint size) {
            if (place && child)
                FrameSetRect(child, {x, height - top - size.y}, size);
        };
        const uint32_t picture = FrameGetChild(m_frameId, FEAT_DETAIL_PICTURE);
        put(picture, 0, 0, {DETAIL_PICTURE_WIDTH, DETAIL_PICTURE_HEIGHT});
        // The mission comes first and so stands above the result. A missing text takes up no
        // height.
        for (uint32_t code : {FEAT_DETAIL_MISSION, FEAT_DETAIL_RESULT}) {
            const uint32_t text = FrameGetChild(m_frameId, code);
            if (!text)
                continue;
            const FramePoint size = Size(text);
            put(text, DETAIL_TEXT_LEFT, y, size);
            y += size.y + DETAIL_RESULT_GAP;
        }
        y += FrameGetFontHeight(m_frameId);
        float x = 0, rowHeight = 0;
        for (unsigned i = 0; i < m_names; ++i) {
            const uint32_t name = FrameGetChild(m_frameId, FEAT_DETAIL_NAME_FIRST + i);
            const uint32_t bullet =
                i ? FrameGetChild(m_frameId, FEAT_DETAIL_BULLET_FIRST + i - 1) : 0;
            const FramePoint size = Size(name);
            const float bulletRoom = bullet ? BULLET + 2 * BULLET_SPACE : 0;
            // The test x > 0 keeps a name wider than the column from opening an empty row first.
            // The bullet takes 7 + 2 * 2 = 11: in a column of 224, a 30-unit name after x = 183
            // just fits (183 + 11 + 30 = 224), and after 184 it wraps.
            if (x > 0 && x + bulletRoom + size.x > column) {
                y += rowHeight;
                x = 0;
                rowHeight = 0;
                if (bullet && place)
                    FrameShow(bullet, 0);
            } else if (bullet) {
                // Shown again explicitly, since an earlier layout at a smaller width may have
                // hidden it.
                if (place)
                    FrameShow(bullet, 1);
                put(bullet, DETAIL_TEXT_LEFT + x + BULLET_SPACE, y + (size.y - BULLET) / 2,
                    {BULLET, BULLET});
                x += bulletRoom;
            }
            put(name, DETAIL_TEXT_LEFT + x, y, size);
            x += size.x;
            rowHeight = std::max(rowHeight, size.y);
        }
        // The last row is closed here; within the loop a row's height is added only when the next
        // row starts.
        y += rowHeight;
        return {DETAIL_TEXT_LEFT + column, std::max(y, picture ? DETAIL_PICTURE_HEIGHT : 0.0f)};
    }

    unsigned m_names = 0;

    static constexpr uint32_t TEXT_STYLE_NAME =
        FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_SINGLE_LINE;
};

} // namespace

uint32_t FeatEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START:
        EntryMedals() = UiCtlImageListLoad(17, 7, 18, {32, 32}, {128, 32}, ENTRY_MEDAL_ART, 3);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(EntryMedals());
        // Cleared so that a later use finds null rather than a closed handle.
        EntryMedals() = nullptr;
        return 0;
    default:
        return UiCtlInstanceProc<FeatEntry>(hdr, arg, out);
    }
}

uint32_t FeatDetailProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START:
        // The image size of 64 by 96 has to agree with DETAIL_PICTURE_WIDTH and
        // DETAIL_PICTURE_HEIGHT, the rectangle Flow gives the picture.
        DetailMedals() = UiCtlImageListLoad(17, 7, 18, {64, 96}, {256, 128}, DETAIL_MEDAL_ART, 4);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(DetailMedals());
        DetailMedals() = nullptr;
        return 0;
    default:
        return UiCtlInstanceProc<FeatDetail>(hdr, arg, out);
    }
}
