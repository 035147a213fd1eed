/*
 * Shows what a finished quest or mission earned: a model that plays one sequence, a notes text and
 * a rewards text, with matching lines posted to a chat channel. An event goes through OnMessage to
 * GmQuestCompleteRead, which brings the differing records into one form, and then to OnEvent,
 * which picks the model, replaces both texts and posts. Model and texts each end by a timer of
 * their own, and a check timer destroys the frame once all three are gone. Choosing and wording
 * also read the current mission, and the model choice a party flag, so the same event can give
 * different results.
 */
#include "hv/ui/game/notice/gmquestcomplete.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/comm/commapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/notice/gmcinematiceffects.h"

namespace {

constexpr uint32_t QUEST_COMPLETE_CLASS_FLAG = 0x40;
constexpr uint32_t NOTES_STYLE = 0x80100;
constexpr uint32_t REWARDS_STYLE = 0x100;
// Registration and GmQuestCompleteRead both count up from EVENT_QUEST, so the five ids must stay
// consecutive, 0x10000150 to 0x10000154.
constexpr uint32_t QUEST_COMPLETE_EVENTS = 5;
constexpr uint32_t EVENT_QUEST = UI_MSG_CHAR_COMPLETION_REWARD;         // 0x10000150
constexpr uint32_t EVENT_QUEST_ALT = UI_MSG_CHAR_COMPLETION_REWARD_ALT; // 0x10000151
constexpr uint32_t EVENT_MEDAL = UI_MSG_CHAR_COMPLETION_TEXT;           // 0x10000152
constexpr uint32_t EVENT_MISSION = UI_MSG_CHAR_COMPLETION_MISSION;      // 0x10000153
constexpr uint32_t EVENT_LOCATION = UI_MSG_CHAR_LOCATION_TAG;           // 0x10000154
constexpr uint32_t MODEL_FLAGS = 18;
constexpr uint32_t PLAY_ONCE = 4;
constexpr float QUEST_COMPLETE_FADE_SECONDS = 1.0f, CHECK_SECONDS = 1.0f;
constexpr uint32_t QUEST_COMPLETE_FADE_IN = FRAME_FADE_RESTART,
                   QUEST_COMPLETE_FADE_OUT = FRAME_FADE_DESTROY;
constexpr float NOTES_BELOW_TOP = 70, REWARDS_ABOVE_BOTTOM = 60;
constexpr float FIELD_OF_VIEW = 75.0f * 3.14159265f / 180.0f, QUEST_COMPLETE_FAR_PLANE = 1000;
// Draw has the view ray from EYE to TARGET written out as numbers, so a change here must be made
// there too.
constexpr float EYE[3] = {0, 250, -35}, TARGET[3] = {0, 0, 0}, QUEST_COMPLETE_UP[3] = {0, 0, -1};
constexpr float LIGHT_DIRECTION[3] = {1, -1, 1};
constexpr uint8_t WHITE[3] = {255, 255, 255};

constexpr uint32_t QUEST_COMPLETE_TEXT_NONE = 3, TEXT_BREAK = 2;
constexpr uint32_t TEXT_SIMPLE_ABC = 61803, TEXT_SIMPLE_AB = 61802, TEXT_SIMPLE_AC = 64899;
constexpr uint32_t TEXT_SIMPLE_A = 1237;
constexpr uint32_t TEXT_MEDALS = 33631, TEXT_MEDAL_LINE = 33630, TEXT_MEDAL_POST = 33632;
constexpr uint32_t TEXT_PRIMARY = 1235, TEXT_SECONDARY = 1236;

constexpr uint32_t SEQ_QUEST = 0x35E6AE29;
// Indexed by medal; entry 0 is never played, since medal 0 is refused before the lookup.
constexpr uint32_t SEQ_MEDAL[GM_QUEST_COMPLETE_MEDALS] = {0, 0x31E4DA33, 0x36375250, 0x3000A470};
constexpr uint32_t SEQ_BOTH = 0x36375250, SEQ_PRIMARY = 0xEED59343, SEQ_SECONDARY = 0xEFFC3528;
constexpr uint32_t SEQ_PRIMARY_AFTER = 0xCB8A2E7F, SEQ_SECONDARY_AFTER = 0xB23844D1;
constexpr uint32_t SEQ_LOCATION = 0xD08981E2;

// Gives one word of the current mission's client data, or 0 when the mission id lies outside the
// table. GmQuestCompleteChooseModel then takes a mission completion but refuses a medal one.
uint32_t MissionColumn(unsigned word) {
    const uint32_t mission = MissionCliGetMissionId();
    return mission < MISSIONS ? ConstMissionGetClientData(mission)->words[word] : 0;
}

// Unpacks rewards stored as four words each, in the order kind, a, b, c: reward 2 is words 8 to
// 11. It appends to the list, and a null pointer adds nothing whatever the count says.
void AddWords(std::vector<GmQuestCompleteReward>* out, uint32_t count, const uint32_t* words) {
    for (uint32_t i = 0; words && i < count; ++i)
        out->push_back({words[4 * i], words[4 * i + 1], words[4 * i + 2], words[4 * i + 3]});
}

// A medal reward's medal name; false (logged) for a kind that names no medal.
bool MedalName(uint32_t medal, std::u16string* name) {
    // The upper bound also guards the medal tables, and name is left untouched on this path.
    if (medal == 0 || medal >= GM_QUEST_COMPLETE_MEDALS) {
        LogMsgA(2, "Completion reward with medal %u: its line is left out.", medal);
        return false;
    }
    *name = TextEncode(ConstCharGetMissionMedalName(medal));
    return true;
}

// A simple reward counts only when it stands alone. The shown text and the posts both ask here, so
// they agree on which form applies.
bool IsSimple(const std::vector<GmQuestCompleteReward>& rewards) {
    return rewards.size() == 1 && rewards[0].kind == GM_QUEST_COMPLETE_SIMPLE;
}

// Picks the text by which amounts are not zero: a = 100, b = 20, c = 0 gives text 61802 with the
// numbers 100 and 20. Without a, the others are ignored and text 3 is used.
std::u16string SimpleText(const GmQuestCompleteReward& r) {
    if (!r.a)
        return TextEncode(QUEST_COMPLETE_TEXT_NONE);
    if (r.b && r.c)
        return TextEncodeParams(TEXT_SIMPLE_ABC, TEXT_PARAM_NUM1, r.a, TEXT_PARAM_NUM1 + 1, r.b,
                                TEXT_PARAM_NUM1 + 2, r.c, 0);
    if (r.b)
        return TextEncodeParams(TEXT_SIMPLE_AB, TEXT_PARAM_NUM1, r.a, TEXT_PARAM_NUM1 + 1, r.b, 0);
    // Here c fills the second number slot, not the third, because this text has just two
    // parameters.
    if (r.c)
        return TextEncodeParams(TEXT_SIMPLE_AC, TEXT_PARAM_NUM1, r.a, TEXT_PARAM_NUM1 + 1, r.c, 0);
    return TextEncodeParams(TEXT_SIMPLE_A, TEXT_PARAM_NUM1, r.a, 0);
}

// Empty text is skipped, so callers can pass notes that were absent or refused.
void Post(const std::u16string& coded) {
    if (!coded.empty())
        CommCliPostCodedText(GM_QUEST_COMPLETE_CHANNEL, coded.c_str());
}

// The state of one display frame. It owns the model and light handles; both are null while no
// model plays, and that is what Draw and the check timer go by.
class Display : public CtlInstance {
public:
    // Adds its flag with an or, so styles already gathered in the word are kept.
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) {
        if (msg->styles)
            *msg->styles |= QUEST_COMPLETE_CLASS_FLAG;
    }
    void OnCreate(uintptr_t) {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (uint32_t i = 0; i < QUEST_COMPLETE_EVENTS; ++i)
            FrameRegisterMsg(m_frameId, EVENT_QUEST + i);
        FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER);
        // The first check comes after a second: a display that has received nothing to show by
        // then is destroyed.
        FrameSetTimer(m_frameId, GM_QUEST_COMPLETE_TIMER_CHECK, CHECK_SECONDS);
    }
    void OnDestroy() { CloseModel(); }
    bool OnLayout(const FrameLayoutMsg* msg);
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result);

