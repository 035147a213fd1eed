// Book type 0: an open book of two-page spreads whose pages turn by dragging, flicking,
// clicking a corner or choosing a contents entry. Two sheets show the resting spread and the
// turning one; a spring moves the fold, and a turn of several pages steps one page at a time.
#include <algorithm>
#include <cmath>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frtextgen.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/book/bookapi.h"
#include "hv/ui/game/book/bookconst.h"
#include "hv/ui/game/book/bookflip.h"
#include "hv/ui/game/book/bookint.h"
#include "hv/ui/uiapi.h"

namespace {

constexpr uint32_t FLIP_TYPE = 0;
constexpr float HEIGHT = 450;
constexpr float HALF = 256;
// Time constants for BookSpringStep, where a smaller one closes in faster: the fold trails the
// mouse a little more softly than it runs in a turn chosen by GoTo.
constexpr float T_DRAG = 0.15f;
constexpr float T_GO = 0.1f;
constexpr uint32_t PAGE_ELEMENTS = 6;
// The state holds the pressed element, 0 to 5, while a drag lasts. This value is one past the last
// element and means that nothing is held.
constexpr uint32_t STATE_NONE = 6;
constexpr uint32_t DIR_BACK = 0;
constexpr uint32_t DIR_FORWARD = 1;
constexpr uint32_t DIR_NONE = 2;
constexpr uint32_t FLAG_PAGE_SOUNDS = 1;
// Decides only which sound DragEnd plays, not whether the page turns.
constexpr uint32_t COMMIT_MS = 1000;
// The most pages GoTo turns one by one; a longer way is cut short by a jump first.
constexpr uint32_t FAR_PAGES = 3;
constexpr uint32_t CURSOR_ART = 134684;
constexpr FramePoint CURSOR_HOT = {7, 14};

// Children of the book and of a sheet.
constexpr uint32_t SHEET_0 = 0;
constexpr uint32_t SHEET_1 = 1;
constexpr uint32_t FLIP_CLOSE = 2;
constexpr uint32_t FLIP_CONTENTS = 3;
// Both buttons are 64 wide and reach 6 units into the spread: this one spans 506 to 570, the
// contents button -58 to 6.
constexpr FramePoint CLOSE_AT = {506, 380};
constexpr FramePoint CONTENTS_AT = {-58, 380};
constexpr uint32_t HALF_L = 0;
constexpr uint32_t HALF_R = 1;
constexpr uint32_t SHADOW_A = 2;
constexpr uint32_t SHADOW_B = 3;
constexpr uint32_t TOC_L = 4;
constexpr uint32_t TOC_R = 5;
constexpr uint32_t HOLDER_PAGE = 0;

// Four corners, then the two halves. Even entries lie on the left and odd ones on the right, and
// DragStart reads the direction from that lowest bit, so the order must stay.
constexpr FrameRectF ELEMENTS[PAGE_ELEMENTS] = {{0, 0, 64, 64},    {448, 0, 512, 64},
                                                {0, 386, 64, 450}, {448, 386, 512, 450},
                                                {0, 0, 256, 450},  {256, 0, 512, 450}};

float Clamp(float x) {
    return std::clamp(x, 0.0f, WIDTH);
}

} // namespace

void BookSpringStep(BookSpring* s, float t, float dt, bool snap) {
    if (snap && s->pos == s->target)
        return;
    const float omega = 2 / t;
    const float x = omega * dt;
    // A cubic series stands in for exp(-x); it stays between 0 and 1 for any positive x, so a long
    // frame can't blow the spring up.
    const float e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float diff = s->pos - s->target;
    const float g = dt * (s->vel + omega * diff);
    s->pos = s->target + e * (diff + g);
    s->vel = e * (s->vel - omega * g);
    // Within one unit the position lands exactly on the target. Flip::Tick compares the two floats
    // for equality to know that a turn has ended, and would wait much longer without this.
    if (snap && std::fabs(s->pos - s->target) < 1)
        s->pos = s->target;
}

