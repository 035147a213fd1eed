// The card carousel control: cards of the owner's materials standing on a half-ellipse in
// front of a fixed camera (uicardrow.h), picked with the mouse and the arrow keys. Each card
// is drawn as its face's projected rectangle on the frame's card layer, farthest first, over the
// glow layer beneath that holds each card's soft glow (the shared card frame, uicardmesh.h), and
// with its caption below it; the selected card carries the scrolling border art.
#include "hv/ui/controls/uicardrow.h"

#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlint.h"
#include "hv/ui/controls/uicardmesh.h"
#include "hv/ui/controls/uictlconst.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/controls/uistore.h"

namespace {

constexpr uint32_t SOUND_APPEAR = 175326;
constexpr uint32_t SOUND_HIGHLIGHT = 175324;
constexpr uint32_t ART_BORDER = 164397;
constexpr uint32_t LAYER_GLOW = 0; // a layer of its own: drawn before the faces, never over them
constexpr uint32_t LAYER_CARDS = 1;
constexpr uint32_t LAYER_BORDER = 2;
constexpr uint32_t LAYER_CAPTIONS = 6;
constexpr uint32_t COLOR_CAPTION = 0xFFFFFFFF;
constexpr uint32_t COLOR_CAPTION_OFF = 0xFFA0A0A0;
// The same four keys as in uicardrow.cpp, where KeyTarget gives them their direction; a key
// registered here but unknown there selects nothing.
constexpr uint32_t CARD_KEYS[] = {28, 29, 30, 31}; // Down, Left, Right, Up

// One callback for the process, null until UiCtlSetSoundFunc stores one; until then PlaySound does
// nothing.
UiCtlSoundFunc& SoundFunc() {
    static UiCtlSoundFunc s_sound = nullptr;
    return s_sound;
}

void PlaySound(uint32_t fileId) {
    if (SoundFunc())
        SoundFunc()(fileId);
}

// What is drawn for a card; its motion and flags are the entry of the same index in the row. There
// is no destructor, so the handles are closed by UiCardSelect::Clear, and the vector can relocate
// its cards without closing them.
struct Card {
    HandleRec* material = nullptr;
    HandleRec* glow = nullptr; // this card's instance of the shared glow
    float uv[4] = {0, 0, 1, 1};
    // Kept after decoding, because a change of language decodes it again.
    std::u16string coded;
    std::u16string decoded;
    bool hasDecoded = false;

    // The card holds a duplicate of its own, apart from the caller's handle; null just closes the
    // old one.
    void SetMaterial(HandleRec* value) {
        HandleCloseIfOpen(material);
        material = value ? HandleDuplicate(value) : nullptr;
    }
};

// Joins the row's motion to frame messages. OnRender steps the row, reports what changed and
// invalidates the frame; OnPaint draws from the state that step left. m_cards and m_row->m_cards
// run in parallel, so whatever adds or removes an entry in one must do the same in the other.
// OnCreate makes the row, which the other handlers use without a check.
class UiCardSelect : public UiCtlInstance {
public:
    ~UiCardSelect() { Clear(); }

