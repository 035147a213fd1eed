/*
 * Sends the doll the messages its parents and the frame system would send, and checks what it did.
 * For most cases a table of fake operations replaces composites, models and the scene; it writes
 * each interesting call as a short text into one shared record, and the tests compare that text
 * and the doll's snapshot with what they expect. Handles are numbered in the order they are made,
 * so names such as C1 or M2 also pin the order of creation. The fake state must be reset before a
 * doll is made and the table must stay in place until the doll is destroyed. A last fixture runs
 * the real composites on the demo archive.
 */
#include "hv/ui/game/doll/gmdoll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constchar.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmdoll_test {

namespace {

// Ten degrees in radians. It is both the lower bound of a fitted field of view and the field of
// view of a narrowed doll.
constexpr float FIT_MIN = 0.17453294f;
constexpr uint32_t DOLL_CODE = 5;

// The model the fake composites make: loaded and posed unless a test says otherwise.
struct FakeModel {
    // There is a single FakeModel behind every fake handle, so changing a field changes the
    // answers for all models at once, including those already shown.
    bool loaded = true;
    bool posed = true;
    // While false, the doll has to frame a view from the attach points; when true, the centre is
    // expected to win over an attach point.
    bool hasCenter = false;
    float center[3] = {0, 0, 0};
    float radius = 0;
    // Key to a pair of flat lists, positions and directions, three floats per point.
    std::map<uint32_t, std::pair<std::vector<float>, std::vector<float>>> points;
    // Up is towards negative z, so the default figure runs from 0 at the feet to -70 at the head.
    float top = -70;
    float bottom = 0;
    float scale = 1;
};

// The state behind the fake operations. Assigning a fresh Fake empties the record, restores the
// model's defaults and restarts the handle numbers, which is why expectations can name handles
// literally.
struct Fake {
    std::vector<std::string> calls;
    FakeModel model;
    // Nonzero means the composite took the new appearance; 0 makes the doll throw it away and
    // create another.
    int appearanceAnswer = 1;
    std::set<uint32_t> invalid;
    // Starts at 1 so that the first handle is 0x100 and cannot be mistaken for null.
    uintptr_t next = 1;
    std::map<HandleRec*, std::string> names;
    bool materialMode = false;
    bool drawSkipped = false;
    bool noModel = false; // a composite whose model did not load
};

// The operations are plain function pointers and their lambdas cannot capture anything, so the
// state has to be reachable through a function.
Fake& F() {
    static Fake s_fake;
    return s_fake;
}

// Makes an address that is used purely as an identity and must not be dereferenced. Steps of 0x100
// leave room for the derived handle at address + 1 that modelDraw adds. With next at 1 and kind
// 'C' the handle is 0x100 and its name C1.
HandleRec* FakeHandle(char kind) {
    HandleRec* handle = reinterpret_cast<HandleRec*>(F().next++ * 0x100);
    F().names[handle] = kind + std::to_string(F().next - 1);
    return handle;
}

// The name of a handle for the record. A handle the fake did not make, such as the backdrop's,
// reads "real", so tests can recognise it without knowing its address.
std::string N(HandleRec* handle) {
    auto it = F().names.find(handle);
    return it == F().names.end() ? (handle ? "real" : "null") : it->second;
}

void Call(const std::string& call) {
    F().calls.push_back(call);
}

std::string Hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%x", value);
    return text;
}

// The recording operations. Queries such as modelIsLoaded leave no trace, since the doll may ask
// them at will; calls that change something are recorded with their arguments.
const GmDollOps FAKE_OPS = {
    .compositeCreate =
        [](uint32_t kind, uint32_t half, uint32_t word, HandleRec** model) {
            // The composite takes its number before the model, hence the pair C1,M2 from a fresh
            // Fake.
            HandleRec* composite = FakeHandle('C');
            *model = FakeHandle('M');
            Call("create(" + std::to_string(kind) + "," + std::to_string(half) + "," + Hex(word) +
                 ")->" + N(composite) + "," + N(*model));
            return composite;
        },
    .compositeSetAppearance =
        [](HandleRec* c, uint32_t word) {
            Call("appearance(" + N(c) + "," + Hex(word) + ")");
            return F().appearanceAnswer;
        },
    .compositeSetPartMasks =
        [](HandleRec* c, uint16_t a, uint16_t b, uint16_t d, uint16_t e) {
            Call("masks(" + N(c) + "," + Hex(a) + "," + Hex(b) + "," + Hex(d) + "," + Hex(e) + ")");
        },
    .compositeSetEmblem =
        [](HandleRec* c, const uint32_t* emblem, uint32_t team) {
            // Only the first word of the emblem record is written, enough to tell one emblem from
            // another.
            Call("emblem(" + N(c) + "," + std::to_string(emblem[0]) + "," + std::to_string(team) +
                 ")");
        },
    .compositeSetTeamColor =
        [](HandleRec* c, uint32_t team) {
            Call("team(" + N(c) + "," + std::to_string(team) + ")");
        },
    .compositeClearEmblem = [](HandleRec* c) { Call("noEmblem(" + N(c) + ")"); },
    .compositeAddComponent =
        [](HandleRec* c, uint32_t id, uint16_t dye, uint8_t mode) {
            Call("component(" + N(c) + "," + std::to_string(id) + "," + std::to_string(dye) + "," +
                 std::to_string(mode) + ")");
        },
    .compositeGetModel =
        [](HandleRec* c) {
            // noModel acts here alone; compositeCreate still hands out a model, so a test can fail
            // a foreign composite's model without touching the doll's own.
            HandleRec* model = F().noModel ? nullptr : FakeHandle('M');
            Call("model(" + N(c) + ")->" + N(model));
            return model;
        },
    .setSlot =
        [](HandleRec* c, HandleRec* m, const uint32_t* items, const uint32_t*, uint32_t slot,
           uint32_t flags) {
            // The whole item array is written, not just the slot being laid, so that the record
            // also shows which items the doll withheld. Dyes are ignored.
            std::string list;
            for (uint32_t i = 0; i < DOLL_SLOTS; ++i)
                list += (i ? "." : "") + std::to_string(items[i]);
            Call("slot(" + N(c) + "," + N(m) + "," + std::to_string(slot) + "," +
                 std::to_string(flags) + "," + list + ")");
        },
    .itemValidate = [](uint32_t item) { return F().invalid.count(item) ? 0 : 1; },
    .duplicate =
        [](HandleRec* h) {
            // The copy keeps the kind letter and gets a number of its own: a copy of C1 may be C3.
            // The record can therefore tell whether the doll works on the original or on its
            // duplicate.
            HandleRec* copy = FakeHandle(N(h)[0]);
            Call("dup(" + N(h) + ")->" + N(copy));
            return copy;
        },
    .close = [](HandleRec* h) { Call("close(" + N(h) + ")"); },
    .modelIsLoaded = [](HandleRec*) { return F().model.loaded; },
    .modelIsPosed = [](HandleRec*) { return F().model.posed; },
    .modelGetCenterPoint =
        [](HandleRec*, float position[3], float* radius) {
            std::copy(F().model.center, F().model.center + 3, position);
            *radius = F().model.radius;
            return F().model.hasCenter;
        },
    .modelGetAttachPoints =
        [](HandleRec*, uint32_t key, std::vector<float>* positions,
           std::vector<float>* directions) {
            // An unknown key leaves both vectors as they came, which stands for a model without
            // that attach point.
            auto it = F().model.points.find(key);
            if (it != F().model.points.end())
                *positions = it->second.first, *directions = it->second.second;
        },
    .modelGetBoundingCylinder =
        [](HandleRec*, uint32_t index, float* radius, float* top, float* bottom) {
            Call("cylinder(" + std::to_string(index) + ")");
            *radius = 10, *top = F().model.top, *bottom = F().model.bottom;
        },
    .modelGetScale = [](HandleRec*) { return F().model.scale; },
    .modelSetScale = [](HandleRec* m,
                        float scale) { Call("scale(" + N(m) + "," + std::to_string(scale) + ")"); },
    .modelSetOpacity =
        [](HandleRec* m, uint32_t opacity) {
            Call("opacity(" + N(m) + "," + std::to_string(opacity) + ")");
        },
    .modelDraw =
        [](HandleRec* m, float seconds, TArray<HandleRec*>* list, uint32_t flags) {
            char text[64];
            snprintf(text, sizeof text, "draw(%s,%.2f,%u)", N(m).c_str(), seconds, flags);
            Call(text);
            // A draw with a list adds two entries, the model and a second handle named with a
            // plus. One doll thus counts as 2 in prepare and shows as "M2 M2+" in render, which
            // proves that the complete list is passed on and not just the first entry.
            if (list) {
                *list->Grow(1) = m;
                *list->Grow(1) = reinterpret_cast<HandleRec*>(reinterpret_cast<uintptr_t>(m) + 1);
                F().names[reinterpret_cast<HandleRec*>(reinterpret_cast<uintptr_t>(m) + 1)] =
                    N(m) + "+";
            }
        },
    .materialMode = [] { return F().materialMode; },
    .prepare =
        [](uint32_t count, HandleRec* const*, HandleRec* zone) {
            Call("prepare(" + std::to_string(count) + (zone ? ",zone)" : ")"));
        },
    .clearDepth = [] { Call("clearDepth"); },
    .render =
        [](uint32_t count, HandleRec* const* models) {
            std::string list;
            for (uint32_t i = 0; i < count; ++i)
                list += (i ? " " : "") + N(models[i]);
            Call("render(" + list + ")");
        },
};

