// The game progress bars. The engine bar keeps value, maximum and text and asks its skin to
// draw (78) and to repaint (79); the skins here keep only their looks and animations. Class
// resources (fill materials, the rate arrows) are made at the class's first frame and freed at
// its shutdown; a fill texture that does not load leaves its source empty, and an empty source
// draws two flat colours instead.
#include "hv/ui/controls/uictlprogress.h"

#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/gr/grapi.h"
#include "hv/const/constcolor.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlconst.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/controls/uictlkit.h"

namespace {

// The two flat colours of a bar whose source has no material: bright for the filled part, darker
// for the rest.
constexpr uint32_t COLOR_FILLED = 0xFFFF00FF;
constexpr uint32_t COLOR_EMPTY = 0xFF800080;
constexpr uint32_t TEXOP_FILL = 7;
constexpr uint32_t LAYER_FLAGS_FILL = 0x12;
constexpr uint32_t ART_RATE_ARROWS = 31522;
constexpr uint32_t ART_ACTION_FRAME = 205424;
constexpr uint32_t ART_ACTION_FLASH = 205423;
constexpr uint32_t ART_ACTION_FLASH_ALT = 205425;
constexpr uint32_t ART_COLOR_BORDER = 198583;
constexpr uint32_t ART_STAT_FRAME = 205438;
constexpr uint32_t ART_STAT_FRAME_LARGE = 205437;
constexpr uint32_t ART_STAT_STATE0 = 205439;
constexpr uint32_t ART_STAT_STATE1 = 205440;
constexpr uint32_t ART_STAT_BOTH = 205441;
constexpr uint32_t ART_TEAM_HEALTH = 205435;
// Indexed by the action skin, so the order here is the order of the skins.
constexpr uint32_t ACTION_ART[UI_CTL_PROGRESS_ACTION_SKINS] = {205419, 205420, 205421, 205422};
// Indexed by the source number that UiProgressStatSource returns; moving an entry changes which
// picture a skin shows.
constexpr uint32_t STAT_ART[10] = {205426, 205427, 205428, 205429, 205430,
                                   205431, 205432, 205433, 205434, 205436};
constexpr uint32_t COLOR_ART_BASE = 198581;
constexpr uint32_t COLOR_ART_MARKER = 198582;
constexpr uint32_t STAT_TEAM_FIRST = 10;
// The ten pictures above plus the team copies from STAT_TEAM_FIRST on. OpenStatSources fills one
// entry for each colour id, so the table has to grow with UI_CTL_PROGRESS_COLOR_IDS.
constexpr uint32_t STAT_SOURCES = 18;
constexpr uint32_t STAT_MARKER = 9;    // the last atlas piece (art 205436) marks a gain
constexpr uint32_t TEAM_TINT_NONE = 7; // team colour 0 takes the tint of colour 7
constexpr float ACTION_CROSS_FADE = 0.3f;
constexpr float FLASH_RISE = 0.2f;
constexpr float FLASH_FALL = 1.0f;
constexpr float COLOR_FADE = 0.5f;
constexpr float STAT_FADE = 0.2f;
constexpr float SPRING_SMOOTHING = 0.5f;
constexpr float TEXT_MIN_HEIGHT = 0.85f; // of the font height
constexpr float TEXT_WIDEN = 5000;
constexpr uint32_t STAT_FAINT_ALPHA = 60;
// One past the last skin, so it can never be used as an index into the action sources; every use
// is guarded by a comparison with it.
constexpr uint32_t ACTION_NONE = UI_CTL_PROGRESS_ACTION_SKINS;
// Modes 0 and 1 choose between the two flash pictures, so the idle state needs a value beyond
// them.
constexpr uint32_t FLASH_OFF = 2;

// Draw-request and repaint bits: content layer n is bit 1 << n.
constexpr uint32_t LAYER_BIT_FILL = 0x10;
constexpr uint32_t LAYER_BIT_SECOND = 0x20;
constexpr uint32_t LAYER_BIT_THIRD = 0x40;
// Content layer 8, named after its use in the stat bar. The action and colour bars put their frame
// on it, and the action bar's text is on layer 6 under LAYER_BIT_THIRD.
constexpr uint32_t LAYER_BIT_TEXT = 0x100;
constexpr uint32_t LAYER_BIT_OVERLAY = 0x200;

// A picture a bar is filled with and how it is cut. It owns its material from OpenSource to
// CloseSource; a null material is a valid state and means flat colours.
struct FillSource {
    HandleRec* material = nullptr;
    UiProgressFillPiece piece = {};
};

// Art shared by all bars of a class. The arrows are used by two classes, the colour and the stat
// bars, which start and shut down on their own, hence the count beside them.
struct ClassArt {
    FillSource action[UI_CTL_PROGRESS_ACTION_SKINS];
    FillSource stat[STAT_SOURCES];
    FillSource colorBase;
    FillSource colorMarker;
    HFrameImageList arrows = nullptr;
    uint32_t arrowReferences = 0;
};

ClassArt& Art() {
    static ClassArt s_art;
    return s_art;
}

// Takes over the caller's texture reference and gives it up once the material is made, so the
// caller must not use the texture afterwards. The numbers first and second are the columns of the
// piece, in texels, between which the value's edge falls.
void OpenSource(FillSource* source, HandleRec* texture, FramePoint size, float first,
                float second) {
    // A source still open would lose its material here without releasing it.
    ASSERTMSG(!source->material, "!fillSource->material");
    if (!texture)
        return; // missing art: the bar draws flat colours
    source->material = FrameDrawGetOps()->material(texture, TEXOP_FILL, LAYER_FLAGS_FILL, 0);
    FrameDrawGetOps()->releaseTexture(texture);
    // Each piece is a texture of its own: its outer columns are taken at their texel centres,
    // so that the stretched empty side does not wrap round to the filled first column.
    const float halfTexel = 0.5f / size.x;
    source->piece = {halfTexel, 0, 1 - halfTexel, 1, size.x, size.y, first, second};
}

HandleRec* FileTexture(uint32_t fileId) {
    // The path is a temporary and its text is used within this one expression; keeping the pointer
    // longer would leave it dangling.
    return FrameDrawGetOps()->artTexture(UiCtlArtPath(fileId).text);
}

// Clearing the whole source lets a source that never loaded be closed too, and lets OpenSource's
// check pass when the class starts again.
void CloseSource(FillSource* source) {
    if (source->material)
        FrameDrawGetOps()->releaseTexture(source->material);
    *source = FillSource();
}

void OpenArrows() {
    ClassArt& art = Art();
    // The list is opened on the step from 0 to 1; a second class starting finds it there and only
    // raises the count.
    if (art.arrowReferences++ == 0)
        UiCtlImageListOpen(&art.arrows, "!sm_rateArrowImageList", 17, {10, 16}, {32, 16},
                           ART_RATE_ARROWS, 2);
}

void CloseArrows() {
    ClassArt& art = Art();
    // Checked before the decrement, because an unsigned 0 would wrap to a huge count and the list
    // would never be closed.
    ASSERTMSG(art.arrowReferences, "sm_referenceCount");
    if (--art.arrowReferences == 0)
        UiCtlImageListClose(&art.arrows);
}

// What touches real textures and models: the team copies of the team-health fill are tinted
// as their textures load, and vertical bars' models are stood up. A test's recording back end
// has neither, so tests replace these.
void TintTexture(HandleRec* texture, const ConstColorAdjust& tint) {
    GrTextureAdjust(texture, tint.brightness, tint.scale, tint.hue, tint.saturation, tint.value);
}

// The shared art texture may not be changed: each team colour tints a copy that may be.
HandleRec* TintableArt(const char16_t* fileName) {
    return GrTextureCreateFromFile(fileName, 0x30 | GR_TEXTURE_ENABLE_MODIFICATION);
}

const UiProgressDevice SYSTEM_DEVICE = {TintTexture, CtlProgressRotateModels, TintableArt};

// Returns a reference to the pointer itself, so that UiProgressSetDeviceForTest can exchange the
// device by assignment.
const UiProgressDevice*& Device() {
    static const UiProgressDevice* s_device = &SYSTEM_DEVICE;
    return s_device;
}

void OpenStatSources() {
    ClassArt& art = Art();
    for (uint32_t i = 0; i < 10; ++i)
        OpenSource(&art.stat[i], FileTexture(STAT_ART[i]), UI_ART_16, 5, 4);
    for (uint32_t i = 0; i < UI_CTL_PROGRESS_COLOR_IDS; ++i) {
        // A device without a loader for changeable art falls back on the ordinary shared texture.
        HandleRec* texture = Device()->tintableArt
                                 ? Device()->tintableArt(UiCtlArtPath(ART_TEAM_HEALTH).text)
                                 : FileTexture(ART_TEAM_HEALTH);
        // Tinted before OpenSource, which gives the texture up. Colour 0 asks for tint 7 and every
        // other colour for its own number.
        if (texture)
            Device()->tint(texture, *ConstColorGetTeamTint(i ? i : TEAM_TINT_NONE));
        OpenSource(&art.stat[STAT_TEAM_FIRST + i], texture, UI_ART_16, 5, 4);
    }
}

// Null is skipped because a textured fill uses one of its two model slots and a model may not have
// been made. The alpha is set after the model joins the frame.
void AddModel(uint32_t frameId, HandleRec* model, uint32_t layer, uint32_t alpha) {
    if (!model)
        return;
    FrameAddModels(frameId, 1, &model, layer);
    UiCtlFadeModel(model, alpha);
}

// The fill of a bar from share `from` of its length: the source's piece laid at the value, or
// two flat quads without one. Vertical bars are laid out lying down and stood up again.
void AddFillFrom(uint32_t frameId, const FillSource& source, const FrameRectF& client, float from,
                 float fraction, uint32_t layer, uint32_t alpha, uint32_t tint = 0xFFFFFFFF) {
    const bool vertical = CtlProgressRectIsVertical(client);
    FrameRectF rect = vertical ? CtlProgressRotateRect(client) : client;
    // Cuts off the part before from and restates the value as a share of what is left. On a bar
    // from 0 to 100 with from 0.25 and value 0.75, the rest starts at 25 and its share is 0.5 /
    // 0.75 = 0.667, which ends at 75 again. A from of 0 needs no cut, and 1 would divide by zero.
    if (from > 0 && from < 1) {
        rect.x1 += from * (rect.x2 - rect.x1);
        fraction = (fraction - from) / (1 - from);
    }
    HandleRec* models[2] = {nullptr, nullptr};
    if (source.material) {
        FrameVertex vertices[UI_PROGRESS_FILL_MAX_VERTICES];
        uint16_t indices[UI_PROGRESS_FILL_MAX_INDICES];
        uint32_t indexCount = 0;
        uint32_t count =
            UiProgressFillMesh(rect, fraction, source.piece, vertices, indices, &indexCount);
        models[0] = FrameDrawGetOps()->mesh(count, vertices, indexCount, indices, source.material);
    } else {
        // Unlike UiProgressFillMesh this does not clamp, so callers must pass a share from 0 to 1
        // or the two quads would reach past the bar.
        const float split = rect.x1 + fraction * (rect.x2 - rect.x1);
        models[0] =
            FrameDrawGetOps()->colorQuad({rect.x1, rect.y1, split, rect.y2}, COLOR_FILLED, 0);
        models[1] =
            FrameDrawGetOps()->colorQuad({split, rect.y1, rect.x2, rect.y2}, COLOR_EMPTY, 0);
    }
    // Both slots are handed over even when a textured fill left the second one null, so a device
    // must accept null models.
    if (vertical)
        Device()->rotate(2, models);
    // The tint's top byte scales the alpha: 255 with a top byte of 0x80 gives 128, and 60 with
    // 0xFF stays 60.
    const uint32_t a = (alpha * (tint >> 24)) / 255;
    for (HandleRec* model : models)
        AddModel(frameId, model, layer, a);
}

void AddFill(uint32_t frameId, const FillSource& source, const FrameRectF& client, float fraction,
             uint32_t layer, uint32_t alpha, uint32_t tint = 0xFFFFFFFF) {
    AddFillFrom(frameId, source, client, 0, fraction, layer, alpha, tint);
}

// The value as a share of the maximum. A maximum of 0 counts as empty and avoids the division, and
// a value above the maximum is held at full: 150 of 100 gives 1. The division is done in double,
// as large counts would lose digits in float.
float Fraction(const CtlProgressBarMsg* msg) {
    if (!msg->max)
        return 0;
    return std::min(float(double(msg->current) / msg->max), 1.0f);
}

// The margins come in the order left, bottom, right, top. {0,0,100,20} grown by 3, 3, 4, 2 becomes
// {-3,-3,104,22}.
FrameRectF Grown(const FrameRectF& r, float left, float bottom, float right, float top) {
    return {r.x1 - left, r.y1 - bottom, r.x2 + right, r.y2 + top};
}

// Clamped before scaling, so the result always fits a byte; 0.5 gives 127.5, which rounds to 128.
uint32_t AlphaOf(float opacity) {
    return uint32_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255));
}

