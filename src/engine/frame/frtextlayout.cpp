// Text layout: lines fitted into a rectangle through the graphics core's font measure, broken
// at spaces or between East Asian characters, aligned, and drawn as one text model per line.
// Lines are found first and placed after, since vertical alignment needs their count.
#include "engine/frame/frint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frtextgen.h"
#include "engine/gr/grfont.h"

namespace {

// Characters that never begin a line, and characters that never end one; both sorted.
const char16_t NO_BEGIN[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D,
    0x00B0, 0x00B7, 0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0};
const char16_t NO_END[] = {0x0028, 0x005B, 0x005C, 0x007B, 0x00A5, 0x2018, 0x2019, 0x201C,
                           0x2035, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x301D,
                           0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6};
static_assert(std::size(NO_BEGIN) == 71 && std::size(NO_END) == 23);

// Everything a text model is made of: the same key builds the same model.
struct TextKey {
    uint32_t font = 0;
    uint32_t color = 0;
    uint32_t flags = 0;
    float height = 0;
    FramePoint origin = {};
    FrameRectF box = {};
    std::u16string text;
    size_t hash = 0;
    uint32_t keeper = 0; // the frame keeping the model once let go; not part of what it shows

    bool operator==(const TextKey& o) const {
        return hash == o.hash && font == o.font && color == o.color && flags == o.flags &&
               std::memcmp(&height, &o.height, sizeof(height)) == 0 &&
               std::memcmp(&origin, &o.origin, sizeof(origin)) == 0 &&
               std::memcmp(&box, &o.box, sizeof(box)) == 0 && text == o.text;
    }
};

TextKey MakeKey(uint32_t font, const char16_t* text, uint32_t count, float height,
                FramePoint origin, const FrameRectF& box, uint32_t color, uint32_t flags) {
    TextKey key;
    key.font = font;
    key.color = color;
    key.flags = flags;
    key.height = height;
    key.origin = origin;
    key.box = box;
    key.text.assign(text, count);
    size_t h = std::hash<std::u16string>()(key.text);
    for (float v : {height, origin.x, origin.y, box.x1, box.y1, box.x2, box.y2}) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        h = h * 1000003u ^ bits;
    }
    key.hash = h ^ (size_t(font) << 40) ^ (size_t(color) << 8) ^ flags;
    return key;
}

// A model the frames let go, and when.
struct IdleModel {
    TextKey key;
    HandleRec* model;
    float since;
};

// A repainted or reshown frame lays out its lines again within a few frames: two seconds and
// a few hundred lines hold that without keeping much of the glyph sheets.
constexpr float IDLE_SECONDS = 2;
constexpr size_t IDLE_MODELS = 256;
// Lines let go under a keeping frame wait for it without ageing: a book's pages come back
// whenever the player turns to them again.
constexpr size_t KEPT_MODELS = 256;

struct TextPool {
    std::unordered_map<HandleRec*, TextKey> laidOut; // frame layer handles -> what they show
    std::vector<IdleModel> idle;                     // oldest first
    std::vector<IdleModel> kept;                     // for their keepers, oldest first
    float clock = 0;
};

TextPool& LayoutPool() {
    static TextPool s_pool;
    return s_pool;
}

HandleRec* Take(std::vector<IdleModel>* list, const TextKey& key) {
    for (size_t i = list->size(); i-- > 0;) {
        if ((*list)[i].key == key) {
            HandleRec* model = (*list)[i].model;
            list->erase(list->begin() + ptrdiff_t(i));
            return model;
        }
    }
    return nullptr;
}

HandleRec* TakeIdle(const TextKey& key) {
    TextPool& pool = LayoutPool();
    HandleRec* model = Take(&pool.idle, key);
    return model ? model : Take(&pool.kept, key);
}

// Appends to a list of at most `limit` models, letting the oldest go when it is full.
void Hold(std::vector<IdleModel>* list, size_t limit, IdleModel entry) {
    if (list->size() >= limit) {
        FrameDrawGetOps()->release(list->front().model);
        list->erase(list->begin());
    }
    list->push_back(std::move(entry));
}

// The nearest frame from this one up that keeps its texts' models, 0 for none.
uint32_t KeeperOf(const Frame* frame) {
    for (; frame; frame = frame->parent) {
        if (frame->textKeeper)
            return frame->id;
    }
    return 0;
}

