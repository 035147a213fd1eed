// The markup pass of the tag language. Every read is bounded by the end the caller gives, so
// a text cut inside a tag applies the tag with what was read so far. The open-tag stack is
// the pass's own; the current style is rebuilt from the base style after each push or pull.
#include "engine/controls/ctltextmltag.h"

#include <cstring>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frameapi.h"

namespace {

// A tag id packs two flag bits above a 30-bit tag number. An opening row and its closing row share
// the number, so "<b" is 0x40000006 and "</b" is 0x80000006. That lets ApplyTag pair them by
// number alone. Rows with neither flag are standalone tags and never enter the open-tag stack.
constexpr uint32_t TAG_OPEN = 0x40000000;
constexpr uint32_t TAG_CLOSE = 0x80000000;
constexpr uint32_t TAG_NUMBER_MASK = 0x3FFFFFFF;
constexpr uint32_t REPORT_CHARS = 1024;
constexpr uint32_t NAME_CHARS = 80; // colour and style names: 79 units and the terminator
constexpr uint32_t COORDINATES = 2;

// One row type serves several tables, and id means something different in each: a packed tag id, a
// ValueKind, an alignment number or a colour.
struct TagRow {
    const char16_t* text;
    uint32_t id;
};

// First row wins: "<brx" before "<br", both before "<b".
const TagRow TAG_ROWS[] = {
    {u"<brx", 1},
    {u"<br", 0},
    {u"<img", 2},
    {u"<p", 3},
    {u"<quote", 4},
    {u"<a", TAG_OPEN | 5},
    {u"</a", TAG_CLOSE | 5},
    {u"<b", TAG_OPEN | 6},
    {u"</b", TAG_CLOSE | 6},
    {u"<c", TAG_OPEN | 7},
    {u"</c", TAG_CLOSE | 7},
    {u"<font", TAG_OPEN | 8},
    {u"</font", TAG_CLOSE | 8},
    {u"<indent", TAG_OPEN | 9},
    {u"</indent", TAG_CLOSE | 9},
    {u"<li", TAG_OPEN | 10},
    {u"</li", TAG_CLOSE | 10},
    {u"<u", TAG_OPEN | 11},
    {u"</u", TAG_CLOSE | 11},
    {u"<s", TAG_OPEN | 12},
    {u"</s", TAG_CLOSE | 12},
};

// The order matters: ReadParamSeries uses the kind as an index into s_errors to pick the message
// for a failed value.
enum ValueKind { KIND_ALIGN, KIND_COORD, KIND_UNSIGNED, KIND_COLOR, KIND_TEXT };

// The row position is itself data. It selects the field in ReadValue and becomes bit 1 << row in
// specifiedParams, so moving or inserting a row means changing both uses. The bare "=" row is the
// value attached straight to the tag name: in "<c=#FF0000>" the name match stops after "<c", and
// "=" then matches row 10.
const TagRow PARAM_ROWS[TAG_PARAMS] = {
    {u"halign=", KIND_ALIGN},     {u"artSize=", KIND_COORD},     {u"consumeV=", KIND_UNSIGNED},
    {u"fileId=", KIND_UNSIGNED},  {u"color=", KIND_COLOR},       {u"size=", KIND_COORD},
    {u"hoverColor=", KIND_COLOR}, {u"textFlow=", KIND_UNSIGNED}, {u"viewPos=", KIND_COORD},
    {u"viewSize=", KIND_COORD},   {u"=", KIND_UNSIGNED},         {u"text=", KIND_TEXT},
};

const TagRow ALIGN_ROWS[] = {{u"center", 1}, {u"left", 2}, {u"right", 3}};

// Colours reached by name through '@', with alpha in the top byte. "<c=@Warning>" gives a text
// colour of 0xFFED0002.
const TagRow COLOR_ROWS[] = {
    {u"CinName", 0xFFFFD373},       {u"ItemCommon", 0xFFFFFFFF}, {u"ItemEnhance", 0xFFA0F5F8},
    {u"ItemUncommon", 0xFFB38AEC},  {u"ItemRare", 0xFFFFD24F},   {u"ItemUnique", 0xFF00FF00},
    {u"ItemUniquePvp", 0xFFED1C24}, {u"ItemDull", 0xFFA0A0A0},   {u"ItemBasic", 0xFFFFFFFF},
    {u"ItemBonus", 0xFFA0F5F8},     {u"ItemAssign", 0xFF6CC16D}, {u"ItemCustom", 0xFFA0A0A0},
    {u"ItemRestrict", 0xFFF67D4D},  {u"ItemSell", 0xFFFFFF00},   {u"Label", 0xFFFFEAB8},
    {u"Quest", 0xFF00FF00},         {u"SkillDull", 0xFFA0A0A0},  {u"Warning", 0xFFED0002},
};

const char16_t ERR_TAG_NAME[] =
    u"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".";
const char16_t ERR_PARAM_NAME[] =
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"%s\".";
const char16_t WARN_REDUNDANT[] = u"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag "
                                  u"parameter found and ignored. Full Context: \"%s\".";
const char16_t ERR_ALIGN[] =
    u"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"%s\".";
const char16_t ERR_COLOR[] =
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%s\".";
const char16_t ERR_COORD[] =
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: \"%s\".";
const char16_t ERR_UNSIGNED[] =
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"%s\".";
const char16_t ERR_TEXT[] =
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"%s\".";
const char16_t ERR_HEX[] =
    u"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text that "
    u"should be a set of six hex digits. Both upper and lower case letters are accepted. Example "
    u"of a correct number: \"#32F00d\". Context: \"%s\".";
const char16_t WARN_SEPARATOR[] =
    u"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside "
    u"of text for an unsigned integer. If this is because of a numerical substitution being "
    u"made during text decoding, please use \"[nosep]\" to remove these digit serperators. "
    u"Context: \"%s\".";
const char16_t ERR_LEFT_PAREN[] =
    u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left "
    u"parenthesis. Example: \"(200, 100)\" Context: \"%s\".";
const char16_t ERR_DIMS_SHORT[] =
    u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but only %u "
    u"dimension(s) could be parsed out. Context: \"%s\".";
const char16_t ERR_DELIMITER[] =
    u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension "
    u"delimeter was expected, but could not be found. Context: \"%s\".";
const char16_t ERR_COORD_END[] =
    u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but the "
    u"coordinate's end was not found after %u dimensions were parsed out. Context: \"%s\".";

// Folds a to z only. Other characters come back unchanged, so tag and parameter names ignore case
// for ASCII letters alone.
char16_t FoldAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

bool IsSpace(char16_t c) {
    return c == u' ' || (c >= 9 && c <= 13);
}

// Returns -1 for a character that is not a hex digit, which callers use as their stop condition.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

class CMarkup {
public:
    // Keeps pointers into the text and a reference to base, so both must outlive the object. The
    // current style starts as a copy of base because no tag is open yet.
    CMarkup(const char16_t* text, uint32_t count, const CtlTextMlStyle& base, CtlTextMlSink* sink)
        : m_p(text), m_end(text + count), m_base(base), m_style(base), m_sink(sink) {}
    void Run();

private:
    // An open tag keeps its full parameters, not the style it replaced, because RebuildStyle
    // replays them after another tag is removed.
    struct OpenTag {
        uint32_t number;
        CtlTextMlTagParams params;
    };

