// The markup pass of the marked-up text control: reads the decoded text through the tag
// language and places every piece in the working rectangle, wrapping, breaking, indenting
// and flowing text around floated images. Painting, measuring, laying out and collecting
// anchors differ only in what is done with each placed snippet and object.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlint.h"
#include "engine/controls/ctltextmlint.h"

namespace ctltextml {

namespace {

constexpr uint32_t LAYER_TEXT = 6;
// With a base line height of 14 one indent is 42 wide, whatever font the indented text uses.
constexpr float INDENT_UNIT = 3; // in base line heights
constexpr float LINE_GAP = 2;    // pitch = line height + 2
constexpr uint32_t ALIGN_CENTER = 1;
constexpr uint32_t ALIGN_LEFT = 2;
constexpr uint32_t ALIGN_RIGHT = 3;

// The two warnings are reported while the image is still placed; the errors below go with a tag
// that places nothing.
const char16_t WARN_VIEW_SIZE[] =
    u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size without "
    u"also specifying the artwork size. Context: \"%s\".";
const char16_t WARN_INDEX_AND_FILE[] =
    u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image index "
    u"and a file ID. Only one will be used. Context: \"%s\".";
const char16_t ERR_INDEX[] =
    u"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is %u, but only %u image "
    u"filenames have been specified (max image index = %u). Context: \"%s\".";
const char16_t ERR_FILE_ID[] =
    u"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID %u does not exist "
    u"in this client's archive. Context: \"%s\".";
const char16_t ERR_NO_SOURCE[] =
    u"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag must be "
    u"specified. Examples: \"img=3\" or \"img fileId=1337\". Context: \"%s\".";
const char16_t ERR_NO_SIZE[] =
    u"CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. "
    u"Example: \"size=(32,32)\" Context: \"%s\".";
const char16_t ERR_SIZES[] = u"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have "
                             u"dimensions greater than zero. Context: \"%s\".";

// A left or right image that text still runs beside. A flow of 0 keeps the column narrowed after
// the image has ended; otherwise ExpireFloats gives the width back.
struct Float {
    uint32_t flow;
    FrameRectF rect;
};

// Written as a negated test, so a NaN edge counts as empty too.
bool IsEmpty(const FrameRectF& r) {
    return !(r.x1 < r.x2 && r.y1 < r.y2);
}

// One markup pass. R is the working rectangle, the pen the position in it (x from R's left
// edge, y at or below 0 from R's top), B the bounds of everything placed.
class CTextMlPass : public CtlTextMlSink {
public:
    // m_a stays the full area for the whole pass, while m_r narrows and moves down inside it.
    // m_cur starts as the base style, which the first Sync compares against.
    CTextMlPass(TextMl& ml, PassKind kind, const FrameRectF& area)
        : m_ml(ml), m_kind(kind), m_a(area), m_r(area), m_cur(ml.base) {
        m_baseHeight = FrameGetFontHeight(ml.frameId);
        m_layoutFlags = ml.Styled(CTL_TEXTML_STYLE_NO_WRAP) ? FRAME_TEXT_SINGLE_LINE : 0;
    }
    // m_end must be set before the reader starts, because ReportImage uses it during the
    // callbacks. Text that is not decoded reads as an empty string, so nothing is placed and Size
    // gives 0 by 0.
    void Run() {
        const char16_t* text = m_ml.Decoded();
        m_end = text + m_ml.DecodedLength();
        CtlTextMlMarkup(text, m_ml.DecodedLength(), m_ml.base, this);
    }
    FramePoint Size() const {
        return m_hasBounds ? FramePoint{m_b.x2 - m_b.x1, m_b.y2 - m_b.y1} : FramePoint{0, 0};
    }

