// The remotes' motion history: batches shifting in, a batch seen twice stored once, the window limits,
// and the gesture analyses on fixed histories.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Revolution/PlatformPadManager.h"
#include "Wii/Motion.h"

namespace {

class MotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformPadManager::ResetForTests();
        motion.Init();
        for (u32 c = 0; c < 4; ++c) {
            motion.mData[c].lastBatch = 0;
            motion.mData[c].newDataCount = 0;
        }
    }
    void TearDown() override {
        PlatformPadManager::ResetForTests();
        SetUp();
    }
    // The pad layer reads a new batch of n samples for the remote, newest first: sample k has remote
    // acceleration (first + k, -k, 0.5) and nunchuk (k, 2k, 3k).
    void Batch(s32 c, s32 n, f32 first) {
        PlatformPadManager::cType[c] = 0;
        PlatformPadManager::mKPadData[c] = samples[c];
        PlatformPadManager::mNumDataSets[c] = n;
        ++PlatformPadManager::mReadCount[c];
        for (s32 k = 0; k < n; ++k) {
            samples[c][k] = KPADStatus{};
            samples[c][k].acc = Vec{first + static_cast<f32>(k), -static_cast<f32>(k), 0.5f};
            samples[c][k].ex_status.fs.acc = Vec{static_cast<f32>(k), 2.0f * k, 3.0f * k};
        }
    }
    // Fills the remote history of controller c, oldest value first, with (v, 0, 0).
    void HistoryX(u32 c, const std::vector<f32>& oldestFirst) {
        PlatformPadManager::cType[c] = 0;
        const std::size_t n = oldestFirst.size();
        for (std::size_t i = 0; i < n; ++i) {
            motion.mData[c].remoteHistory[n - 1 - i] = cVector(oldestFirst[i], 0.0f, 0.0f, 0.0f);
        }
    }
    Wii::Motion& motion = Wii::gMotion;
    KPADStatus samples[4][PlatformPadManager::kKPadSamples];
};

TEST_F(MotionTest, ABatchShiftsTheHistoryAndEntersItOnce) {
    Wii::Motion::Data& data = motion.mData[0];
    for (u32 i = 0; i < Wii::Motion::kHistory; ++i) {
        data.remoteHistory[i] = cVector(static_cast<f32>(i), 0.0f, 0.0f, 0.0f);
    }
    Batch(0, 3, 10.0f);
    motion.UpdateControllers();
    EXPECT_EQ(data.newDataCount, 3u);
    EXPECT_FLOAT_EQ(data.remoteHistory[3].x, 0.0f) << "entry 0 moved to entry 3";
    EXPECT_FLOAT_EQ(data.remoteHistory[299].x, 296.0f) << "entry 296 moved to entry 299";
    EXPECT_FLOAT_EQ(data.remoteHistory[0].x, 10.0f) << "entry k is batch sample k";
    EXPECT_FLOAT_EQ(data.remoteHistory[2].x, 12.0f);
    EXPECT_FLOAT_EQ(data.remoteHistory[2].y, -2.0f);
    EXPECT_FLOAT_EQ(data.nunChuckHistory[2].z, 6.0f);
    EXPECT_FLOAT_EQ(data.remoteHistory[1].w, 0.0f);

    // The module is updated once for each timeline in a step: the same batch is not taken again.
    motion.SimUpdate(cTime());
    EXPECT_FLOAT_EQ(data.remoteHistory[3].x, 0.0f);
    EXPECT_FLOAT_EQ(data.remoteHistory[6].x, 3.0f);
    Batch(0, 2, 20.0f);
    motion.SimUpdate(cTime());
    motion.SimUpdate(cTime());
    EXPECT_FLOAT_EQ(data.remoteHistory[2].x, 10.0f);
    EXPECT_FLOAT_EQ(data.remoteHistory[5].x, 0.0f);
    EXPECT_EQ(data.newDataCount, 2u);

    // A remote gone: its histories are cleared, its last count kept.
    PlatformPadManager::cType[0] = PlatformPadManager::kKindDisconnected;
    motion.UpdateControllers();
    EXPECT_FLOAT_EQ(data.remoteHistory[2].x, 0.0f);
    EXPECT_FLOAT_EQ(data.remoteHistory[299].x, 0.0f);
    EXPECT_EQ(data.newDataCount, 2u);
}

TEST_F(MotionTest, MeanRestAndStillness) {
    // Controller 1: the newest four read (1, 0, 0), (1, 0, 0), (1.2, 0, 0), (0.8, 0, 0).
    HistoryX(1, {0.8f, 1.2f, 1.0f, 1.0f});
    cVector mean;
    ASSERT_TRUE(motion.GetMeanOverWindow(Wii::eRemote, 1, 4, mean));
    EXPECT_FLOAT_EQ(mean.x, 1.0f);
    EXPECT_FLOAT_EQ(mean.w, 0.0f);
    EXPECT_TRUE(motion.StableHistory(Wii::eRemote, 1, 4, 0.25f));
    EXPECT_FALSE(motion.StableHistory(Wii::eRemote, 1, 4, 0.15f));
    EXPECT_FALSE(motion.IsZero(Wii::eRemote, 1, 4));
    // A positive mean above 0.4 fails on one sign change, even within the tolerance.
    HistoryX(1, {0.6f, -0.01f, 0.6f, 0.6f, 0.6f});
    EXPECT_FALSE(motion.StableHistory(Wii::eRemote, 1, 5, 1.0f));
    HistoryX(1, {0.03f, -0.02f, 0.04f});
    EXPECT_TRUE(motion.IsZero(Wii::eRemote, 1, 3));
    // Windows are held to 1 to 300: a window of 1,000 is the whole history.
    ASSERT_TRUE(motion.GetMeanOverWindow(Wii::eRemote, 1, 1000, mean));
    f32 sum = 0.0f;
    for (const cVector& entry : motion.mData[1].remoteHistory) {
        sum += entry.x;
    }
    EXPECT_NEAR(mean.x, sum / 300.0f, 1e-6f);
    // Without pad data, or for another type, nothing is written.
    mean = cVector(7.0f, 7.0f, 7.0f, 7.0f);
    EXPECT_FALSE(motion.GetMeanOverWindow(Wii::eRemote, 2, 4, mean));
    EXPECT_FALSE(motion.GetMeanOverWindow(static_cast<Wii::EControllerType>(2), 1, 4, mean));
    EXPECT_FLOAT_EQ(mean.x, 7.0f);
    EXPECT_FALSE(motion.IsZero(Wii::eRemote, 2, 4)) << "a controller not connected";
}

