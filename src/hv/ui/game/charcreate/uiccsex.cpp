// The sex page of character creation: two cards, each showing the character as it would look
// in that sex. With render targets the page draws both dolls into their cards every frame;
// a device without them (or one whose targets cannot be made current) keeps the static card
// art, and the page still works as a plain choice.
#include <cmath>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccconst.h"
#include "hv/ui/game/charcreate/uiccctx.h"
#include "hv/ui/game/charcreate/uiccint.h"

namespace {

constexpr uint32_t SEXES = 2;
constexpr uint32_t SEX_CARDS = 0;
// Indexed by sex, like CARD_TEXT and every array of SEXES entries here; the card index is the sex
// as well.
constexpr uint32_t CARD_ART[SEXES] = {164467, 164465};
constexpr uint32_t CARD_TEXT[SEXES] = {UI_CC_TEXT_SEX_0, UI_CC_TEXT_SEX_1};
constexpr uint32_t CARD_LAYER = 384;
constexpr uint32_t CARD_MATERIAL_FLAGS = 0x1C0;
constexpr uint32_t CARD_SORT = 1;
constexpr uint32_t TARGET_MATERIAL_FLAGS = 384;
constexpr Coord2u TARGET_DIMS = {256, 512};
constexpr uint32_t ATTACH_HEAD = 36543;
constexpr float EYE_OFFSET[3] = {0, 67.06707f, 1.401402f};
constexpr float TARGET_OFFSET[3] = {0, 0, 0.700701f};
constexpr float CAMERA_UP[3] = {0, 0, -1};
constexpr float CAMERA_DEPTH = 1000;
constexpr float CAMERA_HALF_ANGLE = 0.1563035f;
constexpr float BACKGROUND_Z = 0.99f; // behind the doll, inside the far plane
// Upper limit for one animation step, so a long pause between frames does not make the dolls leap
// ahead.
constexpr float SECONDS_PER_FRAME_MAX = 1;

// The targets are shared by every sex page, as the device's reset counter is.
struct Targets {
    HGrTexture texture[SEXES] = {};
    HGrMaterial material[SEXES] = {};
    uint32_t resetCount = 0;
};
Targets& T() {
    static Targets s_targets;
    return s_targets;
}

// Clears each handle after closing it. A second call then finds nothing to close, and a null
// material or texture tells the page to use the card art.
void CloseTargets() {
    for (uint32_t sex = 0; sex < SEXES; ++sex) {
        HandleCloseIfOpen(T().material[sex]);
        HandleCloseIfOpen(T().texture[sex]);
        T().material[sex] = T().texture[sex] = nullptr;
    }
}

// Each target must take a flush and its material must be accepted; otherwise none stays and
// the cards keep their art.
bool CreateTargets() {
    // Also called after a device reset, so the previous targets are released before new ones
    // replace their handles.
    CloseTargets();
    // Flushes earlier work first, so the result of the flush inside the loop tells about the new
    // target.
    GrDeviceFlush(nullptr);
    bool good = true;
    for (uint32_t sex = 0; sex < SEXES && good; ++sex) {
        T().texture[sex] = GrTextureCreateRenderTarget(TARGET_DIMS, 1);
        if (!T().texture[sex]) {
            good = false;
            break;
        }
        // The target is made current before the flush, as creating the texture does not yet show
        // that the device can draw into it.
        GrDeviceSetRenderTarget(nullptr, T().texture[sex], 1);
        good = GrDeviceFlush(nullptr) != 0;
        if (!good)
            break;
        const uint32_t op = 0;
        const uint32_t layer = CARD_LAYER;
        T().material[sex] = GrMaterialCreate(1, &T().texture[sex], &op, &layer, nullptr, nullptr,
                                             TARGET_MATERIAL_FLAGS, 0);
        good = T().material[sex] && GrDeviceCheckMaterial(nullptr, T().material[sex]) != 0;
    }
    // Every way out of the loop passes here. The target is unset before CloseTargets may close the
    // texture it refers to.
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    if (!good) {
        LogMsgA(2, "Character creation: the sex cards' render targets are refused; static cards");
        // One refusal drops both targets, so after this function either both sexes have one or
        // neither does. OnRender relies on that when it tests only texture[0].
        CloseTargets();
    }
    return good;
}

// Returns a material the caller must close, or null if the art's texture cannot be made. The local
// texture handle is closed once the material has been created from it.
HGrMaterial StaticCard(uint32_t sex) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(CARD_ART[sex], path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    if (!texture)
        return nullptr;
    const uint32_t op = 0;
    const uint32_t layer = CARD_LAYER;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr,
                                            CARD_MATERIAL_FLAGS, CARD_SORT);
    HandleClose(texture);
    return material;
}

// Runs the body with the projection, view and world transforms saved and restored after.
template <class F> void WithTransforms(F body) {
    for (uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD})
        GrTransformPush(t);
    body();
    for (uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD})
        GrTransformPop(t, 1);
}

