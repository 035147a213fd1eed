// The developers' diagnostic dialogs the game view opens: live tuning of the sound layer's
// distance model with sliders for the sound categories, and a list of the interface's text
// styles and named colours. Their labels are literal, never translated. The tuning values
// outlive the dialog; the category values start at 0 with each dialog.
#include <algorithm>
#include <cstdarg>
#include <iterator>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/sound/sndapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constfont.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/dialog/dlgdev.h"

namespace {

constexpr uint32_t TEXT_LITERAL = 8; // {literal}
constexpr uint32_t DEV_LABEL_STYLE = 0x20000;
constexpr uint32_t FALLOFF_LABEL_STYLE = 0xA0000;
constexpr uint32_t LABEL_CHARS = 64;
constexpr float ROW_HEIGHT = 24;
constexpr uint32_t DIALOG_WIDTH = 404;
constexpr uint32_t FORM_ANCHOR = 2 | 8; // left and top

// Sound tuning ------------------------------------------------------------------------------

struct TuningRow {
    const char16_t* name;
    CtlSliderRange range;
    // Must fit the argument TuningText passes: a double for the fall-off row, an unsigned for the
    // others. A doubled percent sign prints one.
    const char16_t* format;
};

// Fall-off, minimum and maximum distance (percent of the default) and the default distance.
const TuningRow TUNING[DLG_DEV_TUNINGS] = {
    {u"FallOff", {0, 1000}, u"%.2f"},
    {u"MinDist", {0, 100}, u"%u%%"},
    {u"MaxDist", {1, 10000}, u"%u%%"},
    {u"DefDist", {1, 500}, u"%u'"},
};
// In the order of the TUNING rows, each value within its row's range. Fall-off is kept in
// hundredths, so 100 stands for 1.00.
constexpr int32_t TUNING_INITIAL[DLG_DEV_TUNINGS] = {100, 30, 1200, 90};

// Needs one name for each category: a missing one would leave a null pointer, which SoundCreate
// would then hash and show.
const char16_t* const CATEGORY_NAMES[DLG_DEV_CATEGORIES] = {
    u"default", u"fires",  u"watfall", u"shrine",  u"skillb",  u"skills",  u"skillw", u"axehit",
    u"hamhit",  u"swohit", u"arrhit",  u"maghit",  u"woosh",   u"plyvoc",  u"monvoc", u"ambloop",
    u"ambone",  u"feet",   u"chamhit", u"caxehit", u"cmaghit", u"carrhit", u"speech"};
constexpr CtlSliderRange CATEGORY_RANGE = {-4000, 0};

struct Category {
    uint32_t hash;
    int32_t value;
};

// State shared by the sound dialog, the getters and the test reset. The sliders only mirror these
// values; the labels and the distance model are worked out from here.
struct Tuning {
    int32_t values[DLG_DEV_TUNINGS] = {TUNING_INITIAL[0], TUNING_INITIAL[1], TUNING_INITIAL[2],
                                       TUNING_INITIAL[3]};
    Category categories[DLG_DEV_CATEGORIES] = {};
    int instances = 0;
    DlgDevSoundModelFunc modelFunc = nullptr;
};

Tuning& Tune() {
    static Tuning s_tuning;
    return s_tuning;
}

// An installed function takes the place of the sound layer's call and gets the same converted
// numbers, so a caller can watch them without touching the sound.
void SetModel(float rolloff, float minFactor, float maxFactor, float defaultDistance) {
    if (Tune().modelFunc)
        Tune().modelFunc(rolloff, minFactor, maxFactor, defaultDistance);
    else
        SndSetDistanceModel(rolloff, minFactor, maxFactor, defaultDistance);
}

// The text is wrapped as the parameter of a literal, since the control takes coded text.
void SetLabel(uint32_t label, const char16_t* text) {
    CtlTextSetText(label, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, text, 0u));
}

uint32_t Label(uint32_t parent, uint32_t code, const char16_t* text,
               uint32_t style = DEV_LABEL_STYLE) {
    // The control's create parameter is the address of this array, not the text pointer, so the
    // array has to live until FrameCreate returns.
    const char16_t* coded[1] = {TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, text, 0u)};
    return FrameCreate(parent, style, code, CtlTextProc, reinterpret_cast<uintptr_t>(coded),
                       nullptr);
}

