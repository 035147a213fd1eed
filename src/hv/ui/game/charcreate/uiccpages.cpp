// The card pages of character creation (chapter and profession) and the name page. Choosing
// a card writes the choice into the context; confirming one (a double click) also asks the
// screen for the next state.
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/char/uinamecreator.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/charcreate/cradvertisement.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccconst.h"
#include "hv/ui/game/charcreate/uiccctx.h"
#include "hv/ui/game/charcreate/uiccint.h"

namespace {

constexpr uint32_t PAGES_CARDS = 0;
// The chapter page registers for this message in OnCreate, and UiCharCreateChapterProc answers it
// by rebuilding the cards from the chapter mask of that moment.
constexpr uint32_t MSG_CONTENT_CHANGED = 0x10000006;

// Indexed by card position, which counts from 0, while chapters count from 1: card 0 is chapter 1.
constexpr uint32_t CHAPTER_ART[CHAR_CREATE_CHAPTER_ROWS] = {164429, 164431, 205456};
constexpr uint32_t ADVERTISEMENT = 1;
constexpr uint32_t ADVERTISEMENT_STYLE = FRAME_STYLE_MODAL | FRAME_STYLE_POPUP;

constexpr uint32_t PROFESSIONS = 10;
// Indexed by profession minus 1, as PROFESSION_TEXT is too, so both tables must keep the same
// order and length.
constexpr uint32_t PROFESSION_ART[PROFESSIONS] = {164455, 164451, 164447, 164449, 164445,
                                                  164443, 164441, 164453, 205464, 205462};
constexpr uint32_t PROFESSION_TEXT[PROFESSIONS] = {425, 428, 429, 430,   431,
                                                   432, 426, 427, 31546, 31547};
constexpr uint32_t DESCRIPTION = 1;
constexpr uint32_t PROFESSION_NAME = 2;
constexpr uint32_t DESCRIPTION_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t PROFESSION_NAME_STYLE = CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t PROFESSION_NAME_TEXT_STYLE = 8;
// Space left between the description and the end of the client height: its far edge lands at
// clientHeight - 68 however tall the text measures.
constexpr float DESCRIPTION_TOP = 68;
constexpr uint32_t NAME_LANGUAGES[] = {1, 6, 7, 8}; // whose profession names are not in the art

constexpr uint32_t NAME_LABEL = 0;
constexpr uint32_t NAME_CREATOR = 1;
constexpr uint32_t NAME_CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t NAME_LABEL_TEXT = 359;
constexpr uint32_t NAME_LABEL_TEXT_STYLE = 7;
constexpr uint32_t NAME_LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t SOUND_TYPE = 175334;
constexpr float NAME_GAP = 4;

// Each page must be created with the context's address as its create parameter. The pages keep the
// bare pointer, so the context has to outlive them.
UiCharCreateContext* ContextOf(const FrameCreateMsg* msg) {
    UiCharCreateContext* ctx = reinterpret_cast<UiCharCreateContext*>(msg->createParam);
    ASSERTMSG(ctx, "msg.createParam");
    return ctx;
}

// Replaces the page's carousel with an empty one. The old frame goes first because the new one
// takes the same child code, so a frame id from before a rebuild is stale and the pages look the
// child up by code each time. The params are passed by address and, in both callers, are a
// temporary that ends with the call.
uint32_t MakeCarousel(uint32_t page, const UiCardSelectParams& params) {
    if (const uint32_t old = FrameGetChild(page, PAGES_CARDS))
        FrameDestroy(old);
    const uint32_t cards = FrameCreate(page, CARDS_STYLE, PAGES_CARDS, UiCardSelectProc,
                                       reinterpret_cast<uintptr_t>(&params), u"Cards");
    FrameSetTextStyle(cards, CARDS_TEXT_STYLE);
    return cards;
}

// Takes over the caller's material handle: it is closed here once the message has been sent, so
// the caller must not use it again. Cards are addressed later by the order in which they were
// added, starting from 0.
void AddCard(uint32_t cards, bool enabled, HGrMaterial material, float uMax, float vMax) {
    UiCardAddMsg add = {enabled ? 1u : 0u, material, {0, 0, uMax, vMax}};
    FrameSendMsg(cards, UI_CARD_MSG_ADD, &add, nullptr);
    HandleCloseIfOpen(material);
}

void Caption(uint32_t cards, uint32_t index, uint32_t flags, uint32_t text) {
    UiCardCaptionMsg caption = {index, flags, 0, TextEncode(text)};
    FrameSendMsg(cards, UI_CARD_MSG_SET_CAPTION, &caption, nullptr);
}

// The carousel's selection notice, or null for any other notification of the page's cards.
const UiCardSelectNotice* Selection(const FrameNotifyMsg* msg) {
    // param1 is read as a pointer only after the child code and notification id match, since other
    // notifications put other things there; a disabled click, for one, does not pass this test.
    if (msg->childCode != PAGES_CARDS || msg->notifyId != UI_CARD_NOTIFY_SELECT || !msg->param1)
        return nullptr;
    return reinterpret_cast<const UiCardSelectNotice*>(msg->param1);
}

// Both Build and a click on a card write the chapter into the context, so the context holds a
// chapter as soon as the page exists. Build is public because the frame procedure below calls it
// when the content changes.
class ChapterPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        m_context = ContextOf(msg);
        Build();
        FrameRegisterMsg(m_frameId, MSG_CONTENT_CHANGED);
    }
    void OnShow(uint32_t shown) override {
        // The fade restarts only on becoming visible; the call made for hiding is ignored.
        if (shown)
            FrameSendMsg(FrameGetChild(m_frameId, PAGES_CARDS), UI_CARD_MSG_RESTART_FADE, nullptr,
                         nullptr);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        // This has to come before Selection, which returns null for a disabled click. The chapter
        // in the context stays as it was.
        if (msg->childCode == PAGES_CARDS && msg->notifyId == UI_CARD_NOTIFY_DISABLED_CLICK) {
            // At most one advertisement is open at a time. Another disabled click while it is up
            // leaves it as it is, with the param1 it was created with, and only applies the form
            // again.
            if (!FrameGetChild(m_frameId, ADVERTISEMENT)) {
                const CrAdvertisementCreate create = {uint32_t(msg->param1)};
                FrameCreate(m_frameId, ADVERTISEMENT_STYLE, ADVERTISEMENT, CrAdvertisementProc,
                            reinterpret_cast<uintptr_t>(&create), u"Advertisement");
            }
            FrameApplyForm(m_frameId, u"CharCreate-Chapter");
            return;
        }
        const UiCardSelectNotice* notice = Selection(msg);
        // The index is checked before it becomes a chapter, so nothing outside 1 to
        // CHAR_CREATE_CHAPTER_ROWS is written from here.
        if (!notice || notice->index >= CHAR_CREATE_CHAPTER_ROWS)
            return;
        CharCreateCtxSetChapter(m_context, int32_t(notice->index + 1));
        // The notice goes out after the context is written, so whoever moves on already finds the
        // new chapter there.
        if (notice->activate)
            FrameNotify(m_frameId, UI_CC_PAGE_NOTIFY_NEXT, 0, 0);
    }

    // Adds a card for each chapter, open or not, then chooses the last open one. This also runs on
    // a content change, where it replaces a choice the player has made: with chapters 1 to 3 open
    // and chapter 1 clicked, a rebuild sets chapter 3 again.
    void Build() {
        const uint32_t cards = MakeCarousel(m_frameId, {0.5f, 0.5f, 0, 0.5f, 1.0f, 5});
        const uint32_t mask = CharCreateCtxChapterMask(m_context);
        int32_t last = -1;
        for (uint32_t index = 0; index < CHAR_CREATE_CHAPTER_ROWS; ++index) {
            // Bit n of the mask stands for chapter n, so bit 0 is not looked at. Mask 0xA has bits
            // 1 and 3 set: cards 0 and 2 are available, last ends as 2 and the chapter becomes 3.
            const bool available = (mask >> (index + 1)) & 1;
            AddCard(cards, available,
                    UiCharCreateCardMaterial(CHAPTER_ART[index], 0x40, !available, 0x180, 0x100), 1,
                    1);
            Caption(cards, index, 0, ConstChapterGetNameText(index + 1));
            if (available)
                last = int32_t(index);
        }
        // Without any chapter open the choice stays the first, shown dimmed.
        const uint32_t chosen = last < 0 ? 0 : uint32_t(last);
        // With nothing open no selection is sent to the carousel, yet the context still gets
        // chapter 1 below.
        if (last >= 0)
            FrameSendMsg(cards, UI_CARD_MSG_SET_SELECTED,
                         reinterpret_cast<const void*>(uintptr_t(chosen)), nullptr);
        CharCreateCtxSetChapter(m_context, int32_t(chosen + 1));
    }

