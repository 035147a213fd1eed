// The character selector: one card per slot in the card carousel. A character's card shows
// the character rendered live in front of the picture of the region where it stands, an
// empty slot the plain card. Rendering needs the device's render targets: without them a
// character's card keeps its region picture.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/str.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlapi.h"
#include "hv/const/constmission.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"

namespace {

constexpr uint32_t ART_EMPTY_CARD = 164398;
constexpr uint32_t REGION_DEFAULT = 7;
constexpr uint32_t REGIONS = 27;
constexpr unsigned MISSION_WORD_REGION = CONST_MISSION_WORD_REGION;
// Indexed by the region number that UiCharCardRegion returns. Several regions share a picture:
// entries 0, 25 and 26 are all 164400. The array is sized by REGIONS, so a new region needs both
// the count and an entry here; a missing entry would silently become file id 0.
constexpr uint32_t REGION_FILES[REGIONS] = {
    164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420,
    164408, 164416, 164412, 256676, 256674, 256670, 256672, 256678, 283980,
    283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400,
};

// Loads a picture by file id and wraps it in a one-texture material. Returns null when the texture
// can't be created, so callers test the result before using or closing it. The caller owns the
// material.
HGrMaterial CardMaterial(uint32_t fileId, uint32_t textureFlags, uint32_t materialFlags,
                         uint32_t sortOrder) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, textureFlags);
    if (!texture)
        return nullptr;
    const uint32_t op = 0;
    const uint32_t layer = 0x180;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr, materialFlags, sortOrder);
    // The local texture handle is closed whether or not the material was made, so a failed
    // GrMaterialCreate doesn't leak it.
    HandleClose(texture);
    return material;
}

constexpr uint32_t TARGETS = 8;
constexpr Coord2u TARGET_DIMS = {128, 128};
constexpr uint32_t ATTACH_CAMERA = 39456;
constexpr float CAMERA_DEFAULT[3] = {0, 0, -60};
// Added to the point looked at to get the eye position. Its length is about 81.9, and because the
// x part is 0, RenderCard leaves x out when it computes that length.
constexpr float EYE_OFFSET[3] = {0, 77.07708f, 27.727728f};
constexpr float CAMERA_UP[3] = {0, 0, -1};
constexpr float CAMERA_DEPTH = 1000;
// Full opening angle in radians, about 12 degrees; RenderCard halves it before taking the tangent.
constexpr float CAMERA_FOV = 0.21055f;
constexpr float BACKGROUND_Z = 0.99f; // behind the figure, inside the far plane

constexpr UiCtlBandArt STRIP_ART = {200570, 48, 402};
constexpr uint32_t STRIP_LAYER = 1;
constexpr float STRIP_HEIGHT = 256;
constexpr float STRIP_CAP = 502; // width of each cap at full size
// 502 / 512, the texture coordinate at the inner edge of a full-size cap.
constexpr float STRIP_CAP_U = 0.98046875f;
// The two v limits are 1/512 and 511/512, which keeps sampling slightly inside the texture's
// edges.
constexpr float STRIP_V_TOP = 1.0f / 512;
constexpr float STRIP_V_BOTTOM = 0.998046875f;

// Unlike CardMaterial, this leaves the texture handle open, because CardTargets keeps it to draw
// into and closes it in Close.
HGrMaterial TargetMaterial(HGrTexture texture) {
    const uint32_t op = 0;
    const uint32_t layer = 0x180;
    return GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr, 0x180, 0);
}

// Runs the body with the projection, view and world transforms saved and restored after.
template <class F> void WithTransforms(F body) {
    for (uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD})
        GrTransformPush(t);
    body();
    for (uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD})
        GrTransformPop(t, 1);
}