// Advances the doll, aims a camera at its head and draws it with the card quad into the given
// target. The doll has to be updated first, because the camera follows the attach point of the
// current pose.
void RenderDoll(UiChModel* doll, HGrModel card, HGrTexture target, float seconds) {
    UiChModelUpdate(doll, seconds);
    std::vector<float> positions, directions;
    UiChModelGetAttachPoints(doll, ATTACH_HEAD, &positions, &directions);
    // Stays at the origin when the doll reports no head point, so the camera still has a place to
    // look.
    float point[3] = {0, 0, 0};
    if (positions.size() >= 3)
        std::copy(positions.begin(), positions.begin() + 3, point);
    float eye[3], at[3], ahead[3];
    for (int i = 0; i < 3; ++i) {
        eye[i] = point[i] + EYE_OFFSET[i];
        at[i] = point[i] + TARGET_OFFSET[i];
        // The head position cancels out, so the viewing direction is the same for any pose: (0,
        // -67.06707, -0.700701).
        ahead[i] = at[i] - eye[i];
    }
    std::vector<HGrModel> models;
    WithTransforms([&] {
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, at, CAMERA_UP);
        // tan(0.1563035) * 1000 gives a half width of about 157.6. The target is 256 by 512, so
        // dividing by 0.5 gives a half height of about 315.2 and the picture is not stretched.
        const float halfWidth = std::tan(CAMERA_HALF_ANGLE) * CAMERA_DEPTH;
        const float halfHeight = halfWidth / (float(TARGET_DIMS.x) / float(TARGET_DIMS.y));
        const float window[4] = {-halfWidth, -halfHeight, halfWidth, halfHeight};
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, CAMERA_DEPTH);
        ModelSetView(eye, ahead);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // Fetched while the camera transforms are in force, because the frustum set on the next
        // line depends on them.
        UiChModelGetModels(doll, &models);
        GrModelsSetFrustum(uint32_t(models.size()), models.data());
    });
    if (!models.empty())
        UiCharModelLightApply(uint32_t(models.size()), models.data());
    // Added after the light and the frustum are applied, so both affect only the doll's models.
    // The list gets a duplicate handle, and the page keeps its own for the next frame.
    if (card)
        models.push_back(HandleDuplicate(card));
    UiCharModelRenderInto(target, uint32_t(models.size()), models.data());
}

// Owns the two dolls, the static cards and the quads, and keeps the cards supplied with either a
// target's material or the static art.
class SexPage : public UiCtlInstance {
public:
    SexPage() {
        for (UiChModel*& doll : m_dolls) {
            doll = new UiChModel;
            // The reference taken here is the one the destructor releases.
            doll->AddRef();
        }
        UiCharModelLightAcquire();
    }
    ~SexPage() {
        for (uint32_t sex = 0; sex < SEXES; ++sex) {
            HandleCloseIfOpen(m_quad[sex]);
            HandleCloseIfOpen(m_card[sex]);
            m_dolls[sex]->Release();
        }
        CloseTargets();
        UiCharModelLightRelease();
    }

