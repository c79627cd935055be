// Animated-material iteration: pass timing, texture-coordinate steps, colour waves, and the walk over an
// instance's controls, states and passes that yields one draw at a time. Allocation-free.
#include <algorithm>
#include <cmath>

#include "Gropers/Gropers.h"

namespace {

constexpr float kTicksPerSecond = 3000.0f;

// trunc(value) as an integer; values no integer holds (and NaN) give 0.
s64 Trunc(double value) {
    const double t = std::trunc(value);
    // 9.0e18 lies inside the s64 range, so the cast is defined; comparisons with NaN are false,
    // which sends NaN to 0.
    return (t > -9.0e18 && t < 9.0e18) ? static_cast<s64>(t) : 0;
}

float Seconds(const cTime& later, const cTime& earlier) { return static_cast<float>((later - earlier).mTicks) / kTicksPerSecond; }

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

float DriveValue(const cParticleWaveForm* wave, float time, cParticleRandomSeed& seed) {
    return wave != nullptr ? wave->Evaluate(time, seed) : time;
}

bool AnyPassActive(const cGroper* groper, float time, float weight) {
    for (u32 i = 0; i < groper->mPassCount; ++i) {
        float t = time;
        float w = weight;
        if (groper->mpPasses[i].BuildTime(t, w)) {
            return true;
        }
    }
    return false;
}

bool HasPasses(const cGroper* groper) { return groper != nullptr && groper->mPassCount != 0; }

}  // namespace

// [SECTION] Pass builders

bool cGroperPass::BuildTime(float& time, float& weight) const {
    // Turns the time since the state appeared into the pass's own time and gives its weight; false
    // means the pass is not drawn. A fade in progress replaces the incoming weight. With pause 1
    // and fade-in 2, time 2 becomes 1 and weighs 0.5.
    const float t = time - mPauseTime;
    if (t < mFadeInTime) {
        if (t > 0.0f && mFadeInTime != 0.0f) {
            time = t;
            weight = t / mFadeInTime;
        } else {
            time = 0.0f;
            weight = 0.0f;
        }
    } else {
        const float loop = mLoopTime + mPauseTime;
        // The fade-in test above uses the unwrapped time, so a looping pass fades in on its first
        // round alone. With loop 4 and pause 1, time 12 wraps to 2 and, less the pause, becomes 1.
        if ((mFlags & GROPER_PASS_LOOPING) != 0 && loop != 0.0f) {
            time = time - static_cast<float>(std::trunc(time / loop)) * loop;
        }
        time = std::max(time - mPauseTime, 0.0f);
        if ((mFlags & GROPER_PASS_INFINITE) == 0) {
            // The duration counts from the end of the fade-in. With fade-in 1, duration 3 and
            // fade-out 2, time 5 is 1 into the fade-out and weighs 0.5. A zero fade-out goes
            // straight to 0 without dividing.
            const float x = time - mFadeInTime;
            if (x > mDuration) {
                const float y = x - mDuration;
                weight = y < mFadeOutTime ? 1.0f - y / mFadeOutTime : 0.0f;
            }
        }
    }
    if (weight <= 0.0f) {
        // A pass that both loops and holds is drawn at time 0 with full weight instead of
        // vanishing.
        if ((mFlags & GROPER_PASS_LOOPING) != 0 && (mFlags & GROPER_PASS_HOLD) != 0) {
            weight = 1.0f;
            time = 0.0f;
            return true;
        }
        return false;
    }
    return true;
}

