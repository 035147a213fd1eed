#include "base/rtl/hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace hash_test {

namespace {

std::string AssertionText(const char* text) {
    std::string pattern = "Assertion: ";
    for (const char* c = text; *c; ++c) {
        if (std::string("\\^$.|?*+()[]{}").find(*c) != std::string::npos)
            pattern += '\\';
        pattern += *c;
    }
    return pattern + "\n";
}

struct IdNode : THashKeyVal<unsigned> {
    int payload = 0;
    THashLink<IdNode> link;
};

struct QwordNode : THashKeyVal<uint64_t> {
    THashLink<QwordNode> link;
};

struct NameNode : CHashKeyStrI {
    THashLink<NameNode> link;
};

struct DirectNode : CHashKeyDirect {
    THashLink<DirectNode> link;
};

using IdHash = THash<IdNode, THashKeyVal<unsigned>>;

std::vector<unsigned> Keys(const IdHash& hash) {
    std::vector<unsigned> keys;
    for (IdNode* n = hash.Head(); n; n = hash.Next(n))
        keys.push_back(n->m_key);
    return keys;
}

} // namespace

TEST(Hash, KeyHashesSpreadSequentialKeys) {
    // A broken mixing step shows as a crowded slot; 4096 keys over 256 slots average 16.
    for (bool wide : {false, true}) {
        std::vector<unsigned> slots(256);
        for (uint32_t key = 0; key < 4096; ++key) {
            const uint32_t h =
                wide ? HashKeyQword(uint64_t(key) << 32 | 0x1234u) : HashKeyDword(key * 4);
            ++slots[h & 255];
        }
        for (unsigned count : slots)
            EXPECT_LT(count, 48u) << (wide ? "HashKeyQword" : "HashKeyDword");
    }
    EXPECT_NE(HashKeyDword(1), HashKeyDword(0x01000000));
    EXPECT_NE(HashKeyQword(1), HashKeyQword(uint64_t(1) << 32));
    EXPECT_EQ(THashKeyVal<unsigned>(77).GetHash(), HashKeyDword(77));
    EXPECT_EQ(THashKeyVal<uint64_t>(77).GetHash(), HashKeyQword(77));
    EXPECT_EQ(CHashKeyDirect(77).GetHash(), 77u);
}

TEST(Hash, FindAddRemoveKeepInsertionOrder) {
    IdHash hash(LINK_OFFSET(IdNode, link));
    std::vector<IdNode> nodes(1000);
    for (unsigned i = 0; i < nodes.size(); ++i) {
        nodes[i].m_key = i * 7919;
        nodes[i].payload = int(i);
        hash.Add(&nodes[i]);
    }
    EXPECT_GT(hash.SlotCount(), 8u);
    for (unsigned i = 0; i < nodes.size(); ++i)
        ASSERT_EQ(hash.Find(i * 7919), &nodes[i]) << "key " << i * 7919;
    EXPECT_EQ(hash.Find(5), nullptr);

    hash.Remove(&nodes[10]);
    EXPECT_EQ(hash.Find(10 * 7919), nullptr);
    hash.Remove(&nodes[10]); // removing twice changes nothing
    std::vector<unsigned> keys = Keys(hash);
    ASSERT_EQ(keys.size(), 999u);
    EXPECT_EQ(keys[9], 9u * 7919);
    EXPECT_EQ(keys[10], 11u * 7919);

    hash.Link(&nodes[5], LIST_LINK_AFTER, nullptr);
    EXPECT_EQ(hash.Head(), &nodes[5]);
    EXPECT_EQ(hash.Find(5 * 7919), &nodes[5]);
}

TEST(Hash, CrowdedSlotDoublesUpToTheLimit) {
    IdHash hash(LINK_OFFSET(IdNode, link));
    std::vector<IdNode> nodes(64);
    // Hashes that are multiples of 8 all land in slot 0 of 8.
    for (unsigned i = 0; i < 4; ++i)
        hash.Add(&nodes[i], i * 8);
    EXPECT_EQ(hash.SlotCount(), 8u);
    hash.Add(&nodes[4], 4 * 8);
    EXPECT_EQ(hash.SlotCount(), 16u);

    // Every node on hash 0 keeps crowding one slot: the table stops at 1024.
    THash<DirectNode, CHashKeyDirect> same(LINK_OFFSET(DirectNode, link));
    std::vector<DirectNode> twins(40);
    for (DirectNode& twin : twins)
        same.Add(&twin);
    EXPECT_EQ(same.SlotCount(), 1024u);
    std::vector<DirectNode*> found;
    for (DirectNode* n = same.Find(0u); n; n = same.FindNext(n, 0u))
        found.push_back(n);
    ASSERT_EQ(found.size(), twins.size()) << "duplicates lost in refiling";
    for (unsigned i = 0; i < twins.size(); ++i)
        EXPECT_EQ(found[i], &twins[i]);

    IdHash limited(LINK_OFFSET(IdNode, link));
    limited.SetMaxSlots(16);
    std::vector<IdNode> more(20);
    for (IdNode& n : more)
        limited.Add(&n, 0);
    EXPECT_EQ(limited.SlotCount(), 16u);
}

