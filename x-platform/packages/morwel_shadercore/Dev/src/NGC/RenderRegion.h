#pragma once
// Render regions: named rectangles of the frame, at most 8 per frame, created again every frame by
// name (the scene's frame start empties the set). Handles are slot indices 0 to 7; -1 means none.
#include "platform/types.h"

struct RenderRegion {
    s32 x;
    s32 y;
    s32 Width;
    s32 Height;
    u32 PSM;
    u32 zPSM;
    u32 m_dFlags;  // low 20 bits of the creation flags
    u32 m_Col;     // clear colour
    s32 VirtualWidth;
    s32 VirtualHeight;
    u32 RenderCopyTarget_rgba;
    float Virtual_xs;  // pixels per virtual unit
    float Virtual_ys;
    RenderRegion* parent_region;
    char m_Name[65];
};

class RenderRegionManager {
public:
    static constexpr s32 INVALID_RENDERREGION_HANDLE = -1;
    static constexpr u32 kMaxRegions = 8;

    // -1 for a zero size or a null name or one longer than 64 characters; the handle of an in-use region
    // of the same name, unchanged; a ninth region in one frame is fatal.
    static s32 Create(const char* aRegionName, s32 x, s32 y, s32 Width, s32 Height, u32 flags, s32 parent, u32 PSM,
                      u32 zPSM, s32 virtualwidth, s32 virtualheight);
    static s32 GetRegionHandle(const char* aRegionName);
    static bool SetClearColour(s32 handle, u32 rgba);
    static bool SetCopyRGBA(s32 handle, u32 rgba);
    // Activating a region that is not in use is fatal.
    static void SetActiveRenderRegion(s32 handle);

    static RenderRegion RenderRegionList[kMaxRegions];
    static u32 RenderRegions_InUseMask;
    static s8 RenderRegions_In_Scene;
    static s32 active_RenderRegion;
};

class RenderSurfaceManager {
public:
    // Releases every render surface; the regions ask for theirs again when next created.
    static void DestroySurfaceList();
};
