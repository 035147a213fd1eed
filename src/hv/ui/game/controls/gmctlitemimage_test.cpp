/*
 * Checks the item slot control at two levels. The plain tests at the start pass tables of input to
 * the free functions for digits, label cells, texture rectangles, tint and paint plan, and need no
 * frame. The rest use a fixture that makes a game frame, installs four marker tooltips and empties
 * the icon cache; they create slots in that frame, drive them with messages, step the frames so
 * that the slots paint, and then read the models in the content layers or the tooltip record. The
 * icon cache, its sources and the installed tooltips outlive a single test, so tests that supply
 * textures clean up in a fixed order: slots first, then sources and cache, then their own texture
 * handles.
 */
#include "hv/ui/game/controls/gmctlitemimage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/uiicon.h"

namespace gmctlitemimage_test {

namespace {

// Joins the digits the function reports into text. Only the first n entries are read, so an empty
// string means that no digit is drawn.
std::string Digits(uint32_t count) {
    uint32_t digits[4] = {};
    std::string text;
    const uint32_t n = GmCtlItemImageStackDigits(count, digits);
    for (uint32_t i = 0; i < n; ++i)
        text += char('0' + digits[i]);
    return text;
}

// A count of 1 draws nothing, just as 0 does, so the first visible count is 2. The output array
// has four entries, which is why 65535 has to be cut to 9999.
TEST(GmCtlItemImage, StackCountsDrawTheirDigitsLeftToRight) {
    struct Case {
        uint32_t count;
        const char* digits;
    } cases[] = {
        {0, ""},
        {1, ""},
        {2, "2"},
        {10, "10"},
        {105, "105"},
        {250, "250"},
        {1000, "1000"},
        // A server quantity past four digits draws as 9999 instead of a fatal digit.
        {65535, "9999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Digits(c.count), c.digits) << c.count;
}

// The codes form runs: 0x31 to 0x39 and 0x60 to 0x68 both give cells 0 to 8, 0x30 and 0x5F share
// cell 9, and 0x20 to 0x2B give 10 to 21, since 0x2B - 0x20 + 10 = 21. The codes that expect no
// label sit mostly just outside a run, to catch a bound that is off by one.
TEST(GmCtlItemImage, LabelCodesMapToGlyphCells) {
    const uint32_t NONE = GM_CTL_ITEM_NONE;
    struct Case {
        uint32_t code, glyph;
    } cases[] = {
        {0x31, 0},  {0x39, 8},    {0x60, 0}, {0x68, 8},    {0x30, 9},    {0x5F, 9},    {0x20, 10},
        {0x2B, 21}, {0x2C, NONE}, {0, NONE}, {0x3A, NONE}, {0x69, NONE}, {0x1F, NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmCtlItemImageLabelGlyph(c.code), c.glyph) << std::hex << c.code;
}

TEST(GmCtlItemImage, CellRulesGiveGridAndInsetRectangles) {
    // Badge A is cell 11 of the digit sheet: the model's own texture rectangle.
    const GmCtlItemImageTexRect badge = GmCtlItemImageGridRect(128, 64, 20, 20, 11);
    // A 128 wide sheet holds 6 whole cells of 20, so cell 11 is column 5 of row 1. It spans 100 to
    // 120 across and 20 to 40 down, which gives 100/128 = 0.78125 and 20/64 = 0.3125.
    EXPECT_FLOAT_EQ(badge.s0, 0.78125f);
    EXPECT_FLOAT_EQ(badge.t0, 0.3125f);
    EXPECT_FLOAT_EQ(badge.s1, 0.9375f);
    EXPECT_FLOAT_EQ(badge.t1, 0.625f);
    // Slot cell 3 is the bottom-right cell, inset by half a texel on every side.
    const GmCtlItemImageTexRect slot = GmCtlItemImageCellRect(128, 128, 52, 64, 3);
    // Two cells of 52 fit across and two of 64 down, so cell 3 is column 1 of row 1 and covers 52
    // to 104 by 64 to 128. The inset moves each edge inwards by half a texel, to 52.5, 64.5, 103.5
    // and 127.5.
    EXPECT_FLOAT_EQ(slot.s0, 52.5f / 128);
    EXPECT_FLOAT_EQ(slot.t0, 64.5f / 128);
    EXPECT_FLOAT_EQ(slot.s1, 104.0f / 128 - 0.5f / 128);
    EXPECT_FLOAT_EQ(slot.t1, 1.0f - 0.5f / 128);
    // The sheet has 2 x 2 cells, so 4 is the first index outside it. The label sheet below fits 5
    // x 5 cells of 24, which makes 25 its first bad index.
    EXPECT_DEATH(GmCtlItemImageCellRect(128, 128, 52, 64, 4), "imageIndex");
    // The label sheet holds 25 glyphs.
    EXPECT_DEATH(GmCtlItemImageCellRect(128, 128, 24, 24, 25), "imageIndex");
}

// The order of the checks matters here. 0x10 paired with 0x10000000 or 0x400000 picks a colour of
// its own, 0x400000 wins over 0x20000, and 0x10000000 without 0x10 leaves the slot white.
TEST(GmCtlItemImage, TintFollowsTheItemFlags) {
    struct Case {
        uint32_t flags, color;
    } cases[] = {
        {0x10 | 0x10000000, 0xFFED1C24},
        {0x10 | 0x400000, 0xFF00FF00},
        {0x400000, 0xFFAF78FF},
        {0x400000 | 0x20000, 0xFFAF78FF},
        {0x20000, 0xFFFFD232},
        {0x10000000, 0xFFFFFFFF},
        {0, 0xFFFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmCtlItemImageTint(c.flags), c.color) << std::hex << c.flags;
}

// Most rows set one flag; the named "wins" rows set two, to pin which one takes precedence. The
// last row sets the dimmed flag and both badge flags on item 0: the overlay still changes to cell
// 2, but icon, opacity and badge are dropped because there is no item to mark.
TEST(GmCtlItemImage, FlagsChooseCellsLayersAndMarks) {
    const uint32_t NONE = GM_CTL_ITEM_NONE;
    struct Case {
        const char* name;
        uint32_t flags, itemId;
        bool background;
        uint32_t backgroundCell, overlayCell;
        bool icon;
        uint32_t opacity, badge;
    } cases[] = {
        {"plain", 0, 7, true, 0, 0, true, 255, NONE},
        {"no background 1", 0x1, 7, false, 0, 0, true, 255, NONE},
        {"no background 2", 0x2, 7, false, 0, 0, true, 255, NONE},
        {"cell 3", 0x4, 7, true, 3, 3, true, 255, NONE},
        {"0x1000 wins the background over 0x4", 0x1004, 7, true, 2, 3, true, 255, NONE},
        {"dimmed", 0x8, 7, true, 0, 2, true, 192, NONE},
        {"0x4 wins the overlay over 0x8", 0xC, 7, true, 3, 3, true, 192, NONE},
        {"0x8 wins the overlay over 0x800", 0x808, 7, true, 0, 2, true, 192, NONE},
        {"overlay 1", 0x800, 7, true, 0, 1, true, 255, NONE},
        {"badge A", 0x40, 7, true, 0, 0, true, 255, 4},
        {"badge B wins over A", 0xC0, 7, true, 0, 0, true, 255, 5},
        {"empty slot: background and overlay only", 0xC8, 0, true, 0, 2, false, 0, NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Label 0x31 and count 5 are the same for all rows, so a label or digit that shows up
        // where it should not comes from the flags or the item id alone.
        const GmCtlItemImagePlan plan =
            GmCtlItemImagePlanPaint(c.flags, 0x31, c.itemId, 5, 0, false);
        EXPECT_EQ(plan.background, c.background);
        EXPECT_EQ(plan.backgroundCell, c.backgroundCell);
        EXPECT_EQ(plan.overlayCell, c.overlayCell);
        EXPECT_EQ(plan.icon, c.icon);
        EXPECT_EQ(plan.iconOpacity, c.opacity);
        EXPECT_EQ(plan.badgeModel, c.badge);
        // Code 0x31 maps to cell 0, a real glyph, so "no label" has to be the separate value
        // GM_CTL_ITEM_NONE. An empty slot drops the label although the code is set.
        EXPECT_EQ(plan.labelGlyph, c.itemId ? 0u : NONE);
        EXPECT_EQ(plan.digitCount, 0u) << "no count without flag 0x20";
    }
    // The tint colours only a slot with an item on background cell 0, when the preference is on.
    EXPECT_EQ(GmCtlItemImagePlanPaint(0, 0, 7, 0, 0x20000, true).backgroundColor, 0xFFFFD232);
    // Each of these three lines takes away one condition of the tint: the preference, background
    // cell 0, and the item. White is the colour of an untinted slot.
    EXPECT_EQ(GmCtlItemImagePlanPaint(0, 0, 7, 0, 0x20000, false).backgroundColor, 0xFFFFFFFF);
    EXPECT_EQ(GmCtlItemImagePlanPaint(0x4, 0, 7, 0, 0x20000, true).backgroundColor, 0xFFFFFFFF);
    EXPECT_EQ(GmCtlItemImagePlanPaint(0, 0, 0, 0, 0x20000, true).backgroundColor, 0xFFFFFFFF);
    // With flag 0x20 set, the count 250 gives the three digits 2, 5 and 0.
    const GmCtlItemImagePlan counted = GmCtlItemImagePlanPaint(0x20, 0, 7, 250, 0, false);
    EXPECT_EQ(counted.digitCount, 3u);
}

// These four procedures hand everything to the default procedure. They are separate functions only
// so that the address in a tooltip record tells which tooltip the slot chose.
uint32_t TipItem(const FrameMsgHdr* h, const void* a, void* o) {
    return FrameDefProc(h, a, o);
}
uint32_t TipCount(const FrameMsgHdr* h, const void* a, void* o) {
    return FrameDefProc(h, a, o);
}
uint32_t TipPvp(const FrameMsgHdr* h, const void* a, void* o) {
    return FrameDefProc(h, a, o);
}
uint32_t TipUnlock(const FrameMsgHdr* h, const void* a, void* o) {
    return FrameDefProc(h, a, o);
}
// The order must follow the fields of GmCtlItemImageTips (item, count, pvp, unlock), because the
// values are matched by position.
const GmCtlItemImageTips TIPS = {TipItem, TipCount, TipPvp, TipUnlock};

// Any item id but 0 would serve; 0 is what a slot without an item answers.
constexpr uint32_t ITEM = 5;

// Fixture for the tests that need live frames. It makes the parent frame for the slots and offers
// short helpers to fill the item table, send messages and read back what a slot draws.
class GmCtlItemImageTest : public gmtestkit::GmViewTest {
protected:
    // The icon cache is the process's: each test starts without icons another test left and
    // leaves none behind.
    void SetUp() override {
        // The base is set up first and, in TearDown, taken down last, so the frame calls in
        // between run while its environment exists.
        GmViewTest::SetUp();
        UiIconReleaseAll();
        GmCtlItemImageInstallTips(&TIPS);
        m_game = MakeAt(0, 0, 0, 1024, 768, 0, gmtestkit::GAME_FRAME_CODE);
    }
    // This repeats the clean-up that the icon tests do themselves, because a failed ASSERT leaves
    // the test body before it gets there. The sources are reset before the cache is emptied, so no
    // test source stays installed for the next test.
    void TearDown() override {
        GmCtlItemImageInstallTips(nullptr);
        UiIconSetSourcesForTest(nullptr);
        UiIconReleaseAll();
        GmViewTest::TearDown();
    }
    // An item of the item client with a model file and a quantity.
    static void AddItem(uint32_t id, uint32_t fileId, uint16_t quantity, uint32_t flags = 0) {
        auto item = std::make_unique<ItemCliItem>();
        item->id = id;
        item->data.fileId = fileId;
        item->data.flags = flags;
        item->quantity = quantity;
        auto& items = ItemCliCtx().items;
        // The table is indexed by item id, so it grows to id + 1 entries when the id lies past its
        // end. Adding the same id again replaces the earlier item.
        if (items.size() <= id)
            items.resize(id + 1);
        items[id] = std::move(item);
    }
    // Makes a slot under the game frame and gives it a 64 x 64 rectangle, which the paint needs to
    // place its models. A null create parameter gives a slot without flags or item.
    uint32_t MakeSlot(const GmCtlItemImageCreate* create = nullptr) {
        const uint32_t slot = FrameCreate(m_game, 0, 40, GmCtlItemImageProc,
                                          reinterpret_cast<uintptr_t>(create), nullptr);
        FrameSetRect(slot, {10, 10}, {64, 64});
        return slot;
    }
    // The argument travels as the pointer value itself, which suits messages that take a number,
    // such as 72 to 74. Messages that take a record need its address and go through FrameSendMsg
    // directly.
    static uint32_t Send(uint32_t slot, uint32_t msg, uintptr_t arg = 0) {
        return FrameSendMsg(slot, msg, reinterpret_cast<const void*>(arg), nullptr);
    }
    static void SetItem(uint32_t slot, uint32_t itemId, uint32_t kind = GM_CTL_ITEM_KIND_ITEM) {
        // The first word is the variant, left at 0 by all these tests. The record lives on the
        // stack, which is enough because it only has to last for the call.
        const GmCtlItemImageItem item = {0, itemId, kind};
        FrameSendMsg(slot, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &item, nullptr);
    }
    // How many models each content layer 0..6 of the slot holds: "layer:count ...".
    static std::string Layers(uint32_t slot) {
        std::string text;
        const auto& layers = FrameLookup(slot)->content.layers;
        for (size_t i = 0; i < layers.size(); ++i) {
            // Empty layers are left out, so the text names just the layers that draw something: a
            // slot with background, icon and overlay reads "1:1 2:1 4:1".
            if (!layers[i].empty())
                text += (text.empty() ? "" : " ") + std::to_string(i) + ":" +
                        std::to_string(layers[i].size());
        }
        return text;
    }
    static const FrameTipRecord* Tip(uint32_t slot) { return FrameLookup(slot)->tip; }
    // Reads the tooltip's parameter bytes back as 32-bit words, low byte first, so 05 00 00 00
    // becomes 5. The slot must have a tooltip, since the record is used without a null check.
    static std::vector<uint32_t> TipWords(uint32_t slot) {
        const FrameTipRecord* tip = Tip(slot);
        std::vector<uint32_t> words(tip->copy.size() / 4);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = uint32_t(tip->copy[4 * i]) | uint32_t(tip->copy[4 * i + 1]) << 8 |
                       uint32_t(tip->copy[4 * i + 2]) << 16 | uint32_t(tip->copy[4 * i + 3]) << 24;
        return words;
    }
};

// An icon cache answering one texture for every item.
HandleRec* s_icon = nullptr;
// The first entry answers the item icons; the others answer none. It returns a duplicate handle,
// so the cache has a reference of its own and the test still has to close s_icon. The lambdas
// capture nothing, hence the file-level variable.
const UiIconSources ONE_ICON = {[](uint32_t) { return s_icon ? HandleDuplicate(s_icon) : nullptr; },
                                [](uint32_t, uint32_t) -> HandleRec* { return nullptr; },
                                [](uint32_t) -> HandleRec* { return nullptr; },
                                [](uint32_t) -> HandleRec* { return nullptr; }};

// The icon is asked of the icon cache at every paint: while the cache answers the same
// texture the icon's model stays; once the cache lets it go, the next paint shows the new one.
TEST_F(GmCtlItemImageTest, TheIconFollowsTheIconCache) {
    s_icon = GrTextureCreateColor(0xFF102030);
    UiIconSetSourcesForTest(&ONE_ICON);
    AddItem(ITEM, 0, 1);
    const uint32_t slot = MakeSlot();
    SetItem(slot, ITEM);
    auto icon = [slot] {
        // The layer list may be shorter than the icon layer's number, so its size is checked
        // before the index. Null means that no icon is drawn.
        const auto& layers = FrameLookup(slot)->content.layers;
        return layers.size() > GM_CTL_ITEM_LAYER_ICON && !layers[GM_CTL_ITEM_LAYER_ICON].empty()
                   ? layers[GM_CTL_ITEM_LAYER_ICON][0]
                   : nullptr;
    };
    Advance();
    HandleRec* first = icon();
    ASSERT_TRUE(first);
    // Asks for another paint without changing the slot, so the model can differ only if the paint
    // builds a new one for an unchanged texture.
    FrameInvalidate(slot);
    Advance();
    EXPECT_EQ(icon(), first) << "the same texture: the same model";
    // This closes only the test's own reference. The cache goes on answering the old texture until
    // UiIconForgetItem drops the entry, and only then does the paint ask the source again.
    HandleClose(s_icon);
    s_icon = GrTextureCreateColor(0xFF302010);
    UiIconForgetItem(ITEM);
    FrameInvalidate(slot);
    Advance();
    EXPECT_NE(icon(), first) << "a new texture: a new model";
    // The slot goes before the cache and the texture, so nothing still draws the texture when the
    // last handle to it is closed.
    FrameDestroy(slot);
    UiIconSetSourcesForTest(nullptr);
    UiIconReleaseAll();
    HandleClose(s_icon);
    s_icon = nullptr;
}

// Slots showing one icon texture draw it through one material; each slot's icon material is
// made over the texture the icon cache answers now, also once more icons than the slots keep
// have passed.
TEST_F(GmCtlItemImageTest, SlotsOfOneIconShareItsMaterialOverTheTextureTheCacheAnswers) {
    // Static because the lambdas below capture nothing and can reach only variables with static
    // storage.
    static std::vector<HandleRec*> s_icons; // by item id
    static const UiIconSources s_sources = {
        [](uint32_t id) { return id < s_icons.size() ? HandleDuplicate(s_icons[id]) : nullptr; },
        [](uint32_t, uint32_t) -> HandleRec* { return nullptr; },
        [](uint32_t) -> HandleRec* { return nullptr; },
        [](uint32_t) -> HandleRec* { return nullptr; }};
    constexpr uint32_t ITEMS = 80;
    // Starts at 0 and runs through 80, so that an item's id is also its index in s_icons. Each
    // texture gets its own colour.
    for (uint32_t id = 0; id <= ITEMS; ++id) {
        s_icons.push_back(GrTextureCreateColor(0xFF000000 | id));
        AddItem(id, 0, 1);
    }
    UiIconSetSourcesForTest(&s_sources);
    auto slotFor = [this](uint32_t id) {
        const uint32_t slot = MakeSlot();
        SetItem(slot, id);
        return slot;
    };
    auto material = [](uint32_t slot) -> const CIGrMaterial* {
        const auto& layers = FrameLookup(slot)->content.layers;
        if (layers.size() <= GM_CTL_ITEM_LAYER_ICON || layers[GM_CTL_ITEM_LAYER_ICON].empty())
            return nullptr;
        // The icon is a single submodel, and its material pointer is what the tests compare to
        // tell whether two slots share one.
        return IGrModelFromHandle(layers[GM_CTL_ITEM_LAYER_ICON][0])->m_submodel[0].m_material;
    };
    // True when the slot's material is built over the very texture object behind s_icons[id]. It
    // compares identity and not colour, so a stale material is noticed even if it looks alike.
    auto shows = [&](uint32_t slot, uint32_t id) {
        const CIGrMaterial* m = material(slot);
        return m && static_cast<const void*>(m->m_textures->m_textures[0]) ==
                        static_cast<const void*>(HandleLookup(s_icons[id], GR_KEY_TEXTURE));
    };
    std::vector<uint32_t> slots;
    // Two slots of item 1 must share a material; the slot of item 2 shows that sharing goes by
    // icon and is not simply one material for all.
    const uint32_t a = slotFor(1), b = slotFor(1), c = slotFor(2);
    Advance();
    EXPECT_TRUE(shows(a, 1) && shows(b, 1) && shows(c, 2));
    EXPECT_EQ(material(a), material(b)) << "one icon, one material";
    // A new texture for item 1: a new slot and a repainted one take it.
    HandleClose(s_icons[1]);
    // The list entry is replaced as well as the cache entry, so shows() from here on compares with
    // the new texture. Slot a is invalidated to make it ask again; b is not, and is not checked.
    s_icons[1] = GrTextureCreateColor(0xFF808080);
    UiIconForgetItem(1);
    const uint32_t d = slotFor(1);
    FrameInvalidate(a);
    Advance();
    EXPECT_TRUE(shows(d, 1) && shows(a, 1));
    // More icons than are kept, then the first ones again.
    std::vector<uint32_t> ids;
    for (uint32_t id = 3; id <= ITEMS; ++id)
        ids.push_back(id);
    // Items 2 and 1 come last, after 78 other icons have passed. If an old material were found
    // again by item alone, item 1 would show the texture that was closed above.
    ids.push_back(2);
    ids.push_back(1);
    for (uint32_t id : ids)
        slots.push_back(slotFor(id));
    Advance();
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_TRUE(shows(slots[i], ids[i])) << ids[i];
    for (uint32_t slot : slots)
        FrameDestroy(slot);
    for (uint32_t slot : {a, b, c, d})
        FrameDestroy(slot);
    UiIconSetSourcesForTest(nullptr);
    UiIconReleaseAll();
    for (HandleRec* icon : s_icons)
        HandleClose(icon);
    // The vector is static and outlives the test. Without this, a second run in the same process
    // would append its textures after the old ones, and ids would no longer match indexes.
    s_icons.clear();
}

// Slots that go leave their models to the next slots: a slot drawn with models another slot
// had (at another size, faded, on other cells and colours) draws what a slot whose models are
// its own draws.
TEST_F(GmCtlItemImageTest, ASlotDrawsTheSameWithModelsASlotLeft) {
    s_icon = GrTextureCreateColor(0xFF405060);
    UiIconSetSourcesForTest(&ONE_ICON);
    AddItem(ITEM, 0, 105, 0x400000);
    SetFlag(88, 1); // tinted backgrounds
    // Collects the slot's models in layer order, so two slots in the same state list their models
    // in the same order and can be compared row by row.
    auto models = [](uint32_t slot) {
        std::vector<HandleRec*> out;
        for (const auto& layer : FrameLookup(slot)->content.layers)
            out.insert(out.end(), layer.begin(), layer.end());
        return out;
    };
    // What each model draws: layer, material, quad, colour, shown, placement, texture cell.
    auto picture = [&](uint32_t slot) {
        std::vector<std::vector<float>> out;
        for (HandleRec* model : models(slot)) {
            const CIGrModel* ptr = IGrModelFromHandle(model);
            const CIGrSubmodel& sub = ptr->m_submodel[0];
            // All values are stored as floats, which hold whole numbers exactly only up to 2^24.
            // That is why pointers are cut to their low 24 bits and the colour is split into two
            // halves of 16 bits.
            std::vector<float> row = {float(ptr->m_layer),
                                      float(reinterpret_cast<uintptr_t>(sub.m_material) & 0xFFFFFF),
                                      float(reinterpret_cast<uintptr_t>(sub.m_geoset) & 0xFFFFFF),
                                      float(sub.m_color >> 16),
                                      float(sub.m_color & 0xFFFF),
                                      float(sub.m_shown)};
            const GrMatrix& world = ptr->m_transformSlot[ptr->m_worldToCombined[0]];
            for (const auto& line : world.m)
                row.insert(row.end(), std::begin(line), std::end(line));
            // The number of texture transforms may differ between models. Rows of different length
            // compare unequal, so a transform too many or missing also shows.
            for (uint32_t i = 0; i < ptr->m_texTransform.Count(); ++i)
                for (const auto& line : ptr->m_texTransform[i].m)
                    row.insert(row.end(), std::begin(line), std::end(line));
            out.push_back(row);
        }
        return out;
    };
    auto slotAt = [&](float side, uint32_t flags, uint32_t label) {
        const uint32_t slot = MakeSlot();
        FrameSetRect(slot, {10, 10}, {side, side});
        SetItem(slot, ITEM);
        Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, flags);
        Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_LABEL, label);
        return slot;
    };
    const uint32_t stack = GM_CTL_ITEM_IMAGE_STACK_COUNT | GM_CTL_ITEM_IMAGE_BADGE_A;
    // The slot that goes: larger, on cell 3, another label, faded.
    const uint32_t gone = slotAt(64, stack | GM_CTL_ITEM_IMAGE_CELL_3, 0x39);
    // 250 has three digits, as has the quantity 105 that the other slots show. All eight models
    // can therefore be taken over, while each digit has to change its cell.
    Send(gone, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, 250);
    // Made while the first slot is still alive, so it cannot have taken models from it and serves
    // as the reference.
    const uint32_t own = slotAt(40, stack, 0x32);
    Step();
    const std::vector<HandleRec*> left = models(gone);
    ASSERT_EQ(left.size(), 8u) << "background, icon, overlay, badge, label, three digits";
    // The opacity is part of the model's colour, so a taker that failed to reset it would differ
    // from the reference picture.
    for (HandleRec* model : left)
        GrModelSetOpacity(model, 128); // as a fade leaves them
    const auto expected = picture(own);
    ASSERT_EQ(expected.size(), 8u);
    // The slot has to go before the next one is made and painted; otherwise there would be no
    // models to take over and the count below would be 0.
    FrameDestroy(gone);
    const uint32_t taker = slotAt(40, stack, 0x32);
    Step();
    size_t taken = 0;
    // Counts how many of the new slot's models have the same handle as one the old slot left.
    // Equal pictures alone would not prove that anything was reused.
    for (HandleRec* model : models(taker))
        taken += std::count(left.begin(), left.end(), model);
    EXPECT_EQ(taken, left.size()) << "every model the slot left is drawn again";
    EXPECT_EQ(picture(taker), expected);
    for (uint32_t slot : {own, taker})
        FrameDestroy(slot);
    // Turns the tint preference off again so that it does not colour later slots.
    SetFlag(88, 0);
    UiIconSetSourcesForTest(nullptr);
    UiIconReleaseAll();
    HandleClose(s_icon);
    s_icon = nullptr;
}

// The count is the item's quantity until an override is set; the override then wins until ~0 takes
// it back.
TEST_F(GmCtlItemImageTest, MessagesAnswerTheItemAndItsCount) {
    AddItem(ITEM, 0, 10);
    const uint32_t slot = MakeSlot();
    EXPECT_EQ(Send(slot, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM), 0u);
    EXPECT_EQ(Send(slot, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT), 0u) << "an empty slot counts 0";
    SetItem(slot, ITEM);
    EXPECT_EQ(Send(slot, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM), ITEM);
    EXPECT_EQ(Send(slot, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT), 10u);
    Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, 3);
    EXPECT_EQ(Send(slot, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT), 3u);
    Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, GM_CTL_ITEM_NO_OVERRIDE);
    EXPECT_EQ(Send(slot, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT), 10u) << "-1 falls back";
    // 250 is the largest override accepted, so 251 is the first to stop the program. The second
    // death case passes a null record.
    EXPECT_DEATH(Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, 251), "m_stackCountOverride");
    EXPECT_DEATH(FrameSendMsg(slot, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, nullptr, nullptr), "data");
    // The desired size answers the measure.
    const float size[2] = {2.5f, 3.0f};
    FrameSendMsg(slot, GM_CTL_ITEM_IMAGE_MSG_SET_SIZE, size, nullptr);
    // The measure answers the size sent with message 76, not the slot's 64 x 64 rectangle or the
    // {100, 100} passed in.
    const FramePoint measured = FrameMeasure(slot, {100, 100});
    EXPECT_EQ(measured.x, 2.5f);
    EXPECT_EQ(measured.y, 3.0f);
}

TEST_F(GmCtlItemImageTest, TheCreateParameterSetsFlagsAndItem) {
    AddItem(ITEM, 0, 4);
    const GmCtlItemImageCreate create = {GM_CTL_ITEM_IMAGE_STACK_COUNT, 0, ITEM, 0};
    const uint32_t slot = MakeSlot(&create);
    // Asked before any step, so the item has to be taken at creation and not at the first paint.
    // The quantity 4 then gives a single digit on layer 6.
    EXPECT_EQ(Send(slot, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM), ITEM);
    Step();
    EXPECT_EQ(Layers(slot), "1:1 2:1 4:1 6:1");
}

TEST_F(GmCtlItemImageTest, PaintPutsEachModelOnItsLayer) {
    AddItem(ITEM, 0, 105);
    const uint32_t slot = MakeSlot();
    Step();
    EXPECT_EQ(Layers(slot), "1:1 4:1") << "an empty slot: background and overlay";
    EXPECT_FALSE(FrameGetChild(slot, GM_CTL_ITEM_IMAGE_PENDING_CODE)) << "no placeholder";
    SetItem(slot, ITEM);
    // Flag 0x40 adds badge A, which shares layer 5 with the label, hence "5:2"; flag 0x20 draws
    // 105 as three digits on layer 6.
    Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, 0x20 | 0x40);
    Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_LABEL, 0x32);
    Step();
    EXPECT_EQ(Layers(slot), "1:1 2:1 4:1 5:2 6:3");
    // Sets the whole flags word anew, so badge and count go. 0x1 drops the background, 0x8 dims
    // the icon, and label code 0x2C stands for no label.
    Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, 0x1 | 0x8);
    Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_LABEL, 0x2C);
    Step();
    EXPECT_EQ(Layers(slot), "2:1 4:1");
    HandleRec* icon = FrameLookup(slot)->content.layers[2][0];
    EXPECT_EQ(IGrModelFromHandle(icon)->m_submodel[0].m_color >> 24, 192u) << "dimmed icon";
}

