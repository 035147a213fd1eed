// The appearance page of character creation: four pickers (face, hair style, hair colour,
// skin colour), each a grid of doll portraits of the character with one choice changed. The
// picker under the mouse opens; the others fold to their label. Portraits are loaded one per
// 1/32 s so that opening a picker does not build sixteen composites in one frame.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rand.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccconst.h"
#include "hv/ui/game/charcreate/uiccctx.h"
#include "hv/ui/game/charcreate/uiccint.h"

namespace {

constexpr uint32_t BACKGROUND = 0;
constexpr uint32_t SELECTION = 2;
// Cells take child codes 3 to 18, so a cell's code is FIRST_CELL plus the choice it shows.
constexpr uint32_t FIRST_CELL = 3;
constexpr uint32_t CELLS = 16;
constexpr uint32_t COLUMNS = 4;
constexpr float CELL_STEP = 73;
constexpr float CELL_LEFT = 8;
constexpr float CELL_BOTTOM = 23;
constexpr float PICK_WIDTH = 308;
constexpr float PICK_EXTRA_HEIGHT = 27;
constexpr float SELECTION_SHIFT_X = -8.1f;
constexpr float SELECTION_SHIFT_Y = -7.1f;
// Around a resting cell of 68 the selection reaches 8.1 units past one side and 9 past the other
// (8.1 + 68 + 9 = 85.1); in y the margins are 7.1 and 10.
constexpr float SELECTION_SIZE = 85.1f;
constexpr uint32_t CELL_STYLE = 0x18200;
constexpr uint32_t APPEAR_LABEL_TEXT_STYLE = 8;
constexpr float BACKGROUND_FOLDED = 0.1f;
constexpr float LOAD_SECONDS = 1.0f / 32;
constexpr float FADE_STEP_SECONDS = 1.0f / 60;
constexpr float START_DELAY_MAX = 2;
// Both timer codes are 0 without clashing, because the load timer is set on the picker's frame and
// the fade timer on a cell's frame.
constexpr uint32_t TIMER_LOAD = 0;
constexpr uint32_t TIMER_FADE = 0;
constexpr uint32_t HEIGHT_ALL_BITS = 0xF;

// The portrait's own messages (the game view's doll) and the cell's.
constexpr uint32_t DOLL_MSG_WORD = 71;
constexpr uint32_t APPEAR_DOLL_MSG_HIDDEN_PARTS = 73;
constexpr uint32_t HEAD_PARTS_ONLY = 0xFFFFFFF0; // a face cell hides every part but the first four
constexpr uint32_t APPEAR_DOLL_MSG_VIEW = 77;
constexpr uint32_t DOLL_MSG_FRAMING = 82;
constexpr uint32_t CELL_MSG_SELECTED = 84; // arg: flag
constexpr uint32_t CELL_MSG_FADE = 85;     // arg: const CellFade*

constexpr float APPEAR_CELL_SIZE = 68;
constexpr float CELL_SIZE_HOT = 78.2f;
// Half of the growth from 68 to 78.2, so an enlarged cell stays centred on its grid place.
constexpr float CELL_OFFSET_HOT = 5.1f;
constexpr float CELL_SMOOTHING = 0.1f;

// An opacity change sent by address with CELL_MSG_FADE. The cell copies it, so the sender may use
// a local.
struct CellFade {
    float from;
    float to;
    float seconds;
    float delay; // before the fade starts
};

struct CellParams {
    UiCharCreateContext* context;
    uint32_t property;
    uint32_t choice;
};

// Skin colour has no case of its own and gets the final return, as would any property not listed.
uint32_t LabelText(uint32_t property) {
    switch (property) {
    case CHAR_APPEARANCE_FACE:
        return 419;
    case CHAR_APPEARANCE_HAIR_COLOR:
        return 416;
    case CHAR_APPEARANCE_HAIR_STYLE:
        return 415;
    }
    return 417;
}

// The count depends on chapter, sex and profession, so it can change while a picker exists.
// Callers ask again instead of keeping it.
uint32_t Choices(const UiCharCreateContext* ctx, uint32_t property) {
    return CharCreateChoiceCount(property, ctx->chapterIndex, ctx->sex, ctx->profession);
}

// The choice whose stored value the current word holds; 0 when none does.
uint32_t CurrentChoice(const UiCharCreateContext* ctx, uint32_t property) {
    const uint32_t stored = CharCreateCtxGetProperty(ctx, property);
    const uint32_t count = Choices(ctx, property);
    // The mapping is only available from choice to stored value, so the way back is a search. If
    // two choices map to the same value, the lower one wins.
    for (uint32_t choice = 0; choice < count; ++choice) {
        if (CharCreateMapChoice(property, choice, ctx->chapterIndex, ctx->sex, ctx->profession) ==
            stored)
            return choice;
    }
    return 0;
}

// Places cells left to right in rows of four, with y falling by 73 for each row. In a picker 319
// high, choice 5 is column 1 of row 1: x = 73 + 8 = 81 and y = 319 - 146 - 23 = 150.
FramePoint CellPlace(uint32_t choice, float height) {
    return {float(choice % COLUMNS) * CELL_STEP + CELL_LEFT,
            height - float(choice / COLUMNS + 1) * CELL_STEP - CELL_BOTTOM};
}

// One portrait of the grid, layered over the game's doll procedure that UiCharCreatePickCellProc
// names as its base. Size and offset follow springs on each tick, while opacity follows a separate
// timer, so a cell can grow and fade at the same time.
class PickCell : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const CellParams* params = reinterpret_cast<const CellParams*>(msg->createParam);
        ASSERTMSG(params && params->context, "msg.createParam");
        m_params = *params;
        m_size = {CELL_SMOOTHING, APPEAR_CELL_SIZE, APPEAR_CELL_SIZE, 0};
        m_offset = {CELL_SMOOTHING, 0, 0, 0};
        // The springs and the cell's rect advance in OnTick, so without this registration hovering
        // would change the targets but nothing would move.
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        (void)msg;
        // The setter is given the choice index, whereas CharCreateCtxGetProperty yields the stored
        // value that CurrentChoice has to map back. The click does not mark the cell; that comes
        // from Picker::Select through CELL_MSG_SELECTED.
        CharCreateCtxSetProperty(m_params.context, m_params.property, m_params.choice);
        UiCharCreatePlaySound(SOUND_PICK);
    }
    void OnMouseHover(uint32_t hover) override {
        m_hover = hover != 0;
        Aim();
    }
    void OnTick(const FrameTickMsg* msg) override {
        // Without a message the step is zero seconds, so only the placement is worked out again.
        const float seconds = msg ? msg->smoothed : 0;
        UiSpring1Step(&m_size, seconds);
        UiSpring1Step(&m_offset, seconds);
        const uint32_t parent = FrameGetParent(m_frameId);
        FramePoint place = CellPlace(m_params.choice, 0);
        if (parent) {
            FramePoint pos, size, parentSize;
            // The parent's height is read on each tick, so the cell follows a picker whose number
            // of rows changes.
            FrameGetRect(parent, &pos, &size, &parentSize, nullptr);
            place = CellPlace(m_params.choice, size.y);
        }
        // The offset is taken from both axes while the size grows. Choice 0 in a picker 319 high
        // rests at (8, 223) with size 68; enlarged it sits at (2.9, 217.9) with size 78.2, and its
        // centre stays at (42, 257).
        FrameSetRect(m_frameId, {place.x - m_offset.current, place.y - m_offset.current},
                     {m_size.current, m_size.current});
    }
    void OnTimer(const FrameMsgTimer* msg) override {
        if (msg->code != TIMER_FADE)
            return;
        m_fadeTime += FADE_STEP_SECONDS;
        // The time starts at minus the delay, so t is negative while the cell waits. A duration of
        // 0 gives t = 1, which avoids the division and goes straight to the end value.
        const float t = m_fade.seconds > 0 ? m_fadeTime / m_fade.seconds : 1;
        if (t < 0) {
            FrameSetTimer(m_frameId, TIMER_FADE, FADE_STEP_SECONDS);
            return;
        }
        // A step may overshoot the duration; the clamp makes the last opacity exactly the end
        // value.
        const float done = t > 1 ? 1 : t;
        FrameSetOpacity(m_frameId, m_fade.from + (m_fade.to - m_fade.from) * done);
        // Each step sets the timer for the next one, and the chain ends when the fade is complete.
        if (done < 1)
            FrameSetTimer(m_frameId, TIMER_FADE, FADE_STEP_SECONDS);
    }

    void Selected(bool on) {
        m_selected = on;
        Aim();
    }
    // Replaces any fade still running. The start opacity is applied at once, so a cell that waits
    // out its delay already shows it.
    void Fade(const CellFade& fade) {
        m_fade = fade;
        m_fadeTime = -fade.delay;
        FrameSetOpacity(m_frameId, fade.from);
        FrameSetTimer(m_frameId, TIMER_FADE, FADE_STEP_SECONDS);
    }

