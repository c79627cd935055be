// The block-tower game's controller tutorial: its pages in a loop, and leaving it before the first page
// or during one, each wait of the tutorial flow completed by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "Frontend/Flows/ControllerTutorialFlow.h"
#include "Frontend/Flows/TutorialSteps.h"
#include "Games/Torrel/TorrelTutorial.h"

namespace {

class TorrelTutorialTest : public ::testing::Test {
protected:
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    static void Forget() {
        Flow().mPendingExit = false;
        Flow().mInstWaiting = cControllerTutorialFlow::WAIT_NONE;
        Flow().mTimedCallback.mRemaining = 0;
        Flow().mTimedCallback.mCallback = Callback0<void>();
        Flow().mAnimationCallback = Callback0<void>();
    }
    static cControllerTutorialFlow& Flow() { return gControllerTutorialFlow; }

    void Begin() {
        BeginFlow<TorrelTutorialOriginal>::Apply(stack, sizeof stack, MakeCallback(+[](int* count) { ++*count; }, &done));
    }
    // Ends the one pending wait (a timer or an animation), which runs the tutorial's next step.
    bool Complete() {
        cControllerTutorialFlow& flow = Flow();
        Callback0<void> next;
        if (flow.mInstWaiting == cControllerTutorialFlow::WAIT_TIMER && flow.mTimedCallback.mRemaining != 0) {
            next = flow.mTimedCallback.mCallback;
            flow.mTimedCallback.mCallback = Callback0<void>();
            flow.mTimedCallback.mRemaining = 0;
        } else if (flow.mInstWaiting == cControllerTutorialFlow::WAIT_KRP ||
                   flow.mInstWaiting == cControllerTutorialFlow::WAIT_BLACKBOARD) {
            next = flow.mAnimationCallback;
            flow.mAnimationCallback = Callback0<void>();
        } else {
            return false;
        }
        flow.mInstWaiting = cControllerTutorialFlow::WAIT_NONE;
        next();
        return true;
    }
    // The pages begun, in order, and "end" where the tutorial ended.
    std::vector<std::string> Steps() const {
        std::vector<std::string> steps;
        for (const std::string& line : trace.Lines()) {
            if (line.rfind("TorrelTutorial: ", 0) == 0) {
                steps.push_back(line.substr(16, line.size() - 17));
            }
        }
        return steps;
    }

    Morwel::PlatformTraceCapture trace;
    alignas(16) unsigned char stack[cControllerTutorialFlow::kTutorialStackSize] = {};
    int done = 0;
};

TEST_F(TorrelTutorialTest, ThePagesRepeatInOrderUntilThePlayerLeaves) {
    Begin();
    // Start: 100 ms and the mascot's entrance; each page: two mascot animations and the flip.
    for (int wait = 0; wait < 2 + 3 * 7; ++wait) {
        ASSERT_TRUE(Complete()) << "wait " << wait;
    }
    EXPECT_EQ(Steps(), (std::vector<std::string>{"page 1", "page 2", "page 3", "page 4", "page 5", "page 1", "page 2",
                                                 "page 3"}));
    EXPECT_EQ(done, 0) << "the tutorial never ends by itself";
}

TEST_F(TorrelTutorialTest, AnExitDuringAPageLetsItAndItsFlipFinishThenEndsOnce) {
    Begin();
    for (int wait = 0; wait < 2 + 3 * 2; ++wait) {
        ASSERT_TRUE(Complete());
    }
    ASSERT_EQ(Steps().back(), "page 3");
    Flow().mPendingExit = true;
    ASSERT_TRUE(Complete());  // the page's first animation
    ASSERT_TRUE(Complete());  // its second, which hides the page and flips the blackboard
    EXPECT_EQ(Steps(), (std::vector<std::string>{"page 1", "page 2", "page 3"}));
    ASSERT_TRUE(Complete());  // the flip done: no page 4, the end
    EXPECT_EQ(Steps().back(), "end");
    EXPECT_EQ(done, 0) << "the mascot's exit still plays";
    EXPECT_EQ(Flow().mInstWaiting, cControllerTutorialFlow::WAIT_KRP);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(Complete()) << "nothing waits any more";
    EXPECT_EQ(done, 1);
}

TEST_F(TorrelTutorialTest, AnExitBeforeTheFirstPageSkipsEveryPage) {
    Begin();
    Flow().mPendingExit = true;
    ASSERT_TRUE(Complete());  // 100 ms
    ASSERT_TRUE(Complete());  // the entrance
    EXPECT_EQ(Steps(), std::vector<std::string>{"end"});
    ASSERT_TRUE(Complete());  // the exit animation
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(Complete());
}

}  // namespace