constexpr uint32_t LAYER_TEXT_BLOCK = 6;
constexpr uint32_t MAX_LINES = 1000;
constexpr float TALL_HEIGHT = 4194303; // above this the line count is not derived

bool BreakAnywhere(char16_t c) {
    return (c >= 0x3000 && c <= 0x9FAF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFDC);
}

// Of the effects bold, glow, soft and shadow only one survives, in that priority.
uint32_t ExclusiveEffects(uint32_t flags) {
    const uint32_t exclusive = FONT_TEXT_BOLD | FONT_TEXT_GLOW | FONT_TEXT_SHADOW | FONT_TEXT_SOFT;
    for (uint32_t bit : {FONT_TEXT_BOLD, FONT_TEXT_GLOW, FONT_TEXT_SOFT, FONT_TEXT_SHADOW}) {
        if (flags & bit)
            return (flags & ~exclusive) | bit;
    }
    return flags;
}

struct LineFit {
    uint32_t start;
    uint32_t drawn;
    uint32_t consumed;
    float width;
};

struct Fitter {
    HGrFont font;
    float height;
    uint32_t fontFlags;
    uint32_t layoutFlags;
    float width;
};

void Measure(const Fitter& f, const char16_t* text, uint32_t count, float width, uint32_t* chars,
             float* measured) {
    *chars = 0;
    *measured = 0;
    if (count)
        GrFontMeasureText(f.font, text, count, std::max(width, 0.0f), f.height, f.fontFlags, chars,
                          measured);
}

LineFit FitLine(const Fitter& f, const char16_t* text, uint32_t remaining, float indent) {
    uint32_t fit;
    float width;
    Measure(f, text, remaining, f.width - indent, &fit, &width);
    if (f.layoutFlags & FRAME_TEXT_SINGLE_LINE)
        return {0, fit, fit, width};
    uint32_t end = 0;
    while (end < fit && text[end] != u'\n')
        ++end;
    // The text past the count is never read: it need not be terminated there.
    const bool atEnd = end == fit && (end >= remaining || text[end] == 0);
    if (!atEnd && text[end] == u'\n') {
        // A line feed ends the line whatever the break rules say, and is consumed.
        uint32_t drawn = end;
        while (drawn > 0 && text[drawn - 1] <= 32)
            --drawn;
        if (drawn != fit)
            Measure(f, text, drawn, f.width, &drawn, &width);
        return {0, drawn, end + 1, width};
    }
    if (atEnd)
        return {0, fit, fit, width};
    uint32_t next = end;
    uint32_t drawn = end;
    bool found = false;
    for (uint32_t pos = end + 1; pos-- > 0;) {
        if (IFrameCanBreakBefore(text, pos, 0)) {
            found = true;
            next = pos + (text[pos] < 33 ? 1 : 0);
            drawn = pos;
            while (drawn > 0 && text[drawn - 1] <= 32)
                --drawn;
            break;
        }
    }
    if (!found && indent != 0)
        return {0, 0, 0, 0}; // the word starts the next line
    if (drawn != fit)
        Measure(f, text, drawn, f.width, &drawn, &width);
    return {0, drawn, next, width};
}

// The lines of one text: the whole walk of line fits, as many as maxLines allow.
uint32_t FitAll(const Fitter& f, const char16_t* text, int32_t count, uint32_t maxLines,
                float firstIndent, std::vector<LineFit>* lines) {
    uint32_t remaining = count < 0 ? 0xFFFFFFFF : uint32_t(count);
    uint32_t at = 0;
    while (lines->size() < maxLines && remaining && text[at]) {
        const float indent = lines->empty() ? firstIndent : 0;
        LineFit line = FitLine(f, text + at, remaining, indent);
        if (!line.consumed && indent == 0)
            break; // not one character fits: more lines would be empty too
        line.start = at;
        lines->push_back(line);
        at += line.consumed;
        remaining -= std::min(remaining, line.consumed);
    }
    return at;
}

// Line fits already found: layouts ask again for the same text, font and width at every
// measure and repaint, and a text shown again later (a page turned to again) asks the same.
// What a fit depends on beyond the key's fields is the font's glyphs and metrics: the memo is
// dropped when the frame system's fonts change or any font's metrics do.
struct FitKey {
    uint32_t font;
    uint32_t maxLines;
    float indent;
};

