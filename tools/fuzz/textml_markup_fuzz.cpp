// libFuzzer target for CtlTextMlMarkup: whatever marked-up text a server or a string file
// carries, the pass reads only the code units it was given, hands on text pieces that lie
// inside them, and keeps every text it copies (links, parameters) terminated within its
// field. The input is the text, two bytes a code unit.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/controls/ctltextmltag.h"
#include "fuzz_util.h"

namespace {

bool Terminated(const char16_t* text) {
    for (uint32_t i = 0; i < CTL_TEXTML_TEXT_CHARS; ++i)
        if (!text[i])
            return true;
    return false;
}

class CheckSink final : public CtlTextMlSink {
public:
    CheckSink(const char16_t* begin, const char16_t* end) : m_begin(begin), m_end(end) {}
    void Text(const char16_t* text, uint32_t count, const CtlTextMlStyle& style) override {
        if (text < m_begin || text + count > m_end)
            FuzzFail("textml_markup_fuzz", "a text piece outside the text");
        CheckStyle(style);
    }
    void Tag(uint32_t tag, const CtlTextMlTagParams& params, const CtlTextMlStyle& style,
             const char16_t* context) override {
        if (tag > CTL_TEXTML_TAG_UNKNOWN || context < m_begin || context > m_end)
            FuzzFail("textml_markup_fuzz", "a tag outside its set or its text");
        CheckParams(params);
        CheckStyle(style);
    }
    void Open(uint32_t tag, const CtlTextMlTagParams& params,
              const CtlTextMlStyle& style) override {
        if (tag > CTL_TEXTML_TAG_UNKNOWN)
            FuzzFail("textml_markup_fuzz", "an opened tag outside its set");
        CheckParams(params);
        CheckStyle(style);
    }
    void Close(uint32_t, const CtlTextMlStyle& style) override { CheckStyle(style); }
    void Report(const char16_t* line) override {
        if (!line)
            FuzzFail("textml_markup_fuzz", "a report without its line");
        (void)std::char_traits<char16_t>::length(line);
    }

private:
    static void CheckParams(const CtlTextMlTagParams& params) {
        if (!Terminated(params.text))
            FuzzFail("textml_markup_fuzz", "a parameter text without its terminator");
    }
    static void CheckStyle(const CtlTextMlStyle& style) {
        if (!Terminated(style.linkText))
            FuzzFail("textml_markup_fuzz", "a link text without its terminator");
    }
    const char16_t* m_begin;
    const char16_t* m_end;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t count = size / 2;
    // Exactly the given units, so a read past the end is a read past the allocation.
    std::vector<char16_t> text(count);
    for (size_t i = 0; i < count; ++i)
        text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    CheckSink sink(text.data(), text.data() + count);
    CtlTextMlMarkup(text.data(), uint32_t(count), CtlTextMlDefaultStyle(), &sink);
    return 0;
}