void cGroperUV::BuildRotate(float time, cMatrix& result, cParticleRandomSeed& seed) const {
    const float d = DriveValue(mpWaveForm, time, seed);
    const float turns = d * mSpeedU + mBaseU;
    // The effects' sine table: one period over 511 steps, a quarter turn 128 entries on.
    const float* table = cParticleWaveFormTable::mSingleton.mSinTable;
    // One unit of turns is a full turn; the mask wraps negative angles, so -0.25 gives -128 and
    // then entry 384.
    const s64 i = Trunc(512.0 * static_cast<double>(turns)) & 511;
    const float s = 2.0f * (table[i] - 0.5f);
    const float c = 2.0f * (table[(i + 128) & 511] - 0.5f);
    // The third row shifts the result so that the texture centre (0.5, 0.5) maps to itself and the
    // rotation turns about it.
    const cMatrix step(cVector(c, s, 0.0f, 0.0f), cVector(-s, c, 0.0f, 0.0f),
                       cVector(0.5f - 0.5f * c + 0.5f * s, 0.5f - 0.5f * s - 0.5f * c, 0.0f, 1.0f),
                       cVector(0.0f, 0.0f, 0.0f, 1.0f));
    result.Mul(result, step);
}

void cGroperUV::BuildScroll(float time, cMatrix& result, cParticleRandomSeed& seed) const {
    const float d = DriveValue(mpWaveForm, time, seed);
    double u = d * mSpeedU + mBaseU;
    double v = d * mSpeedV + mBaseV;
    // Zero switches the snapping off and keeps the division away. An offset of 0.7 with a quantum
    // of 0.25 becomes 0.5.
    if (mQuantiseU != 0.0f) {
        u = std::trunc(u / mQuantiseU) * mQuantiseU;
    }
    if (mQuantiseV != 0.0f) {
        v = std::trunc(v / mQuantiseV) * mQuantiseV;
    }
    // Dropping the whole part, sign kept, holds the offset between -1 and 1 however long the time
    // runs.
    u -= std::trunc(u);
    v -= std::trunc(v);
    cMatrix step = Identity();
    step.za = cVector(static_cast<float>(u), static_cast<float>(v), 1.0f, 0.0f);
    result.Mul(result, step);
}

void cGroperUV::BuildStretch(float time, cMatrix& result, cParticleRandomSeed& seed) const {
    // A wave value of 0.5 drives the stretch with 2, as the reciprocal is taken; plain time is
    // used as it is. The third row keeps the centre (0.5, 0.5) in place.
    const float d = mpWaveForm != nullptr ? 1.0f / mpWaveForm->Evaluate(time, seed) : time;
    const float su = d * mSpeedU + mBaseU;
    const float sv = d * mSpeedV + mBaseV;
    const cMatrix step(cVector(su, 0.0f, 0.0f, 0.0f), cVector(0.0f, sv, 0.0f, 0.0f),
                       cVector(0.5f - 0.5f * su, 0.5f - 0.5f * sv, 0.0f, 0.0f), cVector(0.0f, 0.0f, 0.0f, 1.0f));
    result.Mul(result, step);
}

bool cGroperPass::BuildUVs(float time, cMatrix& result, cParticleRandomSeed& seed, cMatrix& bound, bool& projected) {
    result.BuildIdentity();
    projected = false;
    if (mUVCount == 0 || mpUVs == nullptr) {
        return false;
    }
    // The steps multiply onto one matrix in array order, so swapping two can change the result.
    for (u32 j = 0; j < mUVCount; ++j) {
        cGroperUV& uv = mpUVs[j];
        switch (uv.mType) {
            case GROPER_UV_ROTATE:
                uv.BuildRotate(time, result, seed);
                break;
            case GROPER_UV_SCALE: {
                const float d = DriveValue(uv.mpWaveForm, time, seed);
                cMatrix step = Identity();
                step.xa.x = d * uv.mSpeedU + uv.mBaseU;
                step.ya.y = d * uv.mSpeedV + uv.mBaseV;
                result.Mul(result, step);
                break;
            }
            case GROPER_UV_SCROLL:
                uv.BuildScroll(time, result, seed);
                break;
            case GROPER_UV_STRETCH:
                uv.BuildStretch(time, result, seed);
                break;
            case GROPER_UV_TRANSFORM:
                // The bound matrix is stored in the step itself, so this call changes the groper's
                // data.
                uv.mMatrix = bound;
                result.Mul(result, uv.mMatrix);
                break;
            case GROPER_UV_PROJECTED:
                // Replaces what the earlier steps built; later steps still multiply onto it.
                result = bound;
                projected = true;
                break;
            default:
                break;
        }
    }
    return true;
}

