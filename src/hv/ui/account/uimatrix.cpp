// The second proofs of identity after a password: the matrix card, where the player types
// the codes of three cells of a printed card (by keyboard or on a keypad whose keys change
// places), and the second-factor dialog of the login-client library.
#include <cstring>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "base/services/url.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/account/uiacctconst.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/controls/uictlapi.h"

namespace {

// The grid is one cell wider and taller than the card itself, because row 0 and column 0 hold the
// labels. The item code of a cell is row * 10 + column.
constexpr uint32_t MATRIX_ROW_COUNT = UI_MATRIX_ROWS;
constexpr uint32_t MATRIX_COLUMN_COUNT = UI_MATRIX_COLUMNS;
constexpr uint32_t KEYPAD_DIGITS = 10;
// The clear key takes the child code right after the digits 0 to 9, so one comparison with
// KEYPAD_DIGITS tells a digit from it.
constexpr uint32_t KEYPAD_CLEAR = 10;
constexpr uint32_t MATRIX_EDIT_CHARS = 32;
constexpr uint32_t MATRIX_KEYPAD_LIMIT = 30; // a key appends only up to 31 characters
constexpr uint32_t ART_CELL = 282827;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_SUBMIT = 31;
constexpr uint32_t TEXT_MATRIX_TITLE = 58760;
constexpr uint32_t TEXT_MATRIX_HINT = 58761;
constexpr uint32_t TEXT_KEY_CLEAR = 61655;
constexpr uint32_t BTN_STYLE = 0x20100;
constexpr uint32_t MATRIX_EDIT_STYLE_HIDDEN = 0x1000100;

// These values are the child codes that FrameGetChild looks up and that arrive as childCode in
// OnNotify, so a changed number must change in every place that uses it, the tests included.
enum MatrixChild : uint32_t {
    M_TEXT = 0,
    M_CANCEL = 1,
    M_SUBMIT = 2,
    M_EDIT = 3,
    M_HINT = 4,
    M_GRID = 5,
    M_KEYPAD = 6,
};

// The order matters: the value indexes CELL_COLORS, TYPES gives the size of that table, and
// UI_MATRIXCELL_MSG_GET_TYPE hands the number to the caller.
enum CellType : uint32_t { CELL_PLAIN, CELL_LABEL, CELL_REQUESTED, TYPES };
constexpr uint32_t CELL_COLORS[TYPES] = {0, 0x7F0000FF, 0x7F00FF00};

// One cell of the card: blank, a label or a requested cell, each showing one character.
class UiMatrixCell : public CtlInstance {
public:
    // The path is built once for the class and shared by the cells through s_art. While s_art is
    // empty, Paint leaves the art out.
    static void OnClassStart() {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(ART_CELL, path);
        s_art = path;
    }
    static void OnClassShutdown() { s_art.clear(); }
    // The cell starts with an empty text child, which gets child code 0. The label and request
    // messages later change the text of that child.
    void OnCreate(uintptr_t) {
        const char16_t* none[1] = {u""};
        FrameCreate(m_frameId, FRAME_STYLE_FILL | CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER, 0,
                    CtlTextProc, reinterpret_cast<uintptr_t>(none), nullptr);
    }
    // The meaning of arg depends on the message. For a label or a request the pointer value itself
    // is the character to show and must not be dereferenced; for GET_TYPE it is the address of a
    // uint32_t that receives the type.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
        switch (hdr->msgId) {
        case UI_MATRIXCELL_MSG_LABEL:
        case UI_MATRIXCELL_MSG_REQUEST: {
            m_type = hdr->msgId == UI_MATRIXCELL_MSG_LABEL ? CELL_LABEL : CELL_REQUESTED;
            char16_t shown[2] = {char16_t(reinterpret_cast<uintptr_t>(arg)), 0};
            if (uint32_t text = FrameGetChild(m_frameId, 0))
                CtlTextSetText(text, TextEncodeParams(TEXT_PLAIN, TEXT_PARAM_STR1, shown, 0u));
            // The type has changed too, and with it the colour that Paint chooses, so the cell is
            // drawn again.
            FrameInvalidate(m_frameId);
            *result = 0;
            return true;
        }
        case UI_MATRIXCELL_MSG_GET_TYPE:
            *static_cast<uint32_t*>(const_cast<void*>(static_cast<const void*>(arg))) = m_type;
            *result = 0;
            return true;
        case FRAME_MSG_PAINT:
            Paint(static_cast<const FramePaintMsg*>(arg));
            break;
        }
        return false;
    }

private:
    // Layer bit 1 takes the colour and layer bit 2 the art. A plain cell, such as the one in the
    // corner, gets the art without a colour.
    void Paint(const FramePaintMsg* paint) {
        if (m_type != CELL_PLAIN && (paint->layers & 1)) {
            CtlAddColorRect(m_frameId, paint->client, CELL_COLORS[m_type], 0, nullptr);
        }
        if ((paint->layers & 2) && !s_art.empty())
            FrameAddArt(m_frameId, &paint->client, s_art.c_str(), {64, 64}, {0, 0}, {64, 64}, 7, 0,
                        1, nullptr);
    }

