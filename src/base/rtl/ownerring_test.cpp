#include "base/rtl/ownerring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Owner {
    int id;
};

using Ring = TOwnerRing<Owner>;

std::vector<Ring*> Walk(Ring* start) {
    std::vector<Ring*> members;
    Ring* m = start;
    do {
        members.push_back(m);
        EXPECT_EQ(m->Next()->Prev(), m) << "ring links disagree";
        m = m->Next();
    } while (m != start && members.size() < 100);
    return members;
}

} // namespace

TEST(OwnerRing, MembersShareTheOwner) {
    Owner owner{1}, other{2};
    Ring a, b, c;
    EXPECT_TRUE(a.IsLone());
    EXPECT_EQ(a.Owner(), nullptr);
    a.SetOwner(&owner);
    b.Link(&a);
    c.Link(&b);
    EXPECT_EQ(Walk(&a), (std::vector<Ring*>{&a, &b, &c}));
    EXPECT_EQ(c.Owner(), &owner);
    c.SetOwner(&other);
    for (Ring* m : Walk(&a))
        EXPECT_EQ(m->Owner(), &other);
}

TEST(OwnerRing, UnlinkAllLeavesLoneMembers) {
    Owner owner{1};
    Ring a, b, c;
    b.Link(&a);
    c.Link(&a);
    b.SetOwner(&owner);
    b.UnlinkAll();
    for (Ring* m : {&a, &b, &c}) {
        EXPECT_TRUE(m->IsLone());
        EXPECT_EQ(m->Owner(), nullptr);
    }
}

TEST(OwnerRing, DestroyedMemberLeavesTheRing) {
    Ring a, c;
    {
        Ring b;
        b.Link(&a);
        c.Link(&b);
        EXPECT_EQ(Walk(&a).size(), 3u);
    }
    EXPECT_EQ(Walk(&a), (std::vector<Ring*>{&a, &c}));
}

TEST(OwnerRing, OnlyALoneMemberJoins) {
    EXPECT_EXIT(
        {
            Ring a;
            Ring b;
            Ring c;
            b.Link(&a);
            b.Link(&c);
        },
        ::testing::ExitedWithCode(1), "Assertion: IsLone\\(\\)\n");
}
