// The toy's action components on scripted remote histories through the real motion module: which
// activations fail an expected action, the pose, pull, punch and circle gestures with their quality
// steps, a primed freeze, a remote that sends nothing, and the fake gesture.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Games/Vimbo/VimboComponentTypes.h"
#include "vimbo_motion_fixture.h"

namespace {

using CT = VimboComponent::ComponentType;
using Q = VimboComponent::ResponseQuality;

// The factory returns a raw pointer and the unique_ptr takes it over, so a component dies at the
// end of the scope that asked for it. The three arguments between type and callback are null, and
// a type the factory does not know leaves the result null.
std::unique_ptr<VimboComponent> Make(CT type, VimboReports& reports) {
    return std::unique_ptr<VimboComponent>(CreateVimboComponent(type, nullptr, nullptr, nullptr, reports.Callback()));
}

TEST(VimboComponentRules, WhichActivationsFailAnExpectedAction) {
    // Per expected type, per other type in type order (TwistIt ... FreezeIt): 1 = that activation fails the turn.
    struct Row {
        CT expected;
        // One character per type, indexed by the numeric value of the other type. '1' means
        // AllowComponentActivation must return true for an Ace of that type. In the ShoutIt row,
        // "011100010", that holds for types 1, 2, 3 and 7. A new type needs one more character in
        // each string, because the loop below runs up to eCompTypeCount.
        const char* ace;
        // The same for a Good activation. WindIt is the one row with ones here, so for the other
        // expected types a merely Good activation of another type is let pass.
        const char* good;
    } rows[] = {
        {VimboComponent::eCompTypeTwistIt, "111110011", "000000000"},
        {VimboComponent::eCompTypePullIt, "111110001", "000000000"},
        {VimboComponent::eCompTypeVimbo, "111111111", "000000000"},
        {VimboComponent::eCompTypeShoutIt, "011100010", "000000000"},
        {VimboComponent::eCompTypeFlickIt, "111011111", "000000000"},
        {VimboComponent::eCompTypeSpinIt, "011000000", "000000000"},
        {VimboComponent::eCompTypeShakeIt, "000000000", "000000000"},
        {VimboComponent::eCompTypeWindIt, "101111111", "101111111"},
        {VimboComponent::eCompTypeFreezeIt, "000000000", "000000000"},
    };
    VimboReports reports;
    for (const Row& row : rows) {
        const auto component = Make(row.expected, reports);
        for (s32 other = 0; other < VimboComponent::eCompTypeCount; ++other) {
            const CT type = static_cast<CT>(other);
            EXPECT_EQ(component->AllowComponentActivation(type, VimboComponent::eResponseAce), row.ace[other] == '1')
                << VimboComponent::GetCompTypeName(row.expected) << " expected, " << VimboComponent::GetCompTypeName(type) << " Ace";
            EXPECT_EQ(component->AllowComponentActivation(type, VimboComponent::eResponseGood), row.good[other] == '1')
                << VimboComponent::GetCompTypeName(row.expected) << " expected, " << VimboComponent::GetCompTypeName(type) << " Good";
        }
    }
}

TEST(VimboComponentRules, TheTypeTableGivesExtraTimeStandardnessAndTilt) {
    VimboReports reports;
    // A sample of the types, not the whole table. The 750 ms of ShoutIt and SpinIt is the same
    // extra time that the device's reaction time adds for a fitted front action.
    struct Case {
        CT type;
        bool standard;
        s32 extraMs;
        VimboInputAbstraction::Direction tilt;
        // Kept as a literal because it can't be built from the type's name: WindIt uses the BoxIt
        // string and FreezeIt the one ending in Freeze.
        const char* name;
    } cases[] = {
        {VimboComponent::eCompTypeTwistIt, true, 0, VimboInputAbstraction::eDirLeft, "$VimboHUDComponentNameTwistIt"},
        {VimboComponent::eCompTypeShoutIt, true, 750, VimboInputAbstraction::eDirNone, "$VimboHUDComponentNameShoutIt"},
        {VimboComponent::eCompTypeSpinIt, false, 750, VimboInputAbstraction::eDirDown, "$VimboHUDComponentNameSpinIt"},
        {VimboComponent::eCompTypeWindIt, false, 0, VimboInputAbstraction::eDirDown, "$VimboHUDComponentNameBoxIt"},
        {VimboComponent::eCompTypeFreezeIt, false, 0, VimboInputAbstraction::eDirNone, "$VimboHUDComponentNameFreeze"},
    };
    for (const Case& c : cases) {
        const auto component = Make(c.type, reports);
        EXPECT_EQ(component->IsStandardComponent(), c.standard) << c.name;
        EXPECT_EQ(component->GetAdditionalTimeoutDuration(), c.extraMs) << c.name;
        // The tilt is read from the static table by type, so the enum values and the order of that
        // table have to stay in step.
        EXPECT_EQ(VimboComponent::activators[c.type], c.tilt) << c.name;
        EXPECT_STREQ(component->GetNameStringID(), c.name);
    }
    // eCompTypeCount is one past the last type, so the factory has to answer null and there is
    // nothing to delete.
    EXPECT_EQ(CreateVimboComponent(VimboComponent::eCompTypeCount, nullptr, nullptr, nullptr, reports.Callback()), nullptr);
}

// Each test writes a remote history with Hold or History and then asks for one update against it.
// The input object lives as long as the test, while Once builds a new component each time, so no
// gesture state carries over from one case to the next.
class VimboGestureTest : public VimboMotionTest {
protected:
    void SetUp() override {
        VimboMotionTest::SetUp();
        input.Init(0);
    }
    // One update of a fresh component of the type; its reports.
    std::vector<VimboReports::Report> Once(CT type) {
        // Declared before the component, so it outlives the component whose callback was taken
        // from it. The return copies the list out before both go.
        VimboReports reports;
        const auto component = Make(type, reports);
        component->Update(input, nullptr);
        return reports.reports;
    }
    // The acceleration of a remote rolled by `degrees` from upright, held still.
    static VimboSample Rolled(f32 degrees) {
        // 0 degrees gives (0, -1, 0), which is gravity on an upright remote; 90 gives (-1, 0, 0);
        // 100 gives about (-0.98, 0.17, 0). The length stays 1 and Z stays 0.
        const f32 a = degrees * 3.14159265f / 180.0f;
        return {-std::sin(a), -std::cos(a), 0.0f};
    }

