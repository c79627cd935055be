// The particle render driver: visibility by LOD distance, batches per bucket, lighting, fog, expiry of
// undrawn particles, clones at other instances' locators, and the camera-following cell.
#include <cmath>

#include "particle_fixture.h"

namespace {

using ParticleTest::Batch;
using ParticleTest::Particles;

class Driver : public Particles {
protected:
    cParticleRender& driver = cParticleRender::mSingleton;
    // A descriptor whose instance sits at `at`, with one particle born at 1000 ms.
    cParticleEmitter* OneParticle(cParticleDescriptor* d, const cVector& at, cBrisaBindings* b = nullptr) {
        b = b != nullptr ? b : Bindings();
        Place(b, at, 2900);
        Build(d);
        cParticleEmitter* e = cParticleEmitterManager::mSingleton.Register(d, b);
        cParticleLocatorManager::mSingleton.mTime = Ms(1000);
        e->Emit(e->mEmitterSeed, Ms(1000));
        return e;
    }
    static void Place(cBrisaBindings* b, const cVector& at, s32 ticks) {
        cMatrix m = ParticleTest::RecordingRender::Identity();
        m.wa = cVector(at.x, at.y, at.z, 1.0f);
        b->mpLocator->Update(m, cTime(ticks));
    }
};

TEST_F(Driver, VisibleWhileTheDistanceLessRadiusIsBelowTheLodDistance) {
    const struct {
        float x, radius;
        u32 group;
        bool visible;
    } cases[] = {
        {700.0f, 100.0f, 0, true},
        {1100.0f, 100.0f, 0, false},   // exactly 1000: equality fails
        {1099.0f, 100.0f, 0, true},
        {400.0f, 100.0f, 7, false},    // group 7: 300
        {400.0f, 100.0f, 9, false},    // groups past 7 read group 7
        {399.5f, 100.0f, 200, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render.IsVisible(cVector(c.x, 0.0f, 0.0f), c.radius, c.group, nullptr), c.visible) << c.x << " " << c.group;
    }
    EXPECT_FLOAT_EQ(driver.mLodDistances[3], 700.0f);

    // Update marks an emitter visible from its locator; a far one is not drawn.
    cParticleDescriptor* d = Descriptor();
    d->mFlags &= ~PARTICLE_DES_DO_SIMULATE_ALWAYS;
    cParticleEmitter* e = OneParticle(d, cVector(5000.0f, 0.0f, 0.0f));
    driver.Update(Ms(1100), 0);
    EXPECT_EQ(e->mFlags & cParticleEmitter::kFlagVisible, 0u);
    driver.Render(Ms(1100), 0);
    EXPECT_TRUE(render.batches.empty());
    Place(e->mpBindings, cVector(5.0f, 0.0f, 0.0f), 3200);
    driver.Update(Ms(1200), 0);  // sees the locator as bridged to the previous frame's time
    driver.Update(Ms(1300), 0);
    EXPECT_NE(e->mFlags & cParticleEmitter::kFlagVisible, 0u);
    driver.Render(Ms(1300), 0);
    ASSERT_EQ(render.batches.size(), 1u);
    EXPECT_FLOAT_EQ(render.batches[0].origins[0].x, 5.0f);
    // Another filter tag is neither stepped nor drawn.
    driver.Render(Ms(1300), 1);
    EXPECT_EQ(render.batches.size(), 1u);
}

TEST_F(Driver, LitParticlesTakeTheLightingValueAndFogFollowsTheMatrixDistance) {
    cParticleDescriptor* d = Descriptor();
    d->mFlags |= PARTICLE_DES_DO_LIGHTING;
    OneParticle(d, cVector(0.0f, 0.0f, 10.0f));
    driver.Render(Ms(1000), 0);
    ASSERT_EQ(render.batches.size(), 1u);
    EXPECT_EQ(render.batches[0].particles[0].mRGBA, 0x7F7F7F7Fu) << "the default value halves every byte";
    EXPECT_EQ(driver.mParticlesRenderedCount, 1u);

    cBrisaFog& fog = cBrisaFog::mSingleton;
    fog.mNearZ = 5.0f;
    fog.mFarZ = 261.0f;
    fog.mPlaneCount = 1;
    fog.SetPlaneRGBA(0, cColour8(10, 20, 30, 64).m_RGBA);
    fog.BuildTable();
    fog.Enable();
    render.light = 0xFFFFFFFFu;
    driver.Render(Ms(1000), 0);
    // (255 x 255) >> 8 = 254 lit, then half fogged towards (10, 20, 30) and half faded.
    EXPECT_EQ(render.batches[1].particles[0].mRGBA, cColour8(132, 137, 142, 127).m_RGBA);
    fog.Disable();
    driver.Render(Ms(1000), 0);
    EXPECT_EQ(render.batches[2].particles[0].mRGBA, 0xFEFEFEFEu);
}

TEST_F(Driver, UndrawnEmittersStillExpireParticlesAndFreeEmptyBuckets) {
    cParticleDescriptor* d = Descriptor();
    d->mFlags &= ~PARTICLE_DES_DO_SIMULATE_ALWAYS;
    d->mpBehaviours->mLifeBase = 2.0f;
    cParticleEmitter* e = OneParticle(d, cVector(5000.0f, 0.0f, 0.0f));
    driver.Render(cTime(3000 + 5999), 0);
    EXPECT_EQ(e->GetParticleCount(), 1u);
    driver.Render(cTime(3000 + 6000), 0);  // exactly its life: expired
    EXPECT_EQ(e->mpBucket, nullptr) << "the emptied bucket went back";
    EXPECT_EQ(cParticleBucketManager::Singleton.mpUsed, nullptr);
    EXPECT_TRUE(render.batches.empty());
}

TEST_F(Driver, ClonesDrawAtTheOtherInstancesLocators) {
    cParticleDescriptor* d = Descriptor();
    cParticleBehaviour& b = *d->mpBehaviours;
    b.mFlags |= PARTICLE_BEH_DO_CLONE;
    b.mCloneScaleInTime = 1.0f;
    b.mPosBase = cVector(2.0f, 0.0f, 0.0f);
    b.mLifeBase = 100.0f;
    cBrisaBindings* own = Bindings();
    cBrisaBindings* clone = Bindings();
    own->mpNext = clone;
    Place(clone, cVector(0.0f, 50.0f, 0.0f), 2900);
    OneParticle(d, cVector(0.0f, 0.0f, 0.0f), own);
    auto frame = [&](s32 ms) {
        render.batches.clear();
        driver.Render(Ms(ms), 0);
        return render.batches.size();
    };
    // Never switched on: only the own batch.
    EXPECT_EQ(frame(1000), 1u);
    // On for 0.5 s of a 1 s scale-in: half size, positions halved.
    TriggerOn(clone, 3 * 1000);
    ASSERT_EQ(frame(1500), 2u);
    const Batch& half = render.batches[1];
    EXPECT_FLOAT_EQ(half.origins[0].y, 50.0f);
    EXPECT_FLOAT_EQ(half.particles[0].mPos.x, 1.0f);
    EXPECT_FLOAT_EQ(half.particles[0].mSizeX, render.batches[0].particles[0].mSizeX * 0.5f);
    EXPECT_EQ(half.emitNumber, render.batches[0].emitNumber);
    EXPECT_EQ(driver.mParticlesRenderedCount, 1u) << "clone copies are not counted";
    // On longer than the scale-in: full size.
    ASSERT_EQ(frame(2500), 2u);
    EXPECT_FLOAT_EQ(render.batches[1].particles[0].mPos.x, 2.0f);
    // Off: fades out over the scale-in time from its latest switch-on, then is not drawn.
    TriggerOff(clone, 3 * 2500);
    ASSERT_EQ(frame(1750), 2u);
    EXPECT_EQ(render.batches[1].particles[0].mRGBA >> 24, static_cast<u32>(255 * 0.25f));
    EXPECT_EQ(frame(2100), 1u);
}

TEST_F(Driver, CellParticlesWrapAroundTheCameraAndFadeOutward) {
    // Cell 10 ahead of a camera at the origin looking along z: x and y in -10..10, z in 0..20.
    cParticleDescriptor* d = Descriptor();
    d->mFlags |= PARTICLE_DES_CELL_RENDER;
    d->mpBehaviours->mCellSize = 10.0f;
    d->mpBehaviours->mPosBase = cVector(33.0f, -12.0f, 10.0f);
    d->mpBehaviours->mLifeBase = 100.0f;
    cParticleEmitter* e = OneParticle(d, cVector(0.0f, 0.0f, 0.0f));
    driver.Render(Ms(1000), 0);
    ASSERT_EQ(render.batches.size(), 1u);
    const sParticle& p = render.batches[0].particles[0];
    EXPECT_FLOAT_EQ(p.mPos.x, -7.0f);  // 23 past the far side, less one width: 3 in from the near side
    EXPECT_FLOAT_EQ(p.mPos.y, 8.0f);
    EXPECT_FLOAT_EQ(p.mPos.z, 10.0f);
    EXPECT_FLOAT_EQ(p.mPos1.x, -7.0f) << "the previous position moves with it";
    EXPECT_FLOAT_EQ(p.mPos1.y, 8.0f);
    EXPECT_EQ(p.mRGBA >> 24, 0u) << "113 from the centre squared: past the cell";
    sParticle own;
    e->mpBucket->GetFirst(&own, Ms(1000));
    EXPECT_FLOAT_EQ(own.mPos.x, 33.0f) << "the simulation's particle is not moved";

    d->mpBehaviours->mPosBase = cVector(13.0f, 0.0f, 10.0f);
    render.batches.clear();
    driver.Render(Ms(1000), 0);
    // At 7 from the centre: (49 - 6.4^2) / (100 - 6.4^2) of the way out.
    EXPECT_EQ(render.batches[0].particles[0].mRGBA >> 24, 220u);
}

}  // namespace