// Everything a fit depends on but the font's glyphs; the text is compared whole.
struct FitMemoKey {
    uint32_t font, maxLines, fontFlags, singleLine;
    float height, width, indent;

    bool operator==(const FitMemoKey& o) const {
        return font == o.font && maxLines == o.maxLines && fontFlags == o.fontFlags &&
               singleLine == o.singleLine && std::memcmp(&height, &o.height, sizeof(float)) == 0 &&
               std::memcmp(&width, &o.width, sizeof(float)) == 0 &&
               std::memcmp(&indent, &o.indent, sizeof(float)) == 0;
    }
};

struct FitMemoEntry {
    FitMemoKey key;
    std::u16string text;
    std::vector<LineFit> lines;
    uint32_t consumed;
};

// A few thousand short texts: a screenful of pages and lists many times over.
constexpr size_t FIT_MEMO_ENTRIES = 4096;
constexpr size_t FIT_MEMO_LONGEST = 1024; // longer texts are fitted every time

struct FitMemo {
    std::unordered_map<size_t, std::vector<FitMemoEntry>> buckets; // by hash
    size_t entries = 0;
    uint32_t generation = 0;
    uint32_t fontEpoch = 0;
    bool enabled = true;

    void Clear() {
        buckets.clear();
        entries = 0;
    }
};

FitMemo& Memo() {
    static FitMemo s_memo;
    return s_memo;
}

size_t FitHash(const FitMemoKey& key, std::u16string_view text) {
    size_t h = std::hash<std::u16string_view>()(text);
    for (float v : {key.height, key.width, key.indent}) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        h = h * 1000003u ^ bits;
    }
    return h ^ (size_t(key.font) << 40) ^ (size_t(key.maxLines) << 20) ^
           (size_t(key.fontFlags) << 4) ^ key.singleLine;
}

uint32_t FitLines(const Frame* frame, const Fitter& f, const FitKey& fit, const char16_t* text,
                  int32_t count, std::vector<LineFit>* lines) {
    FitMemo& memo = Memo();
    if (frame->textNoCopies)
        return FitAll(f, text, count, fit.maxLines, fit.indent, lines);
    // The fit reads the text up to its count or its first 0, whichever comes first.
    const size_t limit =
        count < 0 ? FIT_MEMO_LONGEST + 1 : std::min<size_t>(size_t(count), FIT_MEMO_LONGEST + 1);
    size_t length = 0;
    while (length < limit && text[length])
        ++length;
    if (!memo.enabled || length > FIT_MEMO_LONGEST)
        return FitAll(f, text, count, fit.maxLines, fit.indent, lines);
    const uint32_t generation = FrameTextGeneration();
    const uint32_t fontEpoch = GrFontMetricsEpoch();
    if (memo.generation != generation || memo.fontEpoch != fontEpoch) {
        memo.Clear();
        memo.generation = generation;
        memo.fontEpoch = fontEpoch;
    }
    const FitMemoKey key = {
        fit.font, fit.maxLines, f.fontFlags, f.layoutFlags & FRAME_TEXT_SINGLE_LINE,
        f.height, f.width,      fit.indent};
    const std::u16string_view shown(text, length);
    const size_t hash = FitHash(key, shown);
    if (auto it = memo.buckets.find(hash); it != memo.buckets.end()) {
        for (const FitMemoEntry& entry : it->second) {
            if (entry.key == key && entry.text == shown) {
                *lines = entry.lines;
                return entry.consumed;
            }
        }
    }
    const uint32_t consumed = FitAll(f, text, count, fit.maxLines, fit.indent, lines);
    if (memo.entries >= FIT_MEMO_ENTRIES)
        memo.Clear();
    memo.buckets[hash].push_back({key, std::u16string(shown), *lines, consumed});
    ++memo.entries;
    return consumed;
}

uint32_t MaxLines(uint32_t layoutFlags, float availHeight, float h) {
    if (layoutFlags & FRAME_TEXT_SINGLE_LINE)
        return 1;
    if (availHeight > TALL_HEIGHT)
        return MAX_LINES;
    float lines = std::round((availHeight + 2) / (h + 2));
    return lines < 1 ? 1 : uint32_t(std::min(lines, float(MAX_LINES)));
}

