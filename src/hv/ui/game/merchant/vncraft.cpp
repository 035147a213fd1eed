// The crafting page: the crafter's items with their gold, skill-point and material costs, how
// many of each the player can make, and the Craft button, which gives the gold and the whole
// material stacks needed, smallest first. An item whose formula cannot be read from the
// server's data (no formula, a zero factor or cost, a material outside the elements) is listed
// as not craftable.
#include <algorithm>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constitem.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"
#include "hv/ui/uierror.h"

namespace {

constexpr uint32_t STAT_SKILL_POINTS = 13;
constexpr uint32_t ITEM_FLAG_ONE_AT_A_TIME = 0x4;
// The first value past the valid element ids. VnCraftFormulaOf rejects it as a material, so it
// can't be mistaken for one in UpdateLimit, where it means "recount whatever changed".
constexpr uint32_t ANY_ELEMENT = ITEM_ELEMENTS;
constexpr uint32_t STACKS_MAX = 16; // the most items one transaction gives
// Each display procedure here reads its own argument from this message: the formula display three
// words (formula, factor, quantity), the element display three words (element, needed, held), the
// skill-point display the number itself in place of a pointer.
constexpr uint32_t DISPLAY_MSG_SET = 70;
constexpr uint32_t ART_ELEMENTS = 143027;
constexpr uint32_t ART_SKILL_POINT = 329774;
constexpr uint32_t SKILL_POINT_TEXTURE_FLAGS = 0x30;
constexpr uint32_t UI_TEXTURE_OP = 7; // as the interface's other one-layer materials
constexpr uint32_t UI_MATERIAL_FLAGS = 0x3E2;
constexpr uint32_t COLOR_HELD = 0xFFFFEAB8;
constexpr uint32_t COLOR_SHORT = 0xFFFC423B;
constexpr uint32_t COLOR_POINTS = 0xFFFFFFFF;
constexpr uint32_t COLOR_POINTS_SHORT = 0xFFFF0000;

enum : uint32_t {
    CRAFT_BTN_CRAFT = 0,
    CRAFT_BTN_EXIT = 1,
    CRAFT_LIST = 2,
    CRAFT_GOLD_INV = 3,
    CRAFT_DETAIL = 4,
    CRAFT_HELP = 5,
    CRAFT_GOLD_TEXT = 6,
    CRAFT_DIALOG = 7,
};
// These children sit in the same frame as the VN_ITEM_ ones (image, name, description, selection),
// so the two sets of codes must not overlap.
enum : uint32_t {
    CRAFT_ITEM_FORMULA = 4,
    CRAFT_ITEM_GOLD = 5,
    CRAFT_ITEM_QUANTITY = 6,
    CRAFT_ITEM_POINTS = 7,
};
enum : uint32_t {
    ELEMENT_TEXT = 0,
    ELEMENT_ICON = 1,
};
enum : uint32_t {
    TEXT_NUMBER = 4,
    TEXT_UNKNOWN = 3,
    CRAFT_TEXT_EXIT = 967,
    TEXT_CRAFT = 972,
    TEXT_HAVE = 973,
    TEXT_SHORT = 974,
    CRAFT_TEXT_HELP = 975,
    TEXT_TOO_MANY_STACKS = 976,
    CRAFT_TEXT_GOLD = 1043,
    TEXT_COST = 2506,
    TEXT_SKILL_POINTS = 69952,
};

// One image list shared by all element displays. It is returned by reference because
// VnCraftElementProc assigns it when its class starts and clears it when the class shuts down; in
// between it can still be null if loading failed.
HFrameImageList& ElementImages() {
    static HFrameImageList s_elementImageList = nullptr;
    return s_elementImageList;
}

} // namespace

// Fetches the item's formula index and factor and leaves every check to VnCraftFormulaOf, so false
// here means the same as there.
bool VnCraftGetFormula(uint32_t item, VnCraftFormula* out) {
    return VnCraftFormulaOf(ItemCliGetFormula(item), ItemCliGetFormulaValue(item), out);
}

// Callers must test the result before using out: a bad cost found in the loop returns false with
// the fields before it already filled in. On true, the factor and each count are nonzero and each
// element is in range, which VnCraftLimit relies on when it divides.
bool VnCraftFormulaOf(uint32_t formula, uint32_t factor, VnCraftFormula* out) {
    *out = {};
    // The index is checked before the table lookup. A zero factor would make every material cost
    // zero.
    if (formula >= ITEM_FORMULAS || !factor)
        return false;
    const ConstFormulaRow* row = ConstItemGetFormula(formula);
    // The upper bound protects the fixed arrays in VnCraftFormula, which the loop below fills up
    // to the row's count.
    if (!row || !row->ingredientCount || row->ingredientCount > VN_CRAFT_COSTS || !row->ingredients)
        return false;
    out->formula = formula;
    out->factor = factor;
    // The row's price column is the gold cost and its result column is used as the skill-point
    // cost, both for one item.
    out->gold = row->price;
    out->skillPoints = row->result;
    out->costCount = row->ingredientCount;
    // Ingredients are pairs of element and count: {5, 2, 9, 1} with a count of 2 reads as two of
    // element 5 and one of element 9, each still to be multiplied by the factor.
    for (uint32_t i = 0; i < out->costCount; ++i) {
        out->elements[i] = row->ingredients[2 * i];
        out->counts[i] = row->ingredients[2 * i + 1];
        if (out->elements[i] >= ITEM_ELEMENTS || !out->counts[i])
            return false;
    }
    return true;
}

// Image indexes equal element ids except that 38 and 40 trade places. An element out of range
// gives CTL_IMAGE_NONE, on which SetElementDisplay hides the icon.
uint32_t VnCraftElementIcon(uint32_t element) {
    if (element == 38)
        return 40;
    if (element == 40)
        return 38;
    return element < ITEM_ELEMENTS ? element : CTL_IMAGE_NONE;
}