    static inline std::u16string s_art;
    uint32_t m_type = CELL_PLAIN;
};

// Vertical positions count up from the bottom, so row 0 is placed highest. In a 256 x 256 list a
// cell measures 25.6: item 0 lies at (0, 230.4), item 55 at (128, 102.4) and item 99 at (230.4,
// 0).
void GridPlace(const uint32_t* items, uint32_t count, const FrameLayoutMsg* msg) {
    float w = msg->clientWidth / MATRIX_COLUMN_COUNT, h = msg->clientHeight / MATRIX_ROW_COUNT;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t row = i / MATRIX_COLUMN_COUNT, column = i % MATRIX_COLUMN_COUNT;
        FrameSetRect(items[i], {w * float(column), msg->clientHeight - h * float(row + 1)}, {w, h});
    }
}

// The card: a 10 x 10 list of cells, labels along the top row and the left column, and the
// three requested cells numbered 1 to 3.
class UiMatrixGrid : public CtlInstance {
public:
    // createParam is the address of three uint32_t cell indexes, or null for a card without
    // requested cells. They are read here and the pointer is not kept. The items must exist before
    // the labels and requests, since Send does nothing for an item it cannot find.
    void OnCreate(uintptr_t createParam) {
        uint32_t list = FrameCreate(m_frameId, 128, 0, CtlFrameListProc, 0, nullptr);
        CtlFrameListSetLayoutFunc(list, GridPlace);
        for (uint32_t code = 0; code < MATRIX_ROW_COUNT * MATRIX_COLUMN_COUNT; ++code) {
            ASSERTMSG(code / MATRIX_COLUMN_COUNT < MATRIX_ROW_COUNT, "row < MATRIX_ROW_COUNT");
            CtlFrameListAddItem(list, 0, code, UiMatrixCellProc, 0);
        }
        for (uint32_t r = 1; r < MATRIX_ROW_COUNT; ++r)
            Send(list, r * MATRIX_COLUMN_COUNT, UI_MATRIXCELL_MSG_LABEL, u'1' + r - 1);
        for (uint32_t c = 1; c < MATRIX_COLUMN_COUNT; ++c)
            Send(list, c, UI_MATRIXCELL_MSG_LABEL, u'A' + c - 1);
        const uint32_t* cells = reinterpret_cast<const uint32_t*>(createParam);
        // The number shown belongs to the position in the request, not to the count of marked
        // cells. With {81, 5, 1000} the first and last are skipped, and item 16 still shows 2.
        for (uint32_t k = 0; cells && k < 3; ++k) {
            // The cells come from the server: one past the card marks nothing.
            uint32_t item = UiMatrixCellItem(cells[k]);
            if (!item) {
                LogMsgA(2, "Matrix card: cell index %u is not on the card.", cells[k]);
                continue;
            }
            Send(list, item, UI_MATRIXCELL_MSG_REQUEST, u'1' + k);
        }
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        if (uint32_t list = FrameGetChild(m_frameId, 0))
            FrameSetRect(list, {0, 0}, {msg->clientWidth, msg->clientHeight});
        return true;
    }

private:
    // The character travels in the pointer argument itself, as the cell's OnMessage expects, so
    // there is no buffer to keep alive.
    static void Send(uint32_t list, uint32_t code, uint32_t msgId, char16_t c) {
        if (uint32_t item = CtlFrameListGetItemFrameId(list, code))
            FrameSendMsg(item, msgId, reinterpret_cast<const void*>(uintptr_t(c)), nullptr);
    }
};

