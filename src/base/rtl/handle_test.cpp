#include "base/rtl/handle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const uint32_t KEY_FILE = 0x66696C65;
const uint32_t KEY_CMD = 0x00636D64;

int s_destroyed;

class CTestObject : public CHandleObject {
public:
    explicit CTestObject(int id) : m_id(id) {}
    ~CTestObject() override { ++s_destroyed; }
    int m_id;
};

std::vector<HandleRec*> s_closed;
std::vector<std::pair<HandleRec*, HandleRec*>> s_duplicated;

void OnClose(HandleRec* rec) {
    s_closed.push_back(rec);
}
void OnDuplicate(HandleRec* oldRec, HandleRec* newRec) {
    s_duplicated.push_back({oldRec, newRec});
}

class HandleTable : public ::testing::Test {
protected:
    void SetUp() override {
        s_destroyed = 0;
        s_closed.clear();
        s_duplicated.clear();
        HandleGetCounts(&m_chunks, &m_inUse);
    }
    uint32_t m_chunks = 0;
    uint32_t m_inUse = 0;
};

} // namespace

TEST(Handle, KeysAreFourCharactersMostSignificantFirst) {
    struct Case {
        uint32_t key;
        uint32_t value;
    };
    const Case cases[] = {
        {HandleKey("file"), 0x66696C65}, {HandleKey("grtx"), 0x67727478},
        {HandleKey("mdl "), 0x6D646C20}, {HandleKey("comp"), 0x636F6D70},
        {HandleKey("\0cmd"), KEY_CMD},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, c.value);
}

TEST_F(HandleTable, TableGrowsByChunksAndCollapsesWhenEmpty) {
    ASSERT_EQ(m_inUse, 0u) << "another test left handles open";
    CTestObject* object = new CTestObject(1);
    std::vector<HandleRec*> handles;
    for (unsigned i = 0; i < HANDLE_CHUNK_RECORDS; ++i)
        handles.push_back(HandleCreate(object, "HProfile", 0));
    uint32_t chunks = 0;
    uint32_t inUse = 0;
    HandleGetCounts(&chunks, &inUse);
    EXPECT_EQ(chunks, 1u) << "256 handles fit one chunk";
    EXPECT_EQ(inUse, HANDLE_CHUNK_RECORDS);

    handles.push_back(HandleCreate(object, "HProfile", 0));
    HandleGetCounts(&chunks, &inUse);
    EXPECT_EQ(chunks, 2u) << "the 257th handle needs a second chunk";
    EXPECT_EQ(object->m_refCount, int32_t(HANDLE_CHUNK_RECORDS + 1));

    for (HandleRec* handle : handles)
        HandleClose(handle);
    EXPECT_EQ(s_destroyed, 1) << "the last close deletes the object";
    HandleGetCounts(&chunks, &inUse);
    EXPECT_EQ(chunks, 0u) << "closing every handle frees every chunk";
    EXPECT_EQ(inUse, 0u);

    HandleRec* again = HandleCreate(new CTestObject(2), "HProfile", 0);
    HandleGetCounts(&chunks, &inUse);
    EXPECT_EQ(chunks, 1u) << "the next create starts a new chunk";
    HandleClose(again);
}

TEST_F(HandleTable, ClosedRecordsWaitForTheOtherListToDrain) {
    // Keeps the table alive so the free lists survive the closes below.
    HandleRec* anchor = HandleCreate(new CTestObject(0), "HRiff", 0);
    HandleRec* first = HandleCreate(new CTestObject(1), "HRiff", 0);
    HandleClose(first);
    HandleRec* next = HandleCreate(new CTestObject(2), "HRiff", 0);
    EXPECT_NE(next, first) << "a just-closed record must not be handed out at once";
    HandleClose(next);
    HandleClose(anchor);
}

TEST_F(HandleTable, DuplicateKeepsTheObjectAlive) {
    CTestObject* object = new CTestObject(7);
    HandleRec* handle = HandleCreate(object, "HFile", KEY_FILE, OnClose, OnDuplicate);
    HandleRec* copy = HandleDuplicate(handle);
    ASSERT_NE(copy, handle);
    ASSERT_EQ(s_duplicated.size(), 1u);
    EXPECT_EQ(s_duplicated[0].first, handle);
    EXPECT_EQ(s_duplicated[0].second, copy);
    EXPECT_STREQ(copy->kindName, "HFile");
    EXPECT_EQ(object->m_refCount, 2);

    HandleClose(handle);
    EXPECT_EQ(s_destroyed, 0) << "the duplicate still holds a reference";
    ASSERT_EQ(s_closed.size(), 1u);
    EXPECT_EQ(s_closed[0], handle) << "the close proc gets the closed record";
    EXPECT_EQ(HandleLookupAs<CTestObject>(copy, KEY_FILE)->m_id, 7);

    EXPECT_TRUE(HandleCloseIfOpen(copy));
    EXPECT_EQ(s_destroyed, 1);
    EXPECT_EQ(s_closed.size(), 2u);
    EXPECT_FALSE(HandleCloseIfOpen(nullptr));
}

TEST_F(HandleTable, LookupChecksTheKeyOnlyWhenTheKindHasOne) {
    CTestObject* object = new CTestObject(3);
    HandleRec* profile = HandleCreate(object, "HProfile", 0);
    HandleRec* file = HandleCreate(object, "HFile", KEY_FILE);
    for (uint32_t key : {0u, KEY_FILE, KEY_CMD, 0xFFFFFFFFu})
        EXPECT_EQ(HandleLookup(profile, key), object) << "kinds with key 0 accept any key";
    EXPECT_EQ(HandleLookup(file, KEY_FILE), object);
    EXPECT_EQ(HandleLookup(nullptr, KEY_FILE), nullptr);
    HandleClose(profile);
    HandleClose(file);
}

TEST(HandleDeathTest, MisuseIsFatal) {
    struct Case {
        const char* text;
        void (*body)();
    };
    const Case cases[] = {
        {"accessKey \\(0x636d64\\) != rec->accessKey \\(0x66696c65\\),  recObject "
         "\\(0x[0-9a-f]+\\)",
         [] { HandleLookup(HandleCreate(new CTestObject(1), "HFile", KEY_FILE), KEY_CMD); }},
        // Patterns keep "object" apart from "rec->object" and "handle" from the file name.
        {"[^>]object", [] { HandleCreate(nullptr, "HFile", KEY_FILE); }},
        {"handle[^.]", [] { HandleClose(nullptr); }},
        {"rec->object",
         [] {
             HandleRec* anchor = HandleCreate(new CTestObject(0), "HRiff", 0);
             HandleRec* stale = HandleCreate(new CTestObject(1), "HRiff", 0);
             HandleClose(stale);
             HandleLookup(stale, 0);
             HandleClose(anchor);
         }},
        {"rec->object",
         [] {
             HandleRec* anchor = HandleCreate(new CTestObject(0), "HRiff", 0);
             HandleRec* stale = HandleCreate(new CTestObject(1), "HRiff", 0);
             HandleClose(stale);
             HandleDuplicate(stale);
             HandleClose(anchor);
         }},
        {"prevCount", [] { (new CTestObject(1))->Release(); }},
        {"!m_refCount",
         [] {
             CTestObject* object = new CTestObject(1);
             object->AddRef();
             delete object;
         }},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.body(), ::testing::ExitedWithCode(1), c.text) << c.text;
}