    void OnCreate(const FrameCreateMsg* msg) override {
        const UiCardSelectParams* params =
            reinterpret_cast<const UiCardSelectParams*>(msg->createParam);
        ASSERTMSG(params, "msg.createParam");
        ASSERTMSG(params->visibleCards >= 2, "m_params.visibleCards >= 2");
        m_row = new UiCardRow(*params);
        FrameRegisterMsg(m_frameId, FRAME_MSG_FONT_SET);
        FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_ALL);
        for (uint32_t key : CARD_KEYS)
            FrameRegisterKey(m_frameId, key, 4);
    }
    void OnDestroy() override {
        // Must precede the delete, as it empties the row's list too. The destructor runs Clear
        // again, then finding no cards and a null row.
        Clear();
        delete m_row;
        m_row = nullptr;
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // m_size stays in the message's units, those of Normalized and FaceRect. The row uses only
        // the ratio of width to height, which the division leaves alone.
        m_size = {msg->clientWidth, msg->clientHeight};
        float pixel = FrameGetPixelSize();
        m_row->Layout(msg->clientWidth / pixel, msg->clientHeight / pixel);
    }
    void OnMouseMove(const FrameMouseMsg* msg) override { m_pointer = Normalized(msg->x, msg->y); }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        FramePoint p = Normalized(msg->x, msg->y);
        int32_t hit = m_row->Pick(p.x, p.y);
        if (hit < 0)
            return;
        if (m_row->m_cards[uint32_t(hit)].flags & UI_CARD_ENABLED)
            Select(uint32_t(hit), msg->doubleClick != 0);
        else
            FrameNotify(m_frameId, UI_CARD_NOTIFY_DISABLED_CLICK, uint32_t(hit), 0);
    }
    void OnKeyDown(const FrameKeyMsg* msg) override {
        int32_t target = m_row->KeyTarget(msg->key);
        if (target >= 0)
            Select(uint32_t(target), false);
    }
    void OnRender(const float* elapsed) override {
        // Copied because a listener may destroy the frame during FrameNotify; after that no member
        // may be read, and FrameIsValid still needs the id.
        uint32_t id = m_frameId;
        // Read before Step, which advances m_fadePhase; highlights found in the first step make no
        // sound.
        bool firstFrame = m_row->m_fadePhase == 0;
        UiCardStepResult step =
            m_row->Step(elapsed ? *elapsed : 0, m_pointer.x, m_pointer.y, FrameIsUnderMouse(id));
        for (uint32_t index : step.appeared) {
            (void)index;
            PlaySound(SOUND_APPEAR);
        }
        for (uint32_t index : step.highlighted) {
            if (!firstFrame)
                PlaySound(SOUND_HIGHLIGHT);
            uint32_t flags = m_row->m_cards[index].flags;
            UiCardHighlightNotice notice = {(flags & UI_CARD_HIGHLIGHTED) ? 1u : 0u, index};
            FrameNotify(id, UI_CARD_NOTIFY_HIGHLIGHT, reinterpret_cast<uintptr_t>(&notice), 0);
            if (!FrameIsValid(id))
                return;
        }
        FrameInvalidate(id);
    }
    void OnPaint(const FramePaintMsg* paint) override {
        if (!(paint->layers & ((1u << LAYER_GLOW) | (1u << LAYER_CARDS) | (1u << LAYER_BORDER) |
                               (1u << LAYER_CAPTIONS))))
            return;
        for (uint32_t index : DrawOrder())
            DrawCard(index, paint->layers);
    }
    void OnLanguageChange(const void*) override {
        for (uint32_t i = 0; i < m_cards.size(); ++i) {
            Card& card = m_cards[i];
            if (card.coded.empty())
                continue;
            // The old text goes at once, so no caption in the former language is drawn while the
            // new one is awaited. The index travels with the request and comes back in
            // decoded->value.
            card.decoded.clear();
            card.hasDecoded = false;
            FrameDecodeText(m_frameId, card.coded.c_str(), i);
        }
    }
    void OnTextDecoded(const void* msg) override {
        const CtlDecodedMsg* decoded = static_cast<const CtlDecodedMsg*>(msg);
        // The cards may have been cleared since the request, so the index is tested again.
        if (decoded->value >= m_cards.size() || !decoded->text)
            return;
        Card& card = m_cards[decoded->value];
        card.decoded = decoded->text;
        card.hasDecoded = true;
        FrameInvalidate(m_frameId);
    }

    uint32_t Message(uint32_t msgId, const void* arg, void* out);