// The first match wins, so a corner is found before the half that contains it: (10, 10) gives 0,
// not 4. Right and bottom edges are excluded, and a point off the book gives PAGE_ELEMENTS.
uint32_t BookHitElement(float x, float y) {
    for (uint32_t e = 0; e < PAGE_ELEMENTS; ++e) {
        const FrameRectF& r = ELEMENTS[e];
        if (x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2)
            return e;
    }
    return PAGE_ELEMENTS;
}

namespace {

// Input and GoTo only set targets in the state; Tick moves the spring, steps the front page when a
// turn lands, and has AssignSheets pass page and fold to the two sheets. Between turns pageFront
// equals pageTarget, and turning is -1 when no page is on the move.
class Flip : public UiCtlInstance {
public:
    BookFlipState s;

    void OnCreate(const FrameCreateMsg*) override {
        BookArtInit(FLIP_TYPE);
        // These depths are only a start: AssignSheets sets them again on each tick, -1 for the
        // front sheet and 0 for the turning one. The buttons stay at 1, apart from both.
        for (uint32_t code : {SHEET_0, SHEET_1})
            if (const uint32_t sheet = FrameCreate(m_frameId, 0, code, BookSheetProc, 0, nullptr))
                FrameSetDepth(sheet, code == SHEET_1 ? -1 : 0);
        if (const uint32_t close =
                FrameCreate(m_frameId, 0x800000, FLIP_CLOSE, BookCloseButtonProc, 0, nullptr))
            FrameSetDepth(close, 1);
        if (const uint32_t contents =
                FrameCreate(m_frameId, 0, FLIP_CONTENTS, BookCloseButtonProc, 0, nullptr))
            FrameSetDepth(contents, 1);
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(CURSOR_ART, path);
        FrameSetCursorArt(m_frameId, path, CURSOR_HOT);
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
        // Turning back to a page shows its texts again: their lines wait while the book is open.
        FrameTextKeepModels(m_frameId);
    }
    void OnLayout(const FrameLayoutMsg*) override {
        for (uint32_t code : {SHEET_0, SHEET_1})
            if (const uint32_t sheet = FrameGetChild(m_frameId, code))
                FrameSetRect(sheet, {0, 0}, {WIDTH, HEIGHT});
        if (const uint32_t close = FrameGetChild(m_frameId, FLIP_CLOSE))
            FrameSetRect(close, CLOSE_AT, {64, 36});
        if (const uint32_t contents = FrameGetChild(m_frameId, FLIP_CONTENTS))
            FrameSetRect(contents, CONTENTS_AT, {64, 36});
    }
    void OnMeasure(const FrameMeasureMsg* msg) override { *msg->desired = {WIDTH, HEIGHT}; }
    void OnTick(const FrameTickMsg* msg) override { Tick(msg->raw); }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg->button == 0)
            DragStart(msg->x, msg->y);
    }
    // A drag moves only the target, and the fold follows it in the coming ticks. Clamping keeps
    // the fold on the spread when the mouse leaves it.
    void OnMouseMove(const FrameMouseMsg* msg) override {
        if ((msg->buttonState & 1) && s.state != STATE_NONE)
            s.spring.target = Clamp(msg->x);
    }
    void OnMouseUp(const FrameMouseMsg* msg) override {
        if (msg->button == 0 && s.state != STATE_NONE)
            DragEnd(msg->x, msg->y);
    }
    // Turns the sheets' small notification numbers, which BookSheetProc assigns, into the book's
    // own: 9 and 12 both ask to insert the item in param1, 10 removes, and 13 goes to a contents
    // entry.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        const uint32_t v = uint32_t(msg->param1);
        switch (msg->childCode) {
        case FLIP_CLOSE:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                FrameNotify(m_frameId, BOOK_NOTIFY_CLOSE, 0, 0);
            break;
        case FLIP_CONTENTS:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                GoTo(PAGE_INDEX_TOC);
            break;
        case SHEET_0:
        case SHEET_1:
            if (msg->notifyId == 6)
                FrameNotify(m_frameId, BOOK_NOTIFY_COMMAND, 0, 0);
            else if (msg->notifyId == 9 || msg->notifyId == 12)
                FrameNotify(m_frameId, BOOK_NOTIFY_INSERT, v, 0);
            else if (msg->notifyId == 10)
                FrameNotify(m_frameId, BOOK_NOTIFY_REMOVE, uintptr_t(s.sheets[msg->childCode]), 0);
            else if (msg->notifyId == 13)
                GoTo(v);
            break;
        default:
            break;
        }
    }

    // Tick with no time passed gives the sheets their pages at once. Reload follows because
    // AssignSheets skips a sheet whose page number is unchanged, though the book behind that
    // number may be another one.
    void Open() {
        const BookContext* context = BookGetContext();
        s.pageCount = context ? context->pageCount : 0;
        Jump(0);
        Tick(0);
        Reload();
    }
    void Refresh() {
        const BookContext* context = BookGetContext();
        s.pageCount = context ? context->pageCount : 0;
        // The server may make the open item a shorter book: a page past its end would be
        // looked up in the new book's table, so the book comes to rest on its contents.
        const int32_t count = int32_t(s.pageCount);
        // Any of the three can be past the end alone: in a turn from page 4 to 5 of a book cut to
        // five pages, only the target and the turning page are out of range.
        if (s.pageFront >= count || s.pageTarget >= count || s.turning >= count) {
            Jump(0);
            Tick(0);
        }
        Reload();
    }
    // Sends the page numbers again even if they are the same, so the sheets show changed contents.
    // SheetPage forgets the places of the halves here, and the fold of the next tick sets them.
    void Reload() {
        for (uint32_t code : {SHEET_0, SHEET_1})
            if (const uint32_t sheet = FrameGetChild(m_frameId, code))
                FrameSendMsg(sheet, BOOK_SHEET_MSG_PAGE,
                             reinterpret_cast<const void*>(intptr_t(s.sheets[code])), nullptr);
    }

    void Tick(float dt) {
        const BookContext* context = BookGetContext();
        if (!context || context->book == ITEM_BOOKS)
            return;
        BookSpringStep(&s.spring, s.timeConst, dt, true);
        // A step is taken only when the fold has landed. From page 2 to 4, the first landing makes
        // 3 the front page and starts the fold again with 4 turning; the second makes 4 the front
        // page and ends the turn.
        if (s.state == STATE_NONE && s.spring.pos == s.spring.target &&
            s.pageFront != s.pageTarget) {
            if (s.pageFront < s.pageTarget) {
                ++s.pageFront;
                if (s.pageFront == s.pageTarget) {
                    s.turning = -1;
                } else {
                    // The next page starts at the right edge at once, so several pages turn
                    // without a pause. Backward turns run from 0 to WIDTH instead.
                    s.spring.pos = WIDTH, s.spring.target = 0;
                    s.turning = s.pageFront + 1;
                    if (s.flags & FLAG_PAGE_SOUNDS)
                        UiSoundPlayFile(BOOK_SOUND_TURN);
                }
            } else {
                --s.pageFront;
                if (s.pageFront == s.pageTarget) {
                    s.turning = -1;
                } else {
                    s.spring.pos = 0, s.spring.target = WIDTH;
                    s.turning = s.pageFront - 1;
                    if (s.flags & FLAG_PAGE_SOUNDS)
                        UiSoundPlayFile(BOOK_SOUND_TURN);
                }
            }
            ASSERTMSG(uint32_t(s.pageFront) < s.pageCount, "m_pageFront < m_pageCount");
        }
        // Runs at rest too, so that a landed turn empties the spare sheet and reloaded halves get
        // their places.
        AssignSheets();
    }

    // A press is ignored while a turn is under way. After a drag that was let fall back, front and
    // target are equal, so a new one may start before the fold has landed.
    void DragStart(float x, float y) {
        if (s.pageFront != s.pageTarget)
            return;
        const uint32_t element = BookHitElement(x, y);
        if (element == PAGE_ELEMENTS)
            return;
        const uint32_t dir = (element & 1) ? DIR_FORWARD : DIR_BACK;
        if (dir == DIR_FORWARD) {
            // The last page has nothing to turn forward to, and page 0 nothing to turn back to;
            // this keeps the turning page inside the book.
            if (uint32_t(s.pageFront + 1) >= s.pageCount)
                return;
            s.spring.pos = WIDTH;
            s.turning = s.pageFront + 1;
        } else {
            if (s.pageFront == 0)
                return;
            s.spring.pos = 0;
            s.turning = s.pageFront - 1;
        }
        s.timeConst = T_DRAG;
        s.spring.target = Clamp(x);
        s.dir = dir;
        s.state = element;
        s.pressX = x, s.pressY = y;
        s.pressTime = TimeGetMs();
    }

    void DragEnd(float x, float y) {
        uint32_t element = BookHitElement(x, y);
        // A release off the book counts for the half on its side, so it never matches a pressed
        // corner.
        if (element == PAGE_ELEMENTS)
            element = x < HALF ? 4 : 5;
        // A click turns the page if it ends in the corner where it began; otherwise the release
        // point decides. On a spread 512 wide, going back needs x above 179.2 and going forward x
        // below 332.8. So a plain click on the left half at x 200 also turns back, while one at x
        // 100 falls back.
        const bool commit = (s.state < 4 && element == s.state) ||
                            (s.dir == DIR_BACK && x > WIDTH * 0.35f) ||
                            (s.dir == DIR_FORWARD && x < WIDTH * 0.65f);
        if (commit) {
            if (s.dir == DIR_BACK)
                s.spring.target = WIDTH, s.pageTarget = s.pageFront - 1;
            else
                s.spring.target = 0, s.pageTarget = s.pageFront + 1;
        } else {
            // The fold runs back to the edge it came from. The turning page is kept so it stays
            // visible on the way, and with front and target equal Tick takes no step when it
            // lands.
            s.pageTarget = s.pageFront;
            s.spring.target = s.dir == DIR_BACK ? 0 : WIDTH;
        }
        ASSERTMSG(uint32_t(s.pageTarget) < s.pageCount, "m_pageTarget < m_pageCount");
        // A turn finished within COMMIT_MS of the press gets the quick sound; a slower one and a
        // drag that falls back share the other.
        UiSoundPlayFile(commit && TimeGetMs() - s.pressTime <= COMMIT_MS ? BOOK_SOUND_TURN
                                                                         : BOOK_SOUND_SLOW);
        s.state = STATE_NONE;
    }

    // Resting on a page at once: no turn, no sound.
    void Jump(int32_t page) {
        s.flags &= ~FLAG_PAGE_SOUNDS;
        s.spring = {0, 0, 0};
        s.timeConst = T_GO;
        // With no direction SheetFold hides the halves and shadows of the sheet that isn't in
        // front.
        s.dir = DIR_NONE;
        s.turning = -1;
        s.pageFront = s.pageTarget = page;
        s.state = STATE_NONE;
    }

    // From page 1 to 9 the distance is 8, so the book jumps to 6 and turns 7, 8 and 9 from there.
    // From 1 to 3 it turns both pages without a jump. The page must be below the page count.
    void GoTo(uint32_t page) {
        ASSERTMSG(page < s.pageCount, "pageIndex < m_pageCount");
        const int32_t p = int32_t(page);
        const int32_t distance = std::abs(p - s.pageFront);
        if (distance > int32_t(FAR_PAGES))
            Jump(p > s.pageFront ? p - int32_t(FAR_PAGES) : p + int32_t(FAR_PAGES));
        const int32_t steps = std::abs(p - s.pageFront);
        s.pageTarget = p;
        s.state = STATE_NONE;
        // A fold in motion goes on from where it is toward the new edge; only a resting one is
        // first set to the edge where its turn begins. A Jump above leaves the spring at rest.
        const bool resting = s.spring.pos == s.spring.target;
        if (p > s.pageFront) {
            s.spring.target = 0;
            if (resting)
                s.spring.pos = WIDTH;
            s.dir = DIR_FORWARD;
            s.turning = s.pageFront + 1;
        } else if (p < s.pageFront) {
            s.spring.target = WIDTH;
            if (resting)
                s.spring.pos = 0;
            s.dir = DIR_BACK;
            s.turning = s.pageFront - 1;
        }
        // One or two steps play a sound each, the first here and the next from Tick. Three steps
        // get a single riffle, and Tick stays silent. Going to the front page plays nothing.
        if (steps < int32_t(FAR_PAGES)) {
            s.flags |= FLAG_PAGE_SOUNDS;
            if (steps)
                UiSoundPlayFile(BOOK_SOUND_TURN);
        } else {
            s.flags &= ~FLAG_PAGE_SOUNDS;
            UiSoundPlayFile(BOOK_SOUND_RIFFLE);
        }
        s.timeConst = T_GO;
    }

    // The turning page on one sheet, the front page on the other; each keeps its sheet.
    void AssignSheets() {
        const int32_t front = s.pageFront;
        const int32_t turning = s.turning;
        // With pages 3 and 4 on the sheets and a turn to 4 just landed, sheet 1 stays in front and
        // only sheet 0 is given page 5. Reusing the sheets this way spares rebuilding the page in
        // view.
        int32_t frontSheet = s.sheets[0] == front ? 0 : s.sheets[1] == front ? 1 : -1;
        int32_t turnSheet = -1;
        if (turning != -1)
            turnSheet = s.sheets[0] == turning && frontSheet != 0   ? 0
                        : s.sheets[1] == turning && frontSheet != 1 ? 1
                                                                    : -1;
        // The front page is on neither sheet, so it takes the one that doesn't hold the turning
        // page. With no turn, an empty sheet 0 matches -1 and is left empty.
        if (frontSheet == -1)
            frontSheet = turnSheet == 0 ? 1 : turnSheet == 1 ? 0 : (s.sheets[0] == turning ? 1 : 0);
        if (turnSheet == -1)
            turnSheet = 1 - frontSheet;
        ASSERTMSG(frontSheet != turnSheet, "sheetCodeFront != sheetCodeBack");
        ASSERTMSG(frontSheet >= 0, "sheetCodeFront != CTL_EX");
        const int32_t pages[2] = {frontSheet == 0 ? front : turning,
                                  frontSheet == 1 ? front : turning};
        for (uint32_t code : {SHEET_0, SHEET_1}) {
            const uint32_t sheet = FrameGetChild(m_frameId, code);
            const bool isFront = int32_t(code) == frontSheet;
            s.front[code] = isFront;
            // The page goes out before the fold, since SheetFold can place only halves that exist.
            if (s.sheets[code] != pages[code]) {
                s.sheets[code] = pages[code];
                if (sheet)
                    FrameSendMsg(sheet, BOOK_SHEET_MSG_PAGE,
                                 reinterpret_cast<const void*>(intptr_t(pages[code])), nullptr);
            }
            if (!sheet)
                continue;
            FrameSetDepth(sheet, isFront ? -1 : 0);
            const BookFold fold = {s.spring.pos, isFront ? 1u : 0u, s.dir};
            FrameSendMsg(sheet, BOOK_SHEET_MSG_FOLD, &fold, nullptr);
        }
    }
};