private:
    // Clears the pointers as well as closing the handles, so it can be called again at any time,
    // and Draw and the check see that the model is gone.
    void CloseModel() {
        HandleCloseIfOpen(m_model);
        HandleCloseIfOpen(m_light);
        m_model = nullptr, m_light = nullptr;
    }
    void StartModel(const GmQuestCompleteModel& choice);
    uint32_t ShowText(uint32_t code, uint32_t style, const std::u16string& coded, uint32_t timer);
    void OnEvent(const GmQuestCompletion& completion);
    void OnTimer(uint32_t code);
    void Draw(float seconds);

    HandleRec* m_model = nullptr;
    HandleRec* m_light = nullptr;
};

// Replaces whatever model is playing. The old timer goes first, or its deadline would cut the new
// model short. On failure no model remains and the texts appear without one.
void Display::StartModel(const GmQuestCompleteModel& choice) {
    FrameKillTimer(m_frameId, GM_QUEST_COMPLETE_TIMER_MODEL);
    CloseModel();
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(choice.file, path);
    const float origin[3] = {0, 0, 0};
    m_model = ModelCreate(path, origin, MODEL_FLAGS, nullptr);
    if (!m_model)
        return;
    ModelPlaySequenceById(m_model, choice.sequence, PLAY_ONCE);
    m_light = GrLightCreate(GR_LIGHT_DIRECTIONAL, WHITE, 1.0f);
    if (m_light) {
        GrLightSetDirection(m_light, LIGHT_DIRECTION, 0);
        GrLightSetSecondaryColor(m_light, WHITE, 0.5f);
        // Kept off except while Draw renders this model, so that it does not light other scenes.
        GrLightDisable(m_light);
    }
    uint32_t count = 0, start = 0;
    // A sequence id may stand for several entries; the first one's length sets the timer.
    ModelGetSequenceRange(m_model, choice.sequence, &count, &start);
    // The file is the archive's: one without the sequence shows no model.
    if (count < 1) {
        LogMsgA(2, "Completion model %u has no sequence 0x%08X: left out.", choice.file,
                choice.sequence);
        CloseModel();
        return;
    }
    uint32_t info[3] = {};
    ModelGetSequenceInfo(m_model, start, info);
    float seconds = 0;
    static_assert(sizeof seconds == sizeof info[1]);
    // info[1] carries the bits of a float, so the bytes are copied instead of converting the
    // integer: 0x40200000 becomes 2.5 s, where a cast would give over a thousand million.
    std::copy_n(reinterpret_cast<const char*>(&info[1]), sizeof seconds,
                reinterpret_cast<char*>(&seconds));
    // A negative length becomes 0, and the model then goes at the first timer step.
    FrameSetTimer(m_frameId, GM_QUEST_COMPLETE_TIMER_MODEL, std::max(0.0f, seconds));
}

