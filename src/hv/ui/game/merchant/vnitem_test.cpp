/*
 * Drives vendor item entries through frame messages and broadcasts and checks the texts, image
 * state, tooltip, notices and height that result. The fixture adds a sword with a description and
 * a shield without one, and resets the record behind S(). Entry() creates a frame with VnItemProc
 * or with RecordingItemProc, which puts in a subclass that logs the flags a refresh starts from.
 * Tests alter the item client's records first and broadcast afterwards, because an entry reads its
 * item anew just when it is told to.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/mem.h"
#include "engine/frame/frint.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/testkit/vntestkit.h"
#include "hv/ui/uiicon.h"

namespace vnitem_test {

namespace {

constexpr uint32_t SWORD = 11;
constexpr uint32_t SHIELD = 12;

// An entry that records the format flags it is asked about and may strip one.
struct Shown {
    // Refresh calls GetShowFlags once, so the length of this list is the number of refreshes.
    std::vector<uint32_t> flags;
    // Bits taken out of the flags after they are logged. Set it before creating the entry, since
    // creation already refreshes.
    uint32_t strip = 0;
};
// Static, so it outlives a test; SetUp assigns a new Shown to keep one test's flags out of the
// next.
Shown& S() {
    static Shown s_shown;
    return s_shown;
}

class CRecordingItem : public CVnItem {
public:
    // Logs before stripping, so the list holds the defaults Refresh chose and not the flags the
    // name is formatted with.
    void GetShowFlags(uint32_t* itemShowFlags) override {
        CVnItem::GetShowFlags(itemShowFlags);
        S().flags.push_back(*itemShowFlags);
        *itemShowFlags &= ~S().strip;
    }
};

// Repeats the create step of VnItemProc with the subclass and leaves other messages to it. The
// pointer is cast to CVnItem before it is stored because VnItemGet reads it back as that type, and
// the memory comes from MemNew because Destroy returns it with MemDelete.
uint32_t RecordingItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId != FRAME_MSG_CREATE)
        return VnItemProc(hdr, arg, out);
    auto* entry = new (MemNew(sizeof(CRecordingItem))) CRecordingItem;
    *hdr->param = reinterpret_cast<uintptr_t>(static_cast<CVnItem*>(entry));
    entry->m_frameId = hdr->frameId;
    entry->OnCreate(static_cast<const FrameCreateMsg*>(arg)->createParam);
    return 0;
}

class VnItemTest : public vntest::VnTest {
protected:
    void SetUp() override {
        VnTest::SetUp();
        S() = Shown{};
        AddItem(SWORD, {.name = u"sword", .description = u"sharp"});
        AddItem(SHIELD, {.name = u"shield"});
    }
    // The create parameter is the address of this function's own argument. That works because
    // OnCreate reads the id while FrameCreate is still running.
    uint32_t Entry(uint32_t item, uint32_t styles = 0, FrameProc proc = VnItemProc) {
        return FrameCreate(m_parent, styles, 4, proc, reinterpret_cast<uintptr_t>(&item), u"E");
    }
    static std::u16string Name(uint32_t entry) {
        return MlText(FrameGetChild(entry, VN_ITEM_NAME));
    }
    static std::u16string Description(uint32_t entry) {
        return MlText(FrameGetChild(entry, VN_ITEM_DESC));
    }
    // The first word of the record is the item id, which is what the entry compares with its own.
    static void Changed(uint32_t item) {
        const uint32_t record[1] = {item};
        FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, record, nullptr);
    }
};

TEST_F(VnItemTest, TheImageIsMarkedForItemsInABagThatAreEquippedOrInASet) {
    AddItem(1, {});
    AddItem(2, {});
    AddItem(3, {});
    AddItem(4, {});
    Place(1, 0, 0);
    Place(2, 0, 1);
    ItemCliFindItem(2)->setMask = 1;
    Equip(3, 0);
    ItemCliFindItem(4)->setMask = 2; // in a set but in no bag
    // Item 1 is merely in a bag, 2 is in a bag and a set, 3 is equipped and 4 is in a set without
    // a bag. Ids 0 and 99 were never added.
    struct Case {
        uint32_t item, state;
    } cases[] = {
        {0, VN_ITEM_IMAGE_PLAIN},    {1, VN_ITEM_IMAGE_PLAIN}, {2, VN_ITEM_IMAGE_EQUIPPED},
        {3, VN_ITEM_IMAGE_EQUIPPED}, {4, VN_ITEM_IMAGE_PLAIN}, {99, VN_ITEM_IMAGE_PLAIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VnItemImageState(c.item), c.state) << "item " << c.item;
}

TEST_F(VnItemTest, TheImageFollowsTheItemsChangesAndIconReleases) {
    Place(SWORD, 0, 0);
    ItemCliFindItem(SWORD)->setMask = 1;
    const uint32_t entry = Entry(SWORD);
    const uint32_t image = FrameGetChild(entry, VN_ITEM_IMAGE);
    ASSERT_TRUE(image);
    std::vector<uintptr_t> flags; // what the image control was told to show
    // The log is attached after the entry was created, so the state sent during creation is not in
    // the list.
    FrameAddClass(image, frtest::LogProc, 0);
    frtest::T().hooks[image] = [&flags](const FrameMsgHdr* hdr, const void* arg,
                                        void*) -> uint32_t {
        if (hdr->msgId == GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS)
            flags.push_back(reinterpret_cast<uintptr_t>(arg));
        return ~0u;
    };
    // The sword's state changes before the shield is announced, so an entry that wrongly listened
    // to the shield would show up as a logged flag.
    ItemCliFindItem(SWORD)->setMask = 0;
    Changed(SHIELD);
    EXPECT_TRUE(flags.empty()) << "another item's change";
    Changed(SWORD);
    EXPECT_EQ(flags, std::vector<uintptr_t>{VN_ITEM_IMAGE_PLAIN}) << "out of the set";
    // Put back in the set without a change broadcast: the equipped state expected below can then
    // come from the icon release alone.
    ItemCliFindItem(SWORD)->setMask = 1;
    const uint32_t shield[1] = {SHIELD}, sword[1] = {SWORD};
    FrameBroadcastMsg(UI_MSG_ICON_RELEASED, shield, nullptr);
    EXPECT_EQ(flags.size(), 1u) << "another item's icon";
    FrameBroadcastMsg(UI_MSG_ICON_RELEASED, sword, nullptr);
    EXPECT_EQ(flags, (std::vector<uintptr_t>{VN_ITEM_IMAGE_PLAIN, VN_ITEM_IMAGE_EQUIPPED}))
        << "the icon asked for again, with the image's state";
}

TEST_F(VnItemTest, AnEntryShowsItsItemAndForgetsItOnClearWithoutWipingTheTexts) {
    // The parameter points to id 0, which OnCreate treats like no parameter at all.
    const uint32_t empty = Entry(0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(Name(empty), u"") << "no item: no texts";
    EXPECT_EQ(VnItemGetItemId(empty), 0u);
    EXPECT_FALSE(FrameHasTooltip(empty));
    FrameSendMsg(empty, VN_ITEM_MSG_SET_ITEM, &SWORD, nullptr);
    const std::u16string sword = ItemName(SWORD);
    ASSERT_FALSE(sword.empty());
    EXPECT_EQ(Name(empty), sword);
    EXPECT_EQ(VnItemGetItemInfo(empty), SWORD);
    EXPECT_TRUE(FrameHasTooltip(empty));
    const FrameTipRecord* tip = FrameLookup(empty)->tip;
    ASSERT_TRUE(tip);
    // SetTooltip's array is gone by now; these words come from the tip's own copy, the item id
    // followed by the detail mask of 255.
    const auto* words = reinterpret_cast<const uint32_t*>(tip->copy.data());
    EXPECT_EQ(words[0], SWORD);
    EXPECT_EQ(words[1], 255u);
    // Cleared: the texts stay, and the old item's changes no longer reach the entry.
    FrameSendMsg(empty, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(VnItemGetItemId(empty), 0u);
    EXPECT_EQ(Name(empty), sword);
    // The name really changes here, so the old text seen below proves that the cleared entry did
    // not refresh.
    ItemCliFindItem(SWORD)->baseName = Literal(u"blade");
    Changed(SWORD);
    EXPECT_EQ(Name(empty), sword);
    // A set item follows its changes; other items' changes pass it by.
    const uint32_t shield = Entry(SHIELD);
    const std::u16string before = Name(shield);
    // The new name is in place before the sword's broadcast; a refresh caused by the wrong item
    // would reveal it.
    ItemCliFindItem(SHIELD)->baseName = Literal(u"buckler");
    Changed(SWORD);
    EXPECT_EQ(Name(shield), before);
    Changed(SHIELD);
    EXPECT_EQ(Name(shield), ItemName(SHIELD));
    EXPECT_NE(Name(shield), before);
}

TEST_F(VnItemTest, TheDetailFormDescribesWithTheDefaultFlagsAndHasNoTooltip) {
    S().strip = 0x40;
    const uint32_t detail = Entry(SWORD, VN_ITEM_STYLE_DETAIL, RecordingItemProc);
    ASSERT_TRUE(detail);
    // One element: formatting the description a second time with the default flags does not ask
    // GetShowFlags again.
    EXPECT_EQ(S().flags, std::vector<uint32_t>{VN_ITEM_DEFAULT_FLAGS});
    EXPECT_FALSE(FrameHasTooltip(detail));
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
    ItemCliFormatItemTextQty(SWORD, VN_ITEM_DEFAULT_FLAGS, 0, &name, &description);
    // Copied into a string because the next format call sets both pointers anew.
    const std::u16string wanted = description ? description : u"";
    ASSERT_FALSE(wanted.empty());
    EXPECT_EQ(Description(detail), wanted) << "the description ignores the stripped flags";
    ItemCliFormatItemTextQty(SWORD, VN_ITEM_DEFAULT_FLAGS & ~0x40u, 0, &name, &description);
    EXPECT_EQ(Name(detail), name ? name : u"") << "the name takes them";
    // Without a description (an item the item client does not know): text 1.
    const uint32_t plain = Entry(77, VN_ITEM_STYLE_DETAIL);
    EXPECT_EQ(Description(plain), TextEncode(1));
    EXPECT_EQ(FrameGetChild(Entry(SHIELD), VN_ITEM_DESC), 0u) << "a list entry has none";
}

TEST_F(VnItemTest, ADisplayQuantityRefreshesOnceAndSwitchesTheFlags) {
    const uint32_t entry = Entry(SWORD, 0, RecordingItemProc);
    // Drops the entry made by the refresh during creation, so the list counts the quantity
    // messages alone.
    S().flags.clear();
    FrameSendMsg(entry, VN_ITEM_MSG_SET_QUANTITY, reinterpret_cast<const void*>(uintptr_t(5)),
                 nullptr);
    FrameSendMsg(entry, VN_ITEM_MSG_SET_QUANTITY, reinterpret_cast<const void*>(uintptr_t(5)),
                 nullptr);
    // Two messages with quantity 5 give one refresh, since the second changes nothing.
    EXPECT_EQ(S().flags, std::vector<uint32_t>{VN_ITEM_QUANTITY_FLAGS});
    // A null argument is quantity 0, so the entry refreshes once more with the default flags.
    FrameSendMsg(entry, VN_ITEM_MSG_SET_QUANTITY, nullptr, nullptr);
    EXPECT_EQ(S().flags.back(), VN_ITEM_DEFAULT_FLAGS);
}

TEST_F(VnItemTest, ClicksAndHoverReachParentAndHighlight) {
    const uint32_t entry = Entry(SWORD);
    const uint32_t selection = FrameGetChild(entry, VN_ITEM_SELECTION);
    FrameMouseMsg click = {0, 0, 5, 5, 1, 1, 0};
    IFrameSend(entry, FRAME_MSG_MOUSE_DOWN, &click, nullptr);
    click.doubleClick = 1;
    IFrameSend(entry, FRAME_MSG_MOUSE_DOWN, &click, nullptr);
    click.button = 1; // the right button
    IFrameSend(entry, FRAME_MSG_MOUSE_DOWN, &click, nullptr);
    std::vector<uint32_t> ids;
    for (const vntest::Note& note : Notes())
        ids.push_back(note.id);
    // Three presses lead to two notices, because VnItemProc reports button 0 alone.
    EXPECT_EQ(ids, (std::vector<uint32_t>{VN_ITEM_NOTIFY_CLICK, VN_ITEM_NOTIFY_DOUBLE_CLICK}));
    FrameSendMsg(entry, VN_ITEM_MSG_SELECT, nullptr, nullptr);
    EXPECT_EQ(Selected(selection), 1);
    FrameSendMsg(entry, VN_ITEM_MSG_UNSELECT, nullptr, nullptr);
    EXPECT_EQ(Selected(selection), 0);
    // The entry asserts on a missing output pointer, and the expected text is the name given in
    // that assertion. A death test runs its statement in a separate process, so the second one
    // still finds the entry intact.
    EXPECT_DEATH(FrameSendMsg(entry, VN_ITEM_MSG_GET_ID, nullptr, nullptr), "itemId");
    EXPECT_DEATH(FrameSendMsg(entry, VN_ITEM_MSG_GET_INFO, nullptr, nullptr), "itemInfo");
}

// A list row has no name its list's form could size it by: without its form's design height
// every row of a merchant's list lay at height 0, one over the other.
TEST_F(VnItemTest, AnEntryIsAsTallAsTheDesignOfItsForm) {
    const uint32_t bare = Entry(SWORD);
    EXPECT_EQ(FrameMeasure(bare, {300, 0}).y, 0.0f) << "no form applied: no height of its own";
    const uint32_t entry = Entry(SHIELD, VN_ITEM_STYLE_APPLY_FORM);
    const FrameFormCtlDesc name = {VN_ITEM_NAME, 2 | 8, 42, 4, 150, 32, 0, 0};
    // Registered after the entry was created, which works because the design size is looked up
    // when the entry is measured.
    FrameRegisterForm(entry, u"VnItem", {360, 40}, 1, &name);
    // The height is the 40 of the form's design of 360 x 40, even though the available height
    // passed in is 0.
    EXPECT_EQ(FrameMeasure(entry, {300, 0}).y, 40.0f);
}

TEST_F(VnItemTest, TheTooltipOpensTowardsTheWiderHalfOfTheScreen) {
    struct Case {
        float x;
        uint32_t anchor, tip;
    } cases[] = {{0, 5, 10}, {462, 5, 10}, {463, 3, 12}, {900, 3, 12}};
    for (const Case& c : cases) {
        const uint32_t entry = Entry(SWORD);
        FrameSetRect(entry, {c.x, 300}, {100, 40}); // centre at x + 50
        // The placement is chosen in the after-layout message, so a step has to run before the tip
        // is read.
        Step();
        const FrameTipRecord* tip = FrameLookup(entry)->tip;
        ASSERT_TRUE(tip);
        EXPECT_EQ(tip->anchorFlags, c.anchor) << "x " << c.x;
        EXPECT_EQ(tip->tipFlags, c.tip) << "x " << c.x;
        FrameDestroy(entry);
    }
}

} // namespace

} // namespace vnitem_test
