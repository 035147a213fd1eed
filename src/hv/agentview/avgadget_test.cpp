// Gadgets and items on builder models kept in a test archive under their file ids: the gadget
// table and the item data come from the fixture's own services.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/model/mdltestarchive.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avfxtest.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avsound.h"
#include "hv/agentview/avstreak.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constskill.h"
#include "hv/const/constworld.h"

namespace {

// Agent ids in the world, not rows of the gadget table; the table rows are 1 to 3 and the item is
// 7.
constexpr uint32_t GADGET = 40, ITEM = 41, PLAYER = 42, OTHER = 43;
constexpr uint32_t FILE_GADGET = 700001;         // idle, activation (mark 0.4), launch (0.3)
constexpr uint32_t FILE_GADGET_NO_MARK = 700002; // a launch without its mark
constexpr uint32_t FILE_GADGET_IDLE_ONLY = 700003;
constexpr uint32_t FILE_ITEM = 700004;
constexpr float ACTIVATION_MARK = 0.4f, LAUNCH_MARK = 0.3f, FALL_SECONDS = 0.5f;

struct GadgetRow {
    uint32_t file, flags, scale;
};
// A function-local static is built on first use and can be reached from the service lambdas, which
// must be captureless to become function pointers.
std::map<uint32_t, GadgetRow>& Gadgets() {
    static std::map<uint32_t, GadgetRow> s_rows;
    return s_rows;
}
std::map<uint32_t, AvItemData>& Items() {
    static std::map<uint32_t, AvItemData> s_rows;
    return s_rows;
}

const AvGadgetServices GADGET_SERVICES = {
    [](uint32_t gadget, AvGadgetType* out) {
        // find leaves the map as it is, where operator[] would add an empty row and make an
        // unknown gadget look known.
        auto it = Gadgets().find(gadget);
        if (it == Gadgets().end())
            return false;
        *out = {it->second.file, it->second.flags, it->second.scale};
        return true;
    },
    [](uint32_t) -> const char16_t* { return u"Catapult"; },
};

// The row is copied out at each query, so a test that edits Items() changes what an existing view
// sees at its next query.
const AvItemServices ITEM_SERVICES = {
    [](uint32_t item, AvItemData* out) {
        auto it = Items().find(item);
        if (it == Items().end())
            return false;
        *out = it->second;
        return true;
    },
    [](uint32_t, uint32_t flags) -> const char16_t* {
        // Static because the caller gets a bare pointer into these strings, which must stay valid
        // after the lambda returns.
        static std::u16string s_full, s_greyed; // coded names, made once
        if (s_full.empty()) {
            s_full = TextEncode(1001);
            s_greyed = TextEncode(1002);
        }
        return flags == 255 ? s_full.c_str() : s_greyed.c_str();
    },
};

// Builds one sequence on a timeline of 100000 units per second. The launch starts at 200000, so
// its mark at 0.3 s lies at 230000. The event is appended to the model's shared list and the
// sequence keeps the index range; with a negative mark the range is empty.
MdlgenSequence Seq(uint32_t id, uint32_t start, float seconds, MdlgenModel* file, float mark = -1) {
    MdlgenSequence s;
    s.id = id;
    s.start = start;
    s.end = start + uint32_t(std::lround(seconds * 100000));
    s.firstEvent = uint8_t(file->events.size());
    if (mark >= 0)
        file->events.push_back({start + uint32_t(std::lround(mark * 100000)), 1});
    s.endEvent = uint8_t(file->events.size());
    return s;
}

// Each test gets a fresh archive, tables, models and a focus character. The views then run on the
// same calls as in the program, with TriggerUpdate moving the clock by hand.
class GadgetItem : public avfx::FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        m_archive = MdlTestOpenArchive("avgadget_");
        ASSERT_TRUE(m_archive);
        SetArchive(m_archive);
        // Each row is file, flags and scale in percent. Rows 1 and 2 carry different targetable
        // bits, row 3 none, and row 2 is the scaled one.
        Gadgets() = {{1, {FILE_GADGET, 2, 100}},
                     {2, {FILE_GADGET_NO_MARK, 4, 150}},
                     {3, {FILE_GADGET_IDLE_ONLY, 0, 100}}};
        Items() = {{7, {FILE_ITEM, 3, 0, 57400, 0}}};
        // Must come before the first view: the gadget constructor asks the services for its type
        // and does not ask again.
        AvGadgetServicesInstall(&GADGET_SERVICES);
        AvItemServicesInstall(&ITEM_SERVICES);
        WriteModels();
        Create(PLAYER, 0, 0);
        m_player = new IAgentView::CCharView(PLAYER, 1, 1, 0);
        ManagerAddAgent(m_player);
        ManagerSetFocusAgent(PLAYER);
        // Drops what the setup itself logged and sent, so a test sees only its own output.
        TakeLog();
        avtest::Events().clear();
    }
    void TearDown() override {
        // The views go first, while the services and the archive they were built on are still in
        // place. The archive is closed last, once it is no longer the default.
        ManagerDestroy();
        ItemViewsShutdown();
        ProjShutdown();
        AvGadgetServicesInstall(nullptr);
        AvItemServicesInstall(nullptr);
        FxTest::TearDown(); // back on the default context
        FileSetDefaultArchive(nullptr);
        HandleClose(m_archive);
    }
    // The default archive belongs to the default context.
    void SetArchive(HArchive archive) {
        PropContextSet(nullptr);
        FileSetDefaultArchive(archive);
        PropContextSet(m_context);
    }
    // An ASSERT leaves just this function, so a failed open does not stop WriteModels.
    static void Write(uint32_t id, const MdlgenModel& model) {
        HFile file = FileOpenIdStream(nullptr, id, 2, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        const std::vector<uint8_t> bytes = MdlgenContainer(2, MdlgenStream2(model));
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    void WriteModels() {
        // Sequences in id order, as model files keep them.
        MdlgenModel gadget;
        // Radius 30 for each of the three cylinders; the body radius test expects 30 times the
        // gadget's scale. Heights are negative upwards.
        gadget.cylinders = {{0, 30, -60, 0}, {1, 30, -60, 0}, {2, 30, -60, 0}};
        gadget.actionPoints = {{GADGET_KEY_LAUNCH, {0, 0, -50}, 0}};
        // Seq appends to gadget.events, so the order of the calls matters. A braced list is
        // evaluated from left to right, which gives the activation event 0 and the launch event 1.
        gadget.sequences = {Seq(GADGET_SEQ_ACTIVATE, 0, 1, &gadget, ACTIVATION_MARK),
                            Seq(GADGET_SEQ_IDLE, 100000, 1, &gadget),
                            Seq(GADGET_SEQ_LAUNCH, 200000, 1, &gadget, LAUNCH_MARK)};
        Write(FILE_GADGET, gadget);
        MdlgenModel noMark = gadget;
        // With the events gone the index ranges must be emptied as well, or the sequences would
        // point past the end of the list. The launch sequence itself stays, so only its mark is
        // missing.
        noMark.events.clear();
        for (MdlgenSequence& s : noMark.sequences)
            s.firstEvent = s.endEvent = 0;
        Write(FILE_GADGET_NO_MARK, noMark);
        MdlgenModel idle;
        idle.sequences = {Seq(GADGET_SEQ_IDLE, 0, 1, &idle)};
        Write(FILE_GADGET_IDLE_ONLY, idle);
        MdlgenModel item;
        item.cylinders = {{0, 10, -8, 0}, {1, 10, -8, 0}, {2, 10, -8, 0}};
        item.sequences = {Seq(ITEM_SEQ_GROUND, 0, 1, &item)};
        Write(FILE_ITEM, item);
        MdlgenModel drop;
        drop.actionPoints = {{ITEM_KEY_DROP, {0, 0, -40}, 0}};
        // Its length is the time of the fall: the item lands when this 0.5 s sequence is over.
        drop.sequences = {Seq(0, 0, FALL_SECONDS, &drop)};
        Write(ITEM_FILE_DROP_EFFECT, drop);
        Write(ITEM_FILE_MARKER, MdlgenModel{});
        // The first effect with a model file stands for the projectile.
        for (uint32_t e = 1; e < CONST_SKILL_EFFECT_NONE && !m_effect; ++e)
            if (const ConstEffectRow* row = ConstEffectGet(e); row && row->file) {
                // Ends the search, since the loop runs while m_effect is 0. An empty model is
                // written under the row's file id so that the projectile has something to load. If
                // no row has a file, m_effect stays 0 and the projectile tests stop at their first
                // assertion.
                m_effect = e;
                Write(row->file, MdlgenModel{});
            }
    }
    // Takes the public route through the manager, so the result is null if no gadget view was
    // registered for the agent.
    IAgentView::CGadgetView* AddGadget(uint32_t gadget, uint32_t agent = GADGET) {
        Create(agent, 100, 0);
        AvCreateGadgetView(agent, gadget);
        return ManagerFindGadget(agent);
    }
    IAgentView::CItemView* AddItem(uint32_t agent = ITEM, uint32_t item = 7) {
        Create(agent, 0, 0);
        AvCreateItemView(agent, item);
        return ManagerFindItem(agent);
    }
    // The fire times (from now) of the gadget's kept triggers of a kind.
    std::vector<float> Pending(IAgentView::CGadgetView* view, uint32_t kind) {
        std::vector<float> out;
        for (CTrigger* trigger : view->m_triggerList)
            if (trigger->m_type == kind)
                out.push_back(trigger->m_time.m_value - float(TriggerGetClock()));
        return out;
    }
    // Sounds are logged by name, so the file id is turned into the same name for the comparison.
    size_t Played(uint32_t file) {
        return size_t(
            std::count_if(avfx::Sounds().played.begin(), avfx::Sounds().played.end(),
                          [&](const avfx::Played& p) { return p.name == avfx::IdName(file); }));
    }

    HArchive m_archive = nullptr;
    IAgentView::CCharView* m_player = nullptr;
    uint32_t m_effect = 0;
};

} // namespace

