/*
 * Builds one hint from the server's event and runs it from hidden to destroyed. OnCreate makes the
 * children and leaves the window at opacity 0; Show fades it in once a display time is known and
 * the queue agrees, whichever of the two comes last. The end timer or the queue's leave message
 * then starts a fade that destroys the frame. OnMeasure and OnLayout both go through Square and
 * m_left, so the size asked for matches the arrangement used.
 */
#include "hv/ui/game/notice/gmhint.h"

#include <algorithm>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/core/gmcore.h"
#include "hv/ui/game/skill/gmskbar.h"
#include "hv/ui/uiframequeue.h"

namespace {

constexpr uint32_t HINT_TEXT_STYLE = 0x300, PICTURE_STYLE = 0x8000, SKILL_STYLE = 0;
constexpr uint32_t FRAME_TEXT_STYLE = 7;
// TEX_OP and TEX_TRANSFORM are handed to GrMaterialCreate by address, beside a texture count of 1,
// so they must stay objects and hold one entry per texture.
constexpr uint32_t TEXTURE_FLAGS = 16, TEX_OP = 7, TEX_TRANSFORM = 18, HINT_MATERIAL_FLAGS = 992;
constexpr float FADE_SECONDS = 1, GAP = 4;
constexpr uint32_t PLACE_REST = 48, PLACE_LEFT = 148, PLACE_RIGHT = 152, PLACE_TEXT_MEASURE = 276;
constexpr uint32_t HINT_EDGE_LEFT = 132, HINT_EDGE_RIGHT = 136;
constexpr uint32_t NOTIFY_TEXT_DECODED = 9;

class GmHint : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    // Keeps the picture on the side nearer the screen's edge. The hint's centre is mapped into
    // frame 0 and compared with half its width: on a root 1000 wide, a centre at 600 puts the
    // picture on the right, and so does exactly 500. A new layout is asked for just when the side
    // changes; asking each time would make every layout cause another.
    void OnAfterLayout(const FrameAfterLayoutMsg* msg) override {
        const FramePoint centre = FrameMapPoint(m_frameId, {msg->width / 2, msg->height / 2}, 0);
        FramePoint root = {0, 0};
        FrameGetRect(0, nullptr, &root, nullptr, nullptr);
        const bool left = centre.x < root.x / 2;
        if (left != m_left) {
            m_left = left;
            FrameInvalidateLayout(m_frameId);
        }
    }
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override;
    // Supplies the display time of a hint that came without one. m_seconds of 0 means "not known
    // yet", so a time given by the server, or one already worked out from the text, is never
    // overwritten by a later decode.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != GM_HINT_TEXT || msg->notifyId != NOTIFY_TEXT_DECODED ||
            m_seconds != 0)
            return;
        std::u16string decoded;
        CtlTextMlGetDecodedText(msg->frameId, &decoded);
        m_seconds = GmTextDisplaySeconds(decoded.c_str());
        // Preset to 1 and passed by address for the queue to change: if nobody answers, the hint
        // shows.
        uint32_t mayShow = 1;
        FrameNotify(m_frameId, UI_QUEUED_NOTIFY_IS_ACTIVE, reinterpret_cast<uintptr_t>(&mayShow),
                    0);
        if (mayShow && FrameIsValid(m_frameId))
            Show();
    }
    void OnTimer(const FrameMsgTimer* msg) override {
        if (msg->code != GM_HINT_TIMER_END)
            return;
        // The timer is killed before the fade so that it cannot fire again on a window already on
        // its way out.
        FrameKillTimer(m_frameId, GM_HINT_TIMER_END);
        FrameFade(m_frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
        FrameNotify(m_frameId, UI_QUEUED_NOTIFY_DONE_SHOWN, 0, 0);
    }
    // ACTIVATE can come before the text is decoded. It is then accepted without showing anything,
    // and OnChildNotify calls Show later. LEAVE ends the hint as the timer does, but without the
    // DONE_SHOWN notice.
    bool OnQueueMessage(uint32_t msgId, void* out) {
        if (msgId == UI_QUEUED_MSG_ACTIVATE) {
            if (m_seconds != 0)
                Show();
            return true;
        }
        if (msgId == UI_QUEUED_MSG_LEAVE) {
            if (out)
                *static_cast<uint32_t*>(out) = 0;
            FrameKillTimer(m_frameId, GM_HINT_TIMER_END);
            FrameFade(m_frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
            return true;
        }
        return false;
    }

private:
    // May run again on a hint already shown: the old end timer is dropped and the full time starts
    // over. The timer starts together with the fade-in, so one fade is added to it; 2.5 s of
    // display ends at 3.5 s.
    void Show() {
        FrameKillTimer(m_frameId, GM_HINT_TIMER_END);
        FrameFade(m_frameId, 0, 1, FADE_SECONDS, 0);
        FrameSetTimer(m_frameId, GM_HINT_TIMER_END, m_seconds + FADE_SECONDS);
        // Copied before the broadcast, because a listener may destroy this hint and its members
        // with it; the local id can still be tested afterwards.
        const uint32_t frame = m_frameId;
        FrameBroadcastMsg(GM_EVENT_SKILL_HINT, reinterpret_cast<const void*>(uintptr_t(m_subject)),
                          nullptr);
        if (FrameIsValid(frame))
            FrameActivate(frame);
    }
    // The square child and its side; 0 without one.
    uint32_t Square(float* side) const {
        if (const uint32_t picture = FrameGetChild(m_frameId, GM_HINT_PICTURE)) {
            *side = GM_HINT_PICTURE_SIDE;
            return picture;
        }
        *side = GM_HINT_SKILL_SIDE;
        return FrameGetChild(m_frameId, GM_HINT_SKILL);
    }
    void MakePicture(uint32_t fileId);

    float m_seconds = 0;
    uint32_t m_subject = 0;
    bool m_left = true;
};

void GmHint::OnCreate(const FrameCreateMsg* msg) {
    const auto* hint = reinterpret_cast<const CharCliHintEvent*>(msg->createParam);
    ASSERTMSG(hint, "msg.createParam");
    m_subject = hint->b;
    // 2500 ms becomes 2.5 s. 0 stays 0 and makes the hint wait for its decoded text.
    m_seconds = float(hint->durationMs) / 1000;
    FrameSetTextStyle(m_frameId, FRAME_TEXT_STYLE);
    // Subject 9 names hot key 9 - 6 = 3. A subject in this range never falls back to the picture:
    // with no controlled agent or an empty slot, skill stays 0 and the hint has its text alone.
    if (m_subject >= GM_HINT_SUBJECT_SKILL_FIRST && m_subject <= GM_HINT_SUBJECT_SKILL_LAST) {
        uint32_t skill = 0, copy = 0;
        if (const uint32_t agent = CharCliAgentGetControlled()) // none before the character comes
            CharCliHotKeyGet(agent, m_subject - GM_HINT_SUBJECT_SKILL_FIRST, &skill, &copy);
        if (skill) {
            if (const uint32_t image = FrameCreate(m_frameId, SKILL_STYLE, GM_HINT_SKILL,
                                                   GmCtlSkillImageProc, 0, nullptr)) {
                FrameSetMouseFlags(image, 0, ~0u);
                FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                             reinterpret_cast<const void*>(uintptr_t(skill)), nullptr);
            }
        }
    } else if (hint->a) {
        MakePicture(hint->a);
    }
    if (hint->text) {
        if (const uint32_t text =
                FrameCreate(m_frameId, HINT_TEXT_STYLE, GM_HINT_TEXT, CtlTextMlProc, 0, nullptr)) {
            FrameSetMouseFlags(text, 0, ~0u);
            CtlTextMlSetText(text, hint->text);
        }
    }
    // Children are complete but unseen from here on; Show raises the opacity.
    FrameSetOpacity(m_frameId, 0);
}