private:
    // Hover and selection share one enlarged look, so a selected cell stays large when the mouse
    // leaves it. At 78.2 it is wider than the grid step of 73 and overlaps its neighbours, hence a
    // depth different from theirs.
    void Aim() {
        const bool hot = m_hover || m_selected;
        m_size.target = hot ? CELL_SIZE_HOT : APPEAR_CELL_SIZE;
        m_offset.target = hot ? CELL_OFFSET_HOT : 0;
        FrameSetDepth(m_frameId, hot ? 2 : 1);
    }

    CellParams m_params = {};
    UiSpring1 m_size = {};
    UiSpring1 m_offset = {};
    bool m_hover = false;
    bool m_selected = false;
    CellFade m_fade = {0, 1, 0, 0};
    // Seconds into the fade; negative while the delay runs.
    float m_fadeTime = 0;
};

// One property's grid of portraits. Choices come from the shared context, and changes come back as
// messages handled in Answer, which moves the selection, reloads portraits or resizes the grid.
// The cells exist for the picker's whole life; opening and closing only shows, hides and fades
// them.
class Picker : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const UiCharCreatePickParams* params =
            reinterpret_cast<const UiCharCreatePickParams*>(msg->createParam);
        ASSERTMSG(params && params->context, "msg.createParam");
        // The group passes the address of a loop local, so the parameters must be copied here.
        m_params = *params;
        const char16_t* text[1] = {TextEncode(LabelText(m_params.property))};
        const uint32_t label = FrameCreate(m_frameId, 0, LABEL, CtlTextProc,
                                           reinterpret_cast<uintptr_t>(text), u"Label");
        FrameSetTextStyle(label, APPEAR_LABEL_TEXT_STYLE);
        CtlTextSetColor(label, &LABEL_COLOR);
        // All sixteen cells are made whatever the current count is, so a later change of sex or
        // profession needs no new frames.
        for (uint32_t cell = 0; cell < CELLS; ++cell)
            MakeCell(cell);
        const uint32_t background = FrameCreate(m_frameId, 0, BACKGROUND,
                                                UiCtlInstanceProc<UiCtlInstance>, 0, u"Background");
        FrameSetDepth(background, 0);
        FrameSetOpacity(background, BACKGROUND_FOLDED);
        const uint32_t selection =
            FrameCreate(m_frameId, 0, SELECTION, UiCtlInstanceProc<UiCtlInstance>, 0, u"Selection");
        FrameSetOpacity(selection, 0);
        FrameSetDepth(selection, 4);
        for (uint32_t msgId : {CHAR_CREATE_MSG_SEX, CHAR_CREATE_MSG_PROPERTY,
                               CHAR_CREATE_MSG_PROFESSION, CHAR_CREATE_MSG_STATE})
            FrameRegisterMsg(m_frameId, msgId);
        FrameApplyForm(m_frameId, u"CharCreate-AppearancePick");
        // Marks the first cell until Select works out the real choice from the context.
        FrameSendMsg(Cell(0), CELL_MSG_SELECTED, reinterpret_cast<const void*>(uintptr_t(1)),
                     nullptr);
        // The loop relies on the four key codes being consecutive, 28 to 31.
        for (uint32_t key = UI_CC_PICK_KEY_DOWN; key <= UI_CC_PICK_KEY_UP; ++key)
            FrameRegisterKey(m_frameId, key, 4);
    }
    void OnKeyDown(const FrameKeyMsg* msg) override {
        const uint32_t count = Choices(m_params.context, m_params.property);
        const uint32_t next = UiCharCreatePickStep(
            msg->key, CurrentChoice(m_params.context, m_params.property), count);
        if (next >= count)
            return; // no choices, or not a key of the grid
        CharCreateCtxSetProperty(m_params.context, m_params.property, next);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        if (msg->desired)
            *msg->desired = Size();
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // Kept because PlaceSelection also runs outside a layout, when the choice changes.
        m_height = msg->clientHeight;
        FrameSetRect(FrameGetChild(m_frameId, BACKGROUND), {0, 0}, Size());
        PlaceSelection();
        for (uint32_t cell = 0; cell < CELLS; ++cell)
            FrameSetRect(Cell(cell), CellPlace(cell, m_height),
                         {APPEAR_CELL_SIZE, APPEAR_CELL_SIZE});
    }
    void OnTimer(const FrameMsgTimer* msg) override {
        if (msg->code != TIMER_LOAD)
            return;
        // The count is read on every timer step, as sex or profession may have changed since
        // loading began.
        const uint32_t count = Choices(m_params.context, m_params.property);
        if (m_loaded >= count || m_loaded >= CELLS)
            return;
        // One cell gets its word per step, so a full grid of 16 takes about half a second. When
        // the last one is done, the next step returns above without setting the timer.
        Preview(m_loaded++);
        FrameSetTimer(m_frameId, TIMER_LOAD, LOAD_SECONDS);
    }

    // Returns the message's answer. For most cases 1 means handled, but for
    // UI_CC_PICK_MSG_GET_EXPANDED the value is the state itself, and 0 means folded.
    uint32_t Answer(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case UI_CC_PICK_MSG_EXPAND:
            // The flag travels as the pointer value: null folds, anything else opens.
            Expand(arg != nullptr);
            return 1;
        case UI_CC_PICK_MSG_GET_EXPANDED:
            return m_expanded ? 1 : 0;
        case CHAR_CREATE_MSG_SEX:
        case CHAR_CREATE_MSG_PROFESSION:
            // A folded picker can skip this, because Expand calls Refresh when it goes from folded
            // to open.
            if (m_expanded)
                Refresh();
            return 1;
        case CHAR_CREATE_MSG_PROPERTY: {
            // The property number is carried in the pointer value; nothing is dereferenced.
            const uint32_t property = uint32_t(reinterpret_cast<uintptr_t>(arg));
            if (property == m_params.property)
                Select();
            // Portraits start from the character's current word, so a change of another picker's
            // property alters these too. Height is left out because PreviewWord overrides it, and
            // profession because it has its own message.
            if (property != CHAR_APPEARANCE_HEIGHT && property != CHAR_APPEARANCE_PROFESSION)
                StartLoading();
            return 1;
        }
        case CHAR_CREATE_MSG_STATE:
            // Expand ignores calls made in other states, so entering this state applies the kept
            // flag again to run the fades and, for an open picker, the loading.
            if (m_params.context->state == UI_CC_STATE_APPEARANCE) {
                Expand(m_expanded);
                FrameInvalidateLayout(m_frameId);
            }
            return 1;
        }
        return 0;
    }