// Puts a new text in place of the one with this child code. The old text vanishes without a fade
// and its timer is killed, as it would otherwise fade the new text early. Empty text only clears
// the place and returns 0.
uint32_t Display::ShowText(uint32_t code, uint32_t style, const std::u16string& coded,
                           uint32_t timer) {
    FrameKillTimer(m_frameId, timer);
    if (const uint32_t old = Child(code))
        FrameDestroy(old);
    if (coded.empty())
        return 0;
    const uint32_t text = FrameCreate(m_frameId, style, code, CtlTextMlProc, 0, nullptr);
    FrameSetMouseFlags(text, 0, ~0u);
    FrameAddClass(text, UiCtlTipProc, 0);
    CtlTextMlSetText(text, coded.c_str());
    FrameFade(text, 0, 1, QUEST_COMPLETE_FADE_SECONDS, QUEST_COMPLETE_FADE_IN);
    // Runs from the start of the fade-in, so that second counts towards the text's time.
    FrameSetTimer(m_frameId, timer, GM_QUEST_COMPLETE_TEXT_SECONDS);
    return text;
}

// Handles one completion; a second one arriving while the first still shows takes over all three
// parts. The shown texts and the posts are built from the same rewards, so both follow the same
// rules.
void Display::OnEvent(const GmQuestCompletion& completion) {
    GmQuestCompleteModel choice;
    if (GmQuestCompleteChooseModel(completion, &choice))
        StartModel(choice);
    else {
        // Without this an earlier completion's model would play on beside the new texts.
        FrameKillTimer(m_frameId, GM_QUEST_COMPLETE_TIMER_MODEL);
        CloseModel();
    }
    std::u16string notes;
    if (completion.notes && *completion.notes) {
        // The notes come in with the event, so they are checked before a text control or the
        // channel gets them. Refused notes stay empty, which also clears any older notes from the
        // screen.
        if (TextValidateCoded(completion.notes))
            notes = completion.notes;
        else
            LogMsgA(2, "Completion notes are not coded text: left out.");
    }
    ShowText(GM_QUEST_COMPLETE_NOTES, NOTES_STYLE, notes, GM_QUEST_COMPLETE_TIMER_NOTES);
    Post(notes);
    if (completion.event == EVENT_MISSION) {
        // Both tests can hold, and then two lines are posted, the primary one first.
        if (completion.gained & GM_QUEST_COMPLETE_PRIMARY)
            Post(TextEncode(TEXT_PRIMARY));
        if (completion.gained & GM_QUEST_COMPLETE_SECONDARY)
            Post(TextEncode(TEXT_SECONDARY));
    }
    const std::u16string rewards = GmQuestCompleteRewardsText(completion.rewards);
    ShowText(GM_QUEST_COMPLETE_REWARDS, REWARDS_STYLE, rewards, GM_QUEST_COMPLETE_TIMER_REWARDS);
    // Rewards of EVENT_QUEST are shown but not posted; the other four events do both.
    if (completion.event != EVENT_QUEST)
        for (const std::u16string& line : GmQuestCompleteRewardPosts(completion.rewards))
            Post(line);
    // The texts were made anew and have no place until OnLayout measures them.
    FrameInvalidateLayout(m_frameId);
}

