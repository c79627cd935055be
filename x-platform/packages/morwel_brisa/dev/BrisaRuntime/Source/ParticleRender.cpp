/*
 * Drives particle emitters through an update pass and a render pass, both limited to emitters
 * whose bindings carry the given filter tag. Update first marks live emitters visible or not, then
 * simulates and unregisters those that finish. Render uses that flag to draw an emitter or merely
 * age its particles, while cell emitters take their own path around the camera. Both drawing paths
 * gather one bucket at a time into a local array, adjust it there, and pass the batch on with a
 * running start index. The iterator and matrix arrays are static and shared, so a bucket must be
 * finished before the next is gathered.
 */
#include "ParticleRender.h"

#include <bit>
#include <cmath>

#include "BrisaFog.h"
#include "ParticleSystem.h"
#include "platform/os.h"

cParticleRender cParticleRender::mSingleton;

namespace {

float Length3(const cVector& a, const cVector& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    return d2 > 0.0f ? std::sqrt(d2) : 0.0f;
}

// Colour bytes scaled by another packed colour's bytes: min(255, (c x l) >> 8), alpha included.
u32 Light(u32 c, u32 l) {
    u32 out = 0;
    for (u32 k = 0; k < 32; k += 8) {
        // The shift divides by 256, not 255, so 255 x 255 = 65025 gives 254: even full white light
        // takes one step off a full channel.
        const u32 v = (((c >> k) & 0xFFu) * ((l >> k) & 0xFFu)) >> 8;
        out |= (v < 255 ? v : 255) << k;
    }
    return out;
}

bool OnTag(const cParticleEmitter* e, u32 filterTag) { return e->mpBindings != nullptr && e->mpBindings->mFilterTag == filterTag; }

// The slot a ribbon's batch starts numbering from; renderers draw a ribbon's points in order.
u32 FirstIndex(cParticleEmitter* e, cParticleBucket* bucket, u32& base) {
    if ((e->mpDescriptor->mFlags & PARTICLE_DES_RIBBON) == 0) {
        return 0;
    }
    // A ribbon bucket that has run empty moves the numbering on by a whole bucket, e.g.
    // mBucketsUsed 2 becomes 3 and base 3 * kSlots. Remembering the bucket keeps it from being
    // counted again on the next call while it is still empty.
    if (bucket->mActiveBits == 0 && bucket != e->mpPrevRemovedBucket) {
        ++e->mBucketsUsed;
        e->mpPrevRemovedBucket = bucket;
        base = e->mBucketsUsed * cParticleBucket::kSlots;
    }
    // The lowest set bit is the first occupied slot: bits 0b1000 give 3. Zero is handled apart
    // because countr_zero would return 32 for it.
    return bucket->mActiveBits != 0 ? static_cast<u32>(std::countr_zero(bucket->mActiveBits)) : 0u;
}

u32 Gather(cParticleBucket* bucket, sParticle* particles, const cTime& time) {
    u32 n = 0;
    // GetFirst takes the time and starts the walk; GetNext continues it, so no other bucket may be
    // walked in between. The kSlots bound keeps writes inside the callers' arrays.
    if (bucket->GetFirst(&particles[0], time) != 0) {
        n = 1;
        while (n < cParticleBucket::kSlots && bucket->GetNext(&particles[n]) != 0) {
            ++n;
        }
    }
    return n;
}

// Reads the last entry before the static mpsIteratorEnd, so it is valid only after a Gather that
// returned at least one particle and before the next one. With base 32 and a last entry of 5 the
// next base is 38.
u32 NextBase(u32 base) { return base + static_cast<u32>(*(cParticleBucket::mpsIteratorEnd - 1)) + 1; }

}  // namespace

bool iParticleRender::IsVisible(const cVector& position, float radius, u32 lodGroup, const cParticleLocator*) {
    const cMatrix camera = GetCameraMatrix();
    // Measures to the near side of the sphere: at distance 1040 with radius 50 the result is 990,
    // which passes a limit of 1000. Camera direction plays no part.
    return Length3(position, camera.wa) - radius < cParticleRender::mSingleton.LodDistance(lodGroup);
}

