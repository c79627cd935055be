#pragma once
// The shader core's frame builder, as far as the main loop drives it: one frame at a time between
// Begin and End, numbered by GetID. No graphics processor stands behind it yet, so a frame counts as
// shown as soon as End has queued it.
#include "platform/types.h"

enum eAntiAlias : s32 {
    ANTIALIAS_NONE = 0,
    ANTIALIAS_MSAA_2X = 2,
    ANTIALIAS_MSAA_4X = 4,
};

class Scene {
public:
    // False when a frame is already open or rendering is disabled.
    static bool Begin();
    // Queues the open frame; with wait, returns once it has been shown.
    static void End(bool wait);
    // Waits until the frame in flight has been shown.
    static void WaitRender(bool waitForDisplay);
    static bool IsRenderDone() { return renderdone; }
    // The number the frame being recorded will carry; advances by one per rendered frame.
    static u32 GetID() { return scenes_submitted; }
    // True once the frame with that number has been shown.
    static bool IsComplete(u32 sceneId) { return scenes_finished > sceneId; }
    // At most one displayed frame every rate television refreshes when enabled.
    static void SetMaxDisplayRate(bool enable, s32 rate);
    // A command record that puts the tiles of an anti-aliased frame back together (valid inside a frame).
    static void AddResolvePrimitive(s16 material);
    // Queues a built 2D primitive (a PRIMITIVE_BUILDER list) for the frame being recorded (NGC/Scene2D.h).
    static void Add2DPrimitive(s16 material, const u32* primitive, u32 flags);
    static void SetLayerRemapTable(const s8* table, u32 count);
    // Tests only: back to the start-up state.
    static void ResetForTests();

    static bool init;
    static bool in_scene;
    static bool rendering_enabled;  // while false no frame is rendered
    static bool renderdone;         // no frame is in progress on the graphics processor
    static u32 scenes_started;
    static u32 scenes_submitted;
    static u32 scenes_finished;
    static u32 MaxDisplayRate;
    static bool MaxDisplayRate_Enable;
    static eAntiAlias s_AntiAlias;
    static eAntiAlias s_LastAntiAlias;
    static float shaderTime;
    static u8 LayerRemap[144];
    static u32 LayerRemapSize;
};