// Packs a plain number into the pointer argument, for messages whose value is the argument itself.
const void* V(uintptr_t value) {
    return reinterpret_cast<const void*>(value);
}

// A doll under a fresh parent with the fake operations installed. Tests use at most one doll at a
// time through m_doll.
class Doll : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        // Must come before a doll exists: the handle numbers start again at 1 and would otherwise
        // collide with those a living doll holds.
        F() = Fake();
        GmDollSetOpsForTest(&FAKE_OPS);
        m_parent = MakeParent();
    }
    void TearDown() override {
        // A test may have destroyed its doll already, so the frame is checked first.
        if (m_doll && FrameIsValid(m_doll))
            FrameDestroy(m_doll);
        // The real operations return after the doll is gone, because destroying it closes its
        // handles through the table and the real close must not be given made-up addresses.
        GmDollSetOpsForTest(nullptr);
        GmViewTest::TearDown();
    }
    // Replaces m_doll without destroying the frame it named; a test that makes several dolls
    // destroys the former one first.
    uint32_t MakeDoll(uint32_t styles = 0) {
        m_doll = FrameCreate(m_parent, styles, DOLL_CODE, GmDollProc, 0, nullptr);
        return m_doll;
    }
    void Send(uint32_t msg, const void* arg) { FrameSendMsg(m_doll, msg, arg, nullptr); }
    // Returns the calls since the last Take and empties the record, so each expectation covers
    // just the messages sent in between. The clear is needed because a moved-from vector has no
    // guaranteed content.
    std::vector<std::string> Take() {
        std::vector<std::string> calls = std::move(F().calls);
        F().calls.clear();
        return calls;
    }
    GmDollSnapshot Snap() {
        GmDollSnapshot snap;
        EXPECT_TRUE(GmDollSnapshotOf(m_doll, &snap));
        return snap;
    }
    // One frame in which the given seconds passed, with the whole 0..1 rectangle as the view.
    void Render(float seconds) {
        FrameRenderMsg msg = {seconds, {0, 0, 1, 1}};
        IFrameSend(m_doll, FRAME_MSG_RENDER, &msg, nullptr);
    }
    void Input(int32_t rotation, int32_t view) {
        const GmDollInputMsg input = {rotation, 0, view};
        Send(DOLL_MSG_INPUT, &input);
    }
    void View(int32_t view, int32_t immediate) {
        const GmDollViewMsg msg = {view, immediate};
        Send(DOLL_MSG_VIEW, &msg);
    }
    uint32_t m_parent = 0;
    uint32_t m_doll = 0;
};

