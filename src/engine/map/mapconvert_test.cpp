/*
 * Checks that a received tile texture converts without a current map, byte for byte as the
 * terrain's own conversion does.
 */
#include "engine/map/mapapi.h"

#include "base/rtl/bytes.h"
#include "engine/gr/img/imgapi.h"
#include "engine/map/terrain/trnapi.h"
#include "mapgen.h"

#include <gtest/gtest.h>

TEST(MapConvert, ReceivedTileTexturesExpandAsTheTerrainsOwnAndOthersStayAsReceived) {
    ImgStartup();
    mapgen::Bytes plain = mapgen::TileTexture(0xFF4A7A2C);
    TArray<uint8_t> received, own;
    ASSERT_TRUE(MapConvertTileTexture(plain.data(), uint32_t(plain.size()), &received))
        << "no current map needed";
    ASSERT_TRUE(TerrainTileConvert(plain.data(), uint32_t(plain.size()), &own));
    // Equal counts are required first, since the comparison reads own over the length of received.
    ASSERT_EQ(received.Count(), own.Count());
    EXPECT_TRUE(std::equal(received.Ptr(), received.Ptr() + received.Count(), own.Ptr()))
        << "the same steps and result";
    EXPECT_EQ(LoadU32(received.Ptr() + received.Count() - 4), 0x4F545458u) << "the footer";
    const uint8_t junk[8] = {'O', 'T', 'T', 'X', 1, 2, 3, 4};
    // The array still holds the first result, so a count of 0 shows that failure clears it.
    EXPECT_FALSE(MapConvertTileTexture(junk, sizeof(junk), &received));
    EXPECT_EQ(received.Count(), 0u) << "nothing replaces what was received";
}