void Display::OnTimer(uint32_t code) {
    switch (code) {
    case GM_QUEST_COMPLETE_TIMER_MODEL:
        CloseModel();
        break;
    case GM_QUEST_COMPLETE_TIMER_NOTES:
    case GM_QUEST_COMPLETE_TIMER_REWARDS:
        // The text may already be gone. While it fades it is still a child, so the check timer
        // waits until the fade has destroyed it.
        if (const uint32_t text =
                Child(code == GM_QUEST_COMPLETE_TIMER_NOTES ? GM_QUEST_COMPLETE_NOTES
                                                            : GM_QUEST_COMPLETE_REWARDS))
            FrameFade(text, 1, 0, QUEST_COMPLETE_FADE_SECONDS, QUEST_COMPLETE_FADE_OUT);
        break;
    case GM_QUEST_COMPLETE_TIMER_CHECK:
        // Looks once a second, so the frame can outlast its last part by up to a second. The
        // destroy must stay the last thing done here, since this object may go with the frame.
        if (!m_model && !Child(GM_QUEST_COMPLETE_NOTES) && !Child(GM_QUEST_COMPLETE_REWARDS))
            FrameDestroy(m_frameId);
        else
            FrameSetTimer(m_frameId, GM_QUEST_COMPLETE_TIMER_CHECK, CHECK_SECONDS);
        break;
    default:
        break;
    }
}