// The calls that laying all slots produces: slots 0 to 8 with flags 0, then slot 0 once more with
// flag 2. Both the doll's own composite and a foreign one go through this sequence. It fits a doll
// with no empty-slot flags, as those would add further bits.
std::vector<std::string> SlotCalls(const std::string& composite, const std::string& model,
                                   const std::string& items) {
    std::vector<std::string> calls;
    for (int slot = 0; slot < 9; ++slot)
        calls.push_back("slot(" + composite + "," + model + "," + std::to_string(slot) + ",0," +
                        items + ")");
    calls.push_back("slot(" + composite + "," + model + ",0,2," + items + ")");
    return calls;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Doll, TheOwnCompositeIsMadeByTheFirstMessageThatNeedsIt) {
    const uint32_t word = CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, 2);
    struct Case {
        uint32_t styles;
        const char* kind;
    } cases[] = {
        {0, "6,0"},
        {0x2000, "6,1"},
        {0x10000, "7,0"},
    };
    for (const Case& c : cases) {
        // Restarts the numbering so that each case can expect C1, M2 and C3.
        F() = Fake();
        MakeDoll(c.styles);
        EXPECT_EQ(Take(), std::vector<std::string>{}) << "nothing is made at create";
        Send(DOLL_MSG_APPEARANCE, V(word));
        // The order matters: the own composite gets its emblem state first, then a duplicate is
        // made to be shown, and the slots are laid on that duplicate with the model. The
        // appearance call comes last, from the message itself, although the composite was already
        // created with the same word.
        const std::string made = std::string("create(") + c.kind + "," + Hex(word) + ")->C1,M2";
        EXPECT_EQ(Take(), Join(Join({made, "noEmblem(C1)", "dup(C1)->C3"},
                                    SlotCalls("C3", "M2", "0.0.0.0.0.0.0.0.0")),
                               {"appearance(C1," + Hex(word) + ")"}));
        FrameDestroy(m_doll);
        // The shown duplicate, the own composite and the model are three separate handles, and
        // each is closed exactly once.
        EXPECT_EQ(Take(), (std::vector<std::string>{"close(C3)", "close(C1)", "close(M2)"}));
    }
    // Without a word the default appearance dresses it.
    F() = Fake();
    MakeDoll();
    // The record holds the colour mode before the dye while the operation takes the dye first, so
    // {120, 2, 7} is expected as "120,7,2".
    const GmDollComponentMsg component = {120, 2, 7};
    Send(DOLL_MSG_COMPONENT, &component);
    const std::vector<std::string> calls = Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "create(6,0," + Hex(CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, 1)) +
                            ")->C1,M2");
    EXPECT_EQ(calls.back(), "component(C1,120,7,2)");
    // 3803 is the first id past the limit, so this checks the boundary itself.
    const GmDollComponentMsg tooHigh = {3803, 2, 7};
    Send(DOLL_MSG_COMPONENT, &tooHigh);
    EXPECT_EQ(Take(), std::vector<std::string>{});
}

TEST_F(Doll, AnAppearanceTheCompositeCannotTakeRemakesIt) {
    MakeDoll();
    Send(DOLL_MSG_APPEARANCE, V(0x10));
    Take();
    // From here the fake refuses appearances. The doll tries the existing composite first, then
    // closes all three handles before it creates the replacement with the new word, so numbering
    // continues at C4.
    F().appearanceAnswer = 0;
    Send(DOLL_MSG_APPEARANCE, V(0x20));
    const std::vector<std::string> calls = Take();
    // The slice below takes the first five calls, so a shorter record has to stop the test here.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
              (std::vector<std::string>{"appearance(C1,20)", "close(C3)", "close(C1)", "close(M2)",
                                        "create(6,0,20)->C4,M5"}));
    EXPECT_EQ(Snap().appearance, 0x20u);
}

// Snapping means that the current camera jumps to the target instead of easing towards it. The
// zero-second draw with flag 4 serves as the sign of it: it must appear when the height alone
// changes and must be missing when the profession changes too.
TEST_F(Doll, OnlyAHeightChangeSnapsTheCameraToTheFollowedView) {
    MakeDoll();
    const uint32_t height = CharCliAppearancePack(CHAR_APPEARANCE_HEIGHT, 3);
    const uint32_t profession = CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, 2);
    Send(DOLL_MSG_APPEARANCE, V(profession));
    F().model.points[39456] = {{1, 2, -50}, {0, 1, 0}};
    // Selects view 11 for following; the View call below, not being immediate, then moves just the
    // zoom target.
    Input(1, 11);
    View(11, 0); // the selected view: zoom target 1, camera still at the start
    EXPECT_FLOAT_EQ(Snap().camera[0][2], -34);
    Take();
    Send(DOLL_MSG_APPEARANCE, V(profession | height));
    const std::vector<std::string> calls = Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "draw(M2,0.00,4)"), calls.end());
    GmDollSnapshot snap = Snap();
    // Followed at the current zoom (0): the whole figure from the base point.
    EXPECT_FLOAT_EQ(snap.camera[0][2], snap.camera[1][2]);
    EXPECT_FLOAT_EQ(snap.camera[0][2], -40.12f);
    // 52 degrees in radians, the field of view of the whole figure.
    EXPECT_FLOAT_EQ(snap.fov[0], 0.9075713f);
    // A profession change with it does not snap.
    Take();
    // This word carries a new profession and no height, so both fields differ from the word
    // before.
    Send(DOLL_MSG_APPEARANCE, V(CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, 4)));
    for (const std::string& call : Take())
        EXPECT_NE(call, "draw(M2,0.00,4)");
}

// A composite handed in belongs to its giver: the doll duplicates X1 and later closes the
// duplicate X2, while X1 is left alone. Of the nine items stored, just slots 0 and 1 reach it; the
// others are passed as 0.
TEST_F(Doll, AForeignCompositeGetsOnlyTheWeaponsAndTakingItAwayBringsTheOwnBack) {
    MakeDoll();
    for (int slot = 0; slot < 9; ++slot) {
        // Item 100 + slot makes each position in the recorded item list recognisable.
        const GmDollSlotMsg msg = {uint32_t(100 + slot), slot, 0};
        Send(DOLL_MSG_SLOT, &msg); // stored: nothing is shown yet
    }
    EXPECT_EQ(Take(), std::vector<std::string>{});
    HandleRec* theirs = FakeHandle('X');
    const GmDollCompositeMsg record = {theirs};
    Send(DOLL_MSG_COMPOSITE, &record);
    EXPECT_EQ(Take(), Join({"dup(X1)->X2", "model(X2)->M3"},
                           SlotCalls("X2", "M3", "100.101.0.0.0.0.0.0.0")));
    EXPECT_TRUE(Snap().foreign);
    // Own-composite messages are stored but touch nothing while it is shown.
    const uint32_t emblem[DOLL_EMBLEM_WORDS] = {9};
    Send(DOLL_MSG_APPEARANCE, V(0x77));
    Send(DOLL_MSG_HIDDEN_PARTS, V(0xF0));
    Send(DOLL_MSG_EMBLEM, emblem);
    Send(DOLL_MSG_TEAM_COLOR, V(4));
    const GmDollComponentMsg component = {5, 0, 0};
    Send(DOLL_MSG_COMPONENT, &component);
    EXPECT_EQ(Take(), std::vector<std::string>{});
    // Taken away: the own composite comes back with everything stored.
    Send(DOLL_MSG_COMPOSITE, nullptr);
    // The stored word goes into the create call and the emblem is set together with team colour 4.
    // The hidden mask 0xF0 becomes its complement 0xff0f for the set masks, with ffff as the clear
    // masks. The component sent meanwhile does not come back, and slots 2 to 8 now get their items
    // too.
    EXPECT_EQ(Take(), Join({"close(X2)", "close(M3)", "create(6,0,77)->C4,M5", "emblem(C4,9,4)",
                            "masks(C4,ff0f,ffff,ff0f,ffff)", "dup(C4)->C6"},
                           SlotCalls("C6", "M5", "100.101.102.103.104.105.106.107.108")));
    // Null while the own composite is shown leaves the doll empty until a message needs it.
    Send(DOLL_MSG_COMPOSITE, nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{"close(C6)", "close(C4)", "close(M5)"}));
    // Null thus has two results: it returns from a foreign composite to the own one, but with the
    // own one shown it releases everything.
    GmDollSnapshot snap = Snap();
    EXPECT_FALSE(snap.shown || snap.own || snap.model);
    Render(0.1f);
    EXPECT_EQ(Take(), std::vector<std::string>{}) << "an empty doll draws nothing";
    Send(DOLL_MSG_TEAM_COLOR, V(5));
    const std::vector<std::string> calls = Take();
    ASSERT_FALSE(calls.empty());
    // The appearance word outlives the composite: 77 is used again without having been sent anew.
    EXPECT_EQ(calls[0], "create(6,0,77)->C7,M8");
}

