/*
 * Sets up, derives, blends and frees the particle effect records, and turns their big-endian file
 * form into native structs. A descriptor owns a material, a list of behaviours and a list of child
 * descriptors; records created here come from one allocator, which must be set first. Init gives a
 * fresh record its defaults, then Build works out the derived fields from the authored ones and
 * registers textures and meshes with the renderer. UnBuild takes that registration back and has to
 * run before DeInit drops the names. After an authored field changes, the derived ones are stale
 * until the next Build.
 */
#include "BrisaRecords.h"

#include <cmath>
#include <cstring>

#include "Allocator/ITaggedAllocator.h"
#include "BrisaSmallAlloc.h"
#include "BrisaTaggedAlloc.h"
#include "ParticleRender.h"

s32 gParticleDescriptorBehCount = 0;
cParticleRenderMaterial cParticleRenderMaterial::mSingleton;

namespace {

Zeph::Allocator::ITaggedAllocator* gpParticleAllocator = nullptr;

// Returns null both when no allocator has been set and when the allocator gives nothing, so
// callers test the result before they call Init. The line comes from the caller, which makes the
// tag point at the real place of the request.
void* RecordAlloc(u32 size, const char* name, s32 line) {
    if (gpParticleAllocator == nullptr) {
        return nullptr;
    }
    return BrisaTaggedAlloc(gpParticleAllocator, size, __FILE__, line, name);
}

// The record goes to whichever allocator is current, so that must still be the one it came from.
// With no allocator set, the call does nothing.
void RecordFree(void* record) {
    if (record != nullptr && gpParticleAllocator != nullptr) {
        gpParticleAllocator->Free(record, 0);
    }
}

// Names the editor set are small-allocator copies; names of a loaded file point into its block and
// are never handed to the small allocator (which would stop on them).
void ReleaseName(const char*& name) {
    if (name != nullptr && BrisaSmallAlloc::Owns(name)) {
        BrisaSmallAlloc::DeAlloc(const_cast<char*>(name));
    }
    // Cleared whether or not the memory was freed. The parameter is a reference, so the record's
    // own pointer becomes null and a second release finds nothing to do.
    name = nullptr;
}

// t is not clamped: 0 gives a, and values outside 0 to 1 run past the two ends. With a = 2, b = 6
// and t = 0.25 the result is 3.
float Lerp1(float a, float b, float t) { return a + (b - a) * t; }

// Leaves out.w as it was, so a caller that needs the fourth part has to blend it separately.
void LerpXYZ(cVector& out, const cVector& a, const cVector& b, float t) {
    out.x = Lerp1(a.x, b.x, t);
    out.y = Lerp1(a.y, b.y, t);
    out.z = Lerp1(a.z, b.z, t);
}

// Channel 0 is the least significant byte. For 0x11223344, channel 0 is 0x44 and channel 3 is
// 0x11.
u32 Byte(cColour8 colour, u32 channel) { return (colour.m_RGBA >> (8 * channel)) & 0xFFu; }

}  // namespace

namespace BrisaParticleRecords {
// Only the pointer is kept. Changing it while records are still alive would hand them to a
// different allocator when they are freed.
void SetAllocator(Zeph::Allocator::ITaggedAllocator* allocator) { gpParticleAllocator = allocator; }
Zeph::Allocator::ITaggedAllocator* GetAllocator() { return gpParticleAllocator; }
}  // namespace BrisaParticleRecords

// [SECTION] File layouts

void BrisaDecodeSpans(const sBrisaRecordLayout& layout, const u8* file, void* native) {
    // Copies only the bytes that the spans name. Native fields outside them keep what they held
    // before, so the caller must have given them a value first.
    auto* out = static_cast<u8*>(native);
    for (u32 s = 0; s < layout.mSpanCount; ++s) {
        const sBrisaFileSpan& span = layout.mpSpans[s];
        const u8* from = file + span.mFileOffset;
        u8* to = out + span.mNativeOffset;
        // The offset moves by whole units, so mBytes must be a multiple of mUnit or the last step
        // would reach past the span. Within a span the native members must follow each other
        // exactly as in the file, because one offset serves both sides.
        for (u32 at = 0; at < span.mBytes; at += span.mUnit) {
            if (span.mUnit == 4) {
                // Building the value with shifts gives the right number on a host of either byte
                // order: bytes 00 00 01 02 become 258. The casts to u32 keep a high first byte
                // from being shifted into the sign bit of an int.
                const u32 v = (u32(from[at]) << 24) | (u32(from[at + 1]) << 16) | (u32(from[at + 2]) << 8) | from[at + 3];
                // memcpy is used because the target is a plain byte address, and writing through a
                // cast pointer could break the alignment and aliasing rules.
                std::memcpy(to + at, &v, 4);
            } else if (span.mUnit == 2) {
                const u16 v = static_cast<u16>((from[at] << 8) | from[at + 1]);
                std::memcpy(to + at, &v, 2);
            } else {
                to[at] = from[at];
            }
        }
    }
}