// Draws the model with a camera of its own over what is already on the screen. Each transform,
// haze and view push has its pop further down; the early return comes before the first push, and
// any new one must too.
void Display::Draw(float seconds) {
    if (!m_model)
        return;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, EYE, TARGET, QUEST_COMPLETE_UP);
    FrameSetPerspective(m_frameId, FIELD_OF_VIEW, QUEST_COMPLETE_FAR_PLANE, 0);
    const uint32_t black = 0xFF000000;
    // Only depth is cleared: the picture behind stays visible, but cannot hide parts of the model.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, &black);
    // Pushes a null haze, so the scene's haze is not in force while the model is drawn.
    GrDevicePushHaze(nullptr);
    if (m_light)
        GrLightEnable(m_light);
    TArray<HandleRec*> drawList;
    ModelPushView();
    // The unit vector from EYE to TARGET: (0, -250, 35) divided by its length, the root of 250² +
    // 35², or 252.44.
    const float ray[3] = {0, -250 / 252.44f, 35 / 252.44f};
    ModelSetView(EYE, ray);
    ModelDraw(m_model, seconds, &drawList, 0);
    ModelPopView();
    GrModelsSetFrustum(drawList.Count(), drawList.Ptr());
    GrDeviceRenderModels(nullptr, drawList.Count(), drawList.Ptr(), 0);
    if (m_light)
        GrLightDisable(m_light);
    GrDevicePopHaze(nullptr);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// Centres both texts and keeps them clear of the cinematic bars, with y growing upwards. For a
// height of 600, an upper bar of 50 and notes 40 high, y is 600 - 50 - 70 - 40 = 440, so the notes
// end at 480, 70 below the bar.
bool Display::OnLayout(const FrameLayoutMsg* msg) {
    float bars[4] = {};
    GmCinematicGetBarInsets(bars); // left, lower, right, upper
    const float width = msg->clientWidth, height = msg->clientHeight;
    if (const uint32_t notes = Child(GM_QUEST_COMPLETE_NOTES)) {
        const FramePoint size = FrameMeasure(notes, {width, height});
        FrameSetRect(notes, {(width - size.x) / 2, height - bars[3] - NOTES_BELOW_TOP - size.y},
                     size);
    }
    if (const uint32_t rewards = Child(GM_QUEST_COMPLETE_REWARDS)) {
        const FramePoint size = FrameMeasure(rewards, {width, height});
        // Measured from the lower bar's edge upwards, so longer rewards grow towards the middle of
        // the screen.
        FrameSetRect(rewards, {(width - size.x) / 2, bars[1] + REWARDS_ABOVE_BOTTOM}, size);
    }
    return true;
}

bool Display::OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
    if (hdr->msgId == FRAME_MSG_TIMER) {
        // OnTimer can destroy the frame and this object with it. The id is therefore copied first,
        // no member is touched afterwards, and true reports that the frame is gone.
        const uint32_t frame = m_frameId;
        OnTimer(static_cast<const FrameMsgTimer*>(arg)->code);
        return !FrameIsValid(frame);
    }
    if (hdr->msgId == FRAME_MSG_RENDER) {
        Draw(arg ? static_cast<const FrameRenderMsg*>(arg)->elapsed : 0);
        return false;
    }
    GmQuestCompletion completion;
    // Any other message reaches this point too; the reader refuses ids outside its five, so they
    // pass by without effect.
    if (GmQuestCompleteRead(hdr->msgId, arg, &completion))
        OnEvent(completion);
    return false;
}

} // namespace

