// The game's dialogs drawn in process as the program draws them: pictures and display lists
// checked structurally.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constchar.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/guild/cli/gucliint.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/party/cli/pycliint.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/ui/game/autotourn/atntest.h"
#include "hv/ui/game/feat/featapi.h"
#include "hv/ui/game/feat/feattest.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/quest/questapi.h"
#include "hv/ui/game/score/scoreapi.h"
#include "hv/ui/game/skill/gmdeckbuilder.h"
#include "hv/ui/game/testkit/gmpartytest.h"
#include "hv/ui/game/testkit/gmpicturetest.h"
#include "hv/ui/uicapturetest.h"

namespace gmpicture_test {
namespace {

using namespace uicapturetest;

class GmPicture : public gmpicturetest::GmPictureTest {
protected:
    void SetUp() override {
        GmPictureTest::SetUp();
        Next([] {
            CharCliReset();
            MissionCliResetForTest();
            MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
            QuestGroupStatesClear();
        });
    }
    void TearDown() override {
        Next([] {
            CharCliReset();
            MissionCliResetForTest();
        });
        GmPictureTest::TearDown();
    }
};

// The rectangle without a border's width at each side.
PixelRect Inside(const PixelRect& r) {
    return {r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y1 - 2};
}

// Rows of the rectangle that hold ink, merged into runs: the text lines drawn in it.
unsigned InkLines(const GdiBitmap& bitmap, const PixelRect& r, uint32_t ground) {
    unsigned lines = 0;
    bool inLine = false;
    for (int y = r.y0; y < r.y1; ++y) {
        const bool ink = InkIn(bitmap, {r.x0, y, r.x1, y + 1}, ground);
        lines += ink && !inLine;
        inLine = ink;
    }
    return lines;
}

// Fails for each shown frame inside the listed window that reaches past its left or right
// edge, and with `topAndBottom` past its top or bottom; `what` names the picture in the message.
void ExpectWithinSides(const std::vector<ListedFrame>& frames, const ListedFrame* window,
                       const std::string& what = "", bool topAndBottom = false) {
    constexpr float SLACK = 0.5f;
    for (const ListedFrame& f : frames) {
        bool inside = false;
        for (int at = f.parent; at >= 0 && !inside; at = frames[size_t(at)].parent)
            inside = &frames[size_t(at)] == window;
        const bool across = f.x1 < window->x1 - SLACK || f.x2 > window->x2 + SLACK;
        const bool upDown =
            topAndBottom && (f.y1 < window->y1 - SLACK || f.y2 > window->y2 + SLACK);
        if (inside && (across || upDown))
            ADD_FAILURE() << what << (what.empty() ? "" : ": ") << "frame " << f.code << " at "
                          << f.x1 << ", " << f.y1 << ".." << f.x2 << ", " << f.y2
                          << " reaches past the window at " << window->x1 << ", " << window->y1
                          << ".." << window->x2 << ", " << window->y2;
    }
}

// The quest log where its form puts it: its headings in words, an empty list plain, and with
// three quests one text line per group heading and quest, none drawn over another (a group
// header without a height of its own once let the rows overlap).
TEST_F(GmPicture, TheQuestLogShowsOneLinePerGroupAndQuest) {
    const uint32_t log = OpenDialog(u"Quest");
    ASSERT_TRUE(log);
    const uint32_t code = FrameGetChildCode(log);
    GdiBitmap empty;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&empty, &frames)) << "no frame was drawn";
    const ListedFrame* screen = FindListed(frames, {});
    const ListedFrame* window = FindListed(frames, {code});
    ASSERT_TRUE(screen && window) << "the quest log is not shown";
    EXPECT_TRUE(window->x1 >= 0 && window->y1 >= 0 && window->x2 <= 1024 && window->y2 <= 768)
        << "the window lies on the screen";
    const ListedFrame* list = FindListed(frames, {code, QUEST_LOG_LIST, 0});
    ASSERT_TRUE(list) << "the quest list is not shown";
    const PixelRect listRect = Inside(ToPixels(*list, *screen, empty));
    const uint32_t listGround = CommonColor(empty, listRect);
    EXPECT_EQ(InkLines(empty, listRect, listGround), 0u) << "no quests, no lines";
    for (uint32_t heading : {QUEST_LOG_LIST_TITLE, QUEST_LOG_DETAILS_TITLE}) {
        const ListedFrame* title = FindListed(frames, {code, heading});
        ASSERT_TRUE(title) << "heading " << heading;
        const PixelRect r = ToPixels(*title, *screen, empty);
        EXPECT_TRUE(InkIn(empty, r, CommonColor(empty, r))) << "heading " << heading << " in words";
    }
    GdiBitmapFree(&empty);