namespace BrisaLayouts {
namespace {

// Takes the native offset from the compiler, so a span follows its first member when the struct
// changes. The members after it are not checked, so inserting a field in the middle of a span
// shifts the rest. The offset is stored as u16 and must stay below 65536.
#define BRISA_SPAN(fileOffset, Record, member, bytes, unit) \
    sBrisaFileSpan { fileOffset, static_cast<u16>(offsetof(Record, member)), bytes, unit }

constexpr sBrisaFileSpan kDescriptorSpans[] = {BRISA_SPAN(0, cParticleDescriptor, mCycles, 56, 4)};
// File bytes 712 to 735 are left out on purpose of the copy: the first span ends at 712 and the
// next begins at 736. Native members that match this gap are not written by the decoder.
constexpr sBrisaFileSpan kBehaviourSpans[] = {
    BRISA_SPAN(0, cParticleBehaviour, mAccBase, 712, 4),
    BRISA_SPAN(736, cParticleBehaviour, mBVCompiled, 1172 - 736, 4),
};
// The span at 48 uses unit 1 because its ten members are single bytes, which must not be swapped.
// It ends at 58 and the next starts at 60, so two file bytes are skipped, as are 4 to 27 and 72 to
// 115.
constexpr sBrisaFileSpan kMaterialSpans[] = {
    BRISA_SPAN(0, cParticleMaterial, mID, 4, 4),
    BRISA_SPAN(28, cParticleMaterial, mFlags, 20, 4),
    BRISA_SPAN(48, cParticleMaterial, mXFrames, 10, 1),
    BRISA_SPAN(60, cParticleMaterial, mLayer, 12, 4),
    BRISA_SPAN(116, cParticleMaterial, mMeshPercentages, 44, 4),
};
constexpr sBrisaFileSpan kWaveSpans[] = {BRISA_SPAN(0, cParticleWaveForm, mID, 56, 4)};
constexpr sBrisaFileSpan kForceSpans[] = {BRISA_SPAN(0, cParticleForce, mVector, 32, 4)};
constexpr sBrisaFileSpan kGeomDescriptorSpans[] = {BRISA_SPAN(0, cBrisaGeomDescriptor, mPos, 912, 4)};
constexpr sBrisaFileSpan kLightBehaviourSpans[] = {BRISA_SPAN(0, cBrisaLightBehaviour, mDir, 108, 4)};
constexpr sBrisaFileSpan kLightDescriptorSpans[] = {
    BRISA_SPAN(0, cBrisaLightDescriptor, mDuration, 28, 4),
    BRISA_SPAN(48, cBrisaLightDescriptor, mBehaviourTemp, 108, 4),
};
constexpr sBrisaFileSpan kPostProDescriptorSpans[] = {BRISA_SPAN(0, cBrisaPostProDescriptor, mDuration, 36, 4)};

#undef BRISA_SPAN

// N is deduced from the array, so the span count cannot drift from the table. The layout keeps a
// pointer to the array, which is fine for these tables as they live for the whole program.
template <std::size_t N>
constexpr sBrisaRecordLayout Layout(u32 fileSize, u32 nativeSize, const sBrisaFileSpan (&spans)[N]) {
    return {fileSize, nativeSize, spans, static_cast<u32>(N)};
}

}  // namespace

const sBrisaRecordLayout kParticleDescriptor = Layout(cParticleDescriptor::kFileSize, sizeof(cParticleDescriptor), kDescriptorSpans);
const sBrisaRecordLayout kParticleBehaviour = Layout(cParticleBehaviour::kFileSize, sizeof(cParticleBehaviour), kBehaviourSpans);
const sBrisaRecordLayout kParticleMaterial = Layout(cParticleMaterial::kFileSize, sizeof(cParticleMaterial), kMaterialSpans);
const sBrisaRecordLayout kWaveForm = Layout(cParticleWaveForm::kFileSize, sizeof(cParticleWaveForm), kWaveSpans);
const sBrisaRecordLayout kForce = Layout(cParticleForce::kFileSize, sizeof(cParticleForce), kForceSpans);
const sBrisaRecordLayout kGeomDescriptor = Layout(cBrisaGeomDescriptor::kFileSize, sizeof(cBrisaGeomDescriptor), kGeomDescriptorSpans);
const sBrisaRecordLayout kLightDescriptor = Layout(cBrisaLightDescriptor::kFileSize, sizeof(cBrisaLightDescriptor), kLightDescriptorSpans);
const sBrisaRecordLayout kLightBehaviour = Layout(cBrisaLightBehaviour::kFileSize, sizeof(cBrisaLightBehaviour), kLightBehaviourSpans);
const sBrisaRecordLayout kPostProDescriptor = Layout(cBrisaPostProDescriptor::kFileSize, sizeof(cBrisaPostProDescriptor), kPostProDescriptorSpans);

}  // namespace BrisaLayouts

// [SECTION] Renderer registration of materials

void cParticleRenderMaterial::Register(cParticleMaterial* material) {
    // With no renderer this is a silent no-op, so a material built before the renderer is set has
    // to be built again to be registered.
    if (mpRenderer == nullptr || material == nullptr) {
        return;
    }
    if (material->mpTextureName != nullptr) {
        mpRenderer->TextureRegister(material, const_cast<char*>(material->mpTextureName));
    }
    // The second bound guards the name array, since mMeshCount is a stored field and could exceed
    // kMeshes if Build has not recomputed it. Slots with no name are passed over but keep their
    // index.
    for (u32 i = 0; i < material->mMeshCount && i < cParticleMaterial::kMeshes; ++i) {
        if (material->mpMeshNames[i] != nullptr) {
            mpRenderer->MeshRegister(material, const_cast<char*>(material->mpMeshNames[i]), i);
        }
    }
}

