#include "base/services/convchain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Trace {
    unsigned failAt = ~0u;       // version whose converter refuses
    std::vector<unsigned> calls; // versions converted, in order
    bool readOwnOutput = false;  // a converter was handed its output buffer as input
    bool outputNotEmpty = false; // a converter found stale bytes in its output
};

// Step v copies its input and appends 'a' + v, so the bytes tell which steps ran in which order.
template <unsigned V>
bool Step(unsigned bytes, const void* data, void* param, TArray<uint8_t>* output) {
    Trace* trace = static_cast<Trace*>(param);
    trace->calls.push_back(V);
    if (output->Count())
        trace->outputNotEmpty = true;
    if (bytes && data == output->Ptr())
        trace->readOwnOutput = true;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // Scribble first so a refusing step leaves junk behind, as a real one may.
    output->Add('!');
    if (V == trace->failAt)
        return false;
    output->SetCount(0);
    output->Append(in, bytes);
    output->Add(uint8_t('a' + V));
    return true;
}

const ConvertProc kTable[] = {Step<0>, Step<1>, Step<2>, Step<3>, Step<4>, Step<5>};

std::string Text(const TArray<uint8_t>& array) {
    return std::string(array.begin(), array.end());
}

} // namespace

TEST(ConvChain, RunsStepsInOrderAndLeavesTheResultInTheOutput) {
    struct Case {
        unsigned from, to;
        unsigned failAt;
        unsigned reached;
        const char* result;
        std::vector<unsigned> calls;
    } cases[] = {
        // Same version: nothing runs, the input is copied.
        {3, 3, ~0u, 3, "in", {}},
        // One step (ends in the caller's array) and two steps (ends in the temporary).
        {2, 3, ~0u, 3, "inc", {2}},
        {2, 4, ~0u, 4, "incd", {2, 3}},
        {0, 6, ~0u, 6, "inabcdef", {0, 1, 2, 3, 4, 5}},
        // A refusing middle step: the output holds the last good version.
        {1, 5, 3, 3, "inbc", {1, 2, 3}},
        {1, 5, 4, 4, "inbcd", {1, 2, 3, 4}},
        // The first step refuses: the input itself is the result.
        {1, 5, 1, 1, "in", {1}},
        // A start above the target runs nothing.
        {5, 2, ~0u, 5, "in", {}},
    };
    for (const Case& c : cases) {
        Trace trace;
        trace.failAt = c.failAt;
        TArray<uint8_t> output;
        output.Append(reinterpret_cast<const uint8_t*>("stale"), 5);
        unsigned reached = ConvertChainRun(2, "in", c.from, c.to, kTable, &trace, &output);
        SCOPED_TRACE("from " + std::to_string(c.from) + " to " + std::to_string(c.to));
        EXPECT_EQ(reached, c.reached);
        EXPECT_EQ(Text(output), c.result);
        EXPECT_EQ(trace.calls, c.calls);
        EXPECT_FALSE(trace.readOwnOutput) << "a converter read the buffer it was writing";
        EXPECT_FALSE(trace.outputNotEmpty) << "a converter's output was not emptied first";
    }
}

TEST(ConvChain, MissingEntryStopsTheChain) {
    const ConvertProc table[] = {Step<0>, Step<1>, nullptr, Step<3>};
    Trace trace;
    TArray<uint8_t> output;
    EXPECT_EQ(ConvertChainRun(1, "x", 0, 4, table, &trace, &output), 2u);
    EXPECT_EQ(Text(output), "xab");
    EXPECT_EQ(trace.calls, (std::vector<unsigned>{0, 1}));
}

TEST(ConvChain, EmptyInputAndEmptyStepsAreData) {
    // Zero bytes are a valid block: a step may produce nothing, and nothing is copied back.
    const ConvertProc table[] = {
        [](unsigned, const void*, void*, TArray<uint8_t>*) { return true; },
        Step<1>,
    };
    Trace trace;
    TArray<uint8_t> output;
    output.Add('z');
    EXPECT_EQ(ConvertChainRun(0, nullptr, 0, 1, table, &trace, &output), 1u);
    EXPECT_EQ(output.Count(), 0u);
    EXPECT_EQ(ConvertChainRun(0, nullptr, 0, 2, table, &trace, &output), 2u);
    EXPECT_EQ(Text(output), "b");
}

TEST(ConvChainDeathTest, InputInsideTheOutputArrayIsRefused) {
    TArray<uint8_t> output;
    output.Append(reinterpret_cast<const uint8_t*>("abc"), 3);
    Trace trace;
    EXPECT_EXIT(ConvertChainRun(2, output.Ptr() + 1, 0, 1, kTable, &trace, &output),
                ::testing::ExitedWithCode(1), "output->Ptr\\(\\)");
}
