// The facing interpolator: which way and how far a turn goes, the pivot's swing, the turn-rate
// modifier, pausing, and the time left.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "plugins/facing_interpolator/FacingInterpolator.h"

namespace {

using FI = FacingInterpolator;
constexpr float kPi = std::numbers::pi_v<float>;

// A direction at an angle (atan2(x, z)); rounding crumbs are dropped, so that Dir(pi) is exactly -z.
cVector Dir(float angle) {
    const auto clean = [](float v) { return std::fabs(v) < 1e-6f ? 0.0f : v; };
    return cVector(clean(std::sin(angle)), 0.0f, clean(std::cos(angle)), 0.0f);
}

// An interpolator whose transform faces the angle.
FI FacingAt(float angle) {
    FI fi;
    cMatrix m;
    m.BuildIdentity();
    m.SetAxisX(cVector(std::cos(angle), 0.0f, -std::sin(angle), 0.0f));
    m.SetAxisZ(Dir(angle));
    fi.SetTransform(m);
    return fi;
}

// From 3 to -3 the short way is clockwise through pi (target raised by 2 pi, turn 2 pi - 6); the
// counter-clockwise way is 6 long. A difference of exactly pi goes counter-clockwise, of exactly -pi
// clockwise.
TEST(FacingInterpolator, TurnDirections) {
    const float facingPi = std::atan2(0.0f, -1.0f);  // the angle of -z as the interpolator measures it
    struct Row {
        float facing;
        cVector target;
        FI::TurnDirection asked;
        FI::TurnDirection chosen;
        float targetAngle;
        float turn;
    };
    const Row rows[] = {
        {3.0f, Dir(-3.0f), FI::TURN_SHORTEST, FI::TURN_CW, -3.0f + 2.0f * kPi, 2.0f * kPi - 6.0f},
        {3.0f, Dir(-3.0f), FI::TURN_CW, FI::TURN_CW, -3.0f + 2.0f * kPi, 2.0f * kPi - 6.0f},
        {3.0f, Dir(-3.0f), FI::TURN_CCW, FI::TURN_CCW, -3.0f, 6.0f},
        {-3.0f, Dir(3.0f), FI::TURN_SHORTEST, FI::TURN_CCW, 3.0f - 2.0f * kPi, 2.0f * kPi - 6.0f},
        {0.0f, Dir(1.0f), FI::TURN_SHORTEST, FI::TURN_CW, 1.0f, 1.0f},
        {0.0f, Dir(-1.0f), FI::TURN_SHORTEST, FI::TURN_CCW, -1.0f, 1.0f},
        {0.0f, Dir(-1.0f), FI::TURN_CW, FI::TURN_CW, -1.0f + 2.0f * kPi, 2.0f * kPi - 1.0f},
        {0.0f, cVector(0.0f, 0.0f, -1.0f, 0.0f), FI::TURN_SHORTEST, FI::TURN_CCW, facingPi - 2.0f * kPi, 2.0f * kPi - facingPi},
        {facingPi, cVector(0.0f, 0.0f, 1.0f, 0.0f), FI::TURN_SHORTEST, FI::TURN_CW, 2.0f * kPi, 2.0f * kPi - facingPi},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "from " << row.facing << " asked " << row.asked);
        FI fi = FacingAt(row.facing);
        fi.SetAngularVelocity(0.5f);
        fi.SetTargetFacing(row.target, row.asked);
        EXPECT_EQ(fi.m_TurningDirection, row.chosen);
        EXPECT_NEAR(fi.m_TargetAngle, row.targetAngle, 1e-5f);
        EXPECT_NEAR(fi.m_TurnAngle, row.turn, 1e-5f);
        EXPECT_NEAR(fi.m_InterpolationRate, 0.5f / row.turn, 1e-5f);
        EXPECT_FALSE(fi.InterpolationCompleted());
    }
}