bool cGroperPass::BuildRGBA(float time, u32& rgba, cParticleRandomSeed& seed) const {
    // Keeps the low eight bits, so a result past 255 wraps: 300.7 becomes 44.
    auto byte = [](double value) { return static_cast<u32>(Trunc(value)) & 0xFFu; };
    u32 colour = 0x80808080u;
    bool changed = false;
    if (mRGBGrope == GROPER_GROPE_CONST) {
        colour = mRGBA0;
        changed = true;
    } else if (mRGBGrope == GROPER_GROPE_WAVE) {
        colour = mRGBA0;
        if (const cParticleWaveForm* wave = mpWaveForms[GROPER_WAVE_RGB]; wave != nullptr) {
            const float w = wave->Evaluate(time, seed);
            // x goes into the lowest byte, y and z above it; the top byte stays that of mRGBA0
            // unless the alpha part below replaces it.
            colour = (mRGBA0 & 0xFF000000u) | byte(mRGBAVec0.x + w * mRGBAVar.x) | (byte(mRGBAVec0.y + w * mRGBAVar.y) << 8) |
                     (byte(mRGBAVec0.z + w * mRGBAVar.z) << 16);
        }
        changed = true;
    }
    if (mAlphaGrope == GROPER_GROPE_CONST) {
        colour = (colour & 0x00FFFFFFu) | (mRGBA0 & 0xFF000000u);
        changed = true;
    } else if (mAlphaGrope == GROPER_GROPE_WAVE) {
        u32 alpha = mRGBA0 >> 24;
        if (const cParticleWaveForm* wave = mpWaveForms[GROPER_WAVE_ALPHA]; wave != nullptr) {
            const float w = wave->Evaluate(time, seed);
            alpha = byte(w * mRGBAVar.w + static_cast<float>(mRGBA0 >> 24));
        }
        colour = (colour & 0x00FFFFFFu) | (alpha << 24);
        changed = true;
    }
    rgba = colour;
    return changed;
}

// [SECTION] Iterator

bool cGroperIterator::Init(u16 index, const cTime& renderTime) {
    *this = cGroperIterator();
    mMatUV.BuildIdentity();
    mCrossWeights[0] = 1.0f;
    mCrossWeights[1] = 0.0f;
    if (index < GROPERS::kMaterialCount) {
        const cGroperMaterial& slot = GROPERS::mMaterials[index];
        mMaterialHandle = slot.mBaseMaterialHandle;
        mBaseMaterialHandle = slot.mBaseMaterialHandle;
        mpIns = slot.mpGroperInstance;
        mPrePassMaterialHandle = slot.mPrePassMaterialHandle;
    }
    if (GROPERS::mDisabledFlag != 0) {
        return false;
    }
    bool result = false;
    if (mpIns != nullptr && GROPERS::mpRenderer != nullptr) {
        mRenderTime = renderTime;
        // Stops with mControlIndex on the first control that has something to draw; PassBuild goes
        // on from there.
        for (mControlIndex = 0; mControlIndex < mpIns->mpBindGroup->mBindingCount; ++mControlIndex) {
            if (ControlInit()) {
                result = true;
                break;
            }
        }
    }
    return result || mPrePassMaterialHandle != 0;
}