private:
    uint32_t Cell(uint32_t index) const { return FrameGetChild(m_frameId, FIRST_CELL + index); }
    // Limits the count to the sixteen cells that exist; loops that index cells by this value
    // depend on it.
    uint32_t Count() const {
        const uint32_t count = Choices(m_params.context, m_params.property);
        return count > CELLS ? CELLS : count;
    }
    FramePoint Size() const {
        // Rounds up to whole rows: 9 choices give (9 + 3) / 4 = 3 rows and a height of 73 * 3 + 27
        // = 246. With no choices only the extra 27 remains.
        const uint32_t rows = (Count() + COLUMNS - 1) / COLUMNS;
        return {PICK_WIDTH, CELL_STEP * float(rows) + PICK_EXTRA_HEIGHT};
    }
    // Names the cell by its number counted from 1, so index 0 is Face1 and index 15 is Face16.
    // Writing two digits is enough for this range.
    void MakeCell(uint32_t index) {
        char16_t name[16];
        const char* digits = "0123456789";
        const uint32_t number = index + 1;
        name[0] = u'F', name[1] = u'a', name[2] = u'c', name[3] = u'e';
        uint32_t at = 4;
        if (number >= 10)
            name[at++] = char16_t(digits[number / 10]);
        name[at++] = char16_t(digits[number % 10]);
        name[at] = 0;
        // Passed by address from the stack; PickCell::OnCreate takes its own copy.
        const CellParams params = {m_params.context, m_params.property, index};
        const uint32_t cell =
            FrameCreate(m_frameId, CELL_STYLE, FIRST_CELL + index, UiCharCreatePickCellProc,
                        reinterpret_cast<uintptr_t>(&params), name);
        FrameSetDepth(cell, 1);
        const uint32_t framing[2] = {m_params.framing, 1};
        FrameSendMsg(cell, DOLL_MSG_FRAMING, framing, nullptr);
        FrameSendMsg(cell, APPEAR_DOLL_MSG_HIDDEN_PARTS,
                     reinterpret_cast<const void*>(uintptr_t(HEAD_PARTS_ONLY)), nullptr);
        const uint32_t view[3] = {0, 0, m_params.framing};
        FrameSendMsg(cell, APPEAR_DOLL_MSG_VIEW, view, nullptr);
        // Cells start hidden and are shown by Expand.
        FrameShow(cell, 0);
    }
    // Builds the character's appearance word with one property replaced, leaving the context
    // untouched.
    uint32_t PreviewWord(uint32_t choice) const {
        const UiCharCreateContext* ctx = m_params.context;
        const uint32_t value = CharCreateMapChoice(m_params.property, choice, ctx->chapterIndex,
                                                   ctx->sex, ctx->profession);
        uint32_t word = CharCreateCtxGetCurrent(ctx);
        // Packing all ones yields the property's own bits, which must be cleared first; otherwise
        // the OR below would mix the old value into the new one.
        word &= ~CharCliAppearancePack(m_params.property, ~0u);
        word |= CharCliAppearancePack(m_params.property, value);
        // Setting all height bits gives the portraits one common height, whatever height the
        // character has.
        return word | CharCliAppearancePack(CHAR_APPEARANCE_HEIGHT, HEIGHT_ALL_BITS);
    }
    void Preview(uint32_t choice) {
        FrameSendMsg(Cell(choice), DOLL_MSG_WORD,
                     reinterpret_cast<const void*>(uintptr_t(PreviewWord(choice))), nullptr);
    }
    void StartLoading() {
        // Starting again from cell 0 in the middle of a load is intended: cells already done hold
        // a word built from the old appearance.
        m_loaded = 0;
        FrameSetTimer(m_frameId, TIMER_LOAD, LOAD_SECONDS);
    }
    // Uses the height of the last layout. For choice 0 at height 319 the cell is at (8, 223), so
    // the selection goes to (-0.1, 215.9).
    void PlaceSelection() {
        const FramePoint at =
            CellPlace(CurrentChoice(m_params.context, m_params.property), m_height);
        FrameSetRect(FrameGetChild(m_frameId, SELECTION),
                     {at.x + SELECTION_SHIFT_X, at.y + SELECTION_SHIFT_Y},
                     {SELECTION_SIZE, SELECTION_SIZE});
    }
    void Select() {
        const uint32_t current = CurrentChoice(m_params.context, m_params.property);
        // Every cell is told, hidden ones included, so the previously selected cell drops its mark
        // and at most one keeps it.
        for (uint32_t cell = 0; cell < CELLS; ++cell)
            FrameSendMsg(Cell(cell), CELL_MSG_SELECTED,
                         reinterpret_cast<const void*>(uintptr_t(cell == current ? 1 : 0)),
                         nullptr);
        PlaceSelection();
    }
    void Refresh() {
        const uint32_t count = Count();
        for (uint32_t cell = 0; cell < count; ++cell)
            Preview(cell);
        // Cells past the new count may still be visible from a larger one.
        for (uint32_t cell = count; cell < CELLS; ++cell)
            FrameShow(Cell(cell), 0);
        Select();
        // The number of rows may differ now: going from 9 choices to 8 lowers the height from 246
        // to 173.
        FrameNotifySizeChanged(m_frameId);
    }
    // Opens or folds the grid. Outside the appearance state nothing changes, not even the flag, so
    // a request made there is dropped.
    void Expand(bool on) {
        if (m_params.context->state != UI_CC_STATE_APPEARANCE)
            return;
        const bool was = m_expanded;
        m_expanded = on;
        const uint32_t count = Count();
        for (uint32_t cell = 0; cell < count; ++cell) {
            CellFade fade = {1, 0, FADE_SECONDS, 0};
            if (on) {
                // Each cell draws its own delay of up to two seconds, so the portraits appear
                // scattered over time and not as one block.
                fade = {0, 1, FADE_SECONDS, RandomFloatRange(0, START_DELAY_MAX)};
                FrameShow(Cell(cell), 1);
            }
            FrameSendMsg(Cell(cell), CELL_MSG_FADE, &fade, nullptr);
        }
        for (uint32_t cell = count; cell < CELLS; ++cell)
            FrameShow(Cell(cell), 0);
        const uint32_t background = FrameGetChild(m_frameId, BACKGROUND);
        const uint32_t selection = FrameGetChild(m_frameId, SELECTION);
        if (!on) {
            FrameFade(background, 1, BACKGROUND_FOLDED, FADE_SECONDS, 0);
            FrameFade(selection, 1, 0, FADE_SECONDS, 0);
            return;
        }
        // A picker that was folded has ignored sex and profession changes, so it must catch up
        // first. One that was already open has followed them and only reloads its portraits.
        if (!was)
            Refresh();
        StartLoading();
        FrameFade(background, BACKGROUND_FOLDED, 1, FADE_SECONDS, 0);
        FrameFade(selection, 0, 1, FADE_SECONDS, 0);
        // Focus goes to the opened picker, whose OnKeyDown moves the choice with the grid keys.
        FrameSetFocus(m_frameId);
    }

    UiCharCreatePickParams m_params = {};
    bool m_expanded = false;
    uint32_t m_loaded = 0; // cells that have their preview word
    float m_height = 0;
};

