// The string cache: string files are read whole when one of their strings is first
// needed, every non-empty record is kept while it is used, and each record is handed to
// the decode requests waiting for it. String files are archive data: every record is
// bounded against the file before it is stored, and a bad record ends the load.
#include "engine/text/textint.h"

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"

#include <cstring>

namespace {

TextCacheEntry* FindEntry(TextContext* context, unsigned language, uint32_t stringId) {
    TextCacheKey key;
    key.id = stringId;
    key.language = language;
    return context->entryHash.Find(key);
}

TextCacheEntry* CreateEntry(TextContext* context, unsigned language, uint32_t stringId) {
    TextCacheEntry* entry = new TextCacheEntry;
    entry->id = stringId;
    entry->language = language;
    entry->m_pendingArray.SetGrowChunk(64);
    context->entryHash.Add(entry);
    return entry;
}

void TouchEntry(TextContext* context, TextCacheEntry* entry) {
    entry->lastUse = context->cacheClock;
    context->entryHash.Link(entry, LIST_LINK_BEFORE, nullptr);
}

void FreeEntry(TextContext* context, TextCacheEntry* entry) {
    context->entryHash.Remove(entry);
    MemFree(entry->record);
    delete entry;
}

// Hands the record to its waiting requests, last first. The entry is held for the while:
// a result function may start decodes that run a cache step.
void ServeEntry(TextContext* context, TextCacheEntry* entry) {
    ASSERTMSG(entry->record && entry->recordBytes, "entry->record");
    entry->m_readyLink.Unlink();
    TArray<TextDecodeRequest*> waiting =
        static_cast<TArray<TextDecodeRequest*>&&>(entry->m_pendingArray);
    entry->m_pendingArray.SetGrowChunk(64);
    ++entry->serving;
    for (unsigned i = waiting.Count(); i-- > 0;)
        TextRequestStep(context, waiting[i], entry->id, entry->record, entry->recordBytes);
    --entry->serving;
}

void StoreRecord(TextContext* context, unsigned language, uint32_t stringId, const uint8_t* data,
                 uint32_t bytes) {
    TextCacheEntry* entry = FindEntry(context, language, stringId);
    if (!entry) {
        if (bytes <= STRING_HEADER_BYTES)
            return;
        entry = CreateEntry(context, language, stringId);
    }
    TouchEntry(context, entry);
    if (entry->record && entry->recordBytes)
        return;
    ASSERTMSG(bytes, "data->bytes");
    entry->record = static_cast<uint8_t*>(MEMALLOC(bytes, 0));
    std::memcpy(entry->record, data, bytes);
    entry->recordBytes = bytes;
}

// Stores the file's records; false at the first record that does not fit or cannot decode.
bool StoreFile(TextContext* context, const TextFileLoader* loader, const uint8_t* data,
               uint32_t size) {
    uint32_t offset = 0;
    for (uint32_t id = loader->firstId; id < loader->endId; ++id) {
        const bool headerFits = size >= STRING_HEADER_BYTES && offset <= size - STRING_HEADER_BYTES;
        const uint32_t bytes = headerFits ? LoadU16(data + offset) : 0;
        const unsigned bits = headerFits ? data[offset + 4] : 0;
        // A record below its own header or of width 0 could not be decoded.
        if (!headerFits || bytes < STRING_HEADER_BYTES || bytes > size - offset || !bits ||
            bits > STRING_MAX_BITS) {
            LogMsg(2, u"Invalid text string file data at language %u string %u", loader->language,
                   id);
            return false;
        }
        StoreRecord(context, loader->language, id, data + offset, bytes);
        offset += bytes;
    }
    return true;
}

bool PollDue(TextFileLoader* loader, uint32_t elapsedMs) {
    const uint32_t old = loader->clock;
    loader->clock = old + elapsedMs;
    if (!old)
        return true;
    if (old <= 256)
        return old / 32 != loader->clock / 32;
    return old / 128 != loader->clock / 128;
}

void PollLoader(TextContext* context, TextFileLoader* loader, uint32_t elapsedMs) {
    if (!PollDue(loader, elapsedMs))
        return;
    const uint32_t fileId = ExtractArchiveFileId(loader->path);
    if (fileId && !loader->requested) {
        loader->requested = 1;
        ASSERTMSG(context->m_downloadFunc, "m_downloadFunc");
        context->m_downloadFunc(fileId);
    }
    if (!loader->file) {
        loader->file = FileOpen(loader->path, FILE_OPEN_READ, nullptr);
        if (!loader->file)
            return;
    }
    if (!FileGetSize(loader->file))
        return;
    uint32_t size = 0;
    const uint8_t* data = FileLock(loader->file, &size);
    const bool valid = StoreFile(context, loader, data, size);
    FileUnlock(loader->file, data);
    HandleClose(loader->file);
    loader->file = nullptr;
    loader->clock = 0;
    loader->m_activeLink.Unlink();
    if (!valid)
        return;
    // Serving starts further requests: an empty string of this file asked for now was
    // skipped by the load and has no record yet; its loader is active again for it.
    for (uint32_t id = loader->firstId; id < loader->endId; ++id) {
        TextCacheEntry* entry = FindEntry(context, loader->language, id);
        if (entry && entry->record && entry->m_pendingArray.Count())
            ServeEntry(context, entry);
    }
}

void Evict(TextContext* context) {
    unsigned freed = 0;
    while (freed < TEXT_CACHE_EVICT_PER_STEP) {
        TextCacheEntry* entry = context->entryHash.Head();
        if (!entry || !entry->record || entry->m_pendingArray.Count() || entry->serving ||
            context->cacheClock - entry->lastUse <= TEXT_CACHE_IDLE_MS)
            return;
        FreeEntry(context, entry);
        ++freed;
    }
}

} // namespace

