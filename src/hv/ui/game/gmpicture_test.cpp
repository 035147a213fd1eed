// The game's dialogs drawn in process as the program draws them: pictures and display lists
// checked structurally.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constchar.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/ui/game/quest/questapi.h"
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

// The shown frames inside the listed window that reach past its left or right edge.
std::vector<const ListedFrame*> PastTheSides(const std::vector<ListedFrame>& frames,
                                             const ListedFrame* window) {
    constexpr float SLACK = 0.5f;
    std::vector<const ListedFrame*> past;
    for (const ListedFrame& f : frames) {
        bool inside = false;
        for (int at = f.parent; at >= 0 && !inside; at = frames[size_t(at)].parent)
            inside = &frames[size_t(at)] == window;
        if (inside && (f.x1 < window->x1 - SLACK || f.x2 > window->x2 + SLACK))
            past.push_back(&f);
    }
    return past;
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
    for (const ListedFrame* f : PastTheSides(frames, window))
        ADD_FAILURE() << "frame " << f->code << " at " << f->x1 << ".." << f->x2
                      << " reaches past the window at " << window->x1 << ".." << window->x2;
}

// Each window opened empty, as a player first sees it: it lies on the screen, draws something
// inside its frame, and nothing of it reaches past its sides.
TEST_F(GmPicture, EmptyWindowsLieOnTheScreenWithinTheirSides) {
    static const char16_t* const dialogs[] = {u"Attributes",    u"Friends",     u"HelpGuide",
                                              u"ObserveSelect", u"PartySearch", u"PvpItemCreate",
                                              u"Quest",         u"TempltManage"};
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
            for (const ListedFrame* f : PastTheSides(frames, window))
                ADD_FAILURE() << label << ": frame " << f->code << " at " << f->x1 << ".." << f->x2
                              << " reaches past the window at " << window->x1 << ".." << window->x2;
        }
        GdiBitmapFree(&bitmap);
        Next([dialog] {
            if (FrameIsValid(dialog))
                FrameDestroy(dialog);
        });
    }
}

} // namespace
} // namespace gmpicture_test