float Snap(float value, float pixel) {
    return std::round(value / pixel) * pixel + 0.0f;
}

// Lays the text out; models, when wanted, go to the end of the list.
void Layout(Frame* frame, const char16_t* text, int32_t count, const FrameRectF& rect,
            uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t color,
            FrameTextLayoutParams* params, FrameModelList* models, bool pooled = false,
            std::vector<TextKey>* keys = nullptr) {
    ASSERTMSG(text, "text");
    ASSERTMSG(params || models, "params || models");
    FrameTextLayoutParams none = {};
    if (!params)
        params = &none;
    uint32_t styleNumber = style == FRAME_TEXT_STYLE_DEFAULT ? frame->textStyle : uint32_t(style);
    uint32_t styleFlags = 0;
    uint32_t fontIndex = IFrameTextStyleFont(styleNumber, &styleFlags);
    HandleRec* font = nullptr;
    float h = 0;
    uint32_t ownFlags = 0;
    FrameFontGet(fontIndex, &font, &h, &ownFlags);
    ASSERTMSG(h != 0, "fontHeight");
    if (!(color >> 24))
        color = IFrameTextStyleColor(styleNumber);
    ASSERTMSG(color >> 24, "color.a");
    fontFlags = ExclusiveEffects(fontFlags | styleFlags | ownFlags);

    const bool cont = params->flags & FRAME_TEXT_CONTINUE && params->cont;
    FrameRectF r = rect;
    if (cont)
        r.y2 = std::max(r.y1, r.y2 + params->cont->y);
    const bool valid = r.x1 <= r.x2 && r.y1 <= r.y2;
    const float availWidth = valid ? r.x2 - r.x1 : 0;
    const float availHeight = valid ? r.y2 - r.y1 : 0;
    const uint32_t maxLines = MaxLines(layoutFlags, availHeight, h);
    const Fitter fitter = {font, h, fontFlags, layoutFlags, availWidth};

    const float indent = cont ? params->cont->x : 0;
    const FitKey fitKey = {fontIndex, maxLines, indent};
    std::vector<LineFit> lines;
    const uint32_t at = FitLines(frame, fitter, fitKey, text, count, &lines);

    if (params->flags & FRAME_TEXT_WANT_COUNT && params->count)
        *params->count = at;
    FrameRectF* bounds = params->flags & FRAME_TEXT_WANT_BOUNDS ? params->bounds : nullptr;
    if (bounds)
        *bounds = {r.x2, r.y2, r.x1, r.y1};
    std::vector<FrameTextLine>* out =
        params->flags & FRAME_TEXT_WANT_LINES ? params->lines : nullptr;
    if (out)
        out->reserve(out->size() + lines.size());

    const float pixel = FrameGetPixelSize();
    const float n = float(lines.size());
    float y;
    if (layoutFlags & FRAME_TEXT_BOTTOM)
        y = r.y1 + (n - 1) * (h + 2);
    else if (layoutFlags & FRAME_TEXT_VCENTER)
        y = 0.5f * ((h + 2) * n - 2) + 0.5f * (r.y1 + r.y2) - h;
    else
        y = r.y2 - h;
    y = std::min(y, r.y2);
    const FrameDrawOps* ops = FrameDrawGetOps();
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineFit& line = lines[i];
        float x = r.x1;
        if (layoutFlags & FRAME_TEXT_RIGHT)
            x = r.x2 - line.width;
        else if (layoutFlags & FRAME_TEXT_CENTER)
            x = 0.5f * (r.x1 + r.x2) - 0.5f * line.width;
        const float unindented = Snap(x, pixel);
        if (cont && i == 0)
            x += layoutFlags & FRAME_TEXT_CENTER && !(layoutFlags & FRAME_TEXT_RIGHT)
                     ? 0.5f * params->cont->x
                     : params->cont->x;
        x = Snap(x, pixel);
        const float top = Snap(y, pixel);
        const FrameRectF box = {x, top, x + line.width, top + h};
        if (cont) {
            params->cont->x = x + line.width - r.x1;
            if (i > 0)
                params->cont->y -= h + 2 * pixel;
        }
        if (bounds) {
            bounds->x1 = std::min(bounds->x1, cont && i == 0 ? unindented : box.x1);
            bounds->y1 = std::min(bounds->y1, box.y1);
            bounds->x2 = std::max(bounds->x2, box.x2);
            bounds->y2 = std::max(bounds->y2, box.y2);
        }
        if (out)
            out->push_back({text + line.start, line.drawn, line.consumed, box});
        // A line of no characters draws nothing: it gets no model.
        if (models && line.drawn) {
            // Only models going into a frame's layer come from the pool: the paint binds them
            // anew, where models built for a caller's own drawing start as built.
            TextKey key;
            if (pooled)
                key = MakeKey(fontIndex, text + line.start, line.drawn, h, {x, top}, box, color,
                              fontFlags);
            HFrameModel model = pooled ? TakeIdle(key) : nullptr;
            if (!model)
                model = ops->textModel(font, text + line.start, line.drawn, h, {x, top}, box, color,
                                       fontFlags);
            if (model) {
                models->push_back(model);
                if (keys)
                    keys->push_back(std::move(key));
            }
        }
        y = y - (h + 2 * pixel);
    }
    HandleCloseIfOpen(font);
}