// Takes the smallest count that gold, skill points and each material allow. With 1000 gold at 300
// each, gold allows 3; with factor 10 and count 2 an item takes 20 of a material, so 50 held allow
// 2, and 2 is the limit. The formula must come from a successful VnCraftFormulaOf, since a zero
// factor or count would divide by zero here.
uint32_t VnCraftLimit(const VnCraftFormula& formula, uint32_t itemFlags) {
    uint64_t limit = UINT32_MAX;
    // A cost of zero sets no bound and is skipped, which also avoids dividing by it.
    if (formula.gold)
        limit = ItemCliGetGold() / formula.gold;
    if (formula.skillPoints)
        limit = std::min<uint64_t>(limit, CharCliGetStat(STAT_SKILL_POINTS) / formula.skillPoints);
    for (uint32_t i = 0; i < formula.costCount; ++i) {
        // Multiplied in 64 bits, as the product of two 32-bit values can exceed 32.
        const uint64_t perItem = uint64_t(formula.factor) * formula.counts[i];
        limit = std::min<uint64_t>(limit, VnElementCacheGetTotal(formula.elements[i]) / perItem);
    }
    if (itemFlags & ITEM_FLAG_ONE_AT_A_TIME)
        return 1;
    return uint32_t(
        std::min<uint64_t>(limit, itemFlags & ITEM_FLAG_STACKABLE ? CAP_STACKABLE : CAP_SINGLE));
}

namespace {

// One element cost: its icon and, in the detail form, the count needed coloured by whether the
// player holds it.
void SetElementDisplay(uint32_t frame, const uint32_t* cost) {
    // The three words are in the order SetFormulaDisplay builds them and DISPLAY_MSG_SET carries
    // them. Either child may be absent: list entries have no count text.
    const uint32_t element = cost[0], needed = cost[1], held = cost[2];
    if (const uint32_t icon = FrameGetChild(frame, ELEMENT_ICON)) {
        const uint32_t index = VnCraftElementIcon(element);
        FrameShow(icon, index != CTL_IMAGE_NONE);
        if (index != CTL_IMAGE_NONE && ElementImages())
            CtlImageListSetImage(icon, ElementImages(), index);
    }
    if (const uint32_t text = FrameGetChild(frame, ELEMENT_TEXT)) {
        CtlTextSetText(text, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, needed, 0u));
        const uint32_t color = held >= needed ? COLOR_HELD : COLOR_SHORT;
        CtlTextSetColor(text, &color);
    }
    // This style marks displays with a tooltip; VnCraftElementProc sets up tooltip placement under
    // the same bit.
    if (!FrameTestStyles(frame, 0x2000))
        return;
    // The element is range-checked before the lookup, and one without a row or a name falls back
    // to the text for an unknown name.
    const ConstElementRow* row = element < ITEM_ELEMENTS ? ConstItemGetElement(element) : nullptr;
    const std::u16string name = TextEncode(row && row->name ? row->name : TEXT_UNKNOWN);
    const std::u16string inner =
        TextEncodeParams(TEXT_COST, TEXT_PARAM_NUM1, needed, TEXT_PARAM_CODED1, name.c_str(), 0u);
    // With 30 needed and 12 held the tip wraps the cost text in the "short" form with 18. The
    // subtraction can't wrap below zero because this branch is taken only when held is smaller.
    const std::u16string tip =
        held < needed ? TextEncodeParams(TEXT_SHORT, TEXT_PARAM_CODED1, inner.c_str(),
                                         TEXT_PARAM_NUM1, needed - held, 0u)
                      : TextEncodeParams(TEXT_HAVE, TEXT_PARAM_CODED1, inner.c_str(), 0u);
    // The size is in bytes and counts the closing null: a tip of 10 characters passes 22.
    FrameSetTooltip(frame, UI_TIP_STYLE_NARROW, UiTipProc, tip.c_str(),
                    uint32_t((tip.size() + 1) * 2));
}

// Writes the costs of quantity items into the element displays. It visits all VN_CRAFT_COSTS
// children, not just those in use, so that displays left over from an item with more materials are
// hidden.
void SetFormulaDisplay(uint32_t frame, const VnCraftFormula& formula, uint32_t quantity) {
    for (uint32_t i = 0; i < VN_CRAFT_COSTS; ++i) {
        const uint32_t display = FrameGetChild(frame, i);
        if (!display)
            continue;
        FrameShow(display, i < formula.costCount);
        if (i >= formula.costCount)
            continue;
        // Count 2, factor 10 and quantity 3 show 60. The product is formed in 64 bits and capped
        // at UINT32_MAX, so a huge cost can't wrap round to a small one that looks affordable.
        const uint64_t needed = uint64_t(formula.counts[i]) * formula.factor * quantity;
        const uint32_t cost[3] = {formula.elements[i],
                                  uint32_t(std::min<uint64_t>(needed, UINT32_MAX)),
                                  VnElementCacheGetTotal(formula.elements[i])};
        SetElementDisplay(display, cost);
    }
}

// The number passed in is the total for the chosen quantity, not the cost of one item. Both the
// colour and the tooltip compare it with the points held at this moment, so the display has to be
// set again when the stat changes; UpdateLimit does that.
void SetSkillPointDisplay(uint32_t frame, uint32_t points) {
    const uint32_t held = CharCliGetStat(STAT_SKILL_POINTS);
    if (const uint32_t text = FrameGetChild(frame, 0)) {
        CtlTextMlSetText(text, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, points, 0u));
        CtlTextMlSetTextColor(text, held < points ? COLOR_POINTS_SHORT : COLOR_POINTS);
    }
    const std::u16string name = TextEncode(TEXT_SKILL_POINTS);
    const std::u16string inner =
        TextEncodeParams(TEXT_COST, TEXT_PARAM_NUM1, points, TEXT_PARAM_CODED1, name.c_str(), 0u);
    const std::u16string tip =
        held < points ? TextEncodeParams(TEXT_SHORT, TEXT_PARAM_CODED1, inner.c_str(),
                                         TEXT_PARAM_NUM1, points - held, 0u)
                      : TextEncodeParams(TEXT_HAVE, TEXT_PARAM_CODED1, inner.c_str(), 0u);
    FrameSetTooltip(frame, UI_TIP_STYLE_NARROW, UiTipProc, tip.c_str(),
                    uint32_t((tip.size() + 1) * 2));
}