// Owns one reference to the model and the two graphics handles. Copying a card would release them
// twice, so cards are held through unique_ptr. A null model, region or background is valid, and
// the destructor and the drawing code test for each.
struct UiCharCard {
    uint8_t record[UI_CHAR_RECORD_BYTES];
    UiChModel* model = nullptr;
    HGrMaterial region = nullptr;
    HGrModel background = nullptr;
    bool onTarget = false; // the carousel shows a render target, not the region picture
    ~UiCharCard() {
        if (model)
            model->Release();
        if (background)
            HandleClose(background);
        if (region)
            HandleClose(region);
    }
};

// The ring of render targets the visible cards are drawn into, each with its card material.
class CardTargets {
public:
    // Close also copes with a selector whose Open returned early or was never called, since the
    // arrays start out null.
    ~CardTargets() { Close(); }
    // Makes the targets when the device offers them and each can be made current.
    void Open() {
        if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGETS))
            return;
        bool good = true;
        // Stops at the first texture or material that can't be made. The slots after it stay null,
        // which Close accepts, so a half-built ring can be torn down by the same path as a full
        // one.
        for (uint32_t k = 0; k < TARGETS && good; ++k) {
            m_textures[k] = GrTextureCreateRenderTarget(TARGET_DIMS, 1);
            m_materials[k] = m_textures[k] ? TargetMaterial(m_textures[k]) : nullptr;
            good = m_materials[k] != nullptr;
        }
        // Creating a target doesn't prove the device can draw into it, so each one is bound and
        // flushed once. One failure turns the whole ring off, and the cards then stay on their
        // region pictures.
        for (uint32_t k = 0; k < TARGETS && good; ++k) {
            GrDeviceSetRenderTarget(nullptr, m_textures[k], 1);
            good = GrDeviceFlush(nullptr) != 0;
        }
        // Unbinds the last target tried, on success and failure alike, before Close may release
        // the textures.
        GrDeviceSetRenderTarget(nullptr, nullptr, 1);
        if (!good)
            Close();
        m_available = good;
    }
    bool Available() const { return m_available; }
    // The next target of the ring.
    uint32_t Next() { return m_cursor = (m_cursor + 1) % TARGETS; }
    HGrTexture Texture(uint32_t k) const { return m_textures[k]; }
    HGrMaterial Material(uint32_t k) const { return m_materials[k]; }

private:
    void Close() {
        for (uint32_t k = 0; k < TARGETS; ++k) {
            HandleCloseIfOpen(m_materials[k]);
            HandleCloseIfOpen(m_textures[k]);
            m_materials[k] = m_textures[k] = nullptr;
        }
        m_available = false;
    }

    HGrTexture m_textures[TARGETS] = {};
    HGrMaterial m_materials[TARGETS] = {};
    // Starting at the last slot makes the first Next() return (7 + 1) % 8 = 0.
    uint32_t m_cursor = TARGETS - 1; // the last target used
    bool m_available = false;
};

// Finds the point the card's camera looks at: the first three floats of the model's ATTACH_CAMERA
// positions. With no model, or fewer than three floats returned, it falls back to CAMERA_DEFAULT.
void CameraTarget(UiChModel* model, float target[3]) {
    std::vector<float> positions, directions;
    if (model)
        UiChModelGetAttachPoints(model, ATTACH_CAMERA, &positions, &directions);
    const float* point = positions.size() >= 3 ? positions.data() : CAMERA_DEFAULT;
    std::copy(point, point + 3, target);
}