// Sets the range first and then a value clamped into it, so the slider never gets a value it
// cannot show: 0 for the range 1 to 10000 becomes 1.
uint32_t Slider(uint32_t parent, uint32_t code, CtlSliderRange range, int32_t value) {
    const uint32_t slider =
        FrameCreate(parent, 0, code, UiCtlSliderProc, reinterpret_cast<uintptr_t>(&range), nullptr);
    CtlSliderSetRange(slider, range);
    CtlSliderSetValue(slider, std::clamp(value, range.min, range.max));
    return slider;
}

// A fall-off of 100 reads "1.00", a minimum distance of 30 reads "30%". The cast to unsigned loses
// nothing, as the other ranges start at 0 or 1.
std::u16string TuningText(unsigned tuning, int32_t value) {
    char16_t text[LABEL_CHARS];
    if (tuning == DLG_DEV_TUNING_FALLOFF)
        StrPrintf(text, LABEL_CHARS, TUNING[tuning].format, double(value) / 100);
    else
        StrPrintf(text, LABEL_CHARS, TUNING[tuning].format, unsigned(value));
    return text;
}

// A row's codes lie side by side: the name is the slider's code minus 1, the value label the
// slider's code plus 1.
void ShowTuning(uint32_t dialog, unsigned tuning) {
    SetLabel(FrameGetChild(dialog, DlgDevTuningCode(tuning) + 1),
             TuningText(tuning, Tune().values[tuning]).c_str());
}

void ShowDerived(uint32_t dialog) {
    const int32_t* v = Tune().values;
    const double defaultDistance = v[DLG_DEV_TUNING_DEFAULT];
    char16_t text[LABEL_CHARS];
    StrPrintf(text, LABEL_CHARS, u"DefMinDist: %.2f'",
              defaultDistance * v[DLG_DEV_TUNING_MIN] / 100);
    SetLabel(FrameGetChild(dialog, DLG_DEVSND_DERIVED_MIN), text);
    StrPrintf(text, LABEL_CHARS, u"DefMaxDist: %.2f'",
              v[DLG_DEV_TUNING_MAX] * defaultDistance / 100);
    SetLabel(FrameGetChild(dialog, DLG_DEVSND_DERIVED_MAX), text);
}

void ShowCategory(uint32_t dialog, unsigned category) {
    char16_t text[LABEL_CHARS];
    StrPrintf(text, LABEL_CHARS, u"%d", Tune().categories[category].value);
    SetLabel(FrameGetChild(dialog, DlgDevCategoryCode(category) + 1), text);
}

// Rows 24 units apart: the four tunings, the two derived distances, then the categories.
void RegisterSoundForm(uint32_t dialog) {
    std::vector<FrameFormCtlDesc> specs;
    // The three columns span 8 to 108, 112 to 312 and 316 to 396, which fits the dialog's width of
    // 404. A wider column needs the ones after it and the width changed too.
    auto row = [&](int32_t y, uint32_t name, uint32_t slider, uint32_t value) {
        specs.push_back({name, FORM_ANCHOR, 8, y, 100, 20, 0, 0});
        specs.push_back({slider, FORM_ANCHOR, 112, y, 200, 20, 0, 0});
        specs.push_back({value, FORM_ANCHOR, 316, y, 80, 20, 0, 0});
    };
    // The first row starts one row height down: the tunings lie at 24, 48, 72 and 96, the derived
    // distances at 120 and 144, and the categories begin at 168.
    int32_t y = int32_t(ROW_HEIGHT);
    for (unsigned t = 0; t < DLG_DEV_TUNINGS; ++t, y += int32_t(ROW_HEIGHT)) {
        const uint32_t slider = DlgDevTuningCode(t);
        row(y, slider - 1, slider, slider + 1);
    }
    for (uint32_t derived : {DLG_DEVSND_DERIVED_MIN, DLG_DEVSND_DERIVED_MAX}) {
        specs.push_back({derived, FORM_ANCHOR, 8, y, 300, 20, 0, 0});
        y += int32_t(ROW_HEIGHT);
    }
    for (unsigned c = 0; c < DLG_DEV_CATEGORIES; ++c, y += int32_t(ROW_HEIGHT)) {
        const uint32_t slider = DlgDevCategoryCode(c);
        row(y, slider - 1, slider, slider + 1);
    }
    // The added 48 are two row heights, one of them used up by the first row starting at 24.
    const uint32_t height = uint32_t(DLG_DEVSND_ROWS * ROW_HEIGHT) + 48;
    FrameRegisterForm(dialog, u"GmView-DlgDevSound", {DIALOG_WIDTH, height}, uint32_t(specs.size()),
                      specs.data());
    FrameSetRect(dialog, {0, 0}, {float(DIALOG_WIDTH), float(height)});
}