    VimboInputAbstraction input;
};

TEST_F(VimboGestureTest, ARollPast72DegreesIsATwistAndItsQualityFollowsTheBand) {
    struct Case {
        f32 degrees;
        bool reports;
        // Not looked at when no report is expected, so the value in the 60 degree row carries no
        // meaning.
        Q quality;
    } cases[] = {{100.0f, true, VimboComponent::eResponseAce},
                 {80.0f, true, VimboComponent::eResponseGood},
                 {130.0f, true, VimboComponent::eResponseGood},
                 {60.0f, false, VimboComponent::eResponseFail}};
    for (const Case& c : cases) {
        Hold(Rolled(c.degrees));
        const auto reports = Once(VimboComponent::eCompTypeTwistIt);
        ASSERT_EQ(reports.size(), c.reports ? 1u : 0u) << c.degrees << " degrees";
        if (c.reports) {
            EXPECT_EQ(reports[0].quality, c.quality) << c.degrees << " degrees";
        }
    }
    // A push along Z while rolled is no twist.
    std::vector<VimboSample> pushed(20, Rolled(100.0f));
    // One sample out of twenty is enough. The roll is still the 100 degrees that gave an Ace
    // above, so the push alone has to suppress the report.
    pushed[15].z = 0.9f;
    History(pushed);
    EXPECT_TRUE(Once(VimboComponent::eCompTypeTwistIt).empty());
}

TEST_F(VimboGestureTest, AShoutPoseIsNeverAnAceFromMotion) {
    // Pointing straight along the shout reference: 0 degrees, inside 54 but below the 90 to 126 band.
    const f32 len = std::sqrt(0.25f + 1.0f);
    // Divided by its length, about 1.118, the vector becomes (0, 0.447, -0.894), so the remote
    // reads exactly 1 g and only the direction counts.
    Hold({0.0f, 0.5f / len, -1.0f / len});
    const auto reports = Once(VimboComponent::eCompTypeShoutIt);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].quality, VimboComponent::eResponseGood);
    // The rolled vector is about 85 degrees away from the shout reference, well outside the 54
    // allowed.
    Hold(Rolled(100.0f));
    EXPECT_TRUE(Once(VimboComponent::eCompTypeShoutIt).empty()) << "a roll is no shout";
}

