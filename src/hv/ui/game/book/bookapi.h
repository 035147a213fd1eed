// The book reader: the "Book" window the game view opens for a book item, the program-wide
// book context it fills from the constant book table and the item client, and the four book
// views (two pages, display, collection, letter). Page numbers: 0 is the contents, p > 0 the
// page definition p - 1. The book number and page mask come from the server: a book outside
// the table, an unused row or a mask with more pages than the book opens nothing (logged).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/const/constitem.h"

struct HandleRec;

constexpr uint32_t PAGE_INDEX_TOC = 0;
constexpr uint32_t BOOK_TYPES = 4; // two pages, display, collection, letter
constexpr uint32_t BOOK_TEXT_NONE = 100298;
constexpr uint32_t BOOK_TEXT_CONTENTS = 71972;
constexpr uint32_t BOOK_PREF_FLAG_NO_CLOSE_KEY = 69;
constexpr uint32_t BOOK_CLOSE_KEY = 9;
constexpr uint32_t BOOK_KIND_COMMAND = 0x2; // the book command button

// Window messages and the views' notifications to it.
constexpr uint32_t BOOK_MSG_OPEN = 70; // arg: const uint32_t[2] {item, sound file}
constexpr uint32_t BOOK_VIEW_MSG_OPEN = 70;
constexpr uint32_t BOOK_VIEW_MSG_REFRESH = 71;
constexpr uint32_t BOOK_VIEW_MSG_RELOAD = 72;
constexpr uint32_t BOOK_NOTIFY_CLOSE = 6;
constexpr uint32_t BOOK_NOTIFY_COMMAND = 7;
constexpr uint32_t BOOK_NOTIFY_REMOVE = 8; // param1: the page
constexpr uint32_t BOOK_NOTIFY_INSERT = 9; // param1: the page

// Page sounds (interface sounds by file id).
constexpr uint32_t BOOK_SOUND_TURN = 332789;
constexpr uint32_t BOOK_SOUND_SLOW = 332785;
constexpr uint32_t BOOK_SOUND_RIFFLE = 332791;

// The open book.
struct BookContext {
    uint32_t item = 0;
    uint32_t book = ITEM_BOOKS;
    uint32_t kind = 0;
    uint32_t type = BOOK_TYPES;
    uint32_t text = BOOK_TEXT_NONE;
    uint32_t file = 0;
    uint32_t pageCount = 0; // page definitions + 1
    uint32_t pageMask = 0;  // bit p - 1: page p is in the book
    const ItemPageDef* pageStart = nullptr;
};

struct BookPageInfo {
    uint32_t page;
    uint32_t invItem; // a carried page item of the page's kind; 0: none
    bool present;
    const char16_t* title;
    const char16_t* altTitle;
    const char16_t* body;
    const char16_t* extra;
    const ItemPageDef* def; // null for the contents
};

// clang-format off
// Context and page lookups (bkutil).
BookContext*   BookGetContext();              // null while no book window exists
void           BookContextCreate();
void           BookContextDestroy();
// Fills the context from the book item; false (logged) for a book that cannot be shown.
bool           BookContextFill(uint32_t item);
void           BookGetPageInfo(uint32_t page, BookPageInfo* info); // asserts a page of the book
const char16_t* BookGetPageTitle(uint32_t page);   // coded; null when none
uint32_t       BookFindPageItem(uint32_t page);    // 0: none carried
int32_t        BookGetItemPage(uint32_t item);     // the page an item fills; -1: none
const char16_t* BookGetName();                     // the book item's name; null when unknown
bool           BookIsPageHeld(uint32_t page);

// Art (bkart).
constexpr uint32_t BOOK_ART_FILES = 11;
void           BookArtInit(uint32_t bookType);    // the art rows of that type, the others freed
void           BookArtRelease();
HandleRec*     BookArtGetMaterial(uint32_t art);  // a new handle; asserts a built row
FramePoint     BookArtGetSize(uint32_t art);
uint32_t       BookArtGetFile(uint32_t art);
bool           BookArtIsBuilt(uint32_t art);
void           BookArtDrawCorner(uint32_t frameId, const FrameRectF& rect, bool left);
void           BookArtPaint(uint32_t frameId, uint32_t art, const FrameRectF& rect, FramePoint extent);

// Sounds go through the interface's sound call.

// Frame classes.
uint32_t BookWindowProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookCloseButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // style 0x800000: close art
uint32_t BookStatusButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out); // 81 forced state, 82 set
uint32_t BookScrollProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookViewProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookTextTitleProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookTextHeadProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookTextSmallProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookMarkupProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookPageIconProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // 70 BookIconMsg
uint32_t BookShadowProc(const FrameMsgHdr* hdr, const void* arg, void* out);       // create: 0 strip A, 1 B
uint32_t BookFlipProc(const FrameMsgHdr* hdr, const void* arg, void* out);         // type 0
uint32_t BookSheetProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookPageHolderProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // create: const BookHolderDesc*
uint32_t BookPaperProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookPicturePageProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookTextPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookTocProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookTocEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookDisplayProc(const FrameMsgHdr* hdr, const void* arg, void* out);      // type 1
uint32_t BookDisplayPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookDisplayTocProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookPageTokenProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookCollectionProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // type 2
uint32_t BookCollectionGridProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookCollectionSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t BookLetterProc(const FrameMsgHdr* hdr, const void* arg, void* out);       // type 3
uint32_t BookLetterPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on

// The game view's name for the window.
inline constexpr FrameProc BkMainProc = BookWindowProc;

// Page icon, message 70.
constexpr uint32_t BOOK_ICON_MSG_SET = 70;
struct BookIconMsg {
    uint32_t fromFile; // 0: through the composite texture loader
    uint32_t file;
    uint32_t mode; // 0 a 64 x 64 icon, 1 a 240 x 330 picture
    uint32_t dimmed;
};

// Status button messages and image sets.
constexpr uint32_t BOOK_STATUS_MSG_STATE = 81; // arg: state 0-2, or 3 automatic
constexpr uint32_t BOOK_STATUS_MSG_SET = 82;
constexpr uint32_t BOOK_STATUS_AUTO = 3;
constexpr uint32_t BOOK_STATUS_SET_NONE = 5;

// Page holder: a 256 x 450 frame holding one page.
constexpr uint32_t BOOK_HOLDER_MSG_SET = 0x7FFFFFFF; // arg: const BookHolderDesc*
struct BookHolderDesc {
    uint32_t styles;
    FrameProc proc;
    uintptr_t param;
};