// Gives null while the frame has no instance, so the callers must check before use.
Flip* FlipOf(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<Flip*>(UiCtlInstanceGet(hdr)) : nullptr;
}

// A sheet: the two halves of its page (picture and text, or two contents halves), the shadow
// strips, and the fold that clips them.
// What a half was last given: the front sheet is sent the same place every tick, and a place
// given again would be placed again.
struct Placed {
    uint32_t frame = 0;
    bool shown = false;
    float x = 0, w = 0, offset = 0;

    // The frame id takes part in the comparison, so a half made anew under another id counts as
    // changed.
    bool operator==(const Placed&) const = default;
};

// One per sheet frame, made in FRAME_MSG_CREATE, kept in the frame's param and deleted in
// FRAME_MSG_DESTROY. A page of -1 means the sheet is empty.
struct Sheet {
    int32_t page = -1;
    uint32_t mirror = 0;
    Placed halves[2]; // left and right; forgotten whenever the halves may be made anew
};

// Makes the holder and its page on first use and then leaves them alone: later pages of the same
// sort only get a new BOOK_PAGE_MSG_SHOW.
void SetHolder(uint32_t sheet, uint32_t code, FrameProc proc) {
    uint32_t holder = FrameGetChild(sheet, code);
    if (holder)
        return;
    holder = FrameCreate(sheet, 0, code, BookPageHolderProc, 0, nullptr);
    const BookHolderDesc desc = {0, proc, 0};
    FrameSendMsg(holder, BOOK_HOLDER_MSG_SET, &desc, nullptr);
    FrameInvalidateLayout(sheet);
}

