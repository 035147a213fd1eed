// The first page of character creation: the choice between the two kinds of character.
// Next sends the carousel's chosen card; with no card chosen (both kinds unavailable) it
// does nothing, since the parent would read the carousel's -1 as the second kind.
#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccconst.h"
#include "hv/ui/game/charcreate/uiccint.h"

namespace {

constexpr const char16_t* FORM = u"CharCreate-PvpPvm";
constexpr uint32_t TEXT_TITLE = 379;
constexpr uint32_t TEXT_BACK = 27;
constexpr uint32_t TEXT_NEXT = 28;
constexpr uint32_t TEXT_PVM_NOTE = 384;
constexpr uint32_t TEXT_PVP_NOTE = 85988;
constexpr uint32_t CARDS = 2;
// This array and the CARDS-sized ones below are parallel: index 0 is the PvM card, index 1 the PvP
// card. The same index selects the entry in m_available and is the value sent with Next, so a
// change of order must be made in each of them and in the parent.
constexpr uint32_t CARD_FILES[CARDS] = {164471, 164473};
constexpr uint32_t CARD_CAPTIONS[CARDS] = {380, 382};
constexpr uint32_t NOTE_CODES[CARDS] = {UI_CCKIND_PVM_NOTE, UI_CCKIND_PVP_NOTE};
constexpr uint32_t NOTE_TEXTS[CARDS] = {TEXT_PVM_NOTE, TEXT_PVP_NOTE};
constexpr const char16_t* NOTE_NAMES[CARDS] = {u"TxtPvmRestrict", u"TxtPvpRestrict"};
constexpr uint32_t STYLE_TITLE = 0x24000;
constexpr uint32_t STYLE_CARDS = FRAME_STYLE_FILL;
constexpr uint32_t STYLE_BACK = 0x22000;
constexpr uint32_t STYLE_NEXT = 0x24000;
constexpr uint32_t STYLE_NOTE = CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t TEXTURE_FLAGS = 64;
constexpr uint32_t MATERIAL_FLAGS = 256;
constexpr uint32_t KIND_CARD_LAYER = 0x180;
constexpr float NOTE_FADE_SECONDS = 0.5f;

uint32_t MaskA() {
    return MissionCliGetContentMaskA();
}
uint32_t MaskB() {
    return MissionCliGetContentMaskB();
}
const UiCreationKindSource MISSION_CLIENT_SOURCE = {MaskA, MaskB};

// Returns the pointer by reference so that the test setter can replace it. Pages read it only in
// OnCreate(), so a change affects pages made afterwards.
const UiCreationKindSource*& Source() {
    static const UiCreationKindSource* s_source = &MISSION_CLIENT_SOURCE;
    return s_source;
}

// Owns no selection of its own: the carousel keeps the chosen card, and both the Next button and
// an activated card go through Next(), which asks for it.
class CreationKindPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        (void)msg;
        // One set bit is enough to allow a kind. The masks are read once, before CreateCards()
        // needs the result, and later changes do not reach this page.
        m_available[0] = Source()->maskA() != 0;
        m_available[1] = Source()->maskB() != 0;
        FrameCreate(m_frameId, STYLE_BACK, UI_CCKIND_BACK, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_BACK)), u"Back");
        FrameCreate(m_frameId, STYLE_NEXT, UI_CCKIND_NEXT, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_NEXT)), u"Next");
        // The header takes the address of an array of text pointers, unlike the buttons above,
        // which take the text itself.
        const char16_t* title[1] = {TextEncode(TEXT_TITLE)};
        FrameSetDepth(FrameCreate(m_frameId, STYLE_TITLE, UI_CCKIND_TITLE, UiCtlHeaderProc,
                                  reinterpret_cast<uintptr_t>(title), u"Title"),
                      1);
        CreateCards();
        // Comes after the named children exist; ShowNote() applies the form again when it adds one
        // later.
        FrameApplyForm(m_frameId, FORM);
    }
    void OnPaint(const FramePaintMsg* msg) override {
        const UiCharServices* services = UiCharGetServices();
        // The strip belongs to layer bit 1 alone, and it is left out when no character services
        // are set.
        if ((msg->layers & 1) && services && services->drawStrip)
            services->drawStrip(m_frameId, msg->frame, 0);
    }
    void OnShow(uint32_t shown) override {
        if (shown)
            FrameSendMsg(Child(UI_CCKIND_CARDS), UI_CARD_MSG_RESTART_FADE, nullptr, nullptr);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        switch (msg->childCode) {
        case UI_CCKIND_CARDS:
            OnCardsNotify(msg);
            break;
        case UI_CCKIND_BACK:
            if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
                break;
            // Disabled before the notice goes out, so a second click cannot send Back again.
            // Nothing in this class enables the page afterwards.
            FrameEnable(m_frameId, 0);
            FrameNotify(m_frameId, UI_CCKIND_NOTIFY_BACK, 0, 0);
            UiCharCreatePlayClick();
            break;
        case UI_CCKIND_NEXT:
            if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
                break;
            // The click sound follows even when no card is chosen and Next() sends nothing.
            Next();
            UiCharCreatePlayClick();
            break;
        }
    }

