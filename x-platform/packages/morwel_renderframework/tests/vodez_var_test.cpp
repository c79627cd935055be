// Variable buffers: the first value, blending between the two newest values by render time, the cut
// window at time 0, teleports, the per-render-time cache, values without interpolation, size changes
// and in-place writing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Types/RenderFrameWorkTypes.h"
#include "vodez_fixture.h"

namespace {

class VodezVarTest : public VodezTest {
protected:
    void TearDown() override {
        VODEZ::WriterDestroy(writer, T(0));
        VodezTest::TearDown();
    }

    // An interpolated "FP32" variable of one float (or a variable of the given type and size).
    cVodezVar* Make(const char* type = "FP32", u32 size = 4, u32 interpolate = 1, u32 cacheAlign = 0) {
        writer = VODEZ::WriterCreate(nullptr, "Test", "Value", type, T(0), size, interpolate, cacheAlign);
        return writer != nullptr ? writer->mpVar : nullptr;
    }
    void Write(float v, s32 time) { VODEZ::WriterUpdate(writer, &v, T(time)); }
    float Read(s32 renderTime) {
        const void* data = writer->mpVar->GetpData(T(renderTime));
        float v = -999.0f;
        if (data != nullptr) {
            std::memcpy(&v, data, sizeof(v));
        }
        return v;
    }

    cVodezWriter* writer = nullptr;
};

TEST_F(VodezVarTest, BlendsTheTwoNewestValuesByRenderTime) {
    cVodezVar* var = Make();
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->mpInterData, nullptr) << "no buffers before the first value";
    EXPECT_EQ(var->GetpData(T(60)), nullptr);

    Write(10.0f, 120);
    EXPECT_EQ(var->mTimes[0], T(120));
    EXPECT_EQ(var->mTimes[1], T(120));
    for (s32 at : {60, 120, 200}) {
        EXPECT_EQ(Read(at), 10.0f) << "one value is shown at every render time: " << at;
    }

    Write(20.0f, 240);
    const struct {
        s32 at;
        float expected;
    } reads[] = {{60, 10.0f}, {120, 10.0f}, {150, 12.5f}, {180, 15.0f}, {240, 20.0f}, {300, 20.0f}};
    for (const auto& r : reads) {
        EXPECT_EQ(Read(r.at), r.expected) << "render time " << r.at;
    }

    Write(40.0f, 360);
    EXPECT_EQ(Read(330), 35.0f) << "the oldest value is dropped";

    // A teleport shows the value at once, at every render time, until the next update.
    const float teleported = 99.0f;
    VODEZ::WriterUpdateForTeleport(writer, &teleported, T(480));
    for (s32 at : {100, 420, 480, 900}) {
        EXPECT_EQ(Read(at), 99.0f) << at;
    }
    Write(199.0f, 600);
    EXPECT_EQ(Read(540), 149.0f) << "blending resumes from the teleported value";
}

// Differences are taken on wrapping 32-bit ticks: times either side of the wrap still blend.
TEST_F(VodezVarTest, TimesBlendAcrossTheWrap) {
    Make();
    const s32 before = INT32_MAX - 99;
    Write(0.0f, before);
    Write(8.0f, static_cast<s32>(static_cast<u32>(before) + 200u));
    EXPECT_EQ(Read(static_cast<s32>(static_cast<u32>(before) + 50u)), 2.0f);
}

TEST_F(VodezVarTest, FirstValuesAtTimeZeroFillBothSlots) {
    cVodezVar* var = Make();
    Write(5.0f, 0);
    EXPECT_EQ(Read(0), 5.0f);
    EXPECT_EQ(Read(300), 5.0f);
    Write(6.0f, 0);
    EXPECT_EQ(Read(300), 5.0f) << "a second value at time 0 is ignored";
    Write(7.0f, 90);
    EXPECT_EQ(var->mTimes[0], T(90));
    EXPECT_EQ(var->mTimes[1], T(90));
    EXPECT_EQ(Read(45), 7.0f) << "the first value after time 0 fills both slots again";
    Write(9.0f, 180);
    EXPECT_EQ(Read(135), 8.0f);
    // A newest value stamped 0 lies in the cut window: no blend towards it.
    Write(1.0f, 0);
    EXPECT_EQ(var->mTimes[var->mIndex ^ 1], T(0));
    EXPECT_EQ(Read(90), 9.0f);
}

