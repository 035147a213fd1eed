// Character names, guild names and guild tags per naming mode. One validator serves every
// mode from a table: what each character class may follow, which script the mode calls its
// own and which characters count twice. The copy in dst shows every fault as '#'.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"
#include "net/gamelib/gmapi.h"

namespace {

// Character classes of the validators.
constexpr uint32_t CLASS_OTHER = 0x001;
constexpr uint32_t CLASS_SPACE = 0x002;
constexpr uint32_t CLASS_LOWER = 0x004;
constexpr uint32_t CLASS_UPPER = 0x008;
constexpr uint32_t CLASS_DIGIT = 0x010;
constexpr uint32_t CLASS_HANGUL = 0x020;
constexpr uint32_t CLASS_IDEOGRAPH = 0x040;
constexpr uint32_t CLASS_KANA = 0x080;
constexpr uint32_t CLASS_MIDDLE_DOT = 0x100;
constexpr uint32_t CLASS_PROLONGED = 0x200;
constexpr uint32_t CLASS_MISPLACED = 0x400;
constexpr uint32_t ANYWHERE = 0x7FF;

constexpr char16_t MIDDLE_DOT = 0x30FB;
constexpr char16_t PROLONGED_MARK = 0x30FC;

struct ModeTable {
    uint32_t rules;
    unsigned nameMin, nameMax;
    unsigned guildMin, guildMax;
    uint32_t upperAfter; // with call flag bit 1; 0x3 otherwise
    uint32_t lowerAfter;
    uint8_t ideographBit;   // the mode's bit of the ideograph class table, 0 for none
    uint32_t requiredRules; // a validation without these is the program's mistake
};

constexpr ModeTable s_modes[NAME_MODES] = {
    {0x77, 4, 16, 4, 16, 0x4F, 0x4D, 0x40, NAME_RULE_FLAGS_CHS_FORCE},
    {0x77, 3, 16, 3, 16, 0x4F, 0x4D, 0x10, NAME_RULE_FLAGS_CHT_FORCE},
    {0x3B, 3, 19, 3, 31, 0x0F, 0x0D, 0x00, NAME_RULE_FLAGS_ENGLISH_FORCE},
    {0x77, 4, 16, 4, 16, 0xCF, 0xCD, 0x04, NAME_RULE_FLAGS_JPN_FORCE},
    {0x17, 3, 19, 3, 31, 0x2F, 0x3D, 0x00, NAME_RULE_FLAGS_KOR_FORCE},
};

constexpr uint32_t TAG_RULES = 0x73;
constexpr unsigned TAG_MIN = 2;
constexpr unsigned TAG_MAX = 4;
constexpr unsigned TAG_CALL_FLAGS = NAME_CALL_MID_WORD | NAME_CALL_NARROW;

constexpr unsigned s_modes0[] = {2};
constexpr unsigned s_modes1[] = {4, 2};
constexpr unsigned s_modes3[] = {1, 2};
constexpr unsigned s_modes4[] = {3, 2};
constexpr unsigned s_modes5[] = {0, 2};
constexpr unsigned NAME_TERRITORIES = 7;

struct CharInfo {
    uint32_t cls;
    uint32_t allowedAfter; // 0: always '#'
    bool wide;
};

bool Spaced(unsigned mode) {
    return mode == 2 || mode == 4;
}

CharInfo Classify(unsigned mode, char16_t c, uint32_t rules, unsigned callFlags) {
    const ModeTable& table = s_modes[mode];
    if (c == u' ') {
        const bool allowed = Spaced(mode) && !(rules & NAME_RULE_FLAG_NO_SPACES);
        return {CLASS_SPACE, allowed ? ANYWHERE & ~CLASS_SPACE : 0, false};
    }
    if (c >= u'a' && c <= u'z')
        return {CLASS_LOWER, table.lowerAfter, false};
    if (c >= u'A' && c <= u'Z')
        return {CLASS_UPPER, (callFlags & NAME_CALL_MID_WORD) ? table.upperAfter : 0x3, false};
    if (c >= u'0' && c <= u'9') {
        const bool allowed = mode == 4 && !(rules & NAME_RULE_FLAG_NO_DIGITS);
        return {CLASS_DIGIT, allowed ? ANYWHERE : 0, false};
    }
    if (mode == 4 && c >= 0xAC00 && c <= 0xD7A3)
        return {CLASS_HANGUL, ANYWHERE, false};
    if (table.ideographBit && c >= 0x4E00 && c <= 0x9FA5) {
        if (CharCjkFlags(c) & table.ideographBit)
            return {CLASS_IDEOGRAPH, ANYWHERE, true};
        return {CLASS_OTHER, 0, false};
    }
    if (mode == 3) {
        if ((c >= 0x3041 && c <= 0x3094) || (c >= 0x30A1 && c <= 0x30FA))
            return {CLASS_KANA, ANYWHERE, true};
        if (c == MIDDLE_DOT)
            return {CLASS_MIDDLE_DOT, 0xFC, true};
        if (c == PROLONGED_MARK)
            return {CLASS_PROLONGED, CLASS_IDEOGRAPH | CLASS_KANA, true};
    }
    return {CLASS_OTHER, 0, false};
}

// The flags the finished text earns; n characters, length weighted.
uint32_t EndRules(unsigned mode, char16_t* dst, const char16_t* src, unsigned n, unsigned length,
                  uint32_t classes, uint32_t rules, unsigned minChars, unsigned maxChars,
                  unsigned callFlags) {
    uint32_t failed = 0;
    if (length < minChars)
        failed |= NAME_RULE_FLAG_MINIMUM_CHARS;
    if (!n)
        return failed | (mode == 2 ? NAME_RULE_FLAG_SPACE : NAME_RULE_FLAG_NATIVE_CHARS);
    if (length > maxChars)
        failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
    if (classes & (CLASS_OTHER | CLASS_MISPLACED))
        failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
    if ((classes & CLASS_DIGIT) && (mode != 4 || (rules & NAME_RULE_FLAG_NO_DIGITS)))
        failed |= NAME_RULE_FLAG_NO_DIGITS;
    if (!Spaced(mode) || (rules & NAME_RULE_FLAG_NO_SPACES)) {
        if (classes & CLASS_SPACE)
            failed |= NAME_RULE_FLAG_NO_SPACES;
    } else if (src[n - 1] == u' ') {
        dst[n - 1] = u'#';
        failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
    }
    if (mode == 3 && src[n - 1] == MIDDLE_DOT) {
        dst[n - 1] = u'#';
        failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
    }
    if (mode == 2 && !(rules & NAME_RULE_FLAG_NO_SPACES) && !(classes & CLASS_SPACE) &&
        !(callFlags & NAME_CALL_SINGLE_WORD))
        failed |= NAME_RULE_FLAG_SPACE;
    if (rules & NAME_RULE_FLAG_NATIVE_CHARS) {
        const uint32_t native = mode == 3   ? (CLASS_IDEOGRAPH | CLASS_KANA)
                                : mode == 4 ? CLASS_HANGUL
                                : mode == 2 ? ANYWHERE
                                            : CLASS_IDEOGRAPH;
        if (!(classes & native))
            failed |= NAME_RULE_FLAG_NATIVE_CHARS;
    }
    return failed;
}

// Cuts an over-long copy and marks what lies beyond the maximum.
void MarkOverflow(unsigned mode, char16_t* dst, const char16_t* src, unsigned n, unsigned dstChars,
                  unsigned maxChars, uint32_t rules, unsigned callFlags) {
    const unsigned end = n < dstChars - 1 ? n : dstChars - 1;
    dst[end] = 0;
    if (Spaced(mode)) {
        for (unsigned i = maxChars; i < end; ++i)
            dst[i] = u'#';
        return;
    }
    unsigned length = 0;
    for (unsigned i = 0; i < end; ++i)
        length += Classify(mode, src[i], rules, callFlags).wide && !(callFlags & NAME_CALL_NARROW)
                      ? 2
                      : 1;
    for (unsigned i = end; i-- > 0 && length > maxChars;) {
        length -= Classify(mode, src[i], rules, callFlags).wide && !(callFlags & NAME_CALL_NARROW)
                      ? 2
                      : 1;
        dst[i] = u'#';
    }
}

const ModeTable& Mode(unsigned mode) {
    ASSERTMSG(mode < NAME_MODES, "(unsigned)nameMode < NAME_MODES");
    return s_modes[mode];
}

} // namespace

