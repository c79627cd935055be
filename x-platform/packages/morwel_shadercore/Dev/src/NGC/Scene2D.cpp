/*
 * Queues 2D primitives for the current frame in a fixed array. Each function first calls
 * SyncFrame, which empties the queue when Scene::GetID() has changed, so callers need no reset of
 * their own.
 */
#include "NGC/Scene2D.h"

#include "Common/PlatformTrace.h"
#include "NGC/Scene.h"

namespace {

Scene2DPrimitive gQueue[kMax2DPrimitives];
u32 gQueued = 0;
u32 gQueueFrame = 0xFFFFFFFFu;

void SyncFrame() {
    if (gQueueFrame != Scene::GetID()) {
        gQueueFrame = Scene::GetID();
        gQueued = 0;
    }
}

}  // namespace

void Scene::Add2DPrimitive(s16 material, const u32* primitive, u32 flags) {
    SyncFrame();
    if (primitive == nullptr) {
        return;
    }
    // A full queue keeps its 256 entries and drops the new one.
    if (gQueued == kMax2DPrimitives) {
        PlatformTrace("Scene::Add2DPrimitive - WARNING more than %u primitives in one frame\n", kMax2DPrimitives);
        return;
    }
    gQueue[gQueued++] = Scene2DPrimitive{material, primitive, flags};
}

u32 Scene2DPrimitiveCount() {
    SyncFrame();
    return gQueued;
}

const Scene2DPrimitive* Scene2DPrimitiveAt(u32 index) {
    SyncFrame();
    return index < gQueued ? &gQueue[index] : nullptr;
}