void Repaint(uint32_t frameId, uint32_t layers) {
    FrameInvalidateLayers(frameId, layers);
}

// Answers the engine bar's base query and passes everything the skin leaves alone down to it.
template <class Bar> uint32_t SkinProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // A skin supplies static ClassStart, ClassShutdown, Insets and Height, which work without an
    // instance, and Create, Destroy and Handle, which need one. Cases that return answer the
    // message here; cases that break still go down to the engine bar.
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlProgressProc);
        return 0;
    case FRAME_MSG_CLASS_START:
        Bar::ClassStart();
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        Bar::ClassShutdown();
        return 0;
    case FRAME_MSG_CREATE: {
        Bar* bar = CtlSlotCreate<Bar>(hdr);
        // Set before Create, which already uses the frame id to set the opacity. The engine bar's
        // own creation follows through the break.
        bar->frameId = hdr->frameId;
        bar->Create();
        break;
    }
    case FRAME_MSG_DESTROY:
        // The skin gives up what it holds while its instance still exists; only then is the slot
        // freed, and the engine bar hears the message last.
        if (Bar* bar = CtlSlotGet<Bar>(hdr))
            bar->Destroy();
        CtlSlotDestroy<Bar>(hdr);
        break;
    case FRAME_MSG_NONCLIENT_INSETS:
        Bar::Insets(hdr->frameId, static_cast<float*>(out));
        return 0;
    case FRAME_MSG_MEASURE: {
        // A bar takes all the width it is offered; its skin decides the height alone.
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        *msg->desired = {msg->availWidth, Bar::Height(hdr->frameId)};
        return 0;
    }
    default:
        // Messages that come before the slot is filled go straight to the engine bar. After that a
        // skin's true ends the message here, and false passes it on even if the skin has acted on
        // it, as with ticks.
        if (Bar* bar = CtlSlotGet<Bar>(hdr)) {
            if (bar->Handle(hdr->msgId, arg))
                return 0;
        }
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// Room for one line of text with 2 units to spare.
float TextHeight(uint32_t frameId) {
    return FrameGetFontHeight(frameId) + 2;
}