void cParticleRenderMaterial::UnRegister(cParticleMaterial* material) {
    if (mpRenderer == nullptr || material == nullptr) {
        return;
    }
    // Uses the same tests as Register, so the names and mMeshCount must still be as they were
    // then. Once the names are cleared, nothing would be unregistered.
    if (material->mpTextureName != nullptr) {
        mpRenderer->TextureUnRegister(material);
    }
    for (u32 i = 0; i < material->mMeshCount && i < cParticleMaterial::kMeshes; ++i) {
        if (material->mpMeshNames[i] != nullptr) {
            mpRenderer->MeshUnRegister(material, i);
        }
    }
}

// [SECTION] Behaviours

void cParticleBehaviour::Init() {
    // Wipes the pointers too, without freeing what they refer to, so this is for a fresh record
    // and not for resetting one that owns waveforms or sits in a list. The defaults below cover
    // authored fields; most derived ones wait for Build.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    mPivotPoint = cVector(0.5f, 0.5f, 0.5f, 0.0f);
    mSizeXYZBase = cVector(0.5f, 0.5f, 0.0f, 0.0f);
    mVelBase = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    for (u32 k = 0; k < 4; ++k) {
        mDivisors[k] = 1.0f;
        mColour[k] = cColour8(0xFFFFFFFFu);
        mColourStepRGBA[k] = cColour8(0xFFFFFFFFu);
    }
    mRGBA0 = mRGBA1 = cColour8(0xFFFFFFFFu);
    mCellSize = 1.0f;
    mLifeBase = 1.0f;
    mSizeBase = 1.0f;
    mScale = 1.0f;
    mEmissionRateBase = 7.0f;
    mTimeScale = 1.0f;
    mEmitterVelWeight = 1.0f;
    mEndOnAlphaFade = 1.0f;
    mEndOnEndAngle = 1.0f;
}

void cParticleBehaviour::BuildColourSteps() {
    // Packs the enabled steps to the front, keeping their order. With flags for steps 0 and 2,
    // entries 0 and 1 come from mColour[0] and mColour[2] and mColourSteps is 2. Entries past the
    // count keep old values, so readers must stop at mColourSteps.
    mColourSteps = 0;
    for (u32 k = 0; k < 4; ++k) {
        if ((mFlags & (PARTICLE_BEH_DO_COLOURSTEP0 << k)) != 0) {
            mColourStepRGBA[mColourSteps] = mColour[k];
            mRGBATime[mColourSteps] = mColourTime[k];
            ++mColourSteps;
        }
    }
}

void cParticleBehaviour::BuildRadius() {
    const bool xyz = (mFlags & PARTICLE_BEH_DO_SIZEXYZ) != 0;
    // Without the SIZEXYZ flag, x alone is the size and y and z are ignored. CompileBaseVariance
    // makes the same choice, and the two must agree.
    auto size = [xyz](const cVector& v) { return xyz ? std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) : v.x; };
    // The longest life is used, so that the radius covers particles that travel for the whole of
    // it.
    const float duration = mLifeBase + mLifeVariance;
    cParticleRadiusBuilder position;
    position.Build(mPosBase, mPosVariance, mVelBase, mVelVariance, mAccBase, mAccVariance, duration);
    cParticleRadiusBuilder sizes;
    sizes.Build(size(mSizeXYZBase), size(mSizeXYZVariance), size(mSizeXYZVelBase), size(mSizeXYZVelVariance),
                size(mSizeXYZAccBase), size(mSizeXYZAccVariance), duration);
    // Widens the lowest and highest corners of the travelled box by the size range, then takes the
    // longer distance from the origin. If lo is (-3, 0, -4) and hi is (1, 2, 2), the lengths are 5
    // and 3, and with mScale 2 the radius is 10.
    const cVector lo(position.mVecMin.x + sizes.mMin, position.mVecMin.y + sizes.mMin, position.mVecMin.z + sizes.mMin);
    const cVector hi(position.mVecMax.x + sizes.mMax, position.mVecMax.y + sizes.mMax, position.mVecMax.z + sizes.mMax);
    const float loLength = std::sqrt(lo.x * lo.x + lo.y * lo.y + lo.z * lo.z);
    const float hiLength = std::sqrt(hi.x * hi.x + hi.y * hi.y + hi.z * hi.z);
    mRadius = mScale * (hiLength > loLength ? hiLength : loLength);
}