    bool AtEnd() const { return m_p >= m_end; }
    // The end of the text counts as the end of the tag, which is how a cut tag finishes by the
    // same path as a closed one.
    bool AtTagEnd() const { return m_p >= m_end || *m_p == u'>'; }
    void SkipSpace() {
        while (m_p < m_end && IsSpace(*m_p))
            ++m_p;
    }
    // Recovery after a bad parameter: it stops at the next space or '>', so the remaining
    // parameters of the tag are still read.
    void SkipToBreak() {
        while (m_p < m_end && !IsSpace(*m_p) && *m_p != u'>')
            ++m_p;
    }
    // The cursor moves only on a match.
    bool MatchPrefix(const TagRow* rows, uint32_t count, uint32_t* id, uint32_t* row = nullptr);
    bool FindWord(const TagRow* rows, uint32_t count, const char16_t* word, uint32_t* id) const;
    // Formats with two numbers take them before the context.
    void Report(const char16_t* format, const char16_t* context, uint32_t expected = 0,
                uint32_t parsed = 0);
    void ReadName(char16_t* name);
    void ReadTag();
    void ReadParamSeries(CtlTextMlTagParams* params);
    bool ReadValue(uint32_t index, uint32_t kind, CtlTextMlTagParams* params);
    bool ReadUnsigned(uint32_t* value, bool warnSeparator);
    bool ReadCoordinate(float* values);
    bool ReadText(char16_t* text);
    void ApplyTag(uint32_t id, const CtlTextMlTagParams& params, const char16_t* start);
    void RebuildStyle();

