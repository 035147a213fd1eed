// Asynchronous decoding: a request holds the coded string, asks the cache for every string
// it needs, rewrites the string each time one arrives and, when none is missing, runs the
// fix-ups and calls the result function. Coded strings reach TextDecode from server
// messages unchecked, so TextDecode checks them first: a bad one decodes to the empty text.
#include "engine/text/textint.h"
#include "engine/text/textobserver.h"

#include "base/crypt/crypt.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/bitio.h"

#include <atomic>

namespace {

// Characters of codes 1-31 of a bit-packed record.
constexpr char16_t FIXED_CHARS[32] = {0,    u'0',  u'1', u'2', u'3', u'4', u'5', u'6',
                                      u's', u't',  u'r', u'n', u'u', u'm', u'(', u')',
                                      u'[', u']',  u'<', u'>', u'%', u'#', u'/', u':',
                                      u'-', u'\'', u'"', u' ', u',', u'.', u'!', 0x000A};

void LogWords(const char16_t* text, unsigned count) {
    char16_t line[8 * 5 + 1];
    for (unsigned i = 0; i < count;) {
        unsigned used = 0;
        for (unsigned j = 0; j < 8 && i < count; ++j, ++i)
            used += unsigned(StrPrintf(line + used, 6, u"%04x ", unsigned(text[i])));
        LogMsg(2, u"%s", line);
    }
}

// Set once by a tool at start-up, read by every decoding thread.
std::atomic<TextStringObserver>& StringObserver() {
    static std::atomic<TextStringObserver> s_observer{nullptr};
    return s_observer;
}

bool IsControl(char16_t ch) {
    return ch < 0x0020 && ch != 0x000A;
}

// Delivers the empty text for a string that cannot be decoded.
TextDecodeRequest* Refuse(TextResultFunc resultFunc, void* param) {
    resultFunc(param, u"");
    return nullptr;
}

TextDecodeRequest* TakeRequest(TextContext* context, TextResultFunc resultFunc, void* param) {
    TextDecodeRequest* request = context->freeRequests.Head();
    if (!request)
        request = new TextDecodeRequest;
    context->activeRequests.LinkTail(request);
    request->resultFunc = resultFunc;
    request->param = param;
    request->key = reinterpret_cast<uintptr_t>(resultFunc) ^ reinterpret_cast<uintptr_t>(param);
    context->requestHash.Add(request);
    return request;
}

void RequestIds(TextContext* context, TextDecodeRequest* request) {
    for (uint32_t id : context->decodeIdArray) {
        ++request->m_pendingCount;
        TextCacheRequest(context, request->language, id, request);
    }
    context->decodeIdArray.Shrink(0);
}

// Control characters in a record's text would break the coded string they are put into:
// the decode is marked invalid and they are replaced.
void CheckRecordText(TextDecodeRequest* request, TArray<char16_t>* text) {
    for (char16_t& ch : *text) {
        if (!ch || ch >= STRING_CHAR_FIRST)
            continue;
        if (!request->invalid) {
            request->invalid = true;
            request->invalidText.Shrink(0);
            request->invalidText.Append(text->Ptr(), text->Count() - 1);
        }
        ch = REPLACEMENT_CHAR;
    }
}

void Finish(TextContext* context, TextDecodeRequest* request) {
    TextBuffer& source = request->m_buffer[request->current];
    request->current ^= 1;
    TextBuffer& dest = request->m_buffer[request->current];
    dest.Shrink(0);
    CFixup::Apply(context, &dest, source.Ptr(), request->language, request->playerSex);
    ASSERTMSG(dest.Count(), "dest->Count()");
    ASSERTMSG(!*dest.Top(), "!*dest->Top()");
    const char16_t* text = dest.Ptr();
    if (request->invalid) {
        TextLogInvalid(request->invalidText.Ptr(), request->invalidText.Count());
        text = u"";
    } else {
        for (unsigned i = 0; i + 1 < dest.Count(); ++i) {
            if (IsControl(dest[i])) {
                TextLogInvalid(dest.Ptr(), dest.Count() - 1);
                text = u"";
                break;
            }
        }
    }
    // Out of the hash before the call: a cancel from inside the result function has
    // nothing left to cancel.
    context->requestHash.Remove(request);
    if (request->resultFunc)
        request->resultFunc(request->param, text);
    request->resultFunc = nullptr;
    request->param = nullptr;
    request->invalid = false;
    request->invalidText.Shrink(0);
    context->freeRequests.LinkTail(request);
}

} // namespace

void TextLogInvalid(const char16_t* text, unsigned count) {
    LogMsg(2, u"Invalid string:");
    LogWords(text, count);
}