// The action bar's looks, one content layer each: the skin's fill on 4, the previous skin on 5,
// the text on 6, the frame art on 8 and the flash on 9. Separate layers let a change repaint just
// its own part.
struct ActionBar {
    uint32_t frameId = 0;
    float opacity = 1;
    float fadeLeft = 0;
    uint32_t previous = ACTION_NONE;
    uint32_t skin = ACTION_NONE;
    uint32_t flashMode = FLASH_OFF;
    float flashTime = 0;
    float flashStrength = 0;

    static void ClassStart() {
        // In these pieces, 256 wide, the value's edge lies between columns 180 and 186, so most of
        // the picture belongs to the filled side.
        for (uint32_t i = 0; i < UI_CTL_PROGRESS_ACTION_SKINS; ++i)
            OpenSource(&Art().action[i], FileTexture(ACTION_ART[i]), {256, 16}, 180, 186);
    }
    static void ClassShutdown() {
        for (FillSource& source : Art().action)
            CloseSource(&source);
    }
    static void Insets(uint32_t, float* out) { UiCtlSetInsets(out, 4, 2, 4, 2); }
    static float Height(uint32_t frameId) { return TextHeight(frameId); }
    // The bar takes its opacity by message and works it into the alpha of the fills, the frame and
    // the flash itself.
    void Create() { FrameSetOwnOpacity(frameId, 1); }
    void Destroy() {}

