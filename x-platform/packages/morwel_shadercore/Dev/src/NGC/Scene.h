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
#include <cstddef>

#include "platform/gx.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}
class cMatrix;
class cVector;
class cSceneLights;
struct RenderRegion;
struct EngineMaterial;
struct EngineMaterialTextureDescriptor;
struct TevColourParams;

// Primitive flags of a submission (Scene::PrimitiveParameters::flags).
enum : u32 {
    PRIMFLAG_SKINNED = 0x00000001,
    PRIMFLAG_INDIRECT = 0x00000002,
    PRIMFLAG_LIT = 0x00000004,
    PRIMFLAG_FLAT = 0x00000008,
    PRIMFLAG_NOCLIP = 0x00000010,
    PRIMFLAG_NOCULL = 0x00000020,
    PRIMFLAG_TEXGEN_POS = 0x00000040,
    PRIMFLAG_ENVMAP = 0x00000080,
    PRIMFLAG_TEXMTX = 0x00000100,
    PRIMFLAG_ENV_REQUEST = 0x00000200,
    PRIMFLAG_CULL_FRONT = 0x00000400,
    PRIMFLAG_MODULATE = 0x00000800,
    PRIMFLAG_CARRIED = 0x00008000,
    PRIMFLAG_TILE_MASK = 0x00AA0000,  // 0x00020000 << 2t: outside tile t
    PRIMFLAG_CALLBACK = 0x02000000,
    PRIMFLAG_RESOLVE = 0x04000000,
    PRIMFLAG_TEXTURE_RESOLVE = 0x08000000,
    PRIMFLAG_IMMEDIATE = 0x10000000,
    PRIMFLAG_PROJECTED = 0x20000000,
    PRIMFLAG_2D = 0x40000000,
    PRIMFLAG_BINDING_RESET = 0x80000000,
    // A record with no flag outside these needs no field behind `next`.
    PRIMFLAG_SHORT_FORM = 0x40008430,
};

// Parameters of an immediate command (flag 0x10000000); command 0 changes a region's pixel format.
struct IMMParams_ChangePSM {
    u32 psm;
    bool blit_on_switch;
};