TEST_F(VimboGestureTest, AWeakPullIsNotReportedWhileAWeakPunchIsOneStepLower) {
    // Gravity held on -y, so Y reads 0 with gravity removed; a Z swing of `z` inside the last 20 samples.
    const auto swing = [](f32 first, f32 second) {
        std::vector<VimboSample> s(20, VimboSample{0.0f, -1.0f, 0.0f});
        // Two samples for each half of the swing, with rest between them. The first half is the
        // older one, so the signs of the arguments give the order of the movement.
        s[8].z = first;
        s[9].z = first;
        s[14].z = second;
        s[15].z = second;
        return s;
    };
    History(swing(0.9f, -0.9f));
    auto reports = Once(VimboComponent::eCompTypePullIt);
    ASSERT_EQ(reports.size(), 1u) << "a strong pull: Z up, then down";
    EXPECT_EQ(reports[0].quality, VimboComponent::eResponseAce);
    // The same shape as before with a smaller peak, so only the strength can be what stops the
    // report.
    History(swing(0.55f, -0.55f));
    EXPECT_TRUE(Once(VimboComponent::eCompTypePullIt).empty()) << "Z below 0.6";

    // The same 0.55 peak that a pull ignores, with the signs reversed. The punch accepts it but
    // grades it Good, and 0.9 below brings the Ace.
    History(swing(-0.55f, 0.55f));
    reports = Once(VimboComponent::eCompTypeWindIt);
    ASSERT_EQ(reports.size(), 1u) << "the punch: Z down, then up";
    EXPECT_EQ(reports[0].quality, VimboComponent::eResponseGood);
    History(swing(-0.9f, 0.9f));
    reports = Once(VimboComponent::eCompTypeWindIt);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].quality, VimboComponent::eResponseAce);
}

TEST_F(VimboGestureTest, ASpinNeedsItsFirstCrossingsInTurningOrder) {
    // X crosses zero at sample age xAge to sign xSign; Y (gravity removed) at yAge to ySign.
    struct Case {
        s32 xAge, xSign, yAge, ySign;
        bool reports;
    } cases[] = {
        {40, +1, 60, -1, true},   // X first (older) then Y with the opposite sign
        {40, +1, 60, +1, false},  // ... with the same sign
        {60, +1, 40, +1, true},   // Y first then X with the same sign
        {60, -1, 40, +1, false},
    };
    for (const Case& c : cases) {
        std::vector<VimboSample> s(100);
        // Age counts back from the newest sample: age 0 is stored last, at index 99, and age 99 at
        // index 0.
        for (s32 age = 0; age < 100; ++age) {
            // From xAge back into the past X has the opposite sign, so the change happens exactly
            // there. With xAge 40 and sign +1, ages 0 to 39 hold +1 and ages 40 to 99 hold -1.
            const f32 x = age >= c.xAge ? -c.xSign : c.xSign;
            // The 1 taken off is gravity on -y, which the component removes again. A sign of +1 is
            // therefore stored as 0 and -1 as -2.
            const f32 y = (age >= c.yAge ? -c.ySign : c.ySign) - 1.0f;
            s[static_cast<size_t>(99 - age)] = {static_cast<f32>(x), y, 0.0f};
        }
        History(s);
        EXPECT_EQ(Once(VimboComponent::eCompTypeSpinIt).size(), c.reports ? 1u : 0u)
            << "X at " << c.xAge << " sign " << c.xSign << ", Y at " << c.yAge << " sign " << c.ySign;
    }
}

