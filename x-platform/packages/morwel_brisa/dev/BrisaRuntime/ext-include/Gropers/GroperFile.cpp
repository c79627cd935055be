// Decoding of "GPR" and "GBS" blocks into native records. Every offset is relative to the record that
// holds it, except a step's wave form (relative to its pass), the two names of a pass's material settings
// (relative to the pass) and a state's groper name (relative to its binding); 0 means none. Every offset,
// extent and string is checked against the block before it is read.
#include <bit>
#include <cstring>

#include "Common/ELFHASH.h"
#include "Common/PlatformTrace.h"
#include "Gropers/Gropers.h"

namespace {

// Big-endian reads and bounds checks over one block. U32, U16, U8 and F32 do not check their
// position, so a caller must first have shown with Fits, Record or the root size test that the
// bytes are there.
class BlockReader {
public:
    BlockReader(const void* data, u32 size, const char* who) : mpData(static_cast<const u8*>(data)), mSize(size), mpWho(who) {}

    // The subtraction cannot wrap because the first test comes before it. In a block of 100 bytes,
    // offset 96 with 8 bytes fails, as 8 exceeds the 4 left.
    bool Fits(u64 offset, u64 bytes) const { return offset <= mSize && bytes <= mSize - offset; }
    u32 U32(u64 at) const {
        // Joining single bytes works at any alignment and on any host byte order: 00 00 01 02
        // reads as 258.
        const u8* p = mpData + at;
        return (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | u32{p[3]};
    }
    u16 U16(u64 at) const { return static_cast<u16>((mpData[at] << 8) | mpData[at + 1]); }
    u8 U8(u64 at) const { return mpData[at]; }
    f32 F32(u64 at) const { return std::bit_cast<f32>(U32(at)); }

    // The record of `bytes` at base + the offset stored at `field`; `out` is that position (0 for none).
    bool Record(u64 base, u64 field, u64 bytes, u64& out, const char* what) {
        const u32 offset = U32(field);
        out = 0;
        // None counts as success, so a caller that needs the record must test out as well. A
        // record that is present never gives 0, since its offset is at least 1.
        if (offset == 0) {
            return true;
        }
        if (!Fits(base + offset, bytes)) {
            return Fail(what, "outside the block");
        }
        out = base + offset;
        return true;
    }
    // The NUL-terminated text at base + the offset stored at `field`; null for none.
    bool String(u64 base, u64 field, const char*& out, const char* what) {
        const u32 offset = U32(field);
        out = nullptr;
        if (offset == 0) {
            return true;
        }
        const u64 at = base + offset;
        // The search stops at the end of the block, so text without a terminator inside it is
        // refused. The result points into the block and is valid no longer than the block is.
        if (at >= mSize || std::memchr(mpData + at, 0, mSize - at) == nullptr) {
            return Fail(what, "string outside the block");
        }
        out = reinterpret_cast<const char*>(mpData + at);
        return true;
    }
    // Returning false lets a caller report and refuse in one expression.
    bool Fail(const char* what, const char* why) {
        PlatformTrace("%s - WARNING %s %s: block refused\n", mpWho, what, why);
        return false;
    }

private:
    const u8* mpData;
    u32 mSize;
    const char* mpWho;
};

// Null means either a count of 0 or a failed allocation, so callers that may pass 0 test the count
// too. The zero fill gives a half-decoded record null pointers and zero counts, which FreeGroper
// and FreeBindGroup rely on after a refusal.
template <typename T>
T* AllocZeroed(u64 count, const char* tag, s32 line) {
    if (count == 0) {
        return nullptr;
    }
    void* block = GROPERS::ArrayAlloc(static_cast<u32>(count * sizeof(T)), tag, line);
    if (block != nullptr) {
        std::memset(block, 0, static_cast<size_t>(count * sizeof(T)));
    }
    return static_cast<T*>(block);
}

// An absent wave form succeeds with null. A new record is stored in its owner at once, so a later
// failure in the same block still gets it freed.
bool DecodeWave(BlockReader& in, u64 base, u64 field, cParticleWaveForm*& out) {
    u64 at = 0;
    out = nullptr;
    if (!in.Record(base, field, kGroperWaveFormFileSize, at, "wave form")) {
        return false;
    }
    if (at == 0) {
        return true;
    }
    out = AllocZeroed<cParticleWaveForm>(1, "Groper::WaveForm::", __LINE__);
    if (out == nullptr) {
        return in.Fail("wave form", "without memory");
    }
    out->mID = in.U32(at);
    out->mType = in.U32(at + 4);
    // The order of this list is the order in the file: twelve floats from byte 8, with the last at
    // byte 52.
    float* const values[12] = {&out->mBase,         &out->mPhase,         &out->mFreq,
                               &out->mAmp,          &out->mClampMin,      &out->mClampMax,
                               &out->mBaseVariance, &out->mPhaseVariance, &out->mFreqVariance,
                               &out->mAmpVariance,  &out->mClampMinVariance, &out->mClampMaxVariance};
    for (u32 i = 0; i < 12; ++i) {
        *values[i] = in.F32(at + 8 + 4 * i);
    }
    return true;
}

// DecodeGroper has checked the extent of the whole pass array, so the fixed positions from p need
// no checks here; the offsets stored at them do. On failure the pass stays partly filled for
// FreeGroper to clear up.
bool DecodePass(BlockReader& in, u64 p, cGroperPass& pass) {
    for (u32 k = 0; k < 8; ++k) {
        if (!in.String(p, p + 32 + 4 * k, pass.mpTextureNames[k], "texture name")) {
            return false;
        }
    }
    pass.mFlags = in.U32(p + 96);
    pass.mBaseTextureFlags = in.U32(p + 100);
    f32* const times[6] = {&pass.mDuration, &pass.mFadeInTime, &pass.mFadeOutTime,
                           &pass.mLoopTime, &pass.mPauseTime,  &pass.mAnimSpeed};
    for (u32 i = 0; i < 6; ++i) {
        *times[i] = in.F32(p + 104 + 4 * i);
    }
    for (u32 w = 0; w < 4; ++w) {
        if (!DecodeWave(in, p, p + 128 + 4 * w, pass.mpWaveForms[w])) {
            return false;
        }
    }
    pass.mRGBA0 = in.U32(p + 148);
    pass.mRGBA1 = in.U32(p + 152);
    pass.mCullType = in.U8(p + 156);
    pass.mShaderType = in.U8(p + 157);
    pass.mTextureCount = in.U8(p + 158);
    pass.mRGBGrope = in.U8(p + 160);
    pass.mAlphaGrope = in.U8(p + 161);
    pass.mMipMapBiasGrope = in.U8(p + 162);
    pass.mAlphaTestGrope = in.U8(p + 163);
    // PassBuild picks a frame from 0 to this count less one and uses it as an index into the
    // pass's texture handles, so the count is limited while loading.
    if (pass.mTextureCount > kGroperMaxTextureCount) {
        return in.Fail("pass", "texture count above 8");
    }
    const u64 s = p + kGroperMaterialSettingsFileOffset;
    cGroperMaterialSettings& m = pass.mMaterialSettings;
    m.mFlags = in.U32(s);
    m.mLayer = static_cast<s32>(in.U32(s + 4));
    m.mMipMapBias = in.F32(s + 8);
    m.mSurface = in.U32(s + 12);
    m.mZBias = static_cast<s32>(in.U32(s + 16));
    if (!in.String(p, s + 20, m.mpRenderRegionName, "render region name") ||
        !in.String(p, s + 24, m.mpLayerGroupName, "layer group name")) {
        return false;
    }
    m.mBlendMode = in.U16(s + 28);
    m.mRegion = in.U16(s + 30);
    m.mBindWidth = in.U16(s + 32);
    m.mBindHeight = in.U16(s + 34);
    m.mTextureMode = in.U8(s + 36);
    m.mAlphaTestMode = in.U8(s + 37);
    m.mAlphaTestValue = in.U8(s + 38);
    m.mZTestMode = in.U8(s + 39);

    const u32 steps = in.U8(p + 159);
    u64 at = 0;
    if (!in.Record(p, p + 144, u64{steps} * kGroperUVFileSize, at, "step array")) {
        return false;
    }
    // Without this test a count with a zero offset would decode steps from the start of the block.
    if (steps != 0 && at == 0) {
        return in.Fail("step array", "missing");
    }
    pass.mpUVs = AllocZeroed<cGroperUV>(steps, "Groper::Steps::", __LINE__);
    if (steps != 0 && pass.mpUVs == nullptr) {
        return in.Fail("step array", "without memory");
    }
    // Set only once the array exists, because the freeing code walks mpUVs up to this count.
    pass.mUVCount = static_cast<u8>(steps);
    for (u32 j = 0; j < steps; ++j) {
        const u64 u = at + u64{j} * kGroperUVFileSize;
        cGroperUV& uv = pass.mpUVs[j];
        if (!DecodeWave(in, p, u, uv.mpWaveForm)) {
            return false;
        }
        // The matrix fills bytes 16 to 79 of the step, one row of four floats every 16 bytes; row
        // 2 starts at 48.
        cVector* rows[4] = {&uv.mMatrix.xa, &uv.mMatrix.ya, &uv.mMatrix.za, &uv.mMatrix.wa};
        for (u32 r = 0; r < 4; ++r) {
            const u64 row = u + 16 + 16 * r;
            *rows[r] = cVector(in.F32(row), in.F32(row + 4), in.F32(row + 8), in.F32(row + 12));
        }
        f32* const values[6] = {&uv.mBaseU, &uv.mBaseV, &uv.mSpeedU, &uv.mSpeedV, &uv.mQuantiseU, &uv.mQuantiseV};
        for (u32 i = 0; i < 6; ++i) {
            *values[i] = in.F32(u + 80 + 4 * i);
        }
        uv.mType = in.U32(u + 104);
    }
    // Comes last, when the fields read from the file are in place.
    pass.Build();
    return true;
}

bool DecodeBinding(BlockReader& in, u64 b, cGroperBinding& binding) {
    binding.mFlags = in.U32(b);
    binding.mCrossFadeTime = in.F32(b + 4);
    if (!in.String(b, b + 8, binding.mpVodezVarName, "variable name")) {
        return false;
    }
    // Taken from the file as it stands; the variable name is not hashed here.
    binding.mVodezVarHash = in.U32(b + 12);
    const u32 states = in.U32(b + 16);
    if (states > kGroperMaxStates) {
        return in.Fail("binding", "with more than 62 states");
    }
    u64 at = 0;
    if (!in.Record(b, b + 20, u64{states} * kGroperStateFileSize, at, "state array")) {
        return false;
    }
    if (states != 0 && at == 0) {
        return in.Fail("state array", "missing");
    }
    binding.mpStates = AllocZeroed<cGroperState>(states, "Groper::States::", __LINE__);
    if (states != 0 && binding.mpStates == nullptr) {
        return in.Fail("state array", "without memory");
    }
    binding.mStateCount = states;
    for (u32 j = 0; j < states; ++j) {
        const u64 s = at + u64{j} * kGroperStateFileSize;
        if (!in.String(b, s, binding.mpStates[j].mpGroperName, "groper name")) {
            return false;
        }
        binding.mpStates[j].mGroperHash = in.U32(s + 8);
    }
    return true;
}

}  // namespace

namespace GroperFile {

// The groper keeps pointers into data, so the block must outlive it. A refusal is traced, frees
// what was built so far and returns null.
cGroper* DecodeGroper(const void* data, u32 size) {
    BlockReader in(data, size, "GROPERS::GroperBinLoad");
    if (data == nullptr || size < kGroperFileSize) {
        in.Fail("groper", "shorter than its root record");
        return nullptr;
    }
    if (in.U32(0) != kGroperVersion) {
        in.Fail("groper", "of an unknown version");
        return nullptr;
    }
    cGroper* groper = AllocZeroed<cGroper>(1, "Groper::Root::", __LINE__);
    if (groper == nullptr) {
        in.Fail("groper", "without memory");
        return nullptr;
    }
    groper->mVersion = kGroperVersion;
    groper->mpBlock = data;
    const u32 passes = in.U32(12);
    u64 at = 0;
    // The chain stops at the first failure and the later steps test ok, so one refusal skips to
    // the clean-up below. The count is widened to 64 bits before multiplying, so a huge one fails
    // the extent check and does not wrap to a small size.
    bool ok = in.String(0, 4, groper->mpName, "groper name") &&
              in.Record(0, 16, u64{passes} * kGroperPassFileSize, at, "pass array");
    if (ok && passes != 0 && at == 0) {
        ok = in.Fail("pass array", "missing");
    }
    if (ok && passes != 0) {
        groper->mpPasses = AllocZeroed<cGroperPass>(passes, "Groper::Passes::", __LINE__);
        // Fail runs, and traces, only when the allocation gave null.
        ok = groper->mpPasses != nullptr || in.Fail("pass array", "without memory");
        if (ok) {
            groper->mPassCount = passes;
        }
    }
    // Counts the textures of the passes together: seven passes of 8 make 56 and are accepted,
    // while an eighth makes 64 and is refused.
    u32 textures = 0;
    for (u32 i = 0; ok && i < groper->mPassCount; ++i) {
        ok = DecodePass(in, at + u64{i} * kGroperPassFileSize, groper->mpPasses[i]);
        textures += groper->mpPasses[i].mTextureCount;
        if (ok && textures > kGroperMaxTextures) {
            ok = in.Fail("groper", "with more than 62 textures");
        }
    }
    if (!ok) {
        FreeGroper(groper);
        return nullptr;
    }
    groper->mNameHash = ELFHASH::BuildHash(groper->mpName, 0);
    return groper;
}

// Follows the pattern of DecodeGroper: root checks, allocation, then a chain on ok with one
// clean-up. The group likewise points into data, which must outlive it.
cGroperBindGroup* DecodeBindGroup(const void* data, u32 size) {
    BlockReader in(data, size, "GROPERS::BindGroupBinLoad");
    if (data == nullptr || size < kGroperBindGroupFileSize) {
        in.Fail("bind group", "shorter than its root record");
        return nullptr;
    }
    if (in.U32(0) != kGroperBindGroupVersion) {
        in.Fail("bind group", "of an unknown version");
        return nullptr;
    }
    if (in.U32(36) != 0) {
        // The field heads the run-time instance list: a file must not fill it.
        in.Fail("bind group", "with an instance list");
        return nullptr;
    }
    cGroperBindGroup* group = AllocZeroed<cGroperBindGroup>(1, "Groper::BindGroup::", __LINE__);
    if (group == nullptr) {
        in.Fail("bind group", "without memory");
        return nullptr;
    }
    group->mVersion = kGroperBindGroupVersion;
    group->mpBlock = data;
    group->mBaseTextureHash = in.U32(12);
    group->mVodezNodeHash = in.U32(16);
    group->mFlags = in.U32(20);
    const u32 bindings = in.U32(24);
    u64 at = 0;
    bool ok = in.String(0, 4, group->mpBaseTextureName, "base texture name") &&
              in.String(0, 8, group->mpVodezNodeName, "channel node name");
    if (ok && bindings > kGroperMaxBindings) {
        ok = in.Fail("bind group", "with more than 5 bindings");
    }
    ok = ok && in.Record(0, 32, u64{bindings} * kGroperBindingFileSize, at, "binding array");
    if (ok && bindings != 0 && at == 0) {
        ok = in.Fail("binding array", "missing");
    }
    if (ok && bindings != 0) {
        group->mpBindings = AllocZeroed<cGroperBinding>(bindings, "Groper::Bindings::", __LINE__);
        ok = group->mpBindings != nullptr || in.Fail("binding array", "without memory");
        if (ok) {
            group->mBindingCount = bindings;
        }
    }
    for (u32 i = 0; ok && i < group->mBindingCount; ++i) {
        ok = DecodeBinding(in, at + u64{i} * kGroperBindingFileSize, group->mpBindings[i]);
    }
    if (!ok) {
        FreeBindGroup(group);
        return nullptr;
    }
    // A name in the file overrides the stored hash; a group without the name keeps the hash read
    // above.
    if (group->mpBaseTextureName != nullptr) {
        group->mBaseTextureHash = ELFHASH::BuildHash(group->mpBaseTextureName, 0);
    }
    if (group->mpVodezNodeName != nullptr) {
        group->mVodezNodeHash = ELFHASH::BuildHash(group->mpVodezNodeName, 0);
    }
    return group;
}

// Also takes a groper whose decoding stopped halfway. Waves go first, then the steps that hold
// them, then the passes, then the root; mpBlock is not freed.
void FreeGroper(cGroper* groper) {
    if (groper == nullptr) {
        return;
    }
    for (u32 i = 0; i < groper->mPassCount; ++i) {
        cGroperPass& pass = groper->mpPasses[i];
        for (u32 w = 0; w < 4; ++w) {
            pass.WaveFormRemove(w);
        }
        for (u32 j = 0; j < pass.mUVCount; ++j) {
            pass.mpUVs[j].WaveFormRemove();
        }
        GROPERS::ArrayFree(pass.mpUVs, pass.mUVCount * static_cast<u32>(sizeof(cGroperUV)));
    }
    GROPERS::ArrayFree(groper->mpPasses, groper->mPassCount * static_cast<u32>(sizeof(cGroperPass)));
    GROPERS::ArrayFree(groper, sizeof(cGroper));
}

// The state arrays are reached through the bindings, so they are freed before them. mpBlock is
// left alone here too.
void FreeBindGroup(cGroperBindGroup* group) {
    if (group == nullptr) {
        return;
    }
    for (u32 i = 0; i < group->mBindingCount; ++i) {
        cGroperBinding& binding = group->mpBindings[i];
        GROPERS::ArrayFree(binding.mpStates, binding.mStateCount * static_cast<u32>(sizeof(cGroperState)));
    }
    GROPERS::ArrayFree(group->mpBindings, group->mBindingCount * static_cast<u32>(sizeof(cGroperBinding)));
    GROPERS::ArrayFree(group, sizeof(cGroperBindGroup));
}

}  // namespace GroperFile
