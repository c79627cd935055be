#pragma once
// Animated materials ("gropers"): the records of the two file kinds, "GPR" (one cGroper with its passes,
// texture-coordinate steps and wave forms) and "GBS" (one cGroperBindGroup with its bindings and states).
// Files are big-endian and hold offsets; they are decoded once into these native records, which hold real
// pointers. Names point into the loaded block (which lives as long as the records); arrays and wave forms
// are allocations of their own, so the editing calls can grow and shrink them. The block itself is never
// written. Main thread only.
#include <cstddef>
#include <cstdint>

#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "ParticleWaveForm.h"
#include "platform/types.h"

class cVodezReader;
struct cGroperInstance;

// Limits the runtime's small records rest on; files beyond them are refused at load.
constexpr u32 kGroperMaxTextureCount = 8;    // per pass
constexpr u32 kGroperMaxTextures = 62;       // per groper, over all its passes
constexpr u32 kGroperMaxBindings = 5;        // per bind group
constexpr u32 kGroperMaxStates = 62;         // per binding

constexpr u32 kGroperVersion = 0x00010002;
constexpr u32 kGroperBindGroupVersion = 0x00010000;

// Sizes of the file records.
constexpr u32 kGroperFileSize = 24;
constexpr u32 kGroperPassFileSize = 208;
constexpr u32 kGroperMaterialSettingsFileOffset = 164;
constexpr u32 kGroperUVFileSize = 112;
constexpr u32 kGroperWaveFormFileSize = 56;
constexpr u32 kGroperBindGroupFileSize = 44;
constexpr u32 kGroperBindingFileSize = 24;
constexpr u32 kGroperStateFileSize = 12;

enum eGroperPassFlag : u32 {
    GROPER_PASS_DISABLED = 0x1,
    GROPER_PASS_ANIM_PINGPONG = 0x2,
    GROPER_PASS_INFINITE = 0x4,
    GROPER_PASS_INTERFRAMEBLEND = 0x8,
    GROPER_PASS_LOOPING = 0x10,
    GROPER_PASS_FOG = 0x20,
    GROPER_PASS_INTERFRAMECROSS = 0x40,
    GROPER_PASS_HOLD = 0x80,
};

enum eGroperMaterialFlag : u32 {
    GROPER_MATERIAL_ALPHATESTENABLE = 0x1,
    GROPER_MATERIAL_ALPHAWRITEDISABLE = 0x2,
    GROPER_MATERIAL_BIND = 0x4,
    GROPER_MATERIAL_LAYERGROUP = 0x8,
    GROPER_MATERIAL_RGBWRITEDISABLE = 0x10,
    GROPER_MATERIAL_VERTEXMOD = 0x20,
    GROPER_MATERIAL_WRAPU = 0x40,
    GROPER_MATERIAL_WRAPV = 0x80,
    GROPER_MATERIAL_ZWRITE = 0x100,
};

enum eGroperUVType : u32 {
    GROPER_UV_NONE = 0,
    GROPER_UV_ROTATE = 1,
    GROPER_UV_SCALE = 2,
    GROPER_UV_SCROLL = 3,
    GROPER_UV_STRETCH = 4,
    GROPER_UV_TRANSFORM = 5,
    GROPER_UV_PROJECTED = 6,
};

enum eGroperGrope : u8 { GROPER_GROPE_NONE = 0, GROPER_GROPE_CONST = 1, GROPER_GROPE_WAVE = 2 };
enum eGroperWaveSlot : u32 { GROPER_WAVE_ALPHA = 0, GROPER_WAVE_ALPHATEST = 1, GROPER_WAVE_MIPMAPBIAS = 2, GROPER_WAVE_RGB = 3 };
enum eGroperCullType : u8 { GROPER_CULL_DEFAULT = 0, GROPER_CULL_DOUBLESIDED = 1, GROPER_CULL_BACKFACED = 2, GROPER_CULL_FRONTFACED = 3 };
enum eGroperSurface : u32 { GROPER_SURFACE_TEXTURE = 0, GROPER_SURFACE_ENVMAP = 1 };
constexpr u16 kGroperBlendCopyAlpha = 3;

enum eGroperBindGroupFlag : u32 { GROPER_GROUP_GLOBAL = 0x1, GROPER_GROUP_INSTANCING = 0x2, GROPER_GROUP_BASEMATERIAL = 0x4 };
constexpr u32 kGroperBindingCrossFade = 0x1;

struct cGroperMaterialSettings {
    void Init();

    u32 mFlags;
    s32 mLayer;
    f32 mMipMapBias;
    u32 mSurface;
    s32 mZBias;
    const char* mpRenderRegionName;
    const char* mpLayerGroupName;
    u16 mBlendMode;
    u16 mRegion;
    u16 mBindWidth;
    u16 mBindHeight;
    u8 mTextureMode;
    u8 mAlphaTestMode;
    u8 mAlphaTestValue;
    u8 mZTestMode;
};