// Draws the card's figure over its region picture into the texture.
void RenderCard(const UiCharCard& card, HGrTexture texture) {
    float target[3], eye[3], ahead[3];
    CameraTarget(card.model, target);
    for (int i = 0; i < 3; ++i)
        eye[i] = target[i] + EYE_OFFSET[i];
    const float length = std::sqrt(EYE_OFFSET[1] * EYE_OFFSET[1] + EYE_OFFSET[2] * EYE_OFFSET[2]);
    // The unit direction from eye to target, the reverse of the offset: about (0, -0.94, -0.34).
    for (int i = 0; i < 3; ++i)
        ahead[i] = -EYE_OFFSET[i] / length;
    std::vector<HGrModel> models;
    WithTransforms([&] {
        // The look-at and the perspective multiply what is current: start from nothing, or the
        // screen's camera would shrink the card's own to a speck.
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, CAMERA_UP);
        // Half the window's size at CAMERA_DEPTH: 1000 * tan(0.105275) is about 105.7. Window
        // width and height are equal, matching the square 128 by 128 target, so the figure isn't
        // stretched.
        const float half = CAMERA_DEPTH * std::tan(CAMERA_FOV / 2);
        const float window[4] = {-half, -half, half, half};
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, CAMERA_DEPTH);
        ModelSetView(eye, ahead);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        if (card.model)
            UiChModelGetModels(card.model, &models);
        // This has to run inside WithTransforms, while the card's camera is current. The
        // background isn't in the list yet, so it keeps the flat projection it was given in
        // UiCharTargetQuad.
        GrModelsSetFrustum(uint32_t(models.size()), models.data());
    });
    if (card.background)
        models.push_back(HandleDuplicate(card.background));
    UiCharModelRenderInto(texture, uint32_t(models.size()), models.data());
}

class UiCharSelector;
std::vector<const UiCharSelector*> s_selectors; // the live selectors, game thread only