    bool Handle(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case FRAME_MSG_OPACITY:
            opacity = *static_cast<const float*>(arg);
            // The opacity is baked into the models when they are added, so a new one means drawing
            // these layers again.
            Repaint(frameId, LAYER_BIT_FILL | LAYER_BIT_SECOND | LAYER_BIT_THIRD | LAYER_BIT_TEXT |
                                 LAYER_BIT_OVERLAY);
            return true;
        case CTL_PROGRESS_MSG_DRAW_BAR:
            Draw(static_cast<const CtlProgressBarMsg*>(arg));
            return true;
        case CTL_PROGRESS_MSG_REPAINT: {
            // Bits 1 and 2 concern the fill, and both fill layers are laid at the same value, so
            // they are repainted together. Bit 4 is the text, which this skin keeps on layer 6.
            const uint32_t parts = uint32_t(CtlArg(arg));
            Repaint(frameId, ((parts & 3) ? LAYER_BIT_FILL | LAYER_BIT_SECOND : 0) |
                                 ((parts & 4) ? LAYER_BIT_THIRD : 0));
            return true;
        }
        case UI_PROGRESS_ACTION_MSG_FLASH:
        case UI_PROGRESS_ACTION_MSG_FLASH_ALT:
            flashMode = msgId == UI_PROGRESS_ACTION_MSG_FLASH ? 0 : 1;
            // A flash during a flash starts over from nothing, with the picture of the newer
            // message.
            flashTime = 0;
            flashStrength = 0;
            FrameRegisterMsg(frameId, FRAME_MSG_TICK);
            Repaint(frameId, LAYER_BIT_OVERLAY);
            return true;
        case UI_PROGRESS_ACTION_MSG_SET_SKIN:
            SetSkin(uint32_t(CtlArg(arg)));
            return true;
        case FRAME_MSG_TICK:
            Tick(static_cast<const FrameTickMsg*>(arg)->smoothed);
            return false;
        }
        return false;
    }
    void SetSkin(uint32_t newSkin) {
        ASSERTMSG(newSkin <= UI_CTL_PROGRESS_ACTION_SKINS, "skin <= UI_CTL_PROGRESS_ACTION_SKINS");
        previous = skin;
        skin = newSkin;
        fadeLeft = 0;
        // The timer runs only between two real and different skins. Going to or from ACTION_NONE
        // switches at once, and setting the same skin again ends a fade still under way, as
        // fadeLeft was just cleared.
        if (previous != ACTION_NONE && skin != ACTION_NONE && previous != skin) {
            fadeLeft = ACTION_CROSS_FADE;
            FrameRegisterMsg(frameId, FRAME_MSG_TICK);
        }
        Repaint(frameId, LAYER_BIT_FILL | LAYER_BIT_SECOND);
    }
    void Tick(float elapsed) {
        if (fadeLeft > 0) {
            fadeLeft = std::max(fadeLeft - elapsed, 0.0f);
            Repaint(frameId, LAYER_BIT_SECOND);
        }
        if (flashMode != FLASH_OFF) {
            flashTime += elapsed;
            // The strength rises for 0.2 and falls for 1.0. UiProgressSmooth goes to 1 as its
            // first argument goes to 0, so the rise passes the time left and the fall the time
            // gone by: at 0.7 the fall is 0.5 along and the strength is 0.5.
            if (flashTime < FLASH_RISE)
                flashStrength = UiProgressSmooth(FLASH_RISE - flashTime, FLASH_RISE);
            else if (flashTime < FLASH_RISE + FLASH_FALL)
                flashStrength = UiProgressSmooth(flashTime - FLASH_RISE, FLASH_FALL);
            else
                flashMode = FLASH_OFF;
            // Also runs on the tick that ends the flash, so the layer is drawn once more without
            // it and the last picture does not stay.
            Repaint(frameId, LAYER_BIT_OVERLAY);
        }
        // The tick stays registered: the engine bar beneath runs its fill on the same
        // registration, and a casting bar that stopped hearing ticks would stop filling.
    }
    // The request names the layers to rebuild, and only those get models; adding to another one
    // would draw its content twice.
    void Draw(const CtlProgressBarMsg* msg) {
        const FrameRectF& rect = msg->paint->client;
        const uint32_t layers = msg->paint->layers;
        const uint32_t alpha = AlphaOf(opacity);
        const float fraction = Fraction(msg);
        if ((layers & LAYER_BIT_FILL) && skin != ACTION_NONE)
            AddFill(frameId, Art().action[skin], rect, fraction, 4, alpha);
        if ((layers & LAYER_BIT_SECOND) && fadeLeft > 0 && previous != ACTION_NONE) {
            const float share = 1 - UiProgressSmooth(fadeLeft, ACTION_CROSS_FADE);
            AddFill(frameId, Art().action[previous], rect, fraction, 5,
                    AlphaOf(opacity * (1 - share)));
        }
        // Text is left out of a bar too low for it: with a font height of 20 the bar must be at
        // least 17 high.
        if ((layers & LAYER_BIT_THIRD) && msg->text &&
            rect.y2 - rect.y1 >= TEXT_MIN_HEIGHT * FrameGetFontHeight(frameId))
            FrameAddText(frameId, msg->text, -1, &rect, 21, -1, 64, COLOR_TEXT, nullptr, nullptr,
                         6);
        // The frame and the flash use the same rectangle, slightly larger than the bar, so the
        // flash lies exactly over the frame.
        const FrameRectF art = Grown(rect, 3, 3, 4, 2);
        const FrameRectF borders = {16, 16, 16, 16};
        if (layers & LAYER_BIT_TEXT)
            AddArt(art, ART_ACTION_FRAME, borders, 8, alpha);
        if ((layers & LAYER_BIT_OVERLAY) && flashMode != FLASH_OFF)
            AddArt(art, flashMode == 0 ? ART_ACTION_FLASH : ART_ACTION_FLASH_ALT, borders, 9,
                   AlphaOf(opacity * flashStrength));
    }
    void AddArt(const FrameRectF& rect, uint32_t fileId, const FrameRectF& borders, uint32_t layer,
                uint32_t alpha) {
        // The model is asked back because the nine-slice call takes no alpha; it is set on the
        // model afterwards.
        HandleRec* model = nullptr;
        FrameAddArtNineSlice(frameId, &rect, &borders, UiCtlArtPath(fileId).text, UI_ART_32,
                             TEXOP_FILL, 0, layer, &model);
        UiCtlFadeModel(model, alpha);
    }
};

struct ColorFade {
    float left = 0;
    uint32_t from = 0xFFFFFFFF;
    uint32_t to = 0xFFFFFFFF;

    uint32_t Now() const { return UiProgressBlend(from, to, UiProgressSmooth(left, COLOR_FADE)); }
    void Start(uint32_t argb) {
        // Now reads all three fields, so it must run before the other two are overwritten.
        from = Now();
        to = argb;
        left = COLOR_FADE;
    }
};

// The colour bar's looks: the base fill on layer 4, the marker fill over it on 5, the rate arrows
// on 6 and the border on 8. Border and fill have separate fades that run on one tick registration.
struct ColorBar {
    uint32_t frameId = 0;
    int32_t arrows = 0;
    ColorFade border;
    ColorFade fill;

    static void ClassStart() {
        OpenSource(&Art().colorBase, FileTexture(COLOR_ART_BASE), UI_ART_16, 6, 5);
        OpenSource(&Art().colorMarker, FileTexture(COLOR_ART_MARKER), UI_ART_16, 6, 5);
        OpenArrows();
    }
    static void ClassShutdown() {
        CloseSource(&Art().colorBase);
        CloseSource(&Art().colorMarker);
        CloseArrows();
    }
    static void Insets(uint32_t, float* out) { UiCtlSetInsets(out, 2, 2, 2, 2); }
    static float Height(uint32_t frameId) { return TextHeight(frameId); }
    void Create() {}
    void Destroy() {}

    bool Handle(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case CTL_PROGRESS_MSG_DRAW_BAR:
            Draw(static_cast<const CtlProgressBarMsg*>(arg));
            return true;
        case CTL_PROGRESS_MSG_REPAINT:
            if (CtlArg(arg) & 3)
                Repaint(frameId, LAYER_BIT_FILL | LAYER_BIT_SECOND);
            return true;
        // Both messages carry an ARGB colour and differ only in the fade they start; one repaint
        // covers both layers.
        case UI_PROGRESS_COLOR_MSG_SET_BORDER:
        case UI_PROGRESS_COLOR_MSG_SET_FILL:
            (msgId == UI_PROGRESS_COLOR_MSG_SET_BORDER ? border : fill)
                .Start(uint32_t(CtlArg(arg)));
            FrameRegisterMsg(frameId, FRAME_MSG_TICK);
            Repaint(frameId, LAYER_BIT_FILL | LAYER_BIT_TEXT);
            return true;
        case UI_PROGRESS_COLOR_MSG_SET_ARROWS:
            // The sign is the direction and the size the number of arrows; 0 shows none.
            arrows = int32_t(CtlArg(arg));
            Repaint(frameId, LAYER_BIT_THIRD);
            return true;
        case FRAME_MSG_TICK: {
            const float elapsed = static_cast<const FrameTickMsg*>(arg)->smoothed;
            border.left = std::max(border.left - elapsed, 0.0f);
            fill.left = std::max(fill.left - elapsed, 0.0f);
            Repaint(frameId, LAYER_BIT_FILL | LAYER_BIT_TEXT);
            if (border.left <= 0 && fill.left <= 0)
                FrameUnregisterMsg(frameId, FRAME_MSG_TICK);
            return false;
        }
        }
        return false;
    }
    void Draw(const CtlProgressBarMsg* msg) {
        const FrameRectF& rect = msg->paint->client;
        const uint32_t layers = msg->paint->layers;
        const float fraction = Fraction(msg);
        if (layers & LAYER_BIT_FILL)
            AddTinted(Art().colorBase, rect, fraction, 4, fill.Now());
        if (layers & LAYER_BIT_SECOND)
            AddFill(frameId, Art().colorMarker, rect, fraction, 5, 255);
        // UiCtlProgressDrawArrows asserts that the count is not 0, so the test here is required
        // and not just a saving.
        if ((layers & LAYER_BIT_THIRD) && arrows)
            UiCtlProgressDrawArrows(frameId, 6, rect, arrows, FrameGetFontHeight(frameId), 0,
                                    nullptr);
        if (layers & LAYER_BIT_TEXT) {
            HandleRec* model = nullptr;
            UiCtlAddNineSlice(frameId, Grown(rect, 3, 3, 3, 3), ART_COLOR_BORDER, UI_ART_16, 8,
                              &model);
            UiCtlFadeModel(model, border.Now() >> 24);
        }
    }
    void AddTinted(const FillSource& source, const FrameRectF& rect, float fraction, uint32_t layer,
                   uint32_t argb) {
        AddFill(frameId, source, rect, fraction, layer, 255, argb);
    }
};