TEST_F(MotionTest, SignChangesAndSwingPeaks) {
    HistoryX(0, {0.5f, 0.1f, -0.4f, 0.3f});
    std::vector<Wii::ZeroCrossing> crossings{{99, 99}};
    ASSERT_TRUE(motion.GetZeroCrossings(Wii::eRemote, 0, Wii::eAxisX, 4, crossings, false));
    ASSERT_EQ(crossings.size(), 2u);
    EXPECT_EQ(crossings[0].index, 1);
    EXPECT_EQ(crossings[0].sign, -1);
    EXPECT_EQ(crossings[1].index, 0);
    EXPECT_EQ(crossings[1].sign, 1);
    HistoryX(0, {0.1f, -0.15f});
    EXPECT_FALSE(motion.GetZeroCrossings(Wii::eRemote, 0, Wii::eAxisX, 2, crossings, false)) << "nothing strong enough";
    EXPECT_TRUE(crossings.empty());

    // A swing, oldest first: up to 1.5, down to -2, up to 0.8 with a flat stretch before it.
    HistoryX(0, {0.0f, 1.5f, 0.2f, -2.0f, 0.1f, 0.8f});
    Wii::AnalysisOutParams out{};
    const Wii::AnalysisInParams in{6.0f, 0.5f, 50, 100};
    ASSERT_TRUE(Wii::AnalyseGraph(Wii::eRemote, 0, in, out, false));
    EXPECT_EQ(out.lastMaxIndex[Wii::eAxisX], 0u) << "the last maximum, at 0.8, the newest";
    EXPECT_EQ(out.lastMinIndex[Wii::eAxisX], 2u) << "the minimum at -2";
    EXPECT_FLOAT_EQ(out.maxMag[Wii::eAxisX], 2.0f);
    // A flat stretch longer than the large length resets the axis.
    HistoryX(0, {1.5f, 0.0f, 0.0f, 0.0f});
    out = Wii::AnalysisOutParams{};
    ASSERT_TRUE(Wii::AnalyseGraph(Wii::eRemote, 0, {4.0f, 0.5f, 1, 2}, out, false));
    EXPECT_FLOAT_EQ(out.maxMag[Wii::eAxisX], 0.0f);
    EXPECT_EQ(out.lastMaxIndex[Wii::eAxisX], 0u);
    EXPECT_FALSE(Wii::AnalyseGraph(Wii::eRemote, 3, in, out, false)) << "a controller not connected";
}

TEST_F(MotionTest, TiltAndShakeStrength) {
    // At rest, flat: the remote reads +1 g on y; against a reference of -y the tilt is 0.
    PlatformPadManager::cType[2] = 0;
    for (u32 i = 0; i < 5; ++i) {
        motion.mData[2].remoteHistory[i] = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    }
    f32 angle = -1.0f;
    EXPECT_TRUE(motion.GuessOrientation(Wii::eRemote, 2, cVector(0.0f, -1.0f, 0.0f, 0.0f), angle));
    EXPECT_NEAR(angle, 0.0f, 1e-3f);
    EXPECT_TRUE(motion.GuessOrientation(Wii::eRemote, 2, cVector(1.0f, 0.0f, 0.0f, 0.0f), angle));
    EXPECT_NEAR(angle, 1.5707963f, 1e-3f);
    // The three newest averaging to almost nothing: false, even though the history is stable.
    for (u32 i = 0; i < 5; ++i) {
        motion.mData[2].remoteHistory[i] = cVector(0.001f, 0.0f, 0.0f, 0.0f);
    }
    EXPECT_FALSE(motion.GuessOrientation(Wii::eRemote, 2, cVector(1.0f, 0.0f, 0.0f, 0.0f), angle));

    // A remote at rest has magnitude about 1; a shake reading 2 g about 4 (squared).
    motion.mData[2].newDataCount = 1;
    motion.mData[2].remoteHistory[0] = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(motion.GetRemoteMagnitude(2, 1), 1.0f, 1e-6f);
    motion.mData[2].remoteHistory[1] = cVector(0.0f, 2.0f, 0.0f, 0.0f);
    EXPECT_NEAR(motion.GetRemoteMagnitude(2, 2), 4.0f, 1e-6f);
    // The last batch's size counts when it is larger than asked; neither may pass the history.
    motion.mData[2].newDataCount = 2;
    cVector direction;
    motion.GetRemoteDirection(2, direction, 1);
    EXPECT_FLOAT_EQ(direction.y, 1.5f);
    motion.mData[2].newDataCount = 5000;
    motion.GetRemoteDirection(2, direction, 70000);
    EXPECT_TRUE(std::isfinite(direction.y));
}

}  // namespace
