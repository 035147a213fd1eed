#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/logtest.h"
#include "base/rtl/prop.h"
#include "contentchar.h"
#include "contentcredits.h"
#include "contentfont.h"
#include "contentgen.h"
#include "contentground.h"
#include "contenticons.h"
#include "contenttest.h"
#include "engine/frame/frtest.h"
#include "engine/gr/fnt/fntrle.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grfontdata.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/record/recapi.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlcache.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdlmtl.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndcat.h"
#include "engine/sound/snddecode.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/composite/data/cpsdata.h"
#include "hv/const/constchar.h"
#include "hv/const/constcontent.h"
#include "hv/const/constfile.h"
#include "hv/const/constfiles.h"
#include "hv/const/constfont.h"
#include "hv/const/constkey.h"
#include "hv/const/constmission.h"
#include "hv/const/conststrings.h"
#include "hv/const/consttxt.h"
#include "hv/const/constworld.h"
#include "hv/lang/langapi.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/controls/uicountdown.h"
#include "mapgendemo.h"
#include "strfile.h"

namespace uicontent_test {

namespace {

std::vector<uint8_t> ReadId(HandleRec* archive, uint32_t id);

// The demo archive written by the content writer, as the interface reads it.
class DemoContent : public frtest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The program starts the image library before any map loads (tiles convert on the
        // first load).
        ImgStartup();
        const char* dir = std::getenv("HV_TEST_TMP");
        m_host = std::string(dir && *dir ? dir : "/tmp") + "/content-" + std::to_string(getpid()) +
                 ".dat";
        std::remove(m_host.c_str());
        m_path.assign(m_host.begin(), m_host.end());
    }
    void TearDown() override {
        FileSetDefaultArchive(nullptr);
        HandleCloseIfOpen(m_archive);
        std::remove(m_host.c_str());
        FrameTest::TearDown();
    }
    // Writes the demo archive and opens it for reading as the default archive, writable too
    // when asked (a map's or a model's first load writes its expanded form).
    void Write(bool startupContent = true, bool writable = false) {
        std::string error;
        if (startupContent)
            ASSERT_TRUE(ContentTestArchive(m_host, &error)) << error;
        else
            ASSERT_TRUE(ContentWriteArchive(m_path.c_str(), &error, false)) << error;
        unsigned openError = 0;
        m_archive = FileOpenArchive(
            m_path.c_str(), FILE_OPEN_READ | (writable ? FILE_OPEN_WRITE : 0), &openError, nullptr);
        ASSERT_TRUE(m_archive) << openError;
        FileSetDefaultArchive(m_archive);
    }
    // The demo archive written and its forms loaded.
    void WriteForms() {
        ASSERT_NO_FATAL_FAILURE(Write());
        char16_t forms[FILE_ID_PATH_CHARS];
        FileIdToPath(CONTENT_FORM_FILE, forms);
        ASSERT_TRUE(FrameLoadForms(forms));
    }
    // A form laid out in a parent of that size, with the children it places.
    struct Form {
        const char16_t* name;
        float width, height;
        std::vector<const char16_t*> children;
    };
    // The named children as the form lays them out in a parent of that size: position and
    // size of each, in order.
    struct Placed {
        FramePoint pos, size;
    };
    std::vector<Placed> LayOut(const char16_t* formName, FramePoint parentSize,
                               const std::vector<const char16_t*>& names) {
        const uint32_t parent = MakeAt(0, 0, 0, parentSize.x, parentSize.y);
        const FramePlacement form = {FRAME_PLACE_FORM, 0, 0, 0, 0};
        std::vector<uint32_t> children;
        for (const char16_t* name : names) {
            children.push_back(
                Make(parent, 0, uint32_t(children.size() + 1), frtest::LogProc, name));
            FrameSetPlacement(children.back(), &form);
        }
        FrameApplyForm(parent, formName);
        Step();
        Step();
        std::vector<Placed> placed(children.size());
        for (size_t i = 0; i < children.size(); ++i)
            FrameGetRect(children[i], &placed[i].pos, &placed[i].size, nullptr, nullptr);
        FrameDestroy(parent);
        return placed;
    }
    // The demo archive's model effects file, converted as the model layer loads it.
    void LoadEffects(ModelEffectTable* table) {
        ASSERT_NO_FATAL_FAILURE(Write());
        table->bytes = ReadId(m_archive, CONTENT_MODEL_EFFECTS_FILE);
        ASSERT_TRUE(ModelEffectsValidate(table->bytes.data(), uint32_t(table->bytes.size())));
        ASSERT_TRUE(ModelEffectsConvert(&table->bytes));
        table->loaded = true;
    }
    std::string m_host;
    std::u16string m_path;
    HandleRec* m_archive = nullptr;
};

// The whole content of one archive file.
std::vector<uint8_t> ReadId(HandleRec* archive, uint32_t id) {
    unsigned error = 0;
    HandleRec* file = FileOpenIdStream(archive, id, 0, FILE_OPEN_READ, &error);
    if (!file)
        return {};
    uint32_t bytes = 0;
    const uint8_t* locked = FileLock(file, &bytes);
    std::vector<uint8_t> data;
    if (locked)
        data.assign(locked, locked + bytes);
    FileUnlock(file, locked);
    HandleClose(file);
    return data;
}

struct Record {
    uint32_t top, width, height;
    std::vector<uint8_t> coverage;
};

// Every record of a range file; stops (and says so) at one that does not decode whole.
std::vector<Record> Records(const std::vector<uint8_t>& data, bool* whole) {
    std::vector<Record> records;
    *whole = true;
    for (uint32_t offset = 0; offset < data.size();) {
        CFontRle rle;
        if (!rle.Start(data.data() + offset, uint32_t(data.size()) - offset) || rle.BadKind()) {
            *whole = false;
            break;
        }
        Record record{rle.m_top, rle.m_width, rle.m_height, {}};
        for (uint32_t i = 0; i < rle.m_width * rle.m_height; ++i)
            record.coverage.push_back(uint8_t(rle.Next()));
        if (rle.Overrun()) {
            *whole = false;
            break;
        }
        records.push_back(record);
        offset += rle.End();
    }
    return records;
}

// What start-up reads for sound: the category and room-effect files load without a failure
// logged, and the start music is an MP3 that decodes to sound.
TEST_F(DemoContent, SoundFilesLoadAndTheStartMusicDecodes) {
    ASSERT_NO_FATAL_FAILURE(Write());
    LogQueue* log = LogQueueOpen(0);
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(SND_FILE_CATEGORIES, path);
    SndLoadCategories(path);
    FileIdToPath(SND_FILE_EAX_PROFILE, path);
    EXPECT_EQ(SndLoadEaxProfile(path), 1);
    for (const std::string& line : LogTestDrain(log))
        EXPECT_EQ(line.find("Failed to load"), std::string::npos) << line;
    LogQueueClose(log);
    EXPECT_EQ(SndGetCategory(SndCategoryKey("music"))->maxSounds, 2);

    const std::vector<uint8_t> music = ReadId(m_archive, CONTENT_START_MUSIC_FILE);
    ASSERT_TRUE(DecodeStartup());
    struct Stop {
        ~Stop() { DecodeShutdown(); }
    } stop;
    std::unique_ptr<SndDecoder> decoder(DecodeCreateMp3Decoder());
    SndFormat format{};
    ASSERT_TRUE(decoder->Open(music.data(), uint32_t(music.size()), &format));
    std::vector<uint8_t> pcm(1 << 20);
    uint8_t* dst = pcm.data();
    uint32_t room = uint32_t(pcm.size());
    while (decoder->Decode(&dst, &room) > 0) {
    }
    const size_t samples = size_t(dst - pcm.data()) / 2;
    EXPECT_GT(samples * 1000 / format.samplesPerSec, 1000u) << "over a second of sound";
    int peak = 0;
    for (size_t i = 0; i < samples; ++i)
        peak = std::max(peak, std::abs(int(int16_t(pcm[2 * i] | pcm[2 * i + 1] << 8))));
    EXPECT_GT(peak, 1000) << "the tone is heard";
}

TEST_F(DemoContent, TheAnnouncementFileFeedsTheMessageOfTheDay) {
    Write();
    std::vector<UiMotdEntry> shown;
    const uint32_t march = UiMotdSecondsOf(2026, 3, 1, 0);
    UiMotdAnnouncements(0, 0, march, 0, 0, &shown); // English, territory 0
    std::vector<std::u16string> headers;
    for (const UiMotdEntry& e : shown)
        headers.push_back(e.header);
    EXPECT_EQ(headers, (std::vector<std::u16string>{u"Welcome to Halvorn", u"Server news"}))
        << "the chat filter's section is no announcement; the Korean one is not for us";
    shown.clear();
    UiMotdAnnouncements(1, 1, march, 0, 0, &shown);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].header, u"Korea");
}

