/*
 * Draws what lies over the view during a cinematic: two black bars, a full-frame colour fade, a
 * skip button with its count, a subtitle and a title label. Client events arrive in OnGameMessage,
 * which creates, changes or destroys child frames; the children themselves are the state, looked
 * up by code each time, and m_resume is the one value kept beside them. OnLayout places the
 * children that exist, so code that adds or resizes one invalidates the layout. The bar height
 * comes from one function, which the inset query for other callers uses too.
 */
#include "hv/ui/game/notice/gmcinematiceffects.h"

#include <algorithm>
#include <string>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/cinematic/cli/cineapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/core/gmabsent.h"

namespace {

constexpr uint32_t STYLE_BLACK_START = 0x1000; // the view starts with its HUD hidden
constexpr uint32_t SKIP_STYLE = 0x222100;
constexpr uint32_t CINE_EFFECTS_BAR_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t FADE_STYLE = FRAME_STYLE_FILL;
constexpr uint32_t COUNT_STYLE = FRAME_STYLE_HIDDEN | FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t SUBTITLE_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t SUBTITLE_TEXT_STYLE = 11;
constexpr uint32_t SUBTITLE_OPTION = 16;
constexpr uint32_t MATERIAL_FLAGS = 992;
constexpr uint32_t FADE_TEX_TRANSFORM = 18;
constexpr float END_FADE_SECONDS = 0.5f;
constexpr float SUBTITLE_WIDTH = 0.8f;
constexpr uint32_t LABEL_COLOR = 0xFFFFFFFF;

// Does nothing when either handle is missing, so a failed material leaves the image as it was. The
// caller still owns the material and closes it.
void SetMaterial(uint32_t image, HandleRec* material) {
    if (!image || !material)
        return;
    const FramePoint natural = {1, 1}, size = {1, 1}, at = {0, 0};
    CtlImageSetImage(image, material, &natural, &size, &at);
}

class GmCinematicEffects : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = {msg->availWidth, msg->availHeight};
    }
    void OnKeyDown(const FrameKeyMsg* msg) override {
        // Every modifier in GM_CINEMATIC_KEY_MODS must be held; further ones do not matter. The
        // privilege is checked again here, besides at registration.
        if (msg->key != GM_CINEMATIC_KEY_BARS ||
            (msg->mods & GM_CINEMATIC_KEY_MODS) != GM_CINEMATIC_KEY_MODS ||
            !MissionCliIsPrivileged())
            return;
        // The lower bar alone stands for both when deciding which way to toggle.
        Bars(!Child(CHILD_IMAGE_BAR_BOTTOM));
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != CHILD_BUTTON_SKIP || msg->notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        // The button is disabled before the request goes out, so a second click cannot send
        // another. The next Start makes a fresh one.
        FrameEnable(msg->frameId, 0);
        CineCliSkip();
    }
    void OnTimer(const FrameMsgTimer* msg) override {
        if (msg->code == GM_CINEMATIC_TIMER_SUBTITLE)
            RemoveSubtitle();
    }
    bool OnGameMessage(uint32_t msgId, const void* arg);

private:
    void Destroy(uint32_t code) {
        if (const uint32_t child = Child(code))
            FrameDestroy(child);
    }
    void RegisterKey() {
        if (MissionCliIsPrivileged())
            FrameRegisterKey(m_frameId, GM_CINEMATIC_KEY_BARS, GM_CINEMATIC_KEY_FLAGS);
    }
    void Bars(bool on);
    void ColorFade(uint32_t color, uint32_t textureOp, float seconds);
    void Label(const char16_t* title, const char16_t* subtitle, float seconds) {
        const GmCinematicLabel request = {title, subtitle, 0, seconds, LABEL_COLOR};
        GmLabelCreate(m_frameId, CHILD_LABEL, &request);
    }
    void RemoveSubtitle() {
        Destroy(CHILD_TEXT_SUBTITLE);
        // The timer has to go with the text. If a 5 second subtitle is replaced after 3 seconds,
        // its old timer would otherwise take the new one away 2 seconds later.
        FrameKillTimer(m_frameId, GM_CINEMATIC_TIMER_SUBTITLE);
    }
    void Start(uint32_t resume);
    void End();
    void Subtitle(const CineCliTextEvent& event);
    void SkipCount(const CineCliValueEvent& event);

    // The value given to the last Start. Nonzero means that start made no black fade and no title,
    // and End then leaves a standing label alone. It is 0 before a first start, so an End without
    // one removes the label.
    uint32_t m_resume = 0;
};

