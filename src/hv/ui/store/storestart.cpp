/*
 * Builds the store's start page and picks the offer its banner shows. The page creates a title, a
 * header, a banner and a view holding two sections, each with a clickable header and a row of item
 * tiles. Two ordered rule tables, matched against the cart's shop flags by one shared walk, give
 * the banner index and the advertised entry. Clicks leave as broadcasts naming a category or an
 * entry; a banner click first reaches the page as a notification. Layout finds children by their
 * frame codes, so creation and layout must use the same codes.
 */
#include "hv/ui/store/storestart.h"

#include <algorithm>
#include <string>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/store/store.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storeitemlist.h"
#include "hv/ui/store/storeshopcart.h"

namespace storestart {

constexpr uint32_t CHILD_STYLE = 768, VIEW_STYLE = 0x20300, LINK_STYLE = 0x20300,
                   BANNER_TEXT_STYLE = 0x4300;
constexpr uint32_t TEXT_TITLE = 73491, TEXT_HEADER = 73493, TEXT_LINK = 73492;
constexpr uint32_t TEXT_SECTION[2] = {73494, 73495};
constexpr uint32_t TITLE_TEXT_STYLE = 9, SECTION_TEXT_STYLE = 8, LINK_TEXT_STYLE = 1,
                   BANNER_TITLE_STYLE = 9;
constexpr uint32_t WHITE = 0xFFFFFFFF, TEXT_OPTION = 64, MOUSE_ALL = 0xFFFFFFFF;
constexpr uint32_t ART_SECTION = 296979, ART_SIDE = 296965;
// Indexed by a section's m_index, which is limited to 0 or 1. The two styles differ in bit 0x4000
// alone.
constexpr uint32_t TILE_STYLE[2] = {0x6300, 0x2300};
constexpr uint32_t LIST_MSG_CLEAR = 70;
constexpr uint32_t CONTENT_EX_BIT_17 = 0x20000;
constexpr uint32_t PLACE_TITLE = 0x114, PLACE_HEADER = 0x130, PLACE_BANNER = 0x112,
                   PLACE_REST = 0x60, PLACE_SECTION_TITLE = 0x12, PLACE_LINK = 6;
constexpr uint32_t PAINT_BASE = 1;
constexpr float LINK_AWAY = 50;

struct BannerRow {
    uint32_t index;
    StoreBannerInfo info;
};
// Rows are found by their index field, not by position. A picture of 0, as in row 3, leaves the
// image without art, and a title of 0 becomes text 100298 in Banner::Text. The gold rows 13 to 18
// are the range that StoreBannerGetLayout treats as one group.
constexpr BannerRow BANNERS[] = {
    {0, {337049, 0, 0, false, 9}},           {1, {347722, 78769, 78771, false, 9}},
    {2, {341300, 80948, 80949, false, 9}},   {3, {0, 78770, 78772, false, 9}},
    {4, {352364, 0, 88095, false, 10}},      {5, {353690, 0, 88928, false, 9}},
    {6, {354847, 0, 89037, false, 9}},       {7, {357498, 0, 90035, false, 9}},
    {8, {361133, 0, 92286, false, 9}},       {9, {368340, 0, 92295, false, 9}},
    {10, {353690, 93367, 92304, false, 10}}, {11, {365004, 0, 93056, false, 9}},
    {12, {369093, 0, 94066, false, 9}},      {13, {369569, 0, 94706, true, 9}},
    {14, {369567, 0, 94706, true, 9}},       {15, {369559, 0, 94706, true, 9}},
    {16, {369565, 94703, 94699, true, 9}},   {17, {369563, 94704, 94699, true, 9}},
    {18, {369561, 94705, 94699, true, 9}},   {19, {371688, 0, 96305, false, 9}},
    {20, {373561, 0, 97690, false, 9}},      {21, {375812, 0, 97841, false, 9}},
};

// The shop flag rules, first match wins; `bit17Clear` rules apply only while the account's
// content bit 17 is clear.
struct FlagRule {
    uint32_t flag;
    bool bit17Clear;
    // A banner index in BANNER_RULES, a store entry in ENTRY_RULES.
    int32_t value;
};
// Order decides when several flags are set. 0x100 stands here twice: with bit 17 clear it beats
// 0x80 and 0x80000, with the bit set it yields to them. Flags 0x180 thus give banner 10 or banner
// 9.
constexpr FlagRule BANNER_RULES[] = {
    {0x4, false, 1},      {0x8, false, 4},      {0x20, false, 7},     {0x40, false, 8},
    {0x40000, false, 20}, {0x100, true, 10},    {0x80, false, 9},     {0x80000, false, 21},
    {0x100, false, 10},   {0x200, false, 11},   {0x400, false, 12},   {0x4000, false, 16},
    {0x8000, false, 17},  {0x10000, false, 18}, {0x20000, false, 19},
};
// The order differs from BANNER_RULES, so the tables may settle on different flags: 0x28 gives
// banner 4 through 0x8 but entry 73 through 0x20. 0x100 has just the conditional rule, so alone
// with bit 17 set it advertises nothing. Flags 0x4, 0x4000, 0x8000 and 0x10000 have a banner but
// no entry.
constexpr FlagRule ENTRY_RULES[] = {
    {0x20, false, 73},  {0x8, false, 61},     {0x40, false, 76},    {0x40000, false, 95},
    {0x100, true, 17},  {0x80, false, 79},    {0x80000, false, 98}, {0x200, false, 83},
    {0x400, false, 87}, {0x20000, false, 92},
};

// Walks the rules from the top and returns the first value whose flag is set and whose bit 17
// condition holds, or `none` when the walk runs out. The account's bit is read once, so the whole
// walk sees the same state.
template <size_t N> int32_t FirstMatch(const FlagRule (&rules)[N], int32_t none) {
    const bool bit17 = NetCliGetAccountContentEx(false) & CONTENT_EX_BIT_17;
    for (const FlagRule& rule : rules) {
        if (StoreShopCartHasFlags(rule.flag) && !(rule.bit17Clear && bit17))
            return rule.value;
    }
    return none;
}

uint32_t MarkedText(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId,
                    uint32_t textStyle) {
    const uint32_t text = FrameCreate(parent, styles, code, CtlTextMlProc, 0, nullptr);
    FrameSetTextStyle(text, textStyle);
    CtlTextMlSetTextColor(text, WHITE);
    CtlTextMlSetOption(text, TEXT_OPTION);
    CtlTextMlSetText(text, TextEncode(textId));
    return text;
}

// Shared by the page header and the section headers. The art spans the whole frame, and is added
// just for messages that include the base layer, so passes for other layers don't add it again.
void PaintSectionArt(uint32_t frameId, const FramePaintMsg* msg) {
    if (!(msg->layers & PAINT_BASE))
        return;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(ART_SECTION, path);
    const FrameRectF rect = {0, 0, msg->width, msg->height};
    FrameAddArt(frameId, &rect, path, {64, 64}, {0, 0}, {64, 64}, 7, 0, 0, nullptr);
}

// An art id of 0 leaves the image as it was created. The material handle belongs to this function
// and must stay open until the message that carries it has been sent.
void SetArt(uint32_t image, uint32_t art, FramePoint size) {
    if (!art)
        return;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(art, path);
    const HGrMaterial material = StoreArtMaterial(path, 0);
    const CtlImageProps props = {material, {1, 1}, {0, 0}, size};
    FrameSendMsg(image, CTL_IMAGE_MSG_SET_IMAGE, &props, nullptr);
    HandleCloseIfOpen(material);
}

// The section row: its tiles left to right.
void RowLayout(const uint32_t* items, uint32_t count, const FrameLayoutMsg*) {
    // Tiles keep the size they measure without limits and are set side by side from x 0: widths of
    // 100 and 120 put the second tile at 100 and would put a third at 220. RowMeasure asks for the
    // same sizes, so the two must change together.
    float x = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const FramePoint size = FrameMeasure(items[i], {0, 0});
        FrameSetRect(items[i], {x, 0}, size);
        x += size.x;
    }
}

