/*
 * Exercises the skill list through the messages it answers, checking shape, counts, names and
 * icons against a direct walk of the skill table or a small hand-made one. The fixture creates the
 * list with fake icon services in place; a test then fills it by entry number, answers the name
 * decodings that queue up and reads the rows back from the list view. Names and icon files arrive
 * when a test delivers them, so the states before and after an arrival can be told apart. A
 * derived fixture puts real images into the archive and compares composed pixels. The finder
 * override and the store services are set globally, so teardown resets both.
 */
#include "hv/ui/store/storeskilllist.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/file/exefiletest.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constskill.h"
#include "hv/const/constskilltest.h"
#include "hv/ui/store/storeint.h"
#include "hv/ui/store/storetest.h"

namespace {

using storetest::TestArchive;

// Added to a skill id to form its icon's file id: skill 2 has file 700002. Tests deliver icons
// through FakeIcon too, so both sides agree on the id.
constexpr uint32_t ICON_BASE = 700000;

// The table's player skills of a chapter and profession the list may show, walked directly.
std::vector<uint32_t> TableSkills(uint32_t chapter, uint32_t profession) {
    // Starts at id 1 because 0 stands for no skill. The ids come out ascending, which makes the
    // first element a stable choice for FirstName.
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; id < CONST_SKILLS; ++id) {
        const ConstSkillRow& row = *ConstSkillGet(id);
        if (ConstSkillByte(row, CONST_SKILL_BYTE_PLAYER) == 1 &&
            row.words[CONST_SKILL_WORD_CHAPTER] == chapter &&
            ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION) == profession &&
            !(row.words[CONST_SKILL_WORD_FLAGS] & (0x80000 | 0x2000000)))
            ids.push_back(id);
    }
    return ids;
}

uint32_t FakeIcon(uint32_t skill) {
    return ICON_BASE + skill;
}

// The shell's list of the same make: two layers, the icon and its overlays.
HFrameImageList FakeImageList(uint32_t, uint32_t) {
    // Both arguments are ignored. The 56 x 56 image size has to match SIZE in the pixel tests,
    // which index the composed image by it.
    HFrameImageList list = FrameImageListCreateEmpty(21, 0, 0x100000, {56, 56});
    FrameImageListAddLayer(list, 0, 0, 0);
    return list;
}

// Pending decodings answered: those of the coded text with `text`, the others with `rest`
// (null: left pending).
void Answer(const std::u16string& coded, const char16_t* text, const char16_t* rest) {
    // The two queues run in parallel, decodes[i] belonging to codes[i]. They are copied and
    // emptied before a callback runs, so a decoding queued by a callback neither disturbs this
    // loop nor gets lost.
    auto decodes = frtest::T().decodes;
    auto codes = frtest::T().coded;
    frtest::T().decodes.clear();
    frtest::T().coded.clear();
    for (size_t i = 0; i < decodes.size(); ++i) {
        const char16_t* answer = codes[i] == coded ? text : rest;
        if (answer) {
            decodes[i].first(decodes[i].second, answer);
        } else {
            // Put back into both queues together, so the indices still match when a later call
            // answers the rest.
            frtest::T().decodes.push_back(decodes[i]);
            frtest::T().coded.push_back(codes[i]);
        }
    }
}

// The coded name of the first skill of chapter 0, profession 0.
std::u16string FirstName() {
    // at() throws if the group has no skill, instead of reading past the end of an empty vector.
    return TextEncode(ConstSkillGet(TableSkills(0, 0).at(0))->words[37]);
}

// Static, so the pointer handed to StoreSetServices stays valid between tests. Just the icon id
// and image list slots are filled; the others are null.
const StoreServices& IconServices() {
    static const StoreServices s_services = {nullptr,  nullptr,       nullptr,
                                             FakeIcon, FakeImageList, nullptr};
    return s_services;
}