// Models a later state needs (badge, label, digits) appear at that paint placed as the ones
// drawn from the first paint, and a new size moves every model made so far.
TEST_F(GmCtlItemImageTest, ModelsNeededAfterTheFirstPaintAppearPlacedWithTheRest) {
    AddItem(ITEM, 0, 105);
    const uint32_t slot = MakeSlot();
    SetItem(slot, ITEM);
    Step();
    ASSERT_EQ(Layers(slot), "1:1 2:1 4:1");
    // The world scale of every model the slot draws; the first layer's first model leads.
    auto scales = [slot] {
        std::vector<float> out;
        for (const auto& layer : FrameLookup(slot)->content.layers) {
            for (HandleRec* model : layer) {
                const CIGrModel* ptr = IGrModelFromHandle(model);
                const GrMatrix& world = ptr->m_transformSlot[ptr->m_worldToCombined[0]];
                out.push_back(world.m[0][0]);
                out.push_back(world.m[1][1]);
            }
        }
        return out;
    };
    const float first = scales()[0];
    EXPECT_GT(first, 1.0f) << "placed at the slot's size";
    // The third row removes the background, so the first entry of scales() is then the icon's; it
    // must still equal the scale taken from the background.
    struct Case {
        uint32_t flags, label;
        const char* layers;
    } cases[] = {
        {GM_CTL_ITEM_IMAGE_BADGE_B, 0, "1:1 2:1 4:1 5:1"},
        {GM_CTL_ITEM_IMAGE_BADGE_A | GM_CTL_ITEM_IMAGE_STACK_COUNT, 0x32, "1:1 2:1 4:1 5:2 6:3"},
        {GM_CTL_ITEM_IMAGE_NO_BACKGROUND | GM_CTL_ITEM_IMAGE_STACK_COUNT, 0x32, "2:1 4:1 5:1 6:3"},
    };
    for (const Case& c : cases) {
        Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, c.flags);
        Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_LABEL, c.label);
        Step();
        EXPECT_EQ(Layers(slot), c.layers) << c.flags;
        for (float scale : scales())
            EXPECT_EQ(scale, first) << c.flags;
    }
    FrameSetRect(slot, {10, 10}, {32, 32});
    // The label 0x32 from the last case is still set, so badge and label together make "5:2",
    // while the digits are gone without flag 0x20.
    Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, GM_CTL_ITEM_IMAGE_BADGE_B);
    Step();
    EXPECT_EQ(Layers(slot), "1:1 2:1 4:1 5:2");
    const float second = scales()[0];
    EXPECT_NE(second, first) << "a new size";
    for (float scale : scales())
        EXPECT_EQ(scale, second);
}

