#include "strfile.h"

#include "base/crypt/crypt.h"
#include "base/rtl/bytes.h"
#include "base/rtl/str.h"
#include "base/services/bitio.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr unsigned MAX_RECORD_BYTES = 0xFFFF;
constexpr unsigned FIRST_BASE_CODE = 32;
constexpr unsigned MAX_BITS = 16;

// Codes 1-31 of the fixed table; 0 where a character has none.
unsigned FixedCode(char16_t ch) {
    static const char16_t order[31] = {u'0',  u'1', u'2', u'3', u'4', u'5', u'6', u's',
                                       u't',  u'r', u'n', u'u', u'm', u'(', u')', u'[',
                                       u']',  u'<', u'>', u'%', u'#', u'/', u':', u'-',
                                       u'\'', u'"', u' ', u',', u'.', u'!', u'\n'};
    for (unsigned i = 0; i < 31; ++i) {
        if (order[i] == ch)
            return i + 1;
    }
    return 0;
}

struct Packing {
    unsigned base = 0;
    unsigned bits = 0;
    bool fits = false;
};

// The lowest width, then the lowest base, that codes every character.
Packing ChoosePacking(const std::u16string& text) {
    Packing packing;
    unsigned low = 0xFFFF;
    unsigned high = 0;
    unsigned highFixed = 1;
    for (char16_t ch : text) {
        if (const unsigned code = FixedCode(ch)) {
            highFixed = std::max(highFixed, code);
            continue;
        }
        low = std::min(low, unsigned(ch));
        high = std::max(high, unsigned(ch));
    }
    const unsigned highCode = high >= low ? high - low + FIRST_BASE_CODE : highFixed;
    unsigned bits = 1;
    while (bits <= MAX_BITS && (1u << bits) <= highCode)
        ++bits;
    if (bits > MAX_BITS)
        return packing;
    packing.bits = bits;
    if (high >= low) {
        const unsigned span = (1u << bits) - 1;
        packing.base = high + FIRST_BASE_CODE > span ? high + FIRST_BASE_CODE - span : 0;
    }
    packing.fits = true;
    return packing;
}

std::vector<uint8_t> Pack(const std::u16string& text, const Packing& packing) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.SetTarget(&bytes);
    for (char16_t ch : text) {
        unsigned code = FixedCode(ch);
        if (!code)
            code = ch - packing.base + FIRST_BASE_CODE;
        writer.Write(code, packing.bits);
    }
    writer.Flush();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void Encipher(uint64_t key, std::vector<uint8_t>* payload) {
    uint8_t keyBytes[8];
    StoreU64(keyBytes, key);
    TArray<uint8_t> material;
    CryptKeyMaterial(CRYPT_ALG_RC4, 0, sizeof(keyBytes), keyBytes, &material);
    HCryptKey cipher = CryptKeyCreate(CRYPT_ALG_RC4, material.Count(), material.Ptr());
    TArray<uint8_t> output;
    CryptKeyProcess(cipher, &output, unsigned(payload->size()), payload->data());
    HandleClose(cipher);
    payload->assign(output.begin(), output.end());
}

} // namespace

bool StrFileWriteRecord(const StrFileText& text, std::vector<uint8_t>* out) {
    std::vector<uint8_t> payload;
    unsigned base = 0;
    unsigned bits = MAX_BITS;
    for (char16_t ch : text.text) {
        payload.push_back(uint8_t(ch));
        payload.push_back(uint8_t(ch >> 8));
    }
    const Packing packing = ChoosePacking(text.text);
    // Base 0 at 16 bits with an even length would read as raw text: never smaller anyway.
    if (packing.fits && !text.text.empty() &&
        (size_t(text.text.size()) * packing.bits + 7) / 8 < payload.size()) {
        payload = Pack(text.text, packing);
        base = packing.base;
        bits = packing.bits;
    }
    if (payload.size() + STRFILE_HEADER_BYTES > MAX_RECORD_BYTES)
        return false;
    if (text.key)
        Encipher(text.key, &payload);
    unsigned declared = unsigned(payload.size()) + STRFILE_HEADER_BYTES;
    if (text.damage == STRFILE_TRUNCATED)
        declared += 4;
    else if (text.damage == STRFILE_SHORT)
        declared = 3;
    else if (text.damage == STRFILE_ZERO_WIDTH)
        bits = 0;
    else if (text.damage == STRFILE_WIDE)
        bits = MAX_BITS + 1;
    uint8_t header[STRFILE_HEADER_BYTES];
    StoreU16(header, uint16_t(std::min(declared, MAX_RECORD_BYTES)));
    StoreU16(header + 2, uint16_t(base));
    header[4] = uint8_t(bits);
    header[5] = 0;
    out->insert(out->end(), header, header + STRFILE_HEADER_BYTES);
    out->insert(out->end(), payload.begin(), payload.end());
    return true;
}

bool StrFileBuild(const StrFileSpec& spec, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    if (spec.stringsPerFile > STRFILE_MAX_TEXTS || spec.texts.size() > spec.stringsPerFile) {
        if (error)
            *error = "more texts than the file holds";
        return false;
    }
    const StrFileText empty;
    for (unsigned i = 0; i < spec.stringsPerFile; ++i) {
        const StrFileText& text = i < spec.texts.size() ? spec.texts[i] : empty;
        if (!StrFileWriteRecord(text, out)) {
            if (error)
                *error = "text " + std::to_string(i) + " is too long for a record";
            return false;
        }
    }
    return true;
}

StrFileText StrFileParseLine(const std::string& line) {
    StrFileText text;
    std::string rest = line;
    if (rest.rfind("#key=", 0) == 0) {
        const size_t space = rest.find(' ');
        text.key = std::strtoull(rest.substr(5, space - 5).c_str(), nullptr, 16);
        rest = space == std::string::npos ? std::string() : rest.substr(space + 1);
    }
    std::string plain;
    auto flush = [&] {
        std::u16string wide(plain.size() + 1, u'\0');
        wide.resize(StrFromUtf8(wide.data(), plain.c_str(), unsigned(wide.size())));
        text.text += wide;
        plain.clear();
    };
    for (size_t i = 0; i < rest.size(); ++i) {
        const size_t close = rest.find('}', i);
        if (rest.compare(i, 3, "\\x{") == 0 && close != std::string::npos) {
            flush();
            text.text +=
                char16_t(std::strtoul(rest.substr(i + 3, close - i - 3).c_str(), nullptr, 16));
            i = close;
            continue;
        }
        plain += rest[i];
    }
    flush();
    return text;
}

uint32_t StrFileFirstId(const StrFileSpec& spec) {
    return spec.fileIndex * spec.stringsPerFile;
}