void SoundCreate(uint32_t dialog) {
    // Only one sound dialog may exist, as all of them would share the same values. The count goes
    // from 0 to 1 here and back to 0 at the destroy message.
    ASSERTMSG(!Tune().instances++, "!s_instance++");
    FrameSetTitle(dialog, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, u"DlgDevSound", 0u));
    for (unsigned t = 0; t < DLG_DEV_TUNINGS; ++t) {
        const uint32_t code = DlgDevTuningCode(t);
        Label(dialog, code - 1, TUNING[t].name,
              t == DLG_DEV_TUNING_FALLOFF ? FALLOFF_LABEL_STYLE : DEV_LABEL_STYLE);
        // Starts from the kept value, not the initial one, so a reopened dialog shows the tuning
        // in force.
        Slider(dialog, code, TUNING[t].range, Tune().values[t]);
        Label(dialog, code + 1, u"");
    }
    Label(dialog, DLG_DEVSND_DERIVED_MIN, u"");
    Label(dialog, DLG_DEVSND_DERIVED_MAX, u"");
    for (unsigned c = 0; c < DLG_DEV_CATEGORIES; ++c) {
        Tune().categories[c] = {StrHashI(CATEGORY_NAMES[c]), 0};
        const uint32_t code = DlgDevCategoryCode(c);
        Label(dialog, code - 1, CATEGORY_NAMES[c]);
        Slider(dialog, code, CATEGORY_RANGE, 0);
        Label(dialog, code + 1, u"");
        ShowCategory(dialog, c);
    }
    // The value labels were created empty; they are filled only now, when all of them exist to be
    // looked up by code.
    for (unsigned t = 0; t < DLG_DEV_TUNINGS; ++t)
        ShowTuning(dialog, t);
    ShowDerived(dialog);
    // Comes last, because the form refers to the children by their codes.
    RegisterSoundForm(dialog);
}

// Finds the slider's row by its code, first among the tunings and then among the categories; a
// code in neither is ignored.
void SoundSliderChanged(uint32_t dialog, uint32_t code, int32_t value) {
    for (unsigned t = 0; t < DLG_DEV_TUNINGS; ++t) {
        if (code != DlgDevTuningCode(t))
            continue;
        // Stored before the labels are refreshed, since ShowTuning and ShowDerived read the stored
        // value and not the argument.
        Tune().values[t] = std::clamp(value, TUNING[t].range.min, TUNING[t].range.max);
        ShowTuning(dialog, t);
        ShowDerived(dialog);
        const int32_t* v = Tune().values;
        // The model takes all four numbers together, so one moved slider sends the other three
        // again. The initial values 100, 30, 1200 and 90 go out as 1.0, 0.3, 12.0 and 1080.
        SetModel(float(v[DLG_DEV_TUNING_FALLOFF]) / 100, float(v[DLG_DEV_TUNING_MIN]) / 100,
                 float(v[DLG_DEV_TUNING_MAX]) / 100, float(v[DLG_DEV_TUNING_DEFAULT]) * 12);
        return;
    }
    for (unsigned c = 0; c < DLG_DEV_CATEGORIES; ++c) {
        if (code != DlgDevCategoryCode(c))
            continue;
        // Category values are never above zero: 50 is stored as 0 and -5000 as -4000.
        Tune().categories[c].value = std::clamp(value, CATEGORY_RANGE.min, CATEGORY_RANGE.max);
        ShowCategory(dialog, c);
        return;
    }
}

// Text styles --------------------------------------------------------------------------------

const char16_t* const STYLE_NAMES[] = {u"BODY",       u"BODY_EMPHASIS",    u"BODY_DEEMPHASIS",
                                       u"CONTROL",    u"CONTROL_DISABLED", u"CONTROL_HIGHLIGHT",
                                       u"TITLEBAR",   u"HEADER_1",         u"HEADER_2",
                                       u"BANNER_SUB", u"BANNER",           u"CINECAPTION"};
