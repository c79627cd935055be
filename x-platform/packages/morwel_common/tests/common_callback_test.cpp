#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Callback.h"

namespace {

struct Screen {
    int done = 0;
    std::vector<int> choices;
    static void OnDone(Screen* self) { ++self->done; }
    static void OnChoice(Screen* self, int choice) { self->choices.push_back(choice); }
    static const char* Describe(const Screen* self, const std::string& prefix) {
        static std::string text;
        text = prefix + std::to_string(self->done);
        return text.c_str();
    }
};

// Unset callbacks do nothing, are recognisable by their null thunk and never touch their context.
TEST(Callback, DefaultCallsNullThunk) {
    Callback0<void> zero;
    Callback1<int> one;
    zero();
    one(4);
    EXPECT_EQ(zero.function, &CallbackDetail::Thunk0<void>::NullFunc);
    EXPECT_EQ(one.function, (&CallbackDetail::Thunk1<int, void>::NullFunc));
    EXPECT_TRUE(zero.IsNull());
    EXPECT_TRUE(one.IsNull());
    EXPECT_EQ((Callback1<int, int>()(3)), 0);
}

// Bound functions receive their object and argument, also after copying.
TEST(Callback, MakeCallbackBindsObject) {
    Screen screen;
    Callback0<void> done = MakeCallback(&Screen::OnDone, &screen);
    Callback1<int> choice = MakeCallback(&Screen::OnChoice, &screen);
    Callback0<void> copy = done;
    done();
    copy();
    choice(2);
    Callback1<int> assigned;
    assigned = choice;
    assigned(-1);
    EXPECT_EQ(screen.done, 2);
    EXPECT_EQ(screen.choices, (std::vector<int>{2, -1}));
    EXPECT_FALSE(done.IsNull());
    EXPECT_EQ(done.context, &screen);
    EXPECT_TRUE(done == copy);

    const Screen& constScreen = screen;
    Callback1<const std::string&, const char*> describe = MakeCallback(&Screen::Describe, &constScreen);
    EXPECT_STREQ(describe("done "), "done 2");
}

// Plain function and context pairs call the function with the context.
TEST(Callback, FunctionAndContext) {
    int hits = 0;
    Callback0<void> raw([](void* context) { ++*static_cast<int*>(context); }, &hits);
    raw();
    EXPECT_EQ(hits, 1);
}

struct TimerOwner {
    int fired = 0;
    static void Fire(TimerOwner* self) { ++self->fired; }
};

// Counting down, firing at exactly the remaining time, and a duration shorter than one step.
TEST(TimedCallback, FiresWhenElapsedReachesRemaining) {
    TimerOwner owner;
    TimedCallback timer;
    timer.Update(1000);
    timer.Start(100, MakeCallback(&TimerOwner::Fire, &owner));
    timer.Update(1060);
    EXPECT_EQ(timer.mRemaining, 40u);
    EXPECT_EQ(owner.fired, 0);
    timer.Update(1100);  // elapsed 40 == remaining
    EXPECT_EQ(owner.fired, 1);
    EXPECT_FALSE(timer.IsActive());
    timer.Update(1200);
    EXPECT_EQ(owner.fired, 1);

    timer.Start(5, MakeCallback(&TimerOwner::Fire, &owner));
    timer.Update(1216);  // one 16 ms step
    EXPECT_EQ(owner.fired, 2);
}

// A paused timer keeps its remaining time but still records the time of each update.
TEST(TimedCallback, PauseCountsNoTime) {
    TimerOwner owner;
    TimedCallback timer;
    timer.Start(50, MakeCallback(&TimerOwner::Fire, &owner));
    timer.SetPause(true);
    timer.Update(500);
    timer.Update(900);
    EXPECT_EQ(timer.mRemaining, 50u);
    EXPECT_EQ(timer.mTime, 900u);
    timer.SetPause(false);
    timer.Update(949);
    EXPECT_EQ(timer.mRemaining, 1u);
    timer.Update(950);
    EXPECT_EQ(owner.fired, 1);
    EXPECT_FALSE(timer.mPause);
}

struct Rearm {
    TimedCallback* timer = nullptr;
    int fired = 0;
    static void Fire(Rearm* self) {
        if (++self->fired < 3) {
            self->timer->Start(10, MakeCallback(&Rearm::Fire, self));
        }
    }
};

// A callback may arm its own timer again.
TEST(TimedCallback, CallbackRearms) {
    TimedCallback timer;
    Rearm rearm{&timer};
    timer.Start(10, MakeCallback(&Rearm::Fire, &rearm));
    for (u32 now = 10; now <= 100; now += 10) {
        timer.Update(now);
    }
    EXPECT_EQ(rearm.fired, 3);
}

// Value arrays are zero-filled then set in order; their ranges span every element.
TEST(ArrayRanges, ValueArraysAndRanges) {
    auto one = MakeValueArray(7);
    auto three = MakeValueArray(1, 2, 3);
    ArrayConstRange<int> r1 = MakeArrayRange(static_cast<const ValueArray<int, 1>&>(one));
    EXPECT_EQ(r1.Size(), 1u);
    EXPECT_EQ(*r1.first, 7);
    ArrayRange<int> r3 = MakeArrayRange(three);
    EXPECT_EQ(r3.Size(), 3u);
    int sum = 0;
    for (int v : r3) {
        sum += v;
    }
    EXPECT_EQ(sum, 6);
    ArrayConstRange<int> copy(r3);
    EXPECT_EQ(copy.last, r3.last);
}

}  // namespace
