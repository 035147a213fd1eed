#include "external/smx/src/smx_codectest.h"

#include <gtest/gtest.h>

using namespace Smx;

namespace {

std::string Field(const std::string& text, size_t bytes) {
    std::string out = text.substr(0, bytes);
    out.resize(bytes, '\0');
    return out;
}

std::string Id3v1(const std::string& title, unsigned char track, unsigned char genre) {
    std::string comment = Field("nice", 30);
    comment[28] = 0;
    comment[29] = char(track);
    return "TAG" + Field(title, 30) + Field("Artist", 30) + Field("", 30) + Field("1999", 4) +
           comment + std::string(1, char(genre));
}

std::string Synchsafe(uint32_t size) {
    return std::string{char((size >> 21) & 0x7F), char((size >> 14) & 0x7F),
                       char((size >> 7) & 0x7F), char(size & 0x7F)};
}

std::string Frame3(const char* id, const std::string& data) {
    const uint32_t n = uint32_t(data.size());
    return std::string(id, 4) + std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} +
           std::string(2, '\0') + data;
}

// An ID3v2 tag padded to total bytes (header included); with a footer when asked.
std::string Id3v2(const std::string& frames, uint32_t total, bool footer) {
    const uint32_t body = total - 10 - (footer ? 10 : 0);
    std::string padded = frames;
    padded.resize(body, '\0');
    const char flags = footer ? 0x10 : 0;
    std::string out = "ID3" + std::string{3, 0, flags} + Synchsafe(body) + padded;
    if (footer)
        out += "3DI" + std::string{3, 0, flags} + Synchsafe(body);
    return out;
}

struct TagThenWav {
    std::string bytes;
    MemoryFile* file = nullptr;
    Codec* tag = nullptr;
    Codec* wav = nullptr;
    Result tagResult, wavResult;

    explicit TagThenWav(std::string data) : bytes(std::move(data)) {
        PluginFactory factory;
        file = PoolNew<MemoryFile>();
        file->open(bytes.data(), uint32_t(bytes.size()), false, nullptr);
        factory.createCodec(CodecTagDescription(), &tag);
        factory.createCodec(CodecWavDescription(), &wav);
        tagResult = tag->open(file, 0, nullptr);
        wavResult = wav->open(file, 0, nullptr);
        tag->m_state.file = nullptr; // the WAV codec owns the file
    }
    ~TagThenWav() {
        tag->release();
        wav->release();
    }
    std::string text(const char* name, int index = 0) {
        MetadataTagInfo info;
        if (!tag->tags() || tag->tags()->getTag(name, index, &info) != ResultOk)
            return "<none>";
        std::string out(static_cast<const char*>(info.data), info.length);
        while (!out.empty() && !out.back())
            out.pop_back(); // the stored terminator
        return out;
    }
};

const std::string kWav =
    Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 16)) + Chunk("data", "\x01\x02\x03\x04"));

} // namespace

TEST(SmxTagCodec, LeadingId3v2IsSkippedForTheNextCodec) {
    const std::string frames = Frame3("TIT2", std::string("\x00", 1) + "Song") +
                               Frame3("TPE1", std::string("\x03", 1) + "Band") +
                               Frame3("APIC", "binary");
    TagThenWav opened(Id3v2(frames, 1000, false) + kWav);
    EXPECT_EQ(opened.tagResult, ResultFormat) << "the tag reader never accepts a file";
    ASSERT_EQ(opened.wavResult, ResultOk) << "the WAV codec did not see RIFF at offset 0";
    EXPECT_EQ(opened.file->getStartOffset(), 1000u);
    EXPECT_EQ(opened.text("TIT2"), "Song");
    EXPECT_EQ(opened.text("TPE1"), "Band");
    MetadataTagInfo info;
    ASSERT_EQ(opened.tag->tags()->getTag("TPE1", 0, &info), ResultOk);
    EXPECT_EQ(info.dataType, uint32_t(TAGDATA_STRING_UTF8));
    ASSERT_EQ(opened.tag->tags()->getTag("APIC", 0, &info), ResultOk);
    EXPECT_EQ(info.dataType, uint32_t(TAGDATA_BINARY));
    EXPECT_EQ(info.length, 6u);
}

TEST(SmxTagCodec, TrailingTagsOfBothKinds) {
    const std::string v2 = Id3v2(Frame3("TALB", std::string("\x00", 1) + "Album"), 64, true);
    TagThenWav opened(kWav + v2 + Id3v1("Title", 7, 17));
    EXPECT_EQ(opened.tagResult, ResultFormat);
    ASSERT_EQ(opened.wavResult, ResultOk);
    EXPECT_EQ(opened.file->getStartOffset(), 0u);
    EXPECT_EQ(opened.text("TITLE"), "Title");
    EXPECT_EQ(opened.text("ARTIST"), "Artist");
    EXPECT_EQ(opened.text("ALBUM"), "<none>") << "an empty field became a tag";
    EXPECT_EQ(opened.text("TRACK"), "7");
    EXPECT_EQ(opened.text("GENRE"), "17");
    EXPECT_EQ(opened.text("TALB"), "Album") << "the footer-found tag was not read";
}

TEST(SmxTagCodec, FooterTagBeforeALeadingTagStillMovesTheStart) {
    const std::string lead = Id3v2(Frame3("TIT2", std::string("\x00", 1) + "Lead"), 100, false);
    const std::string tail = Id3v2(Frame3("TIT3", std::string("\x00", 1) + "Tail"), 50, true);
    TagThenWav opened(lead + kWav + tail);
    ASSERT_EQ(opened.wavResult, ResultOk);
    EXPECT_EQ(opened.file->getStartOffset(), 100u) << "the search after a footer tag failed";
    EXPECT_EQ(opened.text("TIT3"), "Tail");
    EXPECT_EQ(opened.text("TIT2"), "Lead");
}

TEST(SmxTagCodec, IgnoreTagsModeAndFilesWithoutTags) {
    TagThenWav plain(kWav);
    EXPECT_EQ(plain.tagResult, ResultFormat);
    EXPECT_EQ(plain.wavResult, ResultOk);
    EXPECT_EQ(plain.tag->tags(), nullptr);
    std::string bytes = Id3v1("x", 0, 1) + kWav;
    MemoryFile* file = PoolNew<MemoryFile>();
    file->open(bytes.data(), uint32_t(bytes.size()), false, nullptr);
    PluginFactory factory;
    Codec* tag = nullptr;
    factory.createCodec(CodecTagDescription(), &tag);
    EXPECT_EQ(tag->open(file, MODE_IGNORE_TAGS, nullptr), ResultFormat);
    EXPECT_EQ(tag->tags(), nullptr);
    EXPECT_EQ(file->getStartOffset(), 0u);
    tag->release();
}