// A flat quad kept between paints: a timer's bar repaints every frame while its width moves a
// pixel now and then, so the quad is made again only when its place or colour changed.
struct KeptQuad {
    HandleRec* model = nullptr;
    FrameRectF rect = {};
    uint32_t argb = 0;

    // A reference of the caller's own to the quad over rect in argb; a flash changes only the
    // colour, frame by frame, which the quad takes in place where the table can.
    HandleRec* Get(const FrameRectF& at, uint32_t colour) {
        // An exact comparison is enough: the same input gives the same floats, and a small
        // difference merely makes a new quad.
        const bool moved =
            at.x1 != rect.x1 || at.y1 != rect.y1 || at.x2 != rect.x2 || at.y2 != rect.y2;
        // After a recolour in place argb equals colour, so the block below is skipped. The entry
        // may be null in the table, and then a changed colour makes a new quad like a move does.
        if (model && !moved && colour != argb && FrameDrawGetOps()->recolorQuad) {
            FrameDrawGetOps()->recolorQuad(model, colour, 0);
            argb = colour;
        }
        if (!model || moved || colour != argb) {
            Release();
            model = FrameDrawGetOps()->colorQuad(at, colour, 0);
            rect = at;
            argb = colour;
        }
        // The frame gets a reference of its own, so dropping a paint's models leaves the kept quad
        // alive for the next paint.
        return FrameDrawGetOps()->duplicate(model);
    }
    void Release() {
        if (model)
            FrameDrawGetOps()->release(model);
        // A null model alone forces a new quad on the next Get, so the old rectangle and colour
        // may stay as they are.
        model = nullptr;
    }
};

// A thin bar of two flat quads, background on layer 0 and foreground on layer 1, hence the repaint
// mask 3. A flash sets amount to 1, and each tick the spring pulls it back to 0 while velocity
// carries its motion over to the next.
struct FlashBar {
    uint32_t frameId = 0;
    float amount = 0;
    float velocity = 0;
    float brightness = 1;
    uint32_t color = 0xFFFFFFFF;
    KeptQuad back;
    KeptQuad fill;

    static void ClassStart() {}
    static void ClassShutdown() {}
    static void Insets(uint32_t, float* out) { UiCtlSetInsets(out, 0, 0, 0, 0); }
    // Three screen pixels whatever the interface scale.
    static float Height(uint32_t) { return 3 * FrameGetPixelSize(); }
    void Create() { FrameSetOwnOpacity(frameId, 1); }
    // The kept quads hold references of their own that the frame knows nothing of, so they are
    // released before the bar's slot is freed.
    void Destroy() {
        back.Release();
        fill.Release();
    }

    bool Handle(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case FRAME_MSG_OPACITY:
            brightness = *static_cast<const float*>(arg);
            Repaint(frameId, 3);
            return true;
        case CTL_PROGRESS_MSG_DRAW_BAR:
            Draw(static_cast<const CtlProgressBarMsg*>(arg));
            return true;
        case CTL_PROGRESS_MSG_REPAINT:
            if (CtlArg(arg) & 3)
                Repaint(frameId, 3);
            return true;
        case UI_PROGRESS_FLASH_MSG_FLASH:
            amount = 1;
            FrameRegisterMsg(frameId, FRAME_MSG_TICK);
            Repaint(frameId, 3);
            return true;
        case UI_PROGRESS_FLASH_MSG_SET_COLOR:
            color = uint32_t(CtlArg(arg));
            Repaint(frameId, 3);
            return true;
        case FRAME_MSG_TICK:
            // The target is 0, the plain colour. The step depends on the time passed, so the flash
            // fades alike at different frame rates.
            UiProgressSpring(&amount, &velocity, 0,
                             static_cast<const FrameTickMsg*>(arg)->smoothed);
            Repaint(frameId, 3);
            return false;
        }
        return false;
    }
    // The foreground's red, green and blue move toward white by the flash amount.
    uint32_t Foreground(uint32_t alpha) const {
        uint32_t argb = alpha << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            // Each channel goes the same share of its way to 255: 128 at amount 0.5 gives 128 +
            // 63.5, rounded to 192. The clamp keeps a channel within its byte whatever the spring
            // returns.
            const float c = float((color >> shift) & 0xFF);
            argb |= uint32_t(std::lround(c + (255 - c) * std::clamp(amount, 0.0f, 1.0f))) << shift;
        }
        return argb;
    }
    void Draw(const CtlProgressBarMsg* msg) {
        const FrameRectF& rect = msg->paint->client;
        // The opacity is squared, so the bar fades faster than linearly: 0.5 gives 0.25 and an
        // alpha of 64.
        const uint32_t alpha = AlphaOf(brightness * brightness);
        // Shifting the alpha alone leaves red, green and blue at 0, which makes the background
        // black.
        if (msg->paint->layers & 1)
            AddModel(frameId, back.Get(rect, alpha << 24), 0, 255);
        if (!(msg->paint->layers & 2))
            return;
        const float pixel = FrameGetPixelSize();
        float width = Fraction(msg) * (rect.x2 - rect.x1);
        // Rounding to whole pixels keeps the rectangle equal between small changes of the value,
        // so KeptQuad can reuse its quad. The lower bound keeps an empty bar from asking for a
        // quad without width.
        width = std::max(std::round(width / pixel) * pixel, 0.001f);
        const FrameRectF filled = {rect.x1, rect.y1, rect.x1 + width, rect.y2};
        AddModel(frameId, fill.Get(filled, Foreground(alpha)), 1, 255);
    }
};