Frame* TextFrame(uint32_t frameId, const char16_t* text) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(text, "text");
    return FrameLookup(frameId);
}

} // namespace

bool IFrameCanBreakBefore(const char16_t* text, uint32_t pos, uint32_t lineStart) {
    const char16_t c = text[pos];
    if (pos == lineStart)
        return c < 33;
    const char16_t p = text[pos - 1];
    if (c >= 33 && !BreakAnywhere(c) && !BreakAnywhere(p))
        return false;
    if (std::binary_search(std::begin(NO_BEGIN), std::end(NO_BEGIN), c))
        return false;
    return !std::binary_search(std::begin(NO_END), std::end(NO_END), p);
}

void FrameAddText(uint32_t frameId, const char16_t* text, int32_t count, const FrameRectF* rect,
                  uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t color,
                  FrameTextLayoutParams* params, FrameModelList* models, uint32_t layer) {
    Frame* frame = TextFrame(frameId, text);
    ASSERTMSG(rect, "rect");
    FrameModelList scratch;
    FrameModelList* list = models ? models : &scratch;
    const size_t first = list->size();
    // Only the frame's layer holds models the caller does not keep: those may be pooled.
    std::vector<TextKey> keys;
    Layout(frame, text, count, *rect, layoutFlags, style, fontFlags, color, params, list, true,
           models ? nullptr : &keys);
    const uint32_t added = uint32_t(list->size() - first);
    FrameAddModels(frameId, added, list->data() + first, layer);
    if (added && !models) {
        // Typed text is never kept longer than any other line.
        const Frame* laidOutBy = FrameFind(frameId);
        const uint32_t keeper = laidOutBy && !laidOutBy->textNoCopies ? KeeperOf(laidOutBy) : 0;
        const auto& held = frame->content.layers[layer];
        for (uint32_t i = 0; i < added; ++i) {
            keys[i].keeper = keeper;
            LayoutPool().laidOut[held[held.size() - added + i]] = std::move(keys[i]);
        }
    }
    for (HandleRec* model : scratch)
        FrameDrawGetOps()->release(model);
}

void FrameAddTextBlock(uint32_t frameId, const FrameTextBlock* block) {
    ASSERTMSG(block, "block");
    FrameAddText(frameId, block->text, block->count, &block->rect, block->layoutFlags, block->style,
                 block->fontFlags, block->color, block->params, block->models, LAYER_TEXT_BLOCK);
}

void FrameAddTextMsg(uint32_t frameId, const FrameTextMsg* msg) {
    ASSERTMSG(msg, "msg");
    FrameAddText(frameId, msg->text, msg->count, &msg->rect, msg->layoutFlags,
                 FRAME_TEXT_STYLE_DEFAULT, msg->effects, 0,
                 static_cast<FrameTextLayoutParams*>(msg->params),
                 static_cast<FrameModelList*>(msg->models), LAYER_TEXT_BLOCK);
}

void FrameLayoutText(uint32_t frameId, const char16_t* text, int32_t count, const FrameRectF* rect,
                     uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t color,
                     FrameTextLayoutParams* params, FrameModelList* models) {
    Frame* frame = TextFrame(frameId, text);
    ASSERTMSG(rect, "rect");
    Layout(frame, text, count, *rect, layoutFlags, style, fontFlags, color, params, models);
}