// Checks both functions on the same input to show that each answers to its own restart bit. In
// 0x114 bits 8, 4 and 2 are set together, so nothing is left of 7.
TEST(GadgetFlags, ActivationAndDeactivationPlayFlags) {
    struct Case {
        uint32_t given, activate, deactivate;
    } cases[] = {
        {0, 7, 7},     {0x100, 3, 3}, // bit 8: looping
        {0x4, 4, 7},   {0x10, 7, 4},  // bit 2 keeps the activation, bit 4 the idle
        {0x114, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GadgetActivatePlayFlags(c.given), c.activate) << c.given;
        EXPECT_EQ(GadgetDeactivatePlayFlags(c.given), c.deactivate) << c.given;
    }
}

TEST_F(GadgetItem, AGadgetTakesItsModelScaleAndFiltersFromTheGadgetTable) {
    struct Case {
        uint32_t gadget;
        float scale;
        bool targetable;
    } cases[] = {{1, 1.0f, true}, {2, 1.5f, true}, {3, 1.0f, false}};
    for (const Case& c : cases) {
        IAgentView::CGadgetView* view = AddGadget(c.gadget);
        ASSERT_TRUE(view && view->m_model) << c.gadget;
        EXPECT_FLOAT_EQ(view->m_scale, c.scale) << c.gadget;
        if (c.gadget != 3) { // its model has no bounding cylinders
            // For gadget 2 this is 30 x 1.5 = 45.
            EXPECT_FLOAT_EQ(view->BodyRadius(), 30.0f * c.scale) << c.gadget;
        }
        EXPECT_EQ(AvTestFilter(GADGET, AV_KIND_GADGET), c.targetable ? 1u : 0u) << c.gadget;
        EXPECT_EQ(AvTestFilter(GADGET, AV_KIND_ITEM), 0u) << c.gadget;
        EXPECT_EQ(AvGadgetGetData(GADGET), Gadgets()[c.gadget].flags) << c.gadget;
        // The next case uses the same agent id, so the view has to go first.
        AvRemoveGadgetView(GADGET);
    }
    // The mark disables: no longer targetable, its marks cleared.
    IAgentView::CGadgetView* view = AddGadget(1);
    view->SetSelected(true);
    AvGadgetSetMarked(GADGET, 1);
    EXPECT_FALSE(view->m_flags & (AV_FLAG_SELECTED | AV_FLAG_SECONDARY));
    EXPECT_EQ(AvTestFilter(GADGET, AV_KIND_GADGET), 0u);
    AvGadgetSetMarked(GADGET, 0);
    // Only the filter recovers. The selection that marking cleared stays off, which is why the
    // ring is still the plain one below.
    EXPECT_EQ(AvTestFilter(GADGET, AV_KIND_GADGET), 1u);

    AvSelectArt art;
    view->GetSelectArt(false, &art);
    EXPECT_EQ(art.color, 0x6000FF00u);
    EXPECT_EQ(art.art, SELECT_ART_DOUBLE);
    view->SetSelected(true);
    // The first argument changes from false to true, but the gadget view ignores it; the colour
    // differs because of the selection.
    view->GetSelectArt(true, &art);
    EXPECT_EQ(art.color, 0xFF00FF00u);
    AvLabelInfo label, detail;
    view->GetLabelInfo(&label, &detail);
    EXPECT_EQ(std::u16string(label.text), u"Catapult");
    EXPECT_EQ(label.color, 0xFFFFFF00u);
    EXPECT_EQ(label.proximityColor, 0xC0FFFF00u);
    EXPECT_EQ(detail.text, nullptr);
}