void cParticleRender::AppInit(Zeph::Allocator::ITaggedAllocator* allocator, iParticleRender* renderer) {
    mpAllocator = allocator;
    mpRenderer = renderer;
    cParticleRenderMaterial::mSingleton.mpRenderer = renderer;
    for (u32 i = 0; i < kLodGroups; ++i) {
        // Group 0 reaches 1000 units and each following group 100 less, so group 3 stops at 700.
        mLodDistances[i] = 1000.0f - 100.0f * static_cast<float>(i);
    }
    mBatchesTotal = 0;
    mParticlesTotal = 0;
    mUpdatePasses = 0;
    mRenderPasses = 0;
}

void cParticleRender::Update(const cTime& time, u32 filterTag) {
    cParticleStatsManager::mSingleton.StatStart(0);
    ++mUpdatePasses;
    cParticleEmitterManager& emitters = cParticleEmitterManager::mSingleton;
    for (cParticleEmitter* e = emitters.mpUsed; e != nullptr; e = e->mpNext) {
        const cParticleDescriptor* d = e->mpDescriptor;
        // Emitters skipped here keep whatever visible flag they already had.
        if ((e->mFlags & cParticleEmitter::kFlagLive) == 0 || !OnTag(e, filterTag) || d == nullptr) {
            continue;
        }
        const cParticleBehaviour* b = d->mpBehaviour;
        const float radius = b != nullptr ? b->mRadius : 0.0f;
        bool visible = true;
        // A cell emitter is wrapped around the camera, and clones sit at other locators that
        // EmitterRender tests one by one, so a single distance test on the emitter could wrongly
        // hide either.
        if ((d->mFlags & PARTICLE_DES_CELL_RENDER) != 0 || (b != nullptr && (b->mFlags & PARTICLE_BEH_DO_CLONE) != 0)) {
            visible = true;
        } else if (mpRenderer == nullptr) {
            visible = false;
        } else if ((e->mFlags & cParticleEmitter::kFlagSubEmitter) != 0) {
            // A sub-emitter is tested at its parent's base matrix rather than at the locator in
            // its bindings.
            visible = mpRenderer->IsVisible(e->mParentBaseMatrix.wa, radius, d->mLodGroup, nullptr);
        } else if (cParticleLocator* locator = e->mpBindings->mpLocator) {
            locator->BridgeUpdate(cParticleLocatorManager::mSingleton.mTime);
            visible = mpRenderer->IsVisible(locator->mMat.wa, radius, d->mLodGroup, locator);
        } else {
            visible = false;
        }
        e->mFlags = visible ? e->mFlags | cParticleEmitter::kFlagVisible : e->mFlags & ~cParticleEmitter::kFlagVisible;
    }
    // The visibility pass bridged locators to the manager's previous time. From here GetMat and
    // GetTime bridge to the new one, so this must come before the emitters are simulated.
    cParticleLocatorManager::mSingleton.mTime = time;
    for (cParticleEmitter* e = emitters.mpUsed; e != nullptr;) {
        // The link is read first because a zero result from Update takes the emitter out of this
        // list.
        cParticleEmitter* next = e->mpNext;
        if (OnTag(e, filterTag) && e->Update(time) == 0) {
            emitters.UnRegister(e);
        }
        e = next;
    }
    cParticleStatsManager::mSingleton.Update();
    cParticleStatsManager::mSingleton.StatStop(0);
}