private:
    // Maps the client area to [-1, 1]: x = 200 in a width of 800 gives -0.5. Before a layout the
    // answer is the centre.
    FramePoint Normalized(float x, float y) const {
        if (m_size.x <= 0 || m_size.y <= 0)
            return {0, 0};
        return {2 * x / m_size.x - 1, 2 * y / m_size.y - 1};
    }
    // The row is changed before the owner is told, so an owner that asks for the selection
    // meanwhile gets the new index.
    void Select(uint32_t index, bool activate) {
        PlaySound(SOUND_SELECT);
        m_row->Select(index, activate);
        UiCardSelectNotice notice = {activate ? 1u : 0u, index};
        FrameNotify(m_frameId, UI_CARD_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&notice), 0);
    }
    void Add(const UiCardAddMsg* msg) {
        UiCardState state;
        state.flags = msg->enabled ? UI_CARD_ENABLED : 0;
        m_row->m_cards.push_back(state);
        m_cards.emplace_back();
        Card& card = m_cards.back();
        card.SetMaterial(msg->material);
        std::copy(msg->uv, msg->uv + 4, card.uv);
        // Counts the card towards the shared model; Clear gives it back with UiCardRelease.
        card.glow = UiCardInit();
    }
    void Clear() {
        for (Card& card : m_cards) {
            card.SetMaterial(nullptr);
            UiCardRelease(card.glow);
            card.glow = nullptr;
        }
        m_cards.clear();
        if (m_row)
            m_row->m_cards.clear();
    }
    void Disable(uint32_t index) {
        m_row->m_cards[index].flags &= ~UI_CARD_ENABLED;
        FrameInvalidate(m_frameId);
        if (m_row->m_selected != int32_t(index))
            return;
        // Moves the selection to the next enabled card, wrapping round: with 4 cards and index 2
        // it tries 3, 0 and 1. Going through Select tells the owner; if none is enabled, the
        // selection stays.
        uint32_t count = uint32_t(m_cards.size());
        for (uint32_t step = 1; step < count; ++step) {
            uint32_t next = (index + step) % count;
            if (m_row->m_cards[next].flags & UI_CARD_ENABLED) {
                Select(next, false);
                return;
            }
        }
    }
    void SetCaption(const UiCardCaptionMsg* msg) {
        ASSERTMSG(msg->index < m_cards.size(), "msg.index < m_cards.Count()");
        Card& card = m_cards[msg->index];
        card.coded = msg->codedText ? msg->codedText : u"";
        card.decoded.clear();
        card.hasDecoded = false;
        uint32_t& flags = m_row->m_cards[msg->index].flags;
        flags = (msg->flags & 1) ? flags | UI_CARD_VERTICAL : flags & ~UI_CARD_VERTICAL;
        if (!card.coded.empty())
            FrameDecodeText(m_frameId, card.coded.c_str(), msg->index);
    }
    // Visible cards, farthest first, so that nearer ones cover them.
    std::vector<uint32_t> DrawOrder() const {
        std::vector<std::pair<float, uint32_t>> order;
        for (uint32_t i = 0; i < m_cards.size(); ++i) {
            // Negated depth sorts the farthest first: z = 0.8 and 0.2 give -0.8 and -0.2. Step
            // sets the visible flag only for cards on the arc, the ones Place accepts.
            if (m_row->m_cards[i].flags & UI_CARD_VISIBLE)
                order.push_back({-m_row->Place(i).origin.z, i});
        }
        std::stable_sort(order.begin(), order.end());
        std::vector<uint32_t> indices;
        for (const auto& entry : order)
            indices.push_back(entry.second);
        return indices;
    }
    // The upright rectangle around the four projected corners, so a turned card is drawn without
    // perspective. It starts inside out; false means a corner behind the eye or a rectangle with
    // no area.
    bool FaceRect(uint32_t index, FrameRectF* rect) const {
        UiCardVec3 corners[4];
        m_row->Corners(index, corners);
        FrameRectF r = {1e9f, 1e9f, -1e9f, -1e9f};
        for (const UiCardVec3& corner : corners) {
            float x, y;
            if (!m_row->Project(corner, &x, &y))
                return false;
            x = (x + 1) * 0.5f * m_size.x;
            y = (y + 1) * 0.5f * m_size.y;
            r = {std::min(r.x1, x), std::min(r.y1, y), std::max(r.x2, x), std::max(r.y2, y)};
        }
        *rect = r;
        return r.x1 < r.x2 && r.y1 < r.y2;
    }
    void DrawCard(uint32_t index, uint32_t layers) {
        FrameRectF rect;
        if (!FaceRect(index, &rect))
            return;
        const Card& card = m_cards[index];
        const UiCardState& state = m_row->m_cards[index];
        if ((layers & (1u << LAYER_GLOW)) && card.glow) {
            // The frame's corners go where the face's are, in the face's pixels per card unit.
            const FrameRectF& face = m_row->m_cardRect;
            // y grows upwards, so y2 is the top. A face 0.4375 units wide drawn 200 pixels wide
            // gives a scale of 457.
            UiCardPlaceCorners(card.glow, rect.x1, rect.y2, rect.x2, rect.y1,
                               (rect.x2 - rect.x1) / (face.x2 - face.x1),
                               (rect.y2 - rect.y1) / (face.y2 - face.y1));
            FrameAddModels(m_frameId, 1, &card.glow, LAYER_GLOW);
        }
        // The uv corners are turned into a size and an offset: {0.25, 0, 0.75, 1} becomes a size
        // of 0.5 x 1 at 0.25, 0.
        if ((layers & (1u << LAYER_CARDS)) && card.material)
            FrameAddMaterial(m_frameId, &rect, card.material,
                             {card.uv[2] - card.uv[0], card.uv[3] - card.uv[1]},
                             {card.uv[0], card.uv[1]}, LAYER_CARDS, nullptr);
        // Goes by m_selected and not by UI_CARD_SELECTED, which an activation or
        // UI_CARD_MSG_SET_SELECTED leaves alone.
        if ((layers & (1u << LAYER_BORDER)) && int32_t(index) == m_row->m_selected)
            UiCtlAddNineSlice(m_frameId, rect, ART_BORDER, UI_ART_32, LAYER_BORDER);
        if ((layers & (1u << LAYER_CAPTIONS)) && card.hasDecoded && !card.decoded.empty()) {
            float line = FrameGetFontHeight(m_frameId);
            FrameRectF below = {rect.x1, rect.y1 - line * 1.5f, rect.x2, rect.y1};
            uint32_t color = (state.flags & UI_CARD_ENABLED) ? COLOR_CAPTION : COLOR_CAPTION_OFF;
            FrameAddText(m_frameId, card.decoded.c_str(), int32_t(card.decoded.size()), &below, 64,
                         FRAME_TEXT_STYLE_DEFAULT, 0, color, nullptr, nullptr, LAYER_CAPTIONS);
        }
    }

    UiCardRow* m_row = nullptr;
    std::vector<Card> m_cards;
    FramePoint m_size = {0, 0};
    // Starts at the centre, so no edge scroll begins before the mouse has moved.
    FramePoint m_pointer = {0, 0};
};

