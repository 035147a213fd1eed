#include "hv/param/param.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/oscmd.h"
#include "base/rtl/str.h"

#include <atomic>

namespace {

constexpr uint32_t FLAG = CMD_TYPE_BOOL;
constexpr uint32_t STRING = CMD_TYPE_STRING;
constexpr uint32_t VALUE = CMD_TYPE_UNSIGNED;

const CmdArgDef s_table[] = {
    {STRING, u"authsrv", PARAM_STRING_AUTHSRV},
    {FLAG, u"bmp", PARAM_FLAG_BMP},
    {STRING, u"character", PARAM_STRING_CHARACTER},
    {FLAG, u"diag", PARAM_FLAG_DIAG},
    {FLAG, u"dsound", PARAM_FLAG_DSOUND},
    {STRING, u"email", PARAM_STRING_EMAIL},
    {FLAG, u"exit", PARAM_FLAG_EXIT},
    {VALUE, u"fps", PARAM_VALUE_FPS},
    {FLAG, u"fqdn", PARAM_FLAG_FQDN},
    {FLAG, u"lodfull", PARAM_FLAG_LODFULL},
    {FLAG, u"image", PARAM_FLAG_IMAGE},
    {STRING, u"map", PARAM_STRING_MAP},
    {FLAG, u"mce", PARAM_FLAG_MCE},
    {FLAG, u"mute", PARAM_FLAG_MUTE},
    {FLAG, u"oldfov", PARAM_FLAG_OLDFOV},
    {STRING, u"password", PARAM_STRING_PASSWORD},
    {FLAG, u"perf", PARAM_FLAG_PERF},
    {VALUE, u"port", PARAM_VALUE_PORT},
    {STRING, u"portal", PARAM_STRING_PORTAL},
    {STRING, u"portaldll", PARAM_STRING_PORTALDLL},
    {FLAG, u"prefresetlocal", PARAM_FLAG_PREFRESETLOCAL},
    {FLAG, u"repair", PARAM_FLAG_REPAIR},
    {FLAG, u"resetmap", PARAM_FLAG_RESETMAP},
    {FLAG, u"nofqdn", PARAM_FLAG_NOFQDN},
    {FLAG, u"noshaders", PARAM_FLAG_NOSHADERS},
    {FLAG, u"nosound", PARAM_FLAG_NOSOUND},
    {FLAG, u"noui", PARAM_FLAG_NOUI},
    {FLAG, u"sndasio", PARAM_FLAG_SNDASIO},
    {FLAG, u"sndfastbuf", PARAM_FLAG_SNDFASTBUF},
    {FLAG, u"sndwinmm", PARAM_FLAG_SNDWINMM},
    {FLAG, u"uninstall", PARAM_FLAG_UNINSTALL},
    {FLAG, u"update", PARAM_FLAG_UPDATE},
    {FLAG, u"windowed", PARAM_FLAG_WINDOWED},
};
static_assert(sizeof(s_table) / sizeof(s_table[0]) == 33);

// Read by every thread; the network start sets a flag on the game thread.
std::atomic<uint32_t> s_flags[PARAM_FLAG_COUNT];
char16_t s_strings[PARAM_STRING_COUNT][PARAM_STRING_CHARS];
std::atomic<uint32_t> s_values[PARAM_VALUE_COUNT];
std::atomic<bool> s_initialized;

// Bounded copy that never leaves half of a surrogate pair at the cut.
void CopyString(char16_t* dst, const char16_t* src) {
    StrCopy(dst, src, PARAM_STRING_CHARS);
    const unsigned last = PARAM_STRING_CHARS - 2;
    if (StrLen(dst) == last + 1 && dst[last] >= 0xD800 && dst[last] <= 0xDBFF)
        dst[last] = 0;
}

// Bare arguments and unknown switches are ignored, so one stray word never hides the
// switches after it.
bool IgnoreExtra(const char16_t*, void*) {
    return true;
}

} // namespace

void ParamParse(const char16_t* text) {
    HCmdParser parser = CmdParserCreate(s_table, sizeof(s_table) / sizeof(s_table[0]));
    ASSERTMSG(parser, "parser");
    CmdParse(parser, IgnoreExtra, nullptr, text, nullptr);
    for (const CmdArgDef& row : s_table) {
        const CmdArgDef* ptr = &row;
        const uintptr_t word = CmdGetValue(parser, ptr->id);
        switch (ptr->flags & CMD_TYPE_MASK) {
        case FLAG:
            ASSERTMSG(ptr->id - PARAM_FLAG_FIRST < PARAM_FLAG_COUNT,
                      "ptr->id - PARAM_FLAG_FIRST < arrsize(s_flags)");
            s_flags[ptr->id - PARAM_FLAG_FIRST] = uint32_t(word);
            break;
        case STRING:
            ASSERTMSG(ptr->id - PARAM_STRING_FIRST < PARAM_STRING_COUNT,
                      "ptr->id - PARAM_STRING_FIRST < arrsize(s_strings)");
            CopyString(s_strings[ptr->id - PARAM_STRING_FIRST],
                       reinterpret_cast<const char16_t*>(word));
            break;
        case VALUE:
            ASSERTMSG(ptr->id - PARAM_VALUE_FIRST < PARAM_VALUE_COUNT,
                      "ptr->id - PARAM_VALUE_FIRST < arrsize(s_values)");
            s_values[ptr->id - PARAM_VALUE_FIRST] = uint32_t(word);
            break;
        default:
            FATAL("No valid case for switch variable 'ptr->flags & CMD_TYPE_MASK'");
        }
    }
    HandleClose(parser);
}

void ParamInitialize() {
    if (s_initialized.exchange(true))
        return;
    ParamParse(nullptr);
}

uint32_t ParamGetFlag(unsigned id) {
    ASSERTMSG(id - PARAM_FLAG_FIRST < PARAM_FLAG_COUNT,
              "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    return s_flags[id - PARAM_FLAG_FIRST];
}

const char16_t* ParamGetString(unsigned id) {
    ASSERTMSG(id - PARAM_STRING_FIRST < PARAM_STRING_COUNT,
              "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    return s_strings[id - PARAM_STRING_FIRST];
}

uint32_t ParamGetValue(unsigned id) {
    ASSERTMSG(id - PARAM_VALUE_FIRST < PARAM_VALUE_COUNT,
              "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
    return s_values[id - PARAM_VALUE_FIRST];
}

bool ParamSetFlag(unsigned id, uint32_t value) {
    ASSERTMSG(id - PARAM_FLAG_FIRST < PARAM_FLAG_COUNT,
              "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    s_flags[id - PARAM_FLAG_FIRST] = value;
    return true;
}

bool ParamSetString(unsigned id, const char16_t* text) {
    ASSERTMSG(id - PARAM_STRING_FIRST < PARAM_STRING_COUNT,
              "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    ASSERTMSG(text, "text");
    CopyString(s_strings[id - PARAM_STRING_FIRST], text);
    return true;
}
