// Text styles, fonts and decoded text for frames. Font entries and styles are registered by
// the interface at start and live for the program; fonts are realized on first use and
// dropped when the font set or scale changes. Font tables are content: a bad entry is
// logged and skipped, never fatal.
#include "engine/frame/frint.h"
#include "engine/frame/frtextgen.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grfont.h"
#include "engine/text/textapi.h"

// The parameter handed to the decoder. It names the frame by id instead of pointing to it, so the
// answer can find out whether the frame still exists.
struct FrameDecodeRequest {
    uint32_t frameId;
    uint32_t value;
};

namespace {

// The lists files and ranges run in parallel: range i belongs to file i.
struct FontEntry {
    uint32_t flags = 0;
    uint32_t extentX = 0;
    uint32_t extentY = 0; // the height in pixels; 0 marks an empty slot
    std::vector<std::u16string> files;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
};

// A font made for the current set and scale. A null font means the slot has not been asked for
// yet, otherwise the slot owns one reference. The height is in pixels.
struct Realized {
    HGrFont font = nullptr;
    uint32_t flags = 0;
    uint32_t height = 0;
};

struct TextStyle {
    uint32_t font = 0;
    uint32_t flags = 0;
    uint32_t color = 0xFFFFFFFF;
    std::u16string tag;
    // Tells a style registered without a tag from one whose tag is an empty string. Only the
    // latter can be found by tag.
    bool hasTag = false;
};

struct TextState {
    std::vector<std::vector<std::vector<FontEntry>>> fonts; // set, level, index
    // Indexed by the requested font index and valid only for the current fontSet and scale, so a
    // change of either must clear it.
    std::vector<Realized> realized;
    uint32_t fontSet = 0;
    // From 0 up this picks a level of the font table. Below 0 it picks no level but shrinks the
    // scale factor, see FrameGetFontScale.
    int32_t scale = 0;
    std::vector<TextStyle> styles;
    // Every request record made, and those free for the next request: a list of rows sets
    // thousands of texts, each waiting for its decoding, and a record is taken back at once.
    std::vector<std::unique_ptr<FrameDecodeRequest>> requests;
    // Points into records owned by requests. They are allocated one by one, so their addresses
    // hold when that vector grows.
    std::vector<FrameDecodeRequest*> spareRequests;
    // Null stands for MODULE_DECODER.
    const FrameTextDecoder* decoder = nullptr;
};

TextState& TheTextState() {
    static TextState s_state;
    return s_state;
}

// Counts changes of fonts and styles; never reset, so a size measured under one never passes
// for one measured under another.
uint32_t& Generation() {
    static uint32_t s_generation = 0;
    return s_generation;
}

const TextStyle DEFAULT_STYLE = {};

void ModuleDecode(const char16_t* coded, FrameTextResult result, void* param) {
    TextDecode(coded, result, param);
}

void ModuleCancel(FrameTextResult result, void* param) {
    TextCancelDecodes(result, param);
}

const FrameTextDecoder MODULE_DECODER = {ModuleDecode, ModuleCancel};

// Falls back instead of failing: an unknown or empty set becomes set 0, and the level is clamped,
// so with three levels 5 gives 2 and -2 gives 0. Null means there is no table at all. The pointer
// lasts only until the next registration, which may move the tables.
const std::vector<FontEntry>* FontTable(uint32_t set, int32_t level) {
    const auto& fonts = TheTextState().fonts;
    if (fonts.empty())
        return nullptr;
    if (set >= fonts.size() || fonts[set].empty())
        set = 0;
    if (fonts[set].empty())
        return nullptr;
    int32_t count = int32_t(fonts[set].size());
    level = std::clamp(level, 0, count - 1);
    return &fonts[set][size_t(level)];
}

// A style past the end gets the last one registered: with three styles, 9 gives style 2. The
// reference points into the vector and must not be kept across a registration.
const TextStyle& Style(uint32_t style) {
    const auto& styles = TheTextState().styles;
    if (styles.empty())
        return DEFAULT_STYLE;
    return styles[std::min<size_t>(style, styles.size() - 1)];
}

// Prefers a spare record and allocates only when there is none, so the number of records stays at
// the most that were ever in use at once.
FrameDecodeRequest* TakeRequest(uint32_t frameId, uint32_t value) {
    TextState& state = TheTextState();
    FrameDecodeRequest* request = nullptr;
    if (state.spareRequests.empty()) {
        state.requests.push_back(std::make_unique<FrameDecodeRequest>());
        request = state.requests.back().get();
    } else {
        request = state.spareRequests.back();
        state.spareRequests.pop_back();
    }
    *request = {frameId, value};
    return request;
}

// A frame's requests are few (one per text it shows), the newest usually last.
void Unlist(Frame* frame, const FrameDecodeRequest* request) {
    std::vector<FrameDecodeRequest*>& list = frame->decodes;
    auto it = std::find(list.rbegin(), list.rend(), request);
    // A reverse iterator's base lies one past its element, so the step by next is needed to erase
    // the element that was found.
    if (it != list.rend())
        list.erase(std::next(it).base());
}

// Called by the decoder with the finished text. The record is unlisted and given back before the
// frame hears of it, because the frame's handler may ask for another text straight away.
void OnTextDecoded(void* param, const char16_t* text) {
    FrameDecodeRequest* request = static_cast<FrameDecodeRequest*>(param);
    // The copy is needed because the record may already carry a new request while the message is
    // being delivered.
    const FrameDecodeRequest copy = *request;
    // A destroyed frame cancelled its requests, so a frame found is the one that asked.
    Frame* frame = FrameFind(copy.frameId);
    if (frame)
        Unlist(frame, request);
    TheTextState().spareRequests.push_back(request);
    if (frame) {
        struct {
            uint32_t value;
            const char16_t* text;
        } msg = {copy.value, text};
        // The last use of the frame here, as its handler is free to destroy it.
        IFrameDeliver(frame, FRAME_MSG_DECODED_TEXT, &msg, nullptr);
    }
}

} // namespace