void cParticleRender::Render(const cTime& time, u32 filterTag) {
    if (mpRenderer == nullptr) {
        return;
    }
    const cMatrix camera = mpRenderer->GetCameraMatrix();
    cParticleStatsManager::mSingleton.StatStart(1);
    ++mRenderPasses;
    cParticleLocatorManager::mSingleton.mTime = time;
    // Restarts with each render pass, whereas mParticlesTotal and mBatchesTotal keep running from
    // AppInit.
    mParticlesRenderedCount = 0;
    // EmitterCubeRender places its cube from these two, so they must be set before the emitter
    // loop.
    mCamPos = camera.wa;
    mCamDir = camera.za;
    for (cParticleEmitter* e = cParticleEmitterManager::mSingleton.mpUsed; e != nullptr;) {
        cParticleEmitter* next = e->mpNext;
        cParticleDescriptor* d = e->mpDescriptor;
        if (!OnTag(e, filterTag) || d == nullptr) {
            e = next;
            continue;
        }
        const OSTime started = OSGetTime();
        if ((d->mFlags & PARTICLE_DES_CELL_RENDER) != 0) {
            EmitterCubeRender(e, time);
        } else if ((e->mFlags & cParticleEmitter::kFlagVisible) != 0 || (d->mFlags & PARTICLE_DES_DO_SIMULATE_ALWAYS) != 0) {
            EmitterRender(e, time);
        } else if (const cParticleBehaviour* b = d->mpBehaviour) {
            // Not drawn: its particles still age out, and an emptied bucket goes back.
            const float life = b->mLifeBase + b->mLifeVariance;
            // The age limit is base plus variance for every particle, at 3000 ticks a second: 2 +
            // 0.5 s means 7500 ticks. The next bucket is read before Free can release the current
            // one.
            for (cParticleBucket* bucket = e->mpBucket; bucket != nullptr;) {
                cParticleBucket* following = bucket->mpEmitterNext;
                // Walks a copy of the mask, so clearing bits in the bucket does not disturb the
                // loop. Each step drops the lowest set bit: 0b1010 visits slot 1, then slot 3.
                for (u32 bits = bucket->mActiveBits; bits != 0; bits &= bits - 1) {
                    const u32 slot = static_cast<u32>(std::countr_zero(bits));
                    if (static_cast<float>((time - bucket->mpParticles[slot].mTime).mTicks) / 3000.0f >= life) {
                        bucket->mActiveBits &= ~(1u << slot);
                    }
                }
                if (bucket->mActiveBits == 0) {
                    cParticleBucketManager::Singleton.Free(bucket);
                }
                bucket = following;
            }
        }
        // This is assigned, not summed, so if emitters share a descriptor the last one processed
        // determines the value.
        d->mCycles = static_cast<u32>((OSGetTime() - started) * 12);
        e = next;
    }
    cParticleStatsManager::mSingleton.StatStop(1);
}