// A key keeps the digit it types as its child code and its label; a shuffle changes just its
// position. Clicks go to the parent as keypad notifications, so the card needs no knowledge of
// where a key lies.
class UiMatrixKeypad : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        for (uint32_t digit = 0; digit < KEYPAD_DIGITS; ++digit) {
            char16_t label[2] = {char16_t(u'0' + digit), 0};
            FrameCreate(m_frameId, 0x20000, digit, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(
                            TextEncodeParams(TEXT_PLAIN, TEXT_PARAM_STR1, label, 0u)),
                        nullptr);
        }
        UiAcctMakeButton(m_frameId, 0x20000, KEYPAD_CLEAR, TEXT_KEY_CLEAR);
    }
    // The digits are shuffled anew on each layout, so a mere change of size also moves them. Code
    // that triggers a layout between two clicks will move the keys under the player's pointer.
    bool OnLayout(const FrameLayoutMsg* msg) {
        uint32_t order[KEYPAD_DIGITS];
        UiMatrixKeypadShuffle(order);
        // This is the distance from one key to the next: the 32 units of a key and a gap of half
        // the font height. A font height of 16 gives 40.
        float d = FrameGetFontHeight(m_frameId) / 2 + 32;
        float h = msg->clientHeight;
        for (uint32_t i = 0; i < KEYPAD_DIGITS; ++i) {
            uint32_t slot = order[i];
            // Slots run three to a row from the top. Slot 4 is the middle of the second row, and
            // slot 9 is the first place of the fourth.
            float column = float(slot % 3), row = float(slot / 3 + 1);
            if (uint32_t key = FrameGetChild(m_frameId, i))
                FrameSetRect(key, {d * column, h - d * row}, {32, 32});
        }
        // The clear key does not take part in the shuffle. It fills the second and third columns
        // of the fourth row, beside slot 9, hence its width of one step plus one key.
        if (uint32_t key = FrameGetChild(m_frameId, KEYPAD_CLEAR))
            FrameSetRect(key, {d, h - 4 * d}, {32 + d, 32});
        return true;
    }
    // The width is that of three keys and two gaps: two steps of f / 2 + 32 and a last key of 32
    // make f + 96, or 112 for a font height of 16.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        float f = FrameGetFontHeight(m_frameId);
        *msg->desired = {f + 96, 1.5f * f + 128};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return false;
        const FrameNotifyMsg* msg = static_cast<const FrameNotifyMsg*>(arg);
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
            return false;
        // The digit is passed on as the first parameter, because the card sees the keypad's own
        // code, M_KEYPAD, as the childCode.
        if (msg->childCode < KEYPAD_DIGITS)
            FrameNotify(m_frameId, UI_KEYPAD_NOTIFY_DIGIT, msg->childCode, 0);
        else if (msg->childCode == KEYPAD_CLEAR)
            FrameNotify(m_frameId, UI_KEYPAD_NOTIFY_CLEAR, KEYPAD_CLEAR, 0);
        return false;
    }
};