void DestroyChild(uint32_t frameId, uint32_t code) {
    if (const uint32_t child = FrameGetChild(frameId, code))
        FrameDestroy(child);
}

// A sheet has either the contents pair or the picture and text pair, never both. SheetFold picks
// the pair by whether TOC_L exists, so the old pair is destroyed before the other is made. The
// shadow strips outlive every change of page.
void SheetPage(uint32_t frameId, Sheet* sheet, int32_t page) {
    sheet->page = page;
    sheet->halves[0] = sheet->halves[1] = {};
    if (page < 0) {
        for (uint32_t code : {HALF_L, HALF_R, TOC_L, TOC_R})
            DestroyChild(frameId, code);
        return;
    }
    const BookContext* context = BookGetContext();
    const uint32_t count = context ? context->pageCount : 0;
    if (page == int32_t(PAGE_INDEX_TOC)) {
        DestroyChild(frameId, HALF_L);
        DestroyChild(frameId, HALF_R);
        SetHolder(frameId, TOC_L, BookTocProc);
        SetHolder(frameId, TOC_R, BookTocProc);
        // The right range begins where the left one stops. With 13 pages the left gets 1 and 10,
        // the right 10 and 13; with 5 pages the left gets 1 and 5 and the right 5 and 5, which is
        // empty. The minimum keeps both inside a short book. The arrays live only until this
        // function returns.
        const uint32_t left[3] = {std::min(1u, count), std::min(count, 10u), 0};
        const uint32_t right[3] = {std::min(count, 10u), std::min(count, 19u), 1};
        FrameSendMsg(FrameGetChild(frameId, TOC_L), BOOK_PAGE_MSG_SHOW, left, nullptr);
        FrameSendMsg(FrameGetChild(frameId, TOC_R), BOOK_PAGE_MSG_SHOW, right, nullptr);
        return;
    }
    DestroyChild(frameId, TOC_L);
    DestroyChild(frameId, TOC_R);
    SetHolder(frameId, HALF_L, BookPicturePageProc);
    SetHolder(frameId, HALF_R, BookTextPageProc);
    for (uint32_t code : {HALF_L, HALF_R})
        FrameSendMsg(FrameGetChild(frameId, code), BOOK_PAGE_MSG_SHOW,
                     reinterpret_cast<const void*>(uintptr_t(page)), nullptr);
}