constexpr uint32_t GROUP_PICKERS = 4;
struct PickerRow {
    const char16_t* name;
    uint32_t property;
    uint32_t framing;
};
// Child codes 0-3; made in the order the layout stacks them.
constexpr PickerRow PICKERS[GROUP_PICKERS] = {
    {u"HairStyle", CHAR_APPEARANCE_HAIR_STYLE, 5},
    {u"HairColor", CHAR_APPEARANCE_HAIR_COLOR, 5},
    {u"FaceType", CHAR_APPEARANCE_FACE, 4},
    {u"SkinColor", CHAR_APPEARANCE_SKIN_COLOR, 3},
};
constexpr uint32_t PICKER_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr float GROUP_MARGIN = 20;
constexpr float GROUP_BOTTOM = 36;
constexpr float GROUP_GAP = 40;

// Holds the four pickers in two columns, codes 0 and 1 in one and 2 and 3 in the other, and opens
// the one under the mouse while folding the rest. It passes the context on and keeps no record of
// which picker is open; it asks the pickers.
class AppearanceGroup : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        m_context = reinterpret_cast<UiCharCreateContext*>(msg->createParam);
        ASSERTMSG(m_context, "msg.createParam");
        // Creation order differs from code order. Layout and Expand address the pickers by child
        // code, so the codes have to match the rows of PICKERS.
        for (uint32_t code : {3u, 0u, 1u, 2u}) {
            const UiCharCreatePickParams params = {m_context, PICKERS[code].property,
                                                   PICKERS[code].framing};
            FrameCreate(m_frameId, PICKER_STYLE, code, UiCharCreatePickProc,
                        reinterpret_cast<uintptr_t>(&params), PICKERS[code].name);
        }
        FrameApplyForm(m_frameId, u"CharCreate-AppearanceGroup");
        for (uint32_t msgId :
             {CHAR_CREATE_MSG_SEX, CHAR_CREATE_MSG_PROFESSION, FRAME_MSG_HOVER_CHANGED})
            FrameRegisterMsg(m_frameId, msgId);
        FrameInvalidateLayout(m_frameId);
        // Asks for the hair style picker to open; the pickers act on it only if the appearance
        // state is already current.
        Expand(0);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float width = msg->clientWidth;
        const float height = msg->clientHeight;
        FramePoint sizes[GROUP_PICKERS];
        // Pickers are measured first because their heights follow their choice counts, and the
        // second of each column is placed from the size of the first.
        for (uint32_t code = 0; code < GROUP_PICKERS; ++code)
            sizes[code] = FrameMeasure(Picker(code), {width, height});
        const float bottom0 = height - GROUP_BOTTOM;
        FrameSetRect(Picker(0), {GROUP_MARGIN, bottom0 - sizes[0].y}, sizes[0]);
        // At height 800 with a first picker of 319, bottom0 is 764 and that picker sits at y =
        // 445. The second ends at 764 - 319 - 40 = 405, so with a height of 173 it sits at y =
        // 232.
        const float bottom1 = bottom0 - sizes[0].y - GROUP_GAP;
        FrameSetRect(Picker(1), {GROUP_MARGIN, bottom1 - sizes[1].y}, sizes[1]);
        const float right = width - GROUP_MARGIN;
        FrameSetRect(Picker(2), {right - sizes[2].x, bottom0 - sizes[2].y}, sizes[2]);
        const float bottom3 = bottom0 - sizes[2].y - GROUP_GAP;
        FrameSetRect(Picker(3), {right - sizes[3].x, bottom3 - sizes[3].y}, sizes[3]);
    }
    void Hover() {
        const uint32_t under = FrameGetUnderMouse();
        for (uint32_t code = 0; code < GROUP_PICKERS; ++code) {
            const uint32_t picker = Picker(code);
            // The frame under the mouse may be a cell inside the picker, hence the containment
            // test. A picker already open is passed over, so moving within it does not restart its
            // fades. Over no picker at all, the open one stays open.
            if (under && (under == picker || FrameContains(picker, under)) &&
                !FrameSendMsg(picker, UI_CC_PICK_MSG_GET_EXPANDED, nullptr, nullptr)) {
                Expand(code);
                return;
            }
        }
    }
    // Sends to all four pickers, so opening one folds the others in the same pass.
    void Expand(uint32_t chosen) {
        for (uint32_t code = 0; code < GROUP_PICKERS; ++code)
            FrameSendMsg(Picker(code), UI_CC_PICK_MSG_EXPAND,
                         reinterpret_cast<const void*>(uintptr_t(code == chosen ? 1 : 0)), nullptr);
    }

