/*
 * Drives the page-flip view of a book with simulated time and mouse messages, and checks where it
 * comes to rest, what it sounds and how its frames lie on the way. The fixture opens a
 * thirteen-page book, sends presses, moves and page jumps to the view, and ticks until the spring
 * and the pages agree. Tests then read a BookFlipState snapshot and compare it with the child
 * frames. Two sheets trade the roles of front and turning sheet, so a test looks up the front one
 * before it asks for a sheet's children. The spring step and the hit test are also called
 * directly, with no window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "hv/ui/game/book/bookflip.h"
#include "hv/ui/game/book/testkit/booktest.h"

namespace {

using namespace booktest;

constexpr uint32_t LONG_BOOK = 7; // thirteen pages, no page items

class BookFlipTest : public BookTest {
protected:
    // The mask 0x1FFF has thirteen bits set, one for each page, so the book is complete. The
    // sounds are cleared after Open, so a test sees only what it causes itself.
    void SetUp() override {
        BookTest::SetUp();
        MakeBook(LONG_BOOK, 0x1FFF);
        Open();
        Sounds().clear();
    }
    // The view fills the snapshot through the message's out pointer. It is a copy of one moment:
    // read it again after a tick or a message.
    BookFlipState State() {
        BookFlipState state;
        FrameSendMsg(View(), BOOK_FLIP_MSG_STATE, nullptr, &state);
        return state;
    }
    void Mouse(uint32_t msgId, float x, float y, uint32_t buttons = 1) {
        FrameMouseMsg msg = {0, 0, x, y, 0, buttons, 0};
        IFrameSend(View(), msgId, &msg, nullptr);
    }
    // The clock moves between the move and the release, so holdMs decides whether the release
    // counts as a quick or a slow turn. The release carries no pressed buttons.
    void Drag(float fromX, float toX, uint32_t holdMs = 100, float y = 200) {
        Mouse(FRAME_MSG_MOUSE_DOWN, fromX, y);
        Mouse(FRAME_MSG_MOUSE_MOVE, toX, y);
        TimeSimAdvance(holdMs);
        Mouse(FRAME_MSG_MOUSE_UP, toX, y, 0);
    }
    // Ticks until the book rests (at most ten seconds).
    void Settle() {
        // Both conditions are needed, as a jump over several pages goes on while pageFront and
        // pageTarget differ. The exact float comparison can succeed because the spring snaps onto
        // its target. Running out of ticks is not reported here, so callers check the page
        // afterwards.
        for (int i = 0; i < 600; ++i) {
            const BookFlipState s = State();
            if (s.spring.pos == s.spring.target && s.pageFront == s.pageTarget)
                return;
            Step(16);
        }
    }
    // The page number travels in the pointer argument itself; it is not an address to read from.
    void GoTo(uint32_t page) {
        FrameSendMsg(View(), BOOK_FLIP_MSG_GO, reinterpret_cast<const void*>(uintptr_t(page)),
                     nullptr);
    }
};

TEST(BookSpring, CriticallyDampedStep) {
    // One 16 ms step from 512 toward 0 with T = 0.1 (omega 20), then with T = 0.15.
    BookSpring s = {512, 0, 0};
    BookSpringStep(&s, 0.1f, 0.016f, true);
    // With no starting speed the damped formula gives (512 + 20 * 512 * 0.016) = 675.84 times a
    // decay of about 0.7264, which is 490.92. The speed is -20 * 20 * 512 * 0.016 times the same
    // decay, about -2380.2.
    EXPECT_NEAR(s.pos, 490.92f, 0.05f);
    EXPECT_NEAR(s.vel, -2380.2f, 0.5f);
    BookSpring slow = {512, 0, 0};
    BookSpringStep(&slow, 0.15f, 0.016f, true);
    EXPECT_GT(slow.pos, s.pos) << "a longer time constant moves less";
    // It never overshoots and snaps within one pixel.
    float last = s.pos;
    // The loop goes on from the first step's result. Ending at exactly 0 proves the snap, since a
    // pure exponential decay would only come near it.
    for (int i = 0; i < 200 && s.pos != 0; ++i) {
        BookSpringStep(&s, 0.1f, 0.016f, true);
        EXPECT_LE(s.pos, last);
        EXPECT_GE(s.pos, 0.0f);
        last = s.pos;
    }
    EXPECT_EQ(s.pos, 0.0f);
    // Without the snap the spring keeps its last fraction.
    BookSpring unsnapped = {0.5f, 0, 0};
    BookSpringStep(&unsnapped, 0.1f, 0.016f, false);
    EXPECT_GT(unsnapped.pos, 0.0f);
}

TEST(BookSpring, PageElements) {
    struct Case {
        float x, y;
        uint32_t element;
    };
    // Elements 0 to 3 are the corners, with y growing upward: bottom left, bottom right, top left,
    // top right. 4 and 5 are the rest of the left and right page, and 6 is a point outside the
    // book, such as x = 600 or y = 460.
    const Case cases[] = {{10, 10, 0},   {500, 10, 1},  {10, 400, 2}, {500, 400, 3},
                          {100, 200, 4}, {300, 200, 5}, {600, 10, 6}, {300, 460, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(BookHitElement(c.x, c.y), c.element) << c.x << "," << c.y;
}

TEST_F(BookFlipTest, OpensOnTheContentsAtRest) {
    const BookFlipState s = State();
    // The contents count as page 0, so thirteen pages give 14.
    EXPECT_EQ(s.pageCount, 14u);
    EXPECT_EQ(s.pageFront, 0);
    EXPECT_EQ(s.pageTarget, 0);
    // State holds the pressed element, with 6 for none; a press on the bottom-right corner makes
    // it 1.
    EXPECT_EQ(s.state, 6u);
    EXPECT_EQ(s.sheets[0] == 0 || s.sheets[1] == 0, true) << "one sheet shows the contents";
}

TEST_F(BookFlipTest, DragsCommitOrFallBack) {
    struct Case {
        const char* what;
        float from, to;
        uint32_t holdMs;
        int32_t page; // where the book comes to rest, starting on page 1
        uint32_t sound;
    };
    // A forward drag commits somewhere between x = 340 and x = 300, a backward one between 170 and
    // 190. A page that falls back has the slow sound even after a short hold, so the sound depends
    // on the outcome as well as on the time.
    const Case cases[] = {
        {"right page released at 340 falls back", 400, 340, 100, 1, BOOK_SOUND_SLOW},
        {"right page released at 300 turns", 400, 300, 100, 2, BOOK_SOUND_TURN},
        {"a slow turn sounds slow", 400, 100, 1500, 2, BOOK_SOUND_SLOW},
        {"left page released at 170 falls back", 100, 170, 100, 1, BOOK_SOUND_SLOW},
        {"left page released at 190 turns back", 100, 190, 100, 0, BOOK_SOUND_TURN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening the item that is already open closes it, so two calls give each case a fresh
        // window.
        Open(); // closes
        Open();
        GoTo(1);
        Settle();
        ASSERT_EQ(State().pageFront, 1);
        // GoTo(1) may sound too, so the list is emptied just before the drag.
        Sounds().clear();
        Drag(c.from, c.to, c.holdMs);
        // This is checked before Settle: the sound belongs to the drag and its release, not to the
        // page landing.
        EXPECT_EQ(Sounds(), std::vector<uint32_t>{c.sound});
        Settle();
        EXPECT_EQ(State().pageFront, c.page);
    }
}

TEST_F(BookFlipTest, ACornerClickTurnsAndEdgesRefuse) {
    // Backward on page 0 does nothing.
    Mouse(FRAME_MSG_MOUSE_DOWN, 100, 200);
    EXPECT_EQ(State().state, 6u);
    // Press and release on the bottom-right corner without moving.
    Mouse(FRAME_MSG_MOUSE_DOWN, 500, 20);
    EXPECT_EQ(State().state, 1u);
    Mouse(FRAME_MSG_MOUSE_UP, 500, 20, 0);
    Settle();
    EXPECT_EQ(State().pageFront, 1);
    // Forward on the last page does nothing.
    GoTo(13);
    Settle();
    Mouse(FRAME_MSG_MOUSE_DOWN, 400, 200);
    EXPECT_EQ(State().state, 6u);
}

TEST_F(BookFlipTest, FarJumpsRiffleAndNearTurnsSoundEachPage) {
    GoTo(1);
    Settle();
    Sounds().clear();
    // From 1 to 12 the view skips to 12 - 3 = 9 at once, before any tick, and turns only the last
    // three pages under a single riffle sound. The jump from 1 to 3 below is short enough to turn
    // and sound page by page.
    GoTo(12);
    EXPECT_EQ(State().pageFront, 9) << "a far jump first rests three pages short";
    Settle();
    EXPECT_EQ(State().pageFront, 12);
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{BOOK_SOUND_RIFFLE});
    GoTo(1);
    Settle();
    Sounds().clear();
    GoTo(3);
    Settle();
    EXPECT_EQ(State().pageFront, 3);
    EXPECT_EQ(Sounds(), (std::vector<uint32_t>{BOOK_SOUND_TURN, BOOK_SOUND_TURN}));
    // The contents button goes to page 0.
    FrameNotify(FrameGetChild(View(), 3), CTL_BTN_NOTIFY_CLICK, 0, 0);
    Settle();
    EXPECT_EQ(State().pageFront, 0);
}

TEST_F(BookFlipTest, SheetsShowTheFrontAndTheTurningPage) {
    // Page 2 is two turns away, so the first turn shows page 1 on the turning sheet while the
    // front sheet still holds the contents. The target page appears only with the second turn.
    GoTo(2);
    Step(16);
    BookFlipState s = State();
    EXPECT_EQ(s.turning, 1);
    const int frontSheet = s.front[0] ? 0 : 1;
    EXPECT_EQ(s.sheets[frontSheet], 0);
    EXPECT_EQ(s.sheets[1 - frontSheet], 1);
    Settle();
    s = State();
    // A value of -1 means that no page is turning.
    EXPECT_EQ(s.turning, -1);
    EXPECT_EQ(s.sheets[s.front[0] ? 0 : 1], 2);
}

TEST_F(BookFlipTest, TheFoldFadesNearTheEdges) {
    struct Case {
        float x;
        float alpha;
    };
    // The values fit (d - 20) / 64, held between 0 and 1, where d is the distance to the nearer
    // edge of the 512 wide book. At 468 d is 44, so alpha is 24 / 64 = 0.375; at 492 d is 20 and
    // alpha is 0.
    const Case cases[] = {{256, 1}, {468, 0.375f}, {492, 0}, {44, 0.375f}, {20, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Mouse(FRAME_MSG_MOUSE_DOWN, 400, 200);
        Mouse(FRAME_MSG_MOUSE_MOVE, c.x, 200);
        // The fold follows the cursor through the spring, so the shadow is read only once the
        // spring has reached x.
        for (int i = 0; i < 200 && State().spring.pos != c.x; ++i)
            Step(16);
        EXPECT_NEAR(BookLastShadowAlpha(), c.alpha, 0.001f);
        // Moving back to the right edge before the release makes the page fall back, so the next
        // case starts from page 0 again.
        Mouse(FRAME_MSG_MOUSE_MOVE, 512, 200);
        Mouse(FRAME_MSG_MOUSE_UP, 512, 200, 0);
        Settle();
        ASSERT_EQ(State().pageFront, 0);
    }
}

// Every frame of a turn each shown strip holds one quad of its art over its whole width,
// mirrored while the sheet turns forward. A strip that only moved keeps the quad it had; one
// whose width or mirror changed holds a new one.
TEST_F(BookFlipTest, ShadowStripsKeepTheirQuadUntilItsWidthOrMirrorChanges) {
    struct Seen {
        HandleRec* model;
        float width;
        bool mirrored;
    };
    // Maps a strip's child code to what it drew in the last checked frame.
    std::map<uint32_t, Seen> last;
    int moved = 0, resized = 0, flipped = 0;
    auto check = [&](bool forward) {
        const BookFlipState s = State();
        // The strips looked at are those of the turning sheet, the one without the front flag.
        const uint32_t sheet = FrameGetChild(View(), s.front[0] ? 1 : 0);
        for (uint32_t code : {2u, 3u}) {
            const uint32_t strip = FrameGetChild(sheet, code);
            if (!strip || !FrameIsShown(strip) || !FrameIsVisible(strip)) {
                // A hidden strip is forgotten, so when it shows again it is not compared with a
                // quad from before it was hidden.
                last.erase(code);
                continue;
            }
            SCOPED_TRACE(s.spring.pos);
            const auto& layers = FrameLookup(strip)->content.layers;
            // An ASSERT in a lambda leaves only that call, so later frames are still checked.
            ASSERT_FALSE(layers.empty());
            ASSERT_EQ(layers[0].size(), 1u) << "a shown strip draws one quad";
            HandleRec* model = layers[0][0];
            const uictltest::Piece piece = uictltest::Describe(model);
            const FrameRectF& client = FrameLookup(strip)->rect.client;
            const float width = client.x2 - client.x1;
            // The quad covers the strip, its edges snapped out to whole pixels.
            EXPECT_GE(piece.rect.x2 - piece.rect.x1, width - 0.01f) << "the quad spans the strip";
            EXPECT_LT(piece.rect.x2 - piece.rect.x1, width + 1) << "the quad spans the strip";
            const auto& mesh = frtest::T().meshes[reinterpret_cast<uintptr_t>(model)];
            ASSERT_FALSE(mesh.empty());
            const FrameVertex* leftmost = &mesh[0];
            for (const FrameVertex& v : mesh)
                if (v.x < leftmost->x)
                    leftmost = &v;
            // Unmirrored art has its small u at the left edge; a large u there means the quad runs
            // backward.
            const bool mirrored = leftmost->u > 0.5f;
            EXPECT_EQ(mirrored, forward) << "mirrored while turning forward";
            if (auto it = last.find(code); it != last.end()) {
                const Seen& before = it->second;
                if (before.width == width && before.mirrored == mirrored) {
                    // The model's address is its identity: the same handle means that the strip
                    // was not painted again.
                    EXPECT_EQ(model, before.model) << "a strip that only moved keeps its quad";
                    ++moved;
                } else {
                    EXPECT_NE(model, before.model) << "a changed strip paints anew";
                    resized += before.width != width;
                    flipped += before.mirrored != mirrored;
                }
            }
            last[code] = {model, width, mirrored};
        }
    };
    GoTo(1);
    for (int i = 0; i < 120 && State().pageFront != State().pageTarget; ++i) {
        Step(16);
        check(true);
    }
    Settle();
    GoTo(0);
    // One tick starts the backward turn. The check then comes before each tick, so it does not see
    // the frame in which the turn has ended; the forward loop does see it.
    Step(16);
    for (int i = 0; i < 120 && State().pageFront != State().pageTarget; ++i) {
        check(false);
        Step(16);
    }
    // These counts keep the test from passing when no frame reached one of the two branches above.
    EXPECT_GT(moved, 0) << "no frame moved a strip without changing it";
    EXPECT_GT(resized, 0) << "no frame changed a strip's width";
}

// An item change may make the open book a shorter one (thirteen pages to five): the book
// must not keep a page the new book lacks, and comes to rest on its contents.
TEST_F(BookFlipTest, BecomingAShorterBookRestsOnItsContents) {
    GoTo(12);
    Settle();
    ASSERT_EQ(State().pageFront, 12);
    // Code 0 names the book row and is replaced in place. Row 20 has a pageCount of 7, so its last
    // index is 6 and page 12 does not exist in it.
    ItemCliFindItem(BOOK_ITEM)->codes[0] = BookCode(ITEM_MOD_BOOK, 20);
    const uint32_t changed[1] = {BOOK_ITEM};
    FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, changed, nullptr);
    Step();
    const BookFlipState s = State();
    EXPECT_EQ(s.pageCount, 7u);
    EXPECT_EQ(s.pageFront, 0);
    EXPECT_EQ(s.pageTarget, 0);
    EXPECT_TRUE(FrameGetChild(FrameGetChild(View(), s.front[0] ? 0 : 1), 4))
        << "the front sheet shows the contents";
}

// After every tick each sheet's halves are where the fold puts them: the front sheet's side by
// side, the turning sheet's cut to the fold's width, hidden when narrower than 8, its right half
// shifted to show its page's outer part; through turns both ways, a fallen-back drag, sheets
// trading roles and pages changing under them.
TEST_F(BookFlipTest, TheFoldPlacesEachHalfEveryTick) {
    int checked = 0;
    auto check = [&] {
        const BookFlipState s = State();
        for (uint32_t code : {0u, 1u}) {
            const uint32_t sheet = FrameGetChild(View(), code);
            // Child 4 exists only on a sheet that shows the contents, whose halves are children 4
            // and 5 instead of 0 and 1.
            const bool toc = FrameGetChild(sheet, 4) != 0;
            const uint32_t halves[2] = {FrameGetChild(sheet, toc ? 4 : 0),
                                        FrameGetChild(sheet, toc ? 5 : 1)};
            if (!halves[0] || !halves[1])
                continue;
            const float pos = s.spring.pos;
            // A sheet that is neither in front nor turning keeps w = 0, so both its halves are
            // expected hidden.
            float w = 0, x[2] = {0, 0};
            if (s.front[code])
                w = 256, x[1] = 256;
            else if (s.dir == 1)
                w = (512 - pos) / 2, x[0] = pos, x[1] = pos + w;
            else if (s.dir == 0)
                w = pos / 2, x[1] = w;
            SCOPED_TRACE(testing::Message() << "sheet " << code << " pos " << pos << " front "
                                            << s.front[code] << " dir " << s.dir);
            for (int side = 0; side < 2; ++side) {
                ASSERT_EQ(FrameIsShown(halves[side]) != 0, w > 8) << "side " << side;
                if (w <= 8)
                    continue;
                FramePoint at, size;
                FrameGetRect(halves[side], &at, &size, nullptr, nullptr);
                const float nudge = side == 0 ? 0.5f : 0; // the left half only
                EXPECT_NEAR(at.x, std::round(x[side]) + nudge, 0.01f) << "side " << side;
                EXPECT_NEAR(size.x, std::round(w), 0.01f) << "side " << side;
                // With w = 156 the right half's content moves left by 256 - 156 = 100, so its
                // outer 156 pixels fill the narrow frame.
                const float offset = side == 1 && !s.front[code] ? -(256 - w) : 0;
                EXPECT_EQ(FrameLookup(halves[side])->rect.offsetX, int16_t(std::lround(offset)))
                    << "side " << side;
                ++checked;
            }
        }
    };
    auto run = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            Step(16);
            check();
        }
    };
    GoTo(1);
    run(60);
    GoTo(3);
    run(90);
    Mouse(FRAME_MSG_MOUSE_DOWN, 400, 200);
    // A move of only 20 pixels stays short of the turning point, so the release lets the page fall
    // back.
    Mouse(FRAME_MSG_MOUSE_MOVE, 380, 200);
    run(20);
    Mouse(FRAME_MSG_MOUSE_UP, 380, 200, 0);
    run(40);
    GoTo(0);
    run(90);
    EXPECT_EQ(State().pageFront, 0);
    // The runs add up to 300 ticks, so a low count would mean that most halves were skipped as
    // hidden or absent.
    EXPECT_GT(checked, 200);
}

} // namespace