// Keeps m_cards in step with the carousel, child 0 of this frame: a card's position in the vector
// is its index in carousel messages. Adding and clearing therefore act on both, and removing a
// character empties its slot without shifting later ones. Each render pass draws the loaded
// figures on the arc into ring targets and hands the carousel the matching materials; selection
// comes back through OnChildNotify and goes on to the parent with the character's name.
class UiCharSelector : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        s_selectors.push_back(this);
        UiCardSelectParams params = {0.4f, 0.4f, 0, 1, 1, 8};
        FrameCreate(m_frameId, 128, 0, UiCardSelectProc, reinterpret_cast<uintptr_t>(&params),
                    nullptr);
        // Made before any card can be added, because empty slots, removed characters and
        // characters whose region picture fails to load all use it.
        m_empty = CardMaterial(ART_EMPTY_CARD, 32, 0x180, 0);
        m_targets.Open();
        FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_ALL);
    }
    void OnRender(const float*) override {
        if (!m_targets.Available() || !FrameIsVisible(m_frameId))
            return;
        for (uint32_t index = 0; index < m_cards.size(); ++index) {
            // Starts at 0 so that a card counts as off the arc if there is no carousel to answer.
            uint32_t onArc = 0;
            Carousel(UI_CARD_MSG_IS_ON_ARC, reinterpret_cast<const void*>(uintptr_t(index)),
                     &onArc);
            UiCharCard* card = m_cards[index].get();
            if (!card || !onArc)
                continue;
            // A figure still loading would draw its stand-in over the card: until it has
            // loaded the card shows its region picture, as it does without render targets.
            if (card->model && !UiChModelIsLoaded(card->model)) {
                // The region picture is put back only when a target was showing, so a card that is
                // still loading doesn't send the same material every frame.
                if (card->onTarget && card->region) {
                    UiCardMaterialMsg msg = {index, card->region};
                    Carousel(UI_CARD_MSG_SET_MATERIAL, &msg, nullptr);
                }
                card->onTarget = false;
                continue;
            }
            // The ring carries on from frame to frame, so a card's target changes and its material
            // must be set again after each draw. With three cards on the arc, the first frame uses
            // targets 0, 1, 2, the next 3, 4, 5, and the third 6, 7, 0.
            const uint32_t k = m_targets.Next();
            RenderCard(*card, m_targets.Texture(k));
            UiCardMaterialMsg msg = {index, m_targets.Material(k)};
            Carousel(UI_CARD_MSG_SET_MATERIAL, &msg, nullptr);
            card->onTarget = true;
        }
    }
    void OnPaint(const FramePaintMsg* paint) override {
        if (!(paint->layers & (1u << STRIP_LAYER)))
            return;
        UiCtlBandVertex vertices[UI_CTL_BAND_VERTICES];
        UiCharSelectorStripVertices({paint->width, paint->height}, vertices);
        UiCtlAddBand(m_frameId, vertices, STRIP_ART, STRIP_LAYER);
    }
    void OnDestroy() override {
        // UiCharSelectorFiguresShown walks this list, so the pointer must go before the object
        // does.
        std::erase(s_selectors, this);
        m_cards.clear();
        if (m_empty)
            HandleClose(m_empty);
        m_empty = nullptr;
    }
    void OnShow(uint32_t shown) override {
        if (shown)
            Carousel(UI_CARD_MSG_RESTART_FADE, nullptr, nullptr);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        // Only a selection notice from the carousel that carries a payload is handled; param1 is
        // read as a pointer just below.
        if (msg->childCode != 0 || msg->notifyId != UI_CARD_NOTIFY_SELECT || !msg->param1)
            return;
        const UiCardSelectNotice* notice = reinterpret_cast<const UiCardSelectNotice*>(msg->param1);
        ASSERTMSG(notice->index < m_cards.size(), "index < m_cards.Count()");
        char16_t name[UI_CHAR_NAME_CHARS + 1] = {};
        const UiCharCard* card = m_cards[notice->index].get();
        if (card)
            UiCharRecordGetName(card->record, name);
        // An empty slot is reported with a null name, and the index still tells which slot it was.
        // The name and the notice live on this stack frame, so a receiver that needs them after
        // FrameNotify returns must copy them.
        UiCharSelectorNotice notify = {card ? name : nullptr, notice->activate, notice->index};
        FrameNotify(m_frameId, UI_CHARSELECTOR_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&notify),
                    0);
    }
    // Serves the selector's own messages, and arg and out change type with the message.
    // UiCharSelectorProc calls it only once the instance exists.
    uint32_t Handle(uint32_t msgId, const void* arg, void* out) {
        switch (msgId) {
        case UI_CHARSELECTOR_MSG_ADD: {
            const UiCharSelectorAdd* add = static_cast<const UiCharSelectorAdd*>(arg);
            std::unique_ptr<UiCharCard> card;
            HGrMaterial material = m_empty;
            // A null add or a null record makes an empty slot: the card pointer stays null and the
            // carousel shows m_empty.
            if (add && add->record) {
                card = std::make_unique<UiCharCard>();
                std::memcpy(card->record, add->record, UI_CHAR_RECORD_BYTES);
                // The card takes its own reference, which its destructor releases, so the sender's
                // reference is left alone.
                if ((card->model = add->model))
                    card->model->AddRef();
                card->region =
                    CardMaterial(UiCharCardRegionFile(UiCharCardRegion(add->record)), 0, 0x1C0, 1);
                if (card->region) {
                    material = card->region;
                    // Only a render target shows it, and binding it needs the device.
                    if (m_targets.Available())
                        card->background = UiCharTargetQuad(card->region, BACKGROUND_Z);
                }
            }
            // Pushed even when null, so that the vector gains one entry for each card the carousel
            // is sent.
            m_cards.push_back(std::move(card));
            UiCardAddMsg msg = {1, material, {0, 0, 1, 1}};
            Carousel(UI_CARD_MSG_ADD, &msg, nullptr);
            return 0;
        }
        case UI_CHARSELECTOR_MSG_CLEAR:
            // The carousel drops its cards first, while the materials owned by m_cards are still
            // open.
            Carousel(UI_CARD_MSG_CLEAR, nullptr, nullptr);
            m_cards.clear();
            return 0;
        case UI_CHARSELECTOR_MSG_SELECT: {
            // An empty, null or unknown name gives UI_CHAR_NO_INDEX, which is passed on as the
            // selection rather than ignored.
            uint32_t index = Find(static_cast<const char16_t*>(arg));
            ASSERTMSG(index == UI_CHAR_NO_INDEX || index < m_cards.size(),
                      "index == (unsigned)-1 || index < m_cards.Count()");
            Carousel(UI_CARD_MSG_SET_SELECTED, reinterpret_cast<const void*>(uintptr_t(index)),
                     nullptr);
            return 0;
        }
        case UI_CHARSELECTOR_MSG_GET_SELECTED: {
            // Stays -1 if there is no carousel to fill it in.
            int32_t selected = -1;
            Carousel(UI_CARD_MSG_GET_SELECTED, nullptr, &selected);
            *static_cast<int32_t*>(out) = selected;
            return 0;
        }
        case UI_CHARSELECTOR_MSG_REMOVE: {
            uint32_t index = Find(static_cast<const char16_t*>(arg));
            if (index == UI_CHAR_NO_INDEX)
                return 0;
            // The slot is emptied but not erased: the carousel still has its card, and erasing
            // would shift the index of every later one.
            m_cards[index].reset();
            UiCardMaterialMsg msg = {index, m_empty};
            Carousel(UI_CARD_MSG_SET_MATERIAL, &msg, nullptr);
            return 0;
        }
        case UI_CHARSELECTOR_MSG_RENAME: {
            // Two names in one buffer: the old one at the start, the new one at the fixed offset
            // UI_CHAR_NAME_CHARS, however short the old one is.
            const char16_t* names = static_cast<const char16_t*>(arg);
            uint32_t index = names ? Find(names) : UI_CHAR_NO_INDEX;
            if (index == UI_CHAR_NO_INDEX)
                return 0;
            uint8_t* field = m_cards[index]->record + UI_CHAR_RECORD_NAME;
            // Clears the whole field, two bytes per character, so that no tail of a longer old
            // name survives. A new name of full length fills the field and leaves no terminator in
            // the record.
            std::memset(field, 0, 2 * UI_CHAR_NAME_CHARS);
            for (unsigned i = 0; i < UI_CHAR_NAME_CHARS && names[UI_CHAR_NAME_CHARS + i]; ++i)
                StoreU16(field + 2 * i, names[UI_CHAR_NAME_CHARS + i]);
            return 0;
        }
        }
        return 0;
    }
    uint32_t CardCount() const { return uint32_t(m_cards.size()); }
    // Figure cards counted, and those of them showing the figure.
    void CountFigures(uint32_t* figures, uint32_t* shown) const {
        for (const std::unique_ptr<UiCharCard>& card : m_cards) {
            if (!card || !card->model)
                continue;
            ++*figures;
            *shown += card->onTarget;
        }
    }