// The picture id is the server's: one the archive cannot open shows no picture.
void GmHint::MakePicture(uint32_t fileId) {
    // An id past what a path can name is refused before the path is made (a fatal assertion).
    HandleRec* texture = nullptr;
    if (fileId <= FILE_ID_MAX) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(fileId, path);
        texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    }
    HandleRec* material = texture ? GrMaterialCreate(1, &texture, &TEX_OP, nullptr, nullptr,
                                                     &TEX_TRANSFORM, HINT_MATERIAL_FLAGS, 0)
                                  : nullptr;
    // Each handle opened here is also closed here, on both paths: the texture once the material
    // has been tried, the material after the image has been given it.
    HandleCloseIfOpen(texture);
    if (!material) {
        LogMsgA(2, "hint picture %u does not open; the hint shows without it", fileId);
        return;
    }
    if (const uint32_t image =
            FrameCreate(m_frameId, PICTURE_STYLE, GM_HINT_PICTURE, CtlImageProc, 0, nullptr)) {
        const FramePoint natural = {GM_HINT_PICTURE_SIDE, GM_HINT_PICTURE_SIDE}, size = {1, 1},
                         at = {0, 0};
        CtlImageSetImage(image, material, &natural, &size, &at);
    }
    HandleClose(material);
}