// Server data name the gadget: one past the table is a view without a model, not a failure.
TEST_F(GadgetItem, AGadgetPastTheTableHasNoModelAndSaysSo) {
    IAgentView::CGadgetView* view = AddGadget(99);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->m_model, nullptr);
    EXPECT_TRUE(avtest::LogHas(TakeLog(), "gadget past the gadget table"));
    // Without a model the activation fires inside the call. The launch gets a trigger with delay
    // 0, which the update below fires with no projectile queued.
    AvGadgetOpen(GADGET, 0);
    AvGadgetLaunch(GADGET);
    TriggerUpdate(1);
    TArray<HandleRec*> drawn;
    EXPECT_FALSE(view->Draw(false, 0, &drawn));
    AvRemoveGadgetView(GADGET);
}

// Its activation's mark lets the items it holds fall inside the drop effect; when the fall
// ends the item shows its marker and plays its drop sound.
TEST_F(GadgetItem, AnItemAGadgetHoldsFallsAtTheActivationMark) {
    IAgentView::CGadgetView* gadget = AddGadget(1);
    Create(ITEM, 0, 0);
    // Attached before the item has a view, so the link is kept as pending. Creating the view takes
    // it up and the count returns to 0.
    AvItemAttach(ITEM, GADGET);
    EXPECT_EQ(ItemPendingCount(), 1u);
    AvCreateItemView(ITEM, 7);
    IAgentView::CItemView* item = ManagerFindItem(ITEM);
    ASSERT_TRUE(item);
    EXPECT_EQ(ItemPendingCount(), 0u);
    EXPECT_FALSE(item->m_flags & ITEM_FLAG_SHOWN) << "hidden while the gadget holds it";
    EXPECT_EQ(item->m_marker, nullptr);
    EXPECT_EQ(Played(ITEM_FILE_DROP_SOUND), 0u);
    TArray<HandleRec*> drawn;
    EXPECT_FALSE(item->Draw(false, 0, &drawn));

    AvGadgetOpen(GADGET, 0);
    EXPECT_TRUE(gadget->m_flags & GADGET_FLAG_ACTIVE);
    // The clock stands at 0.35 s, just short of the mark at 0.4 s. The next step takes it to 0.45
    // s.
    TriggerUpdate(ACTIVATION_MARK - 0.05f);
    EXPECT_FALSE(item->m_flags & ITEM_FLAG_SHOWN);
    TriggerUpdate(0.1f);
    EXPECT_TRUE(item->m_flags & ITEM_FLAG_SHOWN) << "falls at the mark";
    EXPECT_NE(item->m_dropModel, nullptr);
    EXPECT_EQ(item->m_marker, nullptr) << "the marker waits for the fall";
    EXPECT_EQ(ItemGadgetDropCount(), 0u);
    // Reaches 0.95 s in all, past the fall's end at 0.4 + 0.5 = 0.9 s even if counted from the
    // mark. The drop model is then gone, and marker and sound follow.
    TriggerUpdate(FALL_SECONDS);
    EXPECT_EQ(item->m_dropModel, nullptr);
    EXPECT_NE(item->m_marker, nullptr);
    EXPECT_EQ(Played(ITEM_FILE_DROP_SOUND), 1u);
    EXPECT_TRUE(item->Draw(false, 0, &drawn));

    AvGadgetClose(GADGET, 0);
    EXPECT_FALSE(gadget->m_flags & GADGET_FLAG_ACTIVE);
}