// Layouts in code; y grows upward, "top" is as seen on the screen.
constexpr float GOLD_WIDTH = 80;
constexpr float GOLD_HEIGHT = 14;
constexpr float LIST_IMAGE_WIDTH = 20;
constexpr float LIST_IMAGE_HEIGHT = 24;
constexpr float DETAIL_IMAGE_WIDTH = 39;
constexpr float DETAIL_IMAGE_HEIGHT = 48;
constexpr float QUANTITY_WIDTH = 76;
constexpr float QUANTITY_HEIGHT = 32;
constexpr float CRAFT_DETAIL_HEIGHT = 155;
constexpr float ICON_SIZE = 16;

// A frame id of 0, as FrameGetChild gives for an absent child, counts as hidden.
bool Shown(uint32_t frame) {
    return frame && FrameIsShown(frame);
}

// Hidden or absent frames measure as nothing, so the layouts below close up around them without
// separate cases.
FramePoint Measured(uint32_t frame, float width, float height) {
    return Shown(frame) ? FrameMeasure(frame, {width, height}) : FramePoint{0, 0};
}

void Place(uint32_t frame, float x, float y, float width, float height) {
    if (frame)
        FrameSetRect(frame, {x, y}, {width, height});
}

// A list entry: gold, formula and skill points from the right, image and name from the left,
// each centred; the name's measure is in the width the others leave.
struct ListParts {
    // Members may be 0; Shown, Measured and Place all accept that.
    uint32_t gold, formula, points, image, name, selection;
};

float ListRightWidth(const ListParts& p, float height, float font, FramePoint* formula,
                     FramePoint* points) {
    *formula = Measured(p.formula, 0, height);
    *points = Measured(p.points, 0, height);
    // The gold column and one font height of gap are reserved even when nothing is shown in them,
    // which keeps gold aligned from entry to entry. Font height 12, a formula 48 wide and no
    // points give 80 + 12 + 48 = 140.
    return GOLD_WIDTH + font + formula->x + points->x;
}

// Works from the right edge inward. With width 400, font height 12, a formula 48 wide and points
// 30 wide, gold starts at 320, the formula at 260 and the points at 230; the name starts at 32 and
// may use the 198 in between.
void LayoutListEntry(const ListParts& p, float w, float h, float font) {
    Place(p.selection, 0, 2, w, std::max(0.0f, h - 2));
    FramePoint formula, points;
    const float right = ListRightWidth(p, h, font, &formula, &points);
    float x = w - GOLD_WIDTH;
    Place(p.gold, x, (h - GOLD_HEIGHT) / 2, GOLD_WIDTH, GOLD_HEIGHT);
    x -= font + formula.x;
    if (Shown(p.formula))
        Place(p.formula, x, (h - formula.y) / 2, formula.x, formula.y);
    x -= points.x;
    if (Shown(p.points))
        Place(p.points, x, (h - points.y) / 2, points.x, points.y);
    Place(p.image, 0, (h - LIST_IMAGE_HEIGHT) / 2, LIST_IMAGE_WIDTH, LIST_IMAGE_HEIGHT);
    const float nameX = LIST_IMAGE_WIDTH + font;
    // Clamped at zero because a narrow list can leave less than the fixed columns take.
    const FramePoint name = Measured(p.name, std::max(0.0f, w - right - nameX), h);
    Place(p.name, nameX, (h - name.y) / 2, name.x, name.y);
}

// The name gets the same width as in LayoutListEntry; if the two differed, a wrapped name would be
// given the wrong height. The result is at least two font heights: at font height 12 a name 12
// high gives 24, one 24 high gives 36.
FramePoint MeasureListEntry(const ListParts& p, float w, float font) {
    FramePoint formula, points;
    const float right = ListRightWidth(p, 0, font, &formula, &points);
    const FramePoint name =
        Measured(p.name, std::max(0.0f, w - right - LIST_IMAGE_WIDTH - font), 0);
    return {w, std::max(2 * font, name.y + font)};
}

// The detail entry: the cost column at the top right (gold over formula, skill points to the
// formula's left), the quantity entry left of it, image and name at the top left, the
// description below.
struct DetailParts {
    uint32_t gold, formula, points, quantity, image, name, description, selection;
};

void LayoutDetailEntry(const DetailParts& p, float w, float h, float font) {
    const float half = font / 2;
    Place(p.selection, 0, 0, w, h);
    // A running upper edge for the cost column. At font height 12, gold starts 6 below the top and
    // is 14 high, so the formula starts 26 below the top.
    float top = h - half;
    Place(p.gold, w - GOLD_WIDTH, top - GOLD_HEIGHT, GOLD_WIDTH, GOLD_HEIGHT);
    top -= GOLD_HEIGHT + half;
    const FramePoint formula = Measured(p.formula, w, h);
    const FramePoint points = Measured(p.points, w, h);
    if (Shown(p.formula))
        Place(p.formula, w - formula.x, top - formula.y, formula.x, formula.y);
    // Uses the formula's height for its own bottom edge, so both costs stand on one line.
    if (Shown(p.points))
        Place(p.points, w - formula.x - points.x, top - formula.y, points.x, points.y);
    const float column = std::max(formula.x + points.x, GOLD_WIDTH) + half;
    // Height of the cost column: two half gaps, gold and the formula. A formula 16 high at font
    // height 12 makes it 42.
    const float band = font + GOLD_HEIGHT + formula.y;
    float left = w - column;
    // The entry is centred in a band at least as high as the item image. For a cost column of 42
    // the band is 48 and the entry spans from 8 to 40 below the top. While it is hidden, left
    // stays put and the name gets its width.
    if (Shown(p.quantity)) {
        const float quantityBand = std::max(band, 48.0f);
        left -= QUANTITY_WIDTH;
        Place(p.quantity, left, h - quantityBand / 2 - QUANTITY_HEIGHT / 2, QUANTITY_WIDTH,
              QUANTITY_HEIGHT);
    }
    Place(p.image, 0, h - DETAIL_IMAGE_HEIGHT, DETAIL_IMAGE_WIDTH, DETAIL_IMAGE_HEIGHT);
    const float nameX = DETAIL_IMAGE_WIDTH + half;
    const FramePoint name = Measured(p.name, std::max(0.0f, left - nameX), h);
    // The name is centred on the image; one taller than the image starts at the top and pushes the
    // description down instead.
    const float nameBand = std::max(DETAIL_IMAGE_HEIGHT, name.y);
    Place(p.name, nameX, h - nameBand / 2 - name.y / 2, name.x, name.y);
    // The description gets what lies below the tallest of the blocks above it. With a cost column
    // of 42, an image of 48 and font height 12, 54 are taken, which leaves 101 of a height of 155.
    const float taken = std::max(std::max(band, 32.0f), nameBand) + half;
    Place(p.description, 0, 0, w, std::max(0.0f, h - taken));
}