private:
    // Adds the cards in index order, so the carousel's indices match m_available and the arrays
    // above.
    void CreateCards() {
        UiCardSelectParams params = {0.6f, 0.6f, -0.2f, 0, 1.0f, 4};
        const uint32_t cards =
            FrameCreate(m_frameId, STYLE_CARDS, UI_CCKIND_CARDS, UiCardSelectProc,
                        reinterpret_cast<uintptr_t>(&params), u"Cards");
        FrameSetDepth(cards, -1);
        FrameSetTextStyle(cards, CARDS_TEXT_STYLE);
        for (uint32_t card = 0; card < CARDS; ++card) {
            HGrMaterial material =
                UiCharCreateCardMaterial(CARD_FILES[card], TEXTURE_FLAGS, !m_available[card],
                                         KIND_CARD_LAYER, MATERIAL_FLAGS);
            // Sent even with a null material: leaving out a card whose art did not load would
            // shift the index of the next one.
            UiCardAddMsg add = {m_available[card], material, {0, 0, 1, 1}};
            FrameSendMsg(cards, UI_CARD_MSG_ADD, &add, nullptr);
            // Gives up the page's own handle; the IfOpen form covers the null of art that did not
            // load.
            HandleCloseIfOpen(material);
            UiCardCaptionMsg caption = {card, 0, 0, TextEncode(CARD_CAPTIONS[card])};
            FrameSendMsg(cards, UI_CARD_MSG_SET_CAPTION, &caption, nullptr);
        }
        // Runs after both cards are added and selects the first available one. With masks 0 and 4
        // that is card 1; with both 0 nothing is selected.
        for (uint32_t card = 0; card < CARDS; ++card) {
            if (m_available[card]) {
                FrameSendMsg(cards, UI_CARD_MSG_SET_SELECTED,
                             reinterpret_cast<const void*>(uintptr_t(card)), nullptr);
                break;
            }
        }
    }

    void OnCardsNotify(const FrameNotifyMsg* msg) {
        // param1 carries the address of a notice, so zero is turned away before the casts below.
        if (!msg->param1)
            return;
        if (msg->notifyId == UI_CARD_NOTIFY_HIGHLIGHT) {
            const UiCardHighlightNotice* n =
                reinterpret_cast<const UiCardHighlightNotice*>(msg->param1);
            // The range test comes first because the index is used on m_available here and on the
            // note arrays in ShowNote().
            if (n->index < CARDS && !m_available[n->index])
                ShowNote(n->index, n->underPointer != 0);
        } else if (msg->notifyId == UI_CARD_NOTIFY_SELECT) {
            // Merely selecting a card does nothing here. An activated one moves on, with the index
            // taken from the carousel instead of the notice.
            if (reinterpret_cast<const UiCardSelectNotice*>(msg->param1)->activate)
                Next();
        }
    }

    // Makes the note on the first hover and keeps it: leaving only fades it out, and a later hover
    // fades the same frame in again. Hiding a note that was never made does nothing.
    void ShowNote(uint32_t card, bool shown) {
        uint32_t note = Child(NOTE_CODES[card]);
        if (!shown) {
            if (note)
                FrameFade(note, 1, 0, NOTE_FADE_SECONDS, 0);
            return;
        }
        uint32_t fadeFlags = 0;
        if (!note) {
            const char16_t* text[1] = {TextEncode(NOTE_TEXTS[card])};
            note = FrameCreate(m_frameId, STYLE_NOTE, NOTE_CODES[card], CtlTextProc,
                               reinterpret_cast<uintptr_t>(text), NOTE_NAMES[card]);
            FrameAddClass(note, UiCtlTipProc, 0);
            // Needed a second time, since the form was applied before this child existed.
            FrameApplyForm(m_frameId, FORM);
            // Only a new note restarts its fade; an existing one is faded without the flag.
            fadeFlags = FRAME_FADE_RESTART;
        }
        FrameFade(note, 0, 1, NOTE_FADE_SECONDS, fadeFlags);
    }

    void Next() {
        // Preset to -1, so a carousel that does not answer counts as no choice.
        int32_t chosen = -1;
        FrameSendMsg(Child(UI_CCKIND_CARDS), UI_CARD_MSG_GET_SELECTED, nullptr, &chosen);
        if (chosen < 0 || uint32_t(chosen) >= CARDS)
            return;
        FrameNotify(m_frameId, UI_CCKIND_NOTIFY_NEXT, uint32_t(chosen), 0);
    }

    bool m_available[CARDS] = {};
};

} // namespace

// Resolves the file id to a path, loads the texture, dims it if asked and wraps it in a material.
// The caller owns the returned handle and must close it.
HGrMaterial UiCharCreateCardMaterial(uint32_t fileId, uint32_t textureFlags, bool dimmed,
                                     uint32_t layer, uint32_t materialFlags) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, textureFlags);
    if (!texture)
        return nullptr;
    if (dimmed)
        GrTextureAdjust(texture, 0, 1, 0, 0.3f, 0.8f);
    const uint32_t op = 0;
    // The call takes arrays, so with one layer the addresses of single variables serve as arrays
    // of length 1.
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr, materialFlags, 0);
    HandleClose(texture); // the material keeps its own reference
    return material;
}

uint32_t UiCreationKindProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<CreationKindPage>(hdr, arg, out);
}

void UiCreationKindSetSourceForTest(const UiCreationKindSource* source) {
    // Null goes back to the mission client's masks.
    Source() = source ? source : &MISSION_CLIENT_SOURCE;
}