private:
    uint32_t Picker(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    UiCharCreateContext* m_context = nullptr;
};

} // namespace

uint32_t UiCharCreatePickStep(uint32_t key, uint32_t choice, uint32_t count) {
    // Returning count means no move, which OnKeyDown recognises as next >= count. This also covers
    // an empty grid.
    if (!count || choice >= count)
        return count;
    // Signed arithmetic lets a step left or up go below zero and be noticed.
    const int32_t n = int32_t(count);
    const int32_t l = int32_t(choice);
    int32_t next = l;
    switch (key) {
    case UI_CC_PICK_KEY_DOWN:
        // Past the end, the choice returns to the first row in the same column: with 10 choices, 5
        // goes to 9, but 7 would reach 11 and goes to 3.
        next = l + 4 >= n ? (l & 3) : l + 4;
        break;
    case UI_CC_PICK_KEY_LEFT:
        next = l - 1 < 0 ? n - 1 : l - 1;
        break;
    case UI_CC_PICK_KEY_RIGHT:
        next = l + 1 >= n ? 0 : l + 1;
        break;
    case UI_CC_PICK_KEY_UP:
        next = l - 4;
        if (next < 0) {
            // Rounding the count up to full rows keeps the column when wrapping to the last row.
            // With 10 choices, 1 becomes -3 + 12 = 9; 3 becomes 11, which does not exist, so it
            // moves up one row to 7.
            next += (n + 3) & ~3;
            if (next >= n)
                next -= 4;
        }
        break;
    default:
        return count;
    }
    return uint32_t(next);
}