// The card joins grid, edit and keypad. Typing and keypad clicks both end in the one edit, whose
// text decides whether submit is enabled. The friend declaration lets the base template reach the
// private OnNotify.
class UiMatrixCard : public UiAcctDialog<UiMatrixCard> {
    friend class UiAcctDialog<UiMatrixCard>;

public:
    // createParam goes on to the grid untouched, so it must be what UiMatrixGrid::OnCreate takes.
    // Submit starts disabled because the edit starts empty.
    void OnCreate(uintptr_t createParam) {
        FrameCreate(m_frameId, 768, M_GRID, UiMatrixGridProc, createParam, nullptr);
        uint32_t text = UiAcctMakeText(m_frameId, 256, M_TEXT, TextEncode(TEXT_MATRIX_TITLE));
        FrameSetTextStyle(text, 7);
        FrameEnable(UiAcctMakeButton(m_frameId, BTN_STYLE, M_SUBMIT, TEXT_SUBMIT), 0);
        UiAcctMakeButton(m_frameId, BTN_STYLE, M_CANCEL, TEXT_CANCEL);
        UiAcctMakeText(m_frameId, 256, M_HINT, TextEncode(TEXT_MATRIX_HINT));
        uint32_t edit =
            FrameCreate(m_frameId, MATRIX_EDIT_STYLE_HIDDEN, M_EDIT, UiCtlEditProc, 0, nullptr);
        CtlEditSetMaxChars(edit, MATRIX_EDIT_CHARS + 1);
        FrameCreate(m_frameId, 768, M_KEYPAD, UiMatrixKeypadProc, 0, nullptr);
    }
    // The text lies across the top, the grid below it on the left, and keypad, edit and hint go
    // down the right column from the level of the grid's top. The two buttons are placed from the
    // bottom instead. With a font height of 16, b is 8, the column starts at x = 272, cancel sits
    // at y = 8 and submit at y = 48.
    bool OnLayout(const FrameLayoutMsg* msg) {
        float b = FrameGetFontHeight(m_frameId) / 2;
        float w = msg->clientWidth, h = msg->clientHeight;
        float textHeight = Measure(M_TEXT, w - b).y;
        Place(M_TEXT, b, h - textHeight, w - b, textHeight);
        float top = h - textHeight - b;
        Place(M_GRID, b, top - 256, 256, 256);
        float x = b + 256 + b;
        Place(M_CANCEL, x, b, 120, 32);
        Place(M_SUBMIT, x, b + 32 + b, 120, 32);
        FramePoint pad = Measure(M_KEYPAD, 120);
        Place(M_KEYPAD, x, top - pad.y, pad.x, pad.y);
        Place(M_EDIT, x, top - pad.y - b - 24, 120, 24);
        float hint = Measure(M_HINT, w - x).y;
        Place(M_HINT, x, top - pad.y - 2 * b - 24 - hint, w - x, hint);
        return true;
    }
    // The width adds up the grid, the right column of 120 and three gaps, the same terms OnLayout
    // uses: 400 for a font height of 16. The height is that of the text at this width, the grid
    // and four gaps.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        float b = FrameGetFontHeight(m_frameId) / 2;
        float width = b + 256 + b + 120 + b;
        *msg->desired = {width, Measure(M_TEXT, width).y + 256 + 4 * b};
        return true;
    }

private:
    uint32_t Edit() const { return FrameGetChild(m_frameId, M_EDIT); }
    // Submit is enabled exactly while the edit holds text. The keypad branches call this
    // themselves after they set the text, so the button does not depend on a change notification
    // there.
    void UpdateSubmit() {
        if (uint32_t submit = FrameGetChild(m_frameId, M_SUBMIT))
            FrameEnable(submit, CtlEditGetTextLength(Edit()) != 0);
    }
    void OnNotify(const FrameNotifyMsg* msg) {
        switch (msg->childCode) {
        case M_CANCEL:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                FrameNotify(m_frameId, UI_MATRIX_NOTIFY_CANCEL, 0, 0);
            break;
        case M_SUBMIT:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK) {
                std::u16string code = UiAcctEditText(Edit(), MATRIX_EDIT_CHARS);
                // The receiver gets a pointer into the local string, which is wiped as soon as
                // FrameNotify returns. Whoever handles the submit must use or copy the code during
                // the call.
                FrameNotify(m_frameId, UI_MATRIX_NOTIFY_SUBMIT,
                            reinterpret_cast<uintptr_t>(code.c_str()), 0);
                UiAcctWipe(code);
                CtlEditSetText(Edit(), u"");
            }
            break;
        case M_EDIT:
            if (msg->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                UpdateSubmit();
            break;
        case M_KEYPAD:
            if (msg->notifyId == UI_KEYPAD_NOTIFY_DIGIT && msg->param1 < KEYPAD_DIGITS) {
                std::u16string code = UiAcctEditText(Edit(), MATRIX_EDIT_CHARS);
                // At 31 characters a further digit is dropped and the same text is written back.
                // With 30 characters the test still passes and the key adds the last one.
                if (code.size() <= MATRIX_KEYPAD_LIMIT)
                    code += char16_t(u'0' + msg->param1);
                CtlEditSetText(Edit(), code.c_str());
                // The copy held a typed code, so it is wiped once the edit has its text.
                UiAcctWipe(code);
                UpdateSubmit();
            } else if (msg->notifyId == UI_KEYPAD_NOTIFY_CLEAR) {
                CtlEditSetText(Edit(), u"");
                UpdateSubmit();
            }
            break;
        }
    }
};