    void Text(const char16_t* text, uint32_t count, const CtlTextMlStyle& style) override;
    void Tag(uint32_t tag, const CtlTextMlTagParams& params, const CtlTextMlStyle& style,
             const char16_t* context) override;
    void Open(uint32_t tag, const CtlTextMlTagParams& params, const CtlTextMlStyle& style) override;
    // The style passed in is the one that holds after the tag, so closing a taller font breaks the
    // line through Sync as well.
    void Close(uint32_t, const CtlTextMlStyle& style) override { Sync(style); }
    bool Done() const override { return m_stopped; }

private:
    float Height(const CtlTextMlStyle& style) const {
        return style.textStyle == FRAME_TEXT_STYLE_DEFAULT
                   ? m_baseHeight
                   : FrameTextStyleGetHeight(style.textStyle);
    }
    // Collecting anchors needs the text alone. Measuring and painting still place objects, because
    // the text has to run around them.
    bool HasObjects() const { return m_kind != PASS_ANCHORS; }
    void Sync(const CtlTextMlStyle& style);
    // The pen's y is 0 or below, so adding it takes the top edge to the pen's line before drop
    // takes it further. With y2 at 300, the pen at -32 and a drop of 14 the new top is 254.
    void Break(float drop) {
        m_r.y2 += m_pen.y - drop;
        m_pen = {0, 0};
    }
    uint32_t Snippet(const CtlTextMlStyle& style, const FrameRectF& rect, const char16_t* text,
                     uint32_t count, FrameRectF* bounds);
    void LinkButtons(const CtlTextMlStyle& style, const std::vector<FrameTextLine>& lines);
    void Object(const CtlTextMlStyle& style, HandleRec* material, FramePoint pos, FramePoint size,
                FramePoint artSize, FramePoint viewPos, FramePoint viewSize);
    void Image(const CtlTextMlTagParams& params, const CtlTextMlStyle& style,
               const char16_t* context);
    bool PlaceImage(const CtlTextMlTagParams& params, const CtlTextMlStyle& style,
                    const char16_t* context, FrameRectF* c, bool* cEmpty, FrameRectF* s);
    HandleRec* ImageMaterial(const CtlTextMlTagParams& params, const char16_t* context,
                             bool* failed);
    void ReportImage(const char16_t* format, const char16_t* context, uint32_t count = 0,
                     const uint32_t* numbers = nullptr) {
        CtlTextMlReportError(nullptr, format, context, m_end, count, numbers);
    }
    void ExpireFloats(float h);
    void Merge(const FrameRectF& s);