void TextDecodeRecord(TextContext* context, const uint8_t* record, uint32_t recordBytes,
                      uint64_t key, TArray<char16_t>* text) {
    ASSERTMSG(recordBytes >= STRING_HEADER_BYTES, "data->bytes >= sizeof(StringHeader)");
    const uint8_t* payload = record + STRING_HEADER_BYTES;
    const uint32_t bytes = recordBytes - STRING_HEADER_BYTES;
    TArray<uint8_t>& buffer = context->recordBytes;
    if (key) {
        uint8_t keyBytes[8];
        StoreU64(keyBytes, key);
        TArray<uint8_t> material;
        CryptKeyMaterial(CRYPT_ALG_RC4, 0, sizeof(keyBytes), keyBytes, &material);
        HCryptKey cipher = CryptKeyCreate(CRYPT_ALG_RC4, material.Count(), material.Ptr());
        CryptKeyProcess(cipher, &buffer, bytes, payload);
        HandleClose(cipher);
    } else {
        buffer.Shrink(0);
        buffer.Append(payload, bytes);
    }
    const unsigned base = LoadU16(record + 2);
    const unsigned bits = record[4];
    text->Shrink(0);
    if (base == 0 && bits == 16 && !(bytes % 2)) {
        for (uint32_t i = 0; i < bytes; i += 2)
            text->Add(char16_t(LoadU16(buffer.Ptr() + i)));
        text->Add(0);
        return;
    }
    if (!bits || bits > STRING_MAX_BITS) {
        text->Add(0);
        return;
    }
    CBitReader reader;
    reader.SetSource(buffer.Ptr(), buffer.Count());
    const uint32_t count = bytes * 8 / bits + 1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t code = reader.Read(bits);
        const char16_t ch = code < 32 ? FIXED_CHARS[code] : char16_t(base + code - 32);
        if (!ch)
            break;
        text->Add(ch);
    }
    text->Add(0);
}

TextDecodeRequest* TextDecode(const char16_t* codedString, TextResultFunc resultFunc, void* param) {
    ASSERTMSG(codedString, "codedString");
    ASSERTMSG(resultFunc, "resultFunc");
    TextContext* context = TextGetContext();
    if (!TextValidateCoded(codedString)) {
        LogMsg(2, u"Text: invalid coded string");
        LogWords(codedString, StrLen(codedString) + 1);
        return Refuse(resultFunc, param);
    }
    const uint32_t highest = CParser::HighestId(codedString);
    if (!TextCacheHasString(context, context->language, highest)) {
        LogMsg(2, u"Text: string %u lies outside the string files of language %u", highest,
               context->language);
        return Refuse(resultFunc, param);
    }

    TextDecodeRequest* request = TakeRequest(context, resultFunc, param);
    ASSERTMSG(!request->m_pendingCount, "!m_pendingCount");
    const unsigned words = StrLen(codedString) + 1;
    request->current = 0;
    request->m_buffer[0].Shrink(0);
    request->m_buffer[0].Append(codedString, words);
    request->language = context->language;
    request->playerSex = context->playerSex;
    CParser::ValidateStrict(request->m_buffer[0].Ptr(), request->m_buffer[0].Term(),
                            "CParser::Validate(m_buffer[0].Ptr(), m_buffer[0].Term(), true ) == "
                            "m_buffer[0].Term()");

    request->m_pendingCount = 1;
    ASSERTMSG(!context->decodeIdArray.Count(), "!context->decodeIdArray.Count()");
    CParser::CollectIds(request->m_buffer[0].Ptr(), request->m_buffer[0].Term(),
                        &context->decodeIdArray);
    ASSERTMSG(context->decodeIdArray.Count(), "context->decodeIdArray.Count()");
    RequestIds(context, request);
    TextCacheStep(context, 0);
    TextRequestRelease(context, request);
    return request;
}

void TextRequestStep(TextContext* context, TextDecodeRequest* request, uint32_t stringId,
                     const uint8_t* record, uint32_t recordBytes) {
    TextBuffer& source = request->m_buffer[request->current];
    request->current ^= 1;
    TextBuffer& dest = request->m_buffer[request->current];
    dest.Shrink(0);
    CParser::ValidateStrict(source.Ptr(), source.Term(),
                            "CParser::Validate(sourceBuffer.Ptr(), sourceBuffer.Term(), true ) == "
                            "sourceBuffer.Term()");
    const uint64_t key = CParser::FindKey(source.Ptr(), source.Term(), stringId);
    TextDecodeRecord(context, record, recordBytes, key, &context->decodeText);
    CheckRecordText(request, &context->decodeText);
    if (const TextStringObserver observer = StringObserver().load(std::memory_order_acquire))
        observer(stringId, context->decodeText.Ptr());
    ASSERTMSG(!context->decodeIdArray.Count(), "!context->decodeIdArray.Count()");
    CParser::Substitute(source.Ptr(), source.Term(), stringId, context->decodeText.Ptr(), &dest,
                        &context->decodeIdArray);
    CParser::ValidateStrict(dest.Ptr(), dest.Term(),
                            "CParser::Validate(destBuffer.Ptr(), destBuffer.Term(), true ) == "
                            "destBuffer.Term()");
    RequestIds(context, request);
    TextRequestRelease(context, request);
}

void TextRequestRelease(TextContext* context, TextDecodeRequest* request) {
    ASSERTMSG(request->m_pendingCount, "m_pendingCount");
    if (--request->m_pendingCount)
        return;
    Finish(context, request);
}

void TextSetStringObserver(TextStringObserver observer) {
    StringObserver().store(observer, std::memory_order_release);
}

void TextCancelDecodes(TextResultFunc resultFunc, void* param) {
    TextContext* context = TextGetContext();
    TextRequestKey key;
    key.key = reinterpret_cast<uintptr_t>(resultFunc) ^ reinterpret_cast<uintptr_t>(param);
    for (TextDecodeRequest* request = context->requestHash.Find(key); request;) {
        TextDecodeRequest* next = context->requestHash.FindNext(request, key);
        if (request->resultFunc == resultFunc && request->param == param) {
            context->requestHash.Remove(request);
            ASSERTMSG(!request->m_hashLink.m_linkToFull.IsLinked(), "!m_hashLink.IsLinked()");
            request->resultFunc = nullptr;
            request->param = nullptr;
            if (!request->m_pendingCount)
                context->freeRequests.LinkTail(request);
        }
        request = next;
    }
}