    Next([] {
        const std::u16string groupA = TextEncode(ConstCharGetProfessionName(1));
        const std::u16string groupB = TextEncode(ConstCharGetProfessionName(2));
        const struct {
            uint32_t id;
            uint32_t flags;
            const std::u16string* group;
        } quests[] = {{11, QUEST_FLAG_PRIMARY, &groupA},
                      {12, QUEST_FLAG_GROUP_40, &groupB},
                      {13, 0, &groupA}};
        for (const auto& q : quests) {
            const std::u16string name = TextEncode(ConstCharGetProfessionName(3 + q.id % 5));
            const CharCliQuestTexts texts = {name.c_str(), u"", q.group->c_str()};
            CharCliQuestAdd(q.id, CharCliQuestNoMarker(), CHAR_QUEST_NO_MAP, q.flags, texts, 0);
        }
    });
    GdiBitmap listed;
    ASSERT_TRUE(Capture(&listed, &frames));
    list = FindListed(frames, {code, QUEST_LOG_LIST, 0});
    ASSERT_TRUE(list);
    const PixelRect shown = Inside(ToPixels(*list, *FindListed(frames, {}), listed));
    // Each quest sits under its own heading here: the primary quest under the mission's, the
    // group-40 quest under its region's, the third under its category.
    EXPECT_EQ(InkLines(listed, shown, CommonColor(listed, shown)), 6u)
        << "three group headings and three quests, one line each";
    GdiBitmapFree(&listed);
}

// The party search window: the parties page's column headings (leader, size, district and
// comment, three of fixed width) fit inside the window its form gives it.
TEST_F(GmPicture, ThePartySearchsColumnsFitItsWindow) {
    const uint32_t search = OpenDialog(u"PartySearch");
    ASSERT_TRUE(search);
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    GdiBitmapFree(&bitmap);
    const ListedFrame* window = FindListed(frames, {FrameGetChildCode(search)});
    ASSERT_TRUE(window) << "the party search is not shown";
    ExpectWithinSides(frames, window);
}

// The party search window with parties of two kinds in the own district: one row per listing,
// in the window, each below the one before and none over another.
TEST_F(GmPicture, ThePartySearchListsOneRowPerParty) {
    constexpr uint32_t DISTRICT = 7;
    static const struct {
        uint32_t id, kind;
        const char16_t* comment;
    } listings[] = {{21, 1, u"Looking for a healer"}, {22, 0, u"Farming"}, {23, 0, u"All welcome"}};
    static std::unique_ptr<pttest::GameLink> s_game;
    Next([] {
        s_game = std::make_unique<pttest::GameLink>();
        PartyCliReset();
        MissionCliGetContext()->districtNumber = DISTRICT;
        MissionCliGetContext()->districtLanguage = 0;
        for (const auto& l : listings) {
            ASSERT_TRUE(s_game->Inject({PARTY_SRV_SEARCH_ENTRY, l.id, DISTRICT, 0, 1, 0, l.kind, 0,
                                        uintptr_t(l.comment), uintptr_t(u"Ann"), 1, 2, 20, l.id}));
        }
    });
    const uint32_t search = OpenDialog(u"PartySearch");
    ASSERT_TRUE(search);
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* screen = FindListed(frames, {});
    const ListedFrame* window = FindListed(frames, {FrameGetChildCode(search)});
    ASSERT_TRUE(screen && window) << "the party search is not shown";
    // A listing's row is the frame of its search id in a category's list.
    std::vector<const ListedFrame*> rows;
    for (const ListedFrame& f : frames) {
        if (f.parent >= 0 && frames[size_t(f.parent)].code == PT_SEARCH_CATEGORY_LIST &&
            std::any_of(std::begin(listings), std::end(listings),
                        [&](const auto& l) { return l.id == f.code; }))
            rows.push_back(&f);
    }
    EXPECT_EQ(rows.size(), std::size(listings)) << "one row per listing";
    for (size_t i = 0; i < rows.size(); ++i) {
        const ListedFrame& r = *rows[i];
        EXPECT_TRUE(r.x1 >= window->x1 - 0.5f && r.x2 <= window->x2 + 0.5f &&
                    r.y1 >= window->y1 - 0.5f && r.y2 <= window->y2 + 0.5f)
            << "row " << r.code << " lies outside the window";
        const PixelRect shown = ToPixels(r, *screen, bitmap);
        EXPECT_TRUE(InkIn(bitmap, shown, CommonColor(bitmap, shown)))
            << "row " << r.code << " shows nothing";
        if (i) {
            EXPECT_LE(r.y2, rows[i - 1]->y1 + 0.5f) << "row " << r.code << " over the one before";
        }
    }
    ExpectWithinSides(frames, window);
    GdiBitmapFree(&bitmap);
    Next([] {
        PartyCliReset();
        s_game.reset();
    });
}

