// The playing screen end to end, in process: the real game view on the demo archive and map,
// the controlled character standing at the map's start point on its level ground, the game
// camera following it, the wheel, a mouse-look drag and a walking key through the view, and
// the HUD where the demo form puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/services/profile.h"
#include "base/services/profileint.h"
#include "contentchar.h"
#include "contentgen.h"
#include "engine/agent/agtest.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avtest.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/ui/game/agenttext/atmodelnumber.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/camera/gmcamint.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/game/view/gmviewint.h"
#include "mapgen.h"
#include "mapgendemo.h"

// Its own namespace: the test batches share a translation unit.
namespace gmplay_test {

namespace {

using gmtestkit::Entry;

constexpr uint32_t HERO = 41;
constexpr float FACING_ANGLE = 0.6f; // a heading along no axis
constexpr uint32_t FRAME_MS = 33;
constexpr float BODY_HEIGHT = 100;
constexpr unsigned SETTLE_FRAMES = 90; // three seconds: every smoother is within a unit

// The rig's numbers: the distance the camera starts at, one wheel notch's step and a drag
// unit's turn, and the held buttons that make a drag rotate.
constexpr float START_DISTANCE = 400;
constexpr float HEAD = 0.92f; // the target's share of the body's height
constexpr float WHEEL_STEP = 93.75f;
constexpr float DRAG_RADIANS = 0.08f * 3.14159265f / 180;
constexpr uint32_t DRAG_ROTATE = 4; // the right button (2) held
constexpr int32_t WHEEL_NOTCH = 120;

constexpr uint32_t COMMAND_WALK = 173; // one of keyboard walking's own commands
constexpr uint32_t COMMAND_TURN = 163; // turning clockwise

struct Vec3 {
    float x, y, z;
};

Vec3 Eye() {
    const float* e = GmViewGetState().eye;
    return {e[0], e[1], e[2]};
}

Vec3 Target() {
    const float* t = GmViewGetState().target;
    return {t[0], t[1], t[2]};
}

float Distance(const Vec3& a, const Vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

// The heading from the target to the eye, on the ground.
float EyeHeading() {
    const Vec3 e = Eye(), t = Target();
    return std::atan2(e.y - t.y, e.x - t.x);
}

// The eye's elevation over the target (z grows downward: an eye above has the smaller z).
float EyeElevation() {
    const Vec3 e = Eye(), t = Target();
    return std::asin((t.z - e.z) / Distance(e, t));
}

// A mission of no special kind: not of chapter five, with labels and without reflections.
uint32_t PlainMission() {
    return gmtestkit::MissionWhere([](const uint32_t* words) {
        return words[0] != 5 && words[3] != 4 && words[3] != 14 && words[10] == 0 &&
               !(words[4] & 0x20000);
    });
}

float Wrapped(float angle) {
    while (angle > 3.14159265f)
        angle -= 6.28318531f;
    while (angle < -3.14159265f)
        angle += 6.28318531f;
    return angle;
}

// The player's HUD windows by child code and frame name.
const std::map<uint32_t, const char16_t*> PLAYER_HUD = {
    {11, u"Bundle"},        {12, u"Chat"},         {13, u"Compass"},       {14, u"DamageMonitor"},
    {75, u"Effects"},       {77, u"DnStat"},       {79, u"LevelProgress"}, {84, u"MissionProgress"},
    {85, u"MissionStatus"}, {92, u"NpcDialogue1"}, {93, u"NpcDialogue2"},  {94, u"Blurb"},
    {95, u"Hint"},          {96, u"NotifyText"},   {101, u"SkillBar"},     {102, u"SkillMonitor"},
    {103, u"SkillUpkeep"},  {104, u"SkillWarmup"}, {108, u"StatEnergy"},   {109, u"StatHealth"},
    {110, u"StartMenuBar"}, {111, u"Target"},      {112, u"BtnTrade"},     {113, u"WeaponBar"},
    {15, u"StClock"},
};

class GmViewPlaying : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        // The camera as the program starts it: its statics outlive views.
        GmCamSetFovDegrees(75);
        GmCamReset();
        GmCamGetState() = GmCamState{};
        GmCamStateReset(GmCamGetState());
        GmCamSetFirstPerson(false, 0);
        GmCamSetRotationScale(1);
        // The agent engine's world: open ground over the whole map.
        AgentDefSetClassFactory(HV_AGENTDEF_CHAR, avtest::CharFactory);
        const float rect[4] = {-8192, -8192, 8192, 8192};
        AgentSetWorldRect(rect);
        AgentSetMapServices(&agtest::FAKE_MAP);
    }
    void TearDown() override {
        if (m_view && FrameIsValid(m_view))
            FrameDestroy(m_view);
        m_view = 0;
        AvRemoveCharView(HERO);
        AgentClearAll(1);
        CharCliCtx().playerControlledChar = nullptr;
        delete m_controlled;
        m_controlled = nullptr;
        GmCamSetRotationScale(1); // the camera's statics outlive the test
        GmViewTest::TearDown();
    }

