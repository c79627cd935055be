#pragma once
// The shader core's frame builder: one frame at a time between Begin and End, recorded into one of two
// frame memory buffers while the GPU draws the other. End writes the frame's display-copy command list
// and then its frame command list, which the GPU consumes while it is being written; interrupt callbacks
// start the display copy inside a vertical retrace and show the frame when its copy has finished.
//
// Threads: everything runs on the main thread except the four callbacks (GX draw done and draw sync, VI
// pre- and post-retrace), which run with interrupts disabled. What they share with the main thread is
// atomic; the waits sleep on retraces and give up after 10 of them, aborting the GPU's frame.
//
// Layout of a frame memory buffer: the used-texture mask, the standard matrix slots (64 bytes each),
// the frame's records, then at End a 512-byte gap and the frame command list, which takes what remains
// less 64 bytes; the last 8 bytes hold the guard words 0x01234567 0x89ABCDEF (big-endian).
#include <atomic>

#include "platform/gx.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}
class cMatrix;
struct RenderRegion;
struct EngineMaterial;
struct EngineMaterialTextureDescriptor;
struct TevColourParams;

enum eAntiAlias : s32 {
    ANTIALIAS_NONE = 0,
    ANTIALIAS_MSAA_2X = 2,
    ANTIALIAS_MSAA_4X = 4,
};

using SHADERTYPE = s32;

struct sSceneStats {
    u32 mTotalPrims, mSkinnedPrims, mClippedPrims, mLitPrims, mLitPreLitPrims, mUnsortedPrims, mInstancePrims;
    u32 mTotalTriangles, mTotalVertices, mTotalMatrixPalettes, mTotalMatrixPaletteMem;
};

struct LayerProfileData {
    u64 LayerDrawTime[144];
    bool LayerDrawTimeValid[144];
    u32 LayerDisplayListUsed[144];
};

// Draw-sync tokens of the command lists.
constexpr u16 kTokenFrameStart = 0x8000;
constexpr u16 kTokenFrameDrawn = 0x8001;
constexpr u16 kTokenRegionCopy = 0x8002;
constexpr u16 kTokenFrameShown = 0x8003;
constexpr u16 kTokenLayerProfile = 0xFF6A;  // + engine layer

class Scene {
public:
    // Takes size + 127 bytes (plus the two 64 KiB display-copy lists) from the scene allocator. False
    // (with its trace) without an allocator or memory.
    static bool Init(Zeph::Allocator::ITaggedAllocator* management, Zeph::Allocator::ITaggedAllocator* scene, u32 size,
                     u32 buffers);
    // `memory` (128-byte aligned console memory) holds the frame buffers, the 0x280000-byte copy arena and,
    // at its end, the two 64 KiB display-copy lists. False when already initialised or too small; more
    // than 2 buffers is fatal.
    static bool Init(u8* memory, u32 size, u32 buffers);
    static void Close();
    // False when a frame is already open or rendering is disabled (the caller then skips End too).
    static bool Begin();
    // Builds and queues the open frame; with wait, returns once it has been shown.
    static void End(bool wait);
    // Hands the next queued frame command list to the GPU when it is idle.
    static void StartRender();
    // Waits until the frame in flight is drawn (and, with waitForDisplay, shown).
    static void WaitRender(bool waitForDisplay);
    static void WaitNextRender();
    static bool IsRenderDone() { return renderdone.load(); }
    // Per-frame memory from the copy arena (valid during this frame only); null when it does not fit.
    static u8* TempAlloc(u32 size);
    // At most one display copy every rate retraces when enabled.
    static void SetMaxDisplayRate(bool enable, s32 rate);
    static void SetLayerRemapTable(const s8* table, u32 count);
    // The number the frame being recorded will carry.
    static u32 GetID() { return scenes_submitted; }
    // True once the frame with that number has been shown.
    static bool IsComplete(u32 sceneId) { return scenes_finished.load() > sceneId; }
    // A texture (handle: its registry entry) is used by a frame submitted and not yet shown.
    static bool IsTextureInUse(s32 textureHandle);
    static s32 ScreenDump(void (*callback)(void*));
    static s32 ScreenDump(const char* fileName);
    static s32 GetPixelShaderHandle(SHADERTYPE type, u32 flags);
    static void SetEnvmapTexture(s32 handle) { mEnvmapTexHandle = handle; }
    static void SetNrmmapTexture(s32 handle) { mNrmmapTexHandle = handle; }
    static void DataPrefetch(const void* address, u32 offset);
    // A GPU matrix slot (3x4, row 2 negated, big-endian) of m at the cursor; null outside a frame or
    // when the frame memory is full.
    static u64* Add_Matrix(const cMatrix& m);

    // A command record that puts the tiles of an anti-aliased frame back together (valid inside a frame).
    static void AddResolvePrimitive(s16 material);
    // Queues a built 2D primitive (a PRIMITIVE_BUILDER list) for the frame being recorded (NGC/Scene2D.h).
    static void Add2DPrimitive(s16 material, const u32* primitive, u32 flags);