TEST_F(GadgetItem, WithoutAnActivationSequenceTheItemsFallAtOnce) {
    AddGadget(3);
    Create(ITEM, 0, 0);
    AvItemAttach(ITEM, GADGET);
    AvCreateItemView(ITEM, 7);
    AvGadgetOpen(GADGET, 0);
    // No TriggerUpdate comes between the opening and this check: the trigger fired within
    // Activate.
    EXPECT_TRUE(ManagerFindItem(ITEM)->m_flags & ITEM_FLAG_SHOWN);
    AvGadgetClose(GADGET, 0);
    EXPECT_FALSE(ManagerFindGadget(GADGET)->m_flags & GADGET_FLAG_ACTIVE);
}

// Row 2 has the sequence without a mark, and row 3 has just an idle, so index 0 is played instead.
// Both end with a delay of 0. Row 3 lacks the mark too, so its log holds more than the one message
// looked for.
TEST_F(GadgetItem, ALaunchWaitsForItsMarkAndSaysWhatTheModelLacks) {
    struct Case {
        uint32_t gadget;
        float delay;
        const char* logged; // null: nothing
    } cases[] = {
        {1, LAUNCH_MARK, nullptr},
        {2, 0, "Gadget launch animation lacks execute trigger"},
        {3, 0, "Gadget lacks launch animation"},
    };
    for (const Case& c : cases) {
        IAgentView::CGadgetView* view = AddGadget(c.gadget);
        // Drops what creating the gadget logged, since the first case expects an empty log.
        TakeLog();
        AvGadgetLaunch(GADGET);
        EXPECT_EQ(Pending(view, GADGET_TRIGGER_LAUNCH), std::vector<float>{c.delay}) << c.gadget;
        const std::vector<std::string> log = TakeLog();
        if (c.logged)
            EXPECT_TRUE(avtest::LogHas(log, c.logged)) << c.gadget;
        else
            EXPECT_TRUE(log.empty()) << c.gadget;
        // The removal fires the pending launch, which has no projectile queued and so starts
        // nothing.
        AvRemoveGadgetView(GADGET);
    }
}