private:
    UiCharCreateContext* m_context = nullptr;
};

// Cards, texts and context are tied together by messages: a click only requests a profession, and
// the texts follow when CHAR_CREATE_MSG_PROFESSION arrives.
class ProfessionPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        m_context = ContextOf(msg);
        const uint32_t description =
            FrameCreate(m_frameId, DESCRIPTION_STYLE, DESCRIPTION, CtlTextProc, 0, nullptr);
        FrameAddClass(description, UiCtlTipProc, 0);
        const uint32_t name =
            FrameCreate(m_frameId, PROFESSION_NAME_STYLE, PROFESSION_NAME, CtlTextProc, 0, u"Name");
        FrameSetTextStyle(name, PROFESSION_NAME_TEXT_STYLE);
        FrameAddClass(name, UiCtlTipProc, 0);
        // The two text children must exist by now, because Texts and LanguageCheck find them by
        // their child codes. Registration comes last, when all that the handlers touch has been
        // made.
        Build();
        Texts();
        FrameApplyForm(m_frameId, u"CharCreate-Profession");
        LanguageCheck();
        for (uint32_t msgId :
             {CHAR_CREATE_MSG_CHAPTER, CHAR_CREATE_MSG_PROFESSION, CHAR_CREATE_MSG_SEX})
            FrameRegisterMsg(m_frameId, msgId);
        FrameRegisterMsg(m_frameId, FRAME_MSG_FONT_SET);
    }
    void OnShow(uint32_t shown) override {
        if (shown)
            FrameSendMsg(FrameGetChild(m_frameId, PAGES_CARDS), UI_CARD_MSG_RESTART_FADE, nullptr,
                         nullptr);
    }
    void OnLanguageChange(const void* msg) override {
        (void)msg;
        LanguageCheck();
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // Only the description is placed here.
        const uint32_t description = FrameGetChild(m_frameId, DESCRIPTION);
        if (!description)
            return;
        // The text may use up to half the client width, and the measured size is then centred. In
        // an 800 by 600 client a text measuring 300 by 40 is placed at x = (800 - 300) / 2 = 250
        // and y = 600 - 68 - 40 = 492.
        const FramePoint size =
            FrameMeasure(description, {msg->clientWidth / 2, msg->clientHeight});
        FrameSetRect(description,
                     FramePoint{(msg->clientWidth - size.x) / 2,
                                msg->clientHeight - DESCRIPTION_TOP - size.y},
                     size);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        const UiCardSelectNotice* notice = Selection(msg);
        // The bound is the number of cards offered in this chapter, not PROFESSIONS, as m_offered
        // has one entry for each card.
        if (!notice || notice->index >= m_offered.size())
            return;
        // A card's position is not its profession number, since professions the chapter lacks
        // leave no gap. The lookup through m_offered turns one into the other.
        CharCreateCtxRequestProfession(m_context, m_offered[notice->index]);
        if (notice->activate)
            FrameNotify(m_frameId, UI_CC_PAGE_NOTIFY_NEXT, 0, 0);
    }

    // Remakes the cards and m_offered together; the two must stay in step, because OnChildNotify
    // uses a card index to read m_offered.
    void Build() {
        // The last carousel parameter is 8 for chapter index 0 and 10 for other chapters.
        const float places = m_context->chapterIndex == 0 ? 8.0f : 10.0f;
        const uint32_t cards =
            MakeCarousel(m_frameId, {0.332962f, 1.3f, 0, 0.988989f, 1.0f, uint32_t(places)});
        m_offered.clear();
        for (uint32_t profession = 1; profession <= PROFESSIONS; ++profession) {
            if (!CharCreateCtxCheckProfessionChapter(m_context, profession))
                continue;
            // Taken before the push, so it equals the index the new card will get. If 1 is offered
            // and 2 is not, profession 3 gets position 1.
            const uint32_t position = uint32_t(m_offered.size());
            m_offered.push_back(profession);
            // The last two arguments limit the card to the part of the texture that starts at its
            // origin and covers about 0.90 of its width and 0.88 of its height.
            AddCard(
                cards, true,
                UiCharCreateCardMaterial(PROFESSION_ART[profession - 1], 0x20, false, 0x180, 0x180),
                0.8984375f, 0.876953125f);
            Caption(cards, position, 1, ConstCharGetProfessionCardText(profession));
            // Each rebuild selects profession 1's card in the carousel, whatever the context
            // holds. The context is not written here.
            if (profession == 1)
                FrameSendMsg(cards, UI_CARD_MSG_SET_SELECTED,
                             reinterpret_cast<const void*>(uintptr_t(position)), nullptr);
        }
    }
    // Fills in the name and the description for the context's profession. A value outside 1 to 10,
    // such as 0, leaves the present texts alone and keeps the table lookup in range.
    void Texts() {
        const uint32_t profession = m_context->profession;
        if (profession < 1 || profession > PROFESSIONS)
            return;
        // Kept as an owned string because it is used twice, the second time as a parameter inside
        // the description.
        const std::u16string name = TextEncode(ConstCharGetProfessionName(profession));
        CtlTextSetText(FrameGetChild(m_frameId, PROFESSION_NAME), name.c_str());
        CtlTextSetText(
            FrameGetChild(m_frameId, DESCRIPTION),
            TextEncodeParams(PROFESSION_TEXT[profession - 1], TEXT_PARAM_CODED1, name.c_str(), 0));
    }
    // Shows the separate name text only for the languages in NAME_LANGUAGES and hides it for
    // others; Texts fills it in either way.
    void LanguageCheck() {
        const uint32_t language = TextGetLanguage();
        bool shown = false;
        for (uint32_t l : NAME_LANGUAGES)
            shown = shown || l == language;
        FrameShow(FrameGetChild(m_frameId, PROFESSION_NAME), shown ? 1 : 0);
    }