    const char16_t* m_p;
    const char16_t* m_end;
    const CtlTextMlStyle& m_base;
    CtlTextMlStyle m_style;
    CtlTextMlSink* m_sink;
    // In order of opening, which is also the order in which the styles are applied.
    std::vector<OpenTag> m_open;
    uint64_t m_quote = 0; // characters still shown as plain text
};

// Takes the first row whose whole text is found at the cursor, and does not check what follows.
// "<bold>" therefore matches "<b" and leaves "old" to the parameter reader, which reports it as an
// invalid name. A row that runs past the end of the text does not match. On a miss the id is set
// to 0xFFFFFFFF.
bool CMarkup::MatchPrefix(const TagRow* rows, uint32_t count, uint32_t* id, uint32_t* row) {
    for (uint32_t r = 0; r < count; ++r) {
        const char16_t* p = m_p;
        const char16_t* t = rows[r].text;
        while (*t && p < m_end && FoldAscii(*p) == FoldAscii(*t))
            ++p, ++t;
        if (*t)
            continue;
        m_p = p;
        *id = rows[r].id;
        if (row)
            *row = r;
        return true;
    }
    *id = 0xFFFFFFFF;
    return false;
}

// Compares against a complete, terminated word instead of the text at the cursor. On a miss id is
// left untouched.
bool CMarkup::FindWord(const TagRow* rows, uint32_t count, const char16_t* word,
                       uint32_t* id) const {
    for (uint32_t r = 0; r < count; ++r) {
        if (StrCmpI(rows[r].text, word) == 0) {
            *id = rows[r].id;
            return true;
        }
    }
    return false;
}

void CMarkup::Report(const char16_t* format, const char16_t* context, uint32_t expected,
                     uint32_t parsed) {
    const uint32_t numbers[2] = {expected, parsed};
    // The formats are recognised by address. A new message that takes numbers has to be added
    // here, or its placeholders would be filled from the wrong arguments.
    const bool two = format == ERR_DIMS_SHORT || format == ERR_COORD_END;
    CtlTextMlReportError(m_sink, format, context, m_end, two ? 2 : 0, numbers);
}

// Alternates between tags and runs of plain text, and asks the sink between pieces whether to
// stop. Each turn moves the cursor forward by at least one character, so the loop ends and the
// sink gets no empty run.
void CMarkup::Run() {
    while (!AtEnd() && !m_sink->Done()) {
        if (*m_p == u'<' && m_quote == 0) {
            ReadTag();
            continue;
        }
        const char16_t* start = m_p;
        // While a quote count is pending, '<' is ordinary text. After "<quote=3>" the next three
        // units go out unparsed, even if they are "<b>", and parsing then resumes. The count is
        // clamped to what is left of the text.
        if (m_quote) {
            uint64_t room = uint64_t(m_end - m_p);
            uint64_t take = m_quote < room ? m_quote : room;
            m_p += take;
            m_quote -= take;
        } else {
            while (m_p < m_end && *m_p != u'<')
                ++m_p;
        }
        m_sink->Text(start, uint32_t(m_p - start), m_style);
    }
}

// Reads the name, then the parameters, then applies the tag. The parameter reader also consumes
// the '>', so it runs for an unknown tag too.
void CMarkup::ReadTag() {
    const char16_t* start = m_p;
    uint32_t id = 0;
    if (!MatchPrefix(TAG_ROWS, sizeof(TAG_ROWS) / sizeof(TAG_ROWS[0]), &id)) {
        id = CTL_TEXTML_TAG_UNKNOWN;
        Report(ERR_TAG_NAME, start);
        // Skips the parameters of an unknown tag, so they cause no further reports. The cursor
        // stops on the '>' for ReadParamSeries to consume.
        while (m_p < m_end && *m_p != u'>')
            ++m_p;
    }
    CtlTextMlTagParams params;
    // Cleared so that a field whose parameter is absent reads as zero. Whether a parameter was
    // really given is told by specifiedParams.
    std::memset(&params, 0, sizeof(params));
    ReadParamSeries(&params);
    ApplyTag(id, params, start);
}

// Reads parameters in whatever order they come until '>' or the end of the text. A bad one is
// reported and skipped without giving up the tag, and its bit stays clear. Its field may still
// hold a partial or 0xFFFFFFFF value, so readers must test the bit before using the field.
void CMarkup::ReadParamSeries(CtlTextMlTagParams* params) {
    const char16_t* first = nullptr;
    for (;;) {
        SkipSpace();
        if (AtTagEnd())
            break;
        if (!first)
            first = m_p;
        const char16_t* start = m_p;
        uint32_t index = 0;
        uint32_t kind = 0;
        if (!MatchPrefix(PARAM_ROWS, TAG_PARAMS, &kind, &index)) {
            Report(ERR_PARAM_NAME, start);
            SkipToBreak();
            continue;
        }
        // The first good value wins. The repeat is still parsed, into a throwaway struct, because
        // that is what moves the cursor past it. A parameter whose first value failed has no bit
        // set, so a later occurrence is accepted.
        if (params->specifiedParams & (1u << index)) {
            Report(WARN_REDUNDANT, first);
            CtlTextMlTagParams ignored;
            std::memset(&ignored, 0, sizeof(ignored));
            if (!ReadValue(index, kind, &ignored))
                SkipToBreak();
            continue;
        }
        if (ReadValue(index, kind, params)) {
            params->specifiedParams |= 1u << index;
            continue;
        }
        static const char16_t* const s_errors[] = {ERR_ALIGN, ERR_COORD, ERR_UNSIGNED, ERR_COLOR,
                                                   ERR_TEXT};
        // This comes on top of any detail the value reader has already reported, so one bad
        // coordinate can produce two messages.
        Report(s_errors[kind], start);
        SkipToBreak();
    }
    if (m_p < m_end)
        ++m_p; // the '>'
}

// Maps the row index of PARAM_ROWS to the field it fills. The indexes below must follow that
// table, since an index missing from its array would pass a null pointer to the reader.
bool CMarkup::ReadValue(uint32_t index, uint32_t kind, CtlTextMlTagParams* params) {
    float* coords[TAG_PARAMS] = {};
    coords[1] = params->artSize;
    coords[5] = params->size;
    coords[8] = params->viewPos;
    coords[9] = params->viewSize;
    uint32_t* words[TAG_PARAMS] = {};
    words[2] = &params->consumeV;
    words[3] = &params->fileId;
    words[4] = &params->color;
    words[6] = &params->hoverColor;
    words[7] = &params->textFlow;
    words[10] = &params->value;
    switch (kind) {
    case KIND_ALIGN:
        // The 3 is the row count of ALIGN_ROWS and has to change with it.
        return MatchPrefix(ALIGN_ROWS, 3, &params->halign);
    case KIND_COORD:
        return ReadCoordinate(coords[index]);
    case KIND_TEXT:
        return ReadText(params->text);
    default:
        return ReadUnsigned(words[index], true);
    }
}

// A colour or style name: up to a space or '>' (never past the tag), at most 79 units.
void CMarkup::ReadName(char16_t* name) {
    while (m_p < m_end && *m_p == u' ')
        ++m_p;
    uint32_t n = 0;
    for (; m_p < m_end && *m_p != u' ' && *m_p != u'>'; ++m_p) {
        // Excess characters are dropped but still consumed, so the tail of a long name is not
        // taken for another parameter.
        if (n + 1 < NAME_CHARS)
            name[n++] = *m_p;
    }
    name[n] = 0;
}

// Accepts five forms, chosen by the first characters: "#RRGGBB", "@" with a colour name, "$" with
// a text style name, "0x" with hex digits, and plain decimal. The value is 0xFFFFFFFF whenever it
// returns false.
bool CMarkup::ReadUnsigned(uint32_t* value, bool warnSeparator) {
    *value = 0xFFFFFFFF;
    if (AtEnd())
        return false;
    const char16_t* start = m_p;
    char16_t c = *m_p;
    if (c == u'#') {
        uint32_t rgb = 0;
        // Here i is the offset from the '#', so exactly six digits are needed. "#32F00d" gives
        // 0xFF32F00D, with alpha forced to opaque. On a bad digit the cursor is left on that
        // character, or at the end of the text.
        for (int i = 1; i <= 6; ++i) {
            int digit = start + i < m_end ? HexValue(start[i]) : -1;
            if (digit < 0) {
                Report(ERR_HEX, start);
                m_p = start + i < m_end ? start + i : m_end;
                return false;
            }
            rgb = rgb << 4 | uint32_t(digit);
        }
        m_p = start + 7;
        *value = 0xFF000000 | rgb;
        return true;
    }
    if (c == u'@' || c == u'$') {
        ++m_p;
        char16_t name[NAME_CHARS];
        ReadName(name);
        if (c == u'@') {
            uint32_t color = 0;
            if (!FindWord(COLOR_ROWS, sizeof(COLOR_ROWS) / sizeof(COLOR_ROWS[0]), name, &color))
                return false;
            *value = color;
            return true;
        }
        // A negative result means that no style has this name. The index travels as unsigned and
        // is cast back to signed for the font tag.
        int32_t style = FrameFindTextStyle(name);
        if (style < 0)
            return false;
        *value = uint32_t(style);
        return true;
    }
    if (c == u'0' && m_p + 1 < m_end && m_p[1] == u'x') {
        m_p += 2;
        uint32_t number = 0;
        // Stops after eight digits, which fill the 32 bits. Unlike '#', this form keeps the alpha
        // as written: "0x80FF0000" stays 0x80FF0000.
        for (int i = 0; i < 8 && m_p < m_end && HexValue(*m_p) >= 0; ++i, ++m_p)
            number = number << 4 | uint32_t(HexValue(*m_p));
        *value = number;
        return true;
    }
    if (c < u'0' || c > u'9')
        return false;
    uint32_t number = 0;
    for (; m_p < m_end && *m_p >= u'0' && *m_p <= u'9'; ++m_p)
        number = number * 10 + uint32_t(*m_p - u'0');
    // Only a warning: the digits before the separator are kept. For "=1,234" the value is 1, and
    // ",234" is then reported as an invalid parameter name.
    if (warnSeparator && m_p < m_end && (*m_p == u',' || *m_p == u'.'))
        Report(WARN_SEPARATOR, start);
    *value = number;
    return true;
}

// Reads "(x, y)" into two floats. For "(200, 100)" it takes 200, steps over the comma and the
// space, takes 100 and consumes the ')'. Both values are zeroed first, so a failure leaves zero in
// each dimension not reached.
bool CMarkup::ReadCoordinate(float* values) {
    values[0] = values[1] = 0;
    if (AtEnd() || *m_p != u'(') {
        Report(ERR_LEFT_PAREN, m_p);
        return false;
    }
    const char16_t* open = m_p++;
    for (uint32_t i = 0; i < COORDINATES; ++i) {
        SkipSpace();
        // Here i is the number of dimensions already read: "(200,)" reports 2 expected and 1
        // parsed.
        if (AtTagEnd() || *m_p == u')') {
            Report(ERR_DIMS_SHORT, open, COORDINATES, i);
            return false;
        }
        uint32_t number = 0;
        // The separator warning is off because a comma after a number is the delimiter here.
        if (!ReadUnsigned(&number, false))
            return false;
        values[i] = float(number);
        SkipSpace();
        if (i + 1 == COORDINATES)
            break;
        if (AtEnd() || *m_p != u',') {
            Report(ERR_DELIMITER, m_p);
            return false;
        }
        ++m_p;
    }
    // The closing parenthesis may be missing when the tag ends right after the second number, so
    // "(200, 100>" is accepted. The '>' is left for ReadParamSeries.
    if (AtTagEnd())
        return true;
    if (*m_p == u')') {
        ++m_p;
        return true;
    }
    Report(ERR_COORD_END, open, COORDINATES, COORDINATES);
    return false;
}

// Runs to the '>' with its spaces, so text= must be a tag's last parameter.
bool CMarkup::ReadText(char16_t* text) {
    text[0] = 0;
    // "text=>" is a valid empty text, while a text cut right after "text=" counts as a failure.
    if (m_p < m_end && *m_p == u'>')
        return true;
    if (AtEnd())
        return false;
    uint32_t n = 0;
    for (; m_p < m_end && *m_p != u'>'; ++m_p) {
        if (n + 1 < CTL_TEXTML_TEXT_CHARS)
            text[n++] = *m_p;
    }
    text[n] = 0;
    return true;
}

// Opening tags are pushed and closing tags remove their partner. The quote tag changes only the
// pass's own state, and the other standalone tags go straight to the sink with the current style.
// An unknown tag is dropped before the flag bits are looked at.
void CMarkup::ApplyTag(uint32_t id, const CtlTextMlTagParams& params, const char16_t* start) {
    uint32_t number = id & TAG_NUMBER_MASK;
    if (id == CTL_TEXTML_TAG_UNKNOWN)
        return;
    if (id & TAG_OPEN) {
        m_open.push_back({number, params});
        RebuildStyle();
        m_sink->Open(number, params, m_style);
        return;
    }
    if (id & TAG_CLOSE) {
        // Searches from the innermost tag outwards and removes just the one match, which need not
        // be on top. In "<b><c=@Quest></b>" the bold goes and the colour stays. A closing tag
        // without a partner changes nothing, and the sink is not told of it.
        for (size_t i = m_open.size(); i-- > 0;) {
            if (m_open[i].number == number) {
                m_open.erase(m_open.begin() + long(i));
                // The rebuild comes before the sink call, so Close gets the style that holds after
                // the tag, just as Open gets the one that includes it.
                RebuildStyle();
                m_sink->Close(number, m_style);
                break;
            }
        }
        return;
    }
    if (number == CTL_TEXTML_TAG_QUOTE) {
        // Without a value the rest of the text is quoted. The 64-bit maximum cannot collide with a
        // count, since a given value has only 32 bits.
        m_quote = (params.specifiedParams & CTL_TEXTML_PARAM_VALUE) ? params.value : UINT64_MAX;
        return;
    }
    m_sink->Tag(number, params, m_style, start);
}

// Adds 30 to each colour channel, capped at 255, and keeps alpha. 0xFF64BEEB becomes 0xFF82DCFF:
// 100 goes to 130, 190 to 220, and 235 is capped.
uint32_t Brighter(uint32_t argb) {
    uint32_t out = argb & 0xFF000000;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t channel = (argb >> shift) & 0xFF;
        out |= (channel > 225 ? 255 : channel + 30) << shift;
    }
    return out;
}

