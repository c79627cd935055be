#pragma once
// Render regions: named rectangles of the 640 x 528 embedded frame buffer, at most 8 per frame, created
// again every frame by name (the scene's frame start empties the set). Handles are slot indices 0 to 7;
// -1 means none. Each region gets its place from SimpleRectangleManager, its memory surfaces from
// RenderSurfaceManager (entries in scene memory, reused by name from frame to frame), and its projection,
// 2D and culling matrices. Main thread only, between the scene's frame start and frame end.
//
// Region flags read here: 0x1 sub-region (position relative to the parent, surfaces and virtual scale
// taken from it), 0x10 no z-buffer memory, 0x20 virtual size given, 0x40 sub-region in format 1 / no
// z-buffer memory, 0x400 two tiles side by side, 0x800 2 x 2 tiles, 0x1000 overlay.
#include "Maths/cMatrix.h"
#include "platform/types.h"

struct sRenderSurfaceEntry {
    char m_Name[65];
    bool m_UsedThisFrame;
    bool m_UsedLastFrame;
    u32 m_dFlags;
    u32 m_dWidth;
    u32 m_dHeight;
    u32 m_BackBufferFormat;
    u32 m_ZBufferFormat;
    u8* m_pColourBufferMem;
    u8* m_pOverlayAddress;
    u8* m_pOverlaySaveAddress;
    u8* m_pZBufferMem;
    sRenderSurfaceEntry* pNext;
    sRenderSurfaceEntry* pPrev;
};

enum FogType : s32 {
    RR_FT_LINEAR = 0,
    RR_FT_EXP = 1,
    RR_FT_EXP2 = 2,
    RR_FT_INVEXP = 3,
    RR_FT_INVEXP2 = 4,
};

struct RenderRegion {
    s32 x;
    s32 y;
    s32 Width;
    s32 Height;
    float Qvalue;
    u32 PSM;
    u32 zPSM;
    sRenderSurfaceEntry* pSurfaceInfoMSAA;
    sRenderSurfaceEntry* pSurfaceInfo;
    u32* MSAAresolve_primitive[2];  // primitives that put the tiles of a tiled frame back together
    u8* memory_address;
    u8* overlay_memory_address;
    u8* overlaysave_memory_address;
    u8 p2w;  // smallest n with 2^n >= Width
    u8 p2h;
    u32 m_dFlags;     // low 20 bits of the creation flags
    u16 m_Refcount;
    u32 m_Col;        // clear colour, 0xAABBGGRR with 0x80 = full alpha
    s32 VirtualWidth;
    s32 VirtualHeight;
    u32 RenderCopyTarget_rgba;  // colour the region is scaled by when copied out, 0xAABBGGRR
    float Virtual_xs;           // pixels per virtual unit
    float Virtual_ys;
    float zoom;
    RenderRegion* parent_region;
    bool fog_enable;
    FogType fog_type;
    float fog_near;
    float fog_far;
    u32 fog_colour;
    char m_Name[65];

    // Places the region (sub-regions inside their parent) and finds or makes its surfaces.
    void SetupSurfaceData(u32 aPSM, u32 azPSM, const RenderRegion* aParent_Region);
};

// Per material, the first and last primitive record of one region's chain (filled by the scene).
struct PrimitiveDmaList {
    static constexpr u32 kMaterials = 4224;
    void* curr[kMaterials];
    void* start[kMaterials];
};

enum eProjectionType : s32 {
    ORTHOGRAPHIC = 0,
    PERSPECTIVE = 1,
};

// A projection of `width` x `height` virtual units whose top-left corner is (left, top): x maps to -1..1,
// y from top to bottom to 1..-1, depth [2][2] = -depthScale / 2 (in the GPU's column-vector layout).
cMatrix OrthographicProjection(float width, float height, float depthScale, float left, float top, float);

class RenderRegionManager {
public:
    static constexpr s32 INVALID_RENDERREGION_HANDLE = -1;
    static constexpr u32 kMaxRegions = 8;