// Two projectiles wait on one launch: the first starts at the mark and its arrival runs the
// hit queued for it, whose damage waited in the struck character's queue.
TEST_F(GadgetItem, ProjectilesStartAtTheLaunchMarkAndTheirArrivalRunsTheHit) {
    ASSERT_NE(m_effect, 0u);
    IAgentView::CGadgetView* view = AddGadget(1);
    // Must precede the projectiles. Pending then finds this trigger for both, where otherwise each
    // would get a trigger of its own, due at once.
    AvGadgetLaunch(GADGET);
    const float target[2] = {300, 0};
    AvGadgetQueueProjectile(GADGET, target, 0, 2.0f, m_effect, 5);
    AvGadgetQueueProjectile(GADGET, target, 0, 2.0f, m_effect, 6);
    ASSERT_EQ(view->m_triggerList.size(), 1u);
    EXPECT_EQ(view->m_triggerList[0]->m_actions.size(), 2u) << "both on the one launch";
    TriggerUpdate(LAUNCH_MARK + 0.01f);
    EXPECT_EQ(ProjGetCount(), 1u) << "only the first starts";
    EXPECT_EQ(view->m_actionQueue.size(), 1u) << "the second waits for the flush";
    ASSERT_EQ(Pending(view, GADGET_TRIGGER_ARRIVED).size(), 1u);
    // The arrival counts its 2 s from the launch moment, not from the time of queueing. The
    // tolerance is for float rounding on the clock.
    EXPECT_NEAR(Pending(view, GADGET_TRIGGER_ARRIVED)[0], 2.0f, 1e-4f);

    Create(OTHER, 300, 0);
    IAgentView::CCharView* struck = new IAgentView::CCharView(OTHER, 1, 3, 0);
    ManagerAddAgent(struck);
    // Key 5 is that of the first projectile. It is sent after the launch moment, when the arrival
    // trigger it has to hang on exists.
    AvGadgetEffectPair(GADGET, 5, 0);
    AvCharEffectQuad(OTHER, GADGET, -0.1f, 10, 0);
    ManagerUpdate(0);
    EXPECT_EQ(struck->m_effectQueue.size(), 1u) << "the damage waits for the arrival";
    // Half of the 2 s flight, so the damage must still be waiting.
    TriggerUpdate(1.0f);
    ManagerUpdate(0);
    EXPECT_EQ(struck->m_effectQueue.size(), 1u);
    TriggerUpdate(1.0f);
    // Checked without another ManagerUpdate: the arrival's trigger plays the damage itself.
    EXPECT_TRUE(struck->m_effectQueue.empty()) << "played at the arrival";
    // The hit's other half was queued on the shared view; both of its queues being empty shows
    // that the key found it and used it up.
    EXPECT_EQ(CharViewsDummy()->m_actionQueue.size() +
                  CharViewsDummy()->m_actionSidelineQueue.size(),
              0u);
}