// Widths add up and the tallest tile sets the height; an empty row wants {0, 0}.
void RowMeasure(const uint32_t* items, uint32_t count, const FrameMeasureMsg* msg) {
    FramePoint total = {0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        const FramePoint size = FrameMeasure(items[i], {0, 0});
        total = {total.x + size.x, std::max(total.y, size.y)};
    }
    *msg->desired = total;
}

class StartPage : public StoreArrangedInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t title =
            MarkedText(m_frameId, CHILD_STYLE, STORE_START_TITLE, TEXT_TITLE, TITLE_TEXT_STYLE);
        (void)title;
        FrameCreate(m_frameId, CHILD_STYLE, STORE_START_HEADER, StoreStartHeaderProc, 0, nullptr);
        // The banner is chosen once, at creation. Later changes of the shop flags don't reach this
        // frame.
        FrameCreate(m_frameId, CHILD_STYLE, STORE_START_BANNER, StoreBannerProc,
                    StoreStartChooseBanner(), nullptr);
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        const uint32_t view =
            FrameCreate(m_frameId, VIEW_STYLE, STORE_START_SECTIONS, UiCtlViewProc,
                        reinterpret_cast<uintptr_t>(&page), nullptr);
        // The index is both the item's code and its create parameter, so a section can be fetched
        // by index and knows which category it shows.
        for (uint32_t index = 0; index < 2; ++index)
            CtlFrameListAddItem(view, 0, index, StoreStartSectionProc, index);
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != STORE_START_BANNER || msg->notifyId != STORE_BANNER_NOTIFY_CLICK)
            return;
        // Looked up at the click rather than stored at creation, so it follows the flags of that
        // moment. A negative result must be caught before the casts below.
        const int32_t entry = StoreStartAdvertisedEntry();
        if (entry < 0)
            return;
        // The low byte of words[1] is the category; the bits above hold other data, so the mask is
        // needed. A word of 0x401 gives category 1.
        const uint32_t category = ConstStoreGet(uint32_t(entry))->words[1] & 0xFF;
        FrameBroadcastMsg(STORE_MSG_SHOW_CATEGORY, Value(category), nullptr);
        FrameBroadcastMsg(STORE_MSG_SHOW_ENTRY, Value(uint32_t(entry)), nullptr);
    }

