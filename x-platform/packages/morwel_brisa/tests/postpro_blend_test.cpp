// Post-processing plugins' own blending rules, member by member: what is blended, what switches at the
// halfway point, what comes from the second source, and the texture tint's fade by alpha alone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BrisaPlugins.h"
#include "BrisaRecords.h"
#include "BrisaTokenTables.h"

namespace {

// Walks the plugin indices from 0 until the lookup gives null, comparing names exactly. An unknown
// name is reported with ADD_FAILURE, which does not end the test, so the caller still gets a null
// back.
cBrisaPostProPlugin* Plugin(const char* name) {
    for (u32 i = 0; cBrisaPostProPlugin* plugin = BrisaPostProPluginByIndex(i); ++i) {
        if (std::string(plugin->GetpName()) == name) {
            return plugin;
        }
    }
    ADD_FAILURE() << name;
    return nullptr;
}

// The casts drop the record's type, so nothing checks that `name` and `Record` belong together: a
// plugin given another plugin's record would read its members at the wrong offsets.
template <typename Record>
void Blend(const char* name, Record& out, const Record& a, const Record& b, float t) {
    Plugin(name)->Lerp(reinterpret_cast<cBrisaPostProBehaviour*>(&out), reinterpret_cast<const cBrisaPostProBehaviour&>(a),
                       reinterpret_cast<const cBrisaPostProBehaviour&>(b), t);
}

// The same casts as in Blend, with the same need for a matching name, but with one source and a
// fade amount in place of a second source and t.
template <typename Record>
void FadeOut(const char* name, Record& out, const Record& src, float fade) {
    Plugin(name)->FadeOut(reinterpret_cast<cBrisaPostProBehaviour*>(&out), reinterpret_cast<const cBrisaPostProBehaviour&>(src), fade);
}

// Alpha 0x80, blue 0xFF, green and red 0: equal at both ends, the 8-bit weights of the colour blend
// (128 and 127 at one half) still lose a step on each channel.
constexpr u32 kBlue = 0x80FF0000u;
// Each product is cut to 8 bits before the sum: alpha (128 x 128 >> 8) + (128 x 127 >> 8) = 64 +
// 63 = 0x7F, blue 127 + 126 = 0xFD. Summing first would give blue 0xFE.
constexpr u32 kBlueHalfway = 0x7FFD0000u;

TEST(PostProBlend, BulgeBlendsItsShapeAndTakesTheSecondFrequency) {
    int second = 0;
    // The sources differ in each number, so a member copied from either one instead of blended
    // shows up. The address of `second` is just a recognisable pointer value; the test never reads
    // through it.
    cBrisaPostProBehaviourBulge a{nullptr, 0.0f, 1.0f, 0.0f, 0.2f, -1.0f, 1.0f, 16, 8, nullptr, nullptr};
    cBrisaPostProBehaviourBulge b{nullptr, 1.0f, 3.0f, 1.0f, 0.6f, 0.0f, 0.5f, 7, 3, nullptr, &second};
    cBrisaPostProBehaviourBulge out{};
    Blend("BULGE", out, a, b, 0.5f);
    EXPECT_FLOAT_EQ(out.mAmp, 0.5f);
    EXPECT_FLOAT_EQ(out.mBase, 0.5f);
    EXPECT_FLOAT_EQ(out.mSize, 0.4f);
    EXPECT_FLOAT_EQ(out.mClampMin, -0.5f);
    EXPECT_FLOAT_EQ(out.mClampMax, 0.75f);
    // A blend of 1 and 3 would give 2 here.
    EXPECT_EQ(out.mFreq, 3.0f) << "not blended";
    EXPECT_EQ(out.mRadSteps, 11) << "11.5 truncated";
    EXPECT_EQ(out.mArcSteps, 5) << "5.5 truncated";
    EXPECT_EQ(out.mpRenderMaterials, &second);

    // Halfway from -3 to 0 is -1.5. The positive counts above cannot tell truncation from rounding
    // down; here rounding down would give -2.
    a.mRadSteps = -3;
    b.mRadSteps = 0;
    Blend("BULGE", out, a, b, 0.5f);
    EXPECT_EQ(out.mRadSteps, -1) << "toward zero";
}

TEST(PostProBlend, LensBlendsItsStepsAsIntegersInFloat) {
    cBrisaPostProBehaviourLens a{nullptr, 0.0f, 2.0f, 16, 16, nullptr, nullptr};
    cBrisaPostProBehaviourLens b{nullptr, 1.0f, 0.0f, 8, 64, nullptr, nullptr};
    cBrisaPostProBehaviourLens out{};
    Blend("LENS", out, a, b, 0.25f);
    EXPECT_FLOAT_EQ(out.mStretch, 0.25f);
    EXPECT_FLOAT_EQ(out.mZoom, 1.5f);
    // 16 + 0.25 x (8 - 16) = 14, and below 16 + 0.25 x (64 - 16) = 28. The step counts are
    // unsigned, yet the first difference is negative, so it must not be taken in unsigned
    // arithmetic.
    EXPECT_EQ(out.mStepsX, 14u);
    EXPECT_EQ(out.mStepsY, 28u);
    // Past the ends the counts saturate instead of wrapping.
    Blend("LENS", out, a, b, -1.0f);
    // t itself is not clamped: 16 - 1 x (8 - 16) = 24 lies outside both sources. The other count
    // comes to 16 - 48 = -32, which is held at 0.
    EXPECT_EQ(out.mStepsX, 24u);
    EXPECT_EQ(out.mStepsY, 0u);
}

TEST(PostProBlend, TintsSwitchModesAtTheHalfwayPoint) {
    struct Case {
        float t;
        u32 blendMode;
        u32 tintType;
        u32 divisions;
        u32 texRepeat;
    };
    // From (mode 1, FULL, 2 divisions, repeat 1) to (mode 24, PROCEDRUAL, 7 divisions, repeat 4).
    const Case cases[] = {
        {0.0f, 1, 0, 2, 1},
        {0.49f, 1, 0, 4, 2},   // 2 + 2.45, 1 + 1.47
        {0.5f, 24, 2, 4, 2},   // 4.5, 2.5
        {1.0f, 24, 2, 7, 4},
    };
    // Both sources have the same colour, so the rows above concern only modes, counts and radii.
    // The colour is checked once after the loop, at the one t for which kBlueHalfway holds.
    cBrisaPostProBehaviourTextureTint a{nullptr, cColour8(kBlue), 1, 0, 2, 0.5f, 2.0f, 1, nullptr, nullptr};
    cBrisaPostProBehaviourTextureTint b{nullptr, cColour8(kBlue), 24, 2, 7, 1.5f, 4.0f, 4, nullptr, nullptr};
    cBrisaPostProBehaviourFlexibleTint fa{nullptr, cColour8(kBlue), 3, nullptr, nullptr};
    cBrisaPostProBehaviourFlexibleTint fb{nullptr, cColour8(kBlue), 9, nullptr, nullptr};
    for (const Case& c : cases) {
        cBrisaPostProBehaviourTextureTint out{};
        Blend("TEXTURETINT", out, a, b, c.t);
        // The mode and the type cannot be mixed, so they come whole from one source: the first
        // below 0.5, the second from exactly 0.5 on. The counts below are blended and truncated
        // instead, so at 0.5 the divisions are 4 while the mode is already the second's.
        EXPECT_EQ(out.mBlendMode, c.blendMode) << c.t;
        EXPECT_EQ(out.mTintType, c.tintType) << c.t;
        EXPECT_EQ(out.mDivisions, c.divisions) << c.t;
        EXPECT_EQ(out.mTexRepeat, c.texRepeat) << c.t;
        EXPECT_FLOAT_EQ(out.mInnerRadius, 0.5f + c.t) << c.t;
        EXPECT_FLOAT_EQ(out.mOuterRadius, 2.0f + 2.0f * c.t) << c.t;

        cBrisaPostProBehaviourFlexibleTint flexible{};
        Blend("FLEXIBLETINT", flexible, fa, fb, c.t);
        // The flexible tint follows the same rule, with 0.5 itself belonging to the second source.
        EXPECT_EQ(flexible.mBlendMode, c.t < 0.5f ? 3u : 9u) << c.t;
    }
    cBrisaPostProBehaviourTextureTint out{};
    Blend("TEXTURETINT", out, a, b, 0.5f);
    EXPECT_EQ(out.mRGBA.m_RGBA, kBlueHalfway);
}

TEST(PostProBlend, TintColoursBlendThroughTheEightBitWeights) {
    cBrisaPostProBehaviourFastTint fa{nullptr, cColour8(kBlue)}, fb = fa, fast{};
    Blend("FASTTINT", fast, fa, fb, 0.5f);
    EXPECT_EQ(fast.mRGBA.m_RGBA, kBlueHalfway);
    Blend("FASTTINT", fast, fa, fb, 1.0f);
    // Even at t = 1 the second colour is not reproduced exactly: 128 x 255 >> 8 = 127 and 255 x
    // 255 >> 8 = 254.
    EXPECT_EQ(fast.mRGBA.m_RGBA, 0x7FFE0000u) << "weights 0 and 255";

    cBrisaPostProBehaviourFlexibleTint xa{nullptr, cColour8(kBlue), 0, nullptr, nullptr}, xb = xa, flexible{};
    Blend("FLEXIBLETINT", flexible, xa, xb, 0.5f);
    EXPECT_EQ(flexible.mRGBA.m_RGBA, kBlueHalfway);
}

TEST(PostProBlend, TextureTintFadesByAlphaAlone) {
    int set = 0;
    const cBrisaPostProBehaviourTextureTint src{nullptr, cColour8(kBlue), 24, 2, 7, 1.5f, 4.0f, 4, nullptr, &set};
    cBrisaPostProBehaviourTextureTint out{};
    FadeOut("TEXTURETINT", out, src, 0.5f);
    // The result equals a blend towards the same colour with alpha 0, at weights 127 and 128.
    // Alpha keeps only 128 x 127 >> 8 = 63 = 0x3F, while blue gets both shares, 126 + 127 = 0xFD,
    // and so loses no more than in a plain blend.
    EXPECT_EQ(out.mRGBA.m_RGBA, 0x3FFD0000u);
    // From here on the members must equal the source's: a fade of one half scales neither the
    // counts nor the radii, and the material pointer is carried over.
    EXPECT_EQ(out.mBlendMode, 24u);
    EXPECT_EQ(out.mTintType, 2u);
    EXPECT_EQ(out.mDivisions, 7u);
    EXPECT_EQ(out.mTexRepeat, 4u);
    EXPECT_EQ(out.mInnerRadius, 1.5f);
    EXPECT_EQ(out.mOuterRadius, 4.0f);
    EXPECT_EQ(out.mpRenderMaterial, &set);
}

TEST(PostProBlend, MotionBlurAndCameraShake) {
    BrisaPrepareTables();  // the camera shake's token lerp walks its table
    cBrisaPostProBehaviourMotionBlur ma{nullptr, 0.2f}, mb{nullptr, 0.6f}, blur{};
    Blend("MOTIONBLUR", blur, ma, mb, 0.5f);
    EXPECT_FLOAT_EQ(blur.mBlurriness, 0.4f);

    // All three records start zeroed, so at t = 0.25 each blended member of the result is a
    // quarter of the second source's.
    cBrisaPostProBehaviourCameraShake a{}, b{}, out{};
    for (u32 k = 0; k < 6; ++k) {
        a.mWaveForms[k].mType = PARTICLE_WAVE_SIN;
        a.mWaveForms[k].mAmp = 0.0f;
        b.mWaveForms[k].mType = PARTICLE_WAVE_NOISE;
        b.mWaveForms[k].mAmp = 1.0f;
    }
    a.mFlags = 0;
    b.mFlags = 1;
    b.mPosBase = cVector(4.0f, 8.0f, 0.0f, 0.0f);
    b.mDecayRadiusMax = 20.0f;
    Blend("CAMERASHAKE", out, a, b, 0.25f);
    for (u32 k = 0; k < 6; ++k) {
        // The wave type is already the second source's at a quarter of the way, unlike the tints'
        // modes, which wait for the halfway point.
        EXPECT_EQ(out.mWaveForms[k].mType, u32{PARTICLE_WAVE_NOISE}) << k;
        EXPECT_FLOAT_EQ(out.mWaveForms[k].mAmp, 0.25f) << k;
    }
    EXPECT_EQ(out.mFlags, 1u) << "the decay switch of the second source";
    EXPECT_FLOAT_EQ(out.mPosBase.x, 1.0f);
    EXPECT_FLOAT_EQ(out.mPosBase.y, 2.0f);
    EXPECT_FLOAT_EQ(out.mDecayRadiusMax, 5.0f);
}

// Serialising gathers records into a data area in blocks of their size rounded up to 16 bytes: a motion
// blur (a link and one float) and a fast tint (a link and a colour) take 16 each. The size pass counts the
// blocks; each copy is noted for remapping until the table's 2048 entries are used; without a data area
// or a record nothing is copied.
TEST(PostProBlend, SerialisedRecordsAreCopiedInSixteenByteBlocksAndNoted) {
    cBrisaPostProPlugin* blur = Plugin("MOTIONBLUR");
    cBrisaPostProPlugin* tint = Plugin("FASTTINT");
    ASSERT_NE(blur, nullptr);
    ASSERT_NE(tint, nullptr);
    cBrisaPostProBehaviourMotionBlur blurRecord{};
    blurRecord.mBlurriness = 0.75f;
    cBrisaPostProBehaviourFastTint tintRecord{};
    // A fixed byte pattern over the whole record, any padding included, gives the memcmp below
    // something definite to compare.
    std::memset(&tintRecord, 0x5A, sizeof tintRecord);
    auto* blurBehaviour = reinterpret_cast<cBrisaPostProBehaviour*>(&blurRecord);
    auto* tintBehaviour = reinterpret_cast<cBrisaPostProBehaviour*>(&tintRecord);

    auto serialiser = std::make_unique<cBrisaSerialiser>();
    blur->GetSerialiseSize(blurBehaviour, *serialiser);
    tint->GetSerialiseSize(tintBehaviour, *serialiser);
    // A null record adds nothing to the size, so the total stays 16 + 16 = 32.
    tint->GetSerialiseSize(nullptr, *serialiser);
    EXPECT_EQ(serialiser->mDataSize, 32u);
    // The refused call must also leave the offset and the remap count alone: the first real copy
    // below still lands at the start of the area and takes entry 0.
    EXPECT_EQ(blur->Serialise(blurBehaviour, *serialiser), nullptr) << "no data area yet";

    // The area is sized by the first pass, so the copying pass must be given the same records. The
    // serialiser gets a bare pointer into the vector, which therefore must not be resized while in
    // use.
    std::vector<u8> area(serialiser->mDataSize, 0xEE);
    serialiser->mpDataBase = area.data();
    void* blurCopy = blur->Serialise(blurBehaviour, *serialiser);
    void* tintCopy = tint->Serialise(tintBehaviour, *serialiser);
    EXPECT_EQ(blurCopy, area.data());
    EXPECT_EQ(tintCopy, area.data() + 16);
    EXPECT_EQ(serialiser->mDataOffset, 32u);
    EXPECT_EQ(static_cast<cBrisaPostProBehaviourMotionBlur*>(blurCopy)->mBlurriness, 0.75f);
    EXPECT_EQ(std::memcmp(tintCopy, &tintRecord, sizeof tintRecord), 0);
    ASSERT_EQ(serialiser->mRemapIndex, 2u);
    // Entries pair a record's old address with its copy's, in the order of the copying, so the
    // blur comes first and the tint second.
    EXPECT_EQ(serialiser->mRemapEntries[0].mpOld, blurBehaviour);
    EXPECT_EQ(serialiser->mRemapEntries[0].mpNew, blurCopy);
    EXPECT_EQ(serialiser->mRemapEntries[1].mpNew, tintCopy);
    EXPECT_EQ(tint->Serialise(nullptr, *serialiser), nullptr);

    // A full remap table still copies, but notes no more.
    serialiser->mDataOffset = 0;
    // Both blocks of the area are taken by now, hence the offset put back to 0: the tint is copied
    // over the blur's block. Setting the index to its limit gives a full table without making 2048
    // copies.
    serialiser->mRemapIndex = cBrisaSerialiser::kMaxRemapEntries;
    EXPECT_EQ(tint->Serialise(tintBehaviour, *serialiser), area.data());
    EXPECT_EQ(serialiser->mRemapIndex, cBrisaSerialiser::kMaxRemapEntries);
}

}  // namespace
