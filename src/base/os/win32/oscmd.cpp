#include "base/os/win32/oscmd.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "platform/os/oscmdline.h"
#include "platform/os/osfile.h"

#include <cstring>

namespace {

constexpr char16_t TOKEN_SEPARATORS[] = u" \"\t\r\n\x1A";
constexpr char16_t SWITCH_SEPARATORS[] = u" \"\t\r\n\x1A-/=:+";
constexpr char16_t s_empty[] = u"";
constexpr unsigned FLOAT_TEXT_CHARS = 128;

struct CmdArg {
    uint32_t flags;
    const char16_t* name;
    uint32_t id;
    uintptr_t value;
    char16_t* owned; // the parser's copy of the last string value
    unsigned nameLength;
    bool seen;
};

class CCmdParser : public CHandleObject {
public:
    ~CCmdParser() override {
        for (CmdArg& arg : m_args)
            MemFree(arg.owned);
    }

    TArray<CmdArg> m_args;
    TArray<int> m_idIndex;         // id -> index; ids beyond it are searched
    TArray<unsigned> m_positional; // required ones first, then optional ones
    unsigned m_required = 0;
};

struct FileId {
    uint64_t device;
    uint64_t inode;
};

struct ParseState {
    CmdExtraArgProc extraProc;
    CmdErrorProc errorProc;
    void* user;
    int pending; // switch waiting for its value, or -1
    unsigned positionalFilled;
    unsigned fileDepth;
    unsigned filesRead;               // response files opened by this parse, at every depth
    uint64_t bytesRead;               // and their sizes
    bool overBudget;                  // the parse read as much as one parse may
    FileId files[CMD_FILE_MAX_DEPTH]; // response files being parsed, outermost first
};

uint32_t Kind(const CmdArg& arg) {
    return arg.flags & CMD_KIND_MASK;
}
uint32_t Type(const CmdArg& arg) {
    return arg.flags & CMD_TYPE_MASK;
}

bool IsSwitchSeparator(char16_t c) {
    for (const char16_t* s = SWITCH_SEPARATORS; *s; ++s) {
        if (*s == c)
            return true;
    }
    return false;
}

bool SameChars(const char16_t* a, const char16_t* b, unsigned chars, bool caseSensitive) {
    for (unsigned i = 0; i < chars; ++i) {
        char16_t x = a[i], y = b[i];
        if (!caseSensitive) {
            x = CharLowerAscii(x);
            y = CharLowerAscii(y);
        }
        if (x != y)
            return false;
    }
    return true;
}

void Report(ParseState* state, unsigned code, const char16_t* text1, const char16_t* text2) {
    const char16_t* format = nullptr;
    switch (code) {
    case CMD_ERROR_INVALID_ARG:
        format = u"Invalid argument: %s";
        break;
    case CMD_ERROR_INVALID_FILE:
        format = u"Invalid file: %s";
        break;
    case CMD_ERROR_INVALID_VALUE:
        format = u"Argument %s invalid value: %s";
        break;
    case CMD_ERROR_TOO_FEW:
        format = u"Too few arguments";
        break;
    case CMD_ERROR_TOO_MANY:
        format = u"Too many arguments: %s";
        break;
    case CMD_ERROR_FILES_TOO_LARGE:
        format = u"Response files exceed their limit at: %s";
        break;
    default:
        FATAL("No valid case for switch variable 'errorCode'");
    }
    if (!state->errorProc)
        return;
    if (!text1)
        text1 = s_empty;
    if (!text2)
        text2 = s_empty;
    const unsigned chars = StrLen(text1) + StrLen(text2) + 256;
    char16_t* message = static_cast<char16_t*>(MEMALLOC(chars * sizeof(char16_t), 0));
    StrPrintf(message, chars, format, text1, text2);
    state->errorProc(message, code, text1, text2, state->user);
    MemFree(message);
}

// Value text of a float as 8-bit text for the C library; chars beyond the copy are left over.
float ToFloat(const char16_t* text, const char16_t** end) {
    char narrow[FLOAT_TEXT_CHARS];
    unsigned n = 0;
    for (; text[n] && text[n] < 0x80 && n + 1 < FLOAT_TEXT_CHARS; ++n)
        narrow[n] = char(text[n]);
    narrow[n] = 0;
    const char* stop;
    const float value = StrToFloatA(narrow, &stop);
    *end = text + (stop - narrow);
    return value;
}

void SetValue(CCmdParser* parser, ParseState* state, unsigned index, const char16_t* text) {
    CmdArg& arg = parser->m_args[index];
    arg.seen = true;
    const char16_t* end = text;
    switch (Type(arg)) {
    case CMD_TYPE_BOOL:
        if (!text[0]) {
            arg.value = (arg.flags & CMD_FLAG_DEFAULT_TRUE) ? 0 : 1;
        } else if (text[0] == u'+' && !text[1]) {
            arg.value = 1;
        } else if (text[0] == u'-' && !text[1]) {
            arg.value = 0;
        } else {
            Report(state, CMD_ERROR_INVALID_VALUE, arg.name, text);
        }
        return;
    case CMD_TYPE_FLOAT: {
        const float value = ToFloat(text, &end);
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        arg.value = bits;
        break;
    }
    case CMD_TYPE_INT:
        arg.value = uint32_t(StrToInt(text, &end, 0));
        break;
    case CMD_TYPE_UNSIGNED:
        arg.value = StrToUnsigned(text, &end, 0);
        break;
    case CMD_TYPE_STRING:
        MemFree(arg.owned);
        arg.owned = StrDup(text);
        arg.value = reinterpret_cast<uintptr_t>(arg.owned);
        return;
    default:
        FATAL("No valid case for switch variable 'argType'");
    }
    if (*end)
        Report(state, CMD_ERROR_INVALID_VALUE, arg.name, text);
}

struct SwitchMatch {
    unsigned index;
    unsigned chars; // name chars consumed from the text
};

// Longest named switch whose name (after the part shared with the previous switch of this
// token) begins text; a shorter shared part is tried when none matches, down to none.
bool FindSwitch(const CCmdParser* parser, const char16_t* text, unsigned textChars, int previous,
                SwitchMatch* match) {
    const CmdArg* prev = previous >= 0 ? &parser->m_args[unsigned(previous)] : nullptr;
    for (unsigned shared = prev ? prev->nameLength : 0;; --shared) {
        bool found = false;
        for (unsigned k = 0; k < parser->m_args.Count(); ++k) {
            const CmdArg& arg = parser->m_args[k];
            if (Kind(arg) != CMD_KIND_SWITCH || arg.nameLength <= shared)
                continue;
            const bool caseSensitive = (arg.flags & CMD_FLAG_CASE_SENSITIVE) != 0;
            const unsigned rest = arg.nameLength - shared;
            if (rest > textChars ||
                (shared && !SameChars(arg.name, prev->name, shared, caseSensitive)) ||
                !SameChars(arg.name + shared, text, rest, caseSensitive))
                continue;
            if (rest == textChars) {
                *match = {k, rest};
                return true;
            }
            if (!found || rest > match->chars) {
                *match = {k, rest};
                found = true;
            }
        }
        if (found)
            return true;
        if (!shared)
            return false;
    }
}

// Text after the leading - or /; false (code 0 reported) when a name matches no switch.
bool ParseSwitch(CCmdParser* parser, ParseState* state, const char16_t* text) {
    const char16_t* cursor = text;
    for (;;) {
        while (*cursor && IsSwitchSeparator(*cursor))
            ++cursor;
        if (!*cursor)
            return true;
        const char16_t* nameEnd = cursor;
        while (*nameEnd && !IsSwitchSeparator(*nameEnd))
            ++nameEnd;

        SwitchMatch match;
        if (!FindSwitch(parser, cursor, unsigned(nameEnd - cursor), -1, &match)) {
            Report(state, CMD_ERROR_INVALID_ARG, cursor, nullptr);
            return false;
        }
        cursor += match.chars;
        // Booleans may share a name: -ab sets a and b.
        while (Type(parser->m_args[match.index]) == CMD_TYPE_BOOL && cursor < nameEnd) {
            SetValue(parser, state, match.index, s_empty);
            const int previous = int(match.index);
            if (!FindSwitch(parser, cursor, unsigned(nameEnd - cursor), previous, &match)) {
                Report(state, CMD_ERROR_INVALID_ARG, cursor, nullptr);
                return false;
            }
            cursor += match.chars;
        }

        const unsigned index = match.index;
        if (*cursor == u'=' || *cursor == u':') {
            SetValue(parser, state, index, cursor + 1);
            return true;
        }
        if (Type(parser->m_args[index]) != CMD_TYPE_BOOL) {
            if (*cursor)
                SetValue(parser, state, index, cursor);
            else
                state->pending = int(index);
            return true;
        }
        if (*cursor == u'+' || *cursor == u'-') {
            SetValue(parser, state, index, *cursor == u'+' ? u"+" : u"-");
            ++cursor;
        } else {
            SetValue(parser, state, index, s_empty);
        }
    }
}

bool ParseText(CCmdParser* parser, ParseState* state, const char16_t* text);

// Reads a whole response file: the UTF-16 byte-order mark, then little-endian text. False
// (nothing allocated) for a file that is missing, too large, without the mark, or already
// being parsed further out.
bool ReadResponseFile(ParseState* state, const char16_t* name, char16_t** text) {
    // A name the system could not hold is refused, never cut to another file's name.
    char host[MAX_PATH * 4];
    if (!name[0] || StrLen(name) >= MAX_PATH || !OsPathToPosix(host, sizeof(host), name))
        return false;
    OsFileInfo info;
    const int file = OsFileOpenRead(host, &info);
    if (file < 0)
        return false;
    for (unsigned i = 0; i < state->fileDepth; ++i) {
        if (state->files[i].device == info.device && state->files[i].inode == info.inode) {
            OsFileClose(file);
            LogMsg(2, u"Response file includes itself: %s", name);
            return false;
        }
    }
    if (state->fileDepth >= CMD_FILE_MAX_DEPTH) {
        OsFileClose(file);
        LogMsg(2, u"Response files nested too deep: %s", name);
        return false;
    }
    if (info.size < 2 || info.size > CMD_FILE_MAX_BYTES) {
        OsFileClose(file);
        return false;
    }
    if (state->filesRead >= CMD_FILES_MAX_READS ||
        info.size > CMD_FILES_MAX_TOTAL_BYTES - state->bytesRead) {
        OsFileClose(file);
        LogMsg(2, u"Response files exceed their limit of %u files and %u bytes: %s",
               CMD_FILES_MAX_READS, unsigned(CMD_FILES_MAX_TOTAL_BYTES), name);
        state->overBudget = true;
        return false;
    }
    ++state->filesRead;
    state->bytesRead += info.size;
    const size_t bytes = size_t(info.size);
    uint8_t* raw = static_cast<uint8_t*>(MEMALLOC(bytes, 0));
    const bool read = OsFileReadAll(file, raw, bytes);
    OsFileClose(file);
    if (!read || LoadU16(raw) != 0xFEFF) {
        MemFree(raw);
        return false;
    }
    const size_t chars = (bytes - 2) / 2;
    char16_t* out = static_cast<char16_t*>(MEMALLOC((chars + 1) * sizeof(char16_t), 0));
    for (size_t i = 0; i < chars; ++i)
        out[i] = char16_t(LoadU16(raw + 2 + 2 * i));
    out[chars] = 0;
    MemFree(raw);
    state->files[state->fileDepth++] = {info.device, info.inode};
    *text = out;
    return true;
}

bool ParseFile(CCmdParser* parser, ParseState* state, const char16_t* name) {
    char16_t* text = nullptr;
    if (!ReadResponseFile(state, name, &text)) {
        Report(state, state->overBudget ? CMD_ERROR_FILES_TOO_LARGE : CMD_ERROR_INVALID_FILE, name,
               nullptr);
        return false;
    }
    const bool ok = ParseText(parser, state, text);
    --state->fileDepth;
    MemFree(text);
    return ok;
}

bool ParsePositional(CCmdParser* parser, ParseState* state, const char16_t* token) {
    if (state->positionalFilled < parser->m_positional.Count()) {
        SetValue(parser, state, parser->m_positional[state->positionalFilled++], token);
        return true;
    }
    if (state->extraProc && state->extraProc(token, state->user))
        return true;
    Report(state, CMD_ERROR_TOO_MANY, token, nullptr);
    return false;
}

bool ParseText(CCmdParser* parser, ParseState* state, const char16_t* text) {
    TArray<char16_t> token;
    const char16_t* cursor = text;
    for (;;) {
        token.Shrink(0);
        if (!StrTokenToArray(&cursor, &token, TOKEN_SEPARATORS))
            return true;
        const char16_t* t = token.Ptr();
        if (state->pending >= 0) {
            const unsigned index = unsigned(state->pending);
            state->pending = -1;
            SetValue(parser, state, index, t);
            continue;
        }
        if (t[0] == u'-' || t[0] == u'/') {
            if (ParseSwitch(parser, state, t + 1))
                continue;
        } else if (t[0] == u'@') {
            if (!ParseFile(parser, state, t + 1))
                return false;
            continue;
        }
        if (!ParsePositional(parser, state, t))
            return false;
    }
}

// The program name is the first token, quoted when it holds blanks.
const char16_t* SkipProgramName(const char16_t* line) {
    const char16_t* p = line;
    if (*p == u'"') {
        ++p;
        while (*p && *p != u'"')
            ++p;
        if (*p)
            ++p;
    } else {
        while (*p && *p != u' ' && *p != u'\t')
            ++p;
    }
    while (*p == u' ' || *p == u'\t')
        ++p;
    return p;
}

CCmdParser* Lookup(HCmdParser handle) {
    CCmdParser* parser = HandleLookupAs<CCmdParser>(handle, CMD_HANDLE_KEY);
    ASSERTMSG(parser, "ptr");
    return parser;
}

unsigned FindArg(const CCmdParser* parser, uint32_t id) {
    if (id < parser->m_idIndex.Count()) {
        const int index = parser->m_idIndex[id];
        ASSERTMSG(index >= 0, "arg");
        return unsigned(index);
    }
    for (unsigned k = 0; k < parser->m_args.Count(); ++k) {
        if (parser->m_args[k].id == id)
            return k;
    }
    FATAL("arg");
}

} // namespace

