/*
 * Checks the program file id, the sizes and uniqueness of the manifest lists, and that
 * ConstEnumFileIds reports manifest and starter files under one kind only. The last two tests
 * first gather a map from file id to the kinds reported for it, then check against that map.
 */
#include "hv/const/constfile.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "hv/const/constfiles.h"
#include "hv/const/constitem.h"

namespace {

TEST(ConstFile, ProgramFileId) {
    EXPECT_EQ(ConstManifestGetFileId(), 381384u);
    EXPECT_EQ(ConstProgramFileId(), 381384u);
}

TEST(ConstFile, ManifestsHoldTheirCountsOfDistinctIds) {
    struct Case {
        unsigned manifest;
        unsigned count;
    };
    const Case cases[] = {{0, 4711}, {1, 3659}, {2, 109}};
    // Shared by the three manifests, so an id repeated between two lists fails as well as one
    // repeated within a list.
    std::set<uint32_t> all;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        unsigned count = 0;
        const uint32_t* ids = ConstManifestGet(c.manifest, &count);
        ASSERT_NE(ids, nullptr);
        ASSERT_EQ(count, c.count);
        for (unsigned i = 0; i < count; ++i) {
            EXPECT_NE(ids[i], 0u);
            EXPECT_TRUE(all.insert(ids[i]).second) << "file " << ids[i] << " listed twice";
        }
    }
    unsigned count = 7;
    EXPECT_DEATH(ConstManifestGet(3, &count), "No valid case for switch variable 'manifest'");
    // -1 wraps to the largest unsigned value and must end in the same default case.
    EXPECT_DEATH(ConstManifestGet(unsigned(-1), &count), "No valid case");
}

// The content writer and the file peer hold what the file-id walk names: every manifest
// entry must be there, and as content of its own, not as another table's file.
TEST(ConstFile, EveryManifestEntryIsAContentFile) {
    std::map<uint32_t, std::set<ConstFileKind>> kinds;
    // The lambda captures nothing, so the map travels through the context pointer.
    ConstEnumFileIds(
        [](uint32_t id, ConstFileKind kind, void* context) {
            (*static_cast<std::map<uint32_t, std::set<ConstFileKind>>*>(context))[id].insert(kind);
        },
        &kinds);
    for (unsigned m = 0; m < CONST_MANIFESTS; ++m) {
        unsigned count = 0;
        const uint32_t* ids = ConstManifestGet(m, &count);
        for (unsigned i = 0; i < count; ++i) {
            auto it = kinds.find(ids[i]);
            // Stops the test on an unknown id, since the next check dereferences the iterator.
            ASSERT_NE(it, kinds.end()) << "manifest " << m << " file " << ids[i];
            // Whole sets are compared, so an id also reported under another kind fails.
            EXPECT_EQ(it->second, std::set<ConstFileKind>{ConstFileKind::Manifest})
                << "manifest " << m << " file " << ids[i];
        }
    }
}

TEST(ConstFile, StarterComponentsAreContentFilesOfTheirOwn) {
    std::map<uint32_t, std::set<ConstFileKind>> kinds;
    ConstEnumFileIds(
        [](uint32_t id, ConstFileKind kind, void* context) {
            (*static_cast<std::map<uint32_t, std::set<ConstFileKind>>*>(context))[id].insert(kind);
        },
        &kinds);
    unsigned starters = 0;
    for (const auto& [id, set] : kinds)
        if (set.count(ConstFileKind::StarterComponent)) {
            EXPECT_EQ(set.size(), 1u) << "file " << id << " is another table's too";
            ++starters;
        }
    EXPECT_GT(starters, 100u);
    // Only presence is checked here, not the kind under which the file was reported.
    const auto found = kinds.find(ConstItemGetStarterFile(1, 1, 0, nullptr));
    ASSERT_NE(found, kinds.end());
}

} // namespace