// Keeps the pointer, not a copy, so the decoder must outlive its use. Null brings back the text
// module's own.
void IFrameSetTextDecoder(const FrameTextDecoder* decoder) {
    TheTextState().decoder = decoder;
}

void IFrameTextDecode(const char16_t* coded, FrameTextResult result, void* param) {
    const FrameTextDecoder* decoder =
        TheTextState().decoder ? TheTextState().decoder : &MODULE_DECODER;
    decoder->decode(coded, result, param);
}

// Pending decodes are matched by callback and parameter together. With a request record as the
// parameter this picks out exactly one.
void IFrameTextCancelParam(FrameTextResult result, void* param) {
    const FrameTextDecoder* decoder =
        TheTextState().decoder ? TheTextState().decoder : &MODULE_DECODER;
    decoder->cancel(result, param);
}

void FrameDecodeText(uint32_t frameId, const char16_t* coded, uint32_t value) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(coded, "string");
    Frame* frame = FrameLookup(frameId);
    // A newer text for the same value replaces the one still waiting.
    for (FrameDecodeRequest* old : frame->decodes) {
        if (old->value != value)
            continue;
        Unlist(frame, old);
        // Cancelled before the record becomes spare. Otherwise a late answer could arrive for a
        // record that already serves another text.
        IFrameTextCancelParam(OnTextDecoded, old);
        TheTextState().spareRequests.push_back(old);
        // Unlist has just changed the list being walked, so the loop must not go on. It need not
        // either, as a value has at most one request waiting.
        break;
    }
    // The frame is looked up again by id after the cancel, so the code below does not rely on the
    // earlier pointer.
    if (!(frame = FrameFind(frameId)))
        return;
    FrameDecodeRequest* request = TakeRequest(frameId, value);
    // Listed before decoding starts, because a decoder may answer within the call. OnTextDecoded
    // then finds the request and removes it, where a later push would list a record already given
    // back.
    frame->decodes.push_back(request);
    IFrameTextDecode(coded, OnTextDecoded, request);
}

// Ends all of the frame's waiting texts. OnTextDecoded relies on this having run for a destroyed
// frame, and no answer may reach a record once it is spare.
void IFrameTextCancel(Frame* frame) {
    if (frame->textKeeper)
        IFrameTextPoolLetGo(frame->id);
    std::vector<FrameDecodeRequest*>& list = frame->decodes;
    while (!list.empty()) {
        FrameDecodeRequest* request = list.back();
        list.pop_back();
        IFrameTextCancelParam(OnTextDecoded, request);
        TheTextState().spareRequests.push_back(request);
    }
}