HCmdParser CmdParserCreate(const CmdArgDef definitions[], unsigned count) {
    ASSERTMSG(definitions || !count, "definitions");
    CCmdParser* parser = new CCmdParser;
    uint32_t largestId = 0;
    for (unsigned loop = 0; loop < count; ++loop) {
        const CmdArgDef& def = definitions[loop];
        const bool flagged = (def.flags & CMD_KIND_MASK) == CMD_KIND_SWITCH;
        ASSERTMSG(flagged || !def.name, "flagged || !def[loop].name");
        CmdArg arg = {def.flags, def.name, def.id, 0, nullptr, def.name ? StrLen(def.name) : 0,
                      false};
        switch (def.flags & CMD_TYPE_MASK) {
        case CMD_TYPE_BOOL:
            arg.value = (def.flags & CMD_FLAG_DEFAULT_TRUE) ? 1 : 0;
            break;
        case CMD_TYPE_STRING:
            arg.value = reinterpret_cast<uintptr_t>(s_empty);
            break;
        case CMD_TYPE_FLOAT:
        case CMD_TYPE_INT:
        case CMD_TYPE_UNSIGNED:
            break;
        default:
            FATAL("No valid case for switch variable 'argType'");
        }
        parser->m_args.Add(arg);
        if (def.id > largestId)
            largestId = def.id;
    }

    if (count) {
        const uint64_t wanted = uint64_t(largestId) + 1;
        const unsigned tableSize = unsigned(wanted < 2ull * count ? wanted : 2ull * count);
        parser->m_idIndex.SetCount(tableSize);
        for (unsigned i = 0; i < tableSize; ++i)
            parser->m_idIndex[i] = -1;
        for (unsigned k = 0; k < count; ++k) {
            const uint32_t id = parser->m_args[k].id;
            if (id < tableSize && parser->m_idIndex[id] < 0)
                parser->m_idIndex[id] = int(k);
        }
    }

    for (unsigned k = 0; k < count; ++k) {
        if (Kind(parser->m_args[k]) == CMD_KIND_REQUIRED)
            parser->m_positional.Add(k);
    }
    parser->m_required = parser->m_positional.Count();
    for (unsigned k = 0; k < count; ++k) {
        const uint32_t kind = Kind(parser->m_args[k]);
        if (kind != CMD_KIND_SWITCH && kind != CMD_KIND_REQUIRED)
            parser->m_positional.Add(k);
    }
    return HandleCreate(parser, "HCmdParser", CMD_HANDLE_KEY);
}

bool CmdParse(HCmdParser handle, CmdExtraArgProc extraProc, CmdErrorProc errorProc,
              const char16_t* text, void* user) {
    CCmdParser* parser = Lookup(handle);
    if (!text)
        text = SkipProgramName(OsGetCommandLine());
    ParseState state = {};
    state.extraProc = extraProc;
    state.errorProc = errorProc;
    state.user = user;
    state.pending = -1;
    if (!ParseText(parser, &state, text))
        return false;
    if (state.positionalFilled < parser->m_required) {
        Report(&state, CMD_ERROR_TOO_FEW, nullptr, nullptr);
        return false;
    }
    return true;
}

uintptr_t CmdGetValue(HCmdParser handle, uint32_t id) {
    const CCmdParser* parser = Lookup(handle);
    return parser->m_args[FindArg(parser, id)].value;
}

const char16_t* OsGetCommandLine() {
    return OsCmdLineGet();
}
