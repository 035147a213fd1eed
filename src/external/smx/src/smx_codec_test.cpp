#include "external/smx/src/smx_codec.h"

#include "external/smx/src/smx_codectest.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Smx;

TEST(SmxMetadata, UniqueTagsReplaceAndUpdatesAreReadOnce) {
    Metadata tags;
    ASSERT_EQ(tags.addTag(TAG_SHOUTCAST, "TITLE", "first", 5, TAGDATA_STRING, true), ResultOk);
    ASSERT_EQ(tags.addTag(TAG_SHOUTCAST, "TITLE", "second song", 11, TAGDATA_STRING, true),
              ResultOk);
    ASSERT_EQ(tags.addTag(TAG_ID3V2, "TITLE", "other kind", 10, TAGDATA_STRING, true), ResultOk);
    ASSERT_EQ(tags.addTag(TAG_ID3V1, "GENRE", "12", 2, TAGDATA_STRING, false), ResultOk);
    int total = 0, updated = 0;
    tags.getNumTags(&total, &updated);
    EXPECT_EQ(total, 3) << "a unique tag was added twice";
    EXPECT_EQ(updated, 3);
    MetadataTagInfo info;
    ASSERT_EQ(tags.getTag("TITLE", 0, &info), ResultOk);
    EXPECT_STREQ(static_cast<const char*>(info.data), "second song");
    EXPECT_EQ(info.length, 12u) << "8-bit text keeps its terminator";
    EXPECT_TRUE(info.updated);
    ASSERT_EQ(tags.getTag("TITLE", 1, &info), ResultOk);
    EXPECT_EQ(info.type, uint32_t(TAG_ID3V2));
    EXPECT_EQ(tags.getTag(nullptr, -1, &info), ResultOk);
    EXPECT_STREQ(info.name, "GENRE");
    EXPECT_EQ(tags.getTag(nullptr, -1, &info), ResultTagNotFound) << "every tag was read once";
    EXPECT_EQ(tags.getTag("ARTIST", 0, &info), ResultTagNotFound);
    // The same data again marks the tag updated without changing it.
    tags.addTag(TAG_SHOUTCAST, "TITLE", "second song", 11, TAGDATA_STRING, true);
    EXPECT_EQ(tags.getTag(nullptr, -1, &info), ResultOk);
    EXPECT_STREQ(info.name, "TITLE");
}

TEST(SmxMetadata, MergeMovesTagsAndReplacesUniqueOnes) {
    Metadata mine, other;
    mine.addTag(TAG_ICECAST, "TITLE", "old", 3, TAGDATA_STRING, true);
    other.addTag(TAG_ICECAST, "TITLE", "new", 3, TAGDATA_STRING, true);
    other.addTag(TAG_ICECAST, "ARTIST", "\xFF\xFEx\0", 4, TAGDATA_STRING_UTF16, false);
    ASSERT_EQ(mine.merge(&other), ResultOk);
    int total = 0;
    other.getNumTags(&total, nullptr);
    EXPECT_EQ(total, 0);
    mine.getNumTags(&total, nullptr);
    EXPECT_EQ(total, 2);
    MetadataTagInfo info;
    mine.getTag("TITLE", 0, &info);
    EXPECT_STREQ(static_cast<const char*>(info.data), "new");
    mine.getTag("ARTIST", 0, &info);
    EXPECT_EQ(info.length, 6u) << "UTF-16 text keeps a two-byte terminator";
}

TEST(SmxPluginFactory, CodecsInRegistrationOrder) {
    PluginFactory factory;
    int wav = -1;
    ASSERT_EQ(factory.registerBuiltinCodecs(&wav), ResultOk);
    uint32_t kind = 9;
    int user = -1;
    ASSERT_EQ(factory.registerCodec(CodecUserDescription(), &kind, &user), ResultOk);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(wav, 1);
    EXPECT_EQ(user, 3);
    const char* names[] = {"SMX Tag Reader Codec", "SMX Wav Codec", "SMX Raw Codec",
                           "SMX User Reader Codec"};
    for (int i = 0; i < 4; ++i) {
        const CodecDescription* description = nullptr;
        ASSERT_EQ(factory.getCodec(i, &description), ResultOk);
        EXPECT_STREQ(description->name, names[i]);
        EXPECT_EQ(description->version, 0x00010100u);
    }
    const CodecDescription* description = nullptr;
    EXPECT_EQ(factory.getCodec(4, &description), ResultPluginMissing);
    EXPECT_EQ(factory.unloadCodec(0), ResultOk);
    factory.getCodec(0, &description);
    EXPECT_STREQ(description->name, "SMX Wav Codec");
    EXPECT_EQ(factory.unload(1, 0), ResultOk);
    factory.getCodec(0, &description);
    EXPECT_STREQ(description->name, "SMX Raw Codec");
    EXPECT_EQ(factory.unload(2, 0), ResultPluginMissing);
    EXPECT_EQ(factory.unload(3, 0), ResultInvalidParam);
    EXPECT_EQ(factory.setPluginPath(std::string(256, 'p').c_str()), ResultInvalidParam);
    EXPECT_EQ(factory.setPluginPath("plugins"), ResultOk);
}

TEST(SmxPluginFactory, ReleasingAnEmptyFactoryFreesOnlyItself) {
    const int64_t before = Pool().CurrentBytes();
    PluginFactory* factory = PoolNew<PluginFactory>();
    PoolDelete(factory);
    EXPECT_EQ(Pool().CurrentBytes(), before);
}

namespace {

Result OpenWithoutFormats(CodecState* state, uint32_t, const SoundCreateInfo*) {
    state->type = 77;
    return ResultOk;
}

} // namespace

TEST(SmxCodec, DefaultWaveFormatAndPositionRules) {
    CodecDescription description = {};
    description.name = "bare";
    description.open = OpenWithoutFormats;
    description.timeUnits = UNIT_PCM;
    OpenedCodec bare(&description, "abc");
    ASSERT_EQ(bare.result, ResultOk);
    CodecWaveFormat format;
    EXPECT_EQ(bare.codec->getWaveFormat(0, &format), ResultNoDsp) << "no wave format array yet";
    CodecWaveFormat formats[2] = {};
    formats[1].frequency = 22050;
    bare.codec->m_state.waveFormats = formats;
    bare.codec->m_state.subsoundCount = 2;
    EXPECT_EQ(bare.codec->getWaveFormat(1, &format), ResultOk);
    EXPECT_EQ(format.frequency, 22050);
    EXPECT_EQ(bare.codec->getWaveFormat(2, &format), ResultInvalidParam);
    EXPECT_EQ(bare.codec->getWaveFormat(-1, &format), ResultInvalidParam);
    EXPECT_EQ(bare.codec->setPosition(2, 0, UNIT_PCM), ResultInvalidParam);
    EXPECT_EQ(bare.codec->setPosition(0, 0, UNIT_PCM), ResultNoCodec) << "no set-position callback";
    uint32_t length = 5;
    EXPECT_EQ(bare.codec->getLength(&length, UNIT_PCM), ResultNoCodec);
    EXPECT_EQ(length, 0u);
    uint32_t position = 0;
    EXPECT_EQ(bare.codec->getPosition(&position, UNIT_MS), ResultFormat);
    bare.codec->m_state.waveFormats = nullptr;
}