// The left half sits half a pixel in (nudge 0.5); the right half starts on its whole pixel.
void PlaceHalf(Placed* placed, uint32_t half, float x, float w, float offset, float nudge) {
    if (!half)
        return;
    // A half 8 units wide or less is hidden instead of being drawn as a sliver.
    const bool shown = w > 8;
    // A hidden half records no place, so all hidden states of one frame are equal and nothing is
    // sent again while it stays hidden. A shown one at x 130.4 with nudge 0.5 goes to 130.5.
    const Placed now = shown ? Placed{half, true, std::round(x) + nudge, std::round(w), offset}
                             : Placed{half, false};
    if (*placed == now)
        return;
    *placed = now;
    BookShow(half, shown);
    if (!shown)
        return;
    FrameSetRect(half, {now.x, 0}, {now.w, HEIGHT});
    // The content offset shifts the page within the half and clips it to the half's width.
    FrameSetOffset(half, {offset, 0});
}

// Places the halves for the fold. The front sheet lies flat over the whole spread; the other one
// shows two strips of equal width on either side of the crease at xr, growing until they cover the
// spread when the turn lands.
void SheetFold(uint32_t frameId, Sheet* sheet, const BookFold& fold) {
    const bool toc = FrameGetChild(frameId, TOC_L) != 0;
    const uint32_t left = FrameGetChild(frameId, toc ? TOC_L : HALF_L);
    const uint32_t right = FrameGetChild(frameId, toc ? TOC_R : HALF_R);
    uint32_t a = FrameGetChild(frameId, SHADOW_A);
    uint32_t b = FrameGetChild(frameId, SHADOW_B);
    if (fold.front) {
        PlaceHalf(&sheet->halves[0], left, 0, HALF, 0, 0.5f);
        PlaceHalf(&sheet->halves[1], right, HALF, HALF, 0, 0);
        BookShow(a, 0);
        BookShow(b, 0);
        return;
    }
    float w = 0, xl = 0, xr = 0;
    if (fold.dir == DIR_FORWARD) {
        // With WIDTH 512 and the fold at 312, w is 100, the left half spans 312 to 412 and the
        // right half 412 to 512. At 0 both are 256 wide and the spread lies flat.
        w = (WIDTH - fold.pos) / 2;
        xl = fold.pos;
        xr = fold.pos + w;
        sheet->mirror = 1;
    } else if (fold.dir == DIR_BACK) {
        // The mirror case: at 200 the left half spans 0 to 100 and the right half 100 to 200, and
        // both are full at 512.
        w = fold.pos / 2;
        xl = 0;
        xr = w;
        sheet->mirror = 0;
        // Strip a lies left of the crease in a forward turn and right of it in a backward one, so
        // it stays on the leaf being turned while b stays on the page being uncovered.
        std::swap(a, b);
    } else {
        PlaceHalf(&sheet->halves[0], left, 0, 0, 0, 0.5f);
        PlaceHalf(&sheet->halves[1], right, 0, 0, 0, 0);
        BookShow(a, 0);
        BookShow(b, 0);
        return;
    }
    PlaceHalf(&sheet->halves[0], left, xl, w, 0, 0.5f);
    // The offset shows the outer part of the right page: with w 100 it is -156, so the page's last
    // 100 units fill the strip.
    PlaceHalf(&sheet->halves[1], right, xr, w, -(HALF - w), 0);
    const bool shown = w > 8;
    float alpha = 1;
    // The shadows fade near both edges. With WIDTH 512 they are full from 84 to 428, at half
    // strength at 52 and 460, and gone at 20 and 492.
    if (fold.pos + 20 > WIDTH - 64)
        alpha = (WIDTH - (fold.pos + 20)) / 64;
    else if (fold.pos - 20 < 64)
        alpha = (fold.pos - 20) / 64;
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    const float strip = std::min(w, 128.0f);
    // The strips meet at the crease and overlap by one unit: with xr 412 and a strip of 100 they
    // span 312.5 to 412.5 and 411.5 to 511.5.
    const FramePoint at[2] = {{std::round(xr) - strip + 0.5f, 0}, {std::round(xr) - 0.5f, 0}};
    const uint32_t shadows[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        const uint32_t shadow = shadows[i];
        if (!shadow)
            continue;
        BookShow(shadow, shown ? 1 : 0);
        FrameSendMsg(shadow, BOOK_SHADOW_MSG_MIRROR, &sheet->mirror, nullptr);
        // A strip paints from its size and mirror alone: a new size repaints it, a new mirror
        // value too, and a strip that only moves keeps its quad and is bound where it went.
        FrameSetRect(shadow, at[i], {strip, HEIGHT});
        FrameSetOpacity(shadow, alpha);
    }
    BookLastShadowAlpha() = alpha;
}

} // namespace

