// The chat log's lines: channel colours and spacing, and the two passes that rework a decoded
// line before it is shown. Everything after the first "<quote>" of a decoded line is other
// players' text: the passes turn it into counted quotes ("<quote=N>" followed by N plain
// characters) and links, so that it can never read as markup. The word filter runs over
// those plain runs before they are wrapped, never over the markup around them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hv/account/accttemplate.h"

// A reference [name;code] of a line turned into a link.
struct GmChatTemplateLink {
    uint32_t linkId;
    std::u16string code;
    std::u16string name;
    uint32_t type; // ACCOUNT_TEMPLATE_TYPE_SKILL or _EQUIP
};

// What the passes read beside the text.
struct GmChatLineContext {
    uint32_t channel;
    unsigned filterLevel;
    const char16_t* disclaimers[ACCOUNT_TEMPLATE_TYPES];  // decoded; null: not arrived yet
    uint32_t (*templateType)(const char16_t* code);       // null: the account client's
    void (*filter)(char16_t* text, unsigned filterLevel); // null: the chat word filter
};

constexpr uint32_t GM_CHAT_LINK_SENDER = 1;
constexpr uint32_t GM_CHAT_LINK_FIRST_TEMPLATE = 2;
constexpr uint32_t GM_CHAT_CHANNEL_SYSTEM = 11; // paragraphs marked "<p>" become quotes
constexpr uint32_t GM_CHAT_CHANNEL_NO_TEMPLATES_A = 3;
constexpr uint32_t GM_CHAT_CHANNEL_NO_TEMPLATES_B = 12;

// clang-format off
uint32_t GmChatLineGetTextColor(uint32_t channel);  // ARGB
uint32_t GmChatLineGetLinkColor(uint32_t channel);  // ARGB
uint32_t GmChatLineGetSpacing(unsigned language);   // the upper inset of a line
// Pass 1: paragraphs of a system line become quotes; the body is quoted. False: the filter
// suppressed the line (the text is emptied).
bool     GmChatLineQuoteParagraphs(std::u16string* text, const GmChatLineContext& context);
// Pass 2: references become template links (ids from 2), the rest a counted quote; false when
// the filter suppressed the line (the text is emptied).
bool     GmChatLineLinkTemplates(std::u16string* text, const GmChatLineContext& context,
                                 std::vector<GmChatTemplateLink>* links);
// Both passes, as the log runs them on a decoded line.
bool     GmChatLineRework(std::u16string* text, const GmChatLineContext& context,
                          std::vector<GmChatTemplateLink>* links);
// clang-format on