// Prepares one control: up to two gropers, the one for the current value and the one fading out,
// go side by side into mpGropers, mTimes, mCrossValues and mCrossWeights, and mCrossCount tells
// PassBuild how many to walk.
bool cGroperIterator::ControlInit() {
    if (mpIns == nullptr || mControlIndex >= mpIns->mpBindGroup->mBindingCount) {
        return false;
    }
    mCrossCount = 0;
    mCrossIndex = 0;
    mMaterialIndex = 0;
    mPassIndex = 0;
    cGroperControl& c = mpIns->mpControls[mControlIndex];
    const cGroperBinding& b = *c.mpBinding;
    const u32 n = b.mStateCount;
    const u32 v = GROPERS::mpRenderer->InstanceGetValue(c.mpInstanceHandle, mRenderTime);
    // A change time of 0 ticks also counts as a change, which covers a control not yet set. The
    // old change time is kept so that the state fading out goes on along its own time line.
    if (v != c.mValue || c.mValueChangeTime.mTicks == 0) {
        c.mValueOld = c.mValue;
        c.mValue = v;
        c.mValueOldTime = c.mValueChangeTime;
        // Carries an unfinished fade over to the new value. If a 1 s fade is cut at 0.3 s,
        // mBlendTime is 0.7, so the new change time lies 0.7 s back; switching back to the former
        // state then resumes at its weight of 1, with the other at 0.6.
        const s64 blend = Trunc(static_cast<double>(c.mBlendTime) * kTicksPerSecond);
        c.mValueChangeTime = mRenderTime - cTime(static_cast<s32>(std::clamp<s64>(blend, -0x7FFFFFFF, 0x7FFFFFFF)));
    } else {
        c.mBlendTime = 0.0f;
    }
    bool result = false;
    const float T = b.mCrossFadeTime;
    const bool crossFade = (b.mFlags & kGroperBindingCrossFade) != 0 && T != 0.0f;
    if (v < n) {
        cGroper* shown = b.mpStates[v].mpGroper;
        mpGropers[0] = shown;
        if (HasPasses(shown)) {
            mTimes[0] = Seconds(mRenderTime, c.mValueChangeTime);
            mCrossValues[0] = v;
            mCrossWeights[0] = 1.0f;
            if (AnyPassActive(shown, mTimes[0], 1.0f)) {
                mCrossCount = 1;
                result = true;
            }
        }
        if (crossFade && c.mValueOld < n && (mTimes[0] < T || mCrossCount == 0)) {
            c.mBlendTime = T - mTimes[0];
            const float e = Seconds(mRenderTime, c.mValueChangeTime);
            // The new state reaches full weight at half time, and the old one starts to fade only
            // then. For T of 1, 0.25 s gives 0.5 and 1, and 0.75 s gives 1 and 0.5.
            const float w = 2.0f * e / T;
            mCrossWeights[0] = std::min(w, 1.0f);
            // When the shown state has nothing to draw, the fading one takes slot 0 in its place.
            const u32 at = mCrossCount;
            mCrossWeights[at] = std::min(2.0f - w, 1.0f);
            cGroper* fading = b.mpStates[c.mValueOld].mpGroper;
            mpGropers[at] = fading;
            if (HasPasses(fading)) {
                mTimes[at] = Seconds(mRenderTime, c.mValueOldTime);
                mCrossValues[at] = c.mValueOld;
                if (AnyPassActive(fading, mTimes[at], mCrossWeights[at])) {
                    ++mCrossCount;
                    result = true;
                }
            }
        }
    } else if (crossFade && c.mValueOld < n && HasPasses(b.mpStates[c.mValueOld].mpGroper)) {
        // The value has no state of its own, so the old state fades out alone and in a straight
        // line over T: 0.75 after a quarter of it.
        const float e = Seconds(mRenderTime, c.mValueChangeTime);
        if (e < T) {
            mCrossWeights[0] = 1.0f - e / T;
            mTimes[0] = Seconds(mRenderTime, c.mValueOldTime);
            mCrossValues[0] = c.mValueOld;
            mpGropers[0] = b.mpStates[c.mValueOld].mpGroper;
            if (AnyPassActive(mpGropers[0], mTimes[0], mCrossWeights[0])) {
                mCrossCount = 1;
                result = true;
            }
        }
    }
    return result;
}