// A composite handed in whose model did not load (a hero unlock names the server's files): the
// doll shows it empty, keeps the slots it is sent and dresses the own composite with them later.
TEST_F(Doll, AForeignCompositeWithoutAModelShowsNothingAndKeepsItsSlots) {
    MakeDoll();
    // Set before the composite is handed over, because the doll asks for the model at that moment.
    F().noModel = true;
    const GmDollCompositeMsg record = {FakeHandle('X')};
    Send(DOLL_MSG_COMPOSITE, &record);
    EXPECT_EQ(Take(), (std::vector<std::string>{"dup(X1)->X2", "model(X2)->null"}));
    const GmDollSlotMsg slot = {100, 0, 0};
    Send(DOLL_MSG_SLOT, &slot);
    const GmDollFlagsMsg flags = {0, DOLL_FLAG_EMPTY_SLOT4};
    Send(DOLL_MSG_FLAGS, &flags);
    Render(0.1f);
    // Without a model the slot and flag messages are stored and cause no call at all.
    EXPECT_EQ(Take(), std::vector<std::string>{}) << "no slot laid, nothing drawn";
    EXPECT_TRUE(Snap().foreign);
    F().noModel = false;
    Send(DOLL_MSG_COMPOSITE, nullptr);
    const std::vector<std::string> calls = Take();
    ASSERT_FALSE(calls.empty());
    // The flags of the last call are 3: 2 from the closing call of a full laying plus 1 from the
    // empty-slot-4 flag that was set while the foreign composite was shown.
    EXPECT_EQ(calls.back(), "slot(C5,M4,0,3,100.0.0.0.0.0.0.0.0)");
}

TEST_F(Doll, SlotsFollowTheFlagsDropGoneItemsAndStyleNoSlotsIgnoresThem) {
    MakeDoll();
    Send(DOLL_MSG_APPEARANCE, V(1));
    Take();
    // Item 55 in slot 4 with dye 3. With a composite present, a slot message lays that one slot
    // and skips the full sequence.
    const GmDollSlotMsg helm = {55, 4, 3};
    Send(DOLL_MSG_SLOT, &helm);
    EXPECT_EQ(Take(), (std::vector<std::string>{"slot(C3,M2,4,0,0.0.0.0.55.0.0.0.0)"}));
    struct Case {
        uint32_t set;
        const char* call;
    } cases[] = {
        {DOLL_FLAG_EMPTY_SLOT4, "slot(C3,M2,4,1,0.0.0.0.55.0.0.0.0)"},
        {DOLL_FLAG_EMPTY_SLOT7, "slot(C3,M2,7,5,0.0.0.0.55.0.0.0.0)"},
        {DOLL_FLAG_EMPTY_SLOT8, "slot(C3,M2,8,13,0.0.0.0.55.0.0.0.0)"},
    };
    // The flags add up from case to case: 1 for slot 4, then 1 + 4 = 5 with slot 7, then 5 + 8 =
    // 13 with slot 8. Each change lays just the slot it concerns again, and item 55 stays in the
    // list although its slot is to look empty.
    for (const Case& c : cases) {
        const GmDollFlagsMsg flags = {0, c.set};
        Send(DOLL_MSG_FLAGS, &flags);
        EXPECT_EQ(Take(), std::vector<std::string>{c.call});
        Send(DOLL_MSG_FLAGS, &flags); // no change: nothing
        EXPECT_EQ(Take(), std::vector<std::string>{});
    }
    // Slot 9 is the first index past the array and has to be ignored.
    const GmDollSlotMsg outside = {1, 9, 0};
    Send(DOLL_MSG_SLOT, &outside);
    EXPECT_EQ(Take(), std::vector<std::string>{});
    // An item gone from the item client is dropped when all slots are laid again.
    F().invalid.insert(55);
    // A record with a null composite acts like a null argument: the doll is emptied, so the
    // appearance after it has to build the composite and lay every slot, which is where items are
    // validated.
    const GmDollCompositeMsg none = {nullptr};
    Send(DOLL_MSG_COMPOSITE, &none);
    Send(DOLL_MSG_APPEARANCE, V(1));
    EXPECT_EQ(Snap().slotItems[4], 0u);

    FrameDestroy(m_doll);
    MakeDoll(DOLL_STYLE_NO_SLOTS);
    Send(DOLL_MSG_APPEARANCE, V(1));
    Take();
    Send(DOLL_MSG_SLOT, &helm);
    EXPECT_EQ(Take(), std::vector<std::string>{});
    // With this style the item is not even stored, so it could not turn up later.
    EXPECT_EQ(Snap().slotItems[4], 0u);
}

TEST_F(Doll, NormalisedDollsAreScaledToAHeightOf72) {
    // Set before the appearance message, since the model is measured when the composite is made.
    // The height is 0 - (-90) = 90 and the scale 72 / 90 = 0.8.
    F().model.top = -90, F().model.bottom = 0;
    MakeDoll(DOLL_STYLE_NORMALISE);
    Send(DOLL_MSG_APPEARANCE, V(1));
    const std::vector<std::string> calls = Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "cylinder(0)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "scale(M2,0.800000)"), calls.end());
    // A narrowed foreign composite measures cylinder 1.
    const GmDollCompositeMsg record = {FakeHandle('X')};
    Send(DOLL_MSG_COMPOSITE_NARROW, &record);
    const std::vector<std::string> narrow = Take();
    EXPECT_NE(std::find(narrow.begin(), narrow.end(), "cylinder(1)"), narrow.end());
}