private:
    // Does nothing when child 0 doesn't exist, so callers give their output variables a default
    // beforehand.
    void Carousel(uint32_t msgId, const void* arg, void* out) {
        if (uint32_t carousel = FrameGetChild(m_frameId, 0))
            FrameSendMsg(carousel, msgId, arg, out);
    }
    // Returns the first card with this name, skipping empty slots. Comparison stops at
    // UI_CHAR_NAME_CHARS, which lets the rename message pass an old name that fills its block
    // without a terminator.
    uint32_t Find(const char16_t* name) const {
        if (!name || !name[0])
            return UI_CHAR_NO_INDEX;
        for (uint32_t i = 0; i < m_cards.size(); ++i) {
            if (!m_cards[i])
                continue;
            char16_t cardName[UI_CHAR_NAME_CHARS + 1];
            UiCharRecordGetName(m_cards[i]->record, cardName);
            if (!StrCmp(cardName, name, UI_CHAR_NAME_CHARS))
                return i;
        }
        return UI_CHAR_NO_INDEX;
    }

    std::vector<std::unique_ptr<UiCharCard>> m_cards; // null: an empty slot
    HGrMaterial m_empty = nullptr;
    CardTargets m_targets;
};

} // namespace

// Yields a value that is in range for REGION_FILES: an unreadable record, a mission number past
// the table or a region of 27 or more all become REGION_DEFAULT.
uint32_t UiCharCardRegion(const uint8_t* record) {
    UiCharSummary summary;
    if (!UiCharRecordGetSummary(record, &summary) || summary.mission >= CONST_MISSIONS)
        return REGION_DEFAULT;
    const uint32_t region = ConstMissionGetClientData(summary.mission)->words[MISSION_WORD_REGION];
    return region < REGIONS ? region : REGION_DEFAULT;
}