// The second factor the login-client library asks for: a short code and whether to remember
// this computer.
enum AuthChild : uint32_t {
    A_EXPLAIN = 0,
    A_LINK = 1,
    A_LABEL = 2,
    A_EDIT = 3,
    A_REMEMBER = 4,
    A_SUBMIT = 5,
    A_CANCEL = 6,
};
constexpr uint32_t AUTH_KIND_4 = 4;
// This limits both what the edit takes and what UiSecondaryAuthCodeValue reads. Eight digits make
// at most 99,999,999, which fits a uint32_t.
constexpr uint32_t AUTH_CODE_CHARS = 8;
constexpr unsigned URL_SECOND_FACTOR = 10;

// The dialog sends the code to the login client and then waits. The login event that arrives as a
// posted message ends it through OnNetEvent, while a click on cancel ends it at once with the same
// notification.
class UiSecondaryAuth : public UiAcctDialog<UiSecondaryAuth> {
    friend class UiAcctDialog<UiSecondaryAuth>;

public:
    // kind is a plain number carried in the create parameter, not a pointer, and it chooses the
    // explanation. The registration for posted messages belongs to OnNetEvent, which handles the
    // login result.
    void OnCreate(uintptr_t kind) {
        FrameRegisterMsg(m_frameId, FRAME_MSG_POSTED);
        MakeMarkup(A_EXPLAIN, TextEncode(kind == AUTH_KIND_4 ? 99707 : 88922));
        char address[256] = {};
        UrlGet(URL_SECOND_FACTOR, sizeof(address), address);
        // Each byte becomes one UTF-16 unit, which is right as long as the address is plain ASCII.
        std::u16string wide(address, address + std::strlen(address));
        MakeMarkup(A_LINK, UiAcctMarkupParam(100278, wide.c_str()));
        UiAcctMakeText(m_frameId, 0, A_LABEL, TextEncode(100276));
        uint32_t edit = FrameCreate(m_frameId, 0xC00100, A_EDIT, UiCtlEditProc, 0, nullptr);
        CtlEditSetMaxChars(edit, AUTH_CODE_CHARS + 1);
        uint32_t remember = UiAcctMakeButton(m_frameId, 0x8000, A_REMEMBER, 100277);
        CtlBtnSetChecked(remember, 1);
        UiAcctMakeButton(m_frameId, 0x24100, A_SUBMIT, 173);
        UiAcctMakeButton(m_frameId, 0x22100, A_CANCEL, TEXT_CANCEL);
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {400, 200};
        return true;
    }
    // y moves down from the top as each row is placed. In a client area of 400 x 200 with a font
    // height of 16, the explanation lies at 168, the label at 136, the edit at 112, the check box
    // at 88 and the buttons at 56.
    bool OnLayout(const FrameLayoutMsg* msg) {
        float w = msg->clientWidth, y = msg->clientHeight, f = FrameGetFontHeight(m_frameId);
        for (uint32_t code : {A_EXPLAIN, A_LABEL}) {
            y -= 2 * f;
            Place(code, 0, y, w, 2 * f);
        }
        y -= 24;
        Place(A_EDIT, (w - 100) / 2, y, 100, 24);
        y -= 24;
        Place(A_REMEMBER, 0, y, w, 24);
        y -= 32;
        Place(A_SUBMIT, w / 2 - 100, y, 100, 32);
        Place(A_CANCEL, w / 2, y, 100, 32);
        // The link takes whatever height remains below the buttons. The clamp keeps that height
        // from turning negative when the dialog is too short.
        Place(A_LINK, 0, 0, w, std::max(0.0f, y));
        return true;
    }

private:
    // The markup control takes the address of an array with one string pointer, not the string
    // itself.
    void MakeMarkup(uint32_t code, const char16_t* coded) {
        const char16_t* text[1] = {coded};
        FrameCreate(m_frameId, 0, code, CtlTextMlProc, reinterpret_cast<uintptr_t>(text), nullptr);
    }
    void OnNotify(const FrameNotifyMsg* msg) {
        switch (msg->childCode) {
        case A_LINK:
            // Only anchor 1 opens the page, and the service table and its function are tested
            // first because either may be unset.
            if (msg->notifyId == CTL_TEXTML_NOTIFY_LINK && msg->param1 == 1 &&
                UiAcctGetServices() && UiAcctGetServices()->openUrlById)
                UiAcctGetServices()->openUrlById(URL_SECOND_FACTOR);
            break;
        case A_SUBMIT:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK) {
                // The button is disabled before the code goes out, so a second click cannot send
                // it again. This class does not enable it again.
                FrameEnable(msg->frameId, 0);
                std::u16string code = UiAcctEditText(FrameGetChild(m_frameId, A_EDIT), 16);
                uint32_t remember = CtlBtnIsChecked(FrameGetChild(m_frameId, A_REMEMBER));
                NetCliLoginSecondaryAuth(UiSecondaryAuthCodeValue(code.c_str()), remember);
                UiAcctWipe(code);
            }
            break;
        case A_CANCEL:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK) {
                FrameEnable(msg->frameId, 0);
                FrameNotify(m_frameId, UI_SECONDAUTH_NOTIFY_DONE, 0, 0);
            }
            break;
        }
    }
    // Other events and replies too short to hold the four bytes of the result are ignored, and the
    // dialog stays open.
    void OnNetEvent(const FramePostedMsg* msg) {
        if (msg->code != NETCLI_EVENT_LOGIN || msg->bytes < 4)
            return;
        uint32_t result = LoadU32(static_cast<const uint8_t*>(msg->data));
        // Any result ends the dialog. The four listed ones leave the cancel button as it is, and
        // all others disable it first: 49 leaves it alone, 7 disables it.
        if (result != 42 && result != 49 && result != 241 && result != 244)
            if (uint32_t cancel = FrameGetChild(m_frameId, A_CANCEL))
                FrameEnable(cancel, 0);
        FrameNotify(m_frameId, UI_SECONDAUTH_NOTIFY_DONE, 0, 0);
    }
};

} // namespace