// The removal's flush starts a pending launch and runs the arrival it schedules at once.
TEST_F(GadgetItem, RemovingAGadgetLaunchesAndLandsWhatWaits) {
    ASSERT_NE(m_effect, 0u);
    AddGadget(1);
    Create(OTHER, 300, 0);
    IAgentView::CCharView* struck = new IAgentView::CCharView(OTHER, 1, 3, 0);
    ManagerAddAgent(struck);
    AvGadgetLaunch(GADGET);
    const float target[2] = {300, 0};
    AvGadgetQueueProjectile(GADGET, target, 0, 2.0f, m_effect, 5);
    AvGadgetOpen(GADGET, 0); // its activation moment is dropped by the flush
    // The launch has run by now. What the removal meets is its arrival, due only 2 s later, which
    // OnRemove fires at once.
    TriggerUpdate(LAUNCH_MARK + 0.01f);
    AvGadgetEffectPair(GADGET, 5, 0);
    AvCharEffectQuad(OTHER, GADGET, -0.1f, 10, 0);
    AvRemoveGadgetView(GADGET);
    EXPECT_TRUE(struck->m_effectQueue.empty()) << "the arrival ran with the flush";
    TriggerUpdate(1.0f); // nothing of the gadget is left to fire
}

// The team comes from the server: a token the mission knows no party of leaves the gadget as
// it is.
TEST_F(GadgetItem, ATeamWithoutPartyLeavesTheGadgetUntinted) {
    AddGadget(1);
    // The token fails at the party lookup, so neither cape nor tint code is reached.
    AvGadgetSetTeam(GADGET, 0x1234);
    EXPECT_TRUE(avtest::LogHas(TakeLog(), "team without party"));
    AvGadgetSetColor(GADGET, 2); // a model without team texture: nothing to tint
    // No view belongs to this agent, so the log line comes from the lookup, under the function's
    // name.
    AvGadgetSetTeam(4242, 1);
    EXPECT_TRUE(avtest::LogHas(TakeLog(), "AvGadgetSetTeam without a view"));
}

TEST_F(GadgetItem, AnItemShowsItsMarkerAndDropSoundUnlessHiddenOrTold) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool marker;
    } cases[] = {{"plain", 0, true}, {"no marker flag", ITEM_DATA_NO_MARKER, false}};
    for (const Case& c : cases) {
        // Set before AddItem, since the marker is decided while the item is created and shown.
        Items()[7].flags = c.flags;
        avfx::Sounds() = avfx::SoundLog();
        IAgentView::CItemView* item = AddItem();
        ASSERT_TRUE(item && item->m_model) << c.name;
        EXPECT_TRUE(item->m_flags & ITEM_FLAG_SHOWN) << c.name;
        EXPECT_EQ(item->m_marker != nullptr, c.marker) << c.name;
        // The flag suppresses the marker only; the sound is expected in both cases.
        EXPECT_EQ(Played(ITEM_FILE_DROP_SOUND), 1u) << c.name;
        AvItemViewRelease(ITEM);
        EXPECT_EQ(AvGetType(ITEM), 0u) << c.name;
    }
}

