// E-mail addresses and chat text. The e-mail rule is a small pattern ("*@*.*", or "*@*")
// over a narrow character set; the chat rule admits per territory the scripts of its
// players.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"
#include "net/gamelib/gmapi.h"

namespace {

constexpr int SCRIPT_IDEOGRAPH = 11;
constexpr unsigned CHAT_TERRITORIES = 8;

struct ChatMask {
    uint32_t scripts;
    uint32_t ideographs;
};

constexpr ChatMask s_chatMasks[CHAT_TERRITORIES] = {
    {0x1E, 0},      {0x17C76, 0x3},  {0x1E, 0},       {0x16A76, 0x10},
    {0x1E9FE, 0xC}, {0x16856, 0xC0}, {0x16856, 0xC0}, {0, 0}, // 7 admits everything
};

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The script class of a character, with the last one looked up kept per thread.
int ScriptOf(char16_t c) {
    thread_local char16_t s_lastChar = 0;
    thread_local int s_lastClass = CharGetRange(0);
    if (c != s_lastChar) {
        s_lastChar = c;
        s_lastClass = CharGetRange(c);
    }
    return s_lastClass;
}

} // namespace

int GmEmailCharIsValid(char16_t ch, unsigned flags) {
    if ((ch >= u'a' && ch <= u'z') || IsDigit(ch))
        return 1;
    switch (ch) {
    case u'+':
    case u'-':
    case u'.':
    case u'@':
    case u'_':
        return 1;
    case u';':
    case u'\\':
        return (flags & EMAIL_FLAG_BACKSLASH) ? 1 : 0;
    default:
        return 0;
    }
}

unsigned GmNameValidateEmail(char16_t* dst, const char16_t* src, unsigned dstChars,
                             unsigned flags) {
    ASSERT(dst && src);
    ASSERTMSG(dstChars, "cchMaxDst");
    const unsigned separators = (flags & EMAIL_FLAG_NO_DOMAIN_DOT) ? 1 : 2;
    const char16_t pattern[2] = {u'@', u'.'};
    unsigned matched = 0;
    unsigned result = 0;
    char16_t previous = 0;
    for (unsigned i = 0; i < dstChars; ++i) {
        const char16_t original = src[i];
        dst[i] = original;
        if (!original)
            return matched < separators ? GM_RESULT_INCOMPLETE : result;
        const char16_t c = ((flags & EMAIL_FLAG_BACKSLASH) && original == u'\\') ? u'@' : original;
        bool bad = !GmEmailCharIsValid(original, flags);
        if (matched < separators && c == pattern[matched]) {
            ++matched;
            if (!i)
                result = GM_RESULT_INCOMPLETE;
        } else if (c == u'@') {
            bad = true; // an at sign the pattern does not expect here
        }
        if (!src[i + 1] && !IsDigit(c) && !CharIsLetter(c))
            bad = true;
        if (c == u'+' && matched)
            bad = true;
        if ((c == u'.' || c == u'@') && (previous == u'.' || previous == u'@'))
            bad = true;
        if (bad) {
            dst[i] = u'#';
            result = GM_RESULT_BAD_CHAR;
        }
        previous = c;
    }
    dst[dstChars - 1] = 0;
    return GM_RESULT_TOO_LONG;
}

unsigned GmChatTextValidate(char16_t* dst, const char16_t* src, unsigned dstChars,
                            unsigned territory, int unrestricted, uint32_t* failureFlags) {
    ASSERT(dst && src && failureFlags && dstChars);
    const unsigned index = unrestricted                   ? CHAT_TERRITORIES - 1
                           : territory < CHAT_TERRITORIES ? territory
                                                          : 0;
    const ChatMask& mask = s_chatMasks[index];
    const bool admitAll = index == CHAT_TERRITORIES - 1;
    uint32_t failed = 0;
    unsigned i = 0;
    for (; i < dstChars && src[i]; ++i) {
        const char16_t c = src[i];
        dst[i] = c;
        const int script = ScriptOf(c);
        if (script <= 0) {
            dst[i] = u'#';
            failed |= CHAT_FAIL_INVALID;
        } else if (!admitAll && (script == SCRIPT_IDEOGRAPH ? !(CharCjkFlags(c) & mask.ideographs)
                                                            : !(mask.scripts & (1u << script)))) {
            dst[i] = u'#';
            failed |= CHAT_FAIL_TERRITORY;
        }
    }
    if (i == dstChars) {
        dst[dstChars - 1] = 0;
        failed |= CHAT_FAIL_TOO_LONG;
    } else {
        dst[i] = 0;
    }
    *failureFlags = failed;
    return failed ? GM_RESULT_CHAT_FAILED : 0;
}