TEST_F(DemoContent, FormsAndStringFilesLoad) {
    ASSERT_NO_FATAL_FAILURE(Write());

    char16_t forms[FILE_ID_PATH_CHARS];
    FileIdToPath(CONTENT_FORM_FILE, forms);
    ASSERT_TRUE(FrameLoadForms(forms));
    EXPECT_FLOAT_EQ(FrameFormGetScreenDesign().x, 1024);
    EXPECT_FLOAT_EQ(FrameFormGetScreenDesign().y, 768);

    const char16_t* const* paths = ConstTextGetFileIds(0);
    for (unsigned index : {0u, 1u, 98u}) {
        const uint32_t id = ExtractArchiveFileId(paths[index]);
        EXPECT_TRUE(FileIdStreamExists(m_archive, id, 0)) << "string file " << index;
    }
    const std::vector<std::u16string> first = ContentStringTexts(0);
    EXPECT_EQ(first[23], u"OK");
    EXPECT_EQ(ContentStringTexts(1)[1240 - 1024], u"%str1% (error %str2%)");

    unsigned count = 0;
    const ContentArt* arts = ContentArtGet(&count);
    for (unsigned i = 0; i < count; ++i) {
        const ContentArt& art = arts[i];
        const std::vector<uint8_t> data = ReadId(m_archive, art.fileId);
        ASSERT_FALSE(data.empty()) << "art " << art.fileId;
        unsigned format = 0, levels = 0;
        Coord2u dims = {};
        ASSERT_TRUE(ImgTgaProbe(data.data(), uint32_t(data.size()), &format, &dims, &levels));
        EXPECT_EQ(dims.x, art.width) << art.fileId;
        EXPECT_EQ(dims.y, art.height) << art.fileId;
        std::vector<uint32_t> pixels(size_t(dims.x) * dims.y);
        uint8_t* bits[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
        ASSERT_TRUE(ImgTgaRead(data.data(), uint32_t(data.size()), format, dims, 1, bits, nullptr));
        ASSERT_EQ(format, GR_FORMAT_ARGB8888) << art.fileId;
        // Flat arts give their frame and colour there; drawn ones (check marks, key labels)
        // what the writer draws.
        const std::vector<uint32_t> drawn = ContentArtPixels(art);
        EXPECT_EQ(pixels[0], drawn[0]) << art.fileId << ": the frame texel";
        EXPECT_EQ(pixels[dims.x + 1], drawn[dims.x + 1]) << art.fileId << ": the colour inside";
    }
}

// Each form of the creation screen and the reconnect dialog places the controls its code
// names inside the form's design, where the screen shows them.
TEST_F(DemoContent, CreationAndReconnectFormsPlaceTheirControlsInsideTheDesign) {
    ASSERT_NO_FATAL_FAILURE(WriteForms());
    const std::vector<const char16_t*> bar = {u"StateTitle", u"State"};
    auto state = [&](const char16_t* name, std::vector<const char16_t*> own) {
        own.insert(own.begin(), bar.begin(), bar.end());
        return Form{name, 1024, 768, own};
    };
    const Form cases[] = {
        state(u"CharCreate-StateChapterSelection", {u"Chapter", u"StateCancel", u"StateNext"}),
        state(u"CharCreate-StateProfession", {u"Profession", u"StatePrev", u"StateNext"}),
        state(u"CharCreate-StateSex", {u"Sex", u"StatePrev", u"StateNext"}),
        state(u"CharCreate-StateAppearance", {u"Appearance", u"Doll", u"StateNext"}),
        state(u"CharCreate-StateBody", {u"ItemColor", u"BodyScale", u"Doll", u"StatePrev"}),
        state(u"CharCreate-StateName", {u"Name", u"CameraHelp", u"StateCreate"}),
        {u"CharCreate-Chapter", 1024, 560, {u"Cards", u"Advertisement"}},
        {u"CharCreate-Profession", 1024, 560, {u"Cards", u"Name"}},
        {u"CharCreate-CameraHelp", 300, 100, {u"ImgHelp", u"TxtHelp"}},
        {u"CharCreate-Doll", 300, 560, {u"Download"}},
        {u"CharCreate-AppearanceGroup",
         300,
         560,
         {u"SkinColor", u"FaceType", u"HairStyle", u"HairColor"}},
        {u"CharCreate-AppearancePick", 300, 120, {u"Label", u"Background", u"Selection"}},
        {u"CharCreate-AppearanceBodyScale", 120, 400, {u"Label", u"ScaleSlider", u"SliderMarker"}},
        {u"CharCreate-ItemColorGroup", 300, 560, {u"HeadLabel", u"Head", u"FeetLabel", u"Feet"}},
        {u"CharCreate-ItemColorGroupNoHelmColor", 300, 560, {u"TorsoLabel", u"Torso", u"Feet"}},
        {u"CharCreate-ItemColorPick", 300, 88, {u"ItemIcon", u"Colors"}},
        {u"CharCreate-ItemColorPickHead", 300, 88, {u"ItemIcon", u"Colors", u"ShowHead"}},
        {u"CharCreate-ItemColorNoHelmColor", 300, 88, {u"ItemIcon", u"ShowHead"}},
        {u"DlgReconnect", 400, 180, {u"ImgIcon", u"TxtMessage", u"TxtTimer", u"BtnYes", u"BtnNo"}},
    };
    for (const Form& c : cases) {
        const std::string name(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        const std::vector<Placed> placed = LayOut(c.name, {c.width, c.height}, c.children);
        for (size_t i = 0; i < placed.size(); ++i) {
            const std::u16string child = c.children[i];
            const FramePoint pos = placed[i].pos, size = placed[i].size;
            const std::string what = name + " " + std::string(child.begin(), child.end());
            EXPECT_GT(size.x, 0) << what;
            EXPECT_GT(size.y, 0) << what;
            EXPECT_GE(pos.x, 0) << what;
            EXPECT_GE(pos.y, 0) << what;
            EXPECT_LE(pos.x + size.x, c.width) << what;
            EXPECT_LE(pos.y + size.y, c.height) << what;
        }
    }
}

// The merchant window's entries and inventory panel at the sizes the window gives them (its
// lists are narrower than the entries' design, narrower still beside a scroll bar; the panel
// is shorter than its design): no two controls that show words share a spot, so the quantity
// and the prices never draw over the item's name and the gold line stays below the list.
TEST_F(DemoContent, MerchantFormsKeepTheirControlsApartAtTheWindowsSizes) {
    ASSERT_NO_FATAL_FAILURE(WriteForms());
    const std::vector<const char16_t*> sellRow = {u"ImgItem", u"TxtName", u"TxtQuantity", u"Gold"};
    const std::vector<const char16_t*> detail = {u"ImgItem", u"TxtName", u"QuantityEdit", u"Gold"};
    const std::vector<const char16_t*> panel = {u"BagSelect", u"ListItems", u"TxtGold", u"GoldInv"};
    const Form cases[] = {
        {u"VnSell-Item", 360, 40, sellRow},       {u"VnSell-Item", 328, 40, sellRow},
        {u"VnSell-Item", 308, 40, sellRow},       {u"VnSell-Item-Detail", 340, 104, detail},
        {u"VnBuy-Item-Detail", 340, 104, detail}, {u"VnPlayerInventory", 340, 150, panel},
        {u"VnPlayerInventory", 340, 110, panel},  {u"VnPlayerInventory", 384, 200, panel},
    };
    const auto named = [](const char16_t* text) {
        return std::string(text, text + std::char_traits<char16_t>::length(text));
    };
    for (const Form& c : cases) {
        const std::vector<Placed> p = LayOut(c.name, {c.width, c.height}, c.children);
        for (size_t i = 0; i < p.size(); ++i) {
            for (size_t j = i + 1; j < p.size(); ++j) {
                const float across = std::min(p[i].pos.x + p[i].size.x, p[j].pos.x + p[j].size.x) -
                                     std::max(p[i].pos.x, p[j].pos.x);
                const float up = std::min(p[i].pos.y + p[i].size.y, p[j].pos.y + p[j].size.y) -
                                 std::max(p[i].pos.y, p[j].pos.y);
                EXPECT_FALSE(across > 0 && up > 0)
                    << named(c.name) << " " << c.width << " x " << c.height << ": "
                    << named(c.children[i]) << " at " << p[i].pos.x << "," << p[i].pos.y << " "
                    << p[i].size.x << " x " << p[i].size.y << " overlaps " << named(c.children[j])
                    << " at " << p[j].pos.x << "," << p[j].pos.y << " " << p[j].size.x << " x "
                    << p[j].size.y;
            }
        }
    }
}

// The string files store exactly the strings the security table marks enciphered, and
// every text the demo shows stays plain.
TEST_F(DemoContent, StringFilesEncipherTheSecuredStrings) {
    ASSERT_NO_FATAL_FAILURE(Write());
    const char16_t* const* paths = ConstTextGetFileIds(0);
    unsigned secured = 0, plain = 0;
    for (unsigned index : {0u, 4u, 30u, 60u, 97u}) {
        const std::vector<uint8_t> data = ReadId(m_archive, ExtractArchiveFileId(paths[index]));
        ASSERT_GE(data.size(), 2u);
        const std::vector<std::u16string> texts = ContentStringTexts(index);
        size_t offset = 0;
        // Records follow the file's two-byte count of strings.
        offset = data.size() - [&] {
            size_t total = 0;
            for (const std::u16string& text : texts) {
                std::vector<uint8_t> record;
                StrFileWriteRecord({text}, &record);
                total += record.size();
            }
            return total;
        }();
        for (unsigned i = 0; i < texts.size(); ++i) {
            const uint32_t id = index * STRFILE_MAX_TEXTS + i;
            std::vector<uint8_t> clear;
            ASSERT_TRUE(StrFileWriteRecord({texts[i]}, &clear));
            ASSERT_LE(offset + clear.size(), data.size());
            const bool same = std::equal(clear.begin(), clear.end(), data.begin() + long(offset));
            EXPECT_EQ(same, !ConstTextIsSecured(id)) << "string " << id;
            (ConstTextIsSecured(id) ? secured : plain)++;
            offset += clear.size();
        }
    }
    EXPECT_GT(secured, 0u);
    EXPECT_GT(plain, 0u);
    const std::u16string neutral = ContentStringTexts(0)[0];
    for (unsigned index = 0; index < 2; ++index) {
        const std::vector<std::u16string> texts = ContentStringTexts(index);
        for (unsigned i = 0; i < texts.size(); ++i) {
            if (texts[i] != neutral) {
                EXPECT_FALSE(ConstTextIsSecured(index * STRFILE_MAX_TEXTS + i)) << i;
            }
        }
    }
}

void KeepText(void* param, const char16_t* text) {
    *static_cast<std::u16string*>(param) = text;
}

// The countdown's minutes and seconds arrive as padded literal texts; the demo's text 1130 must
// take them as such, or the reconnect dialog and the hide-interface button show no time.
TEST_F(DemoContent, TheCountdownTextShowsPaddedMinutesAndSeconds) {
    ASSERT_NO_FATAL_FAILURE(Write());
    TextSetDownloadFunc([](uint32_t) {}, STRFILE_MAX_TEXTS);
    TextSetLanguageFiles(0, CONST_TEXT_FILES, ConstTextGetFileIds(0));
    const struct {
        float count;
        const char16_t* shown;
    } cases[] = {{-3.0f, u"00:03"}, {-65.0f, u"01:05"}, {-600.0f, u"10:00"}};
    for (const auto& c : cases) {
        std::u16string shown;
        TextDecode(UiCountdownFormat(c.count), KeepText, &shown);
        for (int i = 0; i < 50 && shown.empty(); ++i)
            TextUpdate(10);
        EXPECT_EQ(shown, c.shown) << "count " << c.count;
    }
}

// The options page enables its language lists only once languages 0-10 each decoded their
// own name in their own string files.
TEST_F(DemoContent, EveryLanguageNamesItselfInItsOwnWords) {
    ASSERT_NO_FATAL_FAILURE(Write());
    // A text context of its own: every language's files are registered here once.
    void* previous = PropGet(PROP_SLOT_CODED_TEXT);
    PropSet(PROP_SLOT_CODED_TEXT, TextContextCreate());
    TextSetDownloadFunc([](uint32_t) {}, STRFILE_MAX_TEXTS);
    const char16_t* const expected[] = {u"English",
                                        u"\uD55C\uAD6D\uC5B4",
                                        u"Fran\u00E7ais",
                                        u"Deutsch",
                                        u"Italiano",
                                        u"Espa\u00F1ol",
                                        u"\u7E41\u9AD4\u4E2D\u6587",
                                        u"\u7B80\u4F53\u4E2D\u6587",
                                        u"\u65E5\u672C\u8A9E",
                                        u"Polski",
                                        u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439"};
    for (unsigned language = 0; language < std::size(expected); ++language) {
        TextSetLanguageFiles(language, CONST_TEXT_FILES, ConstTextGetFileIds(language));
        TextSetLanguage(language);
        std::u16string shown;
        TextDecode(TextEncode(LangGetNameText(language)), KeepText, &shown);
        for (int i = 0; i < 50 && shown.empty(); ++i)
            TextUpdate(10);
        EXPECT_EQ(shown, expected[language]) << "language " << language;
    }
    TextContextDestroy(PropGet(PROP_SLOT_CODED_TEXT));
    PropSet(PROP_SLOT_CODED_TEXT, previous);
}

// Every file the constant tables name is in the archive.
TEST_F(DemoContent, EveryFileTheTablesNameIsWritten) {
    ASSERT_NO_FATAL_FAILURE(Write());
    struct Walk {
        HandleRec* archive;
        unsigned files, missing;
    } walk = {m_archive, 0, 0};
    ConstEnumFileIds(
        [](uint32_t id, ConstFileKind, void* context) {
            Walk* w = static_cast<Walk*>(context);
            ++w->files;
            if (!FileIdStreamExists(w->archive, id, 0)) {
                ++w->missing;
                ADD_FAILURE() << "file " << id << " is not in the archive";
            }
        },
        &walk);
    EXPECT_GT(walk.files, 3000u);
    EXPECT_EQ(walk.missing, 0u);
    // The printed rows' files are there under their own ids.
    for (uint32_t id : {176901u, 87236u, 200964u, 350602u, 144741u, 275078u, 91648u, 330414u})
        EXPECT_TRUE(FileIdStreamExists(m_archive, id, 0)) << id;
}

// An image file's format and size as the program reads it; the colour of one texel of a DXT
// image (0 for another format).
struct Picture {
    bool read = false;
    unsigned format = 0;
    Coord2u dims = {};
    uint8_t** bits = nullptr;
    explicit Picture(const char16_t* path) {
        unsigned levels = 0;
        read = path && GrImageLoadFile(path, &bits, nullptr, &format, &dims, &levels) != 0;
    }
    explicit Picture(uint32_t id) : Picture(Path(id).c_str()) {}
    ~Picture() { GrImageFree(bits); }
    uint32_t Texel(uint32_t x, uint32_t y) const {
        const uint32_t bytes = format == GR_FORMAT_DXT1 ? 8 : format == GR_FORMAT_DXT3 ? 16 : 0;
        if (!bits || !bytes || x >= dims.x || y >= dims.y)
            return 0;
        uint32_t pixels[16];
        const uint8_t* block = bits[0] + (size_t(y / 4) * (dims.x / 4) + x / 4) * bytes;
        ImgDxtDecodeBlock(pixels, block, bytes == 8 ? DXT_ALPHA_ONEBIT : DXT_ALPHA_EXPLICIT,
                          DXT_COLOR_PLAIN);
        return pixels[(y % 4) * 4 + x % 4] & 0xFFFFFF;
    }
    static std::u16string Path(uint32_t id) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(id, path);
        return path;
    }
};

bool Near(uint32_t a, uint32_t b, uint32_t tolerance) {
    for (unsigned shift : {0u, 8u, 16u})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > int(tolerance))
            return false;
    return true;
}

// Blue above red and green: the lake, not land.
bool Watery(uint32_t rgb) {
    return (rgb & 0xFF) > ((rgb >> 8) & 0xFF) && (rgb & 0xFF) > ((rgb >> 16) & 0xFF);
}

// The map view takes worlds 0 and 1's and the road's world's parchment (DXT1, 512 texels),
// satellite pictures (DXT3, the world's 64 texels a chunk shared among the grid, four texels an
// explored block) and detail chunks (DXT1, a texel a map pixel) at their sizes; land and sea
// differ where the world's rectangle puts them, and the road's world shows the demo map's ground
// at its mission's map position. The map windows' textures and cursors are there at their
// sizes, and one mission's whole-map image is DXT1.
TEST_F(DemoContent, TheWorldMapsPicturesSitAtTheirSizes) {
    ASSERT_NO_FATAL_FAILURE(Write());
    using Getter = const char16_t* (*)(unsigned, ConstWorldChunk);
    struct Kind {
        const char* name;
        Getter get;
        unsigned format;
    } const kinds[] = {{"chunk", ConstWorldMapGetChunkFile, GR_FORMAT_DXT1},
                       {"parchment", ConstWorldMapGetParchmentFile, GR_FORMAT_DXT1},
                       {"satellite", ConstWorldMapGetSatelliteFile, GR_FORMAT_DXT3}};
    const uint32_t* road = ConstMissionGetClientData(CONTENT_GROUND_MISSION)->words;
    const unsigned roadWorld = road[CONST_MISSION_WORD_WORLD];
    for (unsigned world : {0u, 1u, roadWorld}) {
        const ConstWorldRow* row = ConstWorldGetData(world);
        const uint32_t grids[3][2] = {{row->chunkCX, row->chunkCY},
                                      {row->parchmentCX, row->parchmentCY},
                                      {row->satelliteCX, row->satelliteCY}};
        const uint32_t satellite = row->chunkCX * 64 / row->satelliteCX;
        EXPECT_EQ(row->satelliteCX * satellite, row->chunkCX * 16 * 4)
            << "world " << world << ": four satellite texels an explored block";
        for (unsigned k = 0; k < 3; ++k) {
            const uint32_t side = k == 2 ? satellite : 512;
            for (uint32_t y = 0; y < grids[k][1]; ++y)
                for (uint32_t x = 0; x < grids[k][0]; ++x) {
                    const Picture p(kinds[k].get(world, {x, y}));
                    ASSERT_TRUE(p.read) << "world " << world << " " << kinds[k].name << " " << x
                                        << "," << y << " does not read";
                    EXPECT_EQ(p.format, kinds[k].format) << world << kinds[k].name << x << y;
                    EXPECT_EQ(p.dims.x, side) << world << kinds[k].name << x << y;
                    EXPECT_EQ(p.dims.y, side) << world << kinds[k].name << x << y;
                }
        }
    }
    // World 1's first parchment and satellite pictures hold its north-west: sea at the
    // plane's corner, land at the middle of its rectangle (4 and 8 map pixels a texel).
    const ConstWorldRow* w1 = ConstWorldGetData(1);
    const uint32_t mx = w1->originX + w1->width / 2, my = w1->originY + w1->height / 2;
    for (Getter get : {ConstWorldMapGetParchmentFile, ConstWorldMapGetSatelliteFile}) {
        const Picture p(get(1, {0, 0}));
        const uint32_t scale = 2048 / p.dims.x;
        EXPECT_NE(p.Texel(0, 0), p.Texel(mx / scale, my / scale)) << "land and sea look alike";
    }
    // The detail chunk over the rectangle's middle is land too, in colours of its own.
    const Picture chunk(ConstWorldMapGetChunkFile(1, {mx / 512, my / 512}));
    const Picture parchment(ConstWorldMapGetParchmentFile(1, {0, 0}));
    EXPECT_NE(chunk.Texel(mx % 512, my % 512), parchment.Texel(mx / 4, my / 4));
    // The road's world shows the demo map's ground centred on its mission's map position: the
    // detail chunk a cell a texel, the parchment two cells a texel.
    const uint32_t gx = road[CONST_MISSION_WORD_MAP_X], gy = road[CONST_MISSION_WORD_MAP_Y];
    const ConstWorldRow* w3 = ConstWorldGetData(roadWorld);
    const Picture roadChunk(ConstWorldMapGetChunkFile(roadWorld, {gx / 512, gy / 512}));
    const float middle = CONTENT_GROUND_CELLS / 2.0f;
    EXPECT_TRUE(Near(roadChunk.Texel(gx % 512 + 10, gy % 512 + 10),
                     ContentGroundAt(middle + 10.5f, middle + 10.5f) & 0xFFFFFF, 16))
        << "the ground is not where the road's mission lies";
    const uint32_t pieceX = w3->chunkCX * 512 / w3->parchmentCX;
    const uint32_t pieceY = w3->chunkCY * 512 / w3->parchmentCY;
    const Picture roadParchment(
        ConstWorldMapGetParchmentFile(roadWorld, {gx / pieceX, gy / pieceY}));
    const uint32_t texelsX = pieceX / roadParchment.dims.x, texelsY = pieceY / roadParchment.dims.y;
    EXPECT_TRUE(
        Near(roadParchment.Texel((gx % pieceX + 10) / texelsX, (gy % pieceY + 10) / texelsY),
             ContentGroundAt(middle + 10.5f, middle + 10.5f) & 0xFFFFFF, 24));

    struct Sized {
        uint32_t id, width, height;
    } const sized[] = {
        {23867, 32, 32},  {158487, 32, 32}, {50465, 64, 64},   {50466, 64, 64}, {52024, 32, 32},
        {66630, 16, 16},  {72168, 64, 64},  {72304, 64, 64},   {78880, 64, 64}, {78881, 64, 64},
        {111829, 64, 32}, {191421, 32, 32}, {256682, 128, 64}, {89821, 32, 32}, {52793, 32, 32},
        {52795, 32, 32},  {36880, 32, 32},
    };
    for (const Sized& s : sized) {
        const Picture p(s.id);
        ASSERT_TRUE(p.read) << "file " << s.id << " does not read";
        EXPECT_EQ(p.dims.x, s.width) << s.id;
        EXPECT_EQ(p.dims.y, s.height) << s.id;
    }
    unsigned images = 0;
    for (unsigned mission = 0; mission < MISSIONS; ++mission) {
        const uint32_t file =
            ConstMissionGetClientData(mission)->words[CONST_MISSION_WORD_IMAGE_FILE];
        if (file && Picture(file).format == GR_FORMAT_DXT1)
            ++images;
    }
    EXPECT_GE(images, 1u) << "no mission's whole-map image is DXT1";
}

// A first install's archive lacks exactly the start-up manifest's files, which the patch
// screen then fetches; the later manifests' files stay.
TEST_F(DemoContent, WithoutStartupContentOnlyTheStartupManifestIsLeftOut) {
    // An archive of its own: a whole one written earlier in this process may still be open.
    m_host.insert(m_host.size() - 4, "-first");
    m_path.assign(m_host.begin(), m_host.end());
    ASSERT_NO_FATAL_FAILURE(Write(false));
    for (unsigned m = 0; m < CONST_MANIFESTS; ++m) {
        unsigned count = 0, held = 0;
        const uint32_t* ids = ConstManifestGet(m, &count);
        for (unsigned i = 0; i < count; ++i)
            held += FileIdStreamExists(m_archive, ids[i], 0) ? 1 : 0;
        EXPECT_EQ(held, m == CONTENT_STARTUP_MANIFEST ? 0u : count) << "manifest " << m;
    }
    EXPECT_TRUE(FileIdStreamExists(m_archive, CONTENT_FORM_FILE, 0));
    EXPECT_TRUE(FileIdStreamExists(m_archive, 176901, 0));
}

TEST_F(DemoContent, EveryFontFileHoldsGlyphsThatFitItsCell) {
    ASSERT_NO_FATAL_FAILURE(Write());

    const uint32_t(*ranges)[2] = ConstFontGetRanges();
    unsigned files = 0, unscaled = 0;
    for (unsigned row = 0; row < CONST_FONTS; ++row) {
        const ConstFontRow* font = ConstFontGet(row);
        for (unsigned slot = 0; slot < CONST_FONT_FILES; ++slot) {
            if (!font->files[slot])
                continue;
            ++files;
            const uint32_t id = ExtractArchiveFileId(font->files[slot]);
            ASSERT_TRUE(FileIdStreamExists(m_archive, id, 0)) << "font " << row << " slot " << slot;
            const std::vector<uint8_t> data = ReadId(m_archive, id);
            bool whole = false;
            const std::vector<Record> records = Records(data, &whole);
            EXPECT_TRUE(whole) << "font " << row << " slot " << slot << ": a broken record";
            // ASCII without DEL; the full-width forms from U+FF00, which has no glyph.
            const unsigned expected = ranges[slot][0] == 33       ? 94
                                      : ranges[slot][0] == 0xFF00 ? 95
                                                                  : 0;
            EXPECT_EQ(records.size(), expected) << "font " << row << " slot " << slot;
            for (const Record& record : records) {
                EXPECT_LE(record.top + record.height, font->extentY)
                    << "font " << row << ": a glyph runs below its cell";
            }
            if (ranges[slot][0] == 33 && font->extentY == GR_FONT_DEFAULT_CELL_HEIGHT) {
                ++unscaled;
                EXPECT_EQ(data, std::vector<uint8_t>(GR_FONT_DEFAULT_DATA,
                                                     GR_FONT_DEFAULT_DATA + GR_FONT_DEFAULT_BYTES))
                    << "a cell of the built-in height takes the built-in glyphs as they are";
            }
        }
    }
    EXPECT_EQ(files, 24u * 4 + 96u * 9) << "Western rows have four ranges, East Asian rows nine";
    EXPECT_GT(unscaled, 0u);
}

TEST(DemoArt, WindowKitAndStatusIconArtSitAtTheirArtSizes) {
    struct Expected {
        uint32_t fileId, width, height;
    };
    // The caption buttons, message icons, cursors, dialog frame, game button, skins, status
    // icon and the agent texts' party icon, speech balloon and status marker, as drawn (the written
    // archive is checked against the list in the test above).
    const Expected expected[] = {
        {134733, 64, 16},   {134710, 128, 128}, {134731, 128, 32},  {134712, 128, 128},
        {158484, 128, 128}, {293020, 128, 128}, {293021, 128, 128}, {134711, 128, 128},
        {134699, 128, 32},  {134707, 32, 32},   {134708, 32, 32},   {134709, 32, 32},
        {134703, 32, 32},   {195338, 32, 32},   {134702, 32, 32},   {134704, 32, 32},
        {134705, 32, 32},   {134700, 32, 32},   {134723, 64, 16},   {134724, 64, 16},
        {143005, 32, 32},   {284000, 32, 32},   {144524, 32, 32},   {156340, 32, 32},
        {134696, 32, 32},   {134697, 32, 32},   {191395, 32, 32},   {134698, 32, 32},
        {164469, 512, 32},  {134713, 128, 32},  {300838, 128, 32},  {134715, 128, 32},
        {134714, 32, 32},   {134729, 32, 16},   {205451, 32, 16},   {134730, 32, 32},
        {205452, 32, 32},   {134725, 16, 16},   {134726, 16, 16},   {134727, 16, 16},
        {134728, 16, 16},   {277147, 64, 16},   {8976, 16, 16},     {143762, 128, 32},
        {144535, 256, 64},  {8957, 32, 32},     {134682, 32, 32},   {134688, 32, 32},
        {134690, 32, 32},   {134692, 32, 32},   {134694, 32, 32},   {9125, 16, 16},
        {144538, 32, 32},   {379423, 32, 32},
    };
    unsigned count = 0;
    const ContentArt* arts = ContentArtGet(&count);
    const ContentArt* end = arts + count;
    for (const Expected& e : expected) {
        const ContentArt* art =
            std::find_if(arts, end, [&](const ContentArt& a) { return a.fileId == e.fileId; });
        ASSERT_NE(art, end) << "art " << e.fileId << " is missing";
        EXPECT_EQ(art->width, e.width) << "art " << e.fileId;
        EXPECT_EQ(art->height, e.height) << "art " << e.fileId;
    }
    // Each art is found on screen by its own colour: no two share one, none is a frame colour
    // and none is the pre-game scene's clear colour.
    for (const ContentArt* a = arts; a != end; ++a) {
        EXPECT_NE(a->color, 0xFF111523u) << "art " << a->fileId;
        for (const ContentArt* b = arts; b != end; ++b) {
            EXPECT_TRUE(a == b || a->fileId != b->fileId) << "art " << a->fileId << " twice";
            EXPECT_TRUE(a == b || a->color != b->color)
                << "arts " << a->fileId << " and " << b->fileId << " share a colour";
            EXPECT_NE(a->color, b->frame) << "art " << a->fileId;
        }
    }
}

// Relative luminance and contrast ratio as the web's accessibility guidelines define them: 4.5
// is the least at which body text reads easily.
double Luminance(uint32_t argb) {
    double sum = 0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (int channel = 0; channel < 3; ++channel) {
        const double c = double((argb >> (16 - 8 * channel)) & 0xFF) / 255;
        sum += weights[channel] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

double Contrast(uint32_t a, uint32_t b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr double LEGIBLE_CONTRAST = 4.5;

// Every ground a control draws its label or text on, in each of its states, against every
// colour the controls' texts take (the game button's white and dimmed labels, the skins' text,
// highlighted and dimmed entries, dialog titles, links).
TEST(DemoArt, EveryControlsTextIsLegibleOnItsArtInEveryState) {
    const struct {
        uint32_t fileId;
        const char* what;
    } grounds[] = {
        {134705, "button"},
        {134704, "button pushed"},
        {134703, "button disabled"},
        {134702, "second-look button"},
        {195338, "second-look button pushed"},
        {134709, "compact button"},
        {134708, "compact button pushed"},
        {134707, "compact button disabled"},
        {134700, "button under the mouse"},
        {134716, "edit box"},
        {134717, "edit box with the focus"},
        {134713, "drop list"},
        {300838, "drop list disabled"},
        {134715, "drop list open"},
        {134714, "drop list's menu"},
        {134710, "plain dialog"},
        {134731, "dialog title bar"},
        {134712, "dialog body"},
        {158484, "tinted dialog body"},
        {293020, "wide dialog body"},
        {293021, "tall dialog body"},
        {134711, "large dialog body"},
        {143005, "tip panel"},
        {284000, "filled tip panel"},
        {144524, "inset panel"},
        {156340, "panel well"},
        {134696, "panel of class 2"},
        {134697, "panel of class 4"},
        {191395, "panel of class 10"},
        {134698, "plain panel"},
        {164469, "header banner"},
        {134720, "page body"},
        {134722, "page tab"},
        {134721, "chosen page tab"},
        {142998, "suggestion list"},
    };
    const struct {
        uint32_t color;
        const char* what;
    } texts[] = {
        {0xFFFFFFFF, "button label"}, {0xFFF0F0F0, "text"},        {0xFFFFEAB8, "highlighted text"},
        {0xFFDCDCDC, "title"},        {0xFFA0A0A0, "dimmed text"}, {0xFF64BEEB, "link"},
    };
    for (const auto& ground : grounds) {
        const ContentArt* art = ContentArtFind(ground.fileId);
        ASSERT_TRUE(art) << ground.what << " (art " << ground.fileId << ") is missing";
        for (const auto& text : texts)
            EXPECT_GE(Contrast(art->color, text.color), LEGIBLE_CONTRAST)
                << text.what << " on the " << ground.what << " (art " << ground.fileId << ")";
    }
}

// Which texels of caption image `image` (0-5) carry the glyph's ink, row by row.
std::vector<bool> CaptionInk(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t image) {
    std::vector<bool> ink;
    for (uint32_t y = 0; y < CONTENT_CAPTION_CELL; ++y) {
        for (uint32_t x = 0; x < CONTENT_CAPTION_CELL; ++x)
            ink.push_back(pixels[size_t(y) * width + image * CONTENT_CAPTION_CELL + x] ==
                          CONTENT_GLYPH_INK);
    }
    return ink;
}

// The caption buttons show what they do: each of the six images carries a glyph that stands
// out of the strip's colour, the three buttons' glyphs differ, and a pushed glyph is the plain
// one moved a texel down and right.
TEST(DemoArt, CaptionButtonsCarryTheirGlyphs) {
    const ContentArt* art = ContentArtFind(CONTENT_CAPTION_ART);
    ASSERT_TRUE(art);
    ASSERT_GE(art->width, CONTENT_CAPTION_CELL * CONTENT_CAPTION_IMAGES);
    EXPECT_GE(Contrast(art->color, CONTENT_GLYPH_INK), LEGIBLE_CONTRAST);
    const std::vector<uint32_t> pixels = ContentArtPixels(*art);
    const char* const names[] = {"close",          "close pushed", "restore",
                                 "restore pushed", "minimise",     "minimise pushed"};
    std::vector<std::vector<bool>> glyphs;
    for (uint32_t image = 0; image < CONTENT_CAPTION_IMAGES; ++image) {
        glyphs.push_back(CaptionInk(pixels, art->width, image));
        EXPECT_GE(std::count(glyphs.back().begin(), glyphs.back().end(), true), 10)
            << "the " << names[image] << " image has no glyph";
    }
    for (uint32_t plain = 0; plain < CONTENT_CAPTION_IMAGES; plain += 2) {
        for (uint32_t other = plain + 2; other < CONTENT_CAPTION_IMAGES; other += 2)
            EXPECT_NE(glyphs[plain], glyphs[other]) << names[plain] << " and " << names[other];
        for (uint32_t y = 0; y + 1 < CONTENT_CAPTION_CELL; ++y) {
            for (uint32_t x = 0; x + 1 < CONTENT_CAPTION_CELL; ++x)
                ASSERT_EQ(glyphs[plain][y * CONTENT_CAPTION_CELL + x],
                          glyphs[plain + 1][(y + 1) * CONTENT_CAPTION_CELL + x + 1])
                    << names[plain + 1] << " at " << x + 1 << ", " << y + 1;
        }
    }
}

// An item slot draws its overlay and its key label over the item's picture: both leave it
// visible. The overlay's cells are bands around a clear centre and the label sheet is glyphs
// on clear ground (both were opaque squares that hid every item's picture).
TEST(DemoArt, TheItemSlotsArtLeavesThePictureVisible) {
    const ContentArt* overlay = ContentArtFind(CONTENT_ITEM_OVERLAY_ART);
    ASSERT_TRUE(overlay);
    const std::vector<uint32_t> over = ContentArtPixels(*overlay);
    const uint32_t cw = CONTENT_ITEM_OVERLAY_CELL[0], ch = CONTENT_ITEM_OVERLAY_CELL[1];
    for (uint32_t cy = 0; (cy + 1) * ch <= overlay->height; ++cy)
        for (uint32_t cx = 0; (cx + 1) * cw <= overlay->width; ++cx) {
            const auto at = [&](uint32_t x, uint32_t y) {
                return over[size_t(cy * ch + y) * overlay->width + cx * cw + x] >> 24;
            };
            EXPECT_EQ(at(cw / 2, ch / 2), 0u) << "overlay cell " << cx << ", " << cy;
            EXPECT_EQ(at(cw / 4, ch / 4), 0u) << "overlay cell " << cx << ", " << cy;
            EXPECT_EQ(at(0, ch / 2), 0xFFu) << "overlay cell " << cx << ", " << cy << " has no rim";
        }
    const ContentArt* label = ContentArtFind(CONTENT_ITEM_LABEL_ART);
    ASSERT_TRUE(label);
    const std::vector<uint32_t> glyphs = ContentArtPixels(*label);
    const size_t clear = std::count_if(glyphs.begin(), glyphs.end(),
                                       [](uint32_t texel) { return texel >> 24 == 0; });
    EXPECT_GT(clear, glyphs.size() * 3 / 4) << "the label sheet covers the picture";
    EXPECT_LT(clear, glyphs.size()) << "the label sheet has no glyphs";
}

// The maps' position arrows show a heading: an arrowhead on clear ground that points up the
// picture, where the maps turn the player's heading, and covers the texel the player's position
// is drawn at. A square filled to its edges drew as a white square turning on itself.
TEST(DemoArt, ThePositionArrowsPointUpOnClearGround) {
    constexpr uint32_t POSITION_ROW = 21; // where the maps put the player, from the top
    for (uint32_t id : CONTENT_ARROW_ARTS) {
        const ContentArt* art = ContentArtFind(id);
        ASSERT_TRUE(art) << id;
        const std::vector<uint32_t> pixels = ContentArtPixels(*art);
        const auto at = [&](uint32_t x, uint32_t y) { return pixels[size_t(y) * art->width + x]; };
        const auto width = [&](uint32_t y) {
            uint32_t opaque = 0;
            for (uint32_t x = 0; x < art->width; ++x)
                opaque += at(x, y) >> 24 != 0;
            return opaque;
        };
        const uint32_t last = art->width - 1;
        for (const auto& [x, y] : {std::pair{0u, 0u}, {last, 0u}, {0u, last}, {last, last}})
            EXPECT_EQ(at(x, y) >> 24, 0u) << id << ": corner " << x << ", " << y << " is not clear";
        EXPECT_EQ(width(0), 0u) << id << ": the top row is not clear";
        EXPECT_EQ(at(art->width / 2, POSITION_ROW) >> 24, 0xFFu)
            << id << ": no arrow at the position";
        EXPECT_GT(width(4), 0u) << id << ": no tip near the top";
        EXPECT_LT(width(4), width(POSITION_ROW)) << id << ": the arrow does not widen downwards";
        EXPECT_LT(width(POSITION_ROW), art->width / 1.2) << id << ": too wide to show a heading";
    }
}

// The start menu's entries tell themselves apart: each of its icons is a letter of its own in
// ink on a colour of its own (the sheet once held one plain colour, every entry the same
// square), and a lit or pushed state of an icon still differs from its plain state.
TEST(DemoArt, StartMenuIconsAreEachALetterOnAColourOfTheirOwn) {
    const ContentArt* art = ContentArtFind(CONTENT_MENU_ICON_ART);
    ASSERT_TRUE(art);
    const std::vector<uint32_t> pixels = ContentArtPixels(*art);
    constexpr uint32_t cell = CONTENT_MENU_ICON_CELL, across = 256 / CONTENT_MENU_ICON_CELL;
    const auto image = [&](uint32_t index) {
        std::vector<uint32_t> texels;
        const uint32_t x0 = index % across * cell, y0 = index / across * cell;
        for (uint32_t y = 0; y < cell; ++y)
            for (uint32_t x = 0; x < cell; ++x)
                texels.push_back(pixels[size_t(y0 + y) * art->width + x0 + x]);
        return texels;
    };
    std::set<char> letters;
    std::set<uint32_t> grounds;
    for (uint32_t icon = 0; icon < CONTENT_MENU_ICONS; ++icon) {
        const std::vector<uint32_t> plain = image(icon * CONTENT_MENU_ICON_VARIANTS);
        const uint32_t ground = plain[size_t(2) * cell + 2];
        EXPECT_GE(std::count(plain.begin(), plain.end(), 0xFFFFFFFFu), 20)
            << "icon " << icon << " has no letter";
        EXPECT_GE(Contrast(ground, 0xFFFFFFFFu), 2.5) << "icon " << icon << "'s letter is faint";
        EXPECT_TRUE(grounds.insert(ground).second) << "icon " << icon << " shares its colour";
        EXPECT_TRUE(letters.insert(ContentMenuIconLetter(icon)).second)
            << "icon " << icon << " shares its letter";
        for (uint32_t variant = 1; variant < CONTENT_MENU_ICON_VARIANTS; ++variant)
            EXPECT_NE(image(icon * CONTENT_MENU_ICON_VARIANTS + variant), plain)
                << "icon " << icon << " looks the same in state " << variant;
    }
}

// The login screen's logo names the game: every language's logo carries the word in ink,
// letters large enough to read at a glance, and the word's first letter stands where it is drawn.
TEST(DemoArt, TheLogosNameTheGame) {
    for (uint32_t id : CONTENT_LOGO_ARTS) {
        const ContentArt* art = ContentArtFind(id);
        ASSERT_TRUE(art) << id;
        const std::vector<uint32_t> pixels = ContentArtPixels(*art);
        const size_t ink = size_t(std::count(pixels.begin(), pixels.end(), 0xFFFFFFFFu));
        EXPECT_GE(ink, size_t(art->width) * art->height / 20) << "logo " << id << " is blank";
        EXPECT_GE(Contrast(art->color, 0xFFFFFFFFu), 2.5) << "logo " << id << "'s word is faint";
        // The word's top row: H, V and N show two strokes each, A, L, O and R one.
        uint32_t top = 0;
        const auto inked = [&](uint32_t y) {
            return std::count(pixels.begin() + size_t(y) * art->width,
                              pixels.begin() + size_t(y + 1) * art->width, 0xFFFFFFFFu) > 0;
        };
        while (top < art->height && !inked(top))
            ++top;
        ASSERT_LT(top, art->height) << id;
        int strokes = 0;
        for (uint32_t x = 0; x < art->width; ++x)
            strokes += pixels[size_t(top) * art->width + x] == 0xFFFFFFFFu &&
                       (x == 0 || pixels[size_t(top) * art->width + x - 1] != 0xFFFFFFFFu);
        EXPECT_EQ(strokes, 10) << "logo " << id << " does not read HALVORN";
    }
}

// A skill's icon is large enough to carry its letter, and two skill icons differ.
TEST(DemoArt, SkillIconsCarryTheirLetters) {
    const uint32_t ids[] = {CONST_SKILL1_ICON_FILE_ID, ConstSkillIconFileId(0),
                            ConstSkillIconFileId(1)};
    std::vector<std::vector<uint32_t>> drawn;
    for (uint32_t id : ids) {
        ASSERT_NE(ContentSkillIconLetter(id), 0) << id;
        const ContentArt art = {id, CONTENT_SKILL_ICON_SIDE, CONTENT_SKILL_ICON_SIDE, 0xFF204060,
                                0xFF000000};
        drawn.push_back(ContentArtPixels(art));
        EXPECT_GE(std::count(drawn.back().begin(), drawn.back().end(), 0xFFFFFFFFu), 40)
            << "skill icon " << id << " has no letter";
    }
    EXPECT_NE(drawn[0], drawn[1]);
    EXPECT_NE(drawn[1], drawn[2]);
    EXPECT_EQ(ContentSkillIconLetter(CONTENT_MENU_ICON_ART), 0);
}

// The English text the demo archive holds for a string id; empty when it holds only the
// placeholder.
std::u16string DemoText(uint32_t id) {
    const std::u16string text = ContentStringTexts(id / STRFILE_MAX_TEXTS)[id % STRFILE_MAX_TEXTS];
    return text == u"..." ? std::u16string() : text;
}

// Every built-in announcement the news can show, on any day of a year and in any week, has a
// headline and a text in words.
TEST(DemoTexts, EveryBuiltInAnnouncementHasItsWords) {
    constexpr uint32_t FILE_SECTION = 100298; // a section of the announcement file: its own words
    const uint32_t weeksA[] = {24, 12, 25, 23, 128, 129, 130, 131, 132};
    const uint32_t weeksB[] = {28, 9, 14, 92, 6, 30};
    std::set<uint32_t> seen;
    for (uint32_t day = 0; day < 366; ++day) {
        const uint32_t now = UiMotdSecondsOf(2028, 1, 1, 12) + day * 86400;
        for (size_t week = 0; week < std::size(weeksA); ++week) {
            std::vector<UiMotdEntry> shown;
            UiMotdAnnouncements(0, 0, now, weeksA[week], weeksB[week % std::size(weeksB)], &shown);
            for (const UiMotdEntry& entry : shown) {
                for (uint32_t id : {entry.headerId, entry.textId}) {
                    if (id != FILE_SECTION && seen.insert(id).second) {
                        EXPECT_FALSE(DemoText(id).empty()) << "announcement text " << id;
                    }
                }
            }
        }
    }
    EXPECT_GE(seen.size(), 2u * (13 + std::size(weeksA) + std::size(weeksB)));
}

// The character panel names every profession, whole and short, and appends no gender marker
// to English lines.
TEST(DemoTexts, ProfessionsHaveNamesAndEnglishHasNoGenderMarkers) {
    for (unsigned profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
        EXPECT_FALSE(DemoText(ConstCharGetProfessionName(profession)).empty()) << profession;
        EXPECT_FALSE(DemoText(ConstCharGetProfessionAbbrev(profession)).empty()) << profession;
    }
    for (uint32_t marker : {10u, 11u})
        EXPECT_EQ(ContentStringTexts(0)[marker], u"") << "gender marker " << marker;
}

// The store's address forms list every country and region by its English name.
TEST(DemoTexts, CountriesAndRegionsHaveTheirNames) {
    const struct {
        const char* code;
        const char16_t* name;
    } countries[] = {{"GB", u"United Kingdom"},
                     {"DE", u"Germany"},
                     {"AF", u"Afghanistan"},
                     {"ZW", u"Zimbabwe"},
                     {"AN", u"Netherlands Antilles"}};
    for (const auto& c : countries) {
        unsigned index = 0;
        while (index < CONST_COUNTRIES && std::string(ConstCountryGetCode(index)) != c.code)
            ++index;
        ASSERT_LT(index, CONST_COUNTRIES) << c.code;
        EXPECT_EQ(DemoText(ConstCountryGetNameTextId(index)), c.name) << c.code;
    }
    for (unsigned index = 0; index < CONST_COUNTRIES; ++index)
        EXPECT_FALSE(DemoText(ConstCountryGetNameTextId(index)).empty()) << "country " << index;
    for (unsigned index = 0; index < CONST_REGIONS; ++index)
        EXPECT_FALSE(DemoText(ConstRegionGetNameTextId(index)).empty()) << "region " << index;
    EXPECT_EQ(DemoText(ConstRegionGetNameTextId(5)), u"California");
    EXPECT_EQ(DemoText(ConstRegionGetNameTextId(CONST_REGIONS - 1)), u"Other");
}

// Every chapter's credits rows have their own words, which no other text of the archive
// takes over: a heading, a subheading and names for one and for two columns (some of an odd
// count, which leaves a name alone on its line).
TEST(DemoTexts, CreditsRowsHaveTheirOwnWords) {
    const auto& credits = ContentCreditsTexts();
    bool loneName = false;
    for (uint32_t chapter = 1; chapter <= 5; ++chapter) {
        unsigned cursor = 0, rows = 0;
        while (const ConstKeyedTextRow* row = ConstCreditsNext(chapter, &cursor)) {
            ++rows;
            for (uint32_t id : row->texts) {
                ASSERT_TRUE(credits.count(id)) << "chapter " << chapter << " text " << id;
                EXPECT_FALSE(credits.at(id).empty()) << id;
                EXPECT_EQ(DemoText(id), credits.at(id)) << "text " << id << " is another's";
            }
            const std::u16string& pairs = credits.at(row->texts[3]);
            loneName = loneName || std::count(pairs.begin(), pairs.end(), u';') % 2 == 0;
        }
        EXPECT_GT(rows, 0u) << "chapter " << chapter;
    }
    EXPECT_TRUE(loneName);
}

// The key bindings page names every key a binding can use and every action with its
// description.
TEST(DemoTexts, EveryKeyAndActionHasItsName) {
    for (uint32_t key = 0; key < CONST_KEYS; ++key) {
        const uint32_t id = ConstKeyNameTextId(key);
        // Texts 1 and 4 stand for keys that are named by the character they type.
        EXPECT_TRUE(id == 1 || id == 4 || !DemoText(id).empty())
            << "key " << key << " (text " << id << ")";
    }
    for (uint32_t action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action) {
        uint32_t name = 0, description = 0;
        ConstKeyActionTextIds(action, &name, &description);
        EXPECT_FALSE(DemoText(name).empty()) << "action " << action;
        EXPECT_FALSE(DemoText(description).empty()) << "action " << action << "'s description";
    }
}

TEST(DemoFont, GlyphsScaleWithTheCell) {
    std::vector<uint8_t> builtIn(GR_FONT_DEFAULT_DATA,
                                 GR_FONT_DEFAULT_DATA + GR_FONT_DEFAULT_BYTES);
    bool whole = false;
    const std::vector<Record> source = Records(builtIn, &whole);
    ASSERT_EQ(source.size(), 94u);
    // Twice the cell: every texel becomes a 2 x 2 block of the same coverage.
    const std::vector<Record> doubled =
        Records(ContentFontRange(33, 127, 2 * GR_FONT_DEFAULT_CELL_HEIGHT), &whole);
    ASSERT_TRUE(whole);
    ASSERT_EQ(doubled.size(), source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        const Record& a = source[i];
        const Record& b = doubled[i];
        ASSERT_EQ(b.top, 2 * a.top) << "character " << 33 + i;
        ASSERT_EQ(b.width, 2 * a.width) << "character " << 33 + i;
        ASSERT_EQ(b.height, 2 * a.height) << "character " << 33 + i;
        for (uint32_t y = 0; y < b.height; ++y) {
            for (uint32_t x = 0; x < b.width; ++x) {
                ASSERT_EQ(b.coverage[y * b.width + x], a.coverage[y / 2 * a.width + x / 2])
                    << "character " << 33 + i << " at " << x << "," << y;
            }
        }
    }
    // The full-width forms draw as their ASCII counterparts after U+FF00's empty record.
    const std::vector<Record> wide = Records(ContentFontRange(0xFF00, 0xFFEF, 21), &whole);
    ASSERT_EQ(wide.size(), 95u);
    EXPECT_EQ(wide[0].coverage, std::vector<uint8_t>{0});
    EXPECT_EQ(wide[u'A' - 32].coverage, source[u'A' - 33].coverage);
    EXPECT_TRUE(ContentFontRange(161, 255, 12).empty()) << "no counterparts, no records";
    // A smaller cell keeps the ink in proportion to its area.
    auto ink = [](const std::vector<Record>& records) {
        double sum = 0;
        for (const Record& record : records) {
            for (uint8_t value : record.coverage)
                sum += value;
        }
        return sum;
    };
    const std::vector<Record> small = Records(ContentFontRange(33, 127, 12), &whole);
    ASSERT_EQ(small.size(), source.size());
    const double expected = ink(source) * (12.0 / 21) * (12.0 / 21);
    EXPECT_NEAR(ink(small), expected, expected / 5);
}

} // namespace

TEST_F(DemoContent, TheDemoMapLoadsWithItsTerrain) {
    ASSERT_NO_FATAL_FAILURE(Write(true, true));
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(CONTENT_MAP_FILE, name);
    ASSERT_TRUE(MapCreate(name, nullptr, 0));
    float rect[4];
    MapGetRect(rect);
    EXPECT_EQ(rect[2] - rect[0], 4 * 3072.0f) << "the demo map, not the default one";
    EXPECT_TRUE(FileIdStreamExists(m_archive, CONTENT_MAP_FILE, 1));
    EXPECT_FALSE(ReadId(m_archive, CONTENT_MAP_TILES[1]).empty());
    MapDestroyCurrent();
}

// The map's bushes, rocks and huts name textures the archive holds: a missing one draws the
// model as a washed, see-through white box.
TEST_F(DemoContent, TheMapsSolidModelsNameTexturesOfTheirOwn) {
    ASSERT_NO_FATAL_FAILURE(Write(true, true));
    const mapgen::DemoFiles files = mapgen::DemoFileIds(CONTENT_MAP_TILES[0]);
    const uint32_t solids[3][2] = {{files.bush, files.bushTexture},
                                   {files.rock, files.rockTexture},
                                   {files.hut, files.hutTexture}};
    std::set<std::vector<uint8_t>> pictures;
    for (const auto& [model, texture] : solids) {
        char16_t name[FILE_ID_PATH_CHARS], textureName[FILE_ID_PATH_CHARS];
        FileIdToPath(model, name);
        FileIdToPath(texture, textureName);
        ModelGeometryFile* geometry = nullptr;
        ModelSkeletonFile* skeleton = nullptr;
        ModelFileLoad(name, &geometry, &skeleton, nullptr);
        ASSERT_TRUE(geometry && skeleton) << model;
        EXPECT_EQ(geometry->m_texNames, std::vector<std::u16string>{textureName}) << model;
        pictures.insert(ReadId(m_archive, texture));
        ModelRecordAddRef(geometry);
        ModelRecordAddRef(skeleton);
        ModelRecordRelease(geometry, true);
        ModelRecordRelease(skeleton, true);
    }
    EXPECT_EQ(pictures.size(), 3u) << "each its own colour";
    EXPECT_FALSE(pictures.count({})) << "every texture is written";
}

// The road's items carry their pictures inside their models: the model layer takes each out as
// a texture of 64 texels a side in its item's colour, not the 4 x 4 stand-in of a picture it
// cannot find; the picture shown for a model without one is there too.
TEST_F(DemoContent, TheRoadsItemsShowThePicturesInsideTheirModels) {
    ASSERT_NO_FATAL_FAILURE(Write(true, true));
    for (const ContentItemPicture& item : CONTENT_ITEM_PICTURES) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(item.model, path);
        HGrTexture texture = nullptr, mask = nullptr;
        ModelLoadUiImpostorTexture(path, &texture, 112, &mask, 2);
        ASSERT_TRUE(texture) << std::hex << item.model << " holds no picture";
        EXPECT_FALSE(mask) << std::hex << item.model;
        CIGrTexture* object = IGrTextureFromHandle(texture);
        IGrTextureProcessPending(object);
        const uint8_t* bits = nullptr;
        uint32_t format = 0;
        Coord2u dims{};
        IGrTexture2d(object)->GetLevel(0, &bits, &format, &dims);
        ASSERT_TRUE(bits) << std::hex << item.model << " shows the stand-in";
        EXPECT_EQ(dims.x, CONTENT_ITEM_PICTURE_SIDE);
        EXPECT_EQ(dims.y, CONTENT_ITEM_PICTURE_SIDE);
        std::vector<uint32_t> pixels(size_t(dims.x) * dims.y);
        uint8_t* dest[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
        const uint8_t* source[1] = {bits};
        GrImageBlt(dest, nullptr, GR_FORMAT_ARGB8888, source, nullptr, format, dims, 1, 0);
        EXPECT_EQ(pixels[2 * dims.x + 2], item.color) << std::hex << item.model;
        HandleClose(texture);
    }
    const Picture fallback(CONTENT_ITEM_FALLBACK_PICTURE);
    ASSERT_TRUE(fallback.read) << "no picture for a model without one";
    EXPECT_EQ(fallback.dims.x, CONTENT_ITEM_PICTURE_SIDE);
}

TEST_F(DemoContent, ThePregameModelsAndTheEffectsFileLoad) {
    ASSERT_NO_FATAL_FAILURE(Write(true, true));
    for (uint32_t id : CONTENT_PREGAME_MODELS) {
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(id, name);
        EXPECT_FALSE(FileIdStreamExists(m_archive, id, 2)) << "model " << id << " is stored only";
        ModelGeometryFile* geometry = nullptr;
        ModelSkeletonFile* skeleton = nullptr;
        ModelFileLoad(name, &geometry, &skeleton, nullptr);
        ASSERT_TRUE(geometry && skeleton) << id;
        EXPECT_TRUE(FileIdStreamExists(m_archive, id, 2) && FileIdStreamExists(m_archive, id, 11))
            << "model " << id << " expanded on first use";
        EXPECT_EQ(geometry->m_geo.m_geoHdrs.size(), 1u) << "model " << id;
        EXPECT_EQ(skeleton->m_skel.m_sequences.size(), 1u) << "model " << id;
        ModelRecordAddRef(geometry);
        ModelRecordAddRef(skeleton);
        ModelRecordRelease(geometry, true);
        ModelRecordRelease(skeleton, true);
    }
    std::vector<uint8_t> effects = ReadId(m_archive, CONTENT_MODEL_EFFECTS_FILE);
    EXPECT_TRUE(ModelEffectsValidate(effects.data(), uint32_t(effects.size())));
}

// The agent views add effects 3 (status), 5 (hover), 8 (hit flash) and 10 (glow), any of them
// together; an instance looks its set up as one word, and a word the table lacks draws the
// body as the white wireframe fallback. Each must find layers that tint the body it is drawn
// over (a colour screened or added), never replace it.
TEST_F(DemoContent, EveryAgentViewEffectSetIsATintOverTheBody) {
    ModelEffectTable table;
    ASSERT_NO_FATAL_FAILURE(LoadEffects(&table));
    const uint8_t* data = table.bytes.data();
    const uint32_t colours = LoadU32(data + MDL_EFFECTS_COLOUR_COUNT);
    constexpr uint32_t OP_ADD = 3, OP_SCREEN = 6;
    const uint32_t ids[] = {10, 8, 5, 3}; // an instance keeps its ids from the largest down
    for (uint32_t mask = 1; mask < 16; ++mask) {
        uint32_t word = 0, shift = 0, count = 0;
        for (uint32_t i = 0; i < 4; ++i)
            if (mask & (1u << i)) {
                word |= ids[i] << shift;
                shift += 8;
                ++count;
            }
        ModelEffectLayers e;
        ASSERT_TRUE(ModelEffectFind(table, word, &e)) << std::hex << word;
        ASSERT_EQ(e.layerCount, count) << std::hex << word;
        // The glow takes the colour the view sets as the model's colour parameter: a set with
        // the glow asks for it, the others leave the body's own colour alone.
        EXPECT_EQ(e.flags & MDL_EFFECT_FLAG_COLOUR, (mask & 1) ? MDL_EFFECT_FLAG_COLOUR : 0u)
            << std::hex << word << ": the glow's colour parameter";
        for (uint32_t layer = 0; layer < count; ++layer) {
            auto value = [&](MdlEffectArray a) {
                return ModelEffectLayerValue(table, e, a, layer);
            };
            SCOPED_TRACE(testing::Message() << std::hex << word << " layer " << layer);
            EXPECT_EQ(value(MdlEffectArray::TextureKind), MDL_EFFECT_TEXTURE_COLOUR);
            EXPECT_LT(value(MdlEffectArray::TextureIndex), colours);
            const uint32_t op = value(MdlEffectArray::BlendOp);
            EXPECT_TRUE(op == OP_ADD || op == OP_SCREEN) << op;
            EXPECT_EQ(value(MdlEffectArray::StateFlags), 0u);
            EXPECT_GE(int32_t(value(MdlEffectArray::Selector)), 0);
        }
    }
    // Hover lightens: screened by a colour with something in every channel.
    ModelEffectLayers hover;
    ASSERT_TRUE(ModelEffectFind(table, 5, &hover));
    ASSERT_EQ(ModelEffectLayerValue(table, hover, MdlEffectArray::BlendOp, 0), OP_SCREEN);
    const uint32_t index = ModelEffectLayerValue(table, hover, MdlEffectArray::TextureIndex, 0);
    const uint32_t colour = LoadU32(data + MDL_EFFECTS_COLOURS +
                                    int32_t(LoadU32(data + MDL_EFFECTS_COLOURS)) + 4 * index);
    for (uint32_t shift : {0u, 8u, 16u})
        EXPECT_GT((colour >> shift) & 0xFF, 0x20u) << std::hex << colour;
}

// The selection's card looks from close by at the figure's chest point: the demo figure of the
// road's look (profession 1, race 0, sex 0) loads its merged parts, and they stand around that
// point, as tall as its skeleton. Parts shorter than the skeleton left the card the region
// picture with the top of a dwarf's head at its foot.
TEST_F(DemoContent, TheDemoFigureStandsAroundTheCardsCameraPoint) {
    constexpr uint32_t CHEST_POINT = 39456; // where the card's camera looks
    constexpr uint32_t HEAD_POINT = 36543;
    ASSERT_NO_FATAL_FAILURE(Write(true, true));
    ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    RecStart(RecProfile());
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(device);
    GrTextureSetUpdateLimit(0);
    ModelForceMaterialsReady(true); // the parts' pictures load before the figure is drawn
    UiChModel* figure = new UiChModel;
    figure->AddRef();
    EXPECT_EQ(UiChModelSetAppearance(figure, CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, 1)),
              1);
    CompositeUpdatePending();
    EXPECT_TRUE(UiChModelIsLoaded(figure)) << "the figure's parts did not merge onto its skeleton";
    std::vector<HandleRec*> drawn;
    UiChModelUpdate(figure, 0.1f, &drawn);
    ASSERT_FALSE(drawn.empty());
    float low[3], high[3];
    GrBoundsOfModels(uint32_t(drawn.size()), drawn.data(), low, high);
    for (uint32_t key : {CHEST_POINT, HEAD_POINT}) {
        std::vector<float> at, directions;
        UiChModelGetAttachPoints(figure, key, &at, &directions);
        ASSERT_EQ(at.size(), 3u) << "point " << key;
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_GT(at[axis], low[axis]) << "point " << key << " lies outside the figure";
            EXPECT_LT(at[axis], high[axis]) << "point " << key << " lies outside the figure";
        }
    }
    for (HandleRec* handle : drawn)
        HandleClose(handle);
    figure->Release();
    ModelForceMaterialsReady(false);
    CompositeShutdown();
    CompositeDataClear();
    HandleClose(device);
    RecStop();
}

// The selection figure carries effect 4 alone: it must find a layer that tints the body it is
// drawn over (a light screened or added), never one that replaces it.
TEST_F(DemoContent, TheSelectionFigureLightIsATintOverTheBody) {
    ModelEffectTable table;
    ASSERT_NO_FATAL_FAILURE(LoadEffects(&table));
    ModelEffectLayers figure;
    ASSERT_TRUE(ModelEffectFind(table, 4, &figure)) << "the selection figure's effect is missing";
    ASSERT_EQ(figure.layerCount, 1u);
    constexpr uint32_t OP_ADD = 3, OP_SCREEN = 6;
    const uint32_t op = ModelEffectLayerValue(table, figure, MdlEffectArray::BlendOp, 0);
    EXPECT_TRUE(op == OP_ADD || op == OP_SCREEN) << op;
    EXPECT_EQ(ModelEffectLayerValue(table, figure, MdlEffectArray::TextureKind, 0),
              MDL_EFFECT_TEXTURE_COLOUR);
    const uint8_t* data = table.bytes.data();
    const uint32_t index = ModelEffectLayerValue(table, figure, MdlEffectArray::TextureIndex, 0);
    ASSERT_LT(index, LoadU32(data + MDL_EFFECTS_COLOUR_COUNT));
    const uint32_t colour = LoadU32(data + MDL_EFFECTS_COLOURS +
                                    int32_t(LoadU32(data + MDL_EFFECTS_COLOURS)) + 4 * index);
    EXPECT_GT(colour & 0xFFFFFF, 0x202020u) << std::hex << colour << ": a light that shows";
}

// The road's map lies outside any world map; its mission's whole-map image, which the compass
// repeats from the map's north-west cell and the map window shows (the mission's flag 0x40000),
// is the demo map's ground, a texel a cell, DXT1 with sides of powers of two, as is the
// compass's fallback picture. Its bezel leaves the minimap's disc clear and the glass neutral.
TEST_F(DemoContent, TheCompassShowsTheDemoGroundThroughItsBezel) {
    ASSERT_NO_FATAL_FAILURE(Write());
    const uint32_t* row = ConstMissionGetClientData(CONTENT_GROUND_MISSION)->words;
    EXPECT_EQ(row[CONST_MISSION_WORD_EXPLORE_RECT], row[CONST_MISSION_WORD_EXPLORE_RECT + 2])
        << "the road's map is not placed on its world map";
    EXPECT_TRUE(row[CONST_MISSION_WORD_FLAGS] & CONST_MISSION_FLAG_OWN_IMAGE);
    ASSERT_NE(row[CONST_MISSION_WORD_IMAGE_FILE], 0u) << "the map window has no picture";
    EXPECT_EQ(ReadId(m_archive, row[CONST_MISSION_WORD_IMAGE_FILE]),
              ReadId(m_archive, CONTENT_COMPASS_FALLBACK))
        << "the whole-map image is not the ground";
    const Picture ground(row[CONST_MISSION_WORD_IMAGE_FILE]);
    ASSERT_TRUE(ground.read);
    EXPECT_EQ(ground.format, GR_FORMAT_DXT1);
    EXPECT_EQ(ground.dims.x, CONTENT_GROUND_CELLS) << "a texel a cell of the map";
    EXPECT_EQ(ground.dims.y, CONTENT_GROUND_CELLS);
    // Cells from the north-west corner: the start at the middle, the lake north-east of it.
    const uint32_t middle = CONTENT_GROUND_CELLS / 2;
    const uint32_t lakeX = middle + uint32_t(mapgen::DEMO_LAKE_X / 96);
    const uint32_t lakeY = middle - uint32_t(mapgen::DEMO_LAKE_Y / 96);
    EXPECT_TRUE(Watery(ground.Texel(lakeX, lakeY))) << std::hex << ground.Texel(lakeX, lakeY);
    EXPECT_FALSE(Watery(ground.Texel(middle, middle))) << std::hex << ground.Texel(middle, middle);
    for (uint32_t x : {8u, middle, lakeX})
        EXPECT_TRUE(Near(ground.Texel(x, middle + 8),
                         ContentGroundAt(float(x) + 0.5f, float(middle + 8) + 0.5f) & 0xFFFFFF, 12))
            << "cell " << x;
    EXPECT_NE(ground.Texel(8, middle), ground.Texel(CONTENT_GROUND_CELLS - 8, middle))
        << "the two tiles' halves look alike";

    struct Layer {
        uint32_t id;
        bool discClear;
    } const layers[] = {
        {CONTENT_COMPASS_RING, true}, {CONTENT_COMPASS_ROSE, true}, {CONTENT_COMPASS_GLASS, false}};
    bool northShown = false;
    for (const Layer& layer : layers) {
        const std::vector<uint32_t> pixels = ContentCompassBezelPixels(layer.id);
        const uint32_t side = CONTENT_COMPASS_BEZEL_SIDE, centre = side / 2;
        const uint32_t disc = uint32_t(0.40625f * float(side)) - 1;
        for (uint32_t r = 0; r < disc; r += 4)
            for (const auto& [x, y] :
                 {std::pair{centre + r, centre}, std::pair{centre, centre - r}}) {
                const uint32_t texel = pixels[size_t(y) * side + x];
                if (layer.discClear)
                    EXPECT_EQ(texel >> 24, 0u) << layer.id << " covers the disc at " << r;
                else
                    EXPECT_EQ(texel, 0xFF808080u) << layer.id << ": the glass darkens the disc";
            }
        for (uint32_t texel : pixels)
            northShown = northShown || texel == CONTENT_COMPASS_NORTH;
        const Picture file(layer.id);
        EXPECT_TRUE(file.read && file.dims.x == side) << layer.id;
    }
    EXPECT_TRUE(northShown) << "the rose shows north";
    const std::vector<uint32_t> ring = ContentCompassBezelPixels(CONTENT_COMPASS_RING);
    EXPECT_EQ(ring[size_t(128) * 256 + 128 + 110] >> 24, 0xFFu) << "the ring rims the disc";
}

} // namespace uicontent_test