void GmCinematicEffects::OnCreate(const FrameCreateMsg*) {
    FrameSetMouseFlags(m_frameId, 0, ~0u);
    RegisterKey();
    if (FrameTestStyles(m_frameId, STYLE_BLACK_START))
        ColorFade(GM_CINEMATIC_BLACK, GM_CINEMATIC_FADE_OP, 0);
    for (uint32_t event :
         {UI_MSG_CINEMATIC_VALUE, UI_MSG_CINEMATIC_BEGIN, UI_MSG_CINEMATIC_TEXT,
          UI_MSG_CINEMATIC_TEXT_PAIR, GM_MSG_CINEMATIC_BARS, UI_MSG_CINEMATIC_BEGIN_FLAG,
          UI_MSG_CINEMATIC_END, UI_MSG_CINEMATIC_FADE_CLEAR, UI_MSG_CINEMATIC_FADE_COLOR,
          UI_MSG_MISSION_PLAYER_FLAGS})
        FrameRegisterMsg(m_frameId, event);
}

void GmCinematicEffects::OnLayout(const FrameLayoutMsg* msg) {
    const float w = msg->clientWidth, h = msg->clientHeight;
    FramePoint root = {0, 0};
    // The bars are sized from the root frame, not from this frame's client area, which keeps them
    // equal to the insets that GmCinematicGetBarInsets reports.
    FrameGetRootSize(&root);
    const float bar = GmCinematicBarHeight(root);
    // Heights count up from the bottom edge: the lower bar sits at 0 and the upper at h - bar. The
    // skip button goes to the right end of the lower bar, the subtitle to its middle, and the
    // count to the middle of the upper bar.
    if (const uint32_t lower = Child(CHILD_IMAGE_BAR_BOTTOM))
        FrameSetRect(lower, {0, 0}, {w, bar});
    if (const uint32_t upper = Child(CHILD_IMAGE_BAR_TOP))
        FrameSetRect(upper, {0, h - bar}, {w, bar});
    if (const uint32_t skip = Child(CHILD_BUTTON_SKIP)) {
        const FramePoint size = FrameMeasure(skip, {w, bar});
        FrameSetRect(skip, {w - size.x, 0}, size);
    }
    if (const uint32_t count = Child(CHILD_TEXT_SKIP_COUNT)) {
        const FramePoint size = FrameMeasure(count, {w, bar});
        FrameSetRect(count, {w / 2 - size.x / 2, h - bar / 2 - size.y / 2}, size);
    }
    if (const uint32_t subtitle = Child(CHILD_TEXT_SUBTITLE)) {
        const FramePoint size = FrameMeasure(subtitle, {SUBTITLE_WIDTH * w, bar});
        FrameSetRect(subtitle, {w / 2 - size.x / 2, bar / 2 - size.y / 2}, size);
    }
}

void GmCinematicEffects::Bars(bool on) {
    if (!on) {
        Destroy(CHILD_IMAGE_BAR_BOTTOM);
        Destroy(CHILD_IMAGE_BAR_TOP);
        return;
    }
    if (Child(CHILD_IMAGE_BAR_BOTTOM))
        return;
    Destroy(CHILD_IMAGE_BAR_TOP); // a lone upper bar is made again with its partner
    HandleRec* black = GrMaterialCreateColor(GM_CINEMATIC_BLACK, MATERIAL_FLAGS, 0);
    for (uint32_t code : {CHILD_IMAGE_BAR_BOTTOM, CHILD_IMAGE_BAR_TOP}) {
        const uint32_t bar =
            FrameCreate(m_frameId, CINE_EFFECTS_BAR_STYLE, code, CtlImageProc, 0, nullptr);
        if (!bar)
            continue;
        // Depths order the children: the fade at -1, the bars at 1, and the button and texts that
        // lie on the bars at 2.
        FrameSetDepth(bar, 1);
        SetMaterial(bar, black);
    }
    // Both bars use the same material; this function's own handle is closed once they have been
    // given it.
    HandleCloseIfOpen(black);
    FrameInvalidateLayout(m_frameId);
}