// The stat bar's looks: fill on layer 4, the gain marker or the old fill on 5, frame on 6, text
// and arrows on 8, state art on 9. Skin and colour id do not pick a picture alone; ChooseSource
// turns the pair into one source.
struct StatBar {
    uint32_t frameId = 0;
    float fadeLeft = 0;
    uint32_t previousSource = UI_PROGRESS_STAT_NO_SOURCE;
    uint32_t source = UI_PROGRESS_STAT_NO_SOURCE;
    uint32_t previousValue = 0;
    int32_t arrows = 0;
    // The counts themselves stand for no skin and no colour, and the set messages accept them to
    // go back to that.
    uint32_t skin = UI_CTL_PROGRESS_STAT_SKINS;
    uint32_t colorId = UI_CTL_PROGRESS_COLOR_IDS;
    uint32_t state = 0;
    // Only ever grows, so the arrows beside the text keep their distance while the number's width
    // changes from paint to paint.
    float widestText = 0;

    static void ClassStart() {
        OpenStatSources();
        OpenArrows();
    }
    static void ClassShutdown() {
        for (FillSource& s : Art().stat)
            CloseSource(&s);
        CloseArrows();
    }
    static void Insets(uint32_t frameId, float* out) {
        const float inset = FrameTestStyles(frameId, UI_PROGRESS_STAT_STYLE_LARGE) ? 0.0f : 2.0f;
        UiCtlSetInsets(out, inset, inset, inset, inset);
    }
    static float Height(uint32_t frameId) { return TextHeight(frameId); }
    void Create() {}
    void Destroy() {}
    bool Faint() const { return FrameTestStyles(frameId, UI_PROGRESS_STAT_STYLE_FAINT); }

    bool Handle(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case CTL_PROGRESS_MSG_DRAW_BAR:
            Draw(static_cast<const CtlProgressBarMsg*>(arg));
            return true;
        case CTL_PROGRESS_MSG_REPAINT: {
            const uint32_t parts = uint32_t(CtlArg(arg));
            Repaint(frameId, ((parts & 2)   ? LAYER_BIT_SECOND
                              : (parts & 1) ? LAYER_BIT_FILL
                                            : 0) |
                                 ((parts & 4) ? LAYER_BIT_TEXT : 0));
            return true;
        }
        case UI_PROGRESS_STAT_MSG_SET_STATE0:
        case UI_PROGRESS_STAT_MSG_SET_STATE1: {
            // Two independent bits: with both set state is 3 and DrawState takes the combined
            // picture. A zero argument clears the bit.
            const uint32_t bit = msgId == UI_PROGRESS_STAT_MSG_SET_STATE0 ? 1 : 2;
            state = CtlArg(arg) ? state | bit : state & ~bit;
            Repaint(frameId, LAYER_BIT_OVERLAY);
            return true;
        }
        case UI_PROGRESS_STAT_MSG_SET_PREVIOUS:
            // The value to show a gain from; it stays until the next message, so the marker shows
            // for as long as the current value is above it.
            previousValue = uint32_t(CtlArg(arg));
            Repaint(frameId, LAYER_BIT_SECOND);
            return true;
        case UI_PROGRESS_STAT_MSG_SET_ARROWS:
            arrows = int32_t(CtlArg(arg));
            Repaint(frameId, LAYER_BIT_TEXT);
            return true;
        case UI_PROGRESS_STAT_MSG_SET_SKIN:
            ASSERTMSG(CtlArg(arg) <= UI_CTL_PROGRESS_STAT_SKINS,
                      "skin <= UI_CTL_PROGRESS_STAT_SKINS");
            skin = uint32_t(CtlArg(arg));
            ChooseSource();
            return true;
        case UI_PROGRESS_STAT_MSG_SET_COLOR_ID:
            ASSERTMSG(CtlArg(arg) <= UI_CTL_PROGRESS_COLOR_IDS, "colorId <= COLOR_IDS");
            colorId = uint32_t(CtlArg(arg));
            ChooseSource();
            return true;
        case FRAME_MSG_TICK:
            fadeLeft = std::max(fadeLeft - static_cast<const FrameTickMsg*>(arg)->smoothed, 0.0f);
            Repaint(frameId, LAYER_BIT_SECOND);
            if (fadeLeft <= 0)
                FrameUnregisterMsg(frameId, FRAME_MSG_TICK);
            return false;
        }
        return false;
    }
    // Runs after a change of skin or colour id. An unchanged source returns early and leaves a
    // running fade alone; a changed one fades only between two real sources and not on a faint
    // bar, which switches at once.
    void ChooseSource() {
        const uint32_t chosen = UiProgressStatSource(skin, colorId);
        if (chosen == source)
            return;
        previousSource = source;
        source = chosen;
        fadeLeft = 0;
        if (previousSource != UI_PROGRESS_STAT_NO_SOURCE && source != UI_PROGRESS_STAT_NO_SOURCE &&
            !Faint()) {
            fadeLeft = STAT_FADE;
            FrameRegisterMsg(frameId, FRAME_MSG_TICK);
        }
        Repaint(frameId, LAYER_BIT_FILL | LAYER_BIT_SECOND);
    }
    void Draw(const CtlProgressBarMsg* msg) {
        const FrameRectF& rect = msg->paint->client;
        const uint32_t layers = msg->paint->layers;
        const uint32_t alpha = Faint() ? STAT_FAINT_ALPHA : 255;
        const FillSource* sources = Art().stat;
        // An index outside the table, such as the one for no source, gets this empty source, and
        // the bar is then drawn in the two flat colours.
        const FillSource none;
        auto sourceOf = [&](uint32_t i) -> const FillSource& {
            return i < STAT_SOURCES ? sources[i] : none;
        };
        if (layers & LAYER_BIT_FILL)
            AddFill(frameId, sourceOf(source), rect, Fraction(msg), 4, alpha);
        if (layers & LAYER_BIT_SECOND)
            DrawSecond(msg, sourceOf(previousSource), alpha);
        if (layers & LAYER_BIT_THIRD)
            DrawFrameArt(rect, alpha);
        if (layers & LAYER_BIT_TEXT)
            DrawText(msg, rect);
        if (layers & LAYER_BIT_OVERLAY)
            DrawState(rect, alpha);
    }
    // A gain shows between the previous value and the value in the marker fill; otherwise the
    // old fill fades out after a change of source.
    void DrawSecond(const CtlProgressBarMsg* msg, const FillSource& old, uint32_t alpha) {
        const FrameRectF& rect = msg->paint->client;
        // The gain comes first because it and the fade share layer 5. From 40 to 60 of 100 the
        // marker starts at 0.4 and its value, as a share of the rest, is 0.2 / 0.6 = 0.333. With a
        // maximum of 0 there is nothing to divide by.
        if (previousValue < msg->current && msg->max) {
            const float from = std::min(float(double(previousValue) / msg->max), 1.0f);
            AddFillFrom(frameId, Art().stat[STAT_MARKER], rect, from, Fraction(msg), 5, alpha);
            return;
        }
        // The old source starts at full alpha and thins out over the new one: with 0.1 of 0.2
        // left, half the alpha remains.
        if (fadeLeft > 0)
            AddFill(frameId, old, rect, Fraction(msg), 5,
                    AlphaOf((alpha / 255.0f) * (1 - UiProgressSmooth(fadeLeft, STAT_FADE))));
    }
    void DrawFrameArt(const FrameRectF& rect, uint32_t alpha) {
        HandleRec* model = nullptr;
        if (FrameTestStyles(frameId, UI_PROGRESS_STAT_STYLE_LARGE))
            UiCtlAddNineSlice(frameId, Grown(rect, 7, 2, 7, 2), ART_STAT_FRAME_LARGE, UI_ART_32, 6,
                              &model);
        else
            UiCtlAddNineSlice(frameId, Grown(rect, 2, 2, 2, 2), ART_STAT_FRAME, UI_ART_16, 6,
                              &model);
        UiCtlFadeModel(model, alpha);
    }
    void DrawText(const CtlProgressBarMsg* msg, const FrameRectF& rect) {
        // The wide style shows the text whatever the bar's height and direction. Widening by the
        // same amount on both sides gives long text room and keeps its middle on the bar's middle.
        const bool wide = FrameTestStyles(frameId, UI_PROGRESS_STAT_STYLE_TEXT_WIDE);
        const bool fits = !CtlProgressRectIsVertical(rect) &&
                          rect.y2 - rect.y1 >= TEXT_MIN_HEIGHT * FrameGetFontHeight(frameId);
        if (msg->text && (wide || fits)) {
            FrameRectF textRect = wide ? Grown(rect, TEXT_WIDEN, 0, TEXT_WIDEN, 0) : rect;
            FrameAddText(frameId, msg->text, -1, &textRect, 21, -1, 16, COLOR_TEXT, nullptr,
                         nullptr, 8);
            // Measured with the same rectangle and flags as the drawing, and before the arrows, so
            // that they already keep clear of the text of this paint.
            const FramePoint size =
                FrameMeasureText(frameId, msg->text, -1, &textRect, 21, -1, 16, nullptr);
            widestText = std::max(widestText, size.x);
        }
        if (arrows)
            UiCtlProgressDrawArrows(frameId, 8, rect, arrows, FrameGetFontHeight(frameId),
                                    widestText, nullptr);
    }
    void DrawState(const FrameRectF& rect, uint32_t alpha) {
        uint32_t art = 0;
        // State 3 takes the combined picture, 2 and 1 their own, and 0 draws nothing.
        if (state & 2)
            art = (state & 1) ? ART_STAT_BOTH : ART_STAT_STATE1;
        else if (state & 1)
            art = ART_STAT_STATE0;
        if (!art)
            return;
        HandleRec* model = nullptr;
        UiCtlAddNineSlice(frameId, Grown(rect, 2, 2, 2, 2), art, UI_ART_16, 9, &model);
        UiCtlFadeModel(model, alpha);
    }
};

} // namespace