void GmNameValidateMode(char16_t* dst, const char16_t* src, unsigned dstChars, unsigned mode,
                        uint32_t rules, unsigned minChars, unsigned maxChars, unsigned callFlags,
                        uint32_t* failedOut, unsigned* vacantOut) {
    ASSERT(dst);
    ASSERT(src);
    ASSERTMSG(dstChars, "cchMaxDst");
    ASSERTMSG(failedOut, "failedRuleFlags");
    ASSERTMSG(vacantOut, "vacantEnglishCount");
    const ModeTable& table = Mode(mode);
    ASSERT((rules & table.requiredRules) == table.requiredRules);
    ASSERTMSG(1 < dstChars, "1 < maxDstChars");
    ASSERTMSG(1 < maxChars, "1 < maxValidChars");

    unsigned vacant = maxChars;
    uint32_t classes = 0;
    uint32_t previous = (callFlags & NAME_CALL_MID_WORD) ? CLASS_OTHER : CLASS_SPACE;
    unsigned wide = 0;
    unsigned n = 0;
    bool ended = false;
    for (; n < dstChars; ++n) {
        dst[n] = src[n];
        if (!src[n]) {
            ended = true;
            break;
        }
        CharInfo info = Classify(mode, src[n], rules, callFlags);
        if (!info.allowedAfter) {
            dst[n] = u'#';
        } else if (!(previous & info.allowedAfter)) {
            dst[n] = u'#';
            info.cls |= CLASS_MISPLACED;
        }
        const bool countsTwice = info.wide && !(callFlags & NAME_CALL_NARROW);
        vacant = vacant > (countsTwice ? 2u : 1u) ? vacant - (countsTwice ? 2 : 1) : 0;
        wide += countsTwice;
        classes |= info.cls;
        // In mode 2 a digit leaves the next character as if after another character.
        previous = (mode == 2 && (info.cls & CLASS_DIGIT)) ? CLASS_OTHER : info.cls;
    }

    uint32_t failed =
        EndRules(mode, dst, src, n, n + wide, classes, rules, minChars, maxChars, callFlags);
    if (!ended)
        failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
    if (failed & NAME_RULE_FLAG_MAXIMUM_CHARS)
        MarkOverflow(mode, dst, src, n, dstChars, maxChars, rules, callFlags);
    *failedOut = failed;
    *vacantOut = vacant;
}