TEST_F(VodezVarTest, OneBlendPerRenderTimeUntilFlushed) {
    Make();
    Write(0.0f, 100);
    Write(10.0f, 200);
    EXPECT_EQ(Read(150), 5.0f);
    Write(30.0f, 300);
    EXPECT_EQ(Read(150), 5.0f) << "the cached blend of that render time";
    VODEZ::WriterFlushInterpolationTime(writer);
    EXPECT_EQ(Read(150), 10.0f) << "after a flush the blend is computed again";
    EXPECT_EQ(Read(250), 20.0f);
}

// The blend buffer is zero until a blend was computed; a read at render time 0 must not take those zeros
// for a cached blend.
TEST_F(VodezVarTest, FirstReadAtRenderTimeZeroBlends) {
    Make();
    Write(42.0f, 120);
    EXPECT_EQ(Read(0), 42.0f);
    VODEZ::WriterFlushInterpolationTime(writer);
    Write(50.0f, 240);
    EXPECT_EQ(Read(0), 42.0f) << "after a flush as well";
}

// Without a usable interpolator the newest value is handed out, whichever slot holds it.
TEST_F(VodezVarTest, WithoutInterpolatorTheNewestValueIsShown) {
    Make("Opaque", 4);
    for (int i = 1; i <= 4; ++i) {
        Write(static_cast<float>(i), 100 * i);
        EXPECT_EQ(Read(100 * i - 50), static_cast<float>(i)) << "update " << i;
    }
}

TEST_F(VodezVarTest, ValuesWithoutInterpolation) {
    cVodezVar* var = Make("S32", 4, 0);
    const int withWriter = heap.live;
    const s32 v = -7;
    VODEZ::WriterUpdate(writer, &v, T(100));
    EXPECT_EQ(heap.live, withWriter) << "four bytes are kept in place";
    EXPECT_EQ(var->mpInterData, &var->mInterDataSmall);
    EXPECT_EQ(var->mpData[0], nullptr);
    s32 got = 0;
    std::memcpy(&got, var->GetpData(T(5)), 4);
    EXPECT_EQ(got, -7);
    VODEZ::WriterDestroy(writer, T(0));

    var = Make("FP32", 8, 0);
    const float pair[2] = {1.0f, 2.0f};
    const int beforeUpdate = heap.live;
    VODEZ::WriterUpdate(writer, pair, T(100));
    EXPECT_EQ(heap.live, beforeUpdate + 1) << "one block of the value's size";
    const float later[2] = {3.0f, 4.0f};
    VODEZ::WriterUpdate(writer, later, T(200));
    for (s32 at : {0, 150, 900}) {
        EXPECT_EQ(std::memcmp(var->GetpData(T(at)), later, 8), 0) << "the last value at every render time";
    }
}

TEST_F(VodezVarTest, ASizeChangeReleasesTheBuffers) {
    cVodezVar* var = Make("FP32", 4);
    Write(1.0f, 100);
    Write(3.0f, 200);
    cVodezWriter* second = VODEZ::WriterCreate(nullptr, "Test", "Value", "FP32", T(0), 8, 1, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->mpVar, var);
    EXPECT_EQ(var->mpInterData, nullptr);
    EXPECT_EQ(var->GetpData(T(150)), nullptr) << "nothing to read until the next value";
    const float pair[2] = {5.0f, 6.0f};
    VODEZ::WriterUpdate(second, pair, T(300));
    EXPECT_EQ(std::memcmp(var->GetpData(T(100)), pair, 8), 0) << "the next value fills both slots";
    EXPECT_EQ(std::memcmp(var->GetpData(T(400)), pair, 8), 0);
    VODEZ::WriterDestroy(second, T(0));
}