void cParticleBehaviour::CompileBaseVariance() {
    // Writes base and variance pairs into one packed array whose layout depends on the flags. The
    // array has no tags, so a reader has to walk the same flags in the same order. With no
    // optional part there are 13 pairs: 1 for life, 9 for motion and 3 for size. The longest case
    // is 41, and aData must have room for it.
    u32 n = 0;
    auto add = [&](float base, float variance) {
        mBVCompiled.aData[n][0] = base;
        mBVCompiled.aData[n][1] = variance;
        ++n;
    };
    auto add3 = [&](const cVector& base, const cVector& variance) {
        add(base.x, variance.x);
        add(base.y, variance.y);
        add(base.z, variance.z);
    };
    add(mLifeBase, mLifeVariance);
    add3(mPosBase, mPosVariance);
    add3(mVelBase, mVelVariance);
    add3(mAccBase, mAccVariance);
    // These three pairs are constants, not fields, but they take up slots and so shift everything
    // after them.
    if ((mFlags & PARTICLE_BEH_DO_RADIAL) != 0) {
        for (int k = 0; k < 3; ++k) {
            add(-1.0f, 2.0f);
        }
    }
    if ((mFlags & PARTICLE_BEH_DO_OFFSETROT) != 0) {
        add3(mOffsetRotXYZBase, mOffsetRotXYZVariance);
        add3(mOffsetRotXYZVelBase, mOffsetRotXYZVelVariance);
        add3(mOffsetRotXYZAccBase, mOffsetRotXYZAccVariance);
    }
    // ROTATE wins when both rotation flags are set: only the z parts are stored, 3 pairs instead
    // of 9.
    if ((mFlags & PARTICLE_BEH_DO_ROTATE) != 0) {
        add(mRotXYZBase.z, mRotXYZVariance.z);
        add(mRotXYZVelBase.z, mRotXYZVelVariance.z);
        add(mRotXYZAccBase.z, mRotXYZAccVariance.z);
    } else if ((mFlags & PARTICLE_BEH_DO_ROTXYZ) != 0) {
        add3(mRotXYZBase, mRotXYZVariance);
        add3(mRotXYZVelBase, mRotXYZVelVariance);
        add3(mRotXYZAccBase, mRotXYZAccVariance);
    }
    if ((mFlags & PARTICLE_BEH_DO_SIZEXYZ) != 0) {
        add3(mSizeXYZBase, mSizeXYZVariance);
        add3(mSizeXYZVelBase, mSizeXYZVelVariance);
        add3(mSizeXYZAccBase, mSizeXYZAccVariance);
    } else {
        add(mSizeXYZBase.x, mSizeXYZVariance.x);
        add(mSizeXYZVelBase.x, mSizeXYZVelVariance.x);
        add(mSizeXYZAccBase.x, mSizeXYZAccVariance.x);
    }
    if (mRGBAVarianceMode == RGBA_VARIANCE_LINEAR) {
        add(0.0f, 1.0f);
    }
    // Stored last, since n is only complete once every optional group has been handled.
    mBVCompiled.size = n;
}

void cParticleBehaviour::Build() {
    // mRGBADiff holds the least significant byte's difference in x and alpha's in w.
    float diff[4];
    // Splits the two colours into a signed difference, a per-channel minimum and the distance up
    // from it. For a channel with 200 in mRGBA0 and 50 in mRGBA1, diff is -150, base 50 and var
    // 150. Each result fits in a byte, so the shifted channels cannot run into each other.
    u32 base = 0;
    u32 var = 0;
    for (u32 c = 0; c < 4; ++c) {
        const u32 b0 = Byte(mRGBA0, c);
        const u32 b1 = Byte(mRGBA1, c);
        // Both bytes become signed before the subtraction; in u32 a falling channel would wrap to
        // a huge number.
        diff[c] = static_cast<float>(static_cast<s32>(b1) - static_cast<s32>(b0));
        base |= (b0 < b1 ? b0 : b1) << (8 * c);
        var |= (b0 < b1 ? b1 - b0 : b0 - b1) << (8 * c);
    }
    mRGBADiff = cVector(diff[0], diff[1], diff[2], diff[3]);
    mRGBABase = cColour8(base);
    mRGBAVar = cColour8(var);
    // Must run before the divisor loop below, which reads the packed steps and their count.
    BuildColourSteps();
    BuildRadius();
    mZero = 0.0f;
    // A fade of zero would divide by zero, so 1 is stored in that case. The fade-out has the same
    // guard on m: 0.75 gives m = 0.25 and a factor of -4, while 1.0 gives m = 0 and falls back to
    // -1.
    mAlphaFadeInInv = mAlphaFadeIn != 0.0f ? 1.0f / mAlphaFadeIn : 1.0f;
    const float m = 1.0f - mAlphaFadeOut;
    mAlphaFadeOutPlusInvOneMinusAlphaFadeOut = mAlphaFadeOut + m;
    mNegInvOneMinusAlphaFadeOut = m != 0.0f ? -(1.0f / m) : -1.0f;
    for (float& divisor : mDivisors) {
        // Unused intervals get a tiny factor, so a time multiplied by one stays close to zero.
        // This also clears what an earlier Build with more steps left behind. The last entry keeps
        // this value, as four steps have only three intervals.
        divisor = 1.0e-30f;
    }
    for (u32 i = 0; i < mColourSteps && i < 4; ++i) {
        const cColour8 step = mColourStepRGBA[i];
        mColourStepsRGBAv[i] = cVector(float(Byte(step, 0)), float(Byte(step, 1)), float(Byte(step, 2)), float(Byte(step, 3)));
        if (i > 0) {
            // Entry i - 1 holds one over the time between two neighbouring steps: times 0.2 and
            // 0.7 give 2. Two steps at the same time would divide by zero and get 1 instead.
            const float span = mRGBATime[i] - mRGBATime[i - 1];
            mDivisors[i - 1] = span != 0.0f ? 1.0f / span : 1.0f;
        }
    }
    // Drag of 0.0005 or less counts as none and stores zeros, which keeps the reciprocals from
    // growing huge. A factor of 0.5 gives 2 and 4.
    if (mDragFactor > 0.0005f) {
        mOneOverDragFactor = 1.0f / mDragFactor;
        mOneOverDragFactor2 = 1.0f / (mDragFactor * mDragFactor);
    } else {
        mOneOverDragFactor = mOneOverDragFactor2 = 0.0f;
    }
    CompileBaseVariance();
}

