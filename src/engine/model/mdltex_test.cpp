/*
 * Checks that a resolved texture name lies in its model's folder with slashes turned into
 * backslashes, that just the last part is lower-cased, and that a name climbing out of the folder
 * comes back empty.
 */
#include "engine/model/mdlmtl.h"

#include <gtest/gtest.h>

#include <string>

TEST(MdlTex, TextureNamesKeepTheirFoldersCaseAndFoldTheFileName) {
    struct Case {
        const char16_t* model;
        const char16_t* texture;
        const char16_t* resolved;
    };
    // The last case has no folder, so its whole result is a file name and is folded.
    const Case cases[] = {
        {u"Art\\Models\\Tree.mdl", u"Bark.TGA", u"Art\\Models\\bark.tga"},
        {u"Art\\Models\\Tree.mdl", u"Skins\\Old Bark.DDS", u"Art\\Models\\Skins\\old bark.dds"},
        {u"art/Models/Tree.mdl", u"Leaf/Green.png", u"art\\Models\\Leaf\\green.png"},
        {u"Tree.mdl", u"BARK.tga", u"bark.tga"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelResolveName(c.model, c.texture), std::u16string(c.resolved))
            << "a folder's case was lost on a file system that tells cases apart";
    }
    EXPECT_TRUE(ModelResolveName(u"Art\\Tree.mdl", u"..\\Escape.tga").empty());
}