// One value for the whole program, returned by reference so SheetFold can write it. It keeps the
// alpha of the last turning sheet, since a front sheet or a sheet at rest returns before the
// write.
float& BookLastShadowAlpha() {
    static float s_alpha = 1;
    return s_alpha;
}

// The book's own messages are answered with 1 even when there is no instance to act on them; the
// rest goes to the instance's handlers.
uint32_t BookFlipProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    Flip* flip = FlipOf(hdr);
    switch (hdr->msgId) {
    case BOOK_VIEW_MSG_OPEN:
        if (flip)
            flip->Open();
        return 1;
    case BOOK_VIEW_MSG_REFRESH:
        if (flip)
            flip->Refresh();
        return 1;
    case BOOK_VIEW_MSG_RELOAD:
        if (flip)
            flip->Reload();
        return 1;
    case BOOK_FLIP_MSG_STATE:
        if (flip && out)
            *static_cast<BookFlipState*>(out) = flip->s;
        return 1;
    case BOOK_FLIP_MSG_GO:
        // The page number travels in the pointer itself, so arg must not be read as an address.
        if (flip)
            flip->GoTo(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 1;
    default:
        return UiCtlInstanceProc<Flip>(hdr, arg, out);
    }
}

// Keeps the Sheet for its frame and answers the page and fold messages from Flip. Create and
// destroy still go on to FrameDefProc after the state is made or freed.
uint32_t BookSheetProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    auto* sheet = reinterpret_cast<Sheet*>(hdr->param ? *hdr->param : 0);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        sheet = new Sheet;
        *hdr->param = reinterpret_cast<uintptr_t>(sheet);
        FrameCreate(hdr->frameId, 0, SHADOW_A, BookShadowProc, 0, nullptr);
        FrameCreate(hdr->frameId, 0, SHADOW_B, BookShadowProc, 1, nullptr);
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
        break;
    case FRAME_MSG_DESTROY:
        delete sheet;
        *hdr->param = 0;
        break;
    case BOOK_SHEET_MSG_PAGE:
        if (sheet)
            SheetPage(hdr->frameId, sheet, int32_t(reinterpret_cast<intptr_t>(arg)));
        return 1;
    case BOOK_SHEET_MSG_FOLD:
        if (sheet && arg)
            SheetFold(hdr->frameId, sheet, *static_cast<const BookFold*>(arg));
        return 1;
    // Halves and contents both use 6 and 7 but mean different things, so they get separate numbers
    // here: 6 becomes 9 from a half and 12 from the contents, 7 becomes 6 or 13. Whatever isn't
    // listed stops here.
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        const bool half = msg->childCode == HALF_L || msg->childCode == HALF_R;
        const bool toc = msg->childCode == TOC_L || msg->childCode == TOC_R;
        if (half && msg->notifyId == 6)
            FrameNotify(hdr->frameId, 9, msg->param1, 0);
        else if (half && msg->notifyId == 7)
            FrameNotify(hdr->frameId, 6, 0, 0);
        else if (half && msg->notifyId == 8)
            FrameNotify(hdr->frameId, 10, 0, 0);
        else if (toc && msg->notifyId == 6)
            FrameNotify(hdr->frameId, 12, msg->param1, 0);
        else if (toc && msg->notifyId == 7)
            FrameNotify(hdr->frameId, 13, msg->param1, 0);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// Holds one page, made anew on message 0x7FFFFFFF; passes messages down and notifications up.