// Turning a quarter clockwise about a pivot one unit ahead: half-way the body faces pi/4 and the pivot
// has not moved; at the end it faces +x, the pivot still at (0, 0, 1), so the origin sits at (-1, 0, 1).
TEST(FacingInterpolator, TurnsAboutThePivot) {
    FI fi;
    EXPECT_TRUE(fi.InterpolationCompleted());
    fi.SetTurningOffset(cVector(0.0f, 0.0f, 1.0f, 0.0f));
    fi.SetTargetFacing(Dir(kPi / 2.0f), FI::TURN_SHORTEST);
    fi.SetAngularVelocity(kPi / 4.0f);  // a quarter turn in two units
    const cVector origin(0.0f, 0.0f, 0.0f, 1.0f);

    fi.Update(1, origin, false);
    EXPECT_NEAR(fi.m_InterpolationParam, 0.5f, 1e-6f);
    const cMatrix& half = fi.GetTransform();
    EXPECT_NEAR(std::atan2(half.GetAxisZ().x, half.GetAxisZ().z), kPi / 4.0f, 1e-5f);
    const float r = std::sqrt(0.5f);
    EXPECT_NEAR(half.GetAxisW().x, -r, 1e-5f);
    EXPECT_NEAR(half.GetAxisW().z, 1.0f - r, 1e-5f);
    EXPECT_FALSE(fi.InterpolationCompleted());

    // The pivot is taken through the present transform: at (-r, 0, 1 - r) facing pi/4 it is (0, 0, 1) again.
    fi.Update(1, origin, false);
    EXPECT_TRUE(fi.InterpolationCompleted());
    const cMatrix& end = fi.GetTransform();
    EXPECT_NEAR(end.GetAxisZ().x, 1.0f, 1e-5f) << "the forward row ends facing the target";
    EXPECT_NEAR(end.GetAxisZ().z, 0.0f, 1e-5f);
    EXPECT_NEAR(end.GetAxisX().z, -1.0f, 1e-5f);
    EXPECT_NEAR(end.GetAxisW().x, -1.0f, 1e-5f);
    EXPECT_NEAR(end.GetAxisW().z, 1.0f, 1e-5f);
    EXPECT_NEAR(end.GetAxisW().w, 1.0f, 0.0f);

    // Done: the facing stays.
    fi.Update(1, origin, false);
    EXPECT_NEAR(fi.GetTransform().GetAxisZ().x, 1.0f, 1e-5f);
    EXPECT_NEAR(fi.GetTransform().GetAxisW().x, -1.0f, 1e-5f);
    // The next turn starts where this one ended: a quarter more clockwise is a quarter long.
    fi.SetTargetFacing(Dir(kPi), FI::TURN_SHORTEST);
    EXPECT_NEAR(fi.m_FacingAngle, kPi / 2.0f, 1e-5f);
    EXPECT_NEAR(fi.m_TurnAngle, kPi / 2.0f, 1e-5f);
}

// The modifier scales turns smaller than the active angle between the zero-size and the full-size
// factors by the whole turn's size: with A = 1, 0.5 at 0 and 2 at A, a turn of 0.5 runs at
// 0.5 + (1 - 0.5) x 1.5 = 1.25; a turn of A or more, or an active angle of 0, is unchanged.
TEST(FacingInterpolator, TurnRateModifier) {
    struct Row {
        float active;
        float turn;
        float factor;
    };
    const Row rows[] = {{1.0f, 0.0f, 0.5f}, {1.0f, 0.5f, 1.25f}, {1.0f, 1.0f, 1.0f}, {1.0f, 1.5f, 1.0f}, {0.0f, 0.5f, 1.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "active " << row.active << " turn " << row.turn);
        FI fi;
        fi.SetTurnRateModifiers(row.active, 2.0f, 0.5f);
        // A zero-size turn is one that changes only the height.
        fi.SetTargetFacing(row.turn == 0.0f ? cVector(0.0f, 1.0f, 1.0f, 0.0f) : Dir(row.turn), FI::TURN_CW);
        float rate = 1.0f;
        fi.ApplyTurnRateModifier(rate);
        EXPECT_NEAR(rate, row.factor, 1e-5f);
    }
    // In a step the modified rate advances the progress; the stored rate stays.
    FI fi;
    fi.SetTurnRateModifiers(1.0f, 2.0f, 0.5f);
    fi.SetTargetFacing(Dir(0.5f), FI::TURN_CW);
    fi.SetAngularVelocity(0.05f);  // rate 0.1 per unit
    fi.Update(2, cVector(0.0f, 0.0f, 0.0f, 1.0f), true);
    EXPECT_NEAR(fi.m_InterpolationParam, 0.25f, 1e-5f);
    EXPECT_NEAR(fi.m_InterpolationRate, 0.1f, 1e-6f);
    fi.Update(2, cVector(0.0f, 0.0f, 0.0f, 1.0f), false);
    EXPECT_NEAR(fi.m_InterpolationParam, 0.45f, 1e-5f);
}