// Serves both as a list entry and as the page's detail view, told apart by IsDetail. A list entry
// shows the costs of one item; the detail also has a quantity entry, shows the costs of that many
// and reports to the page whether the item can be made.
class CVnCraftItem : public CVnItem {
public:
    void Refresh(bool full) override;
    void UpdateLimit(bool reset, uint32_t element);
    void SetCosts(const VnCraftFormula& formula, uint32_t quantity) const;
    void OnLayout(const FrameLayoutMsg* msg) const;
    FramePoint OnMeasure(const FrameMeasureMsg* msg) const;
    // The result of the last UpdateLimit, nonzero when at least one can be made. It is kept so
    // that later updates redraw the image and notify the page only when the answer changes.
    uint32_t m_craftable = 0;

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    ListParts List() const {
        return {Child(CRAFT_ITEM_GOLD), Child(CRAFT_ITEM_FORMULA), Child(CRAFT_ITEM_POINTS),
                Child(VN_ITEM_IMAGE),   Child(VN_ITEM_NAME),       Child(VN_ITEM_SELECTION)};
    }
    void HideCosts() const;
};

void CVnCraftItem::OnLayout(const FrameLayoutMsg* msg) const {
    const float font = FrameGetFontHeight(m_frameId);
    if (IsDetail())
        LayoutDetailEntry({Child(CRAFT_ITEM_GOLD), Child(CRAFT_ITEM_FORMULA),
                           Child(CRAFT_ITEM_POINTS), Child(CRAFT_ITEM_QUANTITY),
                           Child(VN_ITEM_IMAGE), Child(VN_ITEM_NAME), Child(VN_ITEM_DESC),
                           Child(VN_ITEM_SELECTION)},
                          msg->clientWidth, msg->clientHeight, font);
    else
        LayoutListEntry(List(), msg->clientWidth, msg->clientHeight, font);
}

// The detail has a fixed height; a list entry's height depends on how its name wraps.
FramePoint CVnCraftItem::OnMeasure(const FrameMeasureMsg* msg) const {
    if (IsDetail())
        return {msg->availWidth, CRAFT_DETAIL_HEIGHT};
    return MeasureListEntry(List(), msg->availWidth, FrameGetFontHeight(m_frameId));
}

// Shows the costs of quantity items without touching the limit. The quantity handler in
// VnCraftItemProc calls it directly, because typing another number changes the price but not what
// the player holds.
void CVnCraftItem::SetCosts(const VnCraftFormula& formula, uint32_t quantity) const {
    if (const uint32_t gold = Child(CRAFT_ITEM_GOLD)) {
        FrameShow(gold, 1);
        const uint64_t total = uint64_t(formula.gold) * quantity;
        FrameSendMsg(gold, GOLD_MSG_SET, Value(uint32_t(std::min<uint64_t>(total, UINT32_MAX))),
                     nullptr);
    }
    // Unlike gold, which is shown even at zero, skill points appear only when the formula asks for
    // some.
    if (const uint32_t points = Child(CRAFT_ITEM_POINTS)) {
        FrameShow(points, formula.skillPoints != 0);
        if (formula.skillPoints)
            SetSkillPointDisplay(points, formula.skillPoints * quantity);
    }
    if (const uint32_t display = Child(CRAFT_ITEM_FORMULA)) {
        FrameShow(display, 1);
        SetFormulaDisplay(display, formula, quantity);
    }
}

// Used for items whose formula can't be read, so that no costs of an earlier item stay on view. A
// list entry has no quantity child, hence the test.
void CVnCraftItem::HideCosts() const {
    for (uint32_t code :
         {CRAFT_ITEM_GOLD, CRAFT_ITEM_POINTS, CRAFT_ITEM_FORMULA, CRAFT_ITEM_QUANTITY})
        if (const uint32_t child = Child(code))
            FrameShow(child, 0);
}

// Recounts how many the player can make and passes the result on to the quantity entry, the costs,
// the image and, from the detail, the page. Pass reset when the item itself is new: the quantity
// goes back to 1 and the result is reported even if unchanged. Pass an element to skip entries
// whose formula doesn't use it, or ANY_ELEMENT to recount regardless.
void CVnCraftItem::UpdateLimit(bool reset, uint32_t element) {
    if (!m_itemId)
        return;
    VnCraftFormula formula;
    const bool readable = VnCraftGetFormula(m_itemId, &formula);
    // A change in one material can't affect an item without a readable formula or one that doesn't
    // need that material, so these return early and a bag change stays cheap in a long list.
    if (element != ANY_ELEMENT &&
        (!readable || std::find(formula.elements, formula.elements + formula.costCount, element) ==
                          formula.elements + formula.costCount))
        return;
    uint32_t limit = 0;
    if (!readable) {
        LOGMSGONCEA(2, "Crafting page: item %u has no formula that can be read; not craftable",
                    m_itemId);
        HideCosts();
    } else {
        const ItemCliData* data = ItemCliGetData(m_itemId);
        limit = VnCraftLimit(formula, data ? data->flags : 0);
        uint32_t quantity = 1;
        if (const uint32_t entry = IsDetail() ? Child(CRAFT_ITEM_QUANTITY) : 0) {
            // The maximum and the reset go in before the value is read back, so the costs below
            // belong to the number the entry then holds. The entry is hidden when there is nothing
            // to choose.
            FrameSendMsg(entry, VN_QUANTITY_MSG_SET_MAX, Value(limit), nullptr);
            FrameShow(entry, limit > 1);
            if (reset)
                VnQuantitySetValue(entry, 1);
            // An entry holding 0 still shows the price of one item.
            quantity = std::max(1u, VnQuantityGetValue(entry));
        }
        SetCosts(formula, quantity);
    }
    const uint32_t craftable = limit != 0;
    // On a reset the page must hear the answer even if it is the same, because it is now about
    // another item.
    if (!reset && craftable == m_craftable)
        return;
    m_craftable = craftable;
    RefreshImage();
    if (IsDetail())
        FrameNotify(m_frameId, VN_ITEM_NOTIFY_AFFORDABLE, craftable, 0);
}