class cParticleRandomSeed;

struct cGroperUV {
    void Init();
    // The step's wave form: a default one is made when absent (null when memory fails).
    cParticleWaveForm* WaveFormAdd();
    void WaveFormRemove();

    // Step builders: combine the step's matrix into result (result first).
    void BuildRotate(float time, cMatrix& result, cParticleRandomSeed& seed) const;
    void BuildScroll(float time, cMatrix& result, cParticleRandomSeed& seed) const;
    void BuildStretch(float time, cMatrix& result, cParticleRandomSeed& seed) const;

    cParticleWaveForm* mpWaveForm;
    cMatrix mMatrix;
    f32 mBaseU;
    f32 mBaseV;
    f32 mSpeedU;
    f32 mSpeedV;
    f32 mQuantiseU;
    f32 mQuantiseV;
    u32 mType;
};

struct cGroperPass {
    void Init();
    // Colour base and range from RGBA0 and RGBA1.
    void Build();
    cGroperUV* UVAdd();
    void UVRemove(cGroperUV* uv);
    cParticleWaveForm* WaveFormAdd(u32 slot);
    void WaveFormRemove(u32 slot);

    // The pass-local time and weight at `time`; false when the pass is not active.
    bool BuildTime(float& time, float& weight) const;
    // The texture matrix; false when the pass has no steps.
    bool BuildUVs(float time, cMatrix& result, cParticleRandomSeed& seed, cMatrix& bound, bool& projected);
    // The colour; true when it is set.
    bool BuildRGBA(float time, u32& rgba, cParticleRandomSeed& seed) const;

    cVector mRGBAVec0;
    cVector mRGBAVar;
    const char* mpTextureNames[8];
    s32 mTextureHandles[8];
    u32 mFlags;
    u32 mBaseTextureFlags;
    f32 mDuration;
    f32 mFadeInTime;
    f32 mFadeOutTime;
    f32 mLoopTime;
    f32 mPauseTime;
    f32 mAnimSpeed;
    cParticleWaveForm* mpWaveForms[4];
    cGroperUV* mpUVs;
    u32 mRGBA0;
    u32 mRGBA1;
    u8 mCullType;
    u8 mShaderType;
    u8 mTextureCount;
    u8 mUVCount;
    u8 mRGBGrope;
    u8 mAlphaGrope;
    u8 mMipMapBiasGrope;
    u8 mAlphaTestGrope;
    cGroperMaterialSettings mMaterialSettings;
};

struct cGroper {
    // Sum of the passes' texture counts.
    u32 GetTextureCount() const;
    cGroperPass* PassAdd();
    void PassRemove(cGroperPass* pass);

    u32 mVersion;
    const char* mpName;
    u32 mNameHash;
    u32 mPassCount;
    cGroperPass* mpPasses;
    cGroper* mpNext;  // attached gropers
    const void* mpBlock;  // the loaded block the groper was decoded from
};

struct cGroperState {
    const char* mpGroperName;
    cGroper* mpGroper;
    u32 mGroperHash;  // as stored in the file
};

struct cGroperBinding {
    cGroperState* StateAdd();
    void StateRemove(cGroperState* state);

    u32 mFlags;
    f32 mCrossFadeTime;
    const char* mpVodezVarName;
    u32 mVodezVarHash;
    u32 mStateCount;
    cGroperState* mpStates;
};

struct cGroperBindGroup {
    // Rebuilds the names' hashes after a member changed. The renderer's instance template stays: live
    // instances were made from it.
    void Build();
    cGroperBinding* BindAdd();
    void BindRemove(cGroperBinding* binding);

    u32 mVersion;
    const char* mpBaseTextureName;
    const char* mpVodezNodeName;
    u32 mBaseTextureHash;
    u32 mVodezNodeHash;
    u32 mFlags;
    u32 mBindingCount;
    cVodezReader* mpInstanceTemplate;
    cGroperBinding* mpBindings;
    cGroperInstance* mpInstances;
    cGroperBindGroup* mpNext;  // attached bind groups
    const void* mpBlock;
};

// Decoding of the two file kinds (one bounded pass; nothing is written into the block). Null, with one
// diagnostic line, for a wrong version or any offset, string, record or count outside the block or the
// limits above. The records come from the runtime's allocator and go back with the Free calls.
namespace GroperFile {
cGroper* DecodeGroper(const void* data, u32 size);
cGroperBindGroup* DecodeBindGroup(const void* data, u32 size);
void FreeGroper(cGroper* groper);
void FreeBindGroup(cGroperBindGroup* group);
}  // namespace GroperFile