void cParticleBehaviour::Lerp(const cParticleBehaviour* a, const cParticleBehaviour* b, float t) {
    // With either source missing, this record is left exactly as it was.
    if (a == nullptr || b == nullptr) {
        return;
    }
    // The authored vectors are listed as member pointers, so a new one is blended only after it
    // has been added here. The same holds for the float list below.
    cVector cParticleBehaviour::*const vectors[] = {
        &cParticleBehaviour::mAccBase, &cParticleBehaviour::mAccVariance, &cParticleBehaviour::mAxisBase,
        &cParticleBehaviour::mOffsetRotXYZBase, &cParticleBehaviour::mOffsetRotXYZVariance,
        &cParticleBehaviour::mOffsetRotXYZVelBase, &cParticleBehaviour::mOffsetRotXYZVelVariance,
        &cParticleBehaviour::mOffsetRotXYZAccBase, &cParticleBehaviour::mOffsetRotXYZAccVariance,
        &cParticleBehaviour::mPivotPoint, &cParticleBehaviour::mRotXYZBase, &cParticleBehaviour::mRotXYZVariance,
        &cParticleBehaviour::mRotXYZVelBase, &cParticleBehaviour::mRotXYZVelVariance, &cParticleBehaviour::mRotXYZAccBase,
        &cParticleBehaviour::mRotXYZAccVariance, &cParticleBehaviour::mPosBase, &cParticleBehaviour::mPosVariance,
        &cParticleBehaviour::mRingRadius, &cParticleBehaviour::mSizeXYZBase, &cParticleBehaviour::mSizeXYZVariance,
        &cParticleBehaviour::mSizeXYZVelBase, &cParticleBehaviour::mSizeXYZVelVariance, &cParticleBehaviour::mSizeXYZAccBase,
        &cParticleBehaviour::mSizeXYZAccVariance, &cParticleBehaviour::mVelBase, &cParticleBehaviour::mVelVariance,
    };
    for (auto member : vectors) {
        LerpXYZ(this->*member, a->*member, b->*member, t);
    }
    float cParticleBehaviour::*const floats[] = {
        &cParticleBehaviour::mEndOnAlphaFade, &cParticleBehaviour::mEndOnScale, &cParticleBehaviour::mEndOnStartAngle,
        &cParticleBehaviour::mEndOnEndAngle, &cParticleBehaviour::mAlphaFadeIn, &cParticleBehaviour::mAlphaFadeOut,
        &cParticleBehaviour::mCellSize, &cParticleBehaviour::mDragFactor, &cParticleBehaviour::mMass,
        &cParticleBehaviour::mSizeBase, &cParticleBehaviour::mSizeVariance, &cParticleBehaviour::mSizeVelBase,
        &cParticleBehaviour::mSizeVelVariance, &cParticleBehaviour::mSizeAccBase, &cParticleBehaviour::mSizeAccVariance,
        &cParticleBehaviour::mEmissionRateBase, &cParticleBehaviour::mEmissionRateVariance,
        &cParticleBehaviour::mEmitterVelWeight, &cParticleBehaviour::mParticleTintAmount, &cParticleBehaviour::mLifeBase,
        &cParticleBehaviour::mLifeVariance, &cParticleBehaviour::mScale, &cParticleBehaviour::mTimeScale,
        &cParticleBehaviour::mTimeScaleVariance,
    };
    for (auto member : floats) {
        this->*member = Lerp1(a->*member, b->*member, t);
    }
    for (u32 k = 0; k < 4; ++k) {
        mRGBATime[k] = Lerp1(a->mRGBATime[k], b->mRGBATime[k], t);
        mColour[k] = cColour8::Lerp(a->mColour[k], b->mColour[k], t);
        mColourTime[k] = Lerp1(a->mColourTime[k], b->mColourTime[k], t);
    }
    mRGBADiff = cVector(Lerp1(a->mRGBADiff.x, b->mRGBADiff.x, t), Lerp1(a->mRGBADiff.y, b->mRGBADiff.y, t),
                        Lerp1(a->mRGBADiff.z, b->mRGBADiff.z, t), Lerp1(a->mRGBADiff.w, b->mRGBADiff.w, t));
    mRGBA0 = cColour8::Lerp(a->mRGBA0, b->mRGBA0, t);
    mRGBA1 = cColour8::Lerp(a->mRGBA1, b->mRGBA1, t);
    mRGBAVar = cColour8::Lerp(a->mRGBAVar, b->mRGBAVar, t);
    // Flags, counts, modes and waveform pointers have no meaningful halfway value, so they are
    // taken whole from the nearer source. At exactly 0.5 that is b.
    const cParticleBehaviour* pick = t < 0.5f ? a : b;
    mRibbonParticleCount = pick->mRibbonParticleCount;
    mColourSteps = pick->mColourSteps;
    mEmissionCountClamp = pick->mEmissionCountClamp;
    mFlags = pick->mFlags;
    mRGBAVarianceMode = pick->mRGBAVarianceMode;
    mpWaveFormX = pick->mpWaveFormX;
    mpWaveFormY = pick->mpWaveFormY;
    mpWaveFormZ = pick->mpWaveFormZ;
    mpWaveFormAlpha = pick->mpWaveFormAlpha;
    mpWaveFormRGB = pick->mpWaveFormRGB;
    // Runs last because the derived fields depend on the blended inputs and on the flags just
    // picked.
    Build();
}