// Shows one colour over the whole frame, at once or by fading in. There is a single fade image, so
// a later call changes the colour of the one that stands; a timed call also starts it again from
// opacity 0. The test below is written as "not greater than 0" and so turns a NaN into 0 as well.
void GmCinematicEffects::ColorFade(uint32_t color, uint32_t textureOp, float seconds) {
    // A negative duration is the server's: taken as none, the frames' fade refuses it.
    if (!(seconds > 0))
        seconds = 0;
    uint32_t fade = Child(CHILD_IMAGE_FADE);
    if (!fade) {
        fade = FrameCreate(m_frameId, FADE_STYLE, CHILD_IMAGE_FADE, CtlImageProc, 0, nullptr);
        if (!fade)
            return;
        // A new image stays invisible until it has its material, so nothing unfinished shows.
        FrameSetOpacity(fade, 0);
        FrameSetDepth(fade, -1);
    }
    HandleRec* texture = GrTextureCreateColor(color);
    const uint32_t transform = FADE_TEX_TRANSFORM;
    // Without a texture no material is made, and SetMaterial then skips the image. Both handles
    // are closed here after use.
    HandleRec* material = texture ? GrMaterialCreate(1, &texture, &textureOp, nullptr, nullptr,
                                                     &transform, MATERIAL_FLAGS, 0)
                                  : nullptr;
    HandleCloseIfOpen(texture);
    SetMaterial(fade, material);
    HandleCloseIfOpen(material);
    if (seconds > 0) {
        FrameFade(fade, 0, 1, seconds, 0);
    } else {
        FrameSetOpacity(fade, 1);
        // Fading from 1 to 1 changes nothing on screen. With the restart flag it takes the place
        // of a fade still running on a reused image, such as the fade-out that End begins.
        FrameFade(fade, 1, 1, seconds, FRAME_FADE_RESTART);
    }
}

// A start while the skip children stand (the server started twice) makes them afresh.
void GmCinematicEffects::Start(uint32_t resume) {
    Destroy(CHILD_BUTTON_SKIP);
    Destroy(CHILD_TEXT_SKIP_COUNT);
    const std::u16string skipText = TextEncode(GM_CINEMATIC_TEXT_SKIP);
    if (const uint32_t skip = FrameCreate(m_frameId, SKIP_STYLE, CHILD_BUTTON_SKIP, UiCtlBtnProc,
                                          reinterpret_cast<uintptr_t>(skipText.c_str()), nullptr))
        FrameSetDepth(skip, 2);
    // Created hidden by its style; SkipCount shows it when there is a count.
    if (const uint32_t count =
            FrameCreate(m_frameId, COUNT_STYLE, CHILD_TEXT_SKIP_COUNT, CtlTextProc, 0, nullptr))
        FrameSetDepth(count, 2);
    Bars(true);
    // A resumed cinematic goes on without the black picture and the opening title.
    if (!resume) {
        ColorFade(GM_CINEMATIC_BLACK, GM_CINEMATIC_FADE_OP, 0);
        const std::u16string title = TextEncode(GM_CINEMATIC_TEXT_START_TITLE);
        const std::u16string subtitle = TextEncode(GM_CINEMATIC_TEXT_START_SUBTITLE);
        Label(title.c_str(), subtitle.c_str(), GM_CINEMATIC_START_LABEL_SECONDS);
    }
    m_resume = resume;
    FrameInvalidateLayout(m_frameId);
}

// An end without a start takes away what there is.
void GmCinematicEffects::End() {
    Destroy(CHILD_BUTTON_SKIP);
    Destroy(CHILD_TEXT_SKIP_COUNT);
    Bars(false);
    RemoveSubtitle();
    // The image fades out over half a second and is destroyed by the fade itself, so it outlasts
    // this call.
    if (const uint32_t fade = Child(CHILD_IMAGE_FADE))
        FrameFade(fade, 1, 0, END_FADE_SECONDS, FRAME_FADE_DESTROY);
    if (!m_resume)
        Destroy(CHILD_LABEL);
}

void GmCinematicEffects::Subtitle(const CineCliTextEvent& event) {
    // The old text must go first, because the new one takes the same child code and the same
    // timer.
    RemoveSubtitle();
    const uint32_t text =
        FrameCreate(m_frameId, SUBTITLE_STYLE, CHILD_TEXT_SUBTITLE, CtlTextMlProc, 0, nullptr);
    if (!text)
        return;
    FrameSetDepth(text, 2);
    FrameSetTextStyle(text, SUBTITLE_TEXT_STYLE);
    CtlTextMlSetOption(text, SUBTITLE_OPTION);
    CtlTextMlSetText(text, event.text ? event.text : u"");
    // Milliseconds become seconds: 2500 gives 2.5. No timer is set when the text frame could not
    // be created.
    FrameSetTimer(m_frameId, GM_CINEMATIC_TIMER_SUBTITLE, float(event.durationMs) / 1000);
    FrameInvalidateLayout(m_frameId);
}

