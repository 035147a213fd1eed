// The book context and the page lookups every book view shares.
#include <bit>
#include <memory>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/text/textapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/game/book/bookapi.h"

namespace {

// Owns the single context, null until BookContextCreate. Callers get a reference, so creating and
// destroying replace the pointer in place.
std::unique_ptr<BookContext>& Context() {
    static std::unique_ptr<BookContext> s_context;
    return s_context;
}

} // namespace

BookContext* BookGetContext() {
    return Context().get();
}

// A second call frees the previous context, and pointers obtained earlier from BookGetContext then
// dangle.
void BookContextCreate() {
    Context() = std::make_unique<BookContext>();
}

void BookContextDestroy() {
    Context().reset();
}

// All checks come before the first assignment, so a refused item leaves the context as it was.
bool BookContextFill(uint32_t item) {
    BookContext* context = BookGetContext();
    if (!context)
        return false;
    // The book number and the page mask are the server's: check them before the table.
    const uint32_t book = ItemCliGetBook(item);
    if (book >= ITEM_BOOKS) {
        LogMsgA(2, "Book: item %u names book %u, not in the book table; not opened", item, book);
        return false;
    }
    const ConstBookRow* row = ConstItemGetBook(book);
    if (row->type >= BOOK_TYPES) {
        LogMsgA(2, "Book: item %u names the unused book %u; not opened", item, book);
        return false;
    }
    context->item = item;
    context->book = book;
    context->kind = row->kind;
    context->type = row->type;
    context->text = row->text;
    context->file = row->file;
    context->pageStart = row->pageStart;
    // The count includes the contents page: 10 definitions give 11, and the valid pages are 0 to
    // 10.
    context->pageCount = uint32_t(row->pageTerm - row->pageStart) + 1;
    const uint32_t pages = context->pageCount - 1;
    // Five pages give 0x1F. From 32 pages on the full mask is used, since shifting a 32-bit value
    // by 32 is undefined.
    const uint32_t known = pages >= 32 ? 0xFFFFFFFFu : (1u << pages) - 1;
    const uint32_t mask = ItemCliGetBookValue(item);
    if (mask & ~known)
        LogMsgA(2, "Book: item %u holds pages 0x%x beyond its %u pages; those are ignored", item,
                mask, pages);
    // Excess bits are dropped and the book still opens: with five pages, 0x3F becomes 0x1F.
    context->pageMask = mask & known;
    return true;
}

bool BookIsPageHeld(uint32_t page) {
    const BookContext* context = BookGetContext();
    // Page 0 has no bit and the mask ends at page 32; both must be refused before the shift. Page
    // 3 tests bit 2.
    if (!context || page == PAGE_INDEX_TOC || page >= context->pageCount || page > 32)
        return false;
    return (context->pageMask >> (page - 1)) & 1;
}

void BookGetPageInfo(uint32_t page, BookPageInfo* info) {
    const BookContext* context = BookGetContext();
    ASSERTMSG(context, "context");
    *info = {};
    info->page = page;
    // The contents page returns early with null texts and definition, as page - 1 would wrap
    // around.
    if (page == PAGE_INDEX_TOC) {
        info->present = context->pageCount != 0;
        return;
    }
    ASSERTMSG(page < context->pageCount, "pageIndexConst + bookDef.pageStart < bookDef.pageTerm");
    info->def = context->pageStart + (page - 1);
    info->invItem = BookFindPageItem(page);
    info->present = BookIsPageHeld(page);
    const char16_t* texts[4] = {};
    ItemCliGetBookPage(context->item, page - 1, texts);
    // An empty text is no text.
    for (const char16_t*& text : texts)
        if (text && !*text)
            text = nullptr;
    info->title = texts[0];
    info->altTitle = texts[1];
    info->body = texts[2];
    info->extra = texts[3];
}

const char16_t* BookGetPageTitle(uint32_t page) {
    if (page == PAGE_INDEX_TOC)
        return TextEncode(BOOK_TEXT_CONTENTS);
    BookPageInfo info;
    BookGetPageInfo(page, &info);
    // An absent page prefers its alternative title and falls back to the normal one, which may be
    // null.
    if (!info.present && info.altTitle)
        return info.altTitle;
    return info.title;
}

uint32_t BookFindPageItem(uint32_t page) {
    const BookContext* context = BookGetContext();
    if (!context || page == PAGE_INDEX_TOC || page >= context->pageCount)
        return 0;
    // A negative kind means no item can fill this page, so the lookup is skipped.
    const int32_t kind = context->pageStart[page - 1].itemKind;
    return kind < 0 ? 0 : ItemCliFindItemByDef(uint32_t(kind), 0);
}

int32_t BookGetItemPage(uint32_t item) {
    const BookContext* context = BookGetContext();
    uint32_t definition = 0;
    if (!context || !ItemCliGetItemDef(item, &definition))
        return -1;
    // The search starts after the contents page, and the lowest page wins if several share a kind.
    for (uint32_t p = 1; p < context->pageCount; ++p)
        if (context->pageStart[p - 1].itemKind == int32_t(definition))
            return int32_t(p);
    return -1;
}

const char16_t* BookGetName() {
    const BookContext* context = BookGetContext();
    if (!context || !context->item)
        return nullptr;
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
    ItemCliFormatItemText(context->item, 0, 0, 0, &name, &description);
    return name;
}