TEST_F(GmCtlItemImageTest, TheTintPreferenceColoursTheBackground) {
    AddItem(ITEM, 0, 1, 0x400000);
    const uint32_t slot = MakeSlot();
    SetItem(slot, ITEM);
    // The preference is switched on after the item is set but before the first paint, which is
    // when the colour is chosen. Item flag 0x400000 gives 0xFFAF78FF.
    SetFlag(88, 1);
    Step();
    HandleRec* background = FrameLookup(slot)->content.layers[1][0];
    EXPECT_EQ(IGrModelFromHandle(background)->m_submodel[0].m_color, 0xFFAF78FFu);
}

TEST_F(GmCtlItemImageTest, TooltipFollowsKindOverrideAndFlags) {
    AddItem(ITEM, 0, 10);
    const uint32_t slot = MakeSlot();
    SetItem(slot, ITEM);
    ASSERT_TRUE(Tip(slot));
    EXPECT_EQ(Tip(slot)->proc, TipItem);
    EXPECT_EQ(Tip(slot)->styles, 0x1000u);
    // The parameter words are the item id and the flags 255; the count tooltip below has the count
    // between them.
    EXPECT_EQ(TipWords(slot), (std::vector<uint32_t>{ITEM, 255}));
    EXPECT_EQ(Tip(slot)->anchorFlags, 12u);
    EXPECT_EQ(Tip(slot)->tipFlags, 3u);
    // An override changes the tooltip to the one with a count at once, with no paint in between.
    Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, 7);
    EXPECT_EQ(Tip(slot)->proc, TipCount);
    EXPECT_EQ(TipWords(slot), (std::vector<uint32_t>{ITEM, 7, 255}));
    // Flag 0x100 selects the other placement: anchor flags 10 and tip flags 5 in place of 12 and
    // 3. The test has not taken back the count of 7, yet the kind decides for the unlock tooltip.
    Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, 0x100);
    SetItem(slot, 3, GM_CTL_ITEM_KIND_UNLOCK);
    EXPECT_EQ(Tip(slot)->proc, TipUnlock);
    EXPECT_EQ(Tip(slot)->anchorFlags, 10u);
    EXPECT_EQ(Tip(slot)->tipFlags, 5u);
    SetItem(slot, 0);
    EXPECT_FALSE(FrameHasTooltip(slot)) << "an empty slot clears its tooltip";
    // Flags 0x8 and 0x400 leave the tooltip as it is.
    for (uint32_t flags : {0x8u, 0x400u}) {
        Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, 0);
        // The tooltip has to be set with the flags at 0 first. With the flag on afterwards, even
        // an empty slot does not clear it, which shows that the tooltip step is skipped as a
        // whole.
        SetItem(slot, ITEM);
        Send(slot, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, flags);
        SetItem(slot, 0);
        EXPECT_TRUE(FrameHasTooltip(slot)) << flags;
    }
}

