#pragma once
// Engine materials as far as the render framework registers them: each registration gets the next
// handle; the table holds what was asked for.
#include "platform/types.h"

struct EngineMaterialRecord {
    u32 texture;
    u16 engine_layer;
    u32 unique_id;
    u32 flags;
};

class EngineMaterialManager {
public:
    static constexpr s16 INVALID_MATERIAL_HANDLE = -1;

    // INVALID_MATERIAL_HANDLE when the table is full.
    static s16 _Register_Material(u32 texture, u16 engineLayer, u32 uniqueId, u32 flags, const char* shaderAsset);
    static const EngineMaterialRecord* Get(s16 material);
    // The record to change a material's state in; null for an unknown handle.
    static EngineMaterialRecord* GetEditable(s16 material);
    static u32 MaterialCount();
    static void Reset();
    // Collects released materials once no frame can read them; materials are never released here yet.
    static void GarbageCollect() {}

    // One more than the highest material id handed out.
    static s32 MaterialList_HWM;
    // Renderer-wide biases: the scene sets the mip-map bias to -1.0 at start-up; the Q bias is added to a
    // region's own when it is made active.
    static float GlobalMipmapBias;
    static float GlobalQBias;
};
