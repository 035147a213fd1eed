#include "base/rtl/product.h"

#include <gtest/gtest.h>
#include <string>

TEST(Product, IdentityCarriedByReportsAndLogin) {
    EXPECT_EQ(std::u16string(ProductGetCode()), u"hv1");
    EXPECT_EQ(ProductGetId(), 1u);
    EXPECT_EQ(std::u16string(ProductGetShortName()), u"Hv");
    EXPECT_EQ(std::u16string(ProductGetName()), u"Halvorn");
    EXPECT_EQ(ProductGetBuild(), 37339u);
}