TEST(Hash, ResizeAndDestroyKeepNodesConsistent) {
    IdHash hash(LINK_OFFSET(IdNode, link));
    std::vector<IdNode> nodes(50);
    for (unsigned i = 0; i < nodes.size(); ++i) {
        nodes[i].m_key = i;
        hash.Add(&nodes[i]);
    }
    const std::vector<unsigned> before = Keys(hash);
    hash.SetSlotCount(2);
    hash.SetSlotCount(256);
    EXPECT_EQ(Keys(hash), before);
    for (unsigned i = 0; i < nodes.size(); ++i)
        ASSERT_EQ(hash.Find(i), &nodes[i]);

    hash.Destroy();
    EXPECT_EQ(hash.Head(), nullptr);
    EXPECT_EQ(hash.Find(3u), nullptr);
    for (IdNode& n : nodes) {
        EXPECT_FALSE(n.link.m_linkToFull.IsLinked());
        EXPECT_FALSE(n.link.m_linkToSlot.IsLinked());
    }
    hash.Add(&nodes[3]);
    EXPECT_EQ(hash.Find(3u), &nodes[3]);
}

TEST(Hash, NodeDestroyedWhileInTableLeavesIt) {
    IdHash hash(LINK_OFFSET(IdNode, link));
    IdNode kept;
    kept.m_key = 1;
    hash.Add(&kept);
    {
        IdNode temporary;
        temporary.m_key = 2;
        hash.Add(&temporary);
    }
    EXPECT_EQ(hash.Find(2u), nullptr);
    EXPECT_EQ(Keys(hash), (std::vector<unsigned>{1}));
}

TEST(Hash, StringKeysIgnoreCase) {
    THash<NameNode, CHashKeyStrI> names(LINK_OFFSET(NameNode, link));
    NameNode alpha, beta;
    alpha.m_str = u"Alpha";
    beta.m_str = u"beta";
    names.Add(&alpha);
    names.Add(&beta);
    EXPECT_EQ(names.Find(CHashKeyStrI(u"ALPHA")), &alpha);
    EXPECT_EQ(names.Find(CHashKeyStrI(u"Beta")), &beta);
    EXPECT_EQ(names.Find(CHashKeyStrI(u"gamma")), nullptr);

    struct ExactNode : CHashKeyStr {
        THashLink<ExactNode> link;
    };
    THash<ExactNode, CHashKeyStr> exact(LINK_OFFSET(ExactNode, link));
    ExactNode node;
    node.m_str = u"Alpha";
    exact.Add(&node);
    EXPECT_EQ(exact.Find(CHashKeyStr(u"Alpha")), &node);
    EXPECT_EQ(exact.Find(CHashKeyStr(u"alpha")), nullptr);
}

TEST(Hash, Preconditions) {
    struct Case {
        const char* text;
        void (*op)();
    };
    const Case cases[] = {
        {"!(count & (count - 1))", [] { IdHash(LINK_OFFSET(IdNode, link)).SetSlotCount(12); }},
        {"count >= 2", [] { IdHash(LINK_OFFSET(IdNode, link)).SetSlotCount(1); }},
        {"!m_slotListArray.Count()",
         [] {
             IdHash hash(LINK_OFFSET(IdNode, link));
             hash.SetLinkOffset(LINK_OFFSET(IdNode, link));
         }},
        {"link.m_linkToFull.IsLinked()",
         [] {
             IdHash hash(LINK_OFFSET(IdNode, link));
             IdNode outside;
             hash.Link(&outside, LIST_LINK_AFTER, nullptr);
         }},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.op(), ::testing::ExitedWithCode(1), AssertionText(c.text)) << c.text;
}

TEST(Hash, ByteRunsChainLikeOneRun) {
    const uint8_t bytes[6] = {0x78, 0x56, 0x34, 0x12, 0xAB, 0xCD};
    EXPECT_EQ(HashKeyBytes(bytes, 4), HashKeyDword(0x12345678u));
    EXPECT_EQ(HashKeyBytes(bytes + 2, 4, HashKeyBytes(bytes, 2)), HashKeyBytes(bytes, 6));
    EXPECT_EQ(HashKeyBytes(bytes, 0), HASH_KEY_SEED);
}

TEST(Hash, FindQwordComparesBothKeyWords) {
    THash<QwordNode, THashKeyVal<uint64_t>> hash(LINK_OFFSET(QwordNode, link));
    // Keys that share one word: a lookup that compared only the low or high word would mix
    // them up.
    const uint64_t keys[] = {0x0000000100000007ull, 0x0000000200000007ull, 0x0000000700000001ull,
                             0x0000000700000002ull};
    QwordNode nodes[4];
    for (int i = 0; i < 4; ++i) {
        nodes[i].m_key = keys[i];
        hash.Add(&nodes[i]);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(HashFindQword(hash, &keys[i]), &nodes[i]) << "key " << i;
    const uint64_t missing[] = {7, 0x0000000700000000ull, 0x0000000300000007ull};
    for (uint64_t key : missing)
        EXPECT_EQ(HashFindQword(hash, &key), nullptr) << std::hex << key;
    hash.Destroy();
}

} // namespace hash_test
