// Test kit of the book reader: a player's inventory holding a book item and page items, the
// book texts the server sent, the item channel on a test link, the book window under a parent
// and the interface sounds it asked for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/model/mdlapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/book/bookapi.h"
#include "hv/ui/game/book/bookint.h"
#include "hv/ui/game/inventory/invtest.h"
#include "hv/ui/uiapi.h"

namespace booktest {

constexpr uint32_t BOOK_ITEM = 50;
constexpr uint32_t PAGE_ITEM = 60; // the first page item a test makes
constexpr uint32_t START_MS = 100000;

inline std::vector<uint32_t>& Sounds() {
    static std::vector<uint32_t> s_sounds;
    return s_sounds;
}

// Sounds by file id: the path's first unit is the id's low half, the second its high half.
inline void RecordSound(const char16_t* path, uint32_t) {
    for (uint32_t id : {BOOK_SOUND_TURN, BOOK_SOUND_SLOW, BOOK_SOUND_RIFFLE}) {
        char16_t expected[FILE_ID_PATH_CHARS];
        FileIdToPath(id, expected);
        if (std::u16string(path) == expected)
            Sounds().push_back(id);
    }
}

inline uint32_t BookCode(uint32_t modifier, uint32_t value) {
    return modifier << 20 | value;
}

class BookTest : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        ImgStartup(); // the pictures the views adjust
        // The display book's model view draws through a device: the recording back end's.
        RecStart(RecProfile());
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        UiControlTest::SetUp();
        m_props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_props);
        TimeSimStart(134000000000000000ull, START_MS);
        TimeSimEnable();
        m_world = std::make_unique<invtest::World>();
        m_world->Bag(0, 20, 0)->type = ITEM_BAG_TYPE_BASIC;
        m_link = ItemCliOpenTestLink();
        Sounds().clear();
        UiSetSoundHookForTest(RecordSound);
        m_parent = MakeParent();
    }
    void TearDown() override {
        GrDeviceFlush(nullptr); // the models queued for drawing are drawn before they go
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        UiSetSoundHookForTest(nullptr);
        ItemCliCloseTestLink(m_link);
        m_world.reset();
        UiControlTest::TearDown();
        ModelShutdown();
        HandleCloseIfOpen(m_device);
        m_device = nullptr;
        RecStop();
        TimeSimDisable();
        PropContextSet(nullptr);
        PropContextDestroy(m_props);
    }

    // One tick and render step; the device draws what the 3-D views queued.
    void Step(uint32_t ms = 16) {
        UiControlTest::Step(ms);
        GrDeviceFlush(nullptr);
    }
    // A book item of a row with a page mask, in bag 0.
    void MakeBook(uint32_t book, uint32_t mask, uint32_t id = BOOK_ITEM, uint32_t slot = 0) {
        m_world->Item(id, 0, 0, 1,
                      {BookCode(ITEM_MOD_BOOK, book), BookCode(ITEM_MOD_BOOK_VALUE, mask)});
        m_world->Place(id, 0, slot);
    }
    // A page item of a definition (the page's item kind), in bag 0.
    void MakePage(uint32_t id, uint32_t definition, uint32_t slot) {
        ItemCliItem* item = m_world->Item(id, 0);
        item->data.definition = definition;
        m_world->Place(id, 0, slot);
    }
    // The four texts of a page of a book, as the server sends them.
    static void PageTexts(uint32_t book, uint32_t page, std::u16string title,
                          std::u16string altTitle, std::u16string body) {
        auto& books = ItemCliCtx().books;
        if (books.size() <= book)
            books.resize(book + 1);
        if (books[book].size() <= page)
            books[book].resize(page + 1);
        books[book][page] = {title, altTitle, body, u""};
    }
    uint32_t Open(uint32_t item = BOOK_ITEM, uint32_t sound = 0) {
        if (!m_window || !FrameIsValid(m_window)) {
            m_window = FrameCreate(m_parent, 0x20, 10, BookWindowProc, 0, u"Book");
            FrameSetRect(m_window, {100, 100}, {600, 520});
        }
        const uint32_t record[2] = {item, sound};
        FrameSendMsg(m_window, BOOK_MSG_OPEN, record, nullptr);
        Step();
        return m_window;
    }
    uint32_t View() const {
        return m_window && FrameIsValid(m_window) ? FrameGetChild(m_window, 0) : 0;
    }
    std::vector<std::vector<uint32_t>> Sent() { return invtest::Sent(m_link); }

    PropContext* m_props = nullptr;
    HandleRec* m_device = nullptr;
    std::unique_ptr<invtest::World> m_world;
    TestMsgLink* m_link = nullptr;
    uint32_t m_parent = 0;
    uint32_t m_window = 0;
};

} // namespace booktest