// The party window in a game map with three players and a henchman: one row per member below
// the one before, each inside the window, which grows to hold them all.
TEST_F(GmPicture, ThePartyWindowShowsOneRowPerMember) {
    constexpr uint32_t PARTY = 5, WINDOW_CODE = 89, HENCHMAN = 60;
    static const uint32_t players[] = {11, 12, 13};
    Next([] {
        PtServicesInstall(&pttest::Services());
        PartyCliReset();
        MissionCliGetContext()->map = MISSION_MAP_GAME;
        MissionCliGetContext()->playerId = players[0];
        PartyCliOnBuildBegin(PARTY);
        for (uint32_t player : players)
            PartyCliOnPlayerAdd(PARTY, player, PARTY_PLAYER_FLAG0);
        PartyCliOnHenchmanAdd(PARTY, HENCHMAN, u"Bo", 0, 0);
        PartyCliOnBuildEnd(PARTY);
        PartyCliOnOwnParty(PARTY, 1);
    });
    uint32_t window = 0;
    Next([&] {
        window = FrameCreate(Root(), 0x20, WINDOW_CODE, PtFrameProc, 0, u"Party");
        FrameSetRect(window, {40, 300}, {240, 60});
    });
    ASSERT_TRUE(window);
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* screen = FindListed(frames, {});
    const ListedFrame* shown = FindListed(frames, {WINDOW_CODE});
    ASSERT_TRUE(screen && shown) << "the party window is not shown";
    // Rows: the frames of the members' own codes in the players' and henchmen's lists (member
    // ids above the roster's own child codes).
    std::vector<const ListedFrame*> rows;
    for (const ListedFrame& f : frames) {
        const bool member =
            std::find(std::begin(players), std::end(players), f.code) != std::end(players) ||
            f.code == HENCHMAN;
        if (member && f.parent >= 0 &&
            (frames[size_t(f.parent)].code == PT_ROSTER_LIST_PLAYERS ||
             frames[size_t(f.parent)].code == PT_ROSTER_LIST_HENCHMEN))
            rows.push_back(&f);
    }
    EXPECT_EQ(rows.size(), std::size(players) + 1) << "one row per member";
    for (size_t i = 0; i < rows.size(); ++i) {
        const ListedFrame& r = *rows[i];
        EXPECT_GE(r.y2 - r.y1, 8.0f) << "row " << r.code << " has no height to show";
        EXPECT_TRUE(r.x1 >= shown->x1 - 0.5f && r.x2 <= shown->x2 + 0.5f &&
                    r.y1 >= shown->y1 - 0.5f && r.y2 <= shown->y2 + 0.5f)
            << "row " << r.code << " at " << r.y1 << ".." << r.y2 << " lies outside the window at "
            << shown->y1 << ".." << shown->y2;
        const PixelRect drawn = ToPixels(r, *screen, bitmap);
        EXPECT_TRUE(InkIn(bitmap, drawn, CommonColor(bitmap, drawn)))
            << "row " << r.code << " shows nothing";
        if (i) {
            EXPECT_LE(r.y2, rows[i - 1]->y1 + 0.5f) << "row " << r.code << " over the one before";
        }
    }
    GdiBitmapFree(&bitmap);
    Next([window] {
        if (FrameIsValid(window))
            FrameDestroy(window);
        PartyCliReset();
        PtServicesInstall(nullptr);
    });
}