// Each call yields one draw until it returns false: the pre-pass material, then the base material,
// then the active passes control by control. Init must run first, as it sets the position this
// walk resumes from. mpPass stays null for the first two kinds.
bool cGroperIterator::PassBuild() {
    mFlags = 0;
    mpPass = nullptr;
    if (mPrePassDone == 0) {
        mPrePassDone = 1;
        if (mPrePassMaterialHandle != 0) {
            mMaterialHandle = mPrePassMaterialHandle;
            mFlags = kPrePass;
            return true;
        }
    }
    if (mpIns == nullptr) {
        if (mBaseYielded) {
            return false;
        }
        mBaseYielded = true;
        mMaterialHandle = mBaseMaterialHandle;
        return true;
    }
    if (mBaseMaterialDone == 0) {
        mBaseMaterialDone = 1;
        if ((mpIns->mpBindGroup->mFlags & GROPER_GROUP_BASEMATERIAL) != 0) {
            mMaterialHandle = mBaseMaterialHandle;
            return true;
        }
    }
    cGroperPass* pass = nullptr;
    float t = 0.0f;
    float w = 0.0f;
    // Moves from pass to pass, then to the next crossing groper, then to the next control;
    // ControlInit returning false ends the walk.
    for (;;) {
        cGroper* groper = mCrossIndex < mCrossCount ? mpGropers[mCrossIndex] : nullptr;
        if (groper != nullptr && mPassIndex < groper->mPassCount) {
            cGroperPass& candidate = groper->mpPasses[mPassIndex];
            t = mTimes[mCrossIndex];
            w = mCrossWeights[mCrossIndex];
            if ((candidate.mFlags & GROPER_PASS_DISABLED) != 0 || !candidate.BuildTime(t, w)) {
                // Skipped passes must count too, because mMaterialIndex is where a pass's handles
                // begin in the state's list. After passes with 2 and 1 textures the third begins
                // at 3.
                mMaterialIndex += candidate.mTextureCount;
                mInterFrameIndex = 0;
                ++mPassIndex;
                continue;
            }
            pass = &candidate;
            break;
        }
        ++mCrossIndex;
        mMaterialIndex = 0;
        mPassIndex = 0;
        if (mCrossIndex < mCrossCount) {
            continue;
        }
        ++mControlIndex;
        if (!ControlInit()) {
            return false;
        }
    }

    cGroperControl& control = mpIns->mpControls[mControlIndex];
    iGroper* renderer = GROPERS::mpRenderer;
    // Working on a copy makes each call start from the control's seed again, so the random
    // variation of a pass does not flicker from frame to frame.
    cParticleRandomSeed seed = control.mSeed;
    cMatrix bound;
    renderer->GetUVMatrix(control.mpUVMatrixHandle, bound);
    bool projected = false;
    if (pass->BuildUVs(t, mMatUV, seed, bound, projected)) {
        mFlags |= kUVMatrix | (projected ? kProjected : 0u);
    }
    if (pass->BuildRGBA(t, mRGBA, seed)) {
        mFlags |= kColour;
    }
    if ((pass->mFlags & GROPER_PASS_FOG) != 0 && renderer->FogBuild(mpIns->mpControls[0].mpLocatorHandle, mRGBA)) {
        mFlags |= kColour;
    }
    if ((pass->mMaterialSettings.mFlags & GROPER_MATERIAL_VERTEXMOD) != 0) {
        mFlags |= kVertexMod;
    }

    const u32 n = pass->mTextureCount;
    u32 frame = 0;
    if (n > 1) {
        const double p = static_cast<double>(t) * pass->mAnimSpeed;
        // Time 0.5 at speed 5 is frame position 2.5, so the following frame weighs 0.5; the
        // current one gets the remainder only when the pass asks for a cross.
        mWeights[1] = static_cast<float>(p - std::trunc(p));
        mWeights[0] = (pass->mFlags & GROPER_PASS_INTERFRAMECROSS) != 0 ? 1.0f - mWeights[1] : 1.0f;
        double q = 0.0;
        if ((pass->mFlags & GROPER_PASS_ANIM_PINGPONG) != 0 && n > 2) {
            // Runs forth and back over a period of 2n - 2. With 4 textures, position 4.5 folds to
            // 2.5, frame 2, and its blend partner is 1.5, frame 1.
            q = std::fmod(p, static_cast<double>(2 * n - 2));
            if (q >= n) {
                q = static_cast<double>(2 * n - 1) - q;
                if (mInterFrameIndex == 1) {
                    q -= 1.0;
                    if (q < 0.0) {
                        q = 1.0;
                    }
                    if (mWeights[1] == 0.0f) {
                        mWeights[1] = 1.0f;
                    }
                }
            } else if (mInterFrameIndex == 1) {
                q += 1.0;
                if (q >= n) {
                    q = n - 2;
                }
            }
        } else {
            q = std::fmod(p, static_cast<double>(n));
            if (mInterFrameIndex == 1) {
                q += 1.0;
                if (q >= n) {
                    q = 0.0;
                }
            }
        }
        // A negative or non-finite frame time would index before the pass's handles: hold frame 0.
        const s64 whole = Trunc(q);
        frame = whole > 0 ? static_cast<u32>(std::min<s64>(whole, n - 1)) : 0u;
    }

    // The base material stands in when the state has no handles. Otherwise the list is chosen by
    // state value and entered at the pass's start plus the frame.
    mMaterialHandle = mBaseMaterialHandle;
    if (n != 0 && control.mppMaterialHandles != nullptr) {
        if (const u32* handles = control.mppMaterialHandles[mCrossValues[mCrossIndex]]; handles != nullptr) {
            mMaterialHandle = handles[mMaterialIndex + frame];
        }
        if ((pass->mMaterialSettings.mFlags & GROPER_MATERIAL_BIND) != 0) {
            renderer->TextureBind(pass->mTextureHandles[frame], &pass->mMaterialSettings);
        }
    }
    if (pass->mAlphaTestGrope == GROPER_GROPE_WAVE && pass->mpWaveForms[GROPER_WAVE_ALPHATEST] != nullptr) {
        const float value = pass->mpWaveForms[GROPER_WAVE_ALPHATEST]->Evaluate(t);
        renderer->SetAlphaTestValue(mMaterialHandle, static_cast<u8>(Trunc(std::clamp(value, 0.0f, 255.0f))));
    }
    if (pass->mMipMapBiasGrope == GROPER_GROPE_WAVE && pass->mpWaveForms[GROPER_WAVE_MIPMAPBIAS] != nullptr) {
        renderer->SetMipMapBias(mMaterialHandle, pass->mpWaveForms[GROPER_WAVE_MIPMAPBIAS]->Evaluate(t));
    }
    mCullType = pass->mCullType;
    mSurface = pass->mMaterialSettings.mSurface;

    // A blended pass is yielded twice. The first call draws the current frame and leaves
    // mPassIndex alone, so the next call returns to the same pass, picks the following frame and
    // moves on.
    if (n > 1 && (pass->mFlags & GROPER_PASS_INTERFRAMEBLEND) != 0 && mInterFrameIndex == 0) {
        w *= mWeights[0];
        mInterFrameIndex = 1;
    } else {
        if (n > 1 && (pass->mFlags & GROPER_PASS_INTERFRAMEBLEND) != 0) {
            w *= mWeights[mInterFrameIndex];
        }
        mMaterialIndex += n;
        mInterFrameIndex = 0;
        ++mPassIndex;
    }
    // The weight is folded into alpha: 128 at weight 0.5 becomes 64. BuildRGBA writes mRGBA even
    // where it returns false, so there is a colour to scale here.
    if (w < 1.0f) {
        mFlags |= kColour;
        const u32 alpha = static_cast<u32>(Trunc(static_cast<double>(mRGBA >> 24) * std::max(w, 0.0f))) & 0xFFu;
        mRGBA = (mRGBA & 0x00FFFFFFu) | (alpha << 24);
    }
    mpPass = pass;
    return true;
}