// The full flag doubles as the reset flag of UpdateLimit, so a full refresh puts the quantity back
// to 1.
void CVnCraftItem::Refresh(bool full) {
    CVnItem::Refresh(full);
    UpdateLimit(full, ANY_ELEMENT);
}

void CreateCraftItem(const FrameMsgHdr* hdr, const FrameCreateMsg* msg) {
    ASSERTMSG(hdr->param, "hdr.param");
    ASSERTMSG(!*hdr->param, "!*hdr.param");
    // Stored as a CVnItem pointer because the shared item code reads it back as that type;
    // VnCraftItemProc casts it down again.
    auto* entry = new (MemNew(sizeof(CVnCraftItem))) CVnCraftItem;
    *hdr->param = reinterpret_cast<uintptr_t>(static_cast<CVnItem*>(entry));
    // Child looks frames up under this id, so it is set before anything else uses the entry.
    entry->m_frameId = hdr->frameId;
    const bool detail = entry->IsDetail();
    FrameCreate(hdr->frameId, 0x20300, CRAFT_ITEM_GOLD, VnGetGameProcs().gold, 0, u"Gold");
    // Of these bits VnCraftFormulaProc reads two: 0x1000 adds the counts beside the icons and
    // 0x2000 the tooltips. Both forms have tooltips, but only the detail has counts.
    FrameCreate(hdr->frameId, detail ? 0x3300 : 0x2300, CRAFT_ITEM_FORMULA, VnCraftFormulaProc, 0,
                u"Formula");
    FrameCreate(hdr->frameId,
                FRAME_STYLE_HIDDEN | FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
                CRAFT_ITEM_POINTS, VnCraftSkillPointProc, 0, u"SkillPoint");
    if (detail)
        FrameCreate(hdr->frameId,
                    FRAME_STYLE_HIDDEN | FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
                    CRAFT_ITEM_QUANTITY, VnQuantityProc, 0, u"QuantityEdit");
    FrameRegisterMsg(hdr->frameId, ITEM_EVENT_GOLD);
    FrameRegisterMsg(hdr->frameId, UI_MSG_CHAR_STAT);
    // Comes after the children are made, since updates skip any child they don't find and the
    // costs would stay blank.
    entry->OnCreate(msg->createParam);
}

class CVnCraftPage : public CVnPage {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    // Pairs with VnElementCacheCreate in OnCreate: the cache lives exactly as long as the page
    // uses it.
    void OnDestroy() override { VnElementCacheDestroy(); }
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out) override;

protected:
    // Three conditions must hold: no request is waiting for its answer, the detail last reported
    // its item as craftable, and the detail does hold an item.
    void UpdateButton() override {
        Enable(CRAFT_BTN_CRAFT,
               !Issued() && m_detailCraftable && VnItemGetItemId(Child(CRAFT_DETAIL)));
    }

private:
    void Craft();
    void ElementChanged(uint32_t item);
    void OnList(const FrameNotifyMsg* msg);
    // Follows the detail's VN_ITEM_NOTIFY_AFFORDABLE and is cleared by hand when the list
    // selection goes away.
    uint32_t m_detailCraftable = 0;
};

void CVnCraftPage::OnCreate(const FrameCreateMsg* msg) {
    const auto* service = reinterpret_cast<const VnTabDesc*>(msg->createParam);
    ASSERTMSG(service, "msg.createParam");
    ASSERTMSG(service->kind == CHAR_TRANSACTION_CRAFT, "service.service == CHAR_TRANSACTION_CRAFT");
    m_service = CHAR_TRANSACTION_CRAFT;
    m_dialogCode = CRAFT_DIALOG;
    m_button = CRAFT_BTN_CRAFT;
    m_sound = VN_SOUND_CRAFTED;
    RegisterAnswers();
    for (uint32_t event : {ITEM_EVENT_PLACED, ITEM_EVENT_UNPLACED, ITEM_EVENT_ITEM_CHANGED})
        FrameRegisterMsg(m_frameId, event);
    // Has to precede the detail and the list entries, which read material totals from the cache
    // when they work out their limits.
    VnElementCacheCreate();
    const uintptr_t help[1] = {reinterpret_cast<uintptr_t>(TextEncode(CRAFT_TEXT_HELP))};
    FrameCreate(m_frameId, 0x40000, CRAFT_HELP, CtlTextProc, reinterpret_cast<uintptr_t>(help),
                u"TxtHelp");
    FrameCreate(m_frameId, 0xC000, CRAFT_GOLD_INV, VnGetGameProcs().gold, 0, u"GoldInv");
    const uintptr_t goldText[1] = {reinterpret_cast<uintptr_t>(TextEncode(CRAFT_TEXT_GOLD))};
    if (const uint32_t text =
            FrameCreate(m_frameId, CTLTEXT_STYLE_BOTTOM, CRAFT_GOLD_TEXT, CtlTextProc,
                        reinterpret_cast<uintptr_t>(goldText), u"TxtGold"))
        CtlTextSetColor(text, &GOLD_TEXT_COLOR);
    const CtlViewPageDesc listPage = {0x18000, CtlFrameListSelectProc, 0};
    const uint32_t list = FrameCreate(m_frameId, 0x20000, CRAFT_LIST, UiCtlViewProc,
                                      reinterpret_cast<uintptr_t>(&listPage), u"ListItems");
    if (list)
        FrameAddClass(list, UiCtlFrameArtProc, 0);
    // The detail starts with item 0, for which UpdateLimit does nothing, and gets its first real
    // item when one is selected.
    const uint32_t none = 0;
    FrameCreate(m_frameId, 0x1001, CRAFT_DETAIL, VnCraftItemProc,
                reinterpret_cast<uintptr_t>(&none), u"Detail");
    FrameCreate(m_frameId, 0x20002, CRAFT_BTN_CRAFT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_CRAFT)), u"BtnCraft");
    FrameCreate(m_frameId, 0x20000, CRAFT_BTN_EXIT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(CRAFT_TEXT_EXIT)), u"BtnExit");
    // The item id is also the entry's code in the list, by which OnList finds its frame. It is
    // passed by address from a loop local, so the entry must read it during creation.
    for (uint32_t i = 0; list && service->words && i < service->count; ++i) {
        const uint32_t item = service->words[i];
        CtlFrameListAddItem(list, 0, item, VnCraftItemProc, reinterpret_cast<uintptr_t>(&item));
    }
    FrameApplyForm(m_frameId, u"VnCraft");
}