const char16_t* const FONT_NAMES[] = {u"BODY",     u"BODY_EMPHASIS", u"TITLEBAR",   u"HEADER_1",
                                      u"HEADER_2", u"CINECAPTION",   u"BANNER_SUB", u"BANNER"};
const char16_t* const EFFECT_NAMES[] = {u"Bold",        u"Hotkey",    u"Inverse",
                                        u"Outline",     u"Shadow",    u"Shadow Inverse",
                                        u"Shadow Soft", u"Strikeout", u"Underline"};
const char16_t* const COLOR_NAMES[] = {u"CinName",   u"ItemCommon", u"ItemEnhance", u"ItemUncommon",
                                       u"ItemRare",  u"ItemUnique", u"ItemDull",    u"ItemBasic",
                                       u"ItemBonus", u"ItemAssign", u"ItemCustom",  u"ItemRestrict",
                                       u"Label",     u"Quest",      u"Warning"};
constexpr uint32_t TEXT_SAMPLE = 41;
constexpr uint32_t DESCRIPTION_COLOR = 0xFFC7F0FE;
constexpr int32_t COLOR_TEXT_STYLE = 9;
constexpr uint32_t DEV_VIEW_STYLE = 0x20380;
constexpr uint32_t DEVTEXT_DLG_FLAGS = 89;

// The array's length comes from its type, so a table can grow without a change here. An index past
// the end gives "?" and reads nothing.
template <size_t N> const char16_t* NameOf(const char16_t* const (&names)[N], uint32_t index) {
    return index < N ? names[index] : u"?";
}

// Each call formats into a buffer of 128 characters, so longer descriptions are put together from
// several calls.
void Append(std::u16string* text, const char16_t* fmt, ...) {
    char16_t line[128];
    va_list args;
    va_start(args, fmt);
    StrPrintfV(line, 128, fmt, args);
    va_end(args);
    *text += line;
}

// Lists the set bits by name after the number: 5, bits 0 and 2, becomes "0x5 (Bold, Inverse)".
// Without any bit the line ends after the number, with no brackets.
std::u16string Effects(uint32_t effects) {
    std::u16string text;
    Append(&text, u"    * Effects: %#x", effects);
    if (!effects)
        return text + u"\n";
    text += u" (";
    uint32_t left = effects;
    for (uint32_t bit = 0; bit < std::size(EFFECT_NAMES) && left; ++bit) {
        if (!(left & (1u << bit)))
            continue;
        // The bit is cleared before the format is chosen, so left tells whether anything follows:
        // a comma if so, the closing bracket if not.
        left &= ~(1u << bit);
        Append(&text, left ? u"%s, " : u"%s)", EFFECT_NAMES[bit]);
    }
    // Bits beyond the nine names remain here and share one question mark, which also closes the
    // bracket: 0x201 reads "0x201 (Bold, ?)".
    if (left)
        text += u"?)";
    return text + u"\n";
}

// Fills a scrolling list with a sample and a description for each text style, followed by the
// named colours. Codes are counted through: style 3 has its sample at 6 and its description at 7,
// and the colours follow the last style. The view itself is child 0 of the dialog, where the
// measure message looks for it.
uint32_t TextCreate(uint32_t dialog) {
    const CtlViewPageDesc list = {0, CtlFrameListProc, 0};
    const uint32_t view = FrameCreate(dialog, DEV_VIEW_STYLE, 0, UiCtlViewProc,
                                      reinterpret_cast<uintptr_t>(&list), nullptr);
    const uint32_t page = CtlViewGetPage(view);
    uint32_t code = 0;
    for (unsigned style = 0; style < CONST_TEXT_STYLES; ++style) {
        const char16_t* sample[1] = {TextEncode(TEXT_SAMPLE)};
        const uint32_t shown =
            CtlFrameListAddItem(page, 0, code++, CtlTextProc, reinterpret_cast<uintptr_t>(sample));
        FrameSetTextStyle(shown, style);
        const ConstTextStyleRow* row = ConstTextStyleGet(style);
        const std::u16string text =
            DlgDevDescribeStyle({style, row->font, row->flags, row->red, row->green, row->blue,
                                 FrameTextStyleGetHeight(int32_t(style))});
        const char16_t* coded[1] = {
            TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, text.c_str(), 0u)};
        const uint32_t description =
            CtlFrameListAddItem(page, 0, code++, CtlTextProc, reinterpret_cast<uintptr_t>(coded));
        CtlTextSetColor(description, &DESCRIPTION_COLOR);
    }
    for (const char16_t* name : COLOR_NAMES) {
        char16_t markup[96];
        // The name serves both as the colour and as the shown text, as in "<c=Quest>Quest</c>".
        // The item is therefore made with the control for marked-up text, unlike the plain text
        // items above.
        StrPrintf(markup, 96, u"<c=%s>%s</c>", name, name);
        const char16_t* coded[1] = {TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, markup, 0u)};
        const uint32_t item =
            CtlFrameListAddItem(page, 0, code++, CtlTextMlProc, reinterpret_cast<uintptr_t>(coded));
        FrameSetTextStyle(item, COLOR_TEXT_STYLE);
    }
    FrameAddClass(dialog, UiCtlDlgProc, DEVTEXT_DLG_FLAGS);
    FrameSetTitle(dialog, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, u"DlgDevText", 0u));
    return view;
}

