// Texture composition: blank blit textures, the blits of component textures into a model's
// shared skin, armor and cape textures (plain, or through a tint and a mask), and capes drawn
// from team colours and guild tabards.
#include <algorithm>
#include <bit>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgfmt.h"
#include "hv/composite/cpsint.h"
#include "hv/const/constcolor.h"
#include "hv/const/constguild.h"

namespace {

// Divisor for sizes and coordinates by resolution: 0 is full size, 1 is half.
constexpr unsigned s_scaleR[2] = {1, 2};
constexpr uint32_t HALF_RESOLUTION_FLAG = 8;
constexpr unsigned CAPE_PATTERNS = 13;
constexpr uint32_t GUILD_COLOR_MASK = 0xFF; // packed guild colours are below 256
constexpr float TRIM_BRIGHTNESS_DROP = 0.25f;
constexpr int32_t EMBLEM_WIDTH = 64;

// Adjustment values of cape patterns 1-13.
constexpr float s_patternValues[CAPE_PATTERNS][5] = {
    {0.15f, 1.0f, 0.8f, 0.65f, 1.0f}, {0.15f, 0.6f, 0.0f, 0.0f, 1.0f},
    {0.15f, 1.0f, 0.6f, 0.9f, 0.4f},  {0.15f, 0.9f, 0.0f, 0.9f, 0.35f},
    {0.15f, 1.0f, 3.8f, 0.8f, 0.5f},  {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
    {0.15f, 0.5f, 5.0f, 1.0f, 0.2f},  {0.15f, 1.0f, 0.5f, 0.8f, 0.7f},
    {0.15f, 0.0f, 0.0f, 0.0f, 0.0f},  {0.3f, 0.8f, 0.0f, 0.0f, 1.0f},
    {0.15f, 1.0f, 5.8f, 0.7f, 0.6f},  {0.3f, 1.0f, 0.0f, 0.0f, 1.0f},
    {0.9f, 1.0f, 2.8f, 0.9f, 1.0f},
};

// Indexes into the tabard array given to CompositeTexDrawCape. The order is the layout of that
// array, so the entries cannot be rearranged on their own.
enum TabardField { BACKGROUND, TRIM_COLOR, EMBLEM_COLOR, SHAPE, TRIM, EMBLEM, PATTERN };

struct Box {
    uint32_t x0, y0, x1, y1;
};

// Both blits call this before they take a target handle or use the resolution as an index into
// s_scaleR, which has two entries.
void CheckBlit(unsigned blitId, unsigned component, unsigned profession, unsigned resolution) {
    ASSERT(blitId < MODEL_NUM_TEX_BLITIDS);
    ASSERT(component < COMPOSITE_COMPONENTS);
    ASSERTMSG(profession < CONST_COMPOSITE_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERTMSG(resolution < 2, "resolution < arrsize(s_scaleR)");
}

// The box around every rectangle of the component; the component texture starts at its corner.
Box BoundingBox(const ConstCompositeRect* rects, unsigned count, unsigned blitId) {
    const ConstCompositeSize* size = ConstCompositeGetBlitSize(blitId);
    // The box starts inside out, with the whole texture size as its near corner and 0 as its far
    // one, so the first rectangle replaces both. Rectangles (10,20)-(50,60) and (40,10)-(80,30)
    // give (10,10)-(80,60). With no rectangles it stays inside out, which the tinted blit takes as
    // nothing to draw.
    Box box{size->width, size->height, 0, 0};
    for (unsigned i = 0; i < count; ++i) {
        box.x0 = std::min(box.x0, rects[i].left);
        box.y0 = std::min(box.y0, rects[i].top);
        box.x1 = std::max(box.x1, rects[i].right);
        box.y1 = std::max(box.y1, rects[i].bottom);
    }
    return box;
}

// Copies each rectangle to its own place in the target, reading from its offset within the box. At
// half resolution, with the box corner at (64,32), rectangle (96,32)-(128,64) is read from
// (16,0)-(32,16) and drawn at (48,16).
void BlitRects(HGrTexture target, HGrTexture texture, const ConstCompositeRect* rects,
               unsigned count, const Box& box, unsigned resolution, uint32_t blitFlag) {
    const unsigned s = s_scaleR[resolution];
    // The corner is divided before it is subtracted, so it rounds the same way as the rectangle
    // edges. No edge lies before the corner, so the unsigned differences cannot wrap.
    const uint32_t originX = box.x0 / s;
    const uint32_t originY = box.y0 / s;
    for (unsigned i = 0; i < count; ++i) {
        const ConstCompositeRect& r = rects[i];
        const uint32_t source[4] = {r.left / s - originX, r.top / s - originY,
                                    r.right / s - originX, r.bottom / s - originY};
        GrTextureBlt(target, {r.left / s, r.top / s}, texture, source, 0, blitFlag);
    }
}

// Returns a handle the caller must close, or null if the model gives no texture for this blit id.
// The file texture comes from the same call and is not needed, so its handle is closed here.
HGrTexture BlitTarget(HModel model, unsigned blitId) {
    HGrTexture target = nullptr;
    HGrTexture fileTexture = nullptr;
    ModelGetBlitTexture(model, blitId, &target, &fileTexture);
    HandleCloseIfOpen(fileTexture);
    return target;
}

void Adjust(HGrTexture texture, const ConstColorAdjust& a) {
    GrTextureAdjust(texture, a.brightness, a.scale, a.hue, a.saturation, a.value);
}

// A copy of the source laid on the cape with mode 5, then adjusted, unpacked and laid again.
void OverlayAdjusted(HGrTexture cape, HGrTexture source, Coord2u at, const float values[5]) {
    HGrTexture layer = GrTextureCreateHandle(source);
    // The first lay has to come before the adjustment, because it uses the source's own colours.
    // Adjusting earlier would change both lays.
    GrTextureCopy(cape, at, layer, COMPOSITE_COPY_PATTERN);
    GrTextureAdjust(layer, values[0], values[1], values[2], values[3], values[4]);
    GrTextureUnpack(layer, 1);
    GrTextureCopy(cape, at, layer, COMPOSITE_COPY_OVER);
    HandleClose(layer);
}

// Cape art from the cache; a part whose file is not in the archive is left out (logged), so
// that no change waits on art that never arrives.
HGrTexture CapeArt(uint32_t fileId, uint32_t cacheFlags) {
    // File id 0 means there is no such part and is not logged, unlike a file that should be there.
    // Callers treat null the same in both cases and close any handle they do get.
    if (!fileId)
        return nullptr;
    if (!CompositeFilePresent(fileId)) {
        LogMsgA(2, "Composite texture file %u missing.", fileId);
        return nullptr;
    }
    return CompositeTexCacheGet(fileId, cacheFlags, nullptr);
}

} // namespace

// A tint that is not set leaves the texture as it is, and its values are not read.
void CompositeTintApply(const CompositeTint& tint, HGrTexture texture) {
    if (tint.set)
        GrTextureAdjust(texture, tint.values[0], tint.values[1], tint.values[2], tint.values[3],
                        tint.values[4]);
}

// Patterns count from 1, so pattern 1 is row 0 and pattern 13 is row 12. Pattern 0 or 14 gives
// null, and the cape is then drawn without one.
const float* CompositeCapePatternValues(unsigned pattern) {
    return pattern >= 1 && pattern <= CAPE_PATTERNS ? s_patternValues[pattern - 1] : nullptr;
}

// Resolution 1 halves both sides and adds the half-resolution flag, so a 512x256 blit texture
// would be made as 256x128. The same divisors are used by the blits, which keeps their coordinates
// inside the texture.
HGrTexture CompositeTexCreateBlank(unsigned blitId, unsigned resolution, uint32_t flags) {
    ASSERTMSG(resolution < 2, "resolution < arrsize(s_scaleR)");
    const ConstCompositeSize* size = ConstCompositeGetBlitSize(blitId);
    const unsigned s = s_scaleR[resolution];
    return GrTextureCreateEmpty(ConstCompositeGetBlitFormat(blitId),
                                {size->width / s, size->height / s}, 0,
                                resolution ? flags | HALF_RESOLUTION_FLAG : flags);
}

void CompositeTexBlit(HModel model, HGrTexture texture, unsigned profession, unsigned sex,
                      unsigned blitId, unsigned component, unsigned resolution, uint32_t blitFlag) {
    CheckBlit(blitId, component, profession, resolution);
    HGrTexture target = BlitTarget(model, blitId);
    if (!target)
        return;
    unsigned count = 0;
    const ConstCompositeRect* rects =
        ConstCompositeGetBlitRects(profession, sex, blitId, component, &count);
    // A component without rectangles needs no check here: the loop makes no copies, and the
    // inside-out box is not used for any size.
    BlitRects(target, texture, rects, count, BoundingBox(rects, count, blitId), resolution,
              blitFlag);
    HandleClose(target);
}

// Rounds both sides up to powers of two and then makes the width at least the height: 100x60
// becomes 128x64, and 40x100 becomes 128x128. The height is not raised to match a greater width.
void CompositeTexWorkSize(uint32_t width, uint32_t height, uint32_t size[2]) {
    size[0] = std::bit_ceil(std::max(width, 1u));
    size[1] = std::bit_ceil(std::max(height, 1u));
    size[0] = std::max(size[0], size[1]);
}

// Without a mask, a tinted copy of the component is laid once with the caller's flag. With one,
// the plain component is laid first and a tinted, masked copy goes over it, so the plain colours
// remain where the mask keeps the tint out.
void CompositeTexBlitTinted(HModel model, HGrTexture texture, unsigned profession, unsigned sex,
                            unsigned blitId, unsigned component, unsigned resolution,
                            uint32_t blitFlag, const CompositeTint& tint, HGrTexture mask) {
    CheckBlit(blitId, component, profession, resolution);
    HGrTexture target = BlitTarget(model, blitId);
    if (!target) {
        LogMsgA(2, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blitId);
        return;
    }
    unsigned count = 0;
    const ConstCompositeRect* rects =
        ConstCompositeGetBlitRects(profession, sex, blitId, component, &count);
    const Box box = BoundingBox(rects, count, blitId);
    // This has to come before the work size is computed, because the unsigned differences of an
    // inside-out box would wrap to huge values.
    if (box.x1 <= box.x0 || box.y1 <= box.y0) {
        HandleClose(target); // no rectangle: nothing of the component shows in this texture
        return;
    }
    HGrTexture work = nullptr;
    if (mask) {
        const unsigned s = s_scaleR[resolution];
        uint32_t size[2];
        // Rounding up can make the work texture larger than the box. BlitRects reads only the
        // box's own area from its top left corner, so the rest is not drawn.
        CompositeTexWorkSize((box.x1 - box.x0) / s, (box.y1 - box.y0) / s, size);
        work = GrTextureCreateEmpty(GR_FORMAT_DXT5, {size[0], size[1]}, 0, 0);
        GrTextureCopy(work, {0, 0}, texture, COMPOSITE_COPY_PLAIN);
        GrTextureCopy(work, {0, 0}, mask, COMPOSITE_COPY_MASK);
    } else {
        work = GrTextureCreateHandle(texture);
    }
    CompositeTintApply(tint, work);
    // The plain lay must come first, or it would cover the tinted one.
    if (mask)
        BlitRects(target, texture, rects, count, box, resolution, blitFlag);
    // With a mask, the caller's flag has already been used for the plain lay, so this one goes
    // over it. Without a mask this is the only lay and takes the flag itself.
    BlitRects(target, work, rects, count, box, resolution, mask ? COMPOSITE_COPY_OVER : blitFlag);
    HandleClose(work);
    HandleClose(target);
}

// Draws from the bottom up: base art, background tint, trim, pattern, emblem. A team colour takes
// the place of the guild's background colour, even with a tabard, but only a tabard adds the upper
// layers. Each of those is skipped on its own if its art is missing. With a team colour alone,
// cape shape 0 is used.
void CompositeTexDrawCape(HGrTexture cape, unsigned resolution, uint32_t teamColorId,
                          const uint32_t* tabard) {
    ASSERTMSG(teamColorId || tabard, "teamColorId || tabard");
    ASSERTMSG(resolution < 2, "resolution < arrsize(s_scaleR)");
    const uint32_t cacheFlags = resolution ? CPS_CACHE_REDUCED | CPS_CACHE_PLACEHOLDER : 0;
    const ConstGuildCapeShape* shape = ConstGuildGetCapeShape(tabard ? tabard[SHAPE] : 0);
    HGrTexture base = CapeArt(shape->base, cacheFlags);
    if (!base)
        return; // no base art: the cape stays as it is
    GrTextureCopy(cape, {0, 0}, base, COMPOSITE_COPY_PLAIN);
    ConstColorAdjust adjust{};
    if (teamColorId)
        adjust = *ConstColorGetTeamTint(teamColorId);
    else
        ConstColorGetGuildTint(tabard[BACKGROUND] & GUILD_COLOR_MASK, &adjust);
    // The tint changes the whole cape texture, so it must be applied before the other layers are
    // laid, or it would recolour them too.
    Adjust(cape, adjust);
    if (tabard) {
        const uint32_t trimFile = *ConstGuildGetCapeTrim(tabard[TRIM]);
        if (HGrTexture trim = CapeArt(trimFile, cacheFlags)) {
            // The trim starts from the untinted base art rather than the cape, so its colour is
            // not added to the background tint.
            HGrTexture layer = GrTextureCreateHandle(base);
            GrTextureCopy(layer, {0, 0}, trim, COMPOSITE_COPY_MASK);
            ConstColorAdjust trimAdjust{};
            if (teamColorId) {
                trimAdjust = *ConstColorGetTeamTint(teamColorId);
                // The team's trim is its own tint made darker: brightness 0.1 becomes -0.15. The
                // change is made to a local copy, so the shared colour entry keeps its value.
                trimAdjust.brightness -= TRIM_BRIGHTNESS_DROP;
            } else {
                ConstColorGetGuildTint(tabard[TRIM_COLOR] & GUILD_COLOR_MASK, &trimAdjust);
            }
            Adjust(layer, trimAdjust);
            GrTextureCopy(cape, {0, 0}, layer, COMPOSITE_COPY_OVER);
            HandleClose(layer);
            HandleClose(trim);
        }
        // Patterns come from the guild's stored tabard: one outside 1-13 draws none.
        const float* values = CompositeCapePatternValues(tabard[PATTERN]);
        HGrTexture pattern = values ? CapeArt(shape->pattern, cacheFlags) : nullptr;
        if (pattern) {
            OverlayAdjusted(cape, pattern, {0, 0}, values);
            HandleClose(pattern);
        }
        const uint32_t emblemFile = *ConstGuildGetEmblem(tabard[EMBLEM]);
        if (HGrTexture emblem = CapeArt(emblemFile, cacheFlags)) {
            const int32_t width = int32_t(ConstCompositeGetBlitSize(COMPOSITE_BLIT_CAPE)->width);
            // Places the emblem in full-size pixels and then scales it: a width of 512 gives 4 *
            // 85 - 64 = 276, or 138 at half resolution. The arithmetic is signed because a width
            // below 96 gives a negative result, which is raised to 0 before the conversion to
            // unsigned.
            const int32_t x = (4 * (width / 6) - EMBLEM_WIDTH) / int32_t(s_scaleR[resolution]);
            ConstColorAdjust emblemAdjust{};
            ConstColorGetGuildTint(tabard[EMBLEM_COLOR] & GUILD_COLOR_MASK, &emblemAdjust);
            const float emblemValues[5] = {emblemAdjust.brightness, emblemAdjust.scale,
                                           emblemAdjust.hue, emblemAdjust.saturation,
                                           emblemAdjust.value};
            OverlayAdjusted(cape, emblem, {uint32_t(std::max(x, 0)), 0}, emblemValues);
            HandleClose(emblem);
        }
    }
    HandleClose(base);
}