void TextSetDownloadFunc(TextDownloadFunc func, unsigned stringsPerFile) {
    TextContext* context = TextGetContext();
    context->m_downloadFunc = func;
    context->m_stringsPerFile = stringsPerFile;
}

void TextSetLanguageFiles(unsigned language, unsigned count, const char16_t* const* paths) {
    TextContext* context = TextGetContext();
    ASSERTMSG(language < LANGUAGES, "language < LANGUAGES");
    ASSERTMSG(!context->m_fileArray[language].Count(), "!m_fileArray[language].Count()");
    ASSERTMSG(context->m_stringsPerFile, "m_stringsPerFile");
    TFixedArray<TextFileLoader>& loaders = context->m_fileArray[language];
    loaders.SetCount(count);
    for (unsigned i = 0; i < count; ++i) {
        loaders[i].path = paths[i];
        loaders[i].language = language;
        loaders[i].firstId = i * context->m_stringsPerFile;
        loaders[i].endId = (i + 1) * context->m_stringsPerFile;
    }
}

bool TextCacheHasString(const TextContext* context, unsigned language, uint32_t stringId) {
    if (language >= LANGUAGES || !context->m_stringsPerFile)
        return false;
    return stringId / context->m_stringsPerFile < context->m_fileArray[language].Count();
}

void TextCacheRequest(TextContext* context, unsigned language, uint32_t stringId,
                      TextDecodeRequest* request) {
    ASSERTMSG(language < LANGUAGES, "language < arrsize(m_fileArray)");
    ASSERTMSG(TextCacheHasString(context, language, stringId),
              "index < m_stringsPerFile * m_fileArray[language].Count()");
    TextCacheEntry* entry = FindEntry(context, language, stringId);
    if (!entry)
        entry = CreateEntry(context, language, stringId);
    TouchEntry(context, entry);
    entry->m_pendingArray.Add(request);
    if (entry->record && entry->recordBytes) {
        context->readyList.LinkTail(entry);
        return;
    }
    TextFileLoader& loader = context->m_fileArray[language][stringId / context->m_stringsPerFile];
    context->activeLoaders.LinkTail(&loader);
}

void TextCacheStep(TextContext* context, uint32_t elapsedMs) {
    context->cacheClock += elapsedMs;
    Evict(context);
    // A load serves requests whose result functions may activate further loaders: those
    // poll at the next step.
    TArray<TextFileLoader*> polling;
    for (TextFileLoader* loader = context->activeLoaders.Head(); loader;
         loader = context->activeLoaders.Next(loader))
        polling.Add(loader);
    for (TextFileLoader* loader : polling) {
        if (loader->m_activeLink.IsLinked())
            PollLoader(context, loader, elapsedMs);
    }
    while (TextCacheEntry* entry = context->readyList.Head())
        ServeEntry(context, entry);
}

void TextCacheDestroy(TextContext* context) {
    context->readyList.UnlinkAll();
    context->activeLoaders.UnlinkAll();
    while (TextCacheEntry* entry = context->entryHash.Head())
        FreeEntry(context, entry);
    for (TFixedArray<TextFileLoader>& loaders : context->m_fileArray) {
        for (TextFileLoader& loader : loaders) {
            if (loader.file)
                HandleClose(loader.file);
        }
        loaders.Clear();
    }
}