// Checks the range again because callers may pass a region that didn't come from UiCharCardRegion;
// 40, for example, gives entry 7, file 164404.
uint32_t UiCharCardRegionFile(uint32_t region) {
    return REGION_FILES[region < REGIONS ? region : REGION_DEFAULT];
}

// Builds a quad that fills a whole render target. Returns null for a null material or a failed
// build; otherwise the caller owns the model.
HandleRec* UiCharTargetQuad(HandleRec* material, float z) {
    if (!material)
        return nullptr;
    const float unit[4] = {-1, -1, 1, 1};
    HGrModel model = GrBuildQuadModel(unit, z, GR_BUILD_TEXCOORDS_TEXTURE, material);
    if (!model)
        return nullptr;
    // With view and world at identity and an orthographic window of -1 to 1, the quad's corners
    // land on the target's corners. The model's transform and frustum are set here, so RenderCard
    // can add it beside a figure seen through another camera.
    WithTransforms([&] {
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, unit, 1);
        GrModelSetTransform(model, 0);
        GrModelSetFrustum(model);
    });
    return model;
}

// Writes eight vertices, a bottom and top pair for each of four columns, so out must hold at least
// eight. At width 1400 the columns stand at 0, 502, 898 and 1400.
void UiCharSelectorStripVertices(FramePoint size, UiCtlBandVertex* out) {
    float cap = STRIP_CAP, capU = STRIP_CAP_U;
    // Below a width of 1004 two full caps don't fit, so each takes half and the middle shrinks to
    // nothing. At width 800, cap is 400 and capU is 400 / 502, about 0.797.
    if (size.x - STRIP_CAP < STRIP_CAP) {
        cap = size.x / 2;
        capU = cap / STRIP_CAP;
    }
    const float xs[4] = {0, cap, size.x - cap, size.x};
    // The right cap runs u backwards, mirroring the left one. The two inner columns share capU, so
    // the middle stretches a single column of the texture.
    const float us[4] = {1.0f / 1024, capU, capU, 0};
    for (uint32_t column = 0; column < 4; ++column) {
        out[2 * column] = {xs[column], size.y, us[column], STRIP_V_TOP};
        out[2 * column + 1] = {xs[column], size.y - STRIP_HEIGHT, us[column], STRIP_V_BOTTOM};
    }
}

uint32_t UiCharSelectorProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The range test relies on the selector's message ids lying between ADD and RENAME. The param
    // test keeps these messages from reaching a null instance; whatever fails either test goes to
    // the general instance handler.
    if (hdr->msgId >= UI_CHARSELECTOR_MSG_ADD && hdr->msgId <= UI_CHARSELECTOR_MSG_RENAME &&
        hdr->param && *hdr->param)
        return static_cast<UiCharSelector*>(UiCtlInstanceGet(hdr))->Handle(hdr->msgId, arg, out);
    return UiCtlInstanceProc<UiCharSelector>(hdr, arg, out);
}

// True only when there is at least one card with a model and all such cards, over all live
// selectors, show their figure. No figures gives false, as does two shown out of three; a figure
// that hasn't yet come onto the arc also holds it at false.
bool UiCharSelectorFiguresShown() {
    uint32_t figures = 0, shown = 0;
    for (const UiCharSelector* selector : s_selectors)
        selector->CountFigures(&figures, &shown);
    return figures && shown == figures;
}