TEST_F(Doll, EmblemTeamColourAndTheNoEmblemFlag) {
    MakeDoll();
    Send(DOLL_MSG_APPEARANCE, V(1));
    Take();
    struct Step {
        uint32_t msg;
        uintptr_t value;
        std::vector<std::string> calls;
    };
    static const uint32_t emblem[DOLL_EMBLEM_WORDS] = {42, 1, 2, 3, 4, 5, 6};
    static const GmDollFlagsMsg noEmblem = {0, DOLL_FLAG_NO_EMBLEM};
    static const GmDollFlagsMsg emblemBack = {DOLL_FLAG_NO_EMBLEM, 0};
    // The steps build on each other. A repeated team colour does nothing; the emblem is set with
    // colour 3; while the flag hides it, colour 6 is stored silently and used once the flag is
    // cleared. Taking the emblem away leaves the plain team colour, and with colour 0 as well
    // nothing is left to show, so the emblem is cleared.
    const Step steps[] = {
        {DOLL_MSG_TEAM_COLOR, 3, {"team(C1,3)"}},
        {DOLL_MSG_TEAM_COLOR, 3, {}},
        {DOLL_MSG_EMBLEM, uintptr_t(emblem), {"emblem(C1,42,3)"}},
        {DOLL_MSG_FLAGS, uintptr_t(&noEmblem), {"noEmblem(C1)"}},
        {DOLL_MSG_TEAM_COLOR, 6, {}},
        {DOLL_MSG_FLAGS, uintptr_t(&emblemBack), {"emblem(C1,42,6)"}},
        {DOLL_MSG_EMBLEM, 0, {"team(C1,6)"}},
        {DOLL_MSG_TEAM_COLOR, 0, {"noEmblem(C1)"}},
    };
    for (const Step& step : steps) {
        Send(step.msg, V(step.value));
        EXPECT_EQ(Take(), step.calls) << step.msg << " " << step.value;
    }
}

TEST_F(Doll, PartMaskOpacityFreezeAndTheBackdropColour) {
    MakeDoll(DOLL_STYLE_BACKGROUND);
    // The complement is 0xF, cut to the 16 bits of the composite's masks. This message also
    // creates the composite, as it is the first that needs one.
    Send(DOLL_MSG_HIDDEN_PARTS, V(0xFFFFFFF0));
    std::vector<std::string> calls = Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "masks(C1,f,ffff,f,ffff)"), calls.end());
    Send(DOLL_MSG_HIDDEN_PARTS, V(0xFFFFFFF0));
    EXPECT_EQ(Take(), std::vector<std::string>{});
    const float half = 0.5f;
    Send(DOLL_MSG_OPACITY, &half);
    // 0.5 x 255 = 127.5, cut down to 127.
    EXPECT_EQ(Take(), std::vector<std::string>{"opacity(M2,127)"});
    const GmDollColorMsg color = {0x80102030, 0};
    Send(DOLL_MSG_BACKDROP_COLOR, &color);
    GmDollSnapshot snap = Snap();
    // A colour that is not immediate sets the target and leaves the current one to ease towards
    // it; the immediate one further down changes the current colour directly.
    EXPECT_EQ(snap.backdropColor[0][0], 0);
    EXPECT_EQ(snap.backdropColor[1][0], 0x10);
    EXPECT_EQ(snap.backdropColor[1][3], 0x80);
    const GmDollColorMsg now = {0xFF405060, 1};
    Send(DOLL_MSG_BACKDROP_COLOR, &now);
    snap = Snap();
    EXPECT_EQ(snap.backdropColor[0][2], 0x60);

    // Frozen for 1.5 s of render time, then the animation runs again.
    const float freeze = 1.5f;
    Send(DOLL_MSG_FREEZE, &freeze);
    Take();
    // The freeze is counted in whole frames. After the first second 0.5 s remain, the second frame
    // uses them up and is still drawn with 0 seconds, its other half second being dropped, and the
    // third advances by its full 1.00.
    Render(1.0f);
    Render(1.0f);
    Render(1.0f);
    std::vector<std::string> draws;
    for (const std::string& call : Take())
        if (call.rfind("draw(", 0) == 0)
            draws.push_back(call);
    EXPECT_EQ(draws,
              (std::vector<std::string>{"draw(M2,0.00,0)", "draw(M2,0.00,0)", "draw(M2,1.00,0)"}));
    // Every part hidden: nothing is drawn.
    Send(DOLL_MSG_HIDDEN_PARTS, V(DOLL_HIDE_ALL));
    Take();
    Render(0.1f);
    for (const std::string& call : Take())
        EXPECT_NE(call.rfind("draw(", 0), 0u) << call;
}

TEST_F(Doll, TheBackdropColourNeedsTheBackdropStyle) {
    MakeDoll();
    const GmDollColorMsg color = {0xFF000000, 1};
    // The failing statement runs in a child process, so the doll in this one survives for
    // TearDown. The pattern is a regular expression, hence the escaped brackets.
    EXPECT_DEATH(Send(DOLL_MSG_BACKDROP_COLOR, &color),
                 "FrameTestStyles\\(m_frame, DOLL_STYLE_BACKGROUND\\)");
}