    // The playing screen of the road: the demo map and forms, the player's character at the
    // start point facing FACING_ANGLE, made the controlled and the focus agent, the view on top
    // and the camera told to follow the character.
    void Play(unsigned frames = SETTLE_FRAMES) {
        ASSERT_NO_FATAL_FAILURE(LoadDemoForms());
        ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
        agtest::CreateFields fields;
        fields.agent = HERO;
        fields.x = mapgen::DEMO_START_X;
        fields.y = mapgen::DEMO_START_Y;
        fields.fx = std::cos(FACING_ANGLE);
        fields.fy = std::sin(FACING_ANGLE);
        ASSERT_EQ(agtest::Dispatch(agtest::CreateRecord(fields)), 1);
        AvCreatePlayerView(HERO, CHAR_CLASS_PLAYER_BASE + 1, 3);
        ASSERT_TRUE(AvValidate(HERO)) << "the character has no view";
        // Standing on the ground with a body's height, as its model would place it.
        IAgentView::CCharView* view = ManagerFindChar(HERO);
        const MapPos start = {mapgen::DEMO_START_X, mapgen::DEMO_START_Y, 0, 0};
        ASSERT_TRUE(MapQueryAltitude(start, 0, &m_ground, nullptr)) << "no ground at the start";
        view->m_position[2] = m_ground;
        view->m_cylinder[1].height = BODY_HEIGHT;
        m_controlled = new CharCliChar(HERO, CHAR_CLASS_PLAYER_BASE + 1);
        CharCliCtx().playerControlledChar = m_controlled;
        AvSetFocusAgent(HERO);
        ASSERT_TRUE(Enter({false, MISSION_MAP_GAME, PlainMission()}));
        // The focus event (0x10000022) the client broadcasts once it controls its character:
        // the view hands it to the camera, which follows the character from then on.
        AvSetFocusAgent(HERO);
        Settle(frames);
    }
    void Settle(unsigned frames = SETTLE_FRAMES) {
        for (unsigned frame = 0; frame < frames; ++frame)
            Advance(FRAME_MS);
    }
    void Send(uint32_t msgId, const void* arg) { IFrameSend(m_view, msgId, arg, nullptr); }

