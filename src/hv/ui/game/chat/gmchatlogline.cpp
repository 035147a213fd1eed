/*
 * Rewrites a chat line's decoded text before it is shown. Whatever stands before the "<quote>"
 * mark passes through untouched; the body after it is first split into paragraphs on the system
 * channel, then searched for [name;code] references, which become links. Plain runs and link names
 * go through the word filter and come out behind a character count, so markup inside them stays
 * literal. If the filter empties one run, the text is cleared and false tells the caller to drop
 * the line.
 */
#include "hv/ui/game/chat/gmchatlogline.h"

#include <cstdio>

#include "hv/chat/ctapi.h"

namespace {

constexpr std::u16string_view QUOTE = u"<quote>";
// The tag without its "<", since the search has already found that character.
constexpr std::u16string_view PARAGRAPH = u"p>";

struct ChannelColors {
    uint32_t text, link;
};

// Indexed by channel, so the order of the entries matters. The table covers channels 0 to 14.
constexpr ChannelColors COLORS[] = {
    {0xFFE0E0E0, 0xFFFFC060}, {0xFFE0E0E0, 0xFF60A0FF}, {0xFFC0D0FF, 0xFFC0D0FF},
    {0xFFFFFFFF, 0xFFFFFF80}, {0xFFB0B0B0, 0xFFCCCCCC}, {0xFF50FFDF, 0xFF50FFDF},
    {0xFFFFFFFF, 0xFFFFFFFF}, {0xFFCCCCCC, 0xFFCCCCCC}, {0xFF50FFDF, 0xFFCCCCCC},
    {0xFFE0E0E0, 0xFF00FF60}, {0xFF80FF80, 0xFF80FF80}, {0xFFE0E0E0, 0xFF80C0FF},
    {0xFFFFC4C0, 0xFFFFC0C4}, {0xFFFF9020, 0xFFFF9020}, {0xFFE0E0E0, 0xFF80C0FF},
};
constexpr ChannelColors OTHER_COLORS = {0xFFCCCCCC, 0xFFCCCCCC};

const ChannelColors& Colors(uint32_t channel) {
    return channel < std::size(COLORS) ? COLORS[channel] : OTHER_COLORS;
}

std::u16string Ascii(const char* text) {
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string Format(const char* format, uint32_t a, uint32_t b = 0) {
    // The longest format here gives 31 characters with two ten-digit numbers, so 64 leaves room. A
    // longer format would be cut short silently.
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return Ascii(text);
}

// One plain run through the word filter. False when the filter suppressed it.
bool Filtered(std::u16string* run, const GmChatLineContext& context) {
    // An empty run is accepted, unlike one the filter emptied. Otherwise a line that begins with a
    // reference would be suppressed.
    if (run->empty())
        return true;
    // Filtered in place: the filter writes within the terminated run and may end it early.
    run->push_back(0);
    if (context.filter)
        context.filter(run->data(), context.filterLevel);
    else
        ChatFilterCheck(run->data(), context.filterLevel);
    // Drops the added terminator and anything after an earlier zero: if the filter ends a run of
    // five characters after three, its size becomes 3.
    run->resize(std::char_traits<char16_t>::length(run->c_str()));
    return !run->empty();
}

// "<quote=N>" and the N characters of a filtered plain run.
bool AppendQuoted(std::u16string* out, std::u16string run, const GmChatLineContext& context) {
    // The filter comes before the count, because N must match what is left: "hello" gives
    // "<quote=5>hello", and an empty run gives "<quote=0>".
    if (!Filtered(&run, context))
        return false;
    *out += Format("<quote=%u>", uint32_t(run.size()));
    *out += run;
    return true;
}

bool Suppress(std::u16string* text) {
    // No half-built text may remain, so every suppressing path ends here.
    text->clear();
    return false;
}

uint32_t TemplateType(const GmChatLineContext& context, const std::u16string& code) {
    return context.templateType ? context.templateType(code.c_str())
                                : AccountCliTemplateCodeGetType(code.c_str());
}

// The next reference [name;code] at or after from: neither part empty.
bool FindReference(std::u16string_view body, size_t from, size_t* open, size_t* semicolon,
                   size_t* close) {
    for (size_t start = body.find(u'[', from); start != std::u16string_view::npos;
         start = body.find(u'[', start + 1)) {
        // The nearest semicolon and the nearest bracket after it decide: "[a [b;c]" gives the name
        // "a [b" and the code "c". With no semicolon left, no later "[" can succeed either.
        const size_t split = body.find(u';', start + 1);
        if (split == std::u16string_view::npos)
            return false;
        const size_t end = body.find(u']', split + 1);
        if (end == std::u16string_view::npos)
            return false;
        // "[;c]" and "[n;]" are passed over, and the search goes on at the next "[".
        if (split == start + 1 || end == split + 1)
            continue;
        *open = start;
        *semicolon = split;
        *close = end;
        return true;
    }
    return false;
}

} // namespace

uint32_t GmChatLineGetTextColor(uint32_t channel) {
    return Colors(channel).text;
}

uint32_t GmChatLineGetLinkColor(uint32_t channel) {
    return Colors(channel).link;
}

uint32_t GmChatLineGetSpacing(unsigned language) {
    // Scripts with tall marks need more room between lines.
    return language == 1 || language == 6 || language == 7 || language == 8 ? 6 : 2;
}

bool GmChatLineQuoteParagraphs(std::u16string* text, const GmChatLineContext& context) {
    const size_t quote = text->find(QUOTE);
    if (quote == std::u16string::npos)
        return true;
    std::u16string out = text->substr(0, quote);
    std::u16string_view body = std::u16string_view(*text).substr(quote + QUOTE.size());
    std::u16string rest(body);
    if (context.channel == GM_CHAT_CHANNEL_SYSTEM) {
        size_t less = rest.find(u'<');
        // "a<p>b<p>c" becomes "<quote=1>a<quote=1>b<quote>c". The loop ends at the first "<" that
        // does not open "<p>", and everything from the current paragraph on stays in rest.
        while (less != std::u16string::npos &&
               std::u16string_view(rest).substr(less + 1, PARAGRAPH.size()) == PARAGRAPH) {
            if (!AppendQuoted(&out, rest.substr(0, less), context))
                return Suppress(text);
            rest.erase(0, less + 1 + PARAGRAPH.size());
            less = rest.find(u'<');
        }
    }
    // The rest is not filtered yet. It goes back behind a bare mark, which the link step needs in
    // order to find and filter it.
    if (!rest.empty()) {
        out += QUOTE;
        out += rest;
    }
    *text = std::move(out);
    return true;
}

bool GmChatLineLinkTemplates(std::u16string* text, const GmChatLineContext& context,
                             std::vector<GmChatTemplateLink>* links) {
    links->clear();
    const size_t quote = text->find(QUOTE);
    if (quote == std::u16string::npos)
        return true;
    std::u16string out = text->substr(0, quote);
    const std::u16string body = text->substr(quote + QUOTE.size());
    const uint32_t textColor = GmChatLineGetTextColor(context.channel);
    const bool templates = context.channel != GM_CHAT_CHANNEL_NO_TEMPLATES_A &&
                           context.channel != GM_CHAT_CHANNEL_NO_TEMPLATES_B;
    uint32_t linkId = GM_CHAT_LINK_FIRST_TEMPLATE;
    size_t pos = 0, open = 0, semicolon = 0, close = 0;
    while (templates && FindReference(body, pos, &open, &semicolon, &close)) {
        // In "see [Fire;OQ]" open is 4 and semicolon 9, so the name is the four characters from 5
        // and the code starts at 10.
        GmChatTemplateLink link = {linkId, body.substr(semicolon + 1, close - semicolon - 1),
                                   body.substr(open + 1, semicolon - open - 1), 0};
        link.type = TemplateType(context, link.code);
        // Leaves before anything is appended and with pos unmoved, so the tail below takes in this
        // reference and the run before it.
        if (link.type >= ACCOUNT_TEMPLATE_TYPES)
            break; // not a template: the rest stays plain text
        if (!AppendQuoted(&out, body.substr(pos, open - pos), context) ||
            !Filtered(&link.name, context))
            return Suppress(text);
        const char16_t* disclaimer = context.disclaimers[link.type];
        // Three pieces share one id, so a click on the brackets, the disclaimer or the name
        // reaches the same link, while the name alone keeps the channel's text colour.
        out += Format("<a=%u color=@Quest>[", linkId);
        out += disclaimer ? disclaimer : u"";
        out += u"</a>";
        out += Format("<a=%u color=%u>", linkId, textColor);
        out += Format("<quote=%u>", uint32_t(link.name.size()));
        out += link.name;
        out += u"</a>";
        out += Format("<a=%u color=@Quest>]</a>", linkId);
        links->push_back(std::move(link));
        ++linkId;
        pos = close + 1;
    }
    // A body that ends with a reference has no tail, and no empty quote is added.
    if (pos < body.size() && !AppendQuoted(&out, body.substr(pos), context))
        return Suppress(text);
    *text = std::move(out);
    return true;
}

bool GmChatLineRework(std::u16string* text, const GmChatLineContext& context,
                      std::vector<GmChatTemplateLink>* links) {
    // Cleared here too, since a suppressed paragraph returns before the link step can do it.
    links->clear();
    return GmChatLineQuoteParagraphs(text, context) &&
           GmChatLineLinkTemplates(text, context, links);
}