// Gives the address of the pointer, not the waveform, so that add and remove can both replace it.
// An unknown kind gives null, which both callers check.
cParticleWaveForm** cParticleBehaviour::WaveFormSlot(u32 kind) {
    switch (kind) {
        case WAVEFORM_ALPHA: return &mpWaveFormAlpha;
        case WAVEFORM_RGB: return &mpWaveFormRGB;
        case WAVEFORM_X: return &mpWaveFormX;
        case WAVEFORM_Y: return &mpWaveFormY;
        case WAVEFORM_Z: return &mpWaveFormZ;
        default: return nullptr;
    }
}

cParticleWaveForm* cParticleBehaviour::WaveFormAdd(u32 kind) {
    cParticleWaveForm** slot = WaveFormSlot(kind);
    if (slot == nullptr) {
        return nullptr;
    }
    // The old waveform is freed before the new one is requested. If the allocation then fails, the
    // slot ends up null and the old one is gone.
    WaveFormRemove(kind);
    auto* wave = static_cast<cParticleWaveForm*>(RecordAlloc(sizeof(cParticleWaveForm), "Brisa::WaveForm::", __LINE__));
    if (wave != nullptr) {
        wave->Init();
    }
    *slot = wave;
    return wave;
}

void cParticleBehaviour::WaveFormRemove(u32 kind) {
    if (cParticleWaveForm** slot = WaveFormSlot(kind)) {
        RecordFree(*slot);
        *slot = nullptr;
    }
}

// [SECTION] Materials

void cParticleMaterial::Init() {
    // Clears the name pointers without releasing them, so a material that already has names needs
    // DeInit first.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    mXFrames = 1;
    mYFrames = 1;
    mFlags = PARTICLE_MAT_ALPHA_TEST_ENABLE | PARTICLE_MAT_Z_TEST_ENABLE;
    mFPS = 15;
    mAlphaTestMode = 6;  // GREATER
    mBlendMode = 1;      // SRCALPHA
    mZTestMode = 2;      // GEQUAL
    mRibbonStretch = 1.0f;
    mDistortionFactor = 0.9f;
    for (float& interval : mMeshIntervals) {
        interval = 1.0f;
    }
}

void cParticleMaterial::DeInit() {
    ReleaseName(mpTextureName);
    ReleaseName(mpLayerGroupName);
    ReleaseName(mpNormalMapName);
    ReleaseName(mpMeshName);
    for (const char*& name : mpMeshNames) {
        ReleaseName(name);
    }
}

void cParticleMaterial::Build() {
    // Counts the set mesh flags, one bit for each mesh starting at PARTICLE_MAT_DO_MESH0.
    mMeshCount = (mFlags & PARTICLE_MAT_DO_MESH0) != 0 ? 1 : 0;
    for (u32 k = 1; k < kMeshes; ++k) {
        mMeshCount += (mFlags & (PARTICLE_MAT_DO_MESH0 << k)) != 0 ? 1 : 0;
    }
    // Turns the shares into a running total from 0 to 1. Percentages 30, 50 and 20 give intervals
    // 0.3, 0.8 and 1.0. Dividing by the real sum means that they need not add up to 100.
    if (mMeshCount >= 2) {
        float sum = 0.0f;
        for (u32 i = 0; i < mMeshCount; ++i) {
            sum += static_cast<float>(mMeshPercentages[i]);
        }
        // With all shares at zero this avoids 0 / 0; the intervals then all come out as 0.
        if (sum == 0.0f) {
            sum = 1.0f;
        }
        float running = 0.0f;
        for (u32 i = 0; i < mMeshCount; ++i) {
            running += static_cast<float>(mMeshPercentages[i]) / sum;
            mMeshIntervals[i] = running;
        }
    } else {
        mMeshIntervals[0] = 1.0f;
    }
    // Comes after the mesh count is known, because Register loops over it. Without a texture name
    // the meshes are not registered either.
    if (mpTextureName != nullptr) {
        cParticleRenderMaterial::mSingleton.Register(this);
    }
    // A 4 by 2 sheet gives 8 frames. If either side is zero the count becomes 1, so it is never
    // zero.
    const u32 frames = u32{mXFrames} * mYFrames;
    mFrameCount = frames != 0 ? static_cast<s32>(frames) : 1;
    // Blending between frames needs more than one, so the flag is dropped when the material is not
    // multiframe.
    if ((mFlags & PARTICLE_MAT_FLAG_MULTIFRAME) == 0) {
        mFlags &= ~PARTICLE_MAT_FLAG_INTERFRAMEBLEND;
    }
}