// While paused only the translation follows; the same target again resumes the turn where it stood,
// a new one starts over.
TEST(FacingInterpolator, PauseAndSameTarget) {
    FI fi;
    fi.SetTargetFacing(Dir(1.0f), FI::TURN_SHORTEST);
    fi.SetAngularVelocity(0.25f);
    fi.Update(1, cVector(0.0f, 0.0f, 0.0f, 1.0f), false);
    EXPECT_NEAR(fi.m_InterpolationParam, 0.25f, 1e-6f);
    const cVector forward = fi.GetTransform().GetAxisZ();

    fi.m_bPaused = true;
    fi.Update(1, cVector(3.0f, 0.0f, 0.0f, 1.0f), false);
    EXPECT_NEAR(fi.m_InterpolationParam, 0.25f, 1e-6f);
    EXPECT_EQ(fi.GetTransform().GetAxisZ().x, forward.x);
    EXPECT_EQ(fi.GetTransform().GetAxisW().x, 3.0f);

    fi.SetTargetFacing(Dir(1.00001f), FI::TURN_SHORTEST);
    EXPECT_FALSE(fi.m_bPaused);
    EXPECT_NEAR(fi.m_InterpolationParam, 0.25f, 1e-6f) << "a target this close keeps the running turn";
    fi.Update(1, cVector(0.0f, 0.0f, 0.0f, 1.0f), false);
    EXPECT_NEAR(fi.m_InterpolationParam, 0.5f, 1e-6f);

    fi.SetTargetFacing(Dir(-1.0f), FI::TURN_SHORTEST);
    EXPECT_EQ(fi.m_InterpolationParam, 0.0f);
    EXPECT_NEAR(fi.m_FacingAngle, 0.5f, 1e-5f);
}

// Time left is what remains of the turn over its rate; with no turn (rate 0) nothing is left, where the
// plain division would give infinity or not-a-number.
TEST(FacingInterpolator, TimeLeft) {
    FI fresh;
    EXPECT_EQ(fresh.GetTimeLeft(), 0.0f);

    FI flat;
    flat.SetAngularVelocity(1.0f);
    flat.SetTargetFacing(cVector(0.0f, 2.0f, 1.0f, 0.0f), FI::TURN_SHORTEST);  // same angle, other height
    EXPECT_EQ(flat.m_TurnAngle, 0.0f);
    EXPECT_EQ(flat.m_InterpolationRate, 0.0f);
    EXPECT_EQ(flat.GetTimeLeft(), 0.0f);
    flat.Update(5, cVector(1.0f, 0.0f, 0.0f, 1.0f), true);
    EXPECT_EQ(flat.m_InterpolationParam, 0.0f);
    EXPECT_FALSE(flat.InterpolationCompleted());

    FI turning;
    turning.SetTargetFacing(Dir(0.5f), FI::TURN_SHORTEST);
    turning.SetAngularVelocity(0.1f);  // rate 0.2
    EXPECT_NEAR(turning.GetTimeLeft(), 5.0f, 1e-4f);
    turning.Update(2, cVector(0.0f, 0.0f, 0.0f, 1.0f), false);
    EXPECT_NEAR(turning.GetTimeLeft(), 3.0f, 1e-4f);
}

}  // namespace