// Results go through out; the return value is 0 for every message.
uint32_t UiCardSelect::Message(uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case UI_CARD_MSG_ADD:
        Add(static_cast<const UiCardAddMsg*>(arg));
        break;
    case UI_CARD_MSG_CLEAR:
        Clear();
        break;
    case UI_CARD_MSG_DISABLE:
        ASSERTMSG(CtlArg(arg) < m_cards.size(), "index < m_count");
        Disable(uint32_t(CtlArg(arg)));
        break;
    case UI_CARD_MSG_ENABLE:
        ASSERTMSG(CtlArg(arg) < m_cards.size(), "index < m_count");
        m_row->m_cards[CtlArg(arg)].flags |= UI_CARD_ENABLED;
        FrameInvalidate(m_frameId);
        break;
    case UI_CARD_MSG_GET_SELECTED:
        *static_cast<int32_t*>(out) = m_row->m_selected;
        break;
    // An index past the end answers 0 without reaching the row.
    case UI_CARD_MSG_IS_ON_ARC:
        *static_cast<uint32_t*>(out) =
            CtlArg(arg) < m_cards.size() && m_row->OnArc(uint32_t(CtlArg(arg)));
        break;
    case UI_CARD_MSG_RESTART_FADE:
        ASSERTMSG(m_row->m_cards.size() == m_cards.size(), "m_fadeIn.Count() == m_cards.Count()");
        m_row->RestartFade();
        break;
    // Selects with no sound, no notice and no change of flags, unlike Select. An index past the
    // end clears the selection, and ScrollIntoView then does nothing.
    case UI_CARD_MSG_SET_SELECTED:
        m_row->m_selected = CtlArg(arg) < m_cards.size() ? int32_t(CtlArg(arg)) : -1;
        m_row->ScrollIntoView();
        break;
    case UI_CARD_MSG_SET_MATERIAL: {
        const UiCardMaterialMsg* msg = static_cast<const UiCardMaterialMsg*>(arg);
        ASSERTMSG(msg->index < m_cards.size(), "msg.index < m_cards.Count()");
        m_cards[msg->index].SetMaterial(msg->material);
        FrameInvalidate(m_frameId);
        break;
    }
    case UI_CARD_MSG_SET_CAPTION:
        SetCaption(static_cast<const UiCardCaptionMsg*>(arg));
        break;
    }
    return 0;
}

} // namespace

void UiCtlPlaySound(uint32_t fileId) {
    PlaySound(fileId);
}

void UiCtlSetSoundFunc(UiCtlSoundFunc func) {
    SoundFunc() = func;
}

uint32_t UiCardSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY)
        return 0;
    // Relies on UI_CARD_MSG_ADD and UI_CARD_MSG_SET_CAPTION being the lowest and highest numbers
    // of the card messages; one numbered outside them would never reach Message. The instance must
    // already exist, as it is used without a check.
    if (hdr->msgId >= UI_CARD_MSG_ADD && hdr->msgId <= UI_CARD_MSG_SET_CAPTION) {
        UiCardSelect* self = static_cast<UiCardSelect*>(UiCtlInstanceGet(hdr));
        return self->Message(hdr->msgId, arg, out);
    }
    return UiCtlInstanceProc<UiCardSelect>(hdr, arg, out);
}