    void OnCreate(const FrameCreateMsg* msg) override {
        m_context = reinterpret_cast<UiCharCreateContext*>(msg->createParam);
        ASSERTMSG(m_context, "msg.createParam");
        // Records only what the device claims to support. Targets may still be refused, which
        // shows as null handles, so later code tests those too.
        m_targets = (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGETS) != 0;
        if (m_targets) {
            CreateTargets();
            // Noted after creation so the first OnRender does not take earlier resets for a new
            // one and make the targets again.
            T().resetCount = GrDeviceGetResetCount(nullptr);
        }
        // The quads back the dolls in the targets; without targets nothing draws them.
        for (uint32_t sex = 0; sex < SEXES; ++sex) {
            // Made even when targets exist: it textures the quad behind the doll and is what the
            // card falls back to if the targets are lost.
            m_card[sex] = StaticCard(sex);
            if (m_targets)
                m_quad[sex] = UiCharTargetQuad(m_card[sex], BACKGROUND_Z);
        }
        // The second value keeps the card at the targets' 1 to 2 shape: 0.4 * 512 / 256 = 0.8.
        const UiCardSelectParams params = {0.4f, 0.4f * 512 / 256, -0.2f, 0, 1.0f, 4};
        const uint32_t cards = FrameCreate(m_frameId, CARDS_STYLE, SEX_CARDS, UiCardSelectProc,
                                           reinterpret_cast<uintptr_t>(&params), u"Cards");
        FrameSetTextStyle(cards, CARDS_TEXT_STYLE);
        for (uint32_t sex = 0; sex < SEXES; ++sex) {
            // The page keeps its own handle to the material, which it needs again if the card has
            // to change after a device reset.
            UiCardAddMsg add = {
                1, T().material[sex] ? T().material[sex] : m_card[sex], {0, 0, 1, 1}};
            FrameSendMsg(cards, UI_CARD_MSG_ADD, &add, nullptr);
            UiCardCaptionMsg caption = {sex, 0, 0, TextEncode(CARD_TEXT[sex])};
            FrameSendMsg(cards, UI_CARD_MSG_SET_CAPTION, &caption, nullptr);
        }
        // The mask keeps the index at 0 or 1, the only two cards there are.
        FrameSendMsg(cards, UI_CARD_MSG_SET_SELECTED,
                     reinterpret_cast<const void*>(uintptr_t(m_context->sex & 1)), nullptr);
        // Has to follow the creation of the cards, as it sends each of them a message. It also
        // dresses the dolls before the page registers for rendering.
        UpdateDolls();
        FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_ALL);
        FrameRegisterMsg(m_frameId, CHAR_CREATE_MSG_PROFESSION);
    }
    void OnShow(uint32_t shown) override {
        if (shown)
            FrameSendMsg(Cards(), UI_CARD_MSG_RESTART_FADE, nullptr, nullptr);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != SEX_CARDS || msg->notifyId != UI_CARD_NOTIFY_SELECT || !msg->param1)
            return;
        const UiCardSelectNotice* notice = reinterpret_cast<const UiCardSelectNotice*>(msg->param1);
        if (notice->index >= SEXES)
            return;
        // The context is updated first, so the page's owner finds the chosen sex there when it is
        // told to go on.
        CharCreateCtxSetSex(m_context, notice->index);
        if (notice->activate)
            FrameNotify(m_frameId, UI_CC_PAGE_NOTIFY_NEXT, 0, 0);
    }
    void OnRender(const float* elapsed) override {
        if (!m_targets || !FrameIsVisible(m_frameId))
            return;
        const uint32_t resets = GrDeviceGetResetCount(nullptr);
        // A changed count means the device was reset and the targets must be made again. The count
        // is stored before the attempt, so a refusal is not retried every frame but only after the
        // next reset.
        if (resets != T().resetCount) {
            T().resetCount = resets;
            CreateTargets();
            for (uint32_t sex = 0; sex < SEXES; ++sex) {
                // The cards still refer to the old materials, so each gets the new one, or the
                // static art if the targets were refused this time.
                UiCardMaterialMsg material = {sex,
                                              T().material[sex] ? T().material[sex] : m_card[sex]};
                FrameSendMsg(Cards(), UI_CARD_MSG_SET_MATERIAL, &material, nullptr);
            }
        }
        if (!T().texture[0])
            return;
        float seconds = elapsed ? *elapsed : 0;
        // Limits the step to 0 through 1 second: 2.5 becomes 1 and -0.1 becomes 0. A null elapsed
        // counts as 0, which draws the dolls without advancing them.
        seconds =
            seconds < 0 ? 0 : (seconds > SECONDS_PER_FRAME_MAX ? SECONDS_PER_FRAME_MAX : seconds);
        for (uint32_t sex = 0; sex < SEXES; ++sex)
            RenderDoll(m_dolls[sex], m_quad[sex], T().texture[sex], seconds);
    }

    // Applies the context's appearance, chapter and first slot colour to both dolls, not just the
    // chosen one, since both are on show. It runs at creation and on each profession message.
    void UpdateDolls() {
        int32_t chapter = m_context->chapter;
        // With this flag the chapter comes from the zero-based chapterIndex, so index 1 gives
        // chapter 2. Whatever the source, a value below 1 is raised to 1.
        if (CharCreateCtxTestFlag(m_context, CHAR_CREATE_FLAG_PVP))
            chapter = int32_t(m_context->chapterIndex + 1);
        if (chapter < 1)
            chapter = 1;
        for (uint32_t sex = 0; sex < SEXES; ++sex) {
            UiChModelSetAppearance(m_dolls[sex], CharCreateCtxGetAppearance(m_context, sex));
            UiChModelDressStarter(m_dolls[sex], uint32_t(chapter), m_context->slots[0].color);
            // Sent once the doll is dressed. The argument is the card index itself carried in the
            // pointer, not an address.
            FrameSendMsg(Cards(), UI_CARD_MSG_ENABLE, reinterpret_cast<const void*>(uintptr_t(sex)),
                         nullptr);
        }
    }

private:
    uint32_t Cards() const { return FrameGetChild(m_frameId, SEX_CARDS); }

    UiCharCreateContext* m_context = nullptr;
    UiChModel* m_dolls[SEXES] = {};
    HGrMaterial m_card[SEXES] = {};
    HGrModel m_quad[SEXES] = {};
    bool m_targets = false;
};

} // namespace

uint32_t UiCharCreateSexProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Only a profession message with an instance behind hdr->param is taken here; the common
    // procedure handles the rest, rendering included.
    if (hdr->msgId == CHAR_CREATE_MSG_PROFESSION && hdr->param && *hdr->param) {
        static_cast<SexPage*>(UiCtlInstanceGet(hdr))->UpdateDolls();
        return 1;
    }
    return UiCtlInstanceProc<SexPage>(hdr, arg, out);
}