TEST_F(VodezVarTest, UpdateGetPtrsHandsOutTheSlotsToWriteInPlace) {
    cVodezVar* var = Make("cSkinBones", 0, 1, 1);
    void* target = nullptr;
    void* copy = nullptr;
    VODEZ::WriterUpdateGetPtrs(writer, target, copy, T(100));
    EXPECT_EQ(var->mSize, 8320u) << "the type's size";
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(var->mpData[0]) % 32, 0u) << "cache-aligned";
    EXPECT_EQ(target, var->mpData[var->mIndex ^ 1]) << "the newest slot";
    EXPECT_EQ(copy, var->mpData[var->mIndex]) << "and the other one on the first call";
    EXPECT_NE(target, copy);

    void* previous = nullptr;
    void* other = nullptr;
    VODEZ::WriterGetPreviousPtrs(writer, previous, other, T(150));
    EXPECT_EQ(previous, target);
    EXPECT_EQ(other, nullptr) << "once there is a value";

    void* older = var->mpData[var->mIndex];
    VODEZ::WriterUpdateGetPtrs(writer, target, copy, T(200));
    EXPECT_EQ(target, older) << "the older slot";
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(target, var->mpData[var->mIndex ^ 1]) << "now the newest";
    EXPECT_EQ(var->mTimes[var->mIndex ^ 1], T(200));
}

TEST_F(VodezVarTest, GetPreviousPtrsBeforeAnyValue) {
    cVodezVar* var = Make();
    void* previous = nullptr;
    void* other = nullptr;
    VODEZ::WriterGetPreviousPtrs(writer, previous, other, T(50));
    EXPECT_EQ(previous, var->mpData[var->mIndex ^ 1]);
    EXPECT_EQ(other, var->mpData[var->mIndex]);
    EXPECT_EQ(var->mFlags & cVodezVar::kFlagHasValue, 0u) << "nothing changes";

    cVodezWriter* none = nullptr;
    VODEZ::WriterGetPreviousPtrs(none, previous, other, T(50));
    EXPECT_EQ(previous, nullptr);
    EXPECT_EQ(other, nullptr);
}

// A value smaller than its type's is stored but never blended by the type's interpolator.
TEST_F(VodezVarTest, AValueSmallerThanItsTypeIsNotBlendedAsOne) {
    cVodezVar* var = Make("sCameraUpdate", 8);
    const float pair[2] = {1.0f, 2.0f};
    VODEZ::WriterUpdate(writer, pair, T(100));
    const float next[2] = {3.0f, 4.0f};
    VODEZ::WriterUpdate(writer, next, T(200));
    EXPECT_EQ(std::memcmp(var->GetpData(T(150)), next, 8), 0);
}

// A pose variable made for three bones blends those three; its count is copied from the older pose.
TEST_F(VodezVarTest, APoseMadeForFewerBonesIsBlendedBoneByBone) {
    constexpr u32 kSize = offsetof(cSkinBones, mBones) + 3 * sizeof(cMatrix);
    cVodezVar* var = Make("cSkinBones", kSize);
    // Whole records to write into; the variable takes only its first kSize bytes.
    std::vector<u8> older(sizeof(cSkinBones), 0), newer(sizeof(cSkinBones), 0);
    auto* a = reinterpret_cast<cSkinBones*>(older.data());
    auto* b = reinterpret_cast<cSkinBones*>(newer.data());
    a->mCount = b->mCount = 3;
    for (u32 i = 0; i < 3; ++i) {
        a->mBones[i].BuildTranslation(cVector(0.0f, 2.0f * i, 0.0f));
        b->mBones[i].BuildTranslation(cVector(4.0f, 2.0f * i, 8.0f));
    }
    VODEZ::WriterUpdate(writer, older.data(), T(100));
    VODEZ::WriterUpdate(writer, newer.data(), T(200));
    const auto* pose = static_cast<const cSkinBones*>(var->GetpData(T(150)));
    EXPECT_EQ(pose->mCount, 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(pose->mBones[i].wa.x, 2.0f) << i;
        EXPECT_FLOAT_EQ(pose->mBones[i].wa.y, 2.0f * i) << i;
        EXPECT_FLOAT_EQ(pose->mBones[i].wa.z, 4.0f) << i;
    }
}

}  // namespace
