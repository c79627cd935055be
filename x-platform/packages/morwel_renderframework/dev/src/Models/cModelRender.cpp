#include "Models/cModelRender.h"

#include "Models/cModelInstanceManager.h"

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