// Order matters: the square takes its side first, the gap is cut from that same edge, and the text
// gets what is left. Placing the text earlier would give it the whole client area.
void GmHint::OnLayout(const FrameLayoutMsg* msg) {
    FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
    float side = 0;
    if (const uint32_t square = Square(&side)) {
        FrameMarginsParams params = {9, side, 0, side, 0, 0, 0};
        FramePlaceInMargins(square, m_left ? PLACE_LEFT : PLACE_RIGHT, &margins, &params);
        FrameMarginsInset(GAP, m_left ? HINT_EDGE_LEFT : HINT_EDGE_RIGHT, &margins);
    }
    if (const uint32_t text = FrameGetChild(m_frameId, GM_HINT_TEXT))
        FramePlaceInMargins(text, PLACE_REST, &margins, nullptr);
}

// Follows OnLayout's order with the same sides and gap; a change to one must be made in the other.
// With y growing upwards, the lower edge at -10000 leaves long text room to measure beyond the
// available height. Widths add up and the greater height wins: a square part of 100 x 96 and text
// of 200 x 40 ask for 300 x 96.
void GmHint::OnMeasure(const FrameMeasureMsg* msg) {
    FrameRectF margins = {0, -10000, msg->availWidth, msg->availHeight};
    FramePoint square = {0, 0}, text = {0, 0};
    float side = 0;
    if (const uint32_t child = Square(&side)) {
        FrameMarginsParams params = {9, side, 0, side, 0, 0, 0};
        FrameMeasureInMargins(child, m_left ? PLACE_LEFT : PLACE_RIGHT, &margins, &square, &params);
        FrameMarginsReserve(GAP, m_left ? HINT_EDGE_LEFT : HINT_EDGE_RIGHT, &margins, &square);
    }
    if (const uint32_t child = FrameGetChild(m_frameId, GM_HINT_TEXT))
        FrameMeasureInMargins(child, PLACE_TEXT_MEASURE, &margins, &text, nullptr);
    *msg->desired = {square.x + text.x, std::max(square.y, text.y)};
}

} // namespace

// The base query is answered without touching an instance. The two queue messages are passed on
// from here because OnQueueMessage is no override of the base class, and the tests on param keep
// UiCtlInstanceGet from being called while the slot is null or empty. A message it does not take
// goes on to the instance proc.
uint32_t GmHintProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiCtlHintProc;
        return 0;
    }
    if ((hdr->msgId == UI_QUEUED_MSG_ACTIVATE || hdr->msgId == UI_QUEUED_MSG_LEAVE) && hdr->param &&
        *hdr->param) {
        auto* self = static_cast<GmHint*>(UiCtlInstanceGet(hdr));
        if (self->OnQueueMessage(hdr->msgId, out))
            return 0;
    }
    return UiCtlInstanceProc<GmHint>(hdr, arg, out);
}