const unsigned* GmNameGetModes(unsigned territory, unsigned* countOut) {
    ASSERT(countOut);
    static const struct {
        const unsigned* modes;
        unsigned count;
    } s_territories[NAME_TERRITORIES] = {{s_modes0, 1}, {s_modes1, 2}, {s_modes0, 1}, {s_modes3, 2},
                                         {s_modes4, 2}, {s_modes5, 2}, {s_modes5, 2}};
    const unsigned index = territory < NAME_TERRITORIES ? territory : 0;
    *countOut = s_territories[index].count;
    return s_territories[index].modes;
}

const unsigned* GmTagGetModes(unsigned territory, unsigned* countOut) {
    const unsigned* modes = GmNameGetModes(territory, countOut);
    *countOut = 1;
    return modes;
}

uint32_t GmNameGetRules(unsigned mode) {
    return mode < NAME_MODES ? s_modes[mode].rules : 0;
}

uint32_t GmTagGetRules(unsigned) {
    return TAG_RULES;
}

namespace {

void Limits(unsigned mode, unsigned* minOut, unsigned* maxOut, unsigned minChars,
            unsigned maxChars) {
    ASSERTMSG(minOut, "cchMin");
    ASSERTMSG(maxOut, "cchMax");
    const bool known = mode < NAME_MODES;
    *minOut = known ? minChars : 0;
    *maxOut = known ? maxChars : 0;
}

} // namespace

void GmNameGetLength(unsigned mode, unsigned* minOut, unsigned* maxOut) {
    const unsigned index = mode < NAME_MODES ? mode : 0;
    Limits(mode, minOut, maxOut, s_modes[index].nameMin, s_modes[index].nameMax);
}

void GmGuildNameGetLength(unsigned mode, unsigned* minOut, unsigned* maxOut) {
    const unsigned index = mode < NAME_MODES ? mode : 0;
    Limits(mode, minOut, maxOut, s_modes[index].guildMin, s_modes[index].guildMax);
}

void GmTagGetLength(unsigned mode, unsigned* minOut, unsigned* maxOut) {
    Limits(mode, minOut, maxOut, TAG_MIN, TAG_MAX);
}

void GmNameValidate(char16_t* dst, const char16_t* src, unsigned dstChars, unsigned mode,
                    uint32_t* failedOut, unsigned* vacantOut) {
    const ModeTable& table = Mode(mode);
    GmNameValidateMode(dst, src, dstChars, mode, table.rules, table.nameMin, table.nameMax, 0,
                       failedOut, vacantOut);
}

void GmGuildNameValidate(char16_t* dst, const char16_t* src, unsigned dstChars, unsigned mode,
                         uint32_t* failedOut, unsigned* vacantOut) {
    const ModeTable& table = Mode(mode);
    GmNameValidateMode(dst, src, dstChars, mode, table.rules, table.guildMin, table.guildMax, 0,
                       failedOut, vacantOut);
}

void GmTagValidate(char16_t* dst, const char16_t* src, unsigned dstChars, unsigned mode,
                   uint32_t* failedOut, unsigned* vacantOut) {
    GmNameValidateMode(dst, src, dstChars, mode, TAG_RULES, TAG_MIN, TAG_MAX, TAG_CALL_FLAGS,
                       failedOut, vacantOut);
}

unsigned GmNameNormalize(char16_t* name) {
    ASSERT(name);
    unsigned out = 0;
    unsigned letters = 0;
    bool inWord = false;
    for (unsigned i = 0; name[i]; ++i) {
        const char16_t c = name[i];
        if (c == u' ' || (c >= 9 && c <= 13)) {
            inWord = false;
            continue;
        }
        if (!inWord && out)
            name[out++] = u' ';
        name[out++] = inWord ? CharLowerAscii(c) : CharUpperAscii(c);
        inWord = true;
        ++letters;
    }
    name[out] = 0;
    return letters < 2 ? GM_RESULT_INCOMPLETE : 0;
}