TEST_F(GmCtlItemImageTest, APvpItemWithoutModelFileBecomesAnEmptySlot) {
    uint32_t withFile = 0, withoutFile = 0;
    // Index 0 stands for "not found", so the search starts at 1. It ends once it has one row with
    // a model file and one without; rows with flag 0x4 are passed over.
    for (uint32_t index = 1; index < 340 && !(withFile && withoutFile); ++index) {
        const ConstPvpItemRow* row = ConstItemPvpGetItem(index);
        if (row && !(row->flags & 0x4))
            (row->file ? withFile : withoutFile) = index;
    }
    const uint32_t slot = MakeSlot();
    if (withFile) {
        SetItem(slot, withFile, GM_CTL_ITEM_KIND_PVP);
        EXPECT_EQ(Send(slot, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM), withFile);
        EXPECT_EQ(Tip(slot)->proc, TipPvp);
    }
    if (withoutFile) {
        // A PvP item whose row names no file is not kept: the slot answers 0 afterwards, like one
        // that was never given an item.
        SetItem(slot, withoutFile, GM_CTL_ITEM_KIND_PVP);
        EXPECT_EQ(Send(slot, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM), 0u);
    }
    EXPECT_TRUE(withFile || withoutFile) << "the PvP table has rows";
}

TEST_F(GmCtlItemImageTest, ThePlaceholderShowsUntilTheFileArrivesThenFades) {
    // A fatal failure inside the helper would only leave the helper. The macro ends the test as
    // well, so it does not go on without an archive.
    ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
    const uint32_t present = CONTENT_FORM_FILE;
    AddItem(ITEM, present + 1000000, 1); // not in the archive
    const uint32_t slot = MakeSlot();
    SetItem(slot, ITEM);
    Step();
    const uint32_t pending = FrameGetChild(slot, GM_CTL_ITEM_IMAGE_PENDING_CODE);
    ASSERT_TRUE(pending);
    EXPECT_EQ(FrameGetChild(slot, GM_CTL_ITEM_IMAGE_PENDING_CODE), pending);
    Advance(150);
    EXPECT_EQ(FrameGetOpacity(pending), 1.0f) << "still missing: it keeps polling";
    // Changes the item behind the slot's back. No message tells the slot, so the placeholder has
    // to find the file through its own polling.
    ItemCliCtx().items[ITEM]->data.fileId = present;
    // The first advance gives the placeholder time to poll and notice the file, the second gives
    // the fade time to lower the opacity.
    Advance(150);
    Advance(400);
    EXPECT_LT(FrameGetOpacity(pending), 1.0f) << "the file arrived: it fades";
    // A new item removes the placeholder.
    AddItem(ITEM + 1, present, 1);
    SetItem(slot, ITEM + 1);
    // Checked before the next step, so the removal has to come from message 75 itself. The check
    // after the step shows that the paint does not make a new one.
    EXPECT_FALSE(FrameGetChild(slot, GM_CTL_ITEM_IMAGE_PENDING_CODE));
    Step();
    EXPECT_FALSE(FrameGetChild(slot, GM_CTL_ITEM_IMAGE_PENDING_CODE)) << "its file is present";
}