void cParticleRender::EmitterRender(cParticleEmitter* e, const cTime& time) {
    cParticleDescriptor* d = e->mpDescriptor;
    mpRenderer->RenderGroupBegin(0, e);
    // The group is already open, so each early exit has to close it to keep Begin and End paired.
    if (d->mpBehaviours == nullptr || d->mpBehaviour == nullptr) {
        mpRenderer->RenderGroupEnd(0, e);
        return;
    }
    if (e->mpBucket != nullptr) {
        e->Blend();
    }
    const cParticleBehaviour& b = *d->mpBehaviour;
    u32 base = e->mBucketsUsed * cParticleBucket::kSlots;
    sParticle particles[cParticleBucket::kSlots];
    sParticle scaled[cParticleBucket::kSlots];
    cMatrix** matrices = cParticleBucket::mapsMatrices;
    for (cParticleBucket* bucket = e->mpBucket; bucket != nullptr; bucket = bucket->mpEmitterNext) {
        const u32 n = Gather(bucket, particles, time);
        // Runs before the empty test on purpose: a ribbon bucket with no particles left must still
        // advance the numbering.
        const u32 first = FirstIndex(e, bucket, base);
        if (n == 0) {
            continue;
        }
        if ((d->mFlags & PARTICLE_DES_DO_LIGHTING) != 0) {
            cParticleLocator* locator = e->mpBindings->mpLocator;
            cMatrix where;
            where.BuildIdentity();
            if (locator != nullptr) {
                locator->BridgeUpdate(cParticleLocatorManager::mSingleton.mTime);
                where = locator->mMat;
            }
            const u32 light = mpRenderer->GetLightingValue(where);
            for (u32 i = 0; i < n; ++i) {
                particles[i].mRGBA = Light(particles[i].mRGBA, light);
            }
        }
        // Lighting and fog change the gathered copies before the clone loop, so clones inherit the
        // original's lit and fogged colours. Fog also has to read the matrices before clones
        // overwrite them.
        if (cBrisaFog::mSingleton.mEnabledFlag != 0) {
            FogApply(particles, matrices, n);
        }
        mpRenderer->Render(particles, matrices, n, first + base, e);
        mParticlesRenderedCount += n;
        mParticlesTotal += n;
        ++mBatchesTotal;
        if ((b.mFlags & PARTICLE_BEH_DO_CLONE) != 0) {
            // The first binding is the emitter itself, drawn above; the rest of the chain are
            // clones that redraw the same particles under their own locators.
            for (cBrisaBindings* clone = e->mpBindings->mpNext; clone != nullptr; clone = clone->mpNext) {
                cParticleLocator* locator = clone->mpLocator;
                const cParticleTrigger* trigger = clone->mpTrigger;
                if (locator == nullptr || trigger == nullptr) {
                    continue;
                }
                locator->BridgeUpdate(cParticleLocatorManager::mSingleton.mTime);
                if (!mpRenderer->IsVisible(locator->mMat.wa, b.mRadius, d->mLodGroup, nullptr)) {
                    continue;
                }
                const float scaleIn = b.mCloneScaleInTime;
                if (trigger->mFlag == 0 && trigger->mTime.mTicks / 3 == 0) {
                    continue;  // never switched on
                }
                enum { kFull, kScaleIn, kFadeOut } mode = kFull;
                float s = 1.0f;
                if (trigger->mFlag != 0) {
                    const float age = static_cast<float>((time - trigger->mTimeStart).mTicks) / 3000.0f;
                    // With a scale-in time of 2 s, an age of 0.5 s gives s = 0.25. A scale-in time
                    // of zero never passes this test, so the division is safe from zero and the
                    // clone is drawn at full size.
                    if (age >= 0.0f && age < scaleIn) {
                        mode = kScaleIn;
                        s = age / scaleIn;
                    }
                } else {
                    // With no scale time a switched-off clone vanishes at once, and the division
                    // below is never reached with zero.
                    if (scaleIn == 0.0f) {
                        continue;
                    }
                    // Counts down from the scale-in time: 2 s with 0.5 s elapsed leaves 1.5 and s
                    // = 0.75. Once rest drops below zero the clone is no longer drawn.
                    const float rest = scaleIn - static_cast<float>((time - trigger->mTime).mTicks) / 3000.0f;
                    if (!(rest >= 0.0f && rest < scaleIn)) {
                        continue;
                    }
                    mode = kFadeOut;
                    s = rest / scaleIn;
                }
                for (u32 i = 0; i < n; ++i) {
                    // Points at the locator's own matrix rather than a copy, so it must stay
                    // bridged to this time until Render returns.
                    matrices[i] = &locator->mMat;
                }
                const sParticle* batch = particles;
                if (mode != kFull) {
                    for (u32 i = 0; i < n; ++i) {
                        // Scaling works on a second array so that the next clone starts again from
                        // the unscaled particles.
                        scaled[i] = particles[i];
                        sParticle& p = scaled[i];
                        // Fading out shrinks particles in place and lowers alpha, e.g. 200 x 0.75
                        // = 150. Scaling in leaves alpha alone and also scales positions, so the
                        // effect grows out of the locator's origin.
                        if (mode == kFadeOut) {
                            const u32 alpha = static_cast<u32>(static_cast<float>(p.mRGBA >> 24) * s) & 0xFFu;
                            p.mRGBA = (p.mRGBA & 0x00FFFFFFu) | (alpha << 24);
                        } else {
                            p.mPos = cVector(p.mPos.x * s, p.mPos.y * s, p.mPos.z * s, 0.0f);
                            p.mPos1 = cVector(p.mPos1.x * s, p.mPos1.y * s, p.mPos1.z * s, 0.0f);
                        }
                        p.mSizeX *= s;
                        p.mSizeY *= s;
                        p.mSizeZ *= s;
                    }
                    batch = scaled;
                }
                mpRenderer->Render(const_cast<sParticle*>(batch), matrices, n, first + base, e);
                ++mBatchesTotal;
            }
        }
        base = NextBase(base);
    }
    mpRenderer->RenderGroupEnd(0, e);
}