// A count without its text (no cinematic started) is dropped.
void GmCinematicEffects::SkipCount(const CineCliValueEvent& event) {
    const uint32_t count = Child(CHILD_TEXT_SKIP_COUNT);
    if (!count) {
        LogMsgA(2, "cinematic skip count %u/%u without a cinematic; dropped", event.a, event.b);
        return;
    }
    // With a = 0 the text is hidden; with a = 2 and b = 5 it shows and both numbers go into the
    // coded string. The layout is then redone, because the new text may have another width and has
    // to be centred again.
    FrameShow(count, event.a != 0);
    CtlTextSetText(count, TextEncodeParams(GM_CINEMATIC_TEXT_SKIP_COUNT, TEXT_PARAM_NUM1, event.a,
                                           TEXT_PARAM_NUM1 + 1, event.b, 0));
    FrameInvalidateLayout(m_frameId);
}

// Returns true for the messages it knows, even when a missing payload means that nothing was done,
// so they do not go on to the instance procedure.
bool GmCinematicEffects::OnGameMessage(uint32_t msgId, const void* arg) {
    switch (msgId) {
    case UI_MSG_CINEMATIC_VALUE:
        if (arg)
            SkipCount(*static_cast<const CineCliValueEvent*>(arg));
        return true;
    case UI_MSG_CINEMATIC_BEGIN:
        // The argument is the number itself here, not an address, so a null argument simply means
        // 0: a fresh start.
        Start(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return true;
    case UI_MSG_CINEMATIC_TEXT:
        if (arg)
            Subtitle(*static_cast<const CineCliTextEvent*>(arg));
        return true;
    case UI_MSG_CINEMATIC_TEXT_PAIR:
        if (const auto* pair = static_cast<const CineCliTextPairEvent*>(arg))
            Label(pair->text, pair->text2, float(pair->value) / 1000);
        return true;
    case GM_MSG_CINEMATIC_BARS:
        // A missing argument counts as 0 and takes the bars away.
        Bars(arg && *static_cast<const uint32_t*>(arg));
        return true;
    case UI_MSG_CINEMATIC_END:
        End();
        return true;
    case UI_MSG_CINEMATIC_BEGIN_FLAG:
        // The button stays in place but can no longer be clicked.
        if (const uint32_t skip = Child(CHILD_BUTTON_SKIP))
            FrameEnable(skip, 0);
        return true;
    case UI_MSG_CINEMATIC_FADE_CLEAR:
        if (const uint32_t fade = Child(CHILD_IMAGE_FADE)) {
            // Without an argument the time is 0, and a negative time is also taken as 0. The image
            // is destroyed once faded.
            const float seconds = arg ? *static_cast<const float*>(arg) : 0;
            FrameFade(fade, 1, 0, seconds > 0 ? seconds : 0, FRAME_FADE_DESTROY);
        }
        return true;
    case UI_MSG_CINEMATIC_FADE_COLOR:
        if (const auto* fade = static_cast<const CineCliFadeEvent*>(arg))
            ColorFade(fade->colour, fade->mode, fade->seconds);
        return true;
    case UI_MSG_MISSION_PLAYER_FLAGS:
        // The player's privilege may have changed either way. Unregistering first drops the key if
        // the privilege is gone and avoids a second registration if it is still there.
        FrameUnregisterKeys(m_frameId);
        RegisterKey();
        return true;
    default:
        return false;
    }
}

} // namespace

uint32_t GmCinematicEffectsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Game messages reach the object only once it exists; earlier ones, and those it does not
    // know, go to the instance procedure.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        auto* self = static_cast<GmCinematicEffects*>(UiCtlInstanceGet(hdr));
        if (self->OnGameMessage(hdr->msgId, arg))
            return 0;
    }
    return UiCtlInstanceProc<GmCinematicEffects>(hdr, arg, out);
}

// Half of the height to cover, which is what would leave a 1.85 to 1 picture, held between an
// eighth and a half of the screen. For 1600 x 1200 that is 1200 - 864.9 = 335.1, so a bar of about
// 167.6. For 1920 x 1080 it is only 42.2, so the eighth applies: 135, and a bar of 67.5. A bar
// thus ranges from a sixteenth to a quarter of the height.
float GmCinematicBarHeight(FramePoint screen) {
    return 0.5f *
           std::max(screen.y * 0.125f, std::min(screen.y - screen.x / 1.85f, screen.y * 0.5f));
}

// Gives the room the bars take at the bottom and top, whether or not they are standing at the
// moment. The caller provides space for four floats.
void GmCinematicGetBarInsets(float insets[4]) {
    FramePoint root = {0, 0};
    FrameGetRootSize(&root);
    const float bar = GmCinematicBarHeight(root);
    insets[0] = 0, insets[1] = bar, insets[2] = 0, insets[3] = bar;
}