// Reserved for someone else, an item is grey, its near label is suppressed and the own-items
// filter skips it.
TEST_F(GadgetItem, OwnershipGreysTheLabelAndFiltersTheItem) {
    // The owner needs to exist as an agent, but has no character view here.
    Create(OTHER, 50, 0);
    struct Case {
        const char* name;
        uint32_t owner;
        // True for an item without an owner as well, since the focus player may take it.
        bool mine;
    } cases[] = {{"nobody's", 0, true}, {"mine", PLAYER, true}, {"another's", OTHER, false}};
    IAgentView::CItemView* item = AddItem();
    for (const Case& c : cases) {
        AvItemViewSetAssignee(ITEM, c.owner);
        AvLabelInfo label, detail;
        item->GetLabelInfo(&label, &detail);
        const std::u16string full = TextEncode(1001), greyed = TextEncode(1002);
        EXPECT_EQ(std::u16string(label.text), c.mine ? full : greyed) << c.name;
        EXPECT_EQ(label.full, 1u) << c.name;
        EXPECT_EQ(label.color, c.mine ? 0u : 0xFF808080u) << c.name;
        EXPECT_EQ(label.proximityColor, label.color) << c.name;
        // The detail text starts with the full name even when the label uses the greyed one, and a
        // further line follows only when there is an owner.
        EXPECT_EQ(std::u16string(detail.text).substr(0, full.size()), full) << c.name;
        EXPECT_EQ(std::u16string(detail.text).size() > full.size(), c.owner != 0)
            << c.name << ": the owner's line";
        EXPECT_EQ(bool(item->m_flags & AV_FLAG_PROXIMITY_MUTED), !c.mine) << c.name;
        EXPECT_EQ(AvTestFilter(ITEM, AV_KIND_ITEM | 0x1000000), c.mine ? 1u : 0u) << c.name;
        EXPECT_EQ(AvTestFilter(ITEM, AV_KIND_ITEM), 1u) << c.name;
    }
    AvItemViewSetAssignee(ITEM, 4242); // an owner no longer in the world
    AvLabelInfo label, detail;
    item->GetLabelInfo(&label, &detail);
    // The owner is reset as part of asking for the label, so this check has to come after
    // GetLabelInfo.
    EXPECT_EQ(item->m_owner, 0u) << "forgotten once it is gone";
    EXPECT_EQ(AvTestFilter(ITEM, AV_KIND_ITEM | 0x1000000), 1u);

    Items().clear(); // the item client no longer knows it
    item->GetLabelInfo(&label, &detail);
    EXPECT_EQ(label.text, nullptr);
    EXPECT_EQ(label.full, 0u);
    EXPECT_EQ(detail.text, nullptr);
}

// The focus agent's pick-up sounds and is announced; another's only takes the item away.
TEST_F(GadgetItem, APickUpWaitsForThePickersMoment) {
    Create(OTHER, 50, 0);
    ManagerAddAgent(new IAgentView::CCharView(OTHER, 1, 1, 0));
    struct Case {
        // PLAYER is the focus agent from SetUp, which is why its case alone expects a sound and an
        // event.
        uint32_t picker;
        size_t sounds, events;
    } cases[] = {{PLAYER, 1, 1}, {OTHER, 0, 0}};
    for (const Case& c : cases) {
        IAgentView::CItemView* item = AddItem();
        avfx::Sounds() = avfx::SoundLog();
        avtest::Events().clear();
        // Hands the item to the picker without removing it. The picking flag takes it out of the
        // filters and makes the release below wait.
        AvItemViewGiveTo(ITEM, c.picker);
        EXPECT_TRUE(item->m_flags & ITEM_FLAG_PICKING) << c.picker;
        EXPECT_EQ(AvTestFilter(ITEM, AV_KIND_ITEM), 0u) << "not selectable while picked up";
        AvItemViewRelease(ITEM);
        ASSERT_EQ(AvGetType(ITEM), AV_KIND_ITEM) << "the release waits for the moment";
        AvCharEvent39(c.picker, 0); // the pick-up: its model has no mark, so at once
        ManagerUpdate(0);
        // A step of 0 does not move the clock but still fires what is already due.
        TriggerUpdate(0);
        EXPECT_EQ(AvGetType(ITEM), 0u) << c.picker;
        EXPECT_EQ(Played(ITEM_FILE_PICKUP_SOUND), c.sounds) << c.picker;
        const std::vector<avtest::Event> events = Take(AV_MSG_ITEM_PICKED_UP);
        ASSERT_EQ(events.size(), c.events) << c.picker;
        if (c.events) {
            // The single word is the item's id from the item data, 7, and not its agent id 41.
            EXPECT_EQ(events[0].words, std::vector<uint32_t>{7});
        }
        EXPECT_EQ(ItemPickupCount(), 0u);
    }
    AddItem();
    // GADGET has no view at all in this test, so there is no moment to wait for.
    AvItemViewGiveTo(ITEM, GADGET); // no character view takes it: gone at once
    EXPECT_EQ(AvGetType(ITEM), 0u);
}