// Each window opened empty, as a player first sees it: it lies on the screen, draws something
// inside its frame, and nothing of it reaches past its sides.
TEST_F(GmPicture, EmptyWindowsLieOnTheScreenWithinTheirSides) {
    static const char16_t* const dialogs[] = {u"Attributes",    u"Friends",     u"HelpGuide",
                                              u"ObserveSelect", u"PartySearch", u"PvpItemCreate",
                                              u"Quest",         u"ScoreChart",  u"TempltManage"};
    for (const char16_t* name : dialogs) {
        const std::string label(name, name + std::char_traits<char16_t>::length(name));
        const uint32_t dialog = OpenDialog(name);
        if (!dialog) {
            ADD_FAILURE() << label << " did not open";
            continue;
        }
        GdiBitmap bitmap;
        std::vector<ListedFrame> frames;
        ASSERT_TRUE(Capture(&bitmap, &frames)) << label << ": no frame was drawn";
        if (!FrameIsValid(dialog)) {
            ADD_FAILURE() << label << " closed itself";
            GdiBitmapFree(&bitmap);
            continue;
        }
        const ListedFrame* screen = FindListed(frames, {});
        const ListedFrame* window = FindListed(frames, {FrameGetChildCode(dialog)});
        if (!screen || !window) {
            ADD_FAILURE() << label << " is not shown";
        } else {
            EXPECT_TRUE(window->x1 >= 0 && window->y1 >= 0 && window->x2 <= 1024 &&
                        window->y2 <= 768)
                << label << " at " << window->x1 << ", " << window->y1 << ".." << window->x2 << ", "
                << window->y2 << " leaves the screen";
            const PixelRect inside = Inside(ToPixels(*window, *screen, bitmap));
            EXPECT_TRUE(InkIn(bitmap, inside, CommonColor(bitmap, inside)))
                << label << " draws nothing";
            ExpectWithinSides(frames, window, label);
        }
        GdiBitmapFree(&bitmap);
        Next([dialog] {
            if (FrameIsValid(dialog))
                FrameDestroy(dialog);
        });
    }
}

// The windows the start menu's keys open with a player's bags and skills keep all their content
// inside their frame: the inventory's bag row once hung below its bottom edge, and the skill
// window's attributes panel, measured as an empty frame, cut its header off.
TEST_F(GmPicture, TheInventoryAndSkillWindowsKeepTheirContentInside) {
    for (const char16_t* name : {u"Inventory", u"DeckBuilder"}) {
        const std::string label(name, name + std::char_traits<char16_t>::length(name));
        const uint32_t dialog = OpenDialog(name);
        ASSERT_TRUE(dialog) << label << " did not open";
        GdiBitmap bitmap;
        std::vector<ListedFrame> frames;
        ASSERT_TRUE(Capture(&bitmap, &frames)) << label << ": no frame was drawn";
        GdiBitmapFree(&bitmap);
        const ListedFrame* window = FindListed(frames, {FrameGetChildCode(dialog)});
        ASSERT_TRUE(window) << label << " is not shown";
        ExpectWithinSides(frames, window, label, true);
        const uint32_t code = FrameGetChildCode(dialog);
        const ListedFrame* panel = FindListed(frames, {code, GM_DECK_ATTRIBUTES});
        const ListedFrame* header =
            FindListed(frames, {code, GM_DECK_ATTRIBUTES, GM_DECK_ATTRIB_HEADER});
        if (label == "DeckBuilder" && panel && header)
            EXPECT_TRUE(header->y1 >= panel->y1 - 0.5f && header->y2 <= panel->y2 + 0.5f)
                << "the attributes header at " << header->y1 << ".." << header->y2
                << " is cut off by its panel at " << panel->y1 << ".." << panel->y2;
        else if (label == "DeckBuilder")
            ADD_FAILURE() << "the attributes panel or its header is not shown";
        Next([dialog] {
            if (FrameIsValid(dialog))
                FrameDestroy(dialog);
        });
    }
}