// Lays the piece where the value falls and stretches its outer columns over the rest of the bar.
// For a bar from 0 to 99 at 0.5 and a piece 16 wide with first 5 and second 4, the edge is 50, the
// piece spans 44 to 62 and the columns are 0, 44, 62 and 99. That makes 8 vertices and 18 indices,
// the most there can be, and the caller's arrays must hold them.
uint32_t UiProgressFillMesh(const FrameRectF& rect, float fraction,
                            const UiProgressFillPiece& piece, FrameVertex* vertices,
                            uint16_t* indices, uint32_t* indexCount) {
    const float f = std::clamp(fraction, 0.0f, 1.0f);
    // May be negative, as with 5 and 4; the min and max below put the two ends in order again.
    const float span = piece.second - piece.first;
    // The edge travels the bar's length less the span, so that 0 puts the first column at the left
    // end and 1 puts the second at the right end. Rounding keeps it on whole units.
    const float edge = std::round(rect.x1 + f * (rect.x2 - rect.x1 - span));
    const float e1 = std::min(edge, edge + span);
    const float e2 = std::max(edge, edge + span);
    const float pieceLeft = e1 - piece.first;
    const float pieceRight = e2 + (piece.width - piece.second);
    // The visible part of the piece: near either end of the bar the piece sticks out and is cut.
    // The outer max keeps n from falling below k.
    const float k = std::max(rect.x1, pieceLeft);
    const float n = std::max(k, std::min(rect.x2, pieceRight));
    auto uAt = [&](float x) {
        const float share = pieceRight > pieceLeft ? (x - pieceLeft) / (pieceRight - pieceLeft) : 0;
        return piece.u1 + std::clamp(share, 0.0f, 1.0f) * (piece.u2 - piece.u1);
    };
    float columns[4];
    uint32_t count = 0;
    // The extra column is needed only where the piece does not reach the bar's end; it repeats the
    // texture coordinate of its neighbour, which stretches one texel column over the gap.
    if (pieceLeft > rect.x1)
        columns[count++] = rect.x1;
    columns[count++] = k;
    columns[count++] = n;
    if (pieceRight < rect.x2)
        columns[count++] = rect.x2;
    for (uint32_t c = 0; c < count; ++c) {
        const float x = columns[c];
        const float u = x <= k ? uAt(k) : x >= n ? uAt(n) : uAt(x);
        // Upper vertex first, lower second, with v1 at the top; the index pattern below relies on
        // this order.
        vertices[2 * c] = {x, rect.y2, u, piece.v1};
        vertices[2 * c + 1] = {x, rect.y1, u, piece.v2};
    }
    *indexCount = 0;
    for (uint32_t c = 0; c + 1 < count; ++c) {
        const uint16_t a = uint16_t(2 * c);
        // Two triangles for each strip between neighbouring columns. The first strip gives 0, 2, 1
        // and 2, 3, 1.
        const uint16_t quad[6] = {
            a, uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 3), uint16_t(a + 1)};
        std::copy(quad, quad + 6, indices + *indexCount);
        *indexCount += 6;
    }
    return 2 * count;
}