protected:
    // One routine serves measuring and placing: `used` is handed to each step, and each step takes
    // its space out of m for the next one. The order of the calls is therefore the order of the
    // page's parts.
    void Arrange(float width, float height, FramePoint* used) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        FrameRectF m = {0, 0, std::max(width, 0.0f), std::max(height, 0.0f)};
        StoreInset(g, 1, &m, used);
        // The left edge is kept from before the second inset, which is meant for the title alone.
        // Putting it back after the title lets the header, banner and sections start further left.
        const float left = m.x1;
        StoreInset(g, 4, &m, used);
        StorePlace(Child(STORE_START_TITLE), PLACE_TITLE, &m, used);
        m.x1 = left;
        StorePlace(Child(STORE_START_HEADER), PLACE_HEADER, &m, used);
        StorePlace(Child(STORE_START_BANNER), PLACE_BANNER, &m, used);
        // y grows upwards, so y1 is the bottom edge. The sections may reach 3 units lower than the
        // space left over, and the min keeps the rectangle from turning over when the parts above
        // have used up the height.
        m.y1 = std::min(m.y1 - 3, m.y2);
        StorePlace(Child(STORE_START_SECTIONS), PLACE_REST, &m, used);
    }

private:
};

class StartHeader : public StoreArrangedInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const char16_t* text[1] = {TextEncode(TEXT_HEADER)};
        const uint32_t child = FrameCreate(m_frameId, CHILD_STYLE, 0, CtlTextProc,
                                           reinterpret_cast<uintptr_t>(text), nullptr);
        // The text is hidden yet stays child 0, which Arrange still looks up and places.
        FrameShow(child, 0);
    }
    void OnPaint(const FramePaintMsg* msg) override { PaintSectionArt(m_frameId, msg); }