// Pixel rows of the rectangle holding a pixel whose `channel` (16 red, 0 blue) stands well above
// the other two: where a line of that colour is drawn.
std::vector<int> RowsOfHue(const GdiBitmap& bitmap, const PixelRect& r, unsigned channel) {
    std::vector<int> rows;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            const uint32_t c = ColorOf(GdiGetPixel(bitmap, x, y));
            const int v = int((c >> channel) & 0xFF);
            int others = 0;
            for (unsigned at : {0u, 8u, 16u}) {
                if (at != channel)
                    others = std::max(others, int((c >> at) & 0xFF));
            }
            if (v > 80 && v > others + 60) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

// The score chart over a match of two teams: the drop list, graph and scroll bar keep inside
// the window, and each team's line runs at the height its score gives it (255 reaching the
// top), blue team 1 at 60 below red team 2 at 200.
TEST_F(GmPicture, TheScoreChartDrawsEachTeamAtItsScore) {
    Next([] {
        constexpr uint32_t SLICES = 60, MASK = 0b110; // teams 1 and 2
        std::vector<uint32_t> words;
        for (uint32_t value : {60u, 200u})
            words.insert(words.end(), SLICES * CHAR_SCORE_COLUMNS, value);
        CharCliScoreListAppend(uint32_t(words.size()), words.data());
        CharCliScoreSet(SLICES, MASK);
    });
    const uint32_t chart = OpenDialog(u"ScoreChart");
    ASSERT_TRUE(chart);
    const uint32_t code = FrameGetChildCode(chart);
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* screen = FindListed(frames, {});
    const ListedFrame* window = FindListed(frames, {code});
    const ListedFrame* graph = FindListed(frames, {code, SCORE_CHART_HISTORY});
    ASSERT_TRUE(screen && window && graph) << "the chart or its graph is not shown";
    ExpectWithinSides(frames, window);
    EXPECT_GT(graph->y2 - graph->y1, 100.0f) << "the graph is given room to draw in";
    const PixelRect area = ToPixels(*graph, *screen, bitmap);
    const struct {
        const char* team;
        unsigned channel;
        uint32_t score;
    } lines[] = {{"blue", 0, 60}, {"red", 16, 200}};
    for (const auto& line : lines) {
        const std::vector<int> rows = RowsOfHue(bitmap, area, line.channel);
        if (rows.empty()) {
            ADD_FAILURE() << "no " << line.team << " line";
            continue;
        }
        // The axis strip keeps the lowest 12 pixels: 0 sits there, 255 at the top.
        const float expected =
            float(area.y1) - (12 + float(line.score) * float(area.y1 - area.y0 - 12) / 255);
        const float middle = float(rows.front() + rows.back()) / 2;
        EXPECT_NEAR(middle, expected, 4.0f)
            << line.team << " line at rows " << rows.front() << ".." << rows.back();
        EXPECT_LE(rows.back() - rows.front(), 8) << line.team << " is one thin line";
    }
    // The time labels stand in the axis strip, one every 32 pixels: runs of columns holding the
    // labels' light ink.
    unsigned labels = 0;
    int lastInk = -100;
    for (int x = area.x0; x < area.x1; ++x) {
        bool ink = false;
        for (int y = area.y1 - 12; y < area.y1 && !ink; ++y) {
            const uint32_t c = ColorOf(GdiGetPixel(bitmap, x, y));
            ink = (c >> 16 & 0xFF) > 150 && (c >> 8 & 0xFF) > 140 && (c & 0xFF) > 100;
        }
        if (ink) {
            labels += x - lastInk > 4;
            lastInk = x;
        }
    }
    EXPECT_GE(labels, unsigned((area.x1 - area.x0) / 32) - 1) << "a time label every 32 pixels";
    GdiBitmapFree(&bitmap);
}

// Three score boxes in the mission status window's container: each inside it and none over
// another, each value drawn in its own colour, the titled ones with their title and icon.
TEST_F(GmPicture, TheScoreBoxesEachShowTheirValueTitleAndIcon) {
    constexpr uint32_t LIST = 77, LITERAL = 8, GREEN = 0xFF00FF00, RED = 0xFFFF0000;
    const struct {
        uint32_t id;
        const char16_t* value;
        const char16_t* title; // null: none
        uint32_t color, channel, icon;
    } boxes[] = {{0, u"12", u"Flags", GREEN, 8, 3},
                 {1, u"7", u"Relics", RED, 16, 5},
                 {2, u"300", nullptr, GREEN, 8, SCORE_BOX_NO_ICON}};
    Next([&] {
        const uint32_t list = FrameCreate(Root(), 768, LIST, ScoreBoxListProc, 0, nullptr);
        FrameSetRect(list, {279, 500}, {466, 208});
    });
    Next([&] {
        for (const auto& box : boxes) {
            const std::u16string value = TextEncodeParams(LITERAL, TEXT_PARAM_STR1, box.value, 0u);
            const std::u16string title =
                box.title
                    ? std::u16string(TextEncodeParams(LITERAL, TEXT_PARAM_STR1, box.title, 0u))
                    : std::u16string();
            const MissionCliScoreRecord record = {0,
                                                  0,
                                                  value.c_str(),
                                                  box.color,
                                                  box.title ? title.c_str() : nullptr,
                                                  {0xFFFFFFFF, box.icon, 1}};
            const MissionCliScoreMsg msg = {box.id, &record};
            FrameBroadcastMsg(UI_MSG_MISSION_SCORE, &msg, nullptr);
        }
    });
    for (int i = 0; i < 4; ++i)
        Next([] {});
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* screen = FindListed(frames, {});
    const ListedFrame* list = FindListed(frames, {LIST});
    ASSERT_TRUE(screen && list) << "the container is not shown";
    std::vector<const ListedFrame*> shown;
    for (const auto& box : boxes) {
        const ListedFrame* f = FindListed(frames, {LIST, box.id});
        const ListedFrame* value = FindListed(frames, {LIST, box.id, SCORE_BOX_VALUE});
        if (!f || !value) {
            ADD_FAILURE() << "box " << box.id << " or its value is not shown";
            continue;
        }
        EXPECT_TRUE(f->x1 >= list->x1 - 0.5f && f->x2 <= list->x2 + 0.5f &&
                    f->y1 >= list->y1 - 0.5f && f->y2 <= list->y2 + 0.5f)
            << "box " << box.id << " lies outside the container";
        for (const ListedFrame* other : shown)
            EXPECT_TRUE(f->x2 <= other->x1 + 0.5f || other->x2 <= f->x1 + 0.5f ||
                        f->y2 <= other->y1 + 0.5f || other->y2 <= f->y1 + 0.5f)
                << "box " << box.id << " over box " << other->code;
        shown.push_back(f);
        EXPECT_FALSE(RowsOfHue(bitmap, ToPixels(*value, *screen, bitmap), box.channel).empty())
            << "box " << box.id << "'s value is not drawn in its colour";
        const ListedFrame* title = FindListed(frames, {LIST, box.id, SCORE_BOX_TITLE});
        const ListedFrame* icon = FindListed(frames, {LIST, box.id, SCORE_BOX_ICON});
        EXPECT_EQ(title != nullptr, box.title != nullptr) << "box " << box.id;
        EXPECT_EQ(icon != nullptr, box.icon != SCORE_BOX_NO_ICON) << "box " << box.id;
        const PixelRect whole = ToPixels(*f, *screen, bitmap);
        const uint32_t ground = CommonColor(bitmap, whole);
        for (const ListedFrame* part : {title, icon})
            if (part) {
                EXPECT_TRUE(InkIn(bitmap, ToPixels(*part, *screen, bitmap), ground))
                    << "box " << box.id << "'s child " << part->code << " draws nothing";
            }
    }
    GdiBitmapFree(&bitmap);
}

// The feat board over five cached results: one row per result inside the board, each below the
// one before and drawn, the first three with their medal drawn.
TEST_F(GmPicture, TheFeatBoardListsOneRowPerResultWithMedalsForTheFirstThree) {
    constexpr uint32_t FEAT = 2, RESULTS = 5, SHOW_FEAT = UI_MSG_CHAR_CINEMATIC_FIRST + 2;
    const uint32_t board = OpenDialog(u"FeatBoard");
    ASSERT_TRUE(board);
    Next([] {
        feattest::CacheResults(FEAT, 0, RESULTS);
        const uint32_t record[2] = {0, FEAT};
        FrameBroadcastMsg(SHOW_FEAT, record, nullptr);
    });
    for (int i = 0; i < 4; ++i)
        Next([] {});
    // Where each row and its medal lie, in the screen's units.
    std::vector<std::pair<FrameRectF, FrameRectF>> rows;
    Next([&] {
        const uint32_t page = FeatBoardGetPage(board, 0);
        const uint32_t list = page ? FrameGetChild(page, FEAT_PAGE_LIST) : 0;
        for (uint32_t rank = 0; list && rank < RESULTS; ++rank) {
            const uint32_t entry = CtlFrameListGetItemFrameId(list, rank);
            if (!entry)
                continue;
            const uint32_t medal = FrameGetChild(entry, FEAT_ENTRY_MEDAL);
            rows.push_back(
                {FrameGetScreenRect(entry), medal ? FrameGetScreenRect(medal) : FrameRectF{}});
        }
    });
    ASSERT_EQ(rows.size(), RESULTS) << "one row per result";
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* screen = FindListed(frames, {});
    const ListedFrame* window = FindListed(frames, {FrameGetChildCode(board)});
    ASSERT_TRUE(screen && window) << "the board is not shown";
    const auto pixels = [&](const FrameRectF& r) {
        ListedFrame f;
        f.x1 = r.x1, f.y1 = r.y1, f.x2 = r.x2, f.y2 = r.y2;
        return ToPixels(f, *screen, bitmap);
    };
    for (uint32_t rank = 0; rank < RESULTS; ++rank) {
        const FrameRectF& row = rows[rank].first;
        EXPECT_TRUE(row.x1 >= window->x1 - 0.5f && row.x2 <= window->x2 + 0.5f &&
                    row.y1 >= window->y1 - 0.5f && row.y2 <= window->y2 + 0.5f)
            << "row " << rank << " lies outside the board";
        if (rank) {
            EXPECT_LE(row.y2, rows[rank - 1].first.y1 + 0.5f)
                << "row " << rank << " over the one before";
        }
        const PixelRect drawn = pixels(row);
        const uint32_t ground = CommonColor(bitmap, drawn);
        EXPECT_TRUE(InkIn(bitmap, drawn, ground)) << "row " << rank << " shows nothing";
        const FrameRectF& medal = rows[rank].second;
        const bool hasMedal = medal.x2 > medal.x1;
        EXPECT_EQ(hasMedal, rank < FEAT_ENTRY_MEDALS) << "rank " << rank;
        if (hasMedal) {
            EXPECT_TRUE(InkIn(bitmap, pixels(medal), ground)) << "rank " << rank << "'s medal";
        }
    }
    GdiBitmapFree(&bitmap);
}

// The tournament's party view of four parties in two pairs: one row per party inside the
// window, each below the one before with its name drawn; each pair on its own shaded band, the
// partner's row sharing the first's shade and the next pair a lighter one.
TEST_F(GmPicture, TheTournamentPartyViewShadesEachPairAcrossItsTwoRows) {
    constexpr uint32_t TOURNAMENT = 7, INSTANCE = 1;
    Next([] {
        atntest::Add({.id = TOURNAMENT, .instances = 2, .round = 0});
        atntest::Parties(TOURNAMENT, INSTANCE,
                         {{u"Alpha", 1}, {u"Bravo", 0}, {u"Coral", 3}, {u"Delta", 2}});
    });
    const uint32_t window = OpenDialog(u"AutoTourn");
    ASSERT_TRUE(window);
    Next([window] {
        const uint32_t record[1] = {TOURNAMENT};
        FrameSendMsg(window, ATN_MAIN_MSG_SHOW, record, nullptr);
    });
    for (int i = 0; i < 4; ++i)
        Next([] {});
    // Each row and its name, in the screen's units, in list order.
    std::vector<std::pair<FrameRectF, FrameRectF>> rows;
    Next([&] {
        const uint32_t view = FrameGetChild(window, ATN_MAIN_PARTIES);
        const uint32_t categories = CtlViewGetPage(
            FrameGetChild(FrameGetChild(view, ATN_VIEW_PARTIES), ATN_PARTIES_CATEGORIES));
        for (uint32_t category = FrameGetRelation(categories, FRAME_REL_FIRST_CHILD, 0); category;
             category = FrameGetRelation(categories, FRAME_REL_NEXT, category)) {
            const uint32_t list = FrameGetChild(category, ATN_CATEGORY_ENTRIES);
            for (uint32_t item = FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0); item;
                 item = FrameGetRelation(list, FRAME_REL_NEXT, item))
                rows.push_back({FrameGetScreenRect(item),
                                FrameGetScreenRect(FrameGetChild(item, ATN_PARTY_NAME))});
        }
    });
    ASSERT_EQ(rows.size(), 4u) << "one row per party";
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* screen = FindListed(frames, {});
    const ListedFrame* shown = FindListed(frames, {FrameGetChildCode(window)});
    ASSERT_TRUE(screen && shown) << "the window is not shown";
    const auto pixels = [&](const FrameRectF& r) {
        ListedFrame f;
        f.x1 = r.x1, f.y1 = r.y1, f.x2 = r.x2, f.y2 = r.y2;
        return ToPixels(f, *screen, bitmap);
    };
    std::vector<uint32_t> shades;
    for (size_t i = 0; i < rows.size(); ++i) {
        const FrameRectF& row = rows[i].first;
        EXPECT_TRUE(row.x1 >= shown->x1 - 0.5f && row.x2 <= shown->x2 + 0.5f &&
                    row.y1 >= shown->y1 - 0.5f && row.y2 <= shown->y2 + 0.5f)
            << "row " << i << " lies outside the window";
        if (i) {
            EXPECT_LE(row.y2, rows[i - 1].first.y1 + 0.5f) << "row " << i << " over the one before";
        }
        const PixelRect drawn = pixels(row);
        shades.push_back(CommonColor(bitmap, drawn));
        EXPECT_TRUE(InkIn(bitmap, pixels(rows[i].second), shades.back()))
            << "row " << i << "'s name is not drawn";
    }
    EXPECT_EQ(shades[0], shades[1]) << "the first pair's band covers the partner's row";
    EXPECT_EQ(shades[2], shades[3]) << "the second pair's band covers the partner's row";
    EXPECT_NE(shades[1], shades[2]) << "the pairs' bands differ";
    GdiBitmapFree(&bitmap);
}