    CharCliChar* m_controlled = nullptr;
    float m_ground = 0;
};

// Followed from behind: 400 units out, opposite the character's facing, above its head.
TEST_F(GmViewPlaying, TheCameraSettlesBehindAndAboveTheControlledCharacter) {
    ASSERT_NO_FATAL_FAILURE(Play());
    ASSERT_NE(GmViewGetState().fov, 0.0f) << "the camera never placed the view";
    const Vec3 eye = Eye(), target = Target();
    EXPECT_NEAR(Distance(eye, target), START_DISTANCE, 1) << "the eye is not 400 from its target";
    EXPECT_NEAR(target.x, mapgen::DEMO_START_X, 1) << "the target is not over the character";
    EXPECT_NEAR(target.y, mapgen::DEMO_START_Y, 1) << "the target is not over the character";
    EXPECT_NEAR(target.z, m_ground - HEAD * BODY_HEIGHT, 1) << "the target is not at the head";
    EXPECT_NEAR(Wrapped(EyeHeading() - (FACING_ANGLE + 3.14159265f)), 0, 0.02f)
        << "the eye is not behind the character's facing";
    EXPECT_LT(eye.z, target.z) << "the eye is not above its target";
}

// One notch toward the character brings the eye one wheel step closer.
TEST_F(GmViewPlaying, OneWheelNotchBringsTheEyeOneStepCloser) {
    ASSERT_NO_FATAL_FAILURE(Play());
    const FrameMouseMsg wheel = {uint32_t(WHEEL_NOTCH), 0, 0, 0, 1, 0, 0};
    Send(FRAME_MSG_MOUSE_WHEEL, &wheel);
    Settle();
    EXPECT_NEAR(Distance(Eye(), Target()), START_DISTANCE - WHEEL_STEP, 1)
        << "a wheel notch did not zoom the camera by its step";
    GmCamZoom(-1);
    Settle();
    EXPECT_NEAR(Distance(Eye(), Target()), START_DISTANCE, 1) << "a notch away did not undo it";
}

// A rotating drag turns the view by 0.08 degrees a unit, times the rotation scale; the eye
// keeps its distance.
TEST_F(GmViewPlaying, AMouseLookDragTurnsTheEyeAroundTheCharacter) {
    ASSERT_NO_FATAL_FAILURE(Play());
    constexpr float SCALE = 1.5f;
    GmCamSetRotationScale(SCALE);
    const float heading = EyeHeading(), elevation = EyeElevation();
    const FrameMouseMsg drag = {0, 0, 100, -50, 1, DRAG_ROTATE, 0};
    Send(FRAME_MSG_MOUSE_RELATIVE, &drag);
    Settle();
    // The yaw turns by scale x -dx x the drag unit, the pitch by scale x -dy x the drag unit.
    EXPECT_NEAR(Wrapped(EyeHeading() - heading), SCALE * -100 * DRAG_RADIANS, 0.01f)
        << "the drag did not turn the camera by its amount";
    EXPECT_NEAR(EyeElevation() - elevation, SCALE * 50 * DRAG_RADIANS, 0.01f)
        << "the drag did not raise the camera by its amount";
    EXPECT_NEAR(Distance(Eye(), Target()), START_DISTANCE, 1);
    // Turning the camera turns the character's kept heading with it: where the camera looks.
    float facing[2];
    CharCliGetControlledFacing(facing);
    EXPECT_NEAR(Wrapped(std::atan2(facing[1], facing[0]) - (EyeHeading() + 3.14159265f)), 0, 0.01f)
        << "the character's heading did not follow the camera";
}

// A walking key pressed over the playing screen walks the character: one walk request (59)
// forward, and one stop (69) once the key is up and it moved (each look empties the record).
TEST_F(GmViewPlaying, AWalkingKeyWalksTheCharacter) {
    CharCliPlayerAdd(3, HERO, {}, u"Walker");
    ASSERT_NO_FATAL_FAILURE(Play());
    SentChar(CHAR_CLI_WALK_DIRECTION);
    const FrameKeyMsg key = {COMMAND_WALK, 0, 0};
    Send(FRAME_MSG_KEY_DOWN, &key);
    Settle(10);
    EXPECT_EQ(SentChar(CHAR_CLI_WALK_DIRECTION).size(), 1u)
        << "command 173 did not make one walk request";
    Send(FRAME_MSG_KEY_UP, &key);
    Settle(2);
    EXPECT_EQ(SentChar(CHAR_CLI_REPORT_POSITION).size(), 1u) << "no stop once the key was up";
}

// A turning key turns a standing character on the spot; an immobile one counts as moving by
// other means, so the key turns nothing.
TEST_F(GmViewPlaying, ATurnKeyTurnsOnlyACharacterThatMayMove) {
    CharCliPlayerAdd(3, HERO, {}, u"Walker");
    ASSERT_NO_FATAL_FAILURE(Play());
    const auto heading = [] {
        float facing[2];
        CharCliGetControlledFacing(facing);
        return std::atan2(facing[1], facing[0]);
    };
    const FrameKeyMsg turn = {COMMAND_TURN, 0, 0};
    m_controlled->m_flags |= CharCliChar::FLAG_IMMOBILE;
    const float still = heading();
    Send(FRAME_MSG_KEY_DOWN, &turn);
    Settle(10);
    Send(FRAME_MSG_KEY_UP, &turn);
    Settle(2);
    EXPECT_NEAR(Wrapped(heading() - still), 0, 1e-4f) << "an immobile character turned";
    m_controlled->m_flags &= ~CharCliChar::FLAG_IMMOBILE;
    Send(FRAME_MSG_KEY_DOWN, &turn);
    Settle(10);
    Send(FRAME_MSG_KEY_UP, &turn);
    EXPECT_LT(Wrapped(heading() - still), -0.1f) << "the turn key did not turn the character";
}

// Every HUD window of the player sits where the demo content's form "GmView" puts it.
TEST_F(GmViewPlaying, TheHudSitsWhereTheDemoFormPutsIt) {
    ASSERT_NO_FATAL_FAILURE(Play());
    HProfile form = ProfileCreate();
    const std::u16string text = ContentFormText();
    ProfileAddText(form, text.data(), unsigned(text.size()));
    const std::vector<gmtestkit::Listed> children = ListChildren();
    for (const auto& [code, name] : PLAYER_HUD) {
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        const gmtestkit::Listed* child = nullptr;
        for (const gmtestkit::Listed& c : children)
            if (c.code == code)
                child = &c;
        ASSERT_TRUE(child) << "the HUD window " << code << " is missing";
        // The window mode's form places some windows again; either mode's place is the form's.
        bool placed = false;
        for (const char16_t* section : {u"GmView", u"GmView-Windowed", u"GmView-FullScreen"}) {
            if (!*ProfileGetString(form, section, name, u"", 0))
                continue;
            const float x = ProfileGetFloat(form, section, name, -1, 0);
            const float y = ProfileGetFloat(form, section, name, -1, 1);
            const float w = ProfileGetFloat(form, section, name, -1, 2);
            const float h = ProfileGetFloat(form, section, name, -1, 3);
            // The form counts from the screen's top, the frames from its bottom.
            const float screen = ProfileGetFloat(form, section, u"DefSize", -1, 1);
            placed |= child->rect.x1 == x && child->rect.y1 == screen - y - h &&
                      child->rect.x2 == x + w && child->rect.y2 == screen - y;
        }
        EXPECT_TRUE(placed) << "the window is not at its place in the form: (" << child->rect.x1
                            << ", " << child->rect.y1 << ") to (" << child->rect.x2 << ", "
                            << child->rect.y2 << ")";
    }
    HandleClose(form);
}

// The HUD's standing windows, where the demo form puts them, keep apart: the weapon bar once sat
// inside the chat beside the skill bar, and the health and energy bars under the effects. The
// frame queues (dialogues, hints, notices) take turns over the play area and are left out.
TEST_F(GmViewPlaying, TheHudsStandingWindowsDoNotOverlap) {
    ASSERT_NO_FATAL_FAILURE(Play());
    const std::set<uint32_t> queues = {92, 93, 94, 95, 96};
    std::vector<gmtestkit::Listed> standing;
    for (const gmtestkit::Listed& c : ListChildren()) {
        if (PLAYER_HUD.count(c.code) && !queues.count(c.code))
            standing.push_back(c);
    }
    ASSERT_GE(standing.size(), PLAYER_HUD.size() - queues.size()) << "a HUD window is missing";
    for (size_t a = 0; a < standing.size(); ++a) {
        for (size_t b = a + 1; b < standing.size(); ++b) {
            const FrameRectF& ra = standing[a].rect;
            const FrameRectF& rb = standing[b].rect;
            const bool apart = ra.x2 <= rb.x1 || rb.x2 <= ra.x1 || ra.y2 <= rb.y1 || rb.y2 <= ra.y1;
            EXPECT_TRUE(apart) << "window " << standing[a].code << " at (" << ra.x1 << ", " << ra.y1
                               << ") to (" << ra.x2 << ", " << ra.y2 << ") overlaps window "
                               << standing[b].code << " at (" << rb.x1 << ", " << rb.y1 << ") to ("
                               << rb.x2 << ", " << rb.y2 << ")";
        }
    }
}

// The software device draws slowly; the eye is placed from the first frame on.
constexpr unsigned PICTURE_FRAMES = 10;

class GmViewPlayingPicture : public GmViewPlaying {
protected:
    bool SoftwareDevice() override { return true; }
};

// Drawn through the following camera, the playing screen's centre is the demo map's ground:
// neither the haze the scene clears to nor black.
TEST_F(GmViewPlayingPicture, TheCameraShowsTheGroundAtTheScreensCentre) {
    ASSERT_NO_FATAL_FAILURE(Play(PICTURE_FRAMES));
    const std::vector<uint32_t> pixels = Capture();
    const uint32_t centre =
        pixels[size_t(gmtestkit::PICTURE_HEIGHT / 2) * gmtestkit::PICTURE_WIDTH +
               gmtestkit::PICTURE_WIDTH / 2] &
        0xFFFFFF;
    const mapgen::EnvLook look;
    const uint32_t haze =
        uint32_t(look.hazeColor[2]) << 16 | uint32_t(look.hazeColor[1]) << 8 | look.hazeColor[0];
    EXPECT_NE(centre, haze) << "the scene shows only its haze at the centre";
    EXPECT_NE(centre, 0u) << "nothing is drawn at the centre of the playing screen";
}

// The demo characters (tools/content) stand before the camera in their own colours: the two
// monster classes the road names, one to each side of the line of sight between the camera and
// the player. Each frame is ended on the device, as the program's frame loop ends it: textures
// load at the end of a frame, and a model is drawn once its textures are in.
TEST_F(GmViewPlayingPicture, TheDemoCharactersStandInTheirOwnColours) {
    constexpr uint32_t FIRST_CLASS = 5, FIRST_AGENT = 50;
    constexpr float AHEAD = -120, ASIDE = 70; // behind the player, before the camera
    for (uint32_t i = 0; i < 2; ++i) {
        CharCliAppearance look{};
        look.words[0] = CONTENT_CHARACTER_MODELS[i];
        CharCliMonsterClassSet(FIRST_CLASS + i, look, u"");
    }
    ASSERT_NO_FATAL_FAILURE(Play(PICTURE_FRAMES));
    GrDeviceEndFrame(nullptr);
    Advance(FRAME_MS);
    const std::vector<uint32_t> before = Capture();
    const float fx = std::cos(FACING_ANGLE), fy = std::sin(FACING_ANGLE);
    for (uint32_t i = 0; i < 2; ++i) {
        const float side = i == 0 ? -ASIDE : ASIDE;
        agtest::CreateFields fields;
        fields.agent = FIRST_AGENT + i;
        fields.x = mapgen::DEMO_START_X + AHEAD * fx - side * fy;
        fields.y = mapgen::DEMO_START_Y + AHEAD * fy + side * fx;
        fields.fx = -fx;
        fields.fy = -fy;
        ASSERT_EQ(agtest::Dispatch(agtest::CreateRecord(fields)), 1);
        AvCreateCharView(FIRST_AGENT + i, CHAR_CLASS_MONSTER_BASE + FIRST_CLASS + i);
        IAgentView::CCharView* view = ManagerFindChar(FIRST_AGENT + i);
        ASSERT_TRUE(view && view->m_model) << "the demo character has no model";
        view->m_position[2] = m_ground;
    }
    for (unsigned frame = 0; frame < 2 * PICTURE_FRAMES; ++frame) {
        GrDeviceEndFrame(nullptr);
        Advance(FRAME_MS);
    }
    const std::vector<uint32_t> pixels = Capture();
    // The pixels the characters changed that show their own flat colours, each channel within
    // what shading and filtering may move it (the washed colours of an adding material were
    // 0x9F and more away).
    constexpr int TOLERANCE = 40;
    struct Found {
        uint32_t count = 0;
        double column = 0;
    } found[2];
    for (size_t p = 0; p < pixels.size(); ++p) {
        if (pixels[p] == before[p])
            continue;
        for (uint32_t i = 0; i < 2; ++i) {
            bool near = true;
            for (int shift : {0, 8, 16})
                near = near &&
                       std::abs(int((pixels[p] >> shift) & 0xFF) -
                                int((CONTENT_CHARACTER_COLORS[i] >> shift) & 0xFF)) <= TOLERANCE;
            if (near) {
                ++found[i].count;
                found[i].column += double(p % gmtestkit::PICTURE_WIDTH);
            }
        }
    }
    const Found& magenta = found[0];
    const Found& blue = found[1];
    ASSERT_GT(magenta.count, 30u) << "the first demo character is not drawn in its colour";
    ASSERT_GT(blue.count, 30u) << "the second demo character is not drawn in its colour";
    // The first stands to the right of the line of sight, the second to its left.
    EXPECT_GT(magenta.column / magenta.count, gmtestkit::PICTURE_WIDTH / 2.0);
    EXPECT_LT(blue.column / blue.count, gmtestkit::PICTURE_WIDTH / 2.0);
    for (uint32_t i = 0; i < 2; ++i)
        AvRemoveCharView(FIRST_AGENT + i);
}

// Floaters are frame content: this picture draws the interface too.
class GmViewPlayingInterfacePicture : public GmViewPlayingPicture {
protected:
    bool DrawsInterface() override { return true; }
};

// A damage number over the player's character: its glyphs (minus, 2 and 5 of the demo digit
// sheets, each cell a colour of its own) are drawn above the character's head, where the camera
// looks, from left to right, while the number shows whole.
TEST_F(GmViewPlayingInterfacePicture, ADamageNumberDrawsItsGlyphsAboveTheCharactersHead) {
    ASSERT_NO_FATAL_FAILURE(Play(PICTURE_FRAMES));
    GrDeviceEndFrame(nullptr);
    Advance(FRAME_MS);
    const std::vector<uint32_t> before = Capture();
    AvNumberMsg msg = {};
    msg.agent = HERO;
    msg.a = uint32_t(-25); // 0 and below: whole from its start to 1.12 s
    FrameBroadcastMsg(AV_MSG_NUMBER, &msg, nullptr);
    for (unsigned frame = 0; frame < 10; ++frame) { // 0.33 s: its scale has settled
        GrDeviceEndFrame(nullptr);
        Advance(FRAME_MS);
    }
    const std::vector<uint32_t> pixels = Capture();
    ASSERT_EQ(AtFloatCount(), 1u);
    // The floater's frame on the 1024 x 768 screen, in picture pixels (rows from the top). The
    // glyphs reach half the frame's width left of it (their origin is -8 units a glyph) and
    // overlap by half, so each shows a strip; the rest of the scene moves from frame to frame.
    const FrameRectF r = FrameGetScreenRect(AtFloatAt(0)->m_frame);
    const double toPicture = gmtestkit::PICTURE_WIDTH / 1024.0;
    const double left = (r.x1 - (r.x2 - r.x1)) * toPicture, right = r.x2 * toPicture;
    const double top = (768 - r.y2) * toPicture, bottom = (768 - r.y1) * toPicture;
    constexpr int TOLERANCE = 20;
    const auto near = [](uint32_t pixel, uint32_t argb) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((pixel >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) > TOLERANCE)
                return false;
        return true;
    };
    struct Glyph {
        uint32_t cell;
        uint32_t count = 0;
        double column = 0, row = 0;
    } glyphs[3] = {{AT_CELL_MINUS}, {2}, {5}};
    for (size_t p = 0; p < pixels.size(); ++p) {
        const double column = double(p % gmtestkit::PICTURE_WIDTH);
        const double row = double(p / gmtestkit::PICTURE_WIDTH);
        if (pixels[p] == before[p] || column < left || column > right || row < top || row > bottom)
            continue;
        for (Glyph& glyph : glyphs)
            for (uint32_t sheet = 0; sheet < 5; ++sheet)
                if (near(pixels[p], ContentDigitColor(sheet, glyph.cell))) {
                    ++glyph.count;
                    glyph.column += column;
                    glyph.row += row;
                    break;
                }
    }
    for (Glyph& glyph : glyphs) {
        ASSERT_GE(glyph.count, 5u) << "glyph cell " << glyph.cell << " is not drawn";
        glyph.column /= glyph.count;
        glyph.row /= glyph.count;
    }
    EXPECT_LT(glyphs[0].column, glyphs[1].column) << "minus, then 2";
    EXPECT_LT(glyphs[1].column, glyphs[2].column) << "2, then 5";
    const double middle = (glyphs[0].column + glyphs[2].column) / 2;
    EXPECT_NEAR(middle, gmtestkit::PICTURE_WIDTH / 2.0, gmtestkit::PICTURE_WIDTH / 10.0)
        << "not over the character the camera looks at";
    for (const Glyph& glyph : glyphs)
        EXPECT_LT(glyph.row, gmtestkit::PICTURE_HEIGHT / 2.0) << "not above the head";
}