// Tells the detail and every list entry that the total of the item's element changed; each decides
// for itself whether its formula uses it. The cache must be up to date before this is called,
// because the entries read their totals from it at once.
void CVnCraftPage::ElementChanged(uint32_t item) {
    const uint32_t element = ItemCliGetItemElement(item);
    const void* arg = Value(element);
    if (const uint32_t detail = Child(CRAFT_DETAIL))
        FrameSendMsg(detail, VN_ITEM_MSG_ELEMENT, arg, nullptr);
    const uint32_t list = Child(CRAFT_LIST);
    uint32_t frame = 0, code = 0;
    if (list)
        CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &frame, &code);
    while (frame) {
        FrameSendMsg(frame, VN_ITEM_MSG_ELEMENT, arg, nullptr);
        // The find call overwrites code, so the position is copied first. Setting frame to 0 ends
        // the loop when no further entry is found and the call leaves it alone.
        const uint32_t at = code;
        frame = 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, at, &frame, &code);
    }
}

bool CVnCraftPage::OnMessage(uint32_t msgId, const void* arg, void* out) {
    const auto* words = static_cast<const uint32_t*>(arg);
    switch (msgId) {
    case ITEM_EVENT_PLACED:
    case ITEM_EVENT_UNPLACED: {
        // The words are inventory, item and bag slot. Only the player's own basic bags supply
        // materials, so other placements are ignored.
        if (!words || words[0] != ItemCliGetPlayerInventoryId() || !ItemCliIsBasicBagSlot(words[2]))
            return true;
        // The cache is brought up to date first and says whether its contents changed; only then
        // are the entries recounted.
        const bool changed = msgId == ITEM_EVENT_PLACED ? VnElementCacheAddItem(words[1])
                                                        : VnElementCacheRemoveItem(words[1]);
        if (changed)
            ElementChanged(words[1]);
        return true;
    }
    case ITEM_EVENT_ITEM_CHANGED:
        if (words && VnElementCacheUpdateItem(words[0]))
            ElementChanged(words[0]);
        return true;
    default:
        return CVnPage::OnMessage(msgId, arg, out);
    }
}

// Collects whole stacks for the detail's item and sends one request. A click and a double click in
// the list both end here, so the wait for an earlier answer is checked again and a second request
// can't give the materials twice.
void CVnCraftPage::Craft() {
    const uint32_t detail = Child(CRAFT_DETAIL);
    const uint32_t item = detail ? VnItemGetItemId(detail) : 0;
    VnCraftFormula formula;
    if (!item || Issued() || !VnCraftGetFormula(item, &formula))
        return;
    uint32_t quantity = 1;
    // The detail asserts that it has an item when asked for its quantity, which is why the item
    // was tested above.
    FrameSendMsg(detail, VN_ITEM_MSG_GET_QUANTITY, nullptr, &quantity);
    const uint64_t gold = uint64_t(quantity) * formula.gold;
    const uint64_t multiplier = uint64_t(formula.factor) * quantity;
    std::vector<uint32_t> stacks;
    for (uint32_t i = 0; i < formula.costCount; ++i) {
        // Factor 10, count 2 and quantity 3 need 60. From stacks of 15, 20 and 50 the sums run 15,
        // 35, 85, so all three are given whole. The cursor starts again at 0 for each material.
        const uint64_t needed = multiplier * formula.counts[i];
        uint64_t sum = 0;
        int32_t cursor = 0;
        while (sum < needed) {
            const uint32_t stack = VnElementCacheNextItem(formula.elements[i], &cursor);
            if (!stack)
                break;
            stacks.push_back(stack);
            sum += VnElementCacheGetQuantity(formula.elements[i], stack);
        }
    }
    // Many small stacks can exceed what one transaction carries, for instance 17 of them. The
    // player is told and nothing is sent.
    if (stacks.size() > STACKS_MAX) {
        ShowError(TEXT_TOO_MANY_STACKS);
        return;
    }
    // The request holds gold in 32 bits, and the cast below would otherwise cut a larger sum down
    // to a smaller one.
    if (gold > UINT32_MAX) {
        LogMsgA(2, "Crafting page: %u of item %u cost more gold than a request carries", quantity,
                item);
        return;
    }
    // No quantities are passed for the given stacks, as they go whole; the item and its quantity
    // form the single received entry. Issue then starts the wait that Issued reports and that
    // disables the button.
    CharCliSendTransaction(CHAR_TRANSACTION_CRAFT, uint32_t(gold), uint32_t(stacks.size()),
                           stacks.data(), nullptr, 0, 1, &item, &quantity);
    Issue();
}

