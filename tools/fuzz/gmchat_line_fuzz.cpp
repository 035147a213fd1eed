// libFuzzer target for the chat log's line passes: the input is a channel byte, a word list
// for the filter (censored words, and one that suppresses the whole text), which codes count
// as templates, and then the decoded line itself. Whatever other players typed, the passes
// never crash, every "<quote=N>" is followed by N characters of the text, and a suppressed
// line comes out empty.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "hv/ui/game/chat/gmchatlogline.h"

namespace {

std::vector<std::u16string> s_censored;
std::u16string s_suppress;

void Filter(char16_t* text, unsigned) {
    std::u16string s = text;
    if (!s_suppress.empty() && s.find(s_suppress) != std::u16string::npos) {
        text[0] = 0;
        return;
    }
    for (const std::u16string& word : s_censored) {
        if (word.empty())
            continue;
        for (size_t at = s.find(word); at != std::u16string::npos; at = s.find(word, at))
            s.replace(at, word.size(), std::u16string(word.size(), u'-'));
    }
    for (size_t i = 0; i < s.size(); ++i)
        text[i] = s[i];
}

// The first character of a code decides its kind: templates of both types and invalid ones.
uint32_t TemplateType(const char16_t* code) {
    return code[0] % 3;
}

// A short text from the input: a length byte, then characters drawn from a small alphabet
// full of markup characters.
std::u16string Text(const uint8_t*& data, const uint8_t* end) {
    static const char16_t ALPHABET[] = u"<>[];=/ quotepacolrb0123456789";
    std::u16string text;
    if (data == end)
        return text;
    const unsigned length = *data++;
    for (unsigned i = 0; i < length && data != end; ++i) {
        const uint8_t byte = *data++;
        text.push_back(byte < 0xF0 ? ALPHABET[byte % (std::size(ALPHABET) - 1)]
                                   : char16_t(0x100 + byte));
    }
    return text;
}

void CheckQuotes(const std::u16string& text) {
    for (size_t at = text.find(u"<quote="); at != std::u16string::npos;
         at = text.find(u"<quote=", at + 1)) {
        size_t digits = at + 7, count = 0;
        while (digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9')
            count = count * 10 + (text[digits++] - u'0');
        if (digits == text.size() || text[digits] != u'>')
            continue; // the line's own prefix, not a count the passes wrote
        if (digits + 1 + count > text.size())
            FuzzFail("gmchat_line_fuzz", "a quote runs past the end of the line");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    if (size < 2)
        return 0;
    const uint32_t channel = *data++ % 16;
    const unsigned words = *data++ % 4;
    s_censored.clear();
    for (unsigned i = 0; i < words; ++i)
        s_censored.push_back(Text(data, end));
    s_suppress = Text(data, end);
    const std::u16string prefix = Text(data, end);
    std::u16string line = prefix + u"<quote>" + Text(data, end);
    GmChatLineContext context = {channel, 1, {u"S", nullptr}, TemplateType, Filter};
    std::vector<GmChatTemplateLink> links;
    const bool kept = GmChatLineRework(&line, context, &links);
    if (!kept && !line.empty())
        FuzzFail("gmchat_line_fuzz", "a suppressed line kept text");
    // Only the passes' own counts are checked: the prefix is the line's own markup.
    if (kept)
        CheckQuotes(line.substr(std::min(line.size(), prefix.size())));
    for (size_t i = 0; i < links.size(); ++i)
        if (links[i].linkId != GM_CHAT_LINK_FIRST_TEMPLATE + i ||
            links[i].type >= ACCOUNT_TEMPLATE_TYPES)
            FuzzFail("gmchat_line_fuzz", "template links out of order");
    return 0;
}
