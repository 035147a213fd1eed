#include "platform/os/oscmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(OsCmdLine, SecretValueLeavesArgvButNotTheCapturedLine) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> hidden;
    } cases[] = {
        {{"Hv", "-password:hunter2", "-exit"}, {"Hv", "-password:*******", "-exit"}},
        {{"Hv", "/PASSWORD=hunter2"}, {"Hv", "/PASSWORD=*******"}},
        {{"Hv", "-passwordhunter2"}, {"Hv", "-password*******"}},
        {{"Hv", "-password", "hunter2", "-mute"}, {"Hv", "-password", "*******", "-mute"}},
        {{"Hv", "-mutepassword:ab"}, {"Hv", "-mutepassword:**"}},
        {{"Hv", "-password"}, {"Hv", "-password"}},
        {{"Hv", "password:plain", "-email:a@b"}, {"Hv", "password:plain", "-email:a@b"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> storage = c.args;
        std::vector<char*> argv;
        for (std::string& arg : storage)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        OsCmdLineCapture(int(storage.size()), argv.data());
        const std::u16string captured = OsCmdLineGet();
        OsCmdLineHideValue(int(storage.size()), argv.data(), "password");
        std::vector<std::string> after(argv.begin(), argv.end() - 1);
        EXPECT_EQ(after, c.hidden) << c.args[1];
        EXPECT_EQ(std::u16string(OsCmdLineGet()), captured)
            << "the program still reads the value it was given";
    }
    // The captured line is process state the launch and restart tests read.
    OsCmdLineCapture(0, nullptr);
}

} // namespace