    // Drawing of the recorded lists, one tile of the frame.
    static void ProcessTile(u32& groupCount, u64*& profileCursor);
    static void InvalidateShadowedStates();
    // Makes a region the drawing target: scissor and viewport.
    static void SetRegion(RenderRegion* region);
    static void DisableFog();

    // Material and texture GX state (NGC/MaterialState.h), sent when drawing switches material.
    static void ProcessMaterialState(const EngineMaterial* material);
    static void SetupTevs(u32 type, u8 mask, EngineMaterialTextureDescriptor* descriptors);
    static void SetupTevForTexture(EngineMaterialTextureDescriptor* descriptor, TevColourParams& params);
    static void Setup32BitClut(u8 stage, u32 coord, u32 map);
    static void GetGXFiltersFromTextureMode(const EngineMaterialTextureDescriptor* descriptor, u32& minFilter,
                                            u32& magFilter, u32& anisotropy);
    static void ProcessTextureBindingsState(u8 mask, EngineMaterialTextureDescriptor* descriptors);
    // `shader` is not used.
    static void ProcessTextureState(u32 mask, const EngineMaterialTextureDescriptor* descriptors, bool texturing,
                                    u32 shader);

    static void DrawDoneCallBack();
    static void PreReTraceCallback(u32 retraceCount);
    static void PostReTraceCallback(u32 retraceCount);

    // Tests only: back to the start-up state (the memory Init took stays with its heap).
    static void ResetForTests();

    static Zeph::Allocator::ITaggedAllocator* ISceneManagementMem;
    static Zeph::Allocator::ITaggedAllocator* ISceneMem;
    static s32 PrimNumDmaBuffers;
    static u32 PrimBufferSize;
    static u8* PrimDmaData[3];
    static u64* PrimDmaDataBase;
    static u64* PrimDmaDataEnd;
    static s32 DisplayListUsed[3];
    static s32 LastDisplayListUsed;
    static u32 display_list_hwm;
    static u8* TextureCopyBuffer;
    static u8* ZTextureCopyBuffer;
    static u32 TextureCopyBufferSize;
    static u8* TextureCopyBufferFreeData;
    static u8* mCurrFrameTempTexturePtr;
    static u8* pMipMapsUsedMask;
    static u8* TextureInUse[3];
    static u8* pMaterialMask;

    static bool init;
    static bool in_scene;
    static std::atomic<bool> rendering_enabled;  // false while the disc-error message is shown
    static std::atomic<bool> renderdone;         // the GPU has no frame in progress
    static std::atomic<u32> scenes_started;
    static u32 scenes_submitted;
    static std::atomic<u32> scenes_finished;
    static GXFifoObj RenderTargetCopyFifo[2];
    static GXFifoObj* curr_cpu_fifo;
    static std::atomic<GXFifoObj*> save_gpu_fifo;
    static std::atomic<u32> vbl_count;
    static std::atomic<u32> last_copy_vbl_count;
    static std::atomic<bool> in_retrace;
    static std::atomic<bool> waitingforrendertargetcopy;
    static std::atomic<bool> in_start_render;
    static std::atomic<u32> MaxDisplayRate;  // set by the main thread, read by the retrace callback
    static std::atomic<bool> MaxDisplayRate_Enable;
    static u8 LayerRemap[144];
    static u32 LayerRemapSize;
    static void* m_UnsortedPrim_Start[144];
    static void* m_UnsortedPrim_Curr[144];
    static eAntiAlias s_AntiAlias;
    static eAntiAlias s_LastAntiAlias;
    static void (*msPreDrawDoneCallback)();
    static s32 mEnvmapTexHandle;
    static s32 mNrmmapTexHandle;
    static float shaderTime;

    static bool gPlatformStats;
    static bool gPrintPlatformStats;
    static sSceneStats gSceneStats;
    static bool LayerProfileEnable;
    static LayerProfileData LayerProfile_DrawTimeCurrent;
    static LayerProfileData LayerProfile_DrawTime;
    static bool gEnableRenderer;
    static std::atomic<u32> drawtime_start, drawtime_end, drawtime_last, drawtime;
    static u32 cycle_start, cycle_stop;
};

// The allocation cursor in the current frame memory buffer (the recording calls advance it).
extern u64* PrimDmaDataPtr;
// Standard matrix slots of the frame.
extern u64* ident_ref;
extern u64* nrmtexmtx_ref;
extern u64* sphenv_ptmtx_ref;
extern u64* uoffset_ref;
extern u64* unoffset_ref;
extern u64* voffset_ref;
extern u64* vnoffset_ref;
// Tiles of the frame being drawn (1, 2 or 4) and the one being drawn.
extern u32 gNumTiles;
extern u32 g_tile;