// The figure: the whole at a 52-degree view from the start point.
TEST_F(Doll, ViewLookupCentrePointAttachPointsAndTheFit) {
    // Worked targets: z -60 minus the offset -9.5 gives -50.5, and without a point the origin
    // gives 9.5. The cylinder fit takes |140 + 40.1| x 0.7 = 126.07 against the eye distance 110.
    // The centre fit takes radius 20 x scale 2 = 40 against 110, about 0.70. Radius 0.5 would give
    // about 0.018 and is raised to ten degrees.
    struct Case {
        const char* what;
        bool hasCenter;
        int32_t view;
        std::vector<float> point; // the attach point of the view's key, none when empty
        float target[3];
        float fov;
    } cases[] = {
        // Row 2: key 39456, offset -9.5, 0.53.
        {"attach point", false, 2, {4, 5, -60}, {4, 5, -50.5f}, 0.53f},
        {"no attach point", false, 2, {}, {0, 0, 9.5f}, 0.53f},
        {"centre point", true, 2, {4, 5, -60}, {1, 2, -30}, 0.53f},
        // Row 3 fits: |-(top) x scale - z| x 0.7 = |70 x 2 - (-0.1)| ... with top -70.
        {"fit from the cylinder",
         false,
         3,
         {0, 0, -40},
         {0, 0, -40.1f},
         2 * std::atan2(std::fabs(70.0f * 2 - (-40.1f)) * 0.7f, 110.0f)},
        {"fit from the centre", true, 3, {}, {1, 2, -30}, 2 * std::atan2(2 * 20.0f, 110.0f)},
        {"fit at least 10 degrees", true, 3, {}, {1, 2, -30}, FIT_MIN},
    };
    for (const Case& c : cases) {
        F() = Fake();
        // A scale other than 1 shows where it enters the fit: it multiplies the radius and the
        // cylinder's top, while the centre position is used as it is.
        F().model.scale = 2;
        F().model.hasCenter = c.hasCenter;
        F().model.center[0] = 1, F().model.center[1] = 2, F().model.center[2] = -30;
        F().model.radius = std::string(c.what) == "fit at least 10 degrees" ? 0.5f : 20;
        if (!c.point.empty())
            F().model.points[GM_DOLL_VIEWS[c.view].key] = {c.point, {0, 1, 0}};
        MakeDoll();
        Send(DOLL_MSG_APPEARANCE, V(1));
        // Immediate, though the checks read the targets, which are set either way.
        View(c.view, 1);
        const GmDollSnapshot snap = Snap();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(snap.camera[1][i], c.target[i], 1e-4) << c.what << " " << i;
        EXPECT_NEAR(snap.fov[1], c.fov, 1e-5) << c.what;
        EXPECT_EQ(snap.applied, c.view) << c.what;
        FrameDestroy(m_doll);
    }
}

TEST_F(Doll, FaceViewsTurnTheCameraTheShortWayAndNarrowDollsUseTenDegrees) {
    // The heading that faces a point is the reverse of its direction. For direction {1, 0} that is
    // -pi; seen from 0.1 it lies 3.24 away, more than pi, so a full turn is added and the camera
    // goes to +pi.
    struct Case {
        float heading;
        float direction[2];
        float to;
    } cases[] = {
        {1.5707964f, {0, -1}, 1.5707964f},                           // already facing
        {0.1f, {1, 0}, 3.14159265f},                                 // from -pi moved by +2 pi
        {6.0f, {-1, 0.01f}, std::atan2(-0.01f, 1.0f) + 6.28318531f}, // moved by +2 pi
    };
    for (const Case& c : cases) {
        const float direction[3] = {c.direction[0], c.direction[1], 0};
        EXPECT_NEAR(GmDollFaceHeading(c.heading, direction), c.to, 1e-5) << c.heading;
    }
    // View 1 faces its point: heading current from, target to.
    F().model.points[36543] = {{0, 0, -60}, {1, 0, 0}};
    MakeDoll();
    Send(DOLL_MSG_APPEARANCE, V(1));
    // Not immediate, so the current heading stays at a quarter turn and only the target turns.
    // From there -pi would be 4.71 away, so the target is +pi.
    View(1, 0);
    GmDollSnapshot snap = Snap();
    EXPECT_NEAR(snap.heading[0], 1.5707964f, 1e-6);
    EXPECT_NEAR(snap.heading[1], 3.14159265f, 1e-5);
    EXPECT_NEAR(snap.camera[1][2], -60 + 13.5f, 1e-4);
    // Narrowed for good by message 75: every view has ten degrees.
    const GmDollCompositeMsg record = {FakeHandle('X')};
    Send(DOLL_MSG_COMPOSITE_NARROW, &record);
    // Goes back to the own composite through the ordinary message. The narrowing has to survive
    // this: view 2 would otherwise have 0.53.
    Send(DOLL_MSG_COMPOSITE, nullptr);
    Send(DOLL_MSG_APPEARANCE, V(1));
    View(2, 1);
    snap = Snap();
    EXPECT_TRUE(snap.narrow);
    EXPECT_NEAR(snap.fov[0], FIT_MIN, 1e-6);
}

TEST_F(Doll, ApplyingViewsZoomsInTogglesOutAndWaitsForTheModel) {
    F().model.points[39456] = {{0, 0, -50}, {0, 1, 0}};
    F().model.points[2393036] = {{0, 0, -20}, {0, 1, 0}};
    MakeDoll();
    Send(DOLL_MSG_APPEARANCE, V(1));
    // Selects view 4, which makes it the view that zooms in and the one view 6 falls back to for
    // its framing.
    Input(1, 4);
    struct Step {
        int32_t view;
        int32_t immediate;
        float zoomTarget;
        float zoomCurrent; // after the step
    } steps[] = {
        {4, 1, 1, 1}, // the selected view: fully in, at once
        {6, 1, 0, 0}, // view 6 more than 0.9 in: out
        {6, 1, 0, 0}, // at 0: stays
        {2, 0, 0, 0}, // another view: zoom 0
    };
    // The steps share one doll, and each starts from the zoom the last one left. The third shows
    // that view 6 does not zoom back in from 0.
    for (const Step& s : steps) {
        View(s.view, s.immediate);
        const GmDollSnapshot snap = Snap();
        EXPECT_FLOAT_EQ(snap.zoom[1], s.zoomTarget) << s.view;
        EXPECT_FLOAT_EQ(snap.zoom[0], s.zoomCurrent) << s.view;
    }
    // View 6 keeps the framing of the selected view.
    View(4, 1);
    const float camera = Snap().camera[1][2];
    View(6, 1);
    EXPECT_FLOAT_EQ(Snap().camera[1][2], camera);

    // A view asked for before the model loaded waits for the first render after it did.
    FrameDestroy(m_doll);
    // Reset after the old doll is destroyed, so that its closing calls do not land in the new
    // record. The model has to count as unloaded before the appearance makes it.
    F() = Fake();
    F().model.loaded = false;
    F().model.points[39456] = {{0, 0, -50}, {0, 1, 0}};
    MakeDoll();
    Send(DOLL_MSG_APPEARANCE, V(1));
    View(2, 1);
    GmDollSnapshot snap = Snap();
    // The request is kept as pending and the applied view stays none, so nothing is framed from a
    // model that has no points yet.
    EXPECT_EQ(snap.pending, 2);
    EXPECT_EQ(snap.applied, DOLL_VIEW_NONE);
    Render(0.016f);
    EXPECT_EQ(Snap().pending, 2) << "still loading";
    F().model.loaded = true;
    Render(0.016f);
    snap = Snap();
    EXPECT_EQ(snap.pending, DOLL_VIEW_NONE);
    EXPECT_EQ(snap.applied, 2);
    EXPECT_TRUE(snap.posed);
    // The current camera, not just the target, is in place: the request was immediate and kept
    // that through the wait. -50 - (-9.5) = -40.5.
    EXPECT_NEAR(snap.camera[0][2], -50 + 9.5f, 1e-4);
}