// A speech line over the player's character (the server's speech record, 0x10000017): once its
// text decodes, the balloon is shown over the head with its text, drawn in the balloon art's
// colour.
TEST_F(GmViewPlayingInterfacePicture, ASpeechBalloonIsDrawnInItsArtOverTheSpeaker) {
    ASSERT_NO_FATAL_FAILURE(Play(PICTURE_FRAMES));
    GrDeviceEndFrame(nullptr);
    Advance(FRAME_MS);
    const CharCliSpeechEvent speech = {HERO, TextEncode(9), {}};
    FrameBroadcastMsg(UI_MSG_CHAR_SPEECH, &speech, nullptr);
    ListChildren(); // the text decodes
    for (unsigned frame = 0; frame < 10; ++frame) {
        GrDeviceEndFrame(nullptr);
        Advance(FRAME_MS);
    }
    const uint32_t balloon = FrameGetChild(m_view, GmViewRangeCode(GM_CONTROL_RANGE_MONOLOG, HERO));
    ASSERT_TRUE(balloon) << "no balloon";
    ASSERT_TRUE(FrameIsShown(balloon)) << "the balloon is hidden";
    const FrameRectF r = FrameGetScreenRect(balloon);
    ASSERT_GT(r.x2 - r.x1, 4.0f) << "the balloon has no width";
    ASSERT_GT(r.y2 - r.y1, 4.0f) << "the balloon has no height";
    const std::vector<uint32_t> pixels = Capture();
    const double toPicture = gmtestkit::PICTURE_WIDTH / 1024.0;
    constexpr int TOLERANCE = 24;
    uint32_t art = 0;
    unsigned count = 0;
    const ContentArt* arts = ContentArtGet(&count);
    for (unsigned i = 0; i < count; ++i)
        if (arts[i].fileId == CONTENT_BALLOON_ART)
            art = arts[i].color;
    unsigned inside = 0, coloured = 0;
    for (size_t p = 0; p < pixels.size(); ++p) {
        const double column = double(p % gmtestkit::PICTURE_WIDTH) / toPicture;
        const double row = 768 - double(p / gmtestkit::PICTURE_WIDTH) / toPicture;
        if (column < r.x1 || column >= r.x2 || row < r.y1 || row >= r.y2)
            continue;
        ++inside;
        bool near = true;
        for (int shift : {0, 8, 16})
            near = near && std::abs(int((pixels[p] >> shift) & 0xFF) -
                                    int((art >> shift) & 0xFF)) <= TOLERANCE;
        coloured += near;
    }
    ASSERT_GT(inside, 10u) << "the balloon covers no pixel of the picture";
    EXPECT_GT(coloured * 2, inside) << "the balloon's art is not drawn in its rectangle ("
                                    << coloured << " of " << inside << " pixels)";
    EXPECT_GT(r.y1, 768 / 2.0f) << "not above the head the camera looks at";
}

} // namespace

} // namespace gmplay_test