TEST_F(VimboGestureTest, WithoutMotionDataNothingReportsAndAPrimedFreezeRunsOut) {
    // All three axes jump between +1.5 and -1.5 every five samples, a history violent enough to
    // tempt the gesture checks.
    std::vector<VimboSample> wild(100);
    for (size_t i = 0; i < wild.size(); ++i) {
        const f32 s = (i / 5) % 2 == 0 ? 1.5f : -1.5f;
        wild[i] = {s, s, s};
    }
    for (const std::vector<VimboSample>& history : {std::vector<VimboSample>{Rolled(100.0f)}, wild}) {
        History(history);
        // Cut off after the history is written, so there are samples to read and the missing
        // remote must be what keeps the components silent.
        Disconnect();
        for (s32 type = 0; type < VimboComponent::eCompTypeCount; ++type) {
            EXPECT_TRUE(Once(static_cast<CT>(type)).empty()) << VimboComponent::GetCompTypeName(static_cast<CT>(type));
        }
        // Puts the pad's type entry back before the next history is written. For the same reason
        // the freeze part below disconnects again.
        PlatformPadManager::cType[0] = 0;
    }
    Disconnect();
    VimboReports reports;
    // Once would destroy the component after a single update, but the time limit has to be watched
    // across two, so this one is held by the test.
    VimboFreezeIt freeze(VimboComponent::eCompTypeFreezeIt, nullptr, nullptr, nullptr, VimboInputAbstraction::eDirNone,
                         reports.Callback());
    freeze.Prime();
    // 20 ms short of the limit. The second step lands on 2500 exactly, which already counts as run
    // out.
    AdvanceMs(2480);
    freeze.Update(input, nullptr);
    EXPECT_TRUE(reports.reports.empty());
    AdvanceMs(20);
    freeze.Update(input, nullptr);
    ASSERT_EQ(reports.reports.size(), 1u) << "2500 ms without coming to rest";
    EXPECT_EQ(reports.reports[0].type, VimboComponent::eCompTypeFreezeIt);
}

TEST_F(VimboGestureTest, APrimedFreezeBreaksOnJitterOrDrift) {
    VimboReports reports;
    VimboFreezeIt freeze(VimboComponent::eCompTypeFreezeIt, nullptr, nullptr, nullptr, VimboInputAbstraction::eDirNone,
                         reports.Callback());
    freeze.Update(input, nullptr);
    EXPECT_TRUE(reports.reports.empty()) << "unprimed: nothing";

    // Primes the freeze and gives it a resting remote: the first update sets mStartedCheck, the
    // second compares and finds nothing. It expects an empty report list, so clear the list before
    // calling it again.
    const auto rest = [&] {
        freeze.Prime();
        Hold({0.0f, -1.0f, 0.0f});
        freeze.Update(input, nullptr);
        EXPECT_TRUE(freeze.mStartedCheck);
        freeze.Update(input, nullptr);
        EXPECT_TRUE(reports.reports.empty()) << "at rest";
    };
    rest();
    Hold({0.45f, -1.0f, 0.0f});  // steady, but the mean moved by more than 0.4
    freeze.Update(input, nullptr);
    EXPECT_EQ(reports.reports.size(), 1u);

    reports.reports.clear();
    rest();
    Hold({0.35f, -1.0f, 0.0f});  // moved, but within 0.4
    freeze.Update(input, nullptr);
    EXPECT_TRUE(reports.reports.empty());
    std::vector<VimboSample> jitter(10, VimboSample{0.0f, -1.0f, 0.0f});
    // One sample out of ten moves. Averaged over the ten that is only 0.07, far below the 0.4
    // drift limit, so it is the unsteadiness that breaks the freeze.
    jitter[9].x = 0.7f;
    History(jitter);
    freeze.Update(input, nullptr);
    EXPECT_EQ(reports.reports.size(), 1u) << "no longer still";
}

TEST_F(VimboGestureTest, AFakeGestureReportsWithNoElementsWhateverTheMotion) {
    // With the remote gone, a report can come from the fake gesture alone.
    Disconnect();
    for (s32 type = 0; type < VimboComponent::eCompTypeCount; ++type) {
        input.mFakeGesture = true;
        input.mFakeGestureType = type;
        const auto reports = Once(static_cast<CT>(type));
        ASSERT_EQ(reports.size(), 1u) << VimboComponent::GetCompTypeName(static_cast<CT>(type));
        EXPECT_EQ(reports[0].numElements, 0);
        // The next type, with the last one wrapping to 0. mFakeGesture stays set, so the type
        // comparison is what must reject it.
        input.mFakeGestureType = (type + 1) % VimboComponent::eCompTypeCount;
        EXPECT_TRUE(Once(static_cast<CT>(type)).empty()) << "a fake of another type";
    }
}

TEST_F(VimboGestureTest, TheVimboButtonIsAnAce) {
    // Sets the action flag directly on the input. The second check, with the flag cleared, shows
    // that the Ace came from the button and not from the motion history.
    input.mButtonActions[0] = true;
    const auto reports = Once(VimboComponent::eCompTypeVimbo);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].quality, VimboComponent::eResponseAce);
    input.mButtonActions[0] = false;
    EXPECT_TRUE(Once(VimboComponent::eCompTypeVimbo).empty());
}

}  // namespace
