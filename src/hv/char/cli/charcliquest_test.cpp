// The quest log, markers, explored map and mission bits as the server's rows fill them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/char/cli/charclitestlink.h"

namespace {

struct QuestSeen {
    uint32_t msg;
    uint32_t id;
    uint32_t map;
    uint32_t flags;
};
std::vector<QuestSeen> s_questEvents;

void RecordQuest(uint32_t msg, const void* record, void*) {
    QuestSeen seen = {msg, 0, 0, 0};
    if (msg == UI_MSG_CHAR_QUEST_REMOVED) {
        seen.id = *static_cast<const uint32_t*>(record);
    } else if (msg == UI_MSG_CHAR_MARKER) {
        seen.id = uint32_t(reinterpret_cast<uintptr_t>(record));
    } else if (msg >= UI_MSG_CHAR_QUEST_ADDED && msg <= UI_MSG_CHAR_QUEST_MARKER_SET) {
        const auto* event = static_cast<const CharCliQuestEvent*>(record);
        seen = {msg, event->id, event->map, event->flags};
    }
    s_questEvents.push_back(seen);
}

class CharCliQuests : public ::testing::Test {
protected:
    void SetUp() override { s_questEvents.clear(); }
    void Inject(std::initializer_list<uintptr_t> slots) {
        ASSERT_TRUE(m_client.Link().Inject(slots)) << "message " << *slots.begin();
    }
    // 72: id, marker x, y, plane, map, flags, three texts, value.
    void AddQuest(uint32_t id, uint32_t map) {
        Inject({72, id, 0x41200000, 0x41A00000, 0, map, 0x10, uintptr_t(u"N"), uintptr_t(u"D"),
                uintptr_t(u"T"), 3});
    }
    // The explored map of a 32 x 16 block map sent in one transfer.
    void SendMap(const std::vector<uint8_t>& bytes) {
        Inject({138, 32, 16, bytes.size()});
        std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
        for (size_t i = 0; i < bytes.size(); ++i)
            words[i / 4] |= uint32_t(bytes[i]) << (8 * (i % 4));
        // Two messages when it is long enough, to join the pieces.
        const size_t half = words.size() / 2;
        if (half)
            Inject({137, half, uintptr_t(words.data())});
        Inject({137, words.size() - half, uintptr_t(words.data() + half)});
    }
    uint32_t Word(uint32_t index) {
        const std::vector<uint32_t>& bits = CharCliGetMapBits();
        return index < bits.size() ? bits[index] : 0xBAD;
    }
    charclitest::TestCharClient m_client{RecordQuest};
};

TEST_F(CharCliQuests, QuestLogEntriesTakeTextsMarkersAndTheActiveQuest) {
    AddQuest(7, 50);
    const CharCliQuest* quest = CharCliQuestFind(7);
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quest->marker.x, 10.0f);
    EXPECT_EQ(quest->name, u"N");
    EXPECT_EQ(quest->value, 3u);
    uint32_t id = 0, map = 0;
    CharCliQuestMarker marker = {};
    EXPECT_TRUE(CharCliQuestGetActive(&id, &marker, &map));
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(map, 50u);

    // A challenge: no marker, map 877, the active quest unchanged.
    Inject({79, 8, 0x20, uintptr_t(u"C"), uintptr_t(u""), uintptr_t(u""), 1});
    EXPECT_TRUE(std::isinf(CharCliQuestFind(8)->marker.x));
    EXPECT_EQ(CharCliQuestFind(8)->map, CHAR_QUEST_NO_MAP);
    CharCliQuestGetActive(&id, &marker, &map);
    EXPECT_EQ(id, 7u);