private:
    UiCharCreateContext* m_context = nullptr;
    std::vector<uint32_t> m_offered; // professions in card order
};

class NamePage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        m_context = ContextOf(msg);
        // The label's create parameter is an array holding one text pointer. The array is local
        // and ends with OnCreate.
        const char16_t* text[1] = {TextEncode(NAME_LABEL_TEXT)};
        const uint32_t label = FrameCreate(m_frameId, NAME_CHILD_STYLE, NAME_LABEL, CtlTextProc,
                                           reinterpret_cast<uintptr_t>(text), nullptr);
        FrameSetTextStyle(label, NAME_LABEL_TEXT_STYLE);
        CtlTextSetColor(label, &NAME_LABEL_COLOR);
        const uint32_t creator = FrameCreate(m_frameId, NAME_CHILD_STYLE, NAME_CREATOR,
                                             UiNameCreatorProc, NAME_CREATOR_CHARACTER, nullptr);
        FrameSetFocus(creator);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        // Each change of the name asks the creator anew whether it is valid, so readiness is also
        // withdrawn when a good name is spoilt. The sound plays in both cases.
        if (msg->childCode != NAME_CREATOR || msg->notifyId != NAME_CREATOR_NOTIFY_CHANGED)
            return;
        UiCharCreatePlaySound(SOUND_TYPE);
        CharCreateCtxSetNameReady(m_context, UiNameCreatorIsValid(msg->frameId) != 0);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        if (!msg->desired)
            return;
        // The children are stacked, so the width is the larger of the two and the heights add up
        // with the gap. A label of 100 by 20 and a creator of 180 by 30 give 180 by 54.
        const FramePoint label = Measure(NAME_LABEL, msg->availWidth, msg->availHeight);
        const FramePoint creator = Measure(NAME_CREATOR, msg->availWidth, msg->availHeight);
        *msg->desired = {label.x > creator.x ? label.x : creator.x, label.y + NAME_GAP + creator.y};
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        const FramePoint label = Measure(NAME_LABEL, msg->clientWidth, msg->clientHeight);
        const FramePoint creator = Measure(NAME_CREATOR, msg->clientWidth, msg->clientHeight);
        // The label is set against the client height and the creator follows at lower y, using the
        // same gap as OnMeasure. With height 200 and child heights 20 and 30, the label gets y =
        // 180 and the creator y = 146.
        const float top = msg->clientHeight;
        FrameSetRect(FrameGetChild(m_frameId, NAME_LABEL), {0, top - label.y},
                     {msg->clientWidth, label.y});
        FrameSetRect(FrameGetChild(m_frameId, NAME_CREATOR),
                     {0, top - label.y - NAME_GAP - creator.y}, {msg->clientWidth, creator.y});
    }
    // Passes the caller's arg and out unchanged to the name creator and returns its result, so the
    // page keeps no copy of the name.
    uint32_t GetName(const void* arg, void* out) {
        return FrameSendMsg(FrameGetChild(m_frameId, NAME_CREATOR), NAME_CREATOR_MSG_GET_TEXT, arg,
                            out);
    }

