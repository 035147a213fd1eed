#include "base/rtl/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace list_test {

namespace {

std::string AssertionText(const char* text) {
    std::string pattern = "Assertion: ";
    for (const char* c = text; *c; ++c) {
        if (std::string("\\^$.|?*+()[]{}").find(*c) != std::string::npos)
            pattern += '\\';
        pattern += *c;
    }
    return pattern;
}

// The link sits behind other fields so a wrong offset shows.
struct Node {
    int value;
    double padding;
    TLink<Node> link;
    TLink<Node> other;
};

class ListTest : public ::testing::Test {
public:
    ListTest() {
        for (int i = 0; i < 6; ++i)
            nodes[i].value = i;
    }

    // Walks both ways so a broken back link shows as well as a broken forward one.
    static std::vector<int> Values(const TList<Node>& list) {
        std::vector<int> forward, backward;
        for (Node* n = list.Head(); n; n = list.Next(n))
            forward.push_back(n->value);
        for (Node* n = list.Tail(); n; n = list.Prev(n))
            backward.insert(backward.begin(), n->value);
        EXPECT_EQ(forward, backward) << "forward and backward walks disagree";
        return forward;
    }

    void Fill(TList<Node>& list, std::initializer_list<int> values) {
        for (int v : values)
            list.LinkTail(&nodes[v]);
    }

    Node nodes[6] = {};
    TList<Node> a{LINK_OFFSET(Node, link)};
    TList<Node> b{LINK_OFFSET(Node, link)};
};

} // namespace

TEST_F(ListTest, LinkPlacesNodes) {
    a.Link(&nodes[1], LIST_LINK_AFTER, nullptr);  // head
    a.Link(&nodes[3], LIST_LINK_BEFORE, nullptr); // tail
    a.Link(&nodes[2], LIST_LINK_AFTER, &nodes[1]);
    a.Link(&nodes[0], LIST_LINK_BEFORE, &nodes[1]);
    a.Link(&nodes[4], LIST_LINK_AFTER, &nodes[3]);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(a.Head(), &nodes[0]);
    EXPECT_EQ(a.Tail(), &nodes[4]);
    EXPECT_EQ(nodes[2].link.Next(), &nodes[3]);
    EXPECT_EQ(nodes[2].link.Prev(), &nodes[1]);
    EXPECT_EQ(nodes[4].link.Next(), nullptr);
    EXPECT_EQ(nodes[0].link.Prev(), nullptr);
    // Re-linking a node inside its own list moves it.
    a.Link(&nodes[0], LIST_LINK_BEFORE, nullptr);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 4, 0}));
}

TEST_F(ListTest, LinkingANodeOfAnotherListMovesIt) {
    Fill(a, {0, 1, 2});
    Fill(b, {3});
    b.Link(&nodes[1], LIST_LINK_AFTER, &nodes[3]);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 2}));
    EXPECT_EQ(Values(b), (std::vector<int>{3, 1}));
}

TEST_F(ListTest, UnlinkNeedsNoList) {
    Fill(a, {0, 1, 2});
    nodes[1].link.Unlink();
    EXPECT_EQ(Values(a), (std::vector<int>{0, 2}));
    EXPECT_FALSE(a.IsLinked(&nodes[1]));
    // Unlinking an unlinked node changes nothing.
    nodes[1].link.Unlink();
    a.Unlink(&nodes[1]);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 2}));
    EXPECT_FALSE(nodes[1].link.IsLinked());
    a.Unlink(&nodes[2]);
    a.Unlink(&nodes[0]);
    EXPECT_EQ(a.Head(), nullptr);
    EXPECT_EQ(a.Tail(), nullptr);
    EXPECT_TRUE(a.IsEmpty());
}

TEST_F(ListTest, ANodeInTwoListsAtOnce) {
    TList<Node> byOther(LINK_OFFSET(Node, other));
    Fill(a, {0, 1, 2});
    byOther.LinkHead(&nodes[2]);
    byOther.LinkHead(&nodes[0]);
    EXPECT_EQ(Values(byOther), (std::vector<int>{0, 2}));
    nodes[0].link.Unlink();
    EXPECT_EQ(Values(byOther), (std::vector<int>{0, 2}));
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2}));
}

TEST_F(ListTest, DestroyedNodeAndListLeaveCleanly) {
    Fill(a, {0, 2});
    {
        Node temporary{9, 0, {}, {}};
        a.Link(&temporary, LIST_LINK_AFTER, &nodes[0]);
        EXPECT_EQ(Values(a), (std::vector<int>{0, 9, 2}));
    }
    EXPECT_EQ(Values(a), (std::vector<int>{0, 2}));
    {
        TList<Node> scoped(LINK_OFFSET(Node, link));
        Fill(scoped, {3, 4});
    }
    EXPECT_FALSE(nodes[3].link.IsLinked());
    EXPECT_FALSE(nodes[4].link.IsLinked());
    a.UnlinkAll();
    EXPECT_FALSE(nodes[0].link.IsLinked());
    EXPECT_FALSE(nodes[2].link.IsLinked());
    EXPECT_TRUE(a.IsEmpty());
    Fill(a, {1});
    EXPECT_EQ(Values(a), (std::vector<int>{1}));
}