    Inject({83, 8, uintptr_t(u"ignored")}); // texts not filled yet: nothing
    Inject({75, 8, uintptr_t(u"one"), uintptr_t(u"two")});
    Inject({83, 8, uintptr_t(u"three")});
    EXPECT_EQ(CharCliQuestFind(8)->extra2, u"three");
    EXPECT_TRUE(CharCliQuestFind(8)->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED);
    Inject({76, 8, 0, 0, 1, 60});
    EXPECT_TRUE(CharCliQuestFind(8)->flags & CHAR_QUEST_FLAG_MARKER_SET);
    Inject({80, 8, 0, 0, 1, 61}); // not the active quest: no event
    Inject({82, 8, 0, 0, 1, 62});
    Inject({80, 8, 0, 0, 1, 63});
    const std::vector<uint32_t> expected = {UI_MSG_CHAR_QUEST_ADDED,      UI_MSG_CHAR_QUEST_ADDED,
                                            UI_MSG_CHAR_QUEST_TEXTS,      UI_MSG_CHAR_QUEST_TEXTS,
                                            UI_MSG_CHAR_QUEST_MARKER_SET, UI_MSG_CHAR_QUEST_ACTIVE,
                                            UI_MSG_CHAR_QUEST_MARKER};
    ASSERT_EQ(s_questEvents.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(s_questEvents[i].msg, expected[i]) << "event " << i;
    EXPECT_EQ(s_questEvents.back().map, 63u);

    // Removing the active quest leaves none; an absent one still broadcasts.
    s_questEvents.clear();
    Inject({81, 8});
    Inject({81, 99});
    EXPECT_FALSE(CharCliQuestGetActive(&id, &marker, &map));
    EXPECT_EQ(map, CHAR_QUEST_NO_MAP);
    ASSERT_EQ(s_questEvents.size(), 2u);
    EXPECT_EQ(s_questEvents[1].id, 99u);
    Inject({73, 7});
    EXPECT_TRUE(CharCliQuestIsCompleted(7));
    EXPECT_EQ(CharCliQuestFind(7), nullptr);
    const uint32_t bits[2] = {0, 1};
    Inject({74, 2, uintptr_t(bits)});
    EXPECT_FALSE(CharCliQuestIsCompleted(7));
    EXPECT_TRUE(CharCliQuestIsCompleted(32));
}

TEST_F(CharCliQuests, ExploredMapDecodesItsBandRuns) {
    // 5 clear, 2 + 1 set, 23 + 1 clear: one whole word with bits 5-7.
    SendMap({4, 0, 5, 2, 23, 0});
    EXPECT_EQ(CharCliGetMapBits().size(), 16u);
    EXPECT_EQ(Word(0), 0xE0u);
    // Bytes 255, 45 are a first run of 300; 255, 44 a later run of 300.
    SendMap({4, 0, 255, 45, 255, 44});
    EXPECT_FALSE(CharCliMapBitGet(11, 9)); // bit 299
    EXPECT_TRUE(CharCliMapBitGet(12, 9));  // bit 300
    EXPECT_TRUE(CharCliMapBitGet(31, 15)); // the run is cut at the band's end
    // A record claiming more than is left is cut; an unfinished word is not stored.
    SendMap({200, 0, 0, 9});
    EXPECT_EQ(Word(0), 0u);
    // No bytes: a zeroed map at once.
    Inject({138, 64, 32, 0});
    EXPECT_EQ(CharCliGetMapBits().size(), 64u);
    uint32_t x = 0, y = 0;
    CharCliGetMapDims(&x, &y);
    EXPECT_EQ(x, 64u);
    EXPECT_EQ(y, 32u);
    // Marking block (0, 0): columns 0 and 1 of rows 0 and 1.
    Inject({139, 0, 0});
    EXPECT_TRUE(CharCliMapBitGet(0, 0));
    EXPECT_TRUE(CharCliMapBitGet(1, 1));
    EXPECT_FALSE(CharCliMapBitGet(2, 0));
    EXPECT_FALSE(CharCliMapBitGet(0, 2));
    // The far corner clips to the map.
    Inject({139, 63, 31});
    EXPECT_TRUE(CharCliMapBitGet(62, 30));
    EXPECT_TRUE(CharCliMapBitGet(63, 31));
    EXPECT_EQ(s_questEvents.back().msg, UI_MSG_CHAR_MAP_EXPLORED);
}

TEST_F(CharCliQuests, MarkersMissionBitsAndTheMapFlag) {
    Inject({140, 5, 0x3F800000, 0x40000000, 2, 1, 10, 20, uintptr_t(u"M")});
    Inject({142, 5, 3});
    Inject({143, 5, 30});
    CharCliMarker marker = {};
    ASSERT_TRUE(CharCliMarkerGet(5, &marker));
    EXPECT_EQ(marker.x, 1.0f);
    EXPECT_EQ(marker.plane, 2u);
    EXPECT_EQ(marker.state, 3u);
    EXPECT_EQ(marker.valueA, 10u);
    EXPECT_EQ(marker.valueB, 30u);
    EXPECT_EQ(std::u16string(marker.text), u"M");
    uint32_t iterator = 0;
    ASSERT_TRUE(CharCliMarkerEnum(&iterator, &marker));
    EXPECT_EQ(marker.id, 5u);
    EXPECT_FALSE(CharCliMarkerEnum(&iterator, &marker));
    Inject({141, 5});
    EXPECT_FALSE(CharCliMarkerGet(5, &marker));
    EXPECT_EQ(s_questEvents.size(), 4u);

    // Mission 3 in both normal sets, mission 4 in the first only, 5 in the alternate pair.
    const uint32_t first[1] = {0x18}, second[1] = {0x08}, alt[1] = {0x20};
    Inject({147, 1, uintptr_t(first), 1, uintptr_t(second), 1, uintptr_t(alt), 0, uintptr_t(alt), 0,
            uintptr_t(alt)});
    EXPECT_EQ(CharCliMissionTestBits(3), 3u);
    EXPECT_EQ(CharCliMissionTestBits(4), 2u);
    EXPECT_EQ(CharCliMissionTestBits(5), 0u);
    EXPECT_EQ(CharCliMissionTestBitsAlt(5), 2u);
    EXPECT_EQ(CharCliMissionTestBits(900), 0u) << "past the words reads 0";

    Inject({102, 0x3F800000, 0x40000000, 1});
    EXPECT_EQ(CharCliGetMapFlag().y, 2.0f);
    EXPECT_EQ(CharCliGetMapFlag().plane, 1u);
}

} // namespace

namespace {

TEST_F(CharCliQuests, AResetKeepsTheBitSetsTheServerReplacesWhole) {
    AddQuest(7, 2);
    CharCliQuestComplete(5);
    SendMap({4, 0, 5, 2, 23, 0});
    const uint32_t first[1] = {0x18}, none[1] = {0};
    Inject({147, 1, uintptr_t(first), 1, uintptr_t(first), 0, uintptr_t(none), 0, uintptr_t(none),
            0, uintptr_t(none)});
    CharCliReset();
    EXPECT_EQ(CharCliQuestFind(7), nullptr) << "the quest log goes with the connection";
    uint32_t active = 0, map = 0;
    CharCliQuestMarker marker;
    EXPECT_FALSE(CharCliQuestGetActive(&active, &marker, &map));
    EXPECT_TRUE(CharCliQuestIsCompleted(5)) << "completed quests are kept";
    EXPECT_EQ(Word(0), 0xE0u) << "the explored map is kept";
    uint32_t x = 0, y = 0;
    CharCliGetMapDims(&x, &y);
    EXPECT_EQ(x, 32u);
    EXPECT_EQ(CharCliMissionTestBits(3), 3u) << "the mission bits are kept";
}

} // namespace