void CVnCraftPage::OnList(const FrameNotifyMsg* msg) {
    switch (msg->notifyId) {
    case CTL_FRAMELIST_NOTIFY_ITEM: {
        // The list wraps an entry's own notification inside this one, so the double click is found
        // one level down.
        const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
        if (inner && inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
            if (const uint32_t craft = Child(CRAFT_BTN_CRAFT))
                FrameSendMsg(craft, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        return;
    }
    case CTL_FRAMELIST_NOTIFY_DESELECTED:
        if (const uint32_t detail = Child(CRAFT_DETAIL)) {
            FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
            FrameShow(detail, 0);
        }
        // Cleared here because an emptied detail sends no notification of its own: UpdateLimit
        // returns at once without an item.
        m_detailCraftable = 0;
        Enable(CRAFT_BTN_CRAFT, false);
        return;
    case CTL_FRAMELIST_NOTIFY_SELECTED: {
        const uint32_t entry = CtlFrameListGetItemFrameId(msg->frameId, uint32_t(msg->param1));
        const uint32_t detail = Child(CRAFT_DETAIL);
        if (!entry || !detail)
            return;
        const uint32_t item = VnItemGetItemInfo(entry);
        // The detail takes the item before UpdateButton runs, which asks the detail for its item
        // id.
        FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
        FrameShow(detail, 1);
        UpdateButton();
        return;
    }
    default:
        return;
    }
}

void CVnCraftPage::OnChildNotify(const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    case CRAFT_BTN_CRAFT:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            Craft();
        return;
    case CRAFT_BTN_EXIT:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return;
    case CRAFT_LIST:
        OnList(msg);
        return;
    case CRAFT_DETAIL:
        if (msg->notifyId == VN_ITEM_NOTIFY_AFFORDABLE) {
            // The detail sends this when its item changes or when gold, points or materials make
            // the item craftable or not, so the button follows without the page counting anything
            // itself.
            m_detailCraftable = uint32_t(msg->param1);
            UpdateButton();
        }
        return;
    default:
        return;
    }
}

} // namespace

uint32_t VnCraftItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Null until FRAME_MSG_CREATE has stored the entry, so the later cases test it. The downcast
    // holds because CreateCraftItem stores a CVnCraftItem.
    auto* entry = static_cast<CVnCraftItem*>(VnItemGet(hdr));
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreateCraftItem(hdr, static_cast<const FrameCreateMsg*>(arg));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        VnCraftFormula formula;
        // The new quantity arrives in param1 and reprices the item right away; the notification
        // then still goes on to the shared item handler.
        if (entry && msg->childCode == CRAFT_ITEM_QUANTITY &&
            msg->notifyId == VN_QUANTITY_NOTIFY_CHANGED &&
            VnCraftGetFormula(entry->m_itemId, &formula))
            entry->SetCosts(formula, uint32_t(msg->param1));
        return VnItemProc(hdr, arg, out);
    }
    // Only the detail can answer this: a list entry has no quantity child and would fail the last
    // assertion.
    case VN_ITEM_MSG_GET_QUANTITY: {
        ASSERTMSG(entry && entry->m_itemId, "m_itemId");
        ASSERTMSG(out, "quantity");
        const uint32_t quantity = FrameGetChild(hdr->frameId, CRAFT_ITEM_QUANTITY);
        ASSERTMSG(quantity, "quantityFrame");
        *static_cast<uint32_t*>(out) = VnQuantityGetValue(quantity);
        return 0;
    }
    case VN_ITEM_MSG_ELEMENT:
        if (entry)
            entry->UpdateLimit(false, uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    case FRAME_MSG_LAYOUT:
        if (entry && arg)
            entry->OnLayout(static_cast<const FrameLayoutMsg*>(arg));
        return 0;
    case FRAME_MSG_MEASURE:
        if (const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
            entry && msg && msg->desired)
            *msg->desired = entry->OnMeasure(msg);
        return 0;
    case ITEM_EVENT_GOLD:
        if (entry && entry->m_itemId && entry->IsDetail())
            entry->UpdateLimit(false, ANY_ELEMENT);
        return 0;
    // The argument is the stat's number itself, not a pointer. Other stats don't enter any cost
    // and are ignored.
    case UI_MSG_CHAR_STAT:
        if (entry && entry->m_itemId &&
            uint32_t(reinterpret_cast<uintptr_t>(arg)) == STAT_SKILL_POINTS)
            entry->UpdateLimit(false, ANY_ELEMENT);
        return 0;
    default:
        return VnItemProc(hdr, arg, out);
    }
}