// Starts again from the base and replays the open tags, oldest first. Where two tags set the same
// field the inner one wins, while effects accumulate and indents add up. Replaying is what allows
// a tag to be removed from the middle of the stack without undoing its effect by hand.
void CMarkup::RebuildStyle() {
    m_style = m_base;
    for (const OpenTag& tag : m_open) {
        const CtlTextMlTagParams& p = tag.params;
        bool hasValue = p.specifiedParams & CTL_TEXTML_PARAM_VALUE;
        switch (tag.number) {
        case CTL_TEXTML_TAG_A:
            m_style.inLink = 1;
            m_style.anchorId = hasValue ? int32_t(p.value) : -1;
            // A colour also supplies a brighter hover colour. The hoverColor test must come after
            // it, so that an explicit hover colour replaces the derived one. With neither given,
            // the colours of the base or of an outer link remain.
            if (p.specifiedParams & CTL_TEXTML_PARAM_COLOR) {
                m_style.linkColor = p.color;
                m_style.linkHoverColor = Brighter(p.color);
            }
            if (p.specifiedParams & CTL_TEXTML_PARAM_HOVER_COLOR)
                m_style.linkHoverColor = p.hoverColor;
            // Copied even when absent, so that a link does not inherit the text of the base or of
            // an outer link.
            StrCopy(m_style.linkText, (p.specifiedParams & CTL_TEXTML_PARAM_TEXT) ? p.text : u"",
                    CTL_TEXTML_TEXT_CHARS);
            break;
        case CTL_TEXTML_TAG_B:
            m_style.textEffects |= 1;
            break;
        case CTL_TEXTML_TAG_U:
            m_style.textEffects |= 0x100;
            break;
        case CTL_TEXTML_TAG_S:
            m_style.textEffects |= 0x80;
            break;
        case CTL_TEXTML_TAG_C:
            m_style.textColor = hasValue ? p.value : 0xFFFFFFFF;
            break;
        case CTL_TEXTML_TAG_FONT:
            m_style.textStyle = hasValue ? int32_t(p.value) : -1;
            break;
        case CTL_TEXTML_TAG_INDENT:
        case CTL_TEXTML_TAG_LI:
            ++m_style.indent;
            break;
        }
    }
}

} // namespace

