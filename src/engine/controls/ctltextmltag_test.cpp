/*
 * Runs the markup pass on short texts and compares what reaches the sink with expected strings.
 * The sink writes text pieces, single tags and opened ranges as tokens joined by "|" and keeps
 * reports in a list of their own, so one table row pins both the order of events and the wording
 * of errors. A closed range leaves no token and shows through the style of the text after it.
 * Further tests end the count inside a tag, nest thousands of ranges, and read a report back from
 * the log.
 */
#include "engine/controls/ctltextmltag.h"

#include <string>
#include <vector>

#include "base/rtl/logtest.h"
#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctltextmltag_test {

namespace {

using namespace ctltest;

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof(text), "%X", v);
    return text;
}

// Cuts each code unit down to a char, so a text has to be ASCII to come out unchanged.
std::string Narrow16(const char16_t* text, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += char(text[i]);
    return out;
}

// Writes every event of a pass as one token: text with the style fields that differ from
// the base in brackets, "<n ...>" for single tags, "+n" for opened ranges.
class TraceSink : public CtlTextMlSink {
public:
    void Text(const char16_t* text, uint32_t count, const CtlTextMlStyle& s) override {
        Add(Narrow16(text, count) + Style(s));
    }
    // A field is printed when its bit in specifiedParams is set; other parameters, such as an
    // alignment, leave no mark in the token.
    void Tag(uint32_t tag, const CtlTextMlTagParams& p, const CtlTextMlStyle&,
             const char16_t*) override {
        std::string line = "<" + std::to_string(tag);
        if (p.specifiedParams & CTL_TEXTML_PARAM_VALUE)
            line += " v=" + std::to_string(p.value);
        if (p.specifiedParams & CTL_TEXTML_PARAM_SIZE)
            line += " size=" + Num(p.size[0]) + "," + Num(p.size[1]);
        Add(line + ">");
    }
    void Open(uint32_t tag, const CtlTextMlTagParams&, const CtlTextMlStyle&) override {
        Add("+" + std::to_string(tag));
    }
    void Report(const char16_t* line) override {
        m_reports.push_back(Narrow16(line, std::char_traits<char16_t>::length(line)));
    }
    // Fields equal to the base are left out, so text in the base style gives a bare token.
    // linkEffects is not compared, and a difference there would not show.
    static std::string Style(const CtlTextMlStyle& s) {
        const CtlTextMlStyle base = CtlTextMlDefaultStyle();
        std::string out;
        auto field = [&out](const std::string& f) { out += (out.empty() ? "" : " ") + f; };
        if (s.textEffects)
            field("e=" + Hex(s.textEffects));
        if (s.textColor)
            field("c=" + Hex(s.textColor));
        if (s.textStyle != base.textStyle)
            field("f=" + std::to_string(s.textStyle));
        if (s.indent)
            field("i=" + std::to_string(s.indent));
        // The link text is written even when empty, so a link without value or text reads "[a=-1
        // lt=]".
        if (s.inLink)
            field("a=" + std::to_string(s.anchorId) +
                  " lt=" + Narrow16(s.linkText, std::char_traits<char16_t>::length(s.linkText)));
        if (s.linkColor != base.linkColor)
            field("lc=" + Hex(s.linkColor));
        if (s.linkHoverColor != base.linkHoverColor)
            field("lh=" + Hex(s.linkHoverColor));
        return out.empty() ? "" : "[" + out + "]";
    }
    void Add(const std::string& token) { m_trace += (m_trace.empty() ? "" : "|") + token; }

    std::string m_trace;
    std::vector<std::string> m_reports;
};

struct Case {
    const char16_t* text;
    const char* trace;
    std::vector<const char*> reports; // each report contains its entry, in order
};

using CtlTextMlTags = ControlTest;

