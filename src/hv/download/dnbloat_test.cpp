/*
 * Checks the type expander with small handmade files and with a texture from the engine's own
 * writer. The first test covers sorting by type alone, the second which kinds end in an error. The
 * others compare a whole expansion with a sliced one and look at what reaches the log. The model
 * cases need a default archive to write into, so that test sets up a scratch archive and takes it
 * away again.
 */
#include "hv/download/dnbloat.h"

#include "base/file/fileapi.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgapi.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A container header with its type in the fifth byte, and three more bytes. The four letters alone
// are too short to count as a container.
std::vector<uint8_t> Container(uint8_t type) {
    return {'f', 'f', 't', 'o', type, 0x11, 0x22, 0x33};
}

// Eight bytes: a signature with nothing usable behind it. That is enough to choose a type, but a
// texture made this way cannot be read.
std::vector<uint8_t> Signed(const char* signature) {
    return {uint8_t(signature[0]),
            uint8_t(signature[1]),
            uint8_t(signature[2]),
            uint8_t(signature[3]),
            0,
            0,
            0,
            0};
}

// Empties the queue into lines such as "2 File 0x77 ...", with the severity in front. Each
// character is cut to one byte, which is enough for the ASCII messages expected here.
std::vector<std::string> LogLines(LogQueue* queue) {
    std::vector<std::string> lines;
    int severity = 0;
    while (const char16_t* line = LogQueuePop(queue, &severity)) {
        std::string text;
        for (; *line; ++line)
            text += char(*line);
        lines.push_back(std::to_string(severity) + " " + text);
    }
    return lines;
}

// A one-level texture written by the engine's own writer: the expander rebuilds its chain.
TArray<uint8_t> OneLevelTexture(const char16_t* name) {
    // 8 by 8 pixels in DXT1 are four blocks of 8 bytes, hence the 32 bytes filled below. The fill
    // varies from byte to byte, so misplaced data would show in a comparison.
    uint8_t** bits = GrImageAlloc(GR_FORMAT_DXT1, {8, 8}, 1, nullptr);
    for (unsigned i = 0; i < 32; ++i)
        bits[0][i] = uint8_t(i * 7 + 3);
    TArray<uint8_t> file;
    EXPECT_EQ(GrImageWrite(&file, name, bits, nullptr, GR_FORMAT_DXT1, {8, 8}, 1), 1u);
    GrImageFree(bits);
    return file;
}

// Textures go through the image library's converters, which start once.
class DnBloat : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
};

} // namespace

// Covers each container type from 1 to 8 and the edges around them: type 9, a header cut short,
// and three bytes of a signature. Only the map has class bits, 1 for the game thread plus 2 for
// heavy, which makes 3.
TEST_F(DnBloat, FileTypesAndClasses) {
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        unsigned type;
        unsigned expansionClass;
    } cases[] = {
        {"3 bytes of a texture signature", {'O', 'T', 'E'}, DN_FILE_TYPE_PLAIN, 0},
        {"other signature", Signed("ABCD"), DN_FILE_TYPE_PLAIN, 0},
        {"texture", Signed("OTEX"), DN_FILE_TYPE_TEXTURE, 0},
        {"terrain texture", Signed("OTTX"), DN_FILE_TYPE_TERRAIN_TEXTURE, 0},
        {"server map", Container(1), DN_FILE_TYPE_SERVER_MAP, 0},
        {"model", Container(2), DN_FILE_TYPE_MODEL, 0},
        {"map", Container(3), DN_FILE_TYPE_MAP, 3},
        {"container 4", Container(4), DN_FILE_TYPE_REFUSED, 0},
        {"animation", Container(5), DN_FILE_TYPE_MODEL_ANIM, 0},
        {"container 6", Container(6), DN_FILE_TYPE_REFUSED, 0},
        {"container 7", Container(7), DN_FILE_TYPE_REFUSED, 0},
        {"plain container", Container(8), DN_FILE_TYPE_CONTAINER_PLAIN, 0},
        {"container type out of range", Container(9), DN_FILE_TYPE_PLAIN, 0},
        {"container header cut short", {'f', 'f', 't', 'o'}, DN_FILE_TYPE_PLAIN, 0},
    };
    for (const auto& c : cases) {
        const uint32_t bytes = uint32_t(c.data.size());
        EXPECT_EQ(DnBloatGetFileType(bytes, c.data.data()), c.type) << c.name;
        EXPECT_EQ(FcBloatClass(bytes, c.data.data()), c.expansionClass) << c.name;
    }
}