TEST_F(ListTest, Splice) {
    struct Case {
        const char* name;
        int after, before; // node index in the source, -1 for the source's terminator
        int linkType;
        int existing; // node index in the destination, -1 for its terminator
        std::vector<int> source, dest;
    };
    // Source holds 0 1 2 3, destination 4 5.
    const Case cases[] = {
        {"all to the tail", -1, -1, LIST_LINK_BEFORE, -1, {}, {4, 5, 0, 1, 2, 3}},
        {"all to the head", -1, -1, LIST_LINK_AFTER, -1, {}, {0, 1, 2, 3, 4, 5}},
        {"middle after a node", 0, 3, LIST_LINK_AFTER, 4, {0, 3}, {4, 1, 2, 5}},
        {"middle before a node", 0, 3, LIST_LINK_BEFORE, 4, {0, 3}, {1, 2, 4, 5}},
        {"head run", -1, 2, LIST_LINK_BEFORE, 5, {2, 3}, {4, 0, 1, 5}},
        {"tail run", 1, -1, LIST_LINK_AFTER, 5, {0, 1}, {4, 5, 2, 3}},
        {"adjacent nodes move nothing", 1, 2, LIST_LINK_AFTER, -1, {0, 1, 2, 3}, {4, 5}},
        {"last node and terminator move nothing", 3, -1, LIST_LINK_AFTER, -1, {0, 1, 2, 3}, {4, 5}},
    };
    for (const Case& c : cases) {
        a.UnlinkAll();
        b.UnlinkAll();
        Fill(a, {0, 1, 2, 3});
        Fill(b, {4, 5});
        b.Splice(&a, c.after < 0 ? nullptr : &nodes[c.after],
                 c.before < 0 ? nullptr : &nodes[c.before], c.linkType,
                 c.existing < 0 ? nullptr : &nodes[c.existing]);
        EXPECT_EQ(Values(a), c.source) << c.name;
        EXPECT_EQ(Values(b), c.dest) << c.name;
        // Moved nodes must unlink through the destination's terminator tag.
        for (int v : c.dest)
            nodes[v].link.Unlink();
        EXPECT_TRUE(b.IsEmpty()) << c.name;
        EXPECT_EQ(Values(a), c.source) << c.name;
    }
}

TEST_F(ListTest, MovedListKeepsItsNodes) {
    Fill(a, {0, 1, 2});
    TList<Node> moved(std::move(a));
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(Values(moved), (std::vector<int>{0, 1, 2}));
    nodes[2].link.Unlink();
    EXPECT_EQ(Values(moved), (std::vector<int>{0, 1}));
}

TEST_F(ListTest, Preconditions) {
    struct Case {
        const char* text;
        void (*op)(ListTest*);
    };
    const Case cases[] = {
        {"node != existingNode",
         [](ListTest* t) { t->a.Link(&t->nodes[0], LIST_LINK_BEFORE, &t->nodes[0]); }},
        {"!Head()",
         [](ListTest* t) {
             t->a.LinkTail(&t->nodes[0]);
             t->a.SetLinkOffset(LINK_OFFSET(Node, other));
         }},
        {"!TermCheck(ptr)",
         [](ListTest* t) {
             Node* odd = reinterpret_cast<Node*>(reinterpret_cast<char*>(&t->nodes[0]) + 1);
             t->a.LinkTail(odd);
         }},
        {"(linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE)",
         [](ListTest* t) { t->a.Link(&t->nodes[0], 3, nullptr); }},
        {"m_linkOffset != LINK_OFFSET_UNINIT",
         [](ListTest* t) {
             TList<Node> uninit;
             uninit.LinkTail(&t->nodes[0]);
         }},
        {"linkOffset == CalcLinkOffset()",
         [](ListTest* t) {
             TList<Node> byOther(LINK_OFFSET(Node, other));
             t->a.LinkTail(&t->nodes[1]);
             // nodes[1] sits in a list whose offset differs from byOther's.
             byOther.Link(&t->nodes[0], LIST_LINK_AFTER, &t->nodes[1]);
         }},
        {"sourceTerminator != &m_terminator",
         [](ListTest* t) {
             t->a.LinkTail(&t->nodes[0]);
             t->a.Splice(&t->a, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
         }},
        {"m_linkOffset == list->m_linkOffset",
         [](ListTest* t) {
             TList<Node> byOther(LINK_OFFSET(Node, other));
             t->a.Splice(&byOther, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
         }},
        {"No valid case for switch variable 'linkType'",
         [](ListTest* t) {
             t->b.LinkTail(&t->nodes[0]);
             t->a.Splice(&t->b, nullptr, nullptr, 0, nullptr);
         }},
        {"node", [](ListTest* t) { (void)t->a.Next(nullptr); }},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.op(this), ::testing::ExitedWithCode(1), AssertionText(c.text) + "\n")
            << c.text;
}

} // namespace list_test