class StoreSkillList : public storetest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ImgStartup(); // an icon file that cannot be read shows the placeholder, converted
        m_archive.Open();
        // The services are in place before the list is created and filled, so the rows find the
        // fake icons.
        StoreSetServices(&IconServices());
        m_list = FrameCreate(MakeParent(), 0x300, 9, StoreSkillListProc, 0, nullptr);
        FrameSetRect(m_list, {0, 0}, {600, 500});
    }
    void TearDown() override {
        // Without this a test's own walk would stay in force for the tests that run after it in
        // the same process.
        StoreSkillSetFinderForTest(nullptr);
        StoreSetServices(nullptr);
        m_archive.Close();
        StoreTest::TearDown();
    }
    StoreSkillCounts Fill(uint32_t entry) {
        // Preset to 99 so that a message which writes no answer shows up as a wrong count, even
        // where 0 is expected.
        StoreSkillCounts counts = {99, 99};
        // The entry number itself travels as the message's pointer argument; it is not an address
        // and must not be dereferenced. Entry 0 therefore arrives as a null argument.
        FrameSendMsg(m_list, STORE_SKILLS_MSG_FILL, reinterpret_cast<const void*>(uintptr_t(entry)),
                     &counts);
        return counts;
    }
    uint32_t View() const { return FrameGetChild(m_list, STORE_SKILLS_VIEW); }
    static bool IsRow(uint32_t item) {
        // A frame can carry several classes, so it counts as a row if the row procedure is among
        // them.
        for (const auto& entry : FrameLookup(item)->classes) {
            if (entry.proc == StoreSkillRowProc)
                return true;
        }
        return false;
    }
    // The list's items in order: 'H' a shown header, 'h' a hidden one, 'r' a row.
    std::string Shape() const {
        // The walk asks for the first item and then for the one after the last code found, ending
        // when the item comes back 0. With item starting at 0, a list with no items gives an empty
        // string.
        std::string shape;
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(View(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            // Visibility is looked up for headers alone; a row gives 'r' whether or not it is
            // shown.
            if (!IsRow(item))
                shape += CtlFrameListIsItemShown(View(), code) ? 'H' : 'h';
            else
                shape += 'r';
            CtlFrameListFindItem(View(), CTL_FRAMELIST_AFTER, code, &item, &code);
        }
        return shape;
    }
    std::vector<uint32_t> Rows() const {
        // The rows of all groups in list order with the headers left out, so the first group's
        // rows come first.
        std::vector<uint32_t> rows;
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(View(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            if (IsRow(item))
                rows.push_back(item);
            CtlFrameListFindItem(View(), CTL_FRAMELIST_AFTER, code, &item, &code);
        }
        return rows;
    }
    static std::u16string Name(uint32_t row, unsigned i) {
        std::u16string text;
        // Children 0 and 1 of a row are the name texts of its two skills.
        CtlTextGetDecodedText(FrameGetChild(row, i), &text);
        return text;
    }
    // Every pending decoding answered with "<skill id>" reversed, so the order is not the ids'.
    static void AnswerNames() {
        auto decodes = frtest::T().decodes;
        frtest::T().decodes.clear();
        frtest::T().coded.clear();
        for (size_t i = 0; i < decodes.size(); ++i) {
            // The names count down from z in queue order: the first is "nz", the second "ny", the
            // 26th "na", and the 27th "nz" again. Descending names mean a list that merely kept
            // the order of arrival would fail the sorting check, while repeated ones are harmless
            // to it.
            const std::u16string name = u"n" + std::u16string(1, char16_t(u'z' - i % 26));
            decodes[i].first(decodes[i].second, name.c_str());
        }
    }

    TestArchive m_archive;
    uint32_t m_list = 0;
};

// Entries 27 to 29 bring core skills plus a chapter's, 49 to 53 a chapter's alone, and 0 and 26
// nothing, so their shape is empty. A case covers professions 0 up to, not including, its
// professions value. One list is refilled throughout, so each shape also shows that the previous
// entry's items are gone.
TEST_F(StoreSkillList, GroupsAndCountsPerEntry) {
    const struct {
        uint32_t entry, chapter, professions;
        bool core;
    } cases[] = {
        {27, 1, 7, true},  {28, 2, 9, true},  {29, 3, 11, true},  {49, 0, 7, false},
        {50, 1, 7, false}, {51, 2, 9, false}, {52, 3, 11, false}, {53, 4, 11, false},
        {0, 0, 0, false},  {26, 0, 0, false},
    };
    for (const auto& c : cases) {
        std::string shape;
        uint32_t core = 0, chapter = 0;
        for (uint32_t p = 0; p < c.professions; ++p) {
            const size_t own = TableSkills(c.chapter, p).size();
            const size_t basic = c.core ? TableSkills(0, p).size() : 0;
            core += uint32_t(basic);
            chapter += uint32_t(own);
            // A header is hidden when a chapter-only entry has no skill for that profession. With
            // core skills included the header is expected to show even over an empty group.
            shape += !c.core && own == 0 ? 'h' : 'H';
            // Core and chapter skills share one group and are rounded up to whole rows together: 3
            // own and 4 core skills make (3 + 4 + 1) / 2 = 4 rows, not 2 + 2 counted apart by luck
            // but one run of seven.
            shape += std::string((own + basic + 1) / 2, 'r');
        }
        const StoreSkillCounts counts = Fill(c.entry);
        EXPECT_EQ(counts.core, core) << c.entry;
        EXPECT_EQ(counts.chapter, chapter) << c.entry;
        EXPECT_EQ(Shape(), shape) << c.entry;
        // This entry's names are dropped unanswered, so the queues do not grow from case to case.
        frtest::T().decodes.clear();
        frtest::T().coded.clear();
    }
}

// A walk of the test's own: chapter 0 has skills 10 and 11 for profession 0 and skill 12 for
// profession 2, chapter 1 skill 20 for profession 1; every other group is empty.
bool SmallWalk(uint32_t chapter, uint32_t profession, uint32_t* iterator, uint32_t* skill) {
    // The iterator is the last skill returned, so skills must ascend within a group. From 0,
    // chapter 0 and profession 0 give 10, then 11, then false, which leaves both outputs
    // untouched.
    static const uint32_t table[][3] = {{0, 0, 10}, {0, 0, 11}, {0, 2, 12}, {1, 1, 20}};
    for (const auto& row : table) {
        if (row[0] == chapter && row[1] == profession && row[2] > *iterator) {
            *iterator = *skill = row[2];
            return true;
        }
    }
    return false;
}

// With entry 49, profession 0 fits skills 10 and 11 in one row ("Hr"), profession 1 is hidden,
// profession 2 has skill 12 ("Hr") and professions 3 to 6 are hidden. Entry 27 adds skill 20 under
// profession 1, and its four empty groups keep their headers.
TEST_F(StoreSkillList, EmptyChapterGroupsHideTheirHeaderButCoreGroupsNever) {
    StoreSkillSetFinderForTest(SmallWalk);
    const StoreSkillCounts chapterOnly = Fill(49); // chapter 0, professions 0-6
    EXPECT_EQ(chapterOnly.core, 0u);
    EXPECT_EQ(chapterOnly.chapter, 3u);
    EXPECT_EQ(Shape(), "HrhHrhhhh");
    const StoreSkillCounts core = Fill(27); // chapter 1 with each profession's core skills
    EXPECT_EQ(core.core, 3u);
    EXPECT_EQ(core.chapter, 1u);
    EXPECT_EQ(Shape(), "HrHrHrHHHH");
}

// The chapter sits from bit 24 up, the profession in bits 16 to 23 and the skill in the low 16
// bits: 4, 10 and 3432 (0x0D68) give 0x040A0D68. Skill 0xFFFE checks that a large id does not
// spill into the profession.
TEST_F(StoreSkillList, CallerValuesPackChapterProfessionAndSkill) {
    const struct {
        uint32_t chapter, profession, skill, value;
    } cases[] = {
        {0, 0, 1, 0x00000001},
        {4, 10, 3432, 0x040A0D68},
        {5, 1, 0xFFFE, 0x0501FFFE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StoreSkillPackValue(c.chapter, c.profession, c.skill), c.value);
        // Starting values that no case uses, so an output left unwritten is noticed.
        uint32_t chapter = 9, profession = 9, skill = 9;
        StoreSkillUnpackValue(c.value, &chapter, &profession, &skill);
        EXPECT_EQ(chapter, c.chapter);
        EXPECT_EQ(profession, c.profession);
        EXPECT_EQ(skill, c.skill);
    }
}

TEST_F(StoreSkillList, RowsShowSortedNamesTwoARowOnceTheGroupHasAnswered) {
    Fill(49);
    const std::vector<uint32_t> rows = Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(StoreSkillRowGetSkill(rows[0], 0), 0u); // nothing before the names come
    AnswerNames();
    bool sawOddEnd = false;
    for (uint32_t row : rows) {
        ASSERT_NE(StoreSkillRowGetSkill(row, 0), 0u);
        // A missing second skill marks the end of a group with an odd count; its name text must be
        // blank.
        if (!StoreSkillRowGetSkill(row, 1)) {
            sawOddEnd = true;
            EXPECT_EQ(Name(row, 1), u"");
        }
    }
    // Within the first group the names ascend row by row, left to right.
    const size_t first = (TableSkills(0, 0).size() + 1) / 2;
    // Five skills would take three rows and give five names, the last row adding one. Comparing
    // the count with the table catches a skill that was lost or shown twice.
    std::vector<std::u16string> names;
    for (size_t r = 0; r < first; ++r) {
        names.push_back(Name(rows[r], 0));
        if (StoreSkillRowGetSkill(rows[r], 1))
            names.push_back(Name(rows[r], 1));
    }
    EXPECT_EQ(names.size(), TableSkills(0, 0).size());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Covers the same seven professions as entry 49, so a half-filled row is expected exactly when
    // one of its groups has an odd count.
    const bool anyOdd = [] {
        for (uint32_t p = 0; p < 7; ++p) {
            if (TableSkills(0, p).size() % 2)
                return true;
        }
        return false;
    }();
    EXPECT_EQ(sawOddEnd, anyOdd);
}

// An entry's name is also empty before its decoding, so emptiness cannot serve as the sign that a
// name is still awaited. The empty answer must count as an arrival, or the group would never show
// its rows.
TEST_F(StoreSkillList, ANameThatDecodesEmptyDoesNotHoldItsGroupBack) {
    Fill(49);
    const std::vector<uint32_t> rows = Rows();
    ASSERT_FALSE(rows.empty());
    Answer(FirstName(), u"", u"name");
    EXPECT_NE(StoreSkillRowGetSkill(rows[0], 0), 0u);
    EXPECT_EQ(Name(rows[0], 0), u""); // sorted first
}

TEST_F(StoreSkillList, AGroupWaitsForItsLastName) {
    Fill(49);
    const std::vector<uint32_t> rows = Rows();
    ASSERT_FALSE(rows.empty());
    // Null leaves the first name pending while the others become "b". The rows must stay blank
    // until the second call delivers "a", which then sorts to the front.
    Answer(FirstName(), nullptr, u"b");
    EXPECT_EQ(StoreSkillRowGetSkill(rows[0], 0), 0u);
    Answer(FirstName(), u"a", nullptr);
    EXPECT_NE(StoreSkillRowGetSkill(rows[0], 0), 0u);
    EXPECT_EQ(Name(rows[0], 0), u"a");
}

TEST_F(StoreSkillList, NamesOfGoldSkillsAreGoldAndIconsArriveOnALaterTick) {
    // The row stands alone, without list or group, and gets its pair of entries directly with
    // names already decoded.
    const uint32_t row = FrameCreate(MakeParent(), 0, 0, StoreSkillRowProc, 0, nullptr);
    // The generated table may hold no gold skill: one is made gold here.
    constskilltest::SkillRows rows;
    const uint32_t plain = 1, gold = 2;
    // Both flags are set explicitly, so the expected colours do not depend on what the table holds
    // for skills 1 and 2.
    rows[plain].words[CONST_SKILL_WORD_FLAGS] &= ~STORE_SKILL_GOLD_FLAG;
    rows[gold].words[CONST_SKILL_WORD_FLAGS] |= STORE_SKILL_GOLD_FLAG;
    // The plain skill's file is there before the row is shown, so its icon is ready at once; the
    // gold one's is held back to test the later pick-up.
    TestArchive::Arrive(FakeIcon(plain));
    StoreSkillEntry pair[2] = {{0, u"plain", 0, plain}, {0, u"gold", 0, gold}};
    FrameSendMsg(row, STORE_SKILL_ROW_MSG_SHOW, pair, nullptr);
    uint32_t colour = 0;
    FrameSendMsg(FrameGetChild(row, 0), CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
    EXPECT_EQ(colour, STORE_SKILL_NAME_PLAIN);
    EXPECT_TRUE(StoreSkillRowIconReady(row, 0));
    FrameSendMsg(FrameGetChild(row, 1), CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
    EXPECT_EQ(colour, STORE_SKILL_NAME_GOLD);
    EXPECT_FALSE(StoreSkillRowIconReady(row, 1));
    // A tick without the file must not make the icon ready.
    Step(16);
    EXPECT_FALSE(StoreSkillRowIconReady(row, 1));
    TestArchive::Arrive(FakeIcon(gold));
    Step(16);
    EXPECT_TRUE(StoreSkillRowIconReady(row, 1));
    // The drawn layer is looked at one step after the icon became ready.
    Step(16);
    EXPECT_NE(uictltest::Layer(row, 1).find("image"), std::string::npos)
        << uictltest::Layer(row, 1);
}

// Icons composed from real pixels: the icon, the frame overlay over it and, on gold skills, the
// gold overlay blended on top.
class StoreSkillIconPixels : public StoreSkillList {
protected:
    // Each pair of these colours differs by at least 127 in some channel, far beyond the tolerance
    // of Near, so one cannot pass for another.
    static constexpr uint32_t GREY = 0xFF808080, RED = 0xFFFF0000, GOLD = 0xFFFFC000;
    static constexpr uint32_t SIZE = 56;

    // An ARGB image written into the archive under a file id, as the files arrive.
    void Arrive(uint32_t id, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
        // The pixels pass through a real image file, so the archive holds the bytes a loader would
        // read. The vector must hold width * height values, as its size is not checked. A failed
        // assertion here leaves this helper, not the test that called it.
        const uint8_t* levels[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
        const std::u16string path = m_files.Path("art.tga");
        ASSERT_EQ(
            GrImageWriteFile(path.c_str(), levels, nullptr, GR_FORMAT_ARGB8888, {width, height}, 1),
            1u);
        const std::string bytes = m_files.Get("art.tga");
        HFile file = FileOpenIdStream(nullptr, id, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    // The overlay art, 56 x 56 images four a row: image 0 a frame with a red corner, image 2 a
    // gold square in the middle; transparent elsewhere.
    void ArriveOverlays() {
        // Image n starts at column n * 56, so image 2 starts at 112 and its gold square covers
        // columns 128 to 151 and rows 16 to 39. Zero pixels have zero alpha and stay transparent.
        std::vector<uint32_t> art(256 * 128, 0);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                art[y * 256 + x] = RED;
        for (uint32_t y = 16; y < 40; ++y)
            for (uint32_t x = 2 * SIZE + 16; x < 2 * SIZE + 40; ++x)
                art[y * 256 + x] = GOLD;
        Arrive(104946, 256, 128, art);
    }
    // The row's icon i with its layers composed, as ARGB pixels of SIZE x SIZE.
    static std::vector<uint32_t> Composed(uint32_t row, unsigned i) {
        // An icon that was never drawn has no list and yields an empty vector, which the size
        // assertions of the tests catch.
        const StoreSkillRowImage image = StoreSkillRowGetImage(row, i);
        if (!image.list)
            return {};
        // The pages wait on the icon's file: their changes run first, the file loaded at once.
        FramePoint size = {}, at = {};
        if (HandleRec* material = FrameImageListGetImage(image.list, image.index, &size, &at)) {
            const auto& textures = IGrMaterialFromHandle(material)->m_textures->m_textures;
            for (uint32_t t = 0; t < textures.Count(); ++t)
                IGrTextureProcessPending(textures[t]);
            // The material handle was obtained here and is released once its textures have been
            // processed.
            HandleClose(material);
        }
        HandleRec* texture = FrameImageListExtractImage(image.list, image.index, nullptr, nullptr);
        auto* data = static_cast<CIGrTexture2dData*>(IGrTextureFromHandle(texture)->m_data);
        // The composing waits on the pages' own changes, whose loads may still be on their way
        // on a loaded machine: frames end until it has run.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!data->IsReady() && std::chrono::steady_clock::now() < until) {
            IGrTextureResetUpdateCount();
            IGrTextureEndFrame();
            // The pause gives loading threads time to run instead of spinning through frames.
            if (!data->IsReady())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const uint8_t* bits = nullptr;
        uint32_t format = 0;
        Coord2u dims = {};
        data->GetLevel(0, &bits, &format, &dims);
        std::vector<uint32_t> pixels;
        // Rows are stepped by dims.x because the texture may be wider than the icon. With no bits
        // or another format the result stays empty, so the caller fails on size rather than on
        // wrong colours.
        if (bits && format == GR_FORMAT_ARGB8888)
            for (uint32_t y = 0; y < SIZE; ++y)
                for (uint32_t x = 0; x < SIZE; ++x)
                    pixels.push_back(reinterpret_cast<const uint32_t*>(bits)[y * dims.x + x]);
        // Closed after the copy, so bits is not read once the texture may be gone.
        HandleClose(texture);
        return pixels;
    }
    static bool Near(uint32_t argb, uint32_t want) {
        // Compares blue, green and red and ignores alpha. A difference of 24 still passes, so 0x80
        // matches 0x98 but not 0x99, which leaves room for rounding in scaling and blending.
        for (int shift : {0, 8, 16}) {
            const int a = int(argb >> shift & 0xFF), b = int(want >> shift & 0xFF);
            if (std::abs(a - b) > 24)
                return false;
        }
        return true;
    }

    TestFiles m_files{"storeskillicons"};
};

TEST_F(StoreSkillIconPixels, GoldSkillsGetTheGoldOverlayOverTheirFramedIcon) {
    constskilltest::SkillRows rows;
    const uint32_t plain = 1, gold = 2;
    rows[plain].words[CONST_SKILL_WORD_FLAGS] &= ~STORE_SKILL_GOLD_FLAG;
    rows[gold].words[CONST_SKILL_WORD_FLAGS] |= STORE_SKILL_GOLD_FLAG;
    // The overlays and both icons are in the archive before the row is shown, so composing has all
    // its sources.
    ArriveOverlays();
    for (uint32_t skill : {plain, gold})
        Arrive(FakeIcon(skill), 64, 64, std::vector<uint32_t>(64 * 64, GREY)); // as icons are
    const uint32_t row = FrameCreate(MakeParent(), 0, 0, StoreSkillRowProc, 0, nullptr);
    FrameSetRect(row, {0, 0}, {400, 60});
    StoreSkillEntry pair[2] = {{0, u"plain", 0, plain}, {0, u"gold", 0, gold}};
    FrameSendMsg(row, STORE_SKILL_ROW_MSG_SHOW, pair, nullptr);
    Step(16);
    Step(16);

    const std::vector<uint32_t> icons[2] = {Composed(row, 0), Composed(row, 1)};
    // Positions are y * 56 + x. The middle (28, 28) lies inside the gold square, the corner (1, 1)
    // inside the red one, and the edge (8, 28) in neither, so there the icon itself must show.
    const uint32_t middle = 28 * SIZE + 28, corner = 1 * SIZE + 1, edge = 28 * SIZE + 8;
    for (unsigned i = 0; i < 2; ++i) {
        // Must stay an assertion that stops the test, since the checks below index the vector.
        ASSERT_EQ(icons[i].size(), size_t(SIZE * SIZE)) << "icon " << i << " was composed";
        EXPECT_PRED2(Near, icons[i][corner], RED) << "the frame overlay lies over icon " << i;
        EXPECT_PRED2(Near, icons[i][edge], GREY) << "the icon shows through the frame";
    }
    EXPECT_PRED2(Near, icons[0][middle], GREY) << "a plain skill shows its icon";
    EXPECT_PRED2(Near, icons[1][middle], GOLD) << "a gold skill has the gold overlay on top";

    // The icons are composed once per shown skill; a row shown again composes its new skills.
    Step(16);
    // Swapping the pair changes the skill in both positions, so an icon left over from the first
    // showing would appear with the wrong middle colour.
    StoreSkillEntry swapped[2] = {pair[1], pair[0]};
    FrameSendMsg(row, STORE_SKILL_ROW_MSG_SHOW, swapped, nullptr);
    Step(16);
    Step(16);
    const std::vector<uint32_t> again[2] = {Composed(row, 0), Composed(row, 1)};
    ASSERT_EQ(again[0].size(), size_t(SIZE * SIZE));
    ASSERT_EQ(again[1].size(), size_t(SIZE * SIZE));
    EXPECT_PRED2(Near, again[0][middle], GOLD) << "the gold skill now shown first";
    EXPECT_PRED2(Near, again[1][middle], GREY) << "the plain skill now shown second";
}

} // namespace