void FrameBuildTextModels(uint32_t frameId, const char16_t* text, int32_t count,
                          const FrameRectF* rect, uint32_t layoutFlags, int32_t style,
                          uint32_t fontFlags, uint32_t color, FrameTextLayoutParams* params,
                          FrameModelList* models) {
    FrameLayoutText(frameId, text, count, rect, layoutFlags, style, fontFlags, color, params,
                    models);
}

FramePoint FrameMeasureText(uint32_t frameId, const char16_t* text, int32_t count,
                            const FrameRectF* rect, uint32_t layoutFlags, int32_t style,
                            uint32_t fontFlags, FrameTextLayoutParams* params) {
    Frame* frame = TextFrame(frameId, text);
    ASSERTMSG(rect, "rect");
    FrameRectF local;
    FrameTextLayoutParams own = {};
    if (params)
        own = *params;
    if (!(own.flags & FRAME_TEXT_WANT_BOUNDS) || !own.bounds) {
        own.flags |= FRAME_TEXT_WANT_BOUNDS;
        own.bounds = &local;
    }
    Layout(frame, text, count, *rect, layoutFlags, style, fontFlags, 0, &own, nullptr);
    const FrameRectF& b = *own.bounds;
    if (b.x2 < b.x1 || b.y2 < b.y1)
        return {0, 0};
    return {b.x2 - b.x1, b.y2 - b.y1};
}

bool IFrameTextPoolRelease(HandleRec* model, bool reusable) {
    TextPool& pool = LayoutPool();
    auto it = pool.laidOut.find(model);
    if (it == pool.laidOut.end())
        return false;
    TextKey key = std::move(it->second);
    pool.laidOut.erase(it);
    if (!reusable)
        return false;
    // The keeper's own lines go with it: it is already gone when its layers are let go.
    const Frame* keeper = key.keeper ? FrameFind(key.keeper) : nullptr;
    if (keeper && keeper->textKeeper)
        Hold(&pool.kept, KEPT_MODELS, {std::move(key), model, pool.clock});
    else
        Hold(&pool.idle, IDLE_MODELS, {std::move(key), model, pool.clock});
    return true;
}

void IFrameTextPoolLetGo(uint32_t keeper) {
    TextPool& pool = LayoutPool();
    // Its lines age from now, as lines let go now would.
    std::vector<IdleModel> still;
    for (IdleModel& entry : pool.kept) {
        if (entry.key.keeper != keeper) {
            still.push_back(std::move(entry));
            continue;
        }
        entry.key.keeper = 0;
        entry.since = pool.clock;
        Hold(&pool.idle, IDLE_MODELS, std::move(entry));
    }
    pool.kept = std::move(still);
}

void IFrameTextPoolAge(float elapsed) {
    TextPool& pool = LayoutPool();
    pool.clock += elapsed;
    size_t stale = 0;
    while (stale < pool.idle.size() && pool.clock - pool.idle[stale].since > IDLE_SECONDS)
        FrameDrawGetOps()->release(pool.idle[stale++].model);
    pool.idle.erase(pool.idle.begin(), pool.idle.begin() + ptrdiff_t(stale));
    if (pool.idle.empty())
        pool.clock = 0; // keeps the clock's float steps fine over a long run
}

void IFrameTextPoolFlush() {
    TextPool& pool = LayoutPool();
    for (const std::vector<IdleModel>* list : {&pool.idle, &pool.kept}) {
        for (const IdleModel& entry : *list)
            FrameDrawGetOps()->release(entry.model);
    }
    pool.idle.clear();
    pool.kept.clear();
    pool.laidOut.clear();
    pool.clock = 0;
}

uint32_t IFrameTextPoolIdleCount() {
    return uint32_t(LayoutPool().idle.size() + LayoutPool().kept.size());
}

void IFrameTextFitMemoEnable(bool enabled) {
    Memo().enabled = enabled;
    Memo().Clear();
}

uint32_t IFrameTextFitMemoCount() {
    return uint32_t(Memo().entries);
}

void FrameTextKeepNoCopies(uint32_t frameId) {
    if (Frame* frame = FrameFind(frameId))
        frame->textNoCopies = true;
}

void FrameTextKeepModels(uint32_t frameId) {
    if (Frame* frame = FrameFind(frameId))
        frame->textKeeper = true;
}
