// The tag language of marked-up text: tags in angle brackets inside decoded text set links,
// colours, styles, effects, indents, list items, breaks, quoting and inline images. The
// markup pass reads a bounded text (never past its end), hands plain text and single tags to
// a sink with the style in force, and reports every malformed tag or parameter to the log
// and the sink; a report never stops the pass, and a tag left open stays open to the end.
#pragma once

#include <cstdint>

constexpr uint32_t TAG_PARAMS = 12;
constexpr uint32_t CTL_TEXTML_TEXT_CHARS = 128; // link and parameter texts with the terminator

// Tag numbers; 13 stands for an unknown tag.
constexpr uint32_t CTL_TEXTML_TAG_BR = 0;
constexpr uint32_t CTL_TEXTML_TAG_BRX = 1;
constexpr uint32_t CTL_TEXTML_TAG_IMG = 2;
constexpr uint32_t CTL_TEXTML_TAG_P = 3;
constexpr uint32_t CTL_TEXTML_TAG_QUOTE = 4;
constexpr uint32_t CTL_TEXTML_TAG_A = 5;
constexpr uint32_t CTL_TEXTML_TAG_B = 6;
constexpr uint32_t CTL_TEXTML_TAG_C = 7;
constexpr uint32_t CTL_TEXTML_TAG_FONT = 8;
constexpr uint32_t CTL_TEXTML_TAG_INDENT = 9;
constexpr uint32_t CTL_TEXTML_TAG_LI = 10;
constexpr uint32_t CTL_TEXTML_TAG_U = 11;
constexpr uint32_t CTL_TEXTML_TAG_S = 12;
constexpr uint32_t CTL_TEXTML_TAG_UNKNOWN = 13;

// Parameter bits of specifiedParams (the row index of the parameter table).
constexpr uint32_t CTL_TEXTML_PARAM_HALIGN = 1u << 0;
constexpr uint32_t CTL_TEXTML_PARAM_ART_SIZE = 1u << 1;
constexpr uint32_t CTL_TEXTML_PARAM_CONSUME_V = 1u << 2;
constexpr uint32_t CTL_TEXTML_PARAM_FILE_ID = 1u << 3;
constexpr uint32_t CTL_TEXTML_PARAM_COLOR = 1u << 4;
constexpr uint32_t CTL_TEXTML_PARAM_SIZE = 1u << 5;
constexpr uint32_t CTL_TEXTML_PARAM_HOVER_COLOR = 1u << 6;
constexpr uint32_t CTL_TEXTML_PARAM_TEXT_FLOW = 1u << 7;
constexpr uint32_t CTL_TEXTML_PARAM_VIEW_POS = 1u << 8;
constexpr uint32_t CTL_TEXTML_PARAM_VIEW_SIZE = 1u << 9;
constexpr uint32_t CTL_TEXTML_PARAM_VALUE = 1u << 10;
constexpr uint32_t CTL_TEXTML_PARAM_TEXT = 1u << 11;

struct CtlTextMlTagParams {
    uint32_t specifiedParams;
    float artSize[2];
    uint32_t halign; // 1 center, 2 left, 3 right
    uint32_t consumeV;
    uint32_t fileId;
    uint32_t textFlow;
    uint32_t color;
    float size[2];
    uint32_t hoverColor;
    float viewPos[2];
    float viewSize[2];
    uint32_t value;
    char16_t text[CTL_TEXTML_TEXT_CHARS];
};

struct CtlTextMlStyle {
    int32_t anchorId;        // -1: a link without "=" value
    uint32_t linkColor;      // ARGB
    uint32_t linkEffects;    // handed to each link button
    uint32_t linkHoverColor; // ARGB
    uint32_t textColor;      // 0: the text style's own colour
    uint32_t textEffects;
    int32_t textStyle; // -1: the control frame's own style
    uint32_t indent;
    uint32_t inLink;
    char16_t linkText[CTL_TEXTML_TEXT_CHARS];
};

// What a markup pass hands on. Text pieces point into the pass's text.
class CtlTextMlSink {
public:
    virtual ~CtlTextMlSink() = default;
    virtual void Text(const char16_t* text, uint32_t count, const CtlTextMlStyle& style) = 0;
    // A single tag (numbers 0 to 3; quoting is the pass's own); context runs from its '<' to
    // the end of the text, for reports.
    virtual void Tag(uint32_t tag, const CtlTextMlTagParams& params, const CtlTextMlStyle& style,
                     const char16_t* context) = 0;
    // A range opened, with the style it starts (list items break the line).
    virtual void Open(uint32_t tag, const CtlTextMlTagParams& params, const CtlTextMlStyle& style) {
        (void)tag, (void)params, (void)style;
    }
    // A range closed, with the style in force after it.
    virtual void Close(uint32_t tag, const CtlTextMlStyle& style) { (void)tag, (void)style; }
    virtual void Report(const char16_t* line) { (void)line; } // after the log has it
    virtual bool Done() const { return false; }               // true: the pass reads no further
};

// clang-format off
CtlTextMlStyle CtlTextMlDefaultStyle();     // the control's base style before any change
void CtlTextMlMarkup(const char16_t* text, uint32_t count, const CtlTextMlStyle& base,
                     CtlTextMlSink* sink);  // count: code units to read, the end of the text
// Logs a report made from format with the numbers and then the context (read up to end), cut
// after the first '>' of the line, and hands it to the sink when there is one.
void CtlTextMlReport(CtlTextMlSink* sink, const char16_t* format, const char16_t* context,
                     const char16_t* end, uint32_t count = 0, const uint32_t* numbers = nullptr);
// clang-format on
