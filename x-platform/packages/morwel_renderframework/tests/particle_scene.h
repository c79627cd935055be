// A particle batch as the particle driver hands it to the shader-core renderer: one emitter with its
// descriptor, behaviour, material and bindings, a view whose world coordinates are the region's pixels
// (x right, y down), and the renderer brought up on the picture engines.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Brisa/cParticleRenderSC.h"
#include "BrisaRecords.h"
#include "LayerManager.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "ParticleSystem.h"
#include "Visibility/Visibility.h"
#include "cRenderFrameWork.h"
#include "picture_engines.h"
#include "testing/frame_harness.h"
#include "testing/frame_pictures.h"

namespace ParticleTest {

struct Batch {
    cParticleMaterial material{};
    cParticleBehaviour behaviour{};
    cParticleDescriptor descriptor{};
    cBrisaBindings bindings{};
    cParticleEmitter emitter{};
    std::vector<sParticle> particles;
    std::vector<cMatrix> matrices;
    std::vector<cMatrix*> matrixPointers;

    explicit Batch(u32 shape = PARTICLE_SHAPE_SPRITE) {
        descriptor.mShape = shape;
        descriptor.mpBehaviour = &behaviour;
        descriptor.mpMaterial = &material;
        behaviour.mPivotPoint = cVector(0.5f, 0.5f, 0.0f, 0.0f);
        material.mRibbonStretch = 1.0f;
        emitter.mpDescriptor = &descriptor;
        emitter.mpBindings = &bindings;
    }
    // A particle at `pos` of `size` x `size`, colour red in bits 0-7 .. alpha 24-31.
    sParticle& Add(const cVector& pos, float size, u32 rgba) {
        sParticle p{};
        p.mPos = cVector(pos.x, pos.y, pos.z, 1.0f);
        p.mPos1 = cVector(pos.x, pos.y, pos.z, 0.0f);
        p.mSizeX = p.mSizeY = p.mSizeZ = size;
        p.mRGBA = rgba;
        particles.push_back(p);
        return particles.back();
    }
    void Draw(u32 emitNumber = 0) {
        matrices.assign(particles.size(), cMatrix());
        matrixPointers.clear();
        for (cMatrix& m : matrices) {
            m.BuildIdentity();
            matrixPointers.push_back(&m);
        }
        gParticleRenderSC.Render(particles.data(), matrixPointers.data(), static_cast<u32>(particles.size()), emitNumber, &emitter);
    }
};

class Fixture : public ::testing::Test {
protected:
    explicit Fixture(bool pixels = false) : harness(pixels ? PictureTest::Pixels() : Testing::FrameHarness::Options{}) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PictureTest::StartEngines(harness));
        gParticleRenderSC = cParticleRenderSC{};
        gParticleRenderSC.Init();
        Testing::RegisterRgbaTexture("fx_white", 8, 8, [](u32, u32) { return 0xFFFFFFFFu; });
        Visibility::CVisibilityCull::mvisiblecells = Visibility::CellMask();
        Visibility::CVisibilityCull::mLevel = nullptr;
    }
    void TearDown() override {
        gParticleRenderSC.DeInit();
        gParticleRenderSC = cParticleRenderSC{};
        PictureTest::StopEngines();
    }

    // Starts the frame's view: pixels as world units, the camera 10 units in front of z = 0 looking down +z.
    void BeginView() {
        region = Testing::FrameHarness::FullScreenRegion();
        LayerManager::UpdateLayerMapping();
        const RenderRegion& r = RenderRegionManager::RenderRegionList[region];
        RenderRegionManager::SetOrthographicProjection(region, 1.0f, 1.0f, -1.0f, r.VirtualWidth / 2.0f, r.VirtualHeight / 2.0f, 0.0f);
        const cMatrix cull(cVector(2.0f / r.VirtualWidth, 0, 0, 0), cVector(0, 2.0f / r.VirtualHeight, 0, 0), cVector(0, 0, 1, 0),
                           cVector(-1, -1, 0, 1));
        RenderRegionManager::SetCulling_Params(region, cull, cull, cull, nullptr);
        view = sRenderView{};
        view.mCam.mView.BuildIdentity();
        view.mCam.mPos = cVector(0.0f, 0.0f, -10.0f, 1.0f);
        view.mCam.mFront.normal = cVector(0.0f, 0.0f, 1.0f, 0.0f);
        view.mCam.mFront.offset = 10.0f;
        view.mRenderMat.BuildIdentity();
        view.mRenderMatRef = Scene::Add_Matrix(view.mRenderMat);
        // Screen position of a world point: the point's own x and y.
        view.mViewProjMat = cMatrix(cVector(2.0f / r.VirtualWidth, 0, 0, 0), cVector(0, -2.0f / r.VirtualHeight, 0, 0),
                                    cVector(0, 0, 1, 0), cVector(-1, 1, 0, 1));
        gParticleRenderSC.mpView = &view;
        gParticleRenderSC.RenderGroupBegin(0, nullptr);
    }

    Testing::FrameHarness harness;
    sRenderView view;
    s32 region = -1;
};

}  // namespace ParticleTest