// A dead carrier's items fall from it.
TEST_F(GadgetItem, ACarriedItemFallsWhenItsCarrierDies) {
    Create(OTHER, 50, 0);
    IAgentView::CCharView* carrier = new IAgentView::CCharView(OTHER, 1, 3, 0);
    ManagerAddAgent(carrier);
    Create(ITEM, 50, 0);
    // As with a gadget, the item is attached before it has a view, and creating the view makes it
    // a carried, hidden item.
    AvItemAttach(ITEM, OTHER);
    AvCreateItemView(ITEM, 7);
    EXPECT_FALSE(ManagerFindItem(ITEM)->m_flags & ITEM_FLAG_SHOWN);
    EXPECT_EQ(ItemCarriedCount(), 1u);
    carrier->ChangeStatus(CHAR_STATUS_DEAD);
    // The status change itself lets the item fall; no clock step is needed.
    EXPECT_TRUE(ManagerFindItem(ITEM)->m_flags & ITEM_FLAG_SHOWN);
    EXPECT_EQ(ItemCarriedCount(), 0u);
}

// The body radius is 10, so the ray's radius is 15: an offset of 14 hits and 16 misses. Heights
// are negative upwards, so -20 is above the body's top at -8 but still under the limit of 25,
// while -30 is over it.
TEST_F(GadgetItem, TheItemsRayIsWiderAndTallerThanItsBody) {
    IAgentView::CItemView* item = AddItem();
    ASSERT_FLOAT_EQ(item->BodyRadius(), 10.0f);
    struct Case {
        float y, z; // the ray runs along x at this side offset and height
        bool hits;
    } cases[] = {
        {14, -4, true},  // within 1.5 x the radius
        {16, -4, false}, // beyond it
        {0, -20, true},  // above the body, below 25 units
        {0, -30, false}, // above 25 units
    };
    for (const Case& c : cases) {
        const float origin[3] = {-100, c.y, c.z}, direction[3] = {1, 0, 0};
        // Starts well beyond the 100 units between the ray's origin and the item.
        float distance = 1000;
        EXPECT_EQ(item->RayTest(origin, direction, &distance), c.hits) << c.y << " " << c.z;
    }
    item->m_opacity = 0;
    const float origin[3] = {-100, 0, -4}, direction[3] = {1, 0, 0};
    float distance = 1000;
    EXPECT_FALSE(item->RayTest(origin, direction, &distance)) << "invisible items are not hit";
}

TEST_F(GadgetItem, DuringACinematicOnlySomeKindsOfItemShow) {
    struct Case {
        uint32_t kind;
        bool drawn;
    } cases[] = {{6, true}, {21, true}, {3, false}};
    IAgentView::CItemView* item = AddItem();
    ManagerSetFlags(MANAGER_FLAG_CINEMATIC);
    for (const Case& c : cases) {
        // Changed on the item data with the same view kept, so the kind has to be read when
        // drawing.
        Items()[7].kind = c.kind;
        TArray<HandleRec*> drawn;
        EXPECT_EQ(item->Draw(false, 0, &drawn), c.drawn) << c.kind;
        // Culling comes first: even a kind that shows during a cinematic is not drawn.
        EXPECT_FALSE(item->Draw(true, 0, &drawn)) << "culled";
    }
    ManagerClearFlags(MANAGER_FLAG_CINEMATIC);
}