uint32_t UiCharCreatePickCellProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Names the game's doll procedure as the cell's base. This is answered ahead of the instance
    // test, so it needs no PickCell.
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiGameGet().dollProc;
        return 0;
    }
    // The cast below needs an existing instance; messages without one go straight to
    // UiCtlInstanceProc.
    if (hdr->param && *hdr->param) {
        PickCell* cell = static_cast<PickCell*>(UiCtlInstanceGet(hdr));
        switch (hdr->msgId) {
        case CELL_MSG_SELECTED:
            cell->Selected(arg != nullptr);
            return 1;
        case CELL_MSG_FADE:
            // A null argument is ignored but still counts as handled.
            if (arg)
                cell->Fade(*static_cast<const CellFade*>(arg));
            return 1;
        }
    }
    return UiCtlInstanceProc<PickCell>(hdr, arg, out);
}

// Routes the picker's own messages to Answer once an instance exists. An id inside the range that
// Answer has no case for returns 0 and does not reach UiCtlInstanceProc.
uint32_t UiCharCreatePickProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const bool own =
        hdr->msgId == UI_CC_PICK_MSG_EXPAND || hdr->msgId == UI_CC_PICK_MSG_GET_EXPANDED ||
        (hdr->msgId >= CHAR_CREATE_MSG_PROPERTY && hdr->msgId <= CHAR_CREATE_MSG_STATE);
    if (own && hdr->param && *hdr->param)
        return static_cast<Picker*>(UiCtlInstanceGet(hdr))->Answer(hdr->msgId, arg);
    return UiCtlInstanceProc<Picker>(hdr, arg, out);
}

uint32_t UiCharCreateAppearanceProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->param && *hdr->param) {
        AppearanceGroup* group = static_cast<AppearanceGroup*>(UiCtlInstanceGet(hdr));
        switch (hdr->msgId) {
        case FRAME_MSG_HOVER_CHANGED:
            group->Hover();
            return 1;
        case CHAR_CREATE_MSG_SEX:
        case CHAR_CREATE_MSG_PROFESSION:
            // A different sex or profession can change the number of choices and so the pickers'
            // heights, which moves the picker stacked after them.
            FrameInvalidateLayout(hdr->frameId);
            return 1;
        }
    }
    return UiCtlInstanceProc<AppearanceGroup>(hdr, arg, out);
}
