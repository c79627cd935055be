#pragma once
// "HybridWaterSurface": a pool of liquid. The render plugin's model gives the extent and the material;
// the entity hides that model and draws in its place a rippling surface rebuilt every frame from a
// 64 x 64 height field, lit, environment-reflected and cut to a disc. The field is a two-buffer
// difference-wave simulation stirred by random drops, one step per logic step.
//  - Both buffers and their clock stamps live in the entity: stepping and drawing allocate nothing
//    but the frame's own primitive memory.
//  - Clock seconds are the active timeline's game clock divided by 3000.
//  - The most recently initialised surface is the one the water render module draws.
// Main thread only.
#include "Common/Endian.h"
#include "hybrid_system/Hybrid.h"
#include "plugins/render/PluginRender.h"

class cCamera;

struct PRIM_VERTEX;
struct sRenderView;

struct HybridSeedWaterSurface : HybridSeed {
    Zeph::Endian::BigF32 mMaskOffset[4];  // "MaskOffset": centre of the mask disc
    Zeph::Endian::BigF32 mMaskScale;      // "MaskScale"
};

// What every surface of the run did, for the program's report: steps taken, drops applied, meshes
// submitted for drawing, the largest height any step left and the checksum of the last surface's
// field when it went.
struct WaterSurfaceRunReport {
    u32 surfaces = 0;
    u32 steps = 0;
    u32 drops = 0;
    u32 meshes = 0;
    float largestHeight = 0.0f;
    u32 checksum = 0;
};

class cHybridWaterSurface : public Hybrid {
public:
    static constexpr s32 kCells = 64;
    // The engine layers (offsets in the effects group) of the passes before and after the water.
    static constexpr s16 kMaskLayer = 142;
    static constexpr s16 kWaterLayer = 143;

    ~cHybridWaterSurface() override;

    // Registers the pass materials, sets the simulation's start values, takes the
    // seed's mask placement and becomes the surface the water render module draws.
    void Init(HybridSeed* seed) override;
    // Moves the model to the water layer, schedules the first drop, stamps both buffers and hides the model.
    void PreUpdate() override;
    void SimUpdate(const cTime& time) override;
    // Leaves the water render module and releases the five registered materials.
    void DeInit() override;

    // Sets (not adds) the cells of a drop of radius `size` at column x, row y to strength x (size - d)
    // in the current buffer; nothing unless the drop lies strictly inside the field by its size.
    void ApplyImpulse(float x, float y, float size, float strength);
    // One step: maybe a drop, then the buffers swap and the older one takes the new heights.
    void ProcessDifferenceWaves(const cTime& time);
    // How far rendering has blended from the previous heights to the newest, at render time `seconds`:
    // (seconds - newest stamp) / logic step, held to [0, 1].
    float BlendFactor(float seconds) const;
    // The mesh vertices of row i (1 to 62), columns 1 to 62, over a surface width x depth, at blend
    // factor f; `reflection` is the environment-reflection matrix. Writes 62 vertices.
    void BuildRowVertices(s32 row, float width, float depth, float f, const cMatrix& reflection, PRIM_VERTEX* out) const;
    // The water mesh in the frame's primitive memory (one strip per pair of rows), or null.
    const u32* GenerateWaterPrimitive(float width, float depth, const cMatrix& reflection, const cTime& time) const;
    // The white disc the water is cut to, or null.
    const u32* GenerateMaskPrimitive(float width, float depth) const;
    // Takes the water and reflection materials from the model's first material and makes it draw only
    // where the mask disc left destination alpha.
    void ConfigureModelMaterials();
    // Draws the surface in a full view (the water render module calls it).
    virtual void Render(sRenderView& view, const cTime& time);
    // The reflection matrix of a camera for the entity: its axes the entity's axes times the camera's
    // view, its translation the camera's position in the entity's space.
    cMatrix ReflectionMatrix(const cCamera& camera) const;

    // The newest heights: buffer mDiffHFIndex ^ 1.
    const float* NewestHeights() const { return &mHeightField[mDiffHFIndex ^ 1][0][0]; }
    // A digest of both buffers' bits, in buffer, row, column order.
    u32 HeightFieldChecksum() const;

    PluginRender mRender;
    s16 mWaterMaterial = -1;
    s16 mEnvMaterial = -1;
    s16 mMaskMaterial = -1;
    s16 mClearMaterial = -1;
    s16 mMaskShowMaterial = -1;
    s16 mPSMSwapToRGBA = -1;
    s16 mPSMSwapToRGB = -1;
    float mHeightField[2][kCells][kCells] = {};
    float mSimTimes[2] = {};
    float mLastTime = 0.0f;
    float mTimeToNextWave = 0.0f;
    float mWaveSpawnTime = 0.2f;
    float mWaveSpawnTimeVariance = 0.1f;
    float mWaveStrength = 0.001f;
    float mWaveStrengthVariance = 0.005f;
    float mWaveSize = 3.5f;
    float mWaveSizeVariance = 1.0f;
    float mDampenFactor = 0.875f;
    s32 mDiffHFIndex = 0;
    bool mShowMask = false;
    cVector mColour = cVector(1.0f, 1.0f, 1.0f, 0.0f);
    s32 mMaskPrimDensity = 32;
    float mMaskScale = 1.2f;
    cVector mMaskOffset = cVector(0.0f, 0.056f, 0.0f, 0.0f);
    // Drops applied since Init and full views drawn (the program's report).
    u32 mDropsApplied = 0;
    u32 mRenders = 0;

    static inline u32 mBaseID = 0;

    static inline WaterSurfaceRunReport sReport{};
    // The drawn surface's checksum, or the last one's once none is drawn.
    static u32 ReportChecksum();

private:
    void RegisterMaterials();
    void UnRegisterMaterials();
};

// The colour or normal byte of a normal component c in [-1, 1]: the integer part of 127.5 c, its low
// 8 bits (a negative component wraps as a signed byte would).
u8 WaterNormalByte(float c);

extern constinit HybridInfo gHybridWaterSurfaceInfo;