void cParticleMaterial::UnBuild() { cParticleRenderMaterial::mSingleton.UnRegister(this); }

// [SECTION] Descriptors

void cParticleDescriptor::Init() {
    // Drops the list and parent links without freeing anything, so it is meant for a newly
    // allocated descriptor.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    mEmitterLifeBase = 1.0f;
    mEmitterLifeInfiniteFlag = 1;
    mRepeatTime = 1.0f;
}

void cParticleDescriptor::Build() {
    const bool ribbon = mShape == PARTICLE_SHAPE_RIBBON_QUAD || mShape == PARTICLE_SHAPE_RIBBON_TILT ||
                        mShape == PARTICLE_SHAPE_RIBBON_AXIS;
    // The flag is set or cleared on each Build, so a descriptor whose shape has changed does not
    // keep the old one. The mesh flag below works the same way.
    mFlags = ribbon ? mFlags | PARTICLE_DES_RIBBON : mFlags & ~PARTICLE_DES_RIBBON;
    // The material goes first: its Build computes mMeshCount, which the mesh test below reads.
    if (mpMaterial != nullptr) {
        mpMaterial->Build();
    }
    const bool mesh = mpMaterial != nullptr && mpMaterial->mMeshCount != 0 &&
                      (mShape == PARTICLE_SHAPE_MESH || mShape == PARTICLE_SHAPE_MESH_SPRITES);
    mFlags = mesh ? mFlags | PARTICLE_DES_MESH : mFlags & ~PARTICLE_DES_MESH;
    for (cParticleBehaviour* behaviour = mpBehaviours; behaviour != nullptr; behaviour = behaviour->mpNext) {
        behaviour->Build();
    }
    for (cParticleDescriptor* child = mpChild; child != nullptr; child = child->mpNext) {
        child->Build();
    }
}

void cParticleDescriptor::UnBuild() {
    if (mpMaterial != nullptr) {
        mpMaterial->UnBuild();
    }
    // Every child, as Build visits them: a sibling's material stays registered otherwise.
    for (cParticleDescriptor* child = mpChild; child != nullptr; child = child->mpNext) {
        child->UnBuild();
    }
}

float cParticleDescriptor::GetParticleDurationMax() const {
    float longest = 0.0f;
    for (const cParticleBehaviour* behaviour = mpBehaviours; behaviour != nullptr; behaviour = behaviour->mpNext) {
        const float life = behaviour->GetDurationMax();
        longest = life > longest ? life : longest;
    }
    if (mpChild != nullptr) {
        const float child = mpChild->GetParticleDurationMax();
        // A negative length from the child is passed up as it is instead of being added, so it is
        // not hidden in a sum.
        longest = child < 0.0f ? child : longest + child;
    }
    return longest;
}

float cParticleDescriptor::GetDurationMax() const {
    float longest = 0.0f;
    for (const cParticleBehaviour* behaviour = mpBehaviours; behaviour != nullptr; behaviour = behaviour->mpNext) {
        const float life = behaviour->GetDurationMax();
        longest = life > longest ? life : longest;
    }
    // The worst case for one run: longest particle, pause and emitter life, each with its
    // variance. With 2, 0.5 + 0.25 and 1 + 0.25 the sum is 4, and a child of 3 makes it 7.
    float duration = longest + mPauseTime + mPauseTimeVariance + mEmitterLifeBase + mEmitterLifeVariance;
    if (mpChild != nullptr) {
        const float child = mpChild->GetDurationMax();
        duration = child < 0.0f ? child : duration + child;
    }
    // -1 marks an endless emitter. It overrides the sum here, and the test on child above carries
    // it up through the parents.
    return mEmitterLifeInfiniteFlag != 0 ? -1.0f : duration;
}

cParticleBehaviour* cParticleDescriptor::BehaviourAdd() {
    // The scratch behaviour is made only when a second one is about to be added, since a single
    // key has nothing to blend with. It counts in the global total but not in mBehaviourCount. If
    // its allocation fails, the add still goes on and a later one tries again.
    if (mpBehaviours != nullptr && mpBehaviourTemp == nullptr) {
        mpBehaviourTemp = static_cast<cParticleBehaviour*>(RecordAlloc(sizeof(cParticleBehaviour), "Brisa::BehaviourTemp::", __LINE__));
        if (mpBehaviourTemp != nullptr) {
            mpBehaviourTemp->Init();
            mpBehaviourTemp->Build();
            ++gParticleDescriptorBehCount;
        }
    }
    auto* behaviour = static_cast<cParticleBehaviour*>(RecordAlloc(sizeof(cParticleBehaviour), "Brisa::Behaviour::", __LINE__));
    if (behaviour == nullptr) {
        // Only what was appended is counted: the blend walks mBehaviourCount keys of the list.
        return nullptr;
    }
    behaviour->Init();
    // Appends at the tail, so the list keeps the order in which behaviours were added. Following
    // the address of each link makes the empty list the same case as a full one.
    cParticleBehaviour** last = &mpBehaviours;
    while (*last != nullptr) {
        last = &(*last)->mpNext;
    }
    *last = behaviour;
    if (mpBehaviour == nullptr) {
        mpBehaviour = behaviour;
    }
    ++gParticleDescriptorBehCount;
    ++mBehaviourCount;
    return behaviour;
}

