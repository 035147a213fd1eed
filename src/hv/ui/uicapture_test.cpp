#include "hv/ui/uicapture.h"

#include <gtest/gtest.h>

namespace {

TEST(UiInput, ScriptLinesParse) {
    std::vector<UiInputLine> lines;
    unsigned bad = 0;
    ASSERT_TRUE(UiInputParse("# the login road\nwait-state 1\r\nclick 2 5 0 11 2\n\ntype a b@c\n"
                             "key 13\ncapture /tmp/x.png\nquit\nwait-seconds 12\n"
                             "time-frames 200 /tmp/x.frames\nwait-hidden 2 0 2\n",
                             &lines, &bad));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0].op, UiInputOp::WAIT_STATE);
    EXPECT_EQ(lines[0].numbers, (std::vector<uint32_t>{1}));
    EXPECT_EQ(lines[1].op, UiInputOp::CLICK);
    EXPECT_EQ(lines[1].numbers, (std::vector<uint32_t>{2, 5, 0, 11, 2}));
    EXPECT_EQ(lines[2].op, UiInputOp::TYPE);
    EXPECT_EQ(lines[2].text, "a b@c") << "typed text keeps its spaces";
    EXPECT_EQ(lines[3].numbers, (std::vector<uint32_t>{13}));
    EXPECT_EQ(lines[4].text, "/tmp/x.png");
    EXPECT_EQ(lines[5].op, UiInputOp::QUIT);
    EXPECT_EQ(lines[6].op, UiInputOp::WAIT_SECONDS);
    EXPECT_EQ(lines[6].numbers, (std::vector<uint32_t>{12}));
    EXPECT_EQ(lines[7].op, UiInputOp::TIME_FRAMES);
    EXPECT_EQ(lines[7].numbers, (std::vector<uint32_t>{200}));
    EXPECT_EQ(lines[7].text, "/tmp/x.frames");
    EXPECT_EQ(lines[8].op, UiInputOp::WAIT_HIDDEN);
    EXPECT_EQ(lines[8].numbers, (std::vector<uint32_t>{2, 0, 2}));
}

TEST(UiInput, BadLinesAreNamedByNumber) {
    const struct {
        const char* text;
        unsigned line;
    } cases[] = {
        {"wait-state\n", 1},       {"quit\nclick\n", 2},          {"click 2 x\n", 1},
        {"capture shot.bmp\n", 1}, {"wait-state 1\njump 3\n", 2}, {"type\n", 1},
        {"time-frames 0 x\n", 1},  {"time-frames 5\n", 1},        {"wait-seconds\n", 1},
        {"wait-hidden\n", 1},      {"wait-hidden 2 x\n", 1},
    };
    for (const auto& c : cases) {
        std::vector<UiInputLine> lines;
        unsigned bad = 0;
        EXPECT_FALSE(UiInputParse(c.text, &lines, &bad)) << c.text;
        EXPECT_EQ(bad, c.line) << c.text;
        EXPECT_TRUE(lines.empty());
    }
}

} // namespace