// A weighted set of position deltas for a (copied) primitive: runs of a header word (bits 0-19 the
// offset of the first position from the primitive's header, 20-25 the step, 26-31 the count) then the
// deltas, three floats or three signed 16-bit values each.
struct PRIMITIVE_BLENDSHAPE {
    const u32* data;
    u32 size;  // bytes
};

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
    // The bone matrices of one skinned draw: mPaletteSize skinning entries at mBonePaletteRef in the frame's
    // memory (64 bytes each, as Add_Matrix stores a matrix), then as many shadow entries.
    struct BonePalettes {
        s32 mPaletteSize = 0;
        cMatrix* mBonePaletteRef = nullptr;
    };

    // A submission: what to draw, with which flags and which frame-memory references. In frame memory a
    // record needing no field behind `next` is kept in its short form (the first four fields).
    struct PrimitiveParameters {
        u64* matref1 = nullptr;  // object matrix; for the callback command the function to call
        u32 flags = 0;
        const u32* prim = nullptr;  // primitive header, instance list, or null for commands
        PrimitiveParameters* next = nullptr;
        union {
            u32 rgba = 0;  // 0xAABBGGRR, 0x80 = 1.0
            u32 cmd;
            bool bResetRendererAfterCallback;
        };
        union {
            u64* litref1 = nullptr;  // light set
            IMMParams_ChangePSM immparams;
        };
        u64* matref2 = nullptr;  // texture matrix or environment record; callback: low 16 bits its argument
        u64* matref3 = nullptr;  // skinning palette or indirect matrix record
        union {
            const u8* matref4 = nullptr;  // bone list: a count (1 to 10) then the bone numbers
            void* shader_mc;
        };
    };
    // The record of an unsorted list, which keeps what it was filed under.
    struct UnsortedPrimitiveParameters : PrimitiveParameters {
        s16 material = 0;
        u16 mipmapmask = 0;  // flags >> 15 (not read)
        s32 region = 0;
    };
    static constexpr u32 kShortRecordBytes = offsetof(PrimitiveParameters, next) + sizeof(PrimitiveParameters*);
    static constexpr u32 kLongRecordBytes = sizeof(PrimitiveParameters);
    static constexpr u32 kUnsortedRecordBytes = sizeof(UnsortedPrimitiveParameters);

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
    // Draw position to engine layer (0 to 143), one unsigned byte each.
    static void SetLayerRemapTable(const u8* table, u32 count);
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

    // [SECTION] Recording (between Begin and End, main thread). Every writer takes its space at the
    // frame memory cursor; what does not fit (or would put a matrix past GPU index 65535) is dropped
    // with a trace and counted in DroppedWrites, and a record whose references were dropped is dropped.

    // The add sequence: Link_Prim links the record about to be stored at the cursor into its list,
    // Next_Prim completes it and moves the cursor past its `bytes`. AddPrimitive runs the whole sequence
    // (environment request, room check, store) and is what renderers outside the shader core call.
    static void Link_Prim(s16 material, u32 flags);
    static void Next_Prim(s16 material, u32 flags, u32 bytes);
    static bool AddPrimitive(s16 material, PrimitiveParameters& params);

    static void Add2DPrimitive(s16 material, const u32* prim, u32 flags);
    static void AddFlat2DPrimitive(s16 material, const u32* prim, u32 rgba, u32 flags);
    static void Add2DPrimitiveNP2T(s16 material, const u32* prim, u32 flags);
    // An instance list over `count` primitives (the first one's format for all); not linked.
    static u32* AddInstanceListPrimitive(s32 count, const u32** prims, const u32* flags);
    static void AddFogPrimitive(s16 alphatestImage, s16 fogImageAlphatest, const u32* basePrim, PrimitiveParameters& params,
                                u64* renderMatRef, u64* palette, const u8* bonelist, u64* fogMatRef, u32 fogRgba, u32 flags);
    static void AddTextureBindingResetPrimitive(s16 material);
    static void AddTextureResolvePrimitive(s16 material);
    // A command record that puts the tiles of an anti-aliased frame back together.
    static void AddResolvePrimitive(s16 material);
    static void AddChangeRegionPSMPrimitive(s16 material, s32 region, u32 psm, u32 flags);

    // A GPU matrix slot (3x4, row 2 negated, big-endian) of m at the cursor; null outside a frame or
    // when it does not fit.
    static u64* Add_Matrix(const cMatrix& m);
    static u64* Add_Matrix(const cMatrix* m) { return m != nullptr ? Add_Matrix(*m) : nullptr; }
    // `count` zeroed GPU matrix slots of 64 bytes in a row at a 32-byte boundary, for a writer that fills
    // them itself (bone palettes); null outside a frame or when they do not fit.
    static u64* Add_MatrixArray(u32 count);
    static u64* Add_IndMatrix(const cMatrix* m, s32 mtxid, s32 mtxexp);
    static u64* Add_EnvSpherical(const cVector& camPos, const cMatrix* m, bool, float);
    static u64* Add_EnvReflection(const cVector& camPos, const cMatrix* m, const cVector& rayScale, bool, float);
    static u64* Add_Lights(const cSceneLights* lights, float scale);
    // A copy of a primitive in frame memory, its array words moved with it; null when refused.
    static u32* CopyPrimitive(const u32* prim);
    // False (nothing changed) when a run reaches outside the primitive's data.
    static bool ApplyBlendshape(u32* prim, const PRIMITIVE_BLENDSHAPE* shape, float weight);
    static void LoadNrmMtxIndx3x4(u16 index, u32 id);
    // A primitive with sphere-map coordinates generated in texture set 1, or null (per-vertex matrix
    // indices, no normals, no room).
    static u32* EnvReflectionPrimitive(const u32* p, bool lit, u64* objectMatrix, u64* env);
    static bool EnvReflectionInstancedPrimitive(PrimitiveParameters& params);
    static cVector Get2D_Coord(const cMatrix& m, cVector& v);
    // The GPU index of a frame-memory matrix slot.
    static u32 MatrixIndex(const void* slot);
    // True when [p, p + bytes) lies in what the current frame has recorded.
    static bool InFrameMemory(const void* p, u32 bytes);

    // [SECTION] Drawing the recorded lists into the frame command list (NGC/SceneDraw.cpp).

    // One tile: the layers in remap order; `count` grows by one per material group drawn.
    static void ProcessTile(EngineMaterial** materials, u32& count, u64*& profileCursor);
    static void ProcessPrimitiveListEntry(PrimitiveParameters* pp, const u32* prim, u32 flags, u32 region,
                                          const EngineMaterial* material);
    // The resolve of a tiled region in the last tile: from here on the region is drawn untiled.
    static void ProcessMSAAPrimitives(const PrimitiveParameters* pp, u32 region, const EngineMaterial* material);
    // Puts every shadow back to its reset value / sends every shadowed value.
    static void InvalidateShadowedStates();
    static void ApplyShadowedStates();
    // Makes a region the drawing target: scissor, viewport, overlays and pixel format.
    static void SetRegion(RenderRegion* region);
    // Draws a 32-bit RGBA image of (Width / xdiv) x (Height / ydiv) pixels at (x, y) in the region.
    static void DrawRegion(RenderRegion* region, void* image, s32 xdiv, s32 ydiv, s32 x, s32 y);
    static void SetRegionFog(RenderRegion* region, const cMatrix* projection);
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
    static u32 MipMapsUsedMaskSize;  // bytes of the current frame's used-texture mask
    static u32 DroppedWrites;  // frame-memory writes refused since start-up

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