TEST_F(Doll, DragTurnsWheelAndVerticalDragZoomOnlyWithAView) {
    F().model.points[39456] = {{0, 0, -50}, {0, 1, 0}};
    MakeDoll();
    Send(DOLL_MSG_APPEARANCE, V(1));
    EXPECT_EQ(FrameLookup(m_doll)->mouseFlags, 0x15u);
    // Travel of 100 turns the heading back by 0.2, so 0.002 per unit. Current and target move
    // together, so nothing eases on after the drag.
    FrameMouseMsg drag = {5, 0, 100, 100, 0, 0, 0};
    IFrameSend(m_doll, FRAME_MSG_MOUSE_RELATIVE, &drag, nullptr);
    GmDollSnapshot snap = Snap();
    EXPECT_NEAR(snap.heading[0], 1.5707964f - 0.2f, 1e-5);
    EXPECT_NEAR(snap.heading[1], 1.5707964f - 0.2f, 1e-5);
    EXPECT_FLOAT_EQ(snap.zoom[0], 0) << "no view: no zoom";
    FrameMouseMsg wheel = {120, 0, 0, 0, 0, 0, 0};
    IFrameSend(m_doll, FRAME_MSG_MOUSE_WHEEL, &wheel, nullptr);
    EXPECT_FLOAT_EQ(Snap().zoom[0], 0);

    // Selecting a view is what enables the zoom; rotation is switched off in the same message.
    Input(0, 11);
    EXPECT_EQ(FrameLookup(m_doll)->mouseFlags, 0x33u);
    IFrameSend(m_doll, FRAME_MSG_MOUSE_WHEEL, &wheel, nullptr);
    snap = Snap();
    // 120 x 0.002 = 0.24, applied to the current zoom at once.
    EXPECT_FLOAT_EQ(snap.zoom[0], 0.24f);
    // Followed: between the whole figure and the view by the zoom.
    EXPECT_NEAR(snap.camera[0][2], -40.12f + (-50 - (-40.12f)) * 0.24f, 1e-4);
    EXPECT_NEAR(snap.fov[0], (0.22f - 0.9075713f) * 0.24f + 0.9075713f, 1e-5);
    drag = {5, 0, 10, 800, 0, 0, 0};
    IFrameSend(m_doll, FRAME_MSG_MOUSE_RELATIVE, &drag, nullptr);
    EXPECT_FLOAT_EQ(Snap().zoom[0], 1) << "clamped";
    // The drag record's flag 2 neither turns nor zooms.
    const float heading = Snap().heading[0];
    // A travel of -300 would lower the zoom from 1, and 50 would turn the heading, so both staying
    // put shows that the flag blocks the record.
    drag = {5, 0, 50, -300, 0, 0, 2};
    IFrameSend(m_doll, FRAME_MSG_MOUSE_RELATIVE, &drag, nullptr);
    EXPECT_FLOAT_EQ(Snap().heading[0], heading);
    EXPECT_FLOAT_EQ(Snap().zoom[0], 1);
}

TEST_F(Doll, MouseDownAndHoverReachTheParent) {
    MakeDoll();
    Input(0, DOLL_VIEW_NONE); // not turnable: the press is not captured
    FrameMouseMsg down = {0, 0, 5, 5, 1, 1, 0};
    IFrameSend(m_doll, FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    IFrameSend(m_doll, FRAME_MSG_HOVER, &down, nullptr);
    EXPECT_EQ(NotesOf(m_doll), (std::vector<uint32_t>{DOLL_NOTIFY_MOUSE_DOWN, DOLL_NOTIFY_HOVER}));
}

TEST_F(Doll, TheEyeLiesBetweenSevenDegreesAboveAndTheViewHeight) {
    const float target[3] = {1, 2, -30};
    // The eye is 110 away. At zoom 0 it sits 7 degrees above the target: 110 x cos 7 = 109.18
    // across and 110 x sin 7 = 13.41 up, towards negative z. At zoom 1 it is level, plus the full
    // camera offset. In between both positions are blended linearly, so at 0.5 the height is 13.41
    // / 2.
    struct Case {
        float heading;
        float zoom;
        float offset;
        float eye[3];
    } cases[] = {
        {0, 0, 0, {1 + 110 * 0.99254614f, 2, -30 - 13.405627f}},
        {0, 1, 0, {111, 2, -30}},
        {0, 1, -27.7f, {111, 2, -57.7f}},
        {1.5707964f, 0.5f, 0, {1, 2 + 110 * (0.99254614f + 1) / 2, -30 - 13.405627f / 2}},
    };
    for (const Case& c : cases) {
        float eye[3];
        GmDollEye(c.heading, target, c.zoom, c.offset, eye);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(eye[i], c.eye[i], 1e-3) << c.heading << " " << c.zoom << " " << i;
    }
}

TEST_F(Doll, LightsTurnFromTheViewDirection) {
    for (float heading : {0.0f, 1.0f, 4.0f}) {
        float direction[3];
        // This light shines straight along the view, from the eye to the target, which is the
        // reverse of the heading.
        GmDollLightDirection(heading, GM_DOLL_LIGHTS[1], direction);
        EXPECT_NEAR(direction[0], -std::cos(heading), 1e-5);
        EXPECT_NEAR(direction[1], -std::sin(heading), 1e-5);
        EXPECT_NEAR(direction[2], 0, 1e-6);
        GmDollLightDirection(heading, GM_DOLL_LIGHTS[0], direction);
        // Raised by the elevation turn, swung by the heading turn, still a unit vector.
        EXPECT_NEAR(std::asin(std::fabs(direction[2])), GM_DOLL_LIGHTS[0].elevationTurn, 1e-4);
        const float flat = std::atan2(direction[1], direction[0]);
        const float view = std::atan2(-std::sin(heading), -std::cos(heading));
        // Both angles come from atan2 and may lie on either side of the jump at pi, so the
        // difference is folded to the shorter way round before it is compared.
        float turn = std::fabs(flat - view);
        turn = std::min(turn, 6.2831853f - turn);
        EXPECT_NEAR(turn, GM_DOLL_LIGHTS[0].headingTurn, 1e-4);
        EXPECT_NEAR(direction[0] * direction[0] + direction[1] * direction[1] +
                        direction[2] * direction[2],
                    1, 1e-4);
    }
}

// The backdrop is demo art; the list the doll draws shows its passes.
TEST_F(Doll, TheBackdropGoesLastInOnePassOrFirstAloneWithMultiPass) {
    // The backdrop styles need the demo art; without it the test stops here.
    ASSERT_NO_FATAL_FAILURE(LoadDemoForms());
    struct Case {
        uint32_t styles;
        std::vector<std::string> passes;
    } cases[] = {
        {DOLL_STYLE_BACKGROUND, {"prepare(2,zone)", "clearDepth", "render(M2 M2+ real)"}},
        {DOLL_STYLE_BACKGROUND | DOLL_STYLE_MULTI_PASS,
         {"prepare(2,zone)", "clearDepth", "render(real)", "render(M2 M2+)"}},
        {DOLL_STYLE_MULTI_PASS, {"prepare(2,zone)", "clearDepth", "render(M2 M2+)"}},
        {0, {"prepare(2,zone)", "clearDepth", "render(M2 M2+)"}},
    };
    for (const Case& c : cases) {
        // Renumbers the handles so that M2 is the model in each case.
        F() = Fake();
        MakeDoll(c.styles);
        EXPECT_EQ(Snap().hasBackdrop, (c.styles & DOLL_STYLE_BACKGROUND) != 0);
        Send(DOLL_MSG_APPEARANCE, V(1));
        Take();
        Render(0.016f);
        // Draw calls are left out because the passes are the subject. In the expectations "real"
        // is the backdrop. It is not counted in prepare, which gets the doll's two entries alone,
        // and depth is cleared before the first render in all four cases.
        std::vector<std::string> passes;
        for (const std::string& call : Take())
            if (call.rfind("draw(", 0) != 0)
                passes.push_back(call);
        EXPECT_EQ(passes, c.passes) << c.styles;
        FrameDestroy(m_doll);
    }
}

TEST_F(Doll, ItCanBeAClassOfAnotherFrame) {
    // Held in a local variable, not in m_doll, so the test destroys this frame itself.
    const uint32_t frame = FrameCreate(m_parent, 0, 9, GmDollProc, 0, nullptr);
    EXPECT_TRUE(FrameTestStyles(frame, FRAME_STYLE_CLIP)) << "a doll gets the render callback";
    GmDollSnapshot snap;
    EXPECT_TRUE(GmDollSnapshotOf(frame, &snap));
    EXPECT_EQ(snap.selected, DOLL_VIEW_NONE);
    // The start state before a message arrives: heading a quarter turn, 52 degrees of view, target
    // at z -34 and no view selected.
    EXPECT_NEAR(snap.heading[0], 1.5707964f, 1e-7);
    EXPECT_NEAR(snap.fov[0], 0.9075713f, 1e-7);
    EXPECT_FLOAT_EQ(snap.camera[0][2], -34);
    uint32_t flags = 0;
    FrameProc base = nullptr;
    uint32_t styles = 0;
    uintptr_t param = 0;
    // The procedure answers through the pointers in this query, so it can be called directly with
    // a header that names no frame.
    const FrameBaseQueryMsg query = {0, &styles, 0, &base, &flags, &param};
    FrameMsgHdr hdr = {0, FRAME_MSG_BASE_QUERY, nullptr, 0, 0, 0};
    GmDollProc(&hdr, &query, nullptr);
    EXPECT_EQ(flags, DOLL_CLASS_FLAG);
    EXPECT_EQ(styles, FRAME_STYLE_CLIP);
    FrameDestroy(frame);
    // The snapshot must fail once the frame is gone instead of reading a released doll.
    EXPECT_FALSE(GmDollSnapshotOf(frame, &snap));
}

} // namespace

} // namespace gmdoll_test