// Both dialogs are popups; base null keeps the default.
uint32_t PopupQuery(const void* arg, FrameProc base) {
    const FrameBaseQueryMsg* msg = static_cast<const FrameBaseQueryMsg*>(arg);
    if (base)
        *msg->baseProc = base;
    // The styles pointer may be null, so it is checked first. The popup bit is added to the styles
    // already there instead of replacing them.
    if (msg->styles)
        *msg->styles |= FRAME_STYLE_POPUP;
    return 0;
}

} // namespace

// Builds one block of lines for a style and ends it with an empty line, which sets it apart from
// what follows. Taking plain facts instead of a style number lets it run without any font or
// frame.
std::u16string DlgDevDescribeStyle(const DlgDevStyleFacts& s) {
    std::u16string text;
    // The number stands beside each name, so an index without a name still reads usefully, as in
    // "? (40)".
    Append(&text, u"    * Style: %s (%d)\n    * Font: %s (%d)\n", NameOf(STYLE_NAMES, s.index),
           int(s.index), NameOf(FONT_NAMES, s.font), int(s.font));
    text += Effects(s.effects);
    Append(&text, u"    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", s.red, s.green, s.blue, s.red,
           s.green, s.blue);
    Append(&text, u"    * Height: %.1f\n\n", double(s.height));
    return text;
}

uint32_t DlgDevSoundProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        // The query is answered here in full and does not reach the default handling; the sound
        // dialog names the tip panel as its base, the text dialog keeps the default one.
        return PopupQuery(arg, UiCtlTipProc);
    case FRAME_MSG_CREATE:
        SoundCreate(hdr->frameId);
        break;
    case FRAME_MSG_DESTROY:
        ASSERTMSG(!--Tune().instances, "!--s_instance");
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
        // The value travels in a general parameter; the cast to a signed number matters for the
        // category sliders, whose values run below zero.
        if (n->notifyId == CTL_SLIDER_NOTIFY_CHANGED)
            SoundSliderChanged(hdr->frameId, n->childCode, int32_t(n->param1));
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t DlgDevTextProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        return PopupQuery(arg, nullptr);
    case FRAME_MSG_CREATE:
        TextCreate(hdr->frameId);
        break;
    case FRAME_MSG_MEASURE: {
        // The dialog wants exactly the size its view asks for in the room available; returning 0
        // here keeps the default handling from answering as well.
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        *msg->desired =
            FrameMeasure(FrameGetChild(hdr->frameId, 0), {msg->availWidth, msg->availHeight});
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// Null goes back to the sound layer's own call. Nothing is sent at this point: the function is
// first called when a tuning slider next changes.
void DlgDevSoundSetModelFunc(DlgDevSoundModelFunc func) {
    Tune().modelFunc = func;
}

int32_t DlgDevSoundGetTuning(unsigned tuning) {
    ASSERT(tuning < DLG_DEV_TUNINGS);
    return Tune().values[tuning];
}

int32_t DlgDevSoundGetCategory(unsigned category) {
    ASSERT(category < DLG_DEV_CATEGORIES);
    return Tune().categories[category].value;
}

// Puts all values back to their initial state but carries the installed function over, which the
// fresh object would otherwise drop. The count of open dialogs is cleared as well, so no sound
// dialog may be open: its destroy message would take the count to -1 and fail the check.
void DlgDevSoundResetForTest() {
    const DlgDevSoundModelFunc func = Tune().modelFunc;
    Tune() = Tuning();
    Tune().modelFunc = func;
}