void cParticleDescriptor::BehaviourRemove(cParticleBehaviour* behaviour) {
    if (behaviour == nullptr) {
        return;
    }
    cParticleBehaviour** link = &mpBehaviours;
    while (*link != nullptr && *link != behaviour) {
        link = &(*link)->mpNext;
    }
    // A behaviour that is not in this list is left alone and not freed.
    if (*link == nullptr) {
        return;
    }
    *link = behaviour->mpNext;
    // The waveforms belong to the behaviour and have to go before its record, which holds the only
    // pointers used to free them. The loop relies on the kinds lying between WAVEFORM_ALPHA and
    // WAVEFORM_Z.
    for (u32 kind = WAVEFORM_ALPHA; kind <= WAVEFORM_Z; ++kind) {
        behaviour->WaveFormRemove(kind);
    }
    if (mpBehaviour == behaviour) {
        // Falls back to the head of the list, or to null when the last behaviour has gone, so that
        // mpBehaviour does not point at freed memory.
        mpBehaviour = mpBehaviours;
    }
    RecordFree(behaviour);
    --mBehaviourCount;
}

cParticleDescriptor* cParticleDescriptor::DescriptorAdd() {
    auto* child = static_cast<cParticleDescriptor*>(RecordAlloc(sizeof(cParticleDescriptor), "Brisa::Descriptor::", __LINE__));
    if (child == nullptr) {
        return nullptr;
    }
    child->Init();
    child->mpParent = this;
    // New children go to the front, unlike behaviours, so the list runs from newest to oldest.
    child->mpNext = mpChild;
    mpChild = child;
    return child;
}

void cParticleDescriptor::DescriptorRemove(cParticleDescriptor* child) {
    if (child == nullptr) {
        return;
    }
    // DeInit unlinks the child through its own mpParent, so the record can be freed without
    // leaving a link to it. The caller's pointer is dead afterwards.
    child->DeInit();
    RecordFree(child);
}

cParticleMaterial* cParticleDescriptor::MaterialAdd() {
    // The material it replaces would be lost otherwise.
    MaterialRemove();
    mpMaterial = static_cast<cParticleMaterial*>(RecordAlloc(sizeof(cParticleMaterial), "Brisa::Material::", __LINE__));
    if (mpMaterial != nullptr) {
        mpMaterial->Init();
    }
    return mpMaterial;
}

void cParticleDescriptor::MaterialRemove() {
    if (mpMaterial == nullptr) {
        return;
    }
    // The order matters: UnBuild reads the names that DeInit clears, and both need the record that
    // is freed last.
    mpMaterial->UnBuild();
    mpMaterial->DeInit();
    RecordFree(mpMaterial);
    mpMaterial = nullptr;
}

void cParticleDescriptor::MaterialRemove(cParticleMaterial* material) {
    if (material == nullptr) {
        return;
    }
    // The descriptor's own material takes the other overload, which also clears mpMaterial so it
    // does not dangle.
    if (material == mpMaterial) {
        MaterialRemove();
        return;
    }
    material->DeInit();
    RecordFree(material);
}

void cParticleDescriptor::DeInit() {
    // Empties the descriptor but does not free its record; that is left to the caller. Children go
    // first, each clearing its own subtree before its record is freed.
    while (mpChild != nullptr) {
        cParticleDescriptor* child = mpChild;
        child->DeInit();  // unlinks it from this list
        if (mpChild == child) {
            mpChild = child->mpNext;
        }
        RecordFree(child);
    }
    auto dropBehaviour = [](cParticleBehaviour* behaviour) {
        for (u32 kind = WAVEFORM_ALPHA; kind <= WAVEFORM_Z; ++kind) {
            behaviour->WaveFormRemove(kind);
        }
        RecordFree(behaviour);
        --gParticleDescriptorBehCount;
    };
    while (mpBehaviours != nullptr) {
        cParticleBehaviour* behaviour = mpBehaviours;
        // The head moves on before the behaviour is freed, because mpNext lies inside that record.
        mpBehaviours = behaviour->mpNext;
        dropBehaviour(behaviour);
    }
    if (mpBehaviourTemp != nullptr) {
        dropBehaviour(mpBehaviourTemp);
        mpBehaviourTemp = nullptr;
    }
    mpBehaviour = nullptr;
    mBehaviourCount = 0;
    MaterialRemove();
    ReleaseName(mpName);
    if (mpParent != nullptr) {
        // Takes this descriptor out of its parent's child list. It has to happen before mpNext is
        // cleared, as the link that pointed here must now point to the next sibling.
        cParticleDescriptor** link = &mpParent->mpChild;
        while (*link != nullptr && *link != this) {
            link = &(*link)->mpNext;
        }
        if (*link == this) {
            *link = mpNext;
        }
        mpParent = nullptr;
    }
    mpNext = nullptr;
}

bool cParticleDescriptor::IsChildOf(const cParticleDescriptor* ancestor) const {
    if (ancestor == nullptr) {
        return false;
    }
    // Climbs the parent links, so a grandchild counts as well. It starts at mpParent, so a
    // descriptor is not a child of itself.
    for (const cParticleDescriptor* at = mpParent; at != nullptr; at = at->mpParent) {
        if (at == ancestor) {
            return true;
        }
    }
    return false;
}