namespace gmdoll_test {

namespace {

// The real composites of the demo archive: a doll dresses a character and draws it with its
// backdrop, frame after frame.
class DollOnTheDemoArchive : public gmtestkit::GmViewTest {
protected:
    // The archive is loaded before the composites start up. No operations are replaced here, so
    // the doll works with the real ones.
    void SetUp() override {
        GmViewTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadDemoForms());
        CompositeInitialize();
        m_parent = MakeParent();
    }
    void TearDown() override {
        // The doll goes before the composites are shut down, since it still holds handles to them.
        if (m_doll && FrameIsValid(m_doll))
            FrameDestroy(m_doll);
        CompositeShutdown();
        GmViewTest::TearDown();
    }
    uint32_t m_parent = 0;
    uint32_t m_doll = 0;
};

TEST_F(DollOnTheDemoArchive, ACharacterIsDressedAndDrawn) {
    m_doll = FrameCreate(m_parent, DOLL_STYLE_BACKGROUND, DOLL_CODE, GmDollProc, 0, nullptr);
    ASSERT_TRUE(m_doll);
    const uint32_t word = CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, 1);
    FrameSendMsg(m_doll, DOLL_MSG_APPEARANCE, reinterpret_cast<const void*>(uintptr_t(word)),
                 nullptr);
    // Asked for right after the appearance, when the model may not have loaded yet, so the request
    // may have to wait inside the doll.
    const GmDollViewMsg view = {DOLL_VIEW_WHOLE, 1};
    FrameSendMsg(m_doll, DOLL_MSG_VIEW, &view, nullptr);
    GmDollSnapshot snap;
    ASSERT_TRUE(GmDollSnapshotOf(m_doll, &snap));
    ASSERT_TRUE(snap.own && snap.shown && snap.model);
    for (int frame = 0; frame < 5; ++frame) {
        // Lets waiting composites get on with their work, which gives the model a chance to load
        // between frames.
        CompositeUpdatePending();
        FrameRenderMsg msg = {0.1f, {0, 0, 1, 1}};
        IFrameSend(m_doll, FRAME_MSG_RENDER, &msg, nullptr);
        GrDeviceEndFrame(nullptr); // what was queued is drawn before the next frame
    }
    ASSERT_TRUE(GmDollSnapshotOf(m_doll, &snap));
    EXPECT_TRUE(snap.hasBackdrop);
    // Guards against a broken camera calculation, as not-a-number in a target or heading would
    // carry through to the eye.
    EXPECT_TRUE(std::isfinite(snap.eye[0]) && std::isfinite(snap.eye[1]) &&
                std::isfinite(snap.eye[2]));
    // A player composite's model loads once its geometry is merged; until then the view waits.
    const bool loaded = ModelIsLoaded(snap.model);
    // Either outcome is accepted, but the three values have to agree: the view is applied and
    // nothing is pending, or the reverse.
    EXPECT_EQ(snap.posed, loaded);
    EXPECT_EQ(snap.applied, loaded ? DOLL_VIEW_WHOLE : DOLL_VIEW_NONE);
    EXPECT_EQ(snap.pending, loaded ? DOLL_VIEW_NONE : DOLL_VIEW_WHOLE);
}

} // namespace

} // namespace gmdoll_test