// Fields not named here are zero. The anchor of -1 is the same value a link tag without a number
// gets, and 0x100 is the effect bit that the "<u" tag sets.
CtlTextMlStyle CtlTextMlDefaultStyle() {
    CtlTextMlStyle style;
    std::memset(&style, 0, sizeof(style));
    style.anchorId = -1;
    style.linkColor = 0xFF64BEEB;
    style.linkEffects = 0x100;
    style.linkHoverColor = 0xFF78D2FF;
    style.textStyle = FRAME_TEXT_STYLE_DEFAULT;
    return style;
}

// Does nothing when the text or the sink is null. The pass object lives only for this call, so
// tags left open at the end get no Close call.
void CtlTextMlMarkup(const char16_t* text, uint32_t count, const CtlTextMlStyle& base,
                     CtlTextMlSink* sink) {
    if (!text || !sink)
        return;
    CMarkup markup(text, count, base, sink);
    markup.Run();
}

// The line is cut right after the first '>' so that the context ends with the offending tag.
void CtlTextMlReportError(CtlTextMlSink* sink, const char16_t* format, const char16_t* context,
                          const char16_t* end, uint32_t count, const uint32_t* numbers) {
    char16_t quoted[REPORT_CHARS];
    uint32_t n = 0;
    // Stops at the end of the text, at a null character or when the buffer is full, leaving room
    // for the terminator.
    for (const char16_t* c = context; c < end && *c && n + 1 < REPORT_CHARS; ++c)
        quoted[n++] = *c;
    quoted[n] = 0;
    char16_t line[REPORT_CHARS];
    // The quoted context is always the last argument, so a format must name its numbers first and
    // then the string, and count must equal the number of %u in it.
    if (count == 3)
        StrPrintf(line, REPORT_CHARS, format, numbers[0], numbers[1], numbers[2], quoted);
    else if (count == 2)
        StrPrintf(line, REPORT_CHARS, format, numbers[0], numbers[1], quoted);
    else if (count == 1)
        StrPrintf(line, REPORT_CHARS, format, numbers[0], quoted);
    else
        StrPrintf(line, REPORT_CHARS, format, quoted);
    if (char16_t* close = StrChr(line, u'>'))
        close[1] = 0;
    // The line is passed as an argument and not as the format, since it contains markup text that
    // may include percent signs.
    LogMsg(2, u"%s", line);
    if (sink)
        sink->Report(line);
}