TEST_F(DnBloat, ForeignKindsAreCorruptOthersKeptAsReceived) {
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        uint32_t error;
    } cases[] = {
        {"3-byte file", {1, 2, 3}, 0},
        {"plain container", Container(8), 0},
        {"map without a Header", Container(3), 1},
        {"model", Container(2), 0},
        {"animation", Container(5), 0},
        {"terrain texture", Signed("OTTX"), 0},
        {"server map", Container(1), 1},
        {"container 4", Container(4), 1},
        {"container 6", Container(6), 1},
        {"container 7", Container(7), 1},
        {"unreadable texture", Signed("OTEX"), 1},
    };
    // Models expand into further streams of their id: a scratch archive takes them.
    const char* tmp = std::getenv("HV_TEST_TMP");
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // archive. A file left under that name is removed first, so the test starts from an empty one.
    const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/dnbloat-" + std::to_string(getpid()) + ".dat";
    std::remove(path.c_str());
    const std::u16string wide(path.begin(), path.end());
    HArchive archive =
        FileOpenArchive(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive);
    FileSetDefaultArchive(archive);
    for (const auto& c : cases) {
        TArray<uint8_t> newBytes;
        // 7 is neither result, so the check fails if FcBloat leaves *error unwritten.
        uint32_t error = 7;
        FcBloat(0x1234, uint32_t(c.data.size()), c.data.data(), &error, &newBytes, nullptr);
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(newBytes.Count(), 0u) << c.name << ": nothing replaces the received data";
    }
    EXPECT_TRUE(FileIdStreamExists(nullptr, 0x1234, 2)) << "the model's expanded stream";
    // The default is taken back before the handle closes, so it never names a closed archive. The
    // model below then finds no archive to write to.
    FileSetDefaultArchive(nullptr);
    HandleClose(archive);
    std::remove(path.c_str());
    // Without streams to write the expansion into, a model is not taken as done.
    const std::vector<uint8_t> model = Container(2);
    TArray<uint8_t> newBytes;
    uint32_t error = 7;
    FcBloat(0x1234, uint32_t(model.size()), model.data(), &error, &newBytes, nullptr);
    EXPECT_EQ(error, 1u);
}

TEST_F(DnBloat, TextureExpandsWholeOrInSlicesAlike) {
    const TArray<uint8_t> file = OneLevelTexture(u"t.otex");
    TArray<uint8_t> whole;
    uint32_t error = 1;
    FcBloat(0x51, file.Count(), file.Ptr(), &error, &whole, nullptr);
    ASSERT_EQ(error, 0u);
    unsigned levels = 0;
    ASSERT_EQ(GrImageRead(whole.Count(), whole.Ptr(), nullptr, nullptr, nullptr, nullptr, &levels),
              1u);
    // An 8 by 8 image has the levels 8, 4, 2 and 1, so four in all.
    EXPECT_EQ(levels, 4u) << "the received level 0 gets its full chain";

    // The same job and output array go into each call, as the expansion continues from them. The
    // loop must run more than once, or the comparison below would say nothing about slices.
    FcBloatJob job;
    TArray<uint8_t> sliced;
    unsigned slices = 0;
    do {
        FcBloat(0x51, file.Count(), file.Ptr(), &error, &sliced, &job);
        ++slices;
        ASSERT_LT(slices, 1000u) << "the expansion never finishes";
    } while (FcBloatRunning(job));
    EXPECT_GT(slices, 1u);
    EXPECT_EQ(error, 0u);
    ASSERT_EQ(sliced.Count(), whole.Count());
    for (unsigned i = 0; i < whole.Count(); ++i)
        ASSERT_EQ(sliced[i], whole[i]) << "slices differ from the whole at byte " << i;
}

// The log is read only after both expansions, so a single expected line shows two things: the
// refusal was reported, and the rebuilt texture added nothing.
TEST_F(DnBloat, RefusalIsLoggedARebuiltTextureIsNoMismatch) {
    LogQueue* log = LogQueueOpen(0);
    const std::vector<uint8_t> serverMap = Container(1);
    TArray<uint8_t> newBytes;
    uint32_t error = 0;
    FcBloat(0x77, uint32_t(serverMap.size()), serverMap.data(), &error, &newBytes, nullptr);
    const TArray<uint8_t> texture = OneLevelTexture(u"t.otex");
    FcBloat(0x78, texture.Count(), texture.Ptr(), &error, &newBytes, nullptr);
    EXPECT_EQ(error, 0u);
    // The texture has to have grown, or the missing mismatch line would prove nothing.
    ASSERT_GT(newBytes.Count(), texture.Count());
    const std::vector<std::string> lines = LogLines(log);
    LogQueueClose(log);
    // The rebuilt chain keeps the received level at its head: no mismatch to report.
    const std::vector<std::string> expected = {"2 File 0x77 of a type clients do not receive (2)"};
    EXPECT_EQ(lines, expected);
}