// The server counts the 81 inner cells nine to a row, while the grid counts ten to a row with
// labels. Index 40 is column 4 of row 4, so 4 + 40 + 11 gives item 55. The result 0 can stand for
// no cell, because item 0 is the blank corner.
uint32_t UiMatrixCellItem(uint32_t cellIndex) {
    if (cellIndex >= UI_MATRIX_CELLS)
        return 0;
    return cellIndex % 9 + cellIndex / 9 * MATRIX_COLUMN_COUNT + 11;
}

// On return order[key] is the slot of that digit key, with each slot used once. The swaps run from
// the last key down, and RandomRange must exclude its upper bound: for i = 9 it draws from 0 to 9,
// and a 10 would index past the array.
void UiMatrixKeypadShuffle(uint32_t order[10]) {
    for (uint32_t i = 0; i < KEYPAD_DIGITS; ++i)
        order[i] = i;
    // Every layout equally likely: each key may land in any slot, its own included.
    for (uint32_t i = KEYPAD_DIGITS - 1; i > 0; --i)
        std::swap(order[i], order[RandomRange(0, i + 1)]);
}

uint32_t UiSecondaryAuthCodeValue(const char16_t* code) {
    // The library takes the code as a number: its digits, at most eight of them.
    uint32_t value = 0;
    // The limit counts characters, not digits, so a skipped character uses up one of the eight
    // places. Leading zeros are lost in the number: 0042 becomes 42. A null or empty code gives 0.
    for (uint32_t i = 0; code && code[i] && i < AUTH_CODE_CHARS; ++i) {
        if (code[i] < u'0' || code[i] > u'9')
            continue;
        value = value * 10 + uint32_t(code[i] - u'0');
    }
    return value;
}

// The procs from here on are what FrameCreate and the list take to make a control; each one binds
// its class to the shared instance handling.
uint32_t UiMatrixCellProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiMatrixCell>(hdr, arg, out);
}

uint32_t UiMatrixGridProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiMatrixGrid>(hdr, arg, out);
}

uint32_t UiMatrixKeypadProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiMatrixKeypad>(hdr, arg, out);
}

uint32_t UiMatrixCardProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiMatrixCard>(hdr, arg, out);
}

uint32_t UiSecondaryAuthProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiSecondaryAuth>(hdr, arg, out);
}