// Returns false, with a log line, for values out of range and for a slot already filled, so the
// first registration wins. Sets and levels go up to 64, indices up to 1024 and files up to 64.
// With no files, filenames and ranges may be null.
bool FrameRegisterFont(uint32_t fontSet, int32_t level, uint32_t index, uint32_t flags,
                       FramePoint extents, uint32_t fileCount, const char16_t* const* filenames,
                       const uint32_t (*ranges)[2]) {
    // Font tables come from content: refuse what would break the table instead of asserting.
    if (extents.y <= 0 || (fileCount && (!filenames || !ranges)) || level < 0 || level > 64 ||
        fontSet > 64 || index > 1024 || fileCount > 64) {
        LogMsgA(2, "Frame: font %u of set %u level %d refused", index, fontSet, level);
        return false;
    }
    auto& fonts = TheTextState().fonts;
    if (fonts.size() <= fontSet)
        fonts.resize(fontSet + 1);
    if (fonts[fontSet].size() <= size_t(level))
        fonts[fontSet].resize(size_t(level) + 1);
    auto& entries = fonts[fontSet][size_t(level)];
    // Growing may leave gaps: registering index 3 first creates 0 to 2 with a height of 0, which
    // FrameFontGet steps over.
    if (entries.size() <= index)
        entries.resize(index + 1);
    FontEntry& entry = entries[index];
    if (entry.extentY) {
        LogMsgA(2, "Frame: font %u of set %u level %d registered twice", index, fontSet, level);
        return false;
    }
    // Counted only after the checks, so a refused font does not make measured sizes stale.
    ++Generation();
    entry.flags = flags;
    entry.extentX = uint32_t(extents.x);
    entry.extentY = uint32_t(extents.y);
    for (uint32_t i = 0; i < fileCount; ++i) {
        // A null name is stored as an empty one to keep files and ranges aligned. It is skipped
        // when the font is made.
        entry.files.push_back(filenames[i] ? filenames[i] : u"");
        entry.ranges.push_back({ranges[i][0], ranges[i][1]});
    }
    return true;
}

// Unlike a font, a style may be registered again and then replaces the earlier one. The tag is
// copied. Skipped numbers hold the default style: font 0, white, no tag.
void FrameRegisterTextStyle(uint32_t style, uint32_t font, uint32_t flags, uint32_t color,
                            const char16_t* tag) {
    // The colour is ARGB with alpha in the top byte, so 0x00FFFFFF is refused as fully
    // transparent.
    ASSERTMSG(color >> 24, "color.a != 0");
    auto& styles = TheTextState().styles;
    if (styles.size() <= style)
        styles.resize(style + 1);
    styles[style] = {font, flags, color, tag ? tag : u"", tag != nullptr};
    ++Generation();
}

// Gives the index of the first style whose tag matches, or -1. Case is ignored for a to z only,
// other characters must be equal.
int32_t FrameTextStyleFind(const char16_t* tag) {
    ASSERTMSG(tag, "textMlFontTag");
    const auto& styles = TheTextState().styles;
    for (size_t i = 0; i < styles.size(); ++i) {
        // Comparing the lengths first lets the loop below index the tag without running past its
        // end.
        if (!styles[i].hasTag || styles[i].tag.size() != std::char_traits<char16_t>::length(tag))
            continue;
        bool same = true;
        for (size_t c = 0; c < styles[i].tag.size() && same; ++c) {
            char16_t a = styles[i].tag[c];
            char16_t b = tag[c];
            same = (a >= u'a' && a <= u'z' ? a - 32 : a) == (b >= u'a' && b <= u'z' ? b - 32 : b);
        }
        if (same)
            return int32_t(i);
    }
    return -1;
}

int32_t FrameFindTextStyle(const char16_t* tag) {
    return FrameTextStyleFind(tag);
}

// The number is stored as given and clamped only when it is used. The result is the frame's own
// answer to the message.
uint32_t FrameSetTextStyle(uint32_t frameId, uint32_t style) {
    ASSERTMSG(frameId, "frameId");
    Frame* frame = FrameLookup(frameId);
    frame->textStyle = style;
    return IFrameDeliver(frame, FRAME_MSG_TEXT_STYLE, nullptr, nullptr);
}

// How much larger text is than in set 0, level 0. Negative scales take a tenth off per step, so -3
// gives 0.7, and -10 would reach 0. Otherwise the heights of the first fonts decide: 21 against 14
// gives 1.5.
float FrameGetFontScale() {
    TextState& state = TheTextState();
    ASSERTMSG(state.scale > -10, "s_curScale > -10");
    if (state.scale < 0)
        return 1 + 0.1f * float(state.scale);
    const std::vector<FontEntry>* base = FontTable(0, 0);
    const std::vector<FontEntry>* current = FontTable(state.fontSet, state.scale);
    if (!base || !current || base->empty() || current->empty() || base == current)
        return 1;
    // An empty first slot has height 0 and cannot serve as the divisor.
    if ((*base)[0].extentY == 0)
        return 1;
    return float((*current)[0].extentY) / float((*base)[0].extentY);
}

void FrameFontSelectSet(uint32_t fontSet) {
    TheTextState().fontSet = fontSet;
    IFrameFontsRelease();
}