// The member rows listed below the frame at `at`, in list order: frames whose parent is a
// category's entry list. A category is told by its header child, which sets it apart from the
// rows' own children and from the category list, whose codes may match the entry list's.
std::vector<const ListedFrame*> RowsBelow(const std::vector<ListedFrame>& frames, int at) {
    const auto hasHeader = [&](int category) {
        for (const ListedFrame& f : frames) {
            if (f.parent == category && f.code == GUILD_CATEGORY_HEADER)
                return true;
        }
        return false;
    };
    std::vector<const ListedFrame*> rows;
    const unsigned depth = frames[size_t(at)].depth;
    for (size_t i = size_t(at) + 1; i < frames.size() && frames[i].depth > depth; ++i) {
        const int list = frames[i].parent;
        if (list < 0 || frames[size_t(list)].code != GUILD_CATEGORY_ENTRIES)
            continue;
        const int category = frames[size_t(list)].parent;
        if (category > at && hasHeader(category))
            rows.push_back(&frames[i]);
    }
    return rows;
}

// The guild window of a joined guild: each of its four pages keeps inside the window's sides,
// and the roster lists one row per member, no row over another.
TEST_F(GmPicture, TheGuildPagesFitTheWindowAndTheRosterListsEveryMember) {
    static const struct {
        const char16_t* name;
        uint32_t rank;
        uint32_t online;
    } members[] = {{u"Me", GUILD_RANK_LEADER, 1},
                   {u"Olga", 4, 1},
                   {u"Kai", 3, 2},
                   {u"Bo", 3, 0},
                   {u"Gus", 2, 0},
                   {u"Ivy", 1, 0}};
    Next([] {
        GuildCliContextClear();
        GuildCliGuildInfo info;
        info.guildId = 3;
        for (uint32_t i = 0; i < GUILD_KEY_BYTES; ++i)
            info.key[i] = uint8_t(48 + i);
        info.name = u"Iron Wolves";
        info.tag = u"IW";
        info.status = 45;
        info.faction = 1;
        GuildCliGuildInfoReceived(info);
        GuildCliJoined(3, info.key, GUILD_RANK_LEADER, u"Me");
        GuildCliSetReady();
        for (const auto& m : members) {
            GuildCliMemberInfo member;
            member.memberName = m.name;
            member.displayName = m.name;
            member.rank = m.rank;
            member.valueC = m.online;
            member.valueA = m.online ? 0 : 30;
            GuildCliMemberAdd(member);
        }
    });
    const uint32_t guild = OpenDialog(u"Guild");
    ASSERT_TRUE(guild);
    const uint32_t code = FrameGetChildCode(guild);
    for (uint32_t page = 0; page < GUILD_PAGES; ++page) {
        Next([&] {
            const uint32_t content = FrameGetChild(guild, GUILD_WINDOW_CONTENT);
            ASSERT_TRUE(content);
            CtlPageSetCurrent(FrameGetChild(content, GUILD_NAV_PAGES), int32_t(page));
        });
        GdiBitmap bitmap;
        std::vector<ListedFrame> frames;
        ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn, page " << page;
        GdiBitmapFree(&bitmap);
        const ListedFrame* window = FindListed(frames, {code});
        ASSERT_TRUE(window) << "the guild window is not shown, page " << page;
        ExpectWithinSides(frames, window, "page " + std::to_string(page));
        if (page != GUILD_PAGE_ROSTER)
            continue;
        const std::vector<const ListedFrame*> rows = RowsBelow(frames, int(window - frames.data()));
        EXPECT_EQ(rows.size(), std::size(members)) << "one roster row per member";
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_LE(rows[i]->y2, rows[i - 1]->y1 + 0.5f) << "row " << i << " over the one before";
    }
    Next([] { GuildCliContextClear(); });
}

} // namespace
} // namespace gmpicture_test