uint32_t BookPageHolderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
        FrameSetOffset(hdr->frameId, {0, 0});
        break;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {HALF, HEIGHT};
        return 0;
    case BOOK_HOLDER_MSG_SET: {
        // The old page goes first because the new one takes the same child code.
        DestroyChild(hdr->frameId, HOLDER_PAGE);
        const auto* desc = static_cast<const BookHolderDesc*>(arg);
        if (const uint32_t page = FrameCreate(hdr->frameId, desc->styles, HOLDER_PAGE, desc->proc,
                                              desc->param, nullptr))
            FrameSetRect(page, {0, 0}, {HALF, HEIGHT});
        return 1;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        // The page's own notifications go up under the holder's child code, which is the code
        // BookSheetProc tests; lower system ones end here.
        if (msg->notifyId >= FRAME_NOTIFY_EX)
            return FrameNotify(hdr->frameId, msg->notifyId, msg->param1, msg->param2);
        return 0;
    }
    default:
        // Custom messages reach the page through here, such as the BOOK_PAGE_MSG_SHOW that
        // SheetPage sends to the holder. Without a page the answer is 0.
        if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId != BOOK_HOLDER_MSG_SET) {
            const uint32_t page = FrameGetChild(hdr->frameId, HOLDER_PAGE);
            return page ? FrameSendMsg(page, hdr->msgId, arg, out) : 0;
        }
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
