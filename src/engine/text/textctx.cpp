// The per-thread text context, its scratch-buffer pool and the settings of the text API.
// A thread that uses the text module before its context slot was filled (the default
// context, or a context made before TextRegisterSlot) gets its context on first use; the
// registered destroy procedure frees it with its PropContext.
#include "engine/text/textint.h"

#include "base/rtl/prop.h"

TextContext::TextContext() {
    inUseList.SetLinkOffset(LINK_OFFSET(TextPoolNode, link));
    freeList.SetLinkOffset(LINK_OFFSET(TextPoolNode, link));
    readyList.SetLinkOffset(LINK_OFFSET(TextCacheEntry, m_readyLink));
    entryHash.SetLinkOffset(LINK_OFFSET(TextCacheEntry, m_hashLink));
    activeLoaders.SetLinkOffset(LINK_OFFSET(TextFileLoader, m_activeLink));
    activeRequests.SetLinkOffset(LINK_OFFSET(TextDecodeRequest, m_listLink));
    freeRequests.SetLinkOffset(LINK_OFFSET(TextDecodeRequest, m_listLink));
    requestHash.SetLinkOffset(LINK_OFFSET(TextDecodeRequest, m_hashLink));
    decodeIdArray.SetGrowChunk(64);
    decodeText.SetGrowChunk(128);
    m_spanArray.SetGrowChunk(16);
}

TextContext::~TextContext() {
    m_spanArray.Clear();
    requestHash.Destroy();
    for (TList<TextDecodeRequest>* list : {&activeRequests, &freeRequests}) {
        while (TextDecodeRequest* request = list->Head())
            delete request;
    }
    TextCacheDestroy(this);
    for (TList<TextPoolNode>* list : {&inUseList, &freeList}) {
        while (TextPoolNode* node = list->Head())
            delete node;
    }
}

void TextRegisterSlot() {
    // Once: later calls come from the first use on each thread and must not race.
    static const bool registered = [] {
        PropRegisterCreateProc(PROP_SLOT_CODED_TEXT, TextContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_CODED_TEXT, TextContextDestroy);
        return true;
    }();
    (void)registered;
}

void* TextContextCreate() {
    return new TextContext;
}

void TextContextDestroy(void* context) {
    delete static_cast<TextContext*>(context);
}

TextContext* TextGetContext() {
    if (void* context = PropGet(PROP_SLOT_CODED_TEXT))
        return static_cast<TextContext*>(context);
    TextRegisterSlot();
    TextContext* context = new TextContext;
    PropSet(PROP_SLOT_CODED_TEXT, context);
    return context;
}

namespace {
constexpr unsigned SCRATCH_FIRST_ROOM = 64;
} // namespace

TextBuffer* TextGetScratchBuffer() {
    TextContext* context = TextGetContext();
    TextPoolNode* node = context->freeList.Head();
    if (!node) {
        node = new TextPoolNode;
        // Room for a usual line at once: grown from nothing it would move five times.
        node->buffer.Reserve(SCRATCH_FIRST_ROOM);
    } else {
        ASSERT(context->m_freeCount);
        --context->m_freeCount;
    }
    context->inUseList.LinkTail(node);
    ++context->inUseCount;
    return &node->buffer;
}

void TextRecycleBuffers() {
    TextContext* context = TextGetContext();
    context->freeList.Splice(&context->inUseList, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    context->m_freeCount += context->inUseCount;
    context->inUseCount = 0;
    while (context->m_freeCount > TEXT_POOL_FREE_KEEP) {
        delete context->freeList.Head();
        --context->m_freeCount;
    }
}

unsigned TextGetLanguage() {
    return TextGetContext()->language;
}

void TextSetLanguage(unsigned language) {
    ASSERT(language < LANGUAGES);
    TextGetContext()->language = language;
}

void TextSetPlayerSex(unsigned sex) {
    TextGetContext()->playerSex = sex;
}

void TextSetStringSecurity(uint32_t count, const void* securityBits) {
    TextContext* context = TextGetContext();
    ASSERTMSG(!context->strCount || (context->strCount == count),
              "!context->strCount || (context->strCount == count)");
    context->strCount = count;
    context->securityBits = static_cast<const uint8_t*>(securityBits);
}

void TextUpdate(uint32_t elapsedMs) {
    TextCacheStep(TextGetContext(), elapsedMs);
}