// Eased progress of a timer that counts down: 0 when all of total is left, 1 when nothing is. With
// 0.15 of 0.2 left, u is 0.25 and the result 0.1875 - 0.03125 = 0.156. A total of 0 or less counts
// as finished and avoids the division.
float UiProgressSmooth(float left, float total) {
    if (total <= 0)
        return 1;
    const float u = std::clamp(1 - left / total, 0.0f, 1.0f);
    return 3 * u * u - 2 * u * u * u;
}

// Mixes all four channels, alpha included. The share is the weight of from: 1 gives from, 0 gives
// to.
uint32_t UiProgressBlend(uint32_t from, uint32_t to, float share) {
    const float s = std::clamp(share, 0.0f, 1.0f);
    uint32_t argb = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = float((from >> shift) & 0xFF);
        const float b = float((to >> shift) & 0xFF);
        argb |= uint32_t(std::lround(b + (a - b) * s)) << shift;
    }
    return argb;
}

// One step of a critically damped spring, which heads for the target without swinging. From amount
// 1 at rest to target 0 with 0.05 elapsed, w is 4, x is 0.2, e about 0.819 and t 0.2, so the
// amount becomes 0.983 and the velocity -0.655.
void UiProgressSpring(float* amount, float* velocity, float target, float elapsed) {
    const float w = 2 / SPRING_SMOOTHING;
    const float x = w * elapsed;
    // Stands in for exp(-x). For elapsed times from 0 up it stays between 0 and 1, so even a very
    // long frame cannot make the spring blow up.
    const float e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float d = *amount - target;
    const float t = (*velocity + w * d) * elapsed;
    *amount = target + (d + t) * e;
    *velocity = (*velocity - w * t) * e;
}

// The skin alone decides unless a colour id is given. A colour applies to skin 5 only, so skin 5
// with colour 3 gives 13, while another skin with a colour has no source.
uint32_t UiProgressStatSource(uint32_t skin, uint32_t colorId) {
    if (colorId < UI_CTL_PROGRESS_COLOR_IDS)
        return skin == 5 ? STAT_TEAM_FIRST + colorId : UI_PROGRESS_STAT_NO_SOURCE;
    if (skin <= 6)
        return skin;
    // Skins and sources part here: no skin leads to source 7, so skins 7 and 8 take 8 and 9.
    if (skin == 7)
        return 8;
    if (skin == 8)
        return 9;
    return UI_PROGRESS_STAT_NO_SOURCE;
}

// Places arrows outward from the middle, to the right for a positive count and to the left for a
// negative one, and returns how many fit. On a bar from 0 to 100 with height 16 and no text, each
// is 10 wide and the offset is 15: two arrows stand at 65 and 75, minus two at 25 and 15.
uint32_t UiProgressArrowRects(const FrameRectF& rect, int32_t arrows, float arrowHeight,
                              float textWidth, FrameRectF* out, uint32_t max) {
    const float width = arrowHeight * 10 / 16; // the arrow image is 10 x 16
    const float middle = (rect.x1 + rect.x2) / 2;
    const float offset = textWidth > 0 ? textWidth / 2 : 1.5f * width;
    const float bottom = (rect.y1 + rect.y2 - arrowHeight) / 2;
    // Negated in 64 bits, because the lowest 32-bit number has no positive counterpart.
    const uint32_t wanted = uint32_t(arrows < 0 ? -int64_t(arrows) : arrows);
    uint32_t count = 0;
    for (uint32_t i = 0; i < wanted && count < max; ++i) {
        float x1 = arrows > 0 ? middle + offset + i * width : middle - offset - (i + 1) * width;
        // Each further arrow lies farther out, so once one does not fit none after it would.
        if (x1 < rect.x1 || x1 + width > rect.x2)
            break;
        out[count++] = {x1, bottom, x1 + width, bottom + arrowHeight};
    }
    return count;
}

// Takes its image from the list that the colour and stat bar classes open, so one of them must be
// started before it is called. With a models list the caller gets the made models added to it;
// null means they are not wanted.
void UiCtlProgressDrawArrows(uint32_t frameId, uint32_t layer, const FrameRectF& rect,
                             int32_t arrows, float arrowHeight, float textWidth,
                             FrameModelList* models) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(layer < FRAME_CONTENT_LAYERS, "contentLayer < FRAME_CONTENT_LAYERS");
    ASSERTMSG(rect.x1 <= rect.x2 && rect.y1 <= rect.y2, "MathRectIsValid(boundingRect)");
    ASSERTMSG(arrows != 0, "0 != arrows");
    ASSERTMSG(arrowHeight > 0.0f, "arrowHeight > 0.0f");
    ASSERTMSG(textWidth >= 0.0f, "textWidth >= 0.0f");
    FrameRectF places[UI_PROGRESS_MAX_ARROWS];
    const uint32_t count =
        UiProgressArrowRects(rect, arrows, arrowHeight, textWidth, places, UI_PROGRESS_MAX_ARROWS);
    // The list holds two images, 0 for a negative count and 1 for a positive one.
    const uint32_t image = arrows > 0 ? 1 : 0;
    for (uint32_t i = 0; i < count; ++i) {
        HandleRec* model = nullptr;
        FrameAddImage(frameId, &places[i], Art().arrows, image, layer, models ? &model : nullptr);
        // A model comes back only if models was given, so the pointer is valid here.
        if (model)
            models->push_back(model);
    }
}

uint32_t UiCtlProgressActionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return SkinProc<ActionBar>(hdr, arg, out);
}

uint32_t UiCtlProgressColorProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return SkinProc<ColorBar>(hdr, arg, out);
}

uint32_t UiCtlProgressFlashProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return SkinProc<FlashBar>(hdr, arg, out);
}

uint32_t UiCtlProgressStatProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return SkinProc<StatBar>(hdr, arg, out);
}

// Null brings the system device back. The pointer is kept and not copied, so the device must live
// as long as it is set. Stat textures are tinted at class start, so a replacement has to be in
// place before that.
void UiProgressSetDeviceForTest(const UiProgressDevice* device) {
    Device() = device ? device : &SYSTEM_DEVICE;
}