protected:
    void Arrange(float width, float height, FramePoint* used) override {
        FrameRectF m = {0, 0, std::max(width, 0.0f), std::max(height, 0.0f)};
        StoreInset(FrameGetFontHeight(m_frameId), 1, &m, used);
        StorePlace(FrameGetChild(m_frameId, 0), PLACE_BANNER, &m, used);
    }
};

class Section : public StoreArrangedInstance {
public:
    // A nonzero parameter counts as 1, which keeps m_index inside the two-element tables. The
    // tiles are chosen here once, so a later change of offers or region needs a new section.
    void OnCreate(const FrameCreateMsg* msg) override {
        m_index = uint32_t(msg->createParam) ? 1 : 0;
        FrameCreate(m_frameId, 0, STORE_SECTION_HEADER, StoreStartSectionHeaderProc, m_index,
                    nullptr);
        const uint32_t row =
            FrameCreate(m_frameId, CHILD_STYLE, STORE_SECTION_ROW, CtlFrameListProc, 0, nullptr);
        CtlFrameListSetLayoutFunc(row, RowLayout);
        CtlFrameListSetMeasureFunc(row, RowMeasure);
        FrameSendMsg(row, LIST_MSG_CLEAR, nullptr, nullptr);
        // With no such category in the store table, the section keeps its header and an empty row.
        if (m_index >= ConstStoreGetCategoryCount())
            return;
        const uint32_t region =
            ConstStoreGetRegion(uint32_t(NetCliGetAccountTerritory()), TextGetLanguage());
        const ConstStoreCategory* rows = ConstStoreGetCategory(m_index);
        for (const ConstStoreRow* const* r = rows->first; r != rows->end; ++r) {
            const uint32_t entry = (*r)->words[0], rowRegion = (*r)->words[2];
            // A row with region 0 suits every region; another must equal the account's. The entry
            // number is also the tile's code, so tiles can be found by entry.
            if ((rowRegion == region || rowRegion == 0) && StoreIsEntryOffered(entry))
                CtlFrameListAddItem(row, TILE_STYLE[m_index], entry, StoreItemTileProc, entry);
        }
    }

protected:
    void Arrange(float width, float height, FramePoint* used) override {
        FrameRectF m = {0, 0, std::max(width, 0.0f), std::max(height, 0.0f)};
        StorePlace(FrameGetChild(m_frameId, STORE_SECTION_HEADER), PLACE_HEADER, &m, used);
        StorePlace(FrameGetChild(m_frameId, STORE_SECTION_ROW), PLACE_BANNER, &m, used);
    }

private:
    uint32_t m_index = 0;
};

class SectionHeader : public StoreArrangedInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        m_index = uint32_t(msg->createParam) ? 1 : 0;
        const uint32_t title = MarkedText(m_frameId, CHILD_STYLE, STORE_SECTION_TITLE,
                                          TEXT_SECTION[m_index], SECTION_TEXT_STYLE);
        // The title gives up its mouse flags while the link keeps its own, because a click on the
        // link comes back through OnChildNotify.
        FrameSetMouseFlags(title, 0, MOUSE_ALL);
        const uint32_t link =
            MarkedText(m_frameId, LINK_STYLE, STORE_SECTION_LINK, TEXT_LINK, LINK_TEXT_STYLE);
        const uint32_t white = WHITE;
        FrameSendMsg(link, CTL_TEXTML_MSG_SET_LINK_COLOR, &white, nullptr);
    }
    void OnPaint(const FramePaintMsg* msg) override { PaintSectionArt(m_frameId, msg); }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg->button == 0)
            Open();
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == STORE_SECTION_LINK && msg->notifyId == CTL_TEXTML_NOTIFY_LINK)
            Open();
    }

