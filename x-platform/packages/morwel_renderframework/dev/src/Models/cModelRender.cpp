#include "Models/cModelRender.h"

#include "Models/cModelInstanceManager.h"
#include "NGC/Scene.h"

// Models are queued for preparation only when model files are built, which nothing does yet: the
// preparing list stays empty, so an update has nothing to work through.
void cModelRender::Update() {}

bool cModelRender::IsPrepareComplete() { return true; }

namespace {

void Place(cModelInstance* instance, const cMatrix& world, const cMatrix& cameraSpace, bool lit) {
    if (instance == nullptr) {
        return;
    }
    instance->mDrawnWorld = world;
    instance->mDrawnCameraSpace = cameraSpace;
    instance->mDrawnLit = lit;
    ++instance->mDrawCount;
}

}  // namespace

void cModelRender::Render(cModelInstance* instance, const cMatrix& world, const cMatrix& cameraSpace) {
    Place(instance, world, cameraSpace, false);
}

void cModelRender::RenderLit(cModelInstance* instance, const cMatrix& world, const cMatrix& cameraSpace, const cCamera&) {
    Place(instance, world, cameraSpace, true);
}

void cModelRender::RenderSilhouette(const cMatrix& matrix, const cMatrix&, s16 material, u32 colour, u32, u32 flags) const {
    if (mpPrimitives == nullptr) {
        return;
    }
    Scene::PrimitiveParameters params;
    params.matref1 = Scene::Add_Matrix(matrix);
    if (params.matref1 == nullptr) {
        return;
    }
    params.flags = flags;
    params.prim = mpPrimitives;
    params.rgba = colour;
    Scene::AddPrimitive(material, params);
}