private:
    // A missing child counts as 0 by 0, so measuring and layout also work while only some of the
    // children exist.
    FramePoint Measure(uint32_t code, float width, float height) const {
        const uint32_t child = FrameGetChild(m_frameId, code);
        return child ? FrameMeasure(child, {width, height}) : FramePoint{0, 0};
    }

    UiCharCreateContext* m_context = nullptr;
};

} // namespace

uint32_t UiCharCreateChapterProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Handled here only while hdr->param leads to a non-null value, which UiCtlInstanceGet relies
    // on. Otherwise the message takes the common path.
    if (hdr->msgId == MSG_CONTENT_CHANGED && hdr->param && *hdr->param) {
        static_cast<ChapterPage*>(UiCtlInstanceGet(hdr))->Build();
        return 1;
    }
    return UiCtlInstanceProc<ChapterPage>(hdr, arg, out);
}

uint32_t UiCharCreateProfessionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The check covers all three messages below. Any other message, the font one included, goes on
    // to the common procedure.
    if (hdr->param && *hdr->param) {
        ProfessionPage* page = static_cast<ProfessionPage*>(UiCtlInstanceGet(hdr));
        switch (hdr->msgId) {
        // A change of sex renews the cards and both texts.
        case CHAR_CREATE_MSG_SEX:
            page->Build();
            page->Texts();
            return 1;
        // A new chapter changes only which cards are offered; the texts wait for a profession
        // message.
        case CHAR_CREATE_MSG_CHAPTER:
            page->Build();
            return 1;
        case CHAR_CREATE_MSG_PROFESSION:
            page->Texts();
            return 1;
        }
    }
    return UiCtlInstanceProc<ProfessionPage>(hdr, arg, out);
}

uint32_t UiCharCreateNameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Without an instance the request falls through to the common procedure and nothing is written
    // to out here.
    if (hdr->msgId == UI_CC_MSG_GET_NAME && hdr->param && *hdr->param)
        return static_cast<NamePage*>(UiCtlInstanceGet(hdr))->GetName(arg, out);
    return UiCtlInstanceProc<NamePage>(hdr, arg, out);
}