// The level is kept as given. FontTable clamps it on use, so a negative one still draws with the
// fonts of level 0.
void FrameFontSelectScale(int32_t level) {
    TheTextState().scale = level;
    IFrameFontsRelease();
}

// A caller stores this next to a measured size and measures again once the number differs.
uint32_t FrameTextGeneration() {
    return Generation();
}

// Drops what was made for the old set or scale. Fonts are made again one by one as FrameFontGet
// asks for them.
void IFrameFontsRelease() {
    ++Generation();
    IFrameTextPoolFlush(); // the kept models were drawn in the fonts going away
    for (Realized& r : TheTextState().realized)
        HandleCloseIfOpen(r.font);
    TheTextState().realized.clear();
}

// Each output may be null. A font handed out is a new reference that the caller must close. Height
// is converted from pixels by the current pixel size, so it can change while the font stays the
// same.
void FrameFontGet(uint32_t index, HandleRec** font, float* height, uint32_t* flags) {
    TextState& state = TheTextState();
    if (index > 4096)
        index = 4096; // the table is sized by the index: keep a wild one bounded
    if (state.realized.size() <= index)
        state.realized.resize(index + 1);
    if (!state.realized[index].font) {
        const std::vector<FontEntry>* entries = FontTable(state.fontSet, state.scale);
        Realized r;
        uint32_t entryIndex = index;
        if (!entries || entries->empty()) {
            // With no table at all text still shows, in the default font and with a height of 14.
            r = {GrFontCreateDefault(), 0, 14};
        } else {
            // An index past the end starts at the last entry and then walks down over empty slots:
            // with 0 and 1 filled and 2 and 3 empty, index 7 goes to 3 and ends at 1. The walk
            // stops at 0 even if that is empty.
            entryIndex = std::min<uint32_t>(index, uint32_t(entries->size() - 1));
            while (entryIndex > 0 && (*entries)[entryIndex].extentY == 0)
                --entryIndex;
            const FontEntry& entry = (*entries)[entryIndex];
            if (!entry.files.empty()) {
                r.font = GrFontCreate(0, Coord2u{entry.extentX, entry.extentY});
                for (size_t i = 0; i < entry.files.size(); ++i) {
                    if (!entry.files[i].empty())
                        GrFontAddRange(r.font, entry.ranges[i].first, entry.ranges[i].second,
                                       entry.files[i].c_str());
                }
                Coord2u size;
                // The height is taken from the finished font, which need not match the extents
                // asked for.
                GrFontGetSize(&size, r.font);
                r.height = size.y;
            } else {
                r.font = GrFontCreateDefault();
                r.height = entry.extentY;
            }
            r.flags = entry.flags;
        }
        if (state.realized.size() <= entryIndex)
            state.realized.resize(entryIndex + 1);
        if (entryIndex != index) {
            state.realized[entryIndex] = r;
            state.realized[index] = {HandleDuplicate(r.font), 0, r.height};
        } else {
            state.realized[index] = r;
        }
    }
    // Bound only now, because the resizes above may move the records.
    const Realized& r = state.realized[index];
    if (font)
        *font = HandleDuplicate(r.font);
    if (height)
        *height = float(r.height) * FrameGetPixelSize();
    if (flags)
        *flags = r.flags;
}

// Asks for the height alone, so there is no font reference to close. The first call for a font
// also realizes it.
float IFrameTextStyleHeight(uint32_t style) {
    float height = 0;
    FrameFontGet(Style(style).font, nullptr, &height, nullptr);
    return height;
}

float FrameTextStyleGetHeight(int32_t style) {
    ASSERTMSG(style != FRAME_TEXT_STYLE_DEFAULT, "style != FRAME_TEXT_STYLE_DEFAULT");
    return IFrameTextStyleHeight(uint32_t(style));
}

float FrameGetFontHeight(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    return IFrameTextStyleHeight(FrameLookup(frameId)->textStyle);
}

uint32_t IFrameTextStyleColor(uint32_t style) {
    return Style(style).color;
}

// The flags pointer must not be null, unlike the outputs of FrameFontGet. These are the style's
// flags, not those registered with the font.
uint32_t IFrameTextStyleFont(uint32_t style, uint32_t* flags) {
    *flags = Style(style).flags;
    return Style(style).font;
}

void IFrameTextReset() {
    // Fonts are closed first, because replacing the state would drop their handles unclosed.
    IFrameFontsRelease();
    const FrameTextDecoder* decoder = TheTextState().decoder;
    // Forgets registered fonts and styles and frees the request records, so no decode may still be
    // pending. The decoder is carried over, and the generation lives outside this state and keeps
    // counting.
    TheTextState() = TextState();
    TheTextState().decoder = decoder;
}