    TextMl& m_ml;
    PassKind m_kind;
    FrameRectF m_a;
    FrameRectF m_r;
    FramePoint m_pen = {0, 0};
    float m_baseHeight = 0;
    uint32_t m_layoutFlags = 0;
    CtlTextMlStyle m_cur;
    // Set once text has been consumed and not cleared again; from then on an image first moves
    // below the current line.
    bool m_shown = false;
    bool m_stopped = false;
    std::vector<Float> m_floats;
    FrameRectF m_b = {0, 0, 0, 0};
    bool m_hasBounds = false;
    const char16_t* m_end = nullptr;
};

// A new text style of another height starts a new line; indents move the left edge.
void CTextMlPass::Sync(const CtlTextMlStyle& style) {
    // The break uses the old height, because that is the line being left: from a font of 14 to one
    // of 24 the top edge moves down by 14, and on the way back by 24.
    const float oldHeight = Height(m_cur);
    const float newHeight = Height(style);
    if (newHeight != oldHeight)
        Break(oldHeight);
    // Just the change in indent is applied, so a second call with the same style moves nothing.
    // That lets every callback start or end with Sync.
    m_r.x1 += (float(style.indent) - float(m_cur.indent)) * INDENT_UNIT * m_baseHeight;
    m_cur = style;
}

// Each round offers all the remaining text, and Snippet says how much it took. The rest is offered
// again here without going back through the tag reader, so quoted text stays quoted.
void CTextMlPass::Text(const char16_t* text, uint32_t count, const CtlTextMlStyle& style) {
    Sync(style);
    while (count && !m_stopped) {
        const float h = Height(m_cur);
        const float pitch = h + LINE_GAP;
        // The rectangle gets one line more than fits whole, so a line cut by the lower edge is
        // still laid out. With 60 units of room and h at 14, the pitch is 16, lines is 3 and the
        // rectangle reaches 64 down.
        const float lines = std::trunc((m_r.y2 - m_r.y1) / pitch);
        const FrameRectF rect = {m_r.x1, m_r.y2 - (lines + 1) * pitch, m_r.x2, m_r.y2};
        FrameRectF s = {0, 0, 0, 0};
        const uint32_t used = Snippet(m_cur, rect, text, count, &s);
        // Beside a float, m_r ends at the image's bottom. Once the lowest line lies wholly below
        // that edge, or text is left over, the next line may be able to use the full width.
        if (m_r.y1 >= s.y1 + h || used < count)
            ExpireFloats(h);
        ASSERTMSG(used <= count, "outputSnippetCharCount <= idealSnippetCharCount");
        if (used) {
            m_shown = true;
            // The top edge moves down one pitch, and the pen keeps its y because that is counted
            // from the edge. The bounds grow by the same pitch, so a trailing newline adds to the
            // measured height.
            if (text[used - 1] == u'\n') {
                m_pen.x = 0;
                m_r.y2 -= pitch;
                s.y1 -= pitch;
            }
        }
        const bool cut = used < count;
        text += used;
        count -= used;
        // rect dates from before ExpireFloats, so it tells whether this round reached the bottom
        // of the full area. Beside an image 32 high at the top of 300, with h at 14, it ends at
        // 300 - 48 = 252, above 0, and the loop goes on. A round that takes nothing must stop too,
        // or the loop would never end.
        if (cut && (rect.y1 <= m_a.y1 || used == 0))
            m_stopped = true;
        Merge(s);
    }
}

uint32_t CTextMlPass::Snippet(const CtlTextMlStyle& style, const FrameRectF& rect,
                              const char16_t* text, uint32_t count, FrameRectF* bounds) {
    const bool link = style.inLink != 0;
    // Both vectors get one entry per link piece, so equal indexes belong together. The text
    // pointer stays null here: one taken now could go stale when anchorTexts grows.
    if (m_kind == PASS_ANCHORS) {
        if (link) {
            m_ml.anchorTexts.emplace_back(text, count);
            m_ml.anchors.push_back({style.anchorId, nullptr});
        }
        return count;
    }
    // The bounds and the pen stay untouched, so the next text continues where the link began.
    if (link && m_ml.Styled(CTL_TEXTML_STYLE_HIDE_LINKS))
        return count; // hidden links take no room
    uint32_t used = 0;
    std::vector<FrameTextLine> lines;
    const bool buttons = m_kind == PASS_LAYOUT && link;
    FrameTextLayoutParams params = {FRAME_TEXT_WANT_BOUNDS | FRAME_TEXT_WANT_COUNT |
                                        FRAME_TEXT_CONTINUE | (buttons ? FRAME_TEXT_WANT_LINES : 0),
                                    bounds, &used, &lines, &m_pen};
    // The count is passed on as a signed number, so it is clamped to stay positive.
    const int32_t n = int32_t(std::min<uint32_t>(count, INT32_MAX));
    // Link text is measured even when painting: the pen has to move past it, but its buttons do
    // the drawing.
    if (m_kind == PASS_PAINT && !link)
        FrameAddText(m_ml.frameId, text, n, &rect, m_layoutFlags, style.textStyle,
                     style.textEffects, style.textColor, &params, nullptr, LAYER_TEXT);
    else
        FrameMeasureText(m_ml.frameId, text, n, &rect, m_layoutFlags, style.textStyle,
                         style.textEffects, &params);
    if (buttons)
        LinkButtons(style, lines);
    return used;
}

// Makes one button for each line that shows part of the link, so a link wrapped once has two
// buttons with the same anchor id.
void CTextMlPass::LinkButtons(const CtlTextMlStyle& style,
                              const std::vector<FrameTextLine>& lines) {
    const uint32_t btnStyle =
        m_ml.Styled(CTL_TEXTML_STYLE_PRESS_LINKS) ? CTL_TEXTBTN_STYLE_ON_PRESS : 0;
    for (const FrameTextLine& line : lines) {
        if (!line.drawn)
            continue;
        auto record = std::make_unique<AnchorParam>();
        record->anchorId = style.anchorId;
        StrCopy(record->text, style.linkText, CTL_TEXTML_TEXT_CHARS);
        const uint32_t btn =
            FrameCreate(m_ml.frameId, btnStyle, CODE_LINK, CtlTextBtnProc, 0, nullptr);
        // The index is read before the push below, so it is the place this record is about to
        // take. The record belongs to m_ml and outlives the pass.
        FrameSetUserData(btn, uint32_t(m_ml.records.size()));
        m_ml.records.push_back(std::move(record));
        CtlTextBtnPlain plain = {line.text, line.drawn};
        FrameSendMsg(btn, CTL_TEXTBTN_MSG_SET_PLAIN, &plain, nullptr);
        FrameSendMsg(btn, CTL_TEXTBTN_MSG_SET_COLOR, &style.linkColor, nullptr);
        FrameSendMsg(btn, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, &style.linkHoverColor, nullptr);
        FrameSendMsg(btn, CTL_TEXTBTN_MSG_SET_EFFECTS, &style.linkEffects, nullptr);
        FrameSetRect(btn, {line.box.x1, line.box.y1},
                     {line.box.x2 - line.box.x1, line.box.y2 - line.box.y1});
    }
}

void CTextMlPass::Object(const CtlTextMlStyle& style, HandleRec* material, FramePoint pos,
                         FramePoint size, FramePoint artSize, FramePoint viewPos,
                         FramePoint viewSize) {
    // The other passes come through here as well, but children are made during layout alone, so a
    // repaint adds no frames.
    if (m_kind != PASS_LAYOUT || !material)
        return;
    const bool link = style.inLink != 0;
    const uint32_t child =
        FrameCreate(m_ml.frameId, 0, link ? CODE_LINK_IMAGE : CODE_IMAGE, CtlImageProc, 0, nullptr);
    if (link) {
        FrameSetMouseFlags(child, FRAME_MOUSE_FLAGS_DEFAULT, 0);
        // Here the user value is the anchor id itself, while that of a link button is an index
        // into records.
        FrameSetUserData(child, uint32_t(style.anchorId));
    }
    // The view is passed as fractions of the art: 8 by 8 out of 16 by 16 gives 0.5 and 0.5. Both
    // callers check that artSize is above zero before this division.
    CtlImageProps props = {material,
                           {viewSize.x / artSize.x, viewSize.y / artSize.y},
                           {viewPos.x / artSize.x, viewPos.y / artSize.y},
                           size};
    FrameSendMsg(child, CTL_IMAGE_MSG_SET_IMAGE, &props, nullptr);
    FrameSetRect(child, pos, size);
}

void CTextMlPass::Tag(uint32_t tag, const CtlTextMlTagParams& params, const CtlTextMlStyle& style,
                      const char16_t* context) {
    // Style changes come first, so the breaks below use the height that now holds.
    Sync(style);
    const float h = Height(m_cur);
    switch (tag) {
    case CTL_TEXTML_TAG_BR:
        Break(h);
        break;
    case CTL_TEXTML_TAG_BRX: {
        const float pixel = FrameGetPixelSize();
        // Rounded up to a whole pixel: with h at 15 and a pixel of 1, 22.5 becomes 23.
        Break(std::ceil(1.5f * h / pixel) * pixel);
        break;
    }
    case CTL_TEXTML_TAG_P:
        Break(2 * h);
        break;
    case CTL_TEXTML_TAG_IMG:
        Image(params, style, context);
        break;
    }
}

// A list item breaks the line and sets its bullet in the style before it; the new indent
// then applies.
void CTextMlPass::Open(uint32_t tag, const CtlTextMlTagParams& params,
                       const CtlTextMlStyle& style) {
    if (tag == CTL_TEXTML_TAG_LI) {
        Break(Height(m_cur));
        const Bullet& bullet = BulletArt();
        const FramePoint size = params.specifiedParams & CTL_TEXTML_PARAM_SIZE
                                    ? FramePoint{params.size[0], params.size[1]}
                                    : bullet.viewSize;
        // m_r.x1 is not indented yet, so one indent is added by hand, and the bullet ends half a
        // base line height left of it. For a height of 20, a bullet 8 wide and an offset of 1, it
        // starts 60 - 10 - 8 + 1 = 43 from the edge.
        const FramePoint pos = {m_r.x1 + INDENT_UNIT * m_baseHeight - 0.5f * m_baseHeight - size.x +
                                    bullet.offset.x,
                                m_r.y2 - size.y + bullet.offset.y};
        // Without bullet art the item still breaks and indents. The artSize checks guard the
        // division in Object.
        if (HasObjects() && bullet.material && bullet.artSize.x > 0 && bullet.artSize.y > 0)
            Object(m_cur, bullet.material, pos, size, bullet.artSize, bullet.viewPos,
                   bullet.viewSize);
    }
    Sync(style);
}

void CTextMlPass::Image(const CtlTextMlTagParams& params, const CtlTextMlStyle& style,
                        const char16_t* context) {
    if (!HasObjects())
        return;
    // After text, the image starts one pitch below the pen's line; before the first text it starts
    // at the top edge.
    if (m_shown)
        m_r.y2 += m_pen.y - (Height(m_cur) + LINE_GAP);
    // PlaceImage works on a copy, so a tag that fails leaves the column and the floats alone,
    // although the line has already ended.
    FrameRectF c = m_r;
    m_pen = {0, 0};
    bool cEmpty = false;
    FrameRectF s = {0, 0, 0, 0};
    if (!PlaceImage(params, style, context, &c, &cEmpty, &s))
        return;
    if (cEmpty) {
        m_r.y2 = c.y2; // the text goes on below the image
    } else {
        m_r.x1 = c.x1;
        m_r.x2 = c.x2;
        m_r.y2 = c.y2;
        // The higher of the two bottoms counts, so beside two images the text is laid out down to
        // the one that ends first.
        m_r.y1 = std::max(m_r.y1, c.y1);
        const uint32_t flow =
            params.specifiedParams & CTL_TEXTML_PARAM_TEXT_FLOW ? params.textFlow : 1;
        m_floats.push_back({flow, s});
    }
    Merge(s);
}

// A new material reference, or null: without an image list entry or archive file the tag
// fails (failed is set); a file is only turned into a material where a child will show it.
HandleRec* CTextMlPass::ImageMaterial(const CtlTextMlTagParams& params, const char16_t* context,
                                      bool* failed) {
    *failed = true;
    if (params.specifiedParams & CTL_TEXTML_PARAM_VALUE) {
        const uint32_t count = uint32_t(m_ml.images.size());
        if (params.value >= count) {
            // For an empty list the highest index is reported as 0 instead of wrapping around.
            const uint32_t numbers[3] = {params.value, count, count ? count - 1 : 0};
            ReportImage(ERR_INDEX, context, 3, numbers);
            return nullptr;
        }
        *failed = false;
        HandleRec* image = m_ml.images[params.value];
        // The caller has to close the duplicate; the list keeps its own reference. A null entry is
        // no failure: the tag takes its room but shows no child.
        return image ? HandleDuplicate(image) : nullptr;
    }
    if (params.specifiedParams & CTL_TEXTML_PARAM_FILE_ID) {
        // The id comes from the text: one the archive cannot hold is refused before any lookup.
        const uint32_t id = params.fileId;
        if (!id || id > FILE_ID_MAX || !FileIdStreamExists(nullptr, id, 0)) {
            ReportImage(ERR_FILE_ID, context, 1, &id);
            return nullptr;
        }
        *failed = false;
        // Null without failure means that the image still takes its room, but that this pass makes
        // no child for it.
        if (m_kind != PASS_LAYOUT)
            return nullptr;
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(id, path);
        return MakeMaterial(path, IMAGE_LAYER_VALUE);
    }
    ReportImage(ERR_NO_SOURCE, context);
    return nullptr;
}

// On success c is cut down to the room left for text and s is the image's box. Every exit after
// ImageMaterial has succeeded closes the material, so a new exit must do so too.
bool CTextMlPass::PlaceImage(const CtlTextMlTagParams& params, const CtlTextMlStyle& style,
                             const char16_t* context, FrameRectF* c, bool* cEmpty, FrameRectF* s) {
    const uint32_t given = params.specifiedParams;
    if ((given & CTL_TEXTML_PARAM_VIEW_SIZE) && !(given & CTL_TEXTML_PARAM_ART_SIZE))
        ReportImage(WARN_VIEW_SIZE, context);
    if ((given & CTL_TEXTML_PARAM_VALUE) && (given & CTL_TEXTML_PARAM_FILE_ID))
        ReportImage(WARN_INDEX_AND_FILE, context);
    bool failed = false;
    HandleRec* material = ImageMaterial(params, context, &failed);
    if (failed)
        return false;
    if (!(given & CTL_TEXTML_PARAM_SIZE)) {
        ReportImage(ERR_NO_SIZE, context);
        HandleCloseIfOpen(material);
        return false;
    }
    const FramePoint size = {params.size[0], params.size[1]};
    const uint32_t halign = given & CTL_TEXTML_PARAM_HALIGN ? params.halign : ALIGN_LEFT;
    const FramePoint artSize =
        given & CTL_TEXTML_PARAM_ART_SIZE ? FramePoint{params.artSize[0], params.artSize[1]} : size;
    const FramePoint viewPos = given & CTL_TEXTML_PARAM_VIEW_POS
                                   ? FramePoint{params.viewPos[0], params.viewPos[1]}
                                   : FramePoint{0, 0};
    // This falls back to the placement size even when an art size is given: a size of 32 with art
    // of 64 shows half the art each way.
    const FramePoint viewSize = given & CTL_TEXTML_PARAM_VIEW_SIZE
                                    ? FramePoint{params.viewSize[0], params.viewSize[1]}
                                    : size;
    const uint32_t consumeV = given & CTL_TEXTML_PARAM_CONSUME_V ? params.consumeV : 0;
    // The negated form refuses NaN sizes as well as zero and negative ones.
    if (!(size.x > 0 && size.y > 0 && artSize.x > 0 && artSize.y > 0 && viewSize.x > 0 &&
          viewSize.y > 0)) {
        ReportImage(ERR_SIZES, context);
        HandleCloseIfOpen(material);
        return false;
    }
    const float y = c->y2 + m_pen.y - size.y;
    float x = c->x1;
    if (halign == ALIGN_RIGHT)
        x = c->x2 - size.x;
    else if (halign == ALIGN_CENTER)
        x = (c->x1 + c->x2) / 2 - size.x / 2;
    Object(style, material, {x, y}, size, artSize, viewPos, viewSize);
    *s = {x, y, x + size.x, y + size.y};
    // A centred image leaves no room at its sides: the top edge just moves below it, and cEmpty
    // tells Image to record no float.
    if (halign == ALIGN_CENTER) {
        c->y2 -= size.y;
        *cEmpty = true;
    } else {
        if (halign == ALIGN_RIGHT)
            c->x2 -= size.x;
        else
            c->x1 += size.x;
        // The bottom is set from the top before consumeV lowers the top. With y2 at 300 and a
        // height of 32, y1 becomes 268; consumeV then brings y2 to 268 as well, which leaves no
        // height beside the image.
        c->y1 = c->y2 - size.y;
        if (consumeV)
            c->y2 -= size.y;
    }
    HandleCloseIfOpen(material);
    return true;
}

// Drops the floats that end at or above the bottom of the working rectangle and widens that
// rectangle again. If none has ended, nothing changes.
void CTextMlPass::ExpireFloats(float h) {
    bool expired = false;
    bool flowed = false;
    for (size_t i = 0; i < m_floats.size();) {
        const Float f = m_floats[i];
        // This image reaches further down than the working rectangle, so text still runs beside
        // it.
        if (f.rect.y1 < m_r.y1) {
            ++i;
            continue;
        }
        if (f.flow) {
            m_pen.x = 0;
            // The edges show which side the image took: a left edge right of the image's own left
            // edge was pushed in by it, and likewise on the right.
            if (m_r.x1 > f.rect.x1)
                m_r.x1 = m_a.x1;
            if (m_r.x2 < f.rect.x2)
                m_r.x2 = m_a.x2;
            flowed = true;
        }
        expired = true;
        // The last float fills the gap, so i stays and that float is checked next.
        m_floats[i] = m_floats.back();
        m_floats.pop_back();
    }
    if (!expired)
        return;
    // The bottom opens to the full area, and the loop at the end raises it again to the highest
    // bottom among the floats that remain.
    m_r.y1 = m_a.y1;
    if (flowed) {
        // The text goes on at the restored width on a fresh line, one pitch below the pen. If just
        // floats with a flow of 0 have ended, the pen stays and the line continues.
        m_r.y2 += m_pen.y - h - LINE_GAP;
        m_pen.y = 0;
    }
    for (const Float& f : m_floats)
        m_r.y1 = std::max(m_r.y1, f.rect.y1);
}

void CTextMlPass::Merge(const FrameRectF& s) {
    if (IsEmpty(s))
        return;
    // The first box is taken as it is; merging it with the zero rectangle would stretch the bounds
    // to the origin.
    if (!m_hasBounds) {
        m_b = s;
        m_hasBounds = true;
        return;
    }
    m_b = {std::min(m_b.x1, s.x1), std::min(m_b.y1, s.y1), std::max(m_b.x2, s.x2),
           std::max(m_b.y2, s.y2)};
}

} // namespace

// A layout pass adds children and records to ml, and an anchor pass adds to anchorTexts and
// anchors. Neither clears what is there, so a repeated pass adds to the old entries.
FramePoint RunPass(TextMl& ml, PassKind kind, const FrameRectF& area) {
    CTextMlPass pass(ml, kind, area);
    pass.Run();
    return pass.Size();
}

} // namespace ctltextml