protected:
    // The title is placed without StorePlace because its resulting rectangle is needed for the
    // link. A null `used` means placing, otherwise the pass measures.
    void Arrange(float width, float height, FramePoint* used) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        FrameRectF m = {0, 0, std::max(width, 0.0f), std::max(height, 0.0f)};
        StoreInset(g, 1, &m, used);
        const uint32_t title = FrameGetChild(m_frameId, STORE_SECTION_TITLE);
        FrameMarginsParams placed = {};
        if (used)
            FrameMeasureInMargins(title, PLACE_SECTION_TITLE, &m, used, &placed);
        else
            FramePlaceInMargins(title, PLACE_SECTION_TITLE, &m, &placed);
        // The link may start 50 units right of the title: a title at 10 with width 200 gives 260.
        // If the right edge is at 240, the bound stops there and the link is left no width.
        m.x1 = std::min(m.x2, placed.x + placed.width + LINK_AWAY);
        StorePlace(FrameGetChild(m_frameId, STORE_SECTION_LINK), PLACE_LINK, &m, used);
    }

private:
    // Both ways of clicking, on the header itself and on the link, end here, so they send the same
    // broadcast and sound.
    void Open() {
        FrameBroadcastMsg(STORE_MSG_SHOW_CATEGORY, Value(m_index), nullptr);
        StoreClickSound();
    }

    uint32_t m_index = 0;
};

class Banner : public UiCtlInstance {
public:
    // An index outside BANNERS is accepted and yields a banner without picture art and with the
    // fallback texts. The children ignore the mouse so that the banner itself handles presses in
    // OnMouseDown.
    void OnCreate(const FrameCreateMsg* msg) override {
        m_index = uint32_t(msg->createParam);
        const StoreBannerInfo info = StoreBannerGetInfo(m_index);
        const uint32_t picture =
            FrameCreate(m_frameId, 0, STORE_BANNER_PICTURE, CtlImageProc, 0, nullptr);
        FrameSetMouseFlags(picture, 0, MOUSE_ALL);
        SetArt(picture, info.picture, {1024, 256});
        for (uint32_t code : {STORE_BANNER_LEFT, STORE_BANNER_RIGHT}) {
            const uint32_t side = FrameCreate(m_frameId, 0, code, CtlImageProc, 0, nullptr);
            FrameSetDepth(side, -1);
            FrameSetMouseFlags(side, 0, MOUSE_ALL);
            SetArt(side, ART_SIDE, {64, 64});
        }
        Text(STORE_BANNER_TITLE, info.title, BANNER_TITLE_STYLE, WHITE);
        Text(STORE_BANNER_SUBTITLE, info.subtitle, info.textStyle,
             info.gold ? STORE_SUBTITLE_GOLD : STORE_SUBTITLE_WHITE);
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg->button != 0)
            return;
        // The banner doesn't know what it advertises; its parent decides. The click sound follows
        // even if the parent finds no entry to open.
        FrameNotify(m_frameId, STORE_BANNER_NOTIFY_CLICK, m_index, 0);
        StoreClickSound();
    }
    // Asks for the root's full width, not the picture's, so that the side strips have room.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        FramePoint root = {};
        FrameGetRootSize(&root);
        *msg->desired = {root.x, Picture().y};
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        FramePoint root = {};
        FrameGetRootSize(&root);
        const FramePoint pic = Picture();
        // The picture is centred in the root width and sits against the top. With a root of 1280
        // and a picture of 1024, x0 is 128 and each strip is 128 wide. With a root of 800, x0 is
        // -112 and both strips are clamped to 0.
        const float x0 = (root.x - pic.x) / 2, y0 = std::max(msg->clientHeight, 0.0f) - pic.y;
        FrameSetRect(Child(STORE_BANNER_PICTURE), {x0, y0}, pic);
        FrameSetRect(Child(STORE_BANNER_LEFT), {0, y0}, {std::max(x0, 0.0f), pic.y});
        FrameSetRect(Child(STORE_BANNER_RIGHT), {x0 + pic.x, y0},
                     {std::max(root.x - x0 - pic.x, 0.0f), pic.y});
        const StoreBannerLayout layout = StoreBannerGetLayout(m_index);
        const float f = layout.column * pic.x, gap = layout.gap * pic.x;
        // The column is measured back from the picture's right edge. Banner 1 on a picture 1024
        // wide has f 384 and gap 588.8, so x is x0 + 51.2. A negative gap, as for banner 10, lets
        // the column run past that edge.
        const float x = x0 + pic.x - f - gap;
        const uint32_t subtitle = Child(STORE_BANNER_SUBTITLE);
        const float sh = FrameMeasure(subtitle, {f, 0}).y;
        const float subBottom = y0 + pic.y - layout.row * pic.y;
        FrameSetRect(subtitle, {x, subBottom}, {f, sh});
        const uint32_t title = Child(STORE_BANNER_TITLE);
        const float th = FrameMeasure(title, {f, 0}).y;
        // The title stacks on the subtitle's measured height, so a subtitle that wraps pushes it
        // up. A font height of 20 leaves 10 units between them.
        FrameSetRect(title, {x, subBottom + sh + FrameGetFontHeight(m_frameId) - 10}, {f, th});
    }