TEST_F(CtlTextMlTags, MarkupGivesRunsStylesTagsAndReports) {
    // The font row asks for this style as "$title" and expects style 3, although the case of the
    // name differs.
    FrameRegisterTextStyle(3, 0, 0, 0xFFFFFFFF, u"Title");
    // In "<b><c=#ff0000>x</b>y</c>z" closing the outer range first takes away just its own effect:
    // x has both, y keeps the colour, z has neither. Six hex digits get alpha FF, while 0x80FF0000
    // brings its own. A link colour without a hover colour expects a lighter one, which fits
    // adding 1E to each channel up to FF: E2 and E1 give FF, C8 gives E6. A malformed coordinate
    // is reported twice, first with the cause and then as an invalid format.
    const Case cases[] = {
        {u"<BR>a<Br>b<br>", "<0>|a|<0>|b|<0>", {}},
        {u"<brx>x<p>", "<1>|x|<3>", {}},
        {u"<bold>x",
         "+6|x[e=1]",
         {"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: "
          "\"old>"}},
        {u"</b>x", "x", {}},
        {u"<b><c=#ff0000>x</b>y</c>z", "+6|+7|x[e=1 c=FFFF0000]|y[c=FFFF0000]|z", {}},
        {u"<img=1 =2>",
         "<2 v=1>",
         {"WARNING: Redundant tag parameter found and ignored. Full Context: \"=1 =2>"}},
        {u"<a text=x =5>l</a>", "+5|l[a=-1 lt=x =5]", {}},
        {u"<a=3 color=#E2E1C8>l", "+5|l[a=3 lt= lc=FFE2E1C8 lh=FFFFFFE6]", {}},
        {u"<a color=#102030 hoverColor=@Quest>l", "+5|l[a=-1 lt= lc=FF102030 lh=FF00FF00]", {}},
        {u"<c=#12345G>x",
         "+7|x[c=FFFFFFFF]",
         {"non-hex character", "Invalid unsigned integer detected. Context: \"=#12345G>"}},
        {u"<c=0x80FF0000>x", "+7|x[c=80FF0000]", {}},
        {u"<c=@itemrare>x", "+7|x[c=FFFFD24F]", {}},
        {u"<c=@Nothing>x", "+7|x[c=FFFFFFFF]", {"Invalid unsigned integer"}},
        {u"<font=$title>x</font>y", "+8|x[f=3]|y", {}},
        {u"<font=$None>x", "+8|x", {"Invalid unsigned integer"}},
        {u"<img size=(32, 16)>", "<2 size=32,16>", {}},
        {u"<img size=(32 32)>", "<2>", {"delimeter was expected", "Invalid coordinate format"}},
        {u"<img size=(32)>", "<2>", {"delimeter was expected", "Invalid coordinate format"}},
        {u"<img size=(32,)>",
         "<2>",
         {"2 dimensions were expected, but only 1 dimension(s) could be parsed out. Context: "
          "\"(32,)>",
          "Invalid coordinate format"}},
        {u"<img size=(1,2,3)>",
         "<2>",
         {"coordinate's end was not found after 2", "Invalid coordinate"}},
        {u"<img size=32>", "<2>", {"must begin with a left parenthesis", "Invalid coordinate"}},
        {u"<img=1,5>",
         "<2 v=1>",
         {"digit separator", "Invalid parameter name detected. Context: \",5>"}},
        {u"<img halign=middle>", "<2>", {"Unknown alignment name"}},
        {u"<a text=>x", "+5|x[a=-1 lt=]", {}},
        {u"<quote=3><b>x", "<b>|x", {}},
        {u"<quote=0><b>x", "+6|x[e=1]", {}},
        {u"<quote><b>x</b>", "<b>x</b>", {}},
        {u"<zz>x", "x", {"Invalid tag name detected. Context: \"<zz>"}},
        {u"<indent><li size=(8,8)>x</li></indent>y", "+9|+10|x[i=2]|y", {}},
        {u"x<li=4", "x|+10", {}},
        {u"<a=9 text=cut", "+5", {}},
        {u"a < b", "a ", {"Invalid tag name detected. Context: \"< b\"."}}, // eats the rest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        TraceSink sink;
        CtlTextMlMarkup(c.text, std::char_traits<char16_t>::length(c.text), CtlTextMlDefaultStyle(),
                        &sink);
        EXPECT_EQ(sink.m_trace, c.trace);
        // Stops here on a wrong number of reports, since the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(sink.m_reports.size(), c.reports.size());
        for (size_t i = 0; i < c.reports.size(); ++i)
            EXPECT_NE(sink.m_reports[i].find(c.reports[i]), std::string::npos) << sink.m_reports[i];
    }
}

TEST_F(CtlTextMlTags, NeverReadsPastTheGivenEnd) {
    // The count ends the text inside the colour: the rest of the buffer is not part of it.
    const char16_t text[] = u"<c=#ff0000>x";
    TraceSink sink;
    // Six units leave "<c=#ff", so the tag has no '>' and the x is never reached: the range still
    // opens, no text follows, and the report's context stops at "#ff".
    CtlTextMlMarkup(text, 6, CtlTextMlDefaultStyle(), &sink);
    EXPECT_EQ(sink.m_trace, "+7");
    ASSERT_EQ(sink.m_reports.size(), 2u);
    EXPECT_NE(sink.m_reports[0].find("Context: \"#ff\"."), std::string::npos) << sink.m_reports[0];
}

TEST_F(CtlTextMlTags, HugeCountsAndDeepNestingAreHarmless) {
    std::u16string text;
    // Indents add up, one for each range, while the bold effect is a single bit that stays set:
    // hence i=3000 beside e=1.
    for (int i = 0; i < 3000; ++i)
        text += u"<indent><b>";
    // The quote count is the largest 32-bit value, far more than the text left, so the rest goes
    // out as one plain piece. The overlong colour number inside it is never parsed, which is why
    // no report is expected.
    text += u"x<quote=4294967295><c=99999999999999>y";
    TraceSink sink;
    CtlTextMlMarkup(text.c_str(), uint32_t(text.size()), CtlTextMlDefaultStyle(), &sink);
    EXPECT_NE(sink.m_trace.find("|x[e=1 i=3000]|"), std::string::npos);
    EXPECT_NE(sink.m_trace.find("|<c=99999999999999>y[e=1 i=3000]"), std::string::npos)
        << "quoted text keeps the style in force";
    EXPECT_TRUE(sink.m_reports.empty());
    // Opened ahead of the pass, so that the report it logs lands in this queue.
    LogQueue* queue = LogQueueOpen(0);
    TraceSink bad;
    CtlTextMlMarkup(u"<zz>", 4, CtlTextMlDefaultStyle(), &bad);
    std::vector<std::string> lines = LogTestDrain(queue, 2);
    LogQueueClose(queue);
    ASSERT_EQ(lines.size(), 1u) << "reports reach the log at severity 2";
    EXPECT_EQ(lines[0], bad.m_reports[0]);
}

} // namespace

} // namespace ctltextmltag_test