void cParticleRender::FogApply(sParticle* particles, cMatrix** matrices, u32 count) {
    const cMatrix camera = mpRenderer->GetCameraMatrix();
    for (u32 i = 0; i < count; ++i) {
        // Distance is taken to the origin of each particle's matrix, not to the particle, so
        // particles sharing a matrix are fogged by the same distance.
        const float d = Length3(matrices[i]->wa, camera.wa);
        particles[i].mRGBA = cBrisaFog::mSingleton.GetFoggedRGBA(d, particles[i].mRGBA);
    }
}

void cParticleRender::EmitterCubeRender(cParticleEmitter* e, const cTime& time) {
    mpRenderer->RenderGroupBegin(0, e);
    const cParticleBehaviour* b = e->mpDescriptor->mpBehaviour;
    if (b == nullptr) {
        mpRenderer->RenderGroupEnd(0, e);
        return;
    }
    const float c = b->mCellSize;
    // The cube has half-side c and its centre lies c along the camera direction, which puts most
    // of it in front of the viewer.
    const float centre[3] = {mCamPos.x + c * mCamDir.x, mCamPos.y + c * mCamDir.y, mCamPos.z + c * mCamDir.z};
    const float width = 2.0f * c;
    const float inner2 = (0.64f * c) * (0.64f * c);
    const float k = 1.0f / (c * c - inner2);
    u32 base = e->mBucketsUsed * cParticleBucket::kSlots;
    sParticle particles[cParticleBucket::kSlots];
    // Keeps the remainder of an overshoot so that particles several cubes away still land inside.
    // A zero width would divide by zero and is passed through.
    auto reduce = [width](float v) { return width != 0.0f ? v - std::trunc(v / width) * width : v; };
    for (cParticleBucket* bucket = e->mpBucket; bucket != nullptr; bucket = bucket->mpEmitterNext) {
        const u32 n = Gather(bucket, particles, time);
        for (u32 i = 0; i < n; ++i) {
            float* pos = &particles[i].mPos.x;
            float* pos1 = &particles[i].mPos1.x;
            for (int axis = 0; axis < 3; ++axis) {
                const float lo = centre[axis] - c;
                const float hi = centre[axis] + c;
                float moved = pos[axis];
                // With centre 0 and c = 10, a position of 33 overshoots by 23, reduces to 3 and
                // lands at -7; -13 comes back in at 7.
                if (pos[axis] < lo) {
                    moved = hi - reduce(lo - pos[axis]);
                } else if (pos[axis] > hi) {
                    moved = lo + reduce(pos[axis] - hi);
                }
                // The second position moves by the same amount, so the offset between the two
                // survives the wrap.
                pos1[axis] += moved - pos[axis];
                pos[axis] = moved;
            }
        }
        const u32 first = FirstIndex(e, bucket, base);
        for (u32 i = 0; i < n; ++i) {
            const float* pos = &particles[i].mPos.x;
            const float d2 = (pos[0] - centre[0]) * (pos[0] - centre[0]) + (pos[1] - centre[1]) * (pos[1] - centre[1]) +
                             (pos[2] - centre[2]) * (pos[2] - centre[2]);
            // Fades by squared distance from 0.64c out to c, hiding the jump when a particle
            // wraps. For c = 10, d2 = 70.48 gives (70.48 - 40.96) / 59.04 = 0.5, so alpha 200
            // becomes 100.
            float f = (d2 - inner2) * k;
            f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
            // A zero cell size makes k infinite, and a particle exactly at the centre then yields
            // NaN, which slips through the clamp; it is treated as fully faded.
            if (!(f == f)) {
                f = 1.0f;
            }
            const u32 alpha = static_cast<u32>(static_cast<float>(particles[i].mRGBA >> 24) * (1.0f - f)) & 0xFFu;
            particles[i].mRGBA = (particles[i].mRGBA & 0x00FFFFFFu) | (alpha << 24);
        }
        if (n > 0) {
            mpRenderer->Render(particles, cParticleBucket::mapsMatrices, n, first + base, e);
            mParticlesRenderedCount += n;
            mParticlesTotal += n;
            ++mBatchesTotal;
            base = NextBase(base);
        }
    }
    mpRenderer->RenderGroupEnd(0, e);
}