    // -1 for a zero size, a null name or one longer than 64 characters, or a sub-region whose parent
    // slot is not in use; the handle of an in-use region of the same name, unchanged; a ninth region in
    // one frame is fatal.
    static s32 Create(const char* aRegionName, s32 x, s32 y, s32 Width, s32 Height, u32 flags, s32 parent, u32 PSM,
                      u32 zPSM, s32 virtualwidth, s32 virtualheight);
    static s32 GetRegionHandle(const char* aRegionName);
    static bool SetClearColour(s32 handle, u32 rgba);
    static bool SetCopyRGBA(s32 handle, u32 rgba);
    static bool SetZoom(s32 handle, float zoom);
    // Activating a region that is not in use is fatal; -1 leaves no region active.
    static void SetActiveRenderRegion(s32 handle);
    static void SetCulling_Params(s32 handle, const cMatrix& render, const cMatrix& cull, const cMatrix& scissorCull,
                                  const cMatrix* tileCull);
    // Returns the matrix in row-vector form (for the caller's culling); stores the GPU's form.
    static cMatrix SetPerspectiveProjection(s32 handle, float fovYDegrees, float aspect, float width, float height,
                                            float fNearPlane, float fFarPlane);
    static cMatrix SetOrthographicProjection(s32 handle, float scaleX, float scaleY, float depthScale, float offsetX,
                                             float offsetY, float);
    static void SetScreen2DMatrix(s32 handle);
    // Tiles of the frame by the scene's anti-alias mode: 1 x 1, 2 x 1 or 2 x 2.
    static void TileGrid(u32& across, u32& down);

    // Frame start (the scene): no region in the scene, the rectangle allocator reset.
    static void BeginFrame();
    // Scene start-up: every region, primitive list and mask cleared.
    static void ResetAll();

    static RenderRegion RenderRegionList[kMaxRegions];
    static u32 RenderRegions_InUseMask;
    static u32 RenderRegions_ReservedMask;
    static s8 RenderRegions_In_Scene;
    static s32 active_RenderRegion;
    static u8 active_RenderRegion_mmask;
    static float active_RenderRegion_Qvalue;
    static PrimitiveDmaList* PrimitiveList;
    static PrimitiveDmaList PrimitiveList_list[kMaxRegions];
    static u8 RenderRegionList_MaterialMask[PrimitiveDmaList::kMaterials + 1];
    static cMatrix ProjectionMatrix[kMaxRegions];
    static eProjectionType ProjectionMatrixType[kMaxRegions];
    static cMatrix TiledProjectionMatrix[kMaxRegions][4];
    static cMatrix Screen2DMatrix[kMaxRegions];
    static cMatrix TiledScreen2DMatrix[kMaxRegions][4];
    static u64* Screen2DMatrixRefs[kMaxRegions];
    static cMatrix CopyColourMatrix;
    static float Copy_YScale;
    static cMatrix ScreenCull[kMaxRegions];
    static cMatrix ScreenTileCull[kMaxRegions][4];
};

// First-fit placement of regions in the embedded frame buffer; reset every frame to one free {0, 0, 640, 528}.
// What finds no room there goes to the rows below, which only the host has.
struct S_RECT {
    s16 x;
    s16 y;
    s16 width;
    s16 height;
};

class SimpleRectangleManager {
public:
    static constexpr u32 kMaxRectangles = 16;

    static void Reset();
    // The used rectangle, or null when no free rectangle holds the size.
    static S_RECT* Alloc(int width, int height);
    // Joins rectangle `index` with the first other free rectangle that shares a whole edge with it.
    static void MergeFreeRectangleList(int index);
    // A place in the frame buffer's rows below 528 (the host's, Platform::kEfbHeight), on shelves filled
    // left to right, for a region Alloc found no room for; null when those rows are full too.
    static S_RECT* AllocHostRows(int width, int height);

    static S_RECT FreeRectangleList[kMaxRectangles];
    static int NumFreeRectangles;
    static S_RECT UsedRectangleList[kMaxRectangles];
    static int NumUsedRectangles;
    static S_RECT HostShelf;  // the open shelf: x where the next region goes, its top, its height so far
    static S_RECT HostUsed;
};

class RenderSurfaceManager {
public:
    // The entry of that name, flags, size and formats (marked used this frame), or a new one at the head
    // of the list with its buffers from the scene's allocator. No scene memory for the entry is fatal.
    static sRenderSurfaceEntry* AddEntry(const char* name, u32 dFlags, u32 dWidth, u32 dHeight, u32 BackBufferFormat,
                                         u32 ZBufferFormat);
    static void DeleteEntry(sRenderSurfaceEntry* entry);
    static void DestroySurfaceList();
    // Frame start: each entry's used-last-frame flag takes its used-this-frame flag, which is cleared.
    static void AgeEntries();
    // Frame end: releases the entries used neither this frame nor the previous one.
    static void ReleaseUnused();

    static sRenderSurfaceEntry* pSurfaceInfoList;
    static sRenderSurfaceEntry* pLastSurfaceUsed;
};