// Brings the five events into one form. It returns false and leaves out untouched for another id
// or a null record; otherwise out is reset first, so fields that an event does not carry keep
// their defaults.
bool GmQuestCompleteRead(uint32_t event, const void* record, GmQuestCompletion* out) {
    if (event < EVENT_QUEST || event >= EVENT_QUEST + QUEST_COMPLETE_EVENTS || !record)
        return false;
    *out = {};
    out->event = event;
    switch (event) {
    case EVENT_MEDAL: {
        const auto* r = static_cast<const CharCliRewardListEvent*>(record);
        // The pointer is passed on as it is, so the completion must be used while the record is
        // still valid; OnEvent copies the text.
        out->notes = r->text;
        for (uint32_t i = 0; r->rewards && i < r->count; ++i)
            out->rewards.push_back(
                {r->rewards[i].kind, r->rewards[i].a, r->rewards[i].b, r->rewards[i].c});
        out->medal = r->value;
        break;
    }
    case EVENT_MISSION: {
        const auto* r = static_cast<const CharCliMissionCompletionEvent*>(record);
        AddWords(&out->rewards, r->count, r->entries);
        // The record's second word holds the flags from before and its first the new ones;
        // swapping them would pick the wrong sequence.
        out->had = r->second;
        out->gained = r->first;
        break;
    }
    case EVENT_LOCATION: {
        const auto* r = static_cast<const CharCliLocationTagEvent*>(record);
        AddWords(&out->rewards, r->count, r->entry);
        break;
    }
    // EVENT_QUEST and EVENT_QUEST_ALT share this record.
    default: {
        const auto* r = static_cast<const CharCliRewardEvent*>(record);
        AddWords(&out->rewards, r->count, r->entries);
        break;
    }
    }
    return true;
}

// Picks the model file and sequence from the event, the party flag and word 1 of the mission's
// data. False means no model and leaves out untouched; the texts and posts go ahead all the same.
bool GmQuestCompleteChooseModel(const GmQuestCompletion& completion, GmQuestCompleteModel* out) {
    const bool alt = PartyCliTestFlag4();
    const uint32_t column = MissionColumn(1);
    switch (completion.event) {
    case EVENT_QUEST:
        *out = {301094, SEQ_QUEST};
        return true;
    case EVENT_QUEST_ALT:
        *out = {301107, SEQ_QUEST};
        return true;
    case EVENT_LOCATION:
        *out = {293044, SEQ_LOCATION};
        return true;
    case EVENT_MEDAL: {
        if (completion.medal == 0 || completion.medal >= GM_QUEST_COMPLETE_MEDALS) {
            LogMsgA(2, "Mission completion with medal %u: no model.", completion.medal);
            return false;
        }
        // Checked even when the party flag is set, although the file then no longer depends on the
        // mission's kind.
        if (column != 2 && column != 4 && column != 5) {
            LogMsgA(2, "Mission completion in a mission of kind %u: no model.", column);
            return false;
        }
        // The party flag changes the sequence for medal 1 only; medals 2 and 3 keep theirs but
        // play from the other file.
        const uint32_t sequence =
            alt && completion.medal == 1 ? SEQ_PRIMARY : SEQ_MEDAL[completion.medal];
        *out = {alt ? 293044u : column == 2 ? 175190u : 229493u, sequence};
        return true;
    }
    case EVENT_MISSION: {
        const uint32_t both = GM_QUEST_COMPLETE_PRIMARY | GM_QUEST_COMPLETE_SECONDARY;
        if (!(completion.gained & both)) {
            LogMsgA(2, "Mission completion gaining no flag: no model.");
            return false;
        }
        if (column > 1) {
            LogMsgA(2, "Mission completion in a mission of kind %u: no model.", column);
            return false;
        }
        if (alt) {
            // With the party flag the total counts, old and new together: holding the secondary
            // flag and now gaining the primary plays SEQ_BOTH.
            const uint32_t flags = (completion.had | completion.gained) & both;
            *out = {293044, flags == both                        ? SEQ_BOTH
                            : flags == GM_QUEST_COMPLETE_PRIMARY ? SEQ_PRIMARY
                                                                 : SEQ_SECONDARY};
            return true;
        }
        uint32_t sequence;
        // Without the party flag only the new flag is celebrated, and the one held before selects
        // the variant: gaining primary while holding secondary plays SEQ_PRIMARY_AFTER. Gaining
        // both at once with neither held takes this branch and plays SEQ_PRIMARY.
        if (completion.gained & GM_QUEST_COMPLETE_PRIMARY)
            sequence =
                completion.had & GM_QUEST_COMPLETE_SECONDARY ? SEQ_PRIMARY_AFTER : SEQ_PRIMARY;
        else
            sequence =
                completion.had & GM_QUEST_COMPLETE_PRIMARY ? SEQ_SECONDARY_AFTER : SEQ_SECONDARY;
        *out = {9179, sequence};
        return true;
    }
    default:
        return false;
    }
}

