// The boot-up flow's quick-start switch: only a value starting with a controller digit counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Frontend/BootUpFlow.h"
#include "framework/core/commandline/CommandLine.h"

namespace {

s32 WithArguments(std::vector<std::string> words) {
    words.insert(words.begin(), "quorvane");
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    Morwel::Framework::CommandLine::GetSingleton().Parse(static_cast<int>(argv.size()), argv.data());
    const s32 index = QuickStartControllerOption();
    Morwel::Framework::CommandLine::GetSingleton().Parse(0, nullptr);
    return index;
}

TEST(BootUpFlow, QuickStartControllerNeedsADigit) {
    EXPECT_EQ(WithArguments({}), -1);
    EXPECT_EQ(WithArguments({"-QuickStartController=2"}), 2);
    EXPECT_EQ(WithArguments({"-quickstartcontroller=0x"}), 0);
    EXPECT_EQ(WithArguments({"-QuickStartController"}), -1) << "no value: as if absent";
    EXPECT_EQ(WithArguments({"-QuickStartController="}), -1);
    EXPECT_EQ(WithArguments({"-QuickStartController=x"}), -1);
    EXPECT_EQ(WithArguments({"-QuickStartController=7"}), -1) << "there are four controllers";
}

}  // namespace