uint32_t VnCraftFormulaProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // Hands the two style bits on to the element displays, where 0x1000 creates the count text
        // and 0x2000 enables the tooltip. The child codes 0 to VN_CRAFT_COSTS - 1 are the cost
        // indexes SetFormulaDisplay uses.
        const uint32_t styles = (FrameTestStyles(hdr->frameId, 0x1000) ? 0x1301 : 0x301) |
                                (FrameTestStyles(hdr->frameId, 0x2000) ? 0x2000 : 0);
        for (uint32_t i = 0; i < VN_CRAFT_COSTS; ++i)
            FrameCreate(hdr->frameId, styles, i, VnCraftElementProc, 0, nullptr);
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        // Right to left in the order 3, 2, 1, 0, each centred, no gaps.
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        float right = msg->clientWidth;
        // With two costs shown, 30 and 20 wide, in a width of 100, the second starts at 80 and the
        // first at 50, so the row stays flush right. The decrement inside the test lets the
        // unsigned index stop after 0.
        for (uint32_t i = VN_CRAFT_COSTS; i-- > 0;) {
            const uint32_t display = FrameGetChild(hdr->frameId, i);
            const FramePoint size = Measured(display, 0, msg->clientHeight);
            if (!Shown(display))
                continue;
            right -= size.x;
            Place(display, right, (msg->clientHeight - size.y) / 2, size.x, size.y);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        FramePoint total = {0, 0};
        for (uint32_t i = 0; i < VN_CRAFT_COSTS; ++i) {
            const FramePoint size = Measured(FrameGetChild(hdr->frameId, i), 0, msg->availHeight);
            // Sums widths without gaps and keeps the greatest height, matching the layout above;
            // hidden displays add nothing.
            total = {total.x + size.x, std::max(total.y, size.y)};
        }
        if (msg->desired)
            *msg->desired = total;
        return 0;
    }
    case DISPLAY_MSG_SET: {
        const auto* words = static_cast<const uint32_t*>(arg);
        VnCraftFormula formula;
        // A formula that can't be read leaves the display as it was.
        if (words && VnCraftFormulaOf(words[0], words[1], &formula))
            SetFormulaDisplay(hdr->frameId, formula, words[2]);
        return 0;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

uint32_t VnCraftElementProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        // The image list is loaded once for the whole class, not per display. Shutdown sets it
        // back to null so that this assertion holds if the class is started again.
        ASSERTMSG(!ElementImages(), "!s_elementImageList");
        ElementImages() =
            UiCtlImageListLoad(19, 1, 0, {16, 16}, {128, 128}, ART_ELEMENTS, ITEM_ELEMENTS);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(ElementImages());
        ElementImages() = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        // Without this style there is no count text, and the display measures as the bare icon, 16
        // wide.
        if (FrameTestStyles(hdr->frameId, 0x1000))
            FrameCreate(hdr->frameId,
                        FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_VCENTER,
                        ELEMENT_TEXT, CtlTextProc, 0, nullptr);
        FrameCreate(hdr->frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE, ELEMENT_ICON,
                    CtlImageListProc, 0, nullptr);
        if (FrameTestStyles(hdr->frameId, 0x2000)) {
            FrameSetMouseFlags(hdr->frameId, 16, 0);
            FrameSetTooltipPlacement(hdr->frameId, 10, 3, {0, 0});
        } else {
            FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        }
        return 0;
    }
    case DISPLAY_MSG_SET:
        if (arg)
            SetElementDisplay(hdr->frameId, static_cast<const uint32_t*>(arg));
        return 0;
    case FRAME_MSG_LAYOUT: {
        // The icon at the right edge, at most 16 square; the count fills the rest.
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        // In a client area only 12 high the icon shrinks to 12 by 12.
        const float icon = std::min(msg->clientHeight, ICON_SIZE);
        Place(FrameGetChild(hdr->frameId, ELEMENT_ICON), msg->clientWidth - icon,
              (msg->clientHeight - icon) / 2, icon, icon);
        Place(FrameGetChild(hdr->frameId, ELEMENT_TEXT), 0, 0,
              std::max(0.0f, msg->clientWidth - icon), msg->clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        // A count 14 wide and 12 high gives 30 by 16.
        const FramePoint text = Measured(FrameGetChild(hdr->frameId, ELEMENT_TEXT), 0, 0);
        if (msg->desired)
            *msg->desired = {ICON_SIZE + text.x, std::max(ICON_SIZE, text.y)};
        return 0;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

// The skill-point icon: the whole texture in a one-layer material, drawn 16 x 16. A missing art
// file leaves the image empty.
void SetSkillPointIcon(uint32_t image) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(ART_SKILL_POINT, path);
    HandleRec* texture = GrTextureCreateFromFile(path, SKILL_POINT_TEXTURE_FLAGS);
    if (!texture) {
        LOGMSGONCEA(2, "Crafting page: skill-point art %u missing", ART_SKILL_POINT);
        return;
    }
    const uint32_t layerFlags = 0;
    HandleRec* material = GrMaterialCreate(1, &texture, &UI_TEXTURE_OP, &layerFlags, nullptr,
                                           nullptr, UI_MATERIAL_FLAGS, 0);
    // The local texture reference is dropped before the null test, so it is released whether or
    // not the material was made.
    HandleClose(texture);
    if (!material)
        return;
    // The natural size fixes the drawn size at 16 by 16, while origin and whole span the full
    // texture whatever its resolution.
    const FramePoint natural = {ICON_SIZE, ICON_SIZE}, whole = {1, 1}, origin = {0, 0};
    CtlImageSetImage(image, material, &natural, &whole, &origin);
    HandleClose(material);
}

uint32_t VnCraftSkillPointProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // Child 0 is the count, which SetSkillPointDisplay looks up by that code, and child 1 the
        // icon. The count starts in the affordable colour and is recoloured with each number set.
        if (const uint32_t text =
                FrameCreate(hdr->frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE, 0,
                            CtlTextMlProc, 0, nullptr))
            CtlTextMlSetTextColor(text, COLOR_POINTS);
        if (const uint32_t image =
                FrameCreate(hdr->frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE, 1,
                            CtlImageProc, 0, nullptr))
            SetSkillPointIcon(image);
        return 0;
    case DISPLAY_MSG_SET:
        // The points come in the argument itself, so 0 is a valid number here and needs no null
        // test.
        SetSkillPointDisplay(hdr->frameId, uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    case FRAME_MSG_LAYOUT: {
        // The count at the left, the icon right after it.
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        const uint32_t text = FrameGetChild(hdr->frameId, 0);
        const FramePoint size = Measured(text, 0, msg->clientHeight);
        Place(text, 0, (msg->clientHeight - size.y) / 2, size.x, size.y);
        // Placed by the measured width of the count, so the icon moves right as the number grows;
        // the measure below adds the same two widths.
        Place(FrameGetChild(hdr->frameId, 1), size.x, (msg->clientHeight - ICON_SIZE) / 2,
              ICON_SIZE, ICON_SIZE);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        const FramePoint text = Measured(FrameGetChild(hdr->frameId, 0), 0, 0);
        if (msg->desired)
            *msg->desired = {text.x + ICON_SIZE, std::max(ICON_SIZE, text.y)};
        return 0;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

// The shared page procedure does the message handling; what is particular to crafting sits in the
// overrides of CVnCraftPage.
uint32_t VnCraftProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnCraftPage>(hdr, arg, out);
}