private:
    FramePoint Picture() const { return FrameMeasure(Child(STORE_BANNER_PICTURE), {1024, 256}); }
    void Text(uint32_t code, uint32_t textId, uint32_t textStyle, uint32_t colour) {
        // OnLayout measures both texts without checking for them, so a child is created even for
        // id 0, with text 100298 in its place.
        const char16_t* text[1] = {TextEncode(textId ? textId : 100298)};
        const uint32_t child = FrameCreate(m_frameId, BANNER_TEXT_STYLE, code, CtlTextProc,
                                           reinterpret_cast<uintptr_t>(text), nullptr);
        FrameSetDepth(child, 1);
        FrameSetMouseFlags(child, 0, MOUSE_ALL);
        FrameSetTextStyle(child, textStyle);
        CtlTextSetColor(child, &colour);
    }

    uint32_t m_index = 0;
};

} // namespace storestart

// Falls back to banner 12, the one flag 0x400 also selects, so there is a banner to show for any
// flags.
uint32_t StoreStartChooseBanner() {
    return uint32_t(storestart::FirstMatch(storestart::BANNER_RULES, 12));
}

int32_t StoreStartAdvertisedEntry() {
    return storestart::FirstMatch(storestart::ENTRY_RULES, -1);
}

// An unlisted index gets the empty banner: no picture, no text ids, white subtitle, style 9.
StoreBannerInfo StoreBannerGetInfo(uint32_t index) {
    for (const storestart::BannerRow& row : storestart::BANNERS) {
        if (row.index == index)
            return row.info;
    }
    return {0, 0, 0, false, 9};
}

// Column and gap together give the distance from the picture's right edge to the text's left edge.
// That sum is the first number in most gap terms: 0.95 for banner 1, 0.59 for banner 10, 0.375 by
// default. Changing a column's width alone would therefore move its left edge unless the gap is
// changed with it.
StoreBannerLayout StoreBannerGetLayout(uint32_t index) {
    switch (index) {
    case 1:
        return {0.375f, 0.95f - 0.375f, 0.85f};
    case 2:
    case 3:
        return {0.33333f - 0.05f, 0.05f, 0.6f};
    case 4:
        return {0.6f, 0.4f, 0.6f};
    case 5:
        return {0.35f, 0.375f - 0.35f, 0.37f};
    case 6:
        return {0.35f, 0.375f - 0.35f, 0.47f};
    case 10:
        return {0.75f, 0.59f - 0.75f, 0.45f};
    default:
        if (index >= 13 && index <= 18)
            return {0.4f, 0.425f - 0.4f, 0.47f};
        return {0.35f, 0.375f - 0.35f, 0.5f};
    }
}

uint32_t StoreStartPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<storestart::StartPage>(hdr, arg, out);
}

uint32_t StoreStartHeaderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<storestart::StartHeader>(hdr, arg, out);
}

uint32_t StoreStartSectionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<storestart::Section>(hdr, arg, out);
}

uint32_t StoreStartSectionHeaderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<storestart::SectionHeader>(hdr, arg, out);
}

uint32_t StoreBannerProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<storestart::Banner>(hdr, arg, out);
}