// Placeholders that go leave their image to the next ones: a placeholder drawn with the image
// another one left (faded) draws what one with an image of its own draws; at another size it
// takes none.
TEST_F(GmCtlItemImageTest, APlaceholderDrawsTheSameWithTheImageOneLeft) {
    ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
    AddItem(ITEM, CONTENT_FORM_FILE + 1000000, 1); // not in the archive
    // Answers the placeholder's single model on layer 0, or null when it has not been drawn yet.
    // The slot must already have a placeholder child.
    auto image = [](uint32_t slot) -> HandleRec* {
        const uint32_t pending = FrameGetChild(slot, GM_CTL_ITEM_IMAGE_PENDING_CODE);
        const auto& layers = FrameLookup(pending)->content.layers;
        return layers.empty() || layers[0].size() != 1 ? nullptr : layers[0][0];
    };
    // What the image draws: its mesh, where, and the opacity last set on it (none: opaque).
    auto picture = [](HandleRec* model) {
        const uictltest::Piece piece = uictltest::Describe(model);
        std::string opacity = "255";
        const std::string set = "opacity " + frtest::ModelName(model) + " ";
        // Goes through the whole draw log and keeps the last match, as later settings replace
        // earlier ones. The space after the model name keeps a name from matching a longer one
        // that begins with it.
        for (const std::string& line : frtest::T().draws)
            if (line.rfind(set, 0) == 0)
                opacity = line.substr(set.size());
        return piece.what + " " + frtest::Rect(piece.rect) + " " + opacity;
    };
    auto slotAt = [this](float side) {
        const uint32_t slot = MakeSlot();
        FrameSetRect(slot, {10, 10}, {side, side});
        SetItem(slot, ITEM);
        return slot;
    };
    // A placeholder is made at its slot's first paint and drawn at the next step.
    const uint32_t own = slotAt(64), ownSmall = slotAt(32), gone = slotAt(64);
    Step();
    Step();
    HandleRec* left = image(gone);
    ASSERT_TRUE(left && image(own) && image(ownSmall));
    // Set through the draw operations so that it lands in the log that picture() reads. The next
    // user of the image has to set its own opacity, or picture() would report 100.
    FrameDrawGetOps()->setOpacity(left, 100); // as a fade leaves it
    const std::string expected = picture(image(own));
    // A guard for the comparisons below: if the 64 and 32 sized placeholders looked the same, the
    // check after the resize would prove nothing.
    ASSERT_NE(picture(image(ownSmall)), expected);
    FrameDestroy(gone);
    const uint32_t taker = slotAt(64);
    Step();
    Step();
    EXPECT_EQ(frtest::ModelName(image(taker)), frtest::ModelName(left))
        << "the image the placeholder left is drawn again";
    EXPECT_EQ(picture(image(taker)), expected);
    // At the new size the placeholder must let go of the image it took over and look like the one
    // that was made for 32 x 32.
    FrameSetRect(taker, {10, 10}, {32, 32});
    Step();
    Step();
    EXPECT_NE(frtest::ModelName(image(taker)), frtest::ModelName(left));
    EXPECT_EQ(picture(image(taker)), picture(image(ownSmall)));
    for (uint32_t slot : {own, ownSmall, taker})
        FrameDestroy(slot);
}

TEST_F(GmCtlItemImageTest, TheDyeSlotOfCharacterCreationReadsAsAnItemImage) {
    // Character creation creates it with {2, 0, 0, 0} and sends 75 {0, item, 0}.
    AddItem(ITEM, 0, 1);
    // Read as GmCtlItemImageCreate this is flags 2 with no item. The plain words and the literal
    // 75 below tie the test to the record layout and message number, so moving a field or
    // renumbering the message would show here.
    const uint32_t create[4] = {2, 0, 0, 0};
    const uint32_t slot = FrameCreate(m_game, 0, 41, GmCtlItemImageProc,
                                      reinterpret_cast<uintptr_t>(create), nullptr);
    FrameSetRect(slot, {0, 0}, {32, 32});
    // The words are variant, item id and kind, in the order of GmCtlItemImageItem.
    const uint32_t item[3] = {0, ITEM, 0};
    FrameSendMsg(slot, 75, item, nullptr);
    Step();
    EXPECT_EQ(Layers(slot), "2:1 4:1") << "flag 0x2: no slot background";
}

} // namespace

} // namespace gmctlitemimage_test