// Builds the text for the screen: nothing for no rewards, one sentence for a lone simple reward,
// otherwise a heading with one line for each medal. Of two rewards, one with an unknown medal, the
// heading and one line remain.
std::u16string GmQuestCompleteRewardsText(const std::vector<GmQuestCompleteReward>& rewards) {
    if (rewards.empty())
        return {};
    if (IsSimple(rewards))
        return SimpleText(rewards[0]);
    // Medal rewards; a simple reward among them is the server's error and is left out.
    std::u16string text = TextEncode(TEXT_MEDALS);
    bool any = false;
    for (const GmQuestCompleteReward& r : rewards) {
        std::u16string name;
        if (r.kind == GM_QUEST_COMPLETE_SIMPLE) {
            LogMsgA(2, "A simple completion reward among %zu: left out.", rewards.size());
            continue;
        }
        if (!MedalName(r.kind, &name))
            continue;
        text += TextEncode(TEXT_BREAK);
        text += TextEncodeParams(TEXT_MEDAL_LINE, TEXT_PARAM_NUM1, r.a, TEXT_PARAM_NUM1 + 1, r.b,
                                 TEXT_PARAM_NUM1 + 2, r.c, TEXT_PARAM_CODED1, name.c_str(), 0);
        any = true;
    }
    // If every reward was left out, the heading is dropped too, and ShowText then shows nothing.
    return any ? text : std::u16string();
}

// Gives the channel lines: one for a lone simple reward, otherwise one for each medal, naming the
// mission. Unlike the shown text there is no heading, so each line must be complete in itself.
std::vector<std::u16string>
GmQuestCompleteRewardPosts(const std::vector<GmQuestCompleteReward>& rewards) {
    if (IsSimple(rewards))
        return {SimpleText(rewards[0])};
    std::vector<std::u16string> posts;
    const uint32_t missionName = MissionColumn(CONST_MISSION_WORD_NAME);
    // A mission without a name, or an id outside the table, gives text 3, so the mission parameter
    // is always filled.
    const std::u16string mission = TextEncode(missionName ? missionName : QUEST_COMPLETE_TEXT_NONE);
    for (const GmQuestCompleteReward& r : rewards) {
        std::u16string name;
        // A simple reward is skipped without a log entry here; GmQuestCompleteRewardsText, which
        // OnEvent calls first, has already logged it.
        if (r.kind == GM_QUEST_COMPLETE_SIMPLE || !MedalName(r.kind, &name))
            continue;
        posts.push_back(TextEncodeParams(TEXT_MEDAL_POST, TEXT_PARAM_NUM1, r.a, TEXT_PARAM_NUM1 + 1,
                                         r.b, TEXT_PARAM_NUM1 + 2, r.c, TEXT_PARAM_CODED1,
                                         name.c_str(), TEXT_PARAM_CODED1 + 1, mission.c_str(), 0));
    }
    return posts;
}

// The template ties each frame to its Display and passes the messages on to the methods above.
uint32_t GmQuestCompleteProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Display>(hdr, arg, out);
}
