#pragma once
// The 2D primitives queued for the frame being recorded (Scene::Add2DPrimitive), in submission order.
// The queue starts empty with each frame number; it holds at most kMax2DPrimitives entries a frame.
#include "platform/types.h"

struct Scene2DPrimitive {
    s16 material;
    const u32* primitive;
    u32 flags;
};

constexpr u32 kMax2DPrimitives = 256;

// Entries queued for the current frame.
u32 Scene2DPrimitiveCount();
const Scene2DPrimitive* Scene2DPrimitiveAt(u32 index);
