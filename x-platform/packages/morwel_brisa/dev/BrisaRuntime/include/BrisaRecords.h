#pragma once
// The records of an effect definition as the runtime holds them: native structures in host byte order
// with real pointers, decoded from the big-endian effect file (BrisaEffectFile.h). Each record names its
// size in the file (kFileSize); the member tokens (BrisaTokenTables.h) give every member's place in both.
// Names point into the loaded file block, which outlives its definition; texture handles are s32 and
// mesh handles model instances, as the renderer gives them.
#include <cstddef>

#include "Maths/cColour8.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "ParticleWaveForm.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}
class cBrisaBindings;
class cModelInstance;
class cBrisaGeomPlugin;
class cBrisaPostProPlugin;
struct cBrisaParticleEffect;
struct cBrisaPostProEffect;
struct cBrisaGeomEffect;
struct cBrisaForceEffect;
struct cBrisaLightEffect;

// One run of bytes copied from a file record into a native one, each unit (1, 2 or 4 bytes) converted
// from big-endian. Pointers and run-time words are not spans: the decoder sets them.
struct sBrisaFileSpan {
    u16 mFileOffset;
    u16 mNativeOffset;
    u16 mBytes;
    u16 mUnit;
};

struct sBrisaRecordLayout {
    u32 mFileSize;
    u32 mNativeSize;
    const sBrisaFileSpan* mpSpans;
    u32 mSpanCount;
};

// [SECTION] Head record

struct cBrisaEffectDefinition {
    static constexpr u32 kVersion = 0x00010010;
    static constexpr u32 kFileSize = 36;

    u32 mVersion;
    u32 mNameHash;
    cBrisaParticleEffect* mpParticles;
    cBrisaPostProEffect* mpPostPro;
    cBrisaGeomEffect* mpGeom;
    cBrisaForceEffect* mpForces;
    cBrisaLightEffect* mpLights;
    cBrisaBindings* mpBindings;         // run-time
    cBrisaEffectDefinition* mpNext;     // run-time
    const u8* mpBlock;                  // the file block the names point into
    u32 mBlockSize;
};

// [SECTION] Particles

class cParticleDescriptor;

struct cBrisaParticleEffect {
    static constexpr u32 kFileSize = 12;
    // A descriptor from the effect manager's allocator appended; null when it cannot be had.
    cParticleDescriptor* DescriptorAdd();
    // Unlinked, de-initialised and freed; null is ignored.
    void DescriptorRemove(cParticleDescriptor* descriptor);

    u32 mHash;
    cParticleDescriptor* mpDescriptors;
    cBrisaParticleEffect* mpNext;  // run-time
};

// Descriptor flags (mFlags).
enum : u32 {
    PARTICLE_DES_DO_LIGHTING = 0x1,
    PARTICLE_DES_DO_REPEAT = 0x4,
    PARTICLE_DES_CELL_RENDER = 0x8,
    PARTICLE_DES_DYNAMIC_PLACEMENT = 0x10,
    PARTICLE_DES_DO_USE_MATRICES = 0x20,
    PARTICLE_DES_ORIENT_TO_CAMERA = 0x40,
    PARTICLE_DES_DO_WORLD_ACC = 0x80,
    PARTICLE_DES_DO_IGNORE_ROT = 0x100,
    PARTICLE_DES_DO_PREFORM = 0x2000,
    PARTICLE_DES_DISABLED = 0x4000,
    PARTICLE_DES_RIBBON = 0x8000,        // derived by Build
    PARTICLE_DES_MESH = 0x10000,         // derived by Build
    PARTICLE_DES_COLLIDE_WITH_WORLD = 0x20000,
    PARTICLE_DES_DO_SIMULATE_ALWAYS = 0x40000,
};

enum eParticleShape : u32 {
    PARTICLE_SHAPE_SPRITE = 0,
    PARTICLE_SHAPE_QUAD,
    PARTICLE_SHAPE_BOX,
    PARTICLE_SHAPE_TILT,
    PARTICLE_SHAPE_AXIS,
    PARTICLE_SHAPE_RIBBON_QUAD,
    PARTICLE_SHAPE_RIBBON_TILT,
    PARTICLE_SHAPE_RIBBON_AXIS,
    PARTICLE_SHAPE_MESH,
    PARTICLE_SHAPE_MESH_SPRITES,
    PARTICLE_SHAPE_TILT2,
};

// Behaviour flags (mFlags).
enum : u32 {
    PARTICLE_BEH_DO_ROTATE = 0x1,
    PARTICLE_BEH_DO_REVERSE = 0x8,
    PARTICLE_BEH_DO_RADIAL = 0x10,
    PARTICLE_BEH_DO_OFFSETROT = 0x20,
    PARTICLE_BEH_DO_ROTXYZ = 0x40,
    PARTICLE_BEH_DO_SIZEXYZ = 0x80,
    PARTICLE_BEH_DO_DRAG = 0x100,
    PARTICLE_BEH_DO_BURST = 0x200,
    PARTICLE_BEH_DO_INHERITVEL = 0x800,
    PARTICLE_BEH_DO_CLONE = 0x1000,
    PARTICLE_BEH_DO_WAVEALPHA = 0x2000,
    PARTICLE_BEH_DO_WAVERGB = 0x4000,
    PARTICLE_BEH_DO_WAVEX = 0x8000,
    PARTICLE_BEH_DO_WAVEY = 0x10000,
    PARTICLE_BEH_DO_WAVEZ = 0x20000,
    PARTICLE_BEH_DO_COLOURSTEP0 = 0x40000,
    PARTICLE_BEH_DO_COLOURSTEP1 = 0x80000,
    PARTICLE_BEH_DO_COLOURSTEP2 = 0x100000,
    PARTICLE_BEH_DO_COLOURSTEP3 = 0x200000,
    PARTICLE_BEH_DO_ENDON_SPRITE = 0x400000,
    PARTICLE_BEH_DO_ENDON_ACTIVE = 0x800000,
    PARTICLE_BEH_DO_PROPORTIONAL = 0x1000000,
};

enum eParticleWaveSlot : u32 {
    WAVEFORM_ALPHA = 0,
    WAVEFORM_RGB = 1,
    WAVEFORM_X = 2,
    WAVEFORM_Y = 3,
    WAVEFORM_Z = 4,
};

enum eParticleRGBAVarianceMode : u32 { RGBA_VARIANCE_NONE = 0, RGBA_VARIANCE_INDEPENDENT = 1, RGBA_VARIANCE_LINEAR = 2 };

struct cParticleBehaviourBaseVarianceCompiled {
    static constexpr u32 kPairs = 47;
    float aData[kPairs][2];
    u32 size;
    u32 dummy;
};

class cParticleBehaviour {
public:
    static constexpr u32 kFileSize = 1184;

    void Init();
    void Build();
    void UnBuild() {}
    void CompileBaseVariance();
    void BuildColourSteps();
    void BuildRadius();
    float GetDurationMax() const { return mLifeBase + mLifeVariance; }
    void Lerp(const cParticleBehaviour* a, const cParticleBehaviour* b, float t);
    cParticleWaveForm* WaveFormAdd(u32 kind);
    void WaveFormRemove(u32 kind);
    cParticleWaveForm** WaveFormSlot(u32 kind);

    cVector mAccBase;
    cVector mAccVariance;
    cVector mAxisBase;
    cVector mOffsetRotXYZBase;
    cVector mOffsetRotXYZVariance;
    cVector mOffsetRotXYZVelBase;
    cVector mOffsetRotXYZVelVariance;
    cVector mOffsetRotXYZAccBase;
    cVector mOffsetRotXYZAccVariance;
    cVector mRotXYZBase;
    cVector mRotXYZVariance;
    cVector mRotXYZVelBase;
    cVector mRotXYZVelVariance;
    cVector mRotXYZAccBase;
    cVector mRotXYZAccVariance;
    cVector mPivotPoint;
    cVector mPosBase;
    cVector mPosVariance;
    cVector mRingRadius;
    cVector mSizeXYZBase;
    cVector mSizeXYZVariance;
    cVector mSizeXYZVelBase;
    cVector mSizeXYZVelVariance;
    cVector mSizeXYZAccBase;
    cVector mSizeXYZAccVariance;
    cVector mVelBase;
    cVector mVelVariance;
    cVector mRGBADiff;
    cVector mColourStepsRGBAv[4];
    float mDivisors[4];
    cColour8 mRGBA0;
    cColour8 mRGBA1;
    cColour8 mRGBABase;
    cColour8 mRGBAVar;
    cColour8 mColour[4];
    float mColourTime[4];
    cColour8 mColourStepRGBA[4];
    float mRGBATime[4];
    u32 mColourSteps;
    u32 mRGBAVarianceMode;
    float mZero;
    float mAlphaFadeOutPlusInvOneMinusAlphaFadeOut;
    float mAlphaFadeInInv;
    float mNegInvOneMinusAlphaFadeOut;
    float mAlphaFadeIn;
    float mAlphaFadeOut;
    float mCellSize;
    float mCloneScaleInTime;
    float mDragFactor;
    float mMass;
    float mSizeBase;
    float mSizeVariance;
    float mSizeVelBase;
    float mSizeVelVariance;
    float mSizeAccBase;
    float mSizeAccVariance;
    float mEmissionRateBase;
    float mEmissionRateVariance;
    float mLifeBase;
    float mLifeVariance;
    float mRadius;
    float mScale;
    u32 mEmissionCountClamp;
    u32 mFlags;
    cParticleWaveForm* mpWaveFormX;
    cParticleWaveForm* mpWaveFormY;
    cParticleWaveForm* mpWaveFormZ;
    cParticleWaveForm* mpWaveFormAlpha;
    cParticleWaveForm* mpWaveFormRGB;
    cParticleBehaviour* mpNext;
    cParticleBehaviourBaseVarianceCompiled mBVCompiled;
    u32 mEmissionRateHasBeenScaled;
    u32 mEmissionCountClampVariance;
    float mEndOnAlphaFade;
    float mEndOnScale;
    float mEndOnStartAngle;
    float mEndOnEndAngle;
    float mTimeScale;
    float mTimeScaleVariance;
    float mEmitterVelWeight;
    float mParticleTintAmount;
    u32 mRibbonParticleCount;
    float mOneOverDragFactor;
    float mOneOverDragFactor2;
};
static_assert(offsetof(cParticleBehaviour, mRGBADiff) == 432 && offsetof(cParticleBehaviour, mRGBA0) == 528 &&
              offsetof(cParticleBehaviour, mColourSteps) == 608 && offsetof(cParticleBehaviour, mRadius) == 696 &&
              offsetof(cParticleBehaviour, mFlags) == 708 && offsetof(cParticleBehaviour, mpWaveFormX) == 712,
              "members before the wave-form pointers keep their file offsets");

// Material flags (mFlags).
enum : u32 {
    PARTICLE_MAT_FLAG_MULTIFRAME = 0x1,
    PARTICLE_MAT_FLAG_INTERFRAMEBLEND = 0x2,
    PARTICLE_MAT_ALPHA_TEST_ENABLE = 0x4,
    PARTICLE_MAT_Z_TEST_ENABLE = 0x10,
    PARTICLE_MAT_Z_WRITE_ENABLE = 0x20,
    PARTICLE_MAT_FLAG_LAYERGROUP = 0x80,
    PARTICLE_MAT_FLAG_WRAP_U = 0x100,
    PARTICLE_MAT_FLAG_WRAP_V = 0x200,
    PARTICLE_MAT_FLAG_DISTORTION = 0x400,
    PARTICLE_MAT_DO_MESH0 = 0x800,
    PARTICLE_MAT_DO_MESH1 = 0x1000,
    PARTICLE_MAT_DO_MESH2 = 0x2000,
    PARTICLE_MAT_DO_MESH3 = 0x4000,
    PARTICLE_MAT_DO_MESH4 = 0x8000,
    PARTICLE_MAT_FLAG_UVANIMNORMALISE = 0x10000,
    PARTICLE_MAT_FLAG_PLAYONCE = 0x20000,
    PARTICLE_MAT_FLAG_FOG = 0x40000,
};

class cParticleMaterial {
public:
    static constexpr u32 kFileSize = 160;
    static constexpr u32 kMeshes = 5;

    void Init();
    void DeInit();
    void Build();
    void UnBuild();

    u32 mID;
    s32 mTextureHandle;             // run-time
    u32 mMaterialHandle;            // run-time
    cModelInstance* mMeshHandle;    // run-time
    const char* mpTextureName;
    const char* mpMeshName;
    const char* mpLayerGroupName;
    u32 mFlags;
    u32 mFrameMask;
    s32 mFrameBase;
    s32 mFrameVariance;
    s32 mFrameCount;
    u8 mXFrames;
    u8 mYFrames;
    u8 mFPS;
    u8 mBlendMode;
    u8 mAlphaTestMode;
    u8 mAlphaTestValue;
    u8 mZTestMode;
    u8 mPad;
    u8 mUCoordOption;
    u8 mVCoordOption;
    u8 mPad2[2];
    u32 mLayer;
    float mRibbonStretch;
    float mDistortionFactor;
    const char* mpNormalMapName;
    cModelInstance* mMeshHandles[kMeshes];  // run-time
    const char* mpMeshNames[kMeshes];
    u32 mMeshPercentages[kMeshes];
    float mMeshIntervals[kMeshes];
    u32 mMeshCount;
};

class cParticleDescriptor {
public:
    static constexpr u32 kFileSize = 92;

    void Init();
    void DeInit();
    void Build();
    void UnBuild();
    float GetDurationMax() const;
    float GetParticleDurationMax() const;
    cParticleBehaviour* BehaviourAdd();
    void BehaviourRemove(cParticleBehaviour* behaviour);
    cParticleDescriptor* DescriptorAdd();
    void DescriptorRemove(cParticleDescriptor* child);
    cParticleMaterial* MaterialAdd();
    void MaterialRemove();
    void MaterialRemove(cParticleMaterial* material);
    bool IsChildOf(const cParticleDescriptor* ancestor) const;

    u32 mCycles;
    float mPauseTime;
    float mPauseTimeVariance;
    float mRepeatTime;
    float mRepeatTimeVariance;
    float mEmitterLifeBase;
    float mEmitterLifeVariance;
    u32 mEmitterLifeInfiniteFlag;
    u32 mFlags;
    u32 mLodGroup;
    u32 mRenderGroup;
    u32 mShape;
    float mBlendLast;
    s32 mBehaviourCount;
    cParticleBehaviour* mpBehaviours;
    cParticleBehaviour* mpBehaviourTemp;
    cParticleBehaviour* mpBehaviour;
    cParticleMaterial* mpMaterial;
    const char* mpName;
    cBrisaEffectDefinition* mpDef;
    cParticleDescriptor* mpParent;
    cParticleDescriptor* mpChild;
    cParticleDescriptor* mpNext;
};
static_assert(offsetof(cParticleDescriptor, mShape) == 44 && offsetof(cParticleDescriptor, mBehaviourCount) == 52);

// Editing allocations of particle records and the count of behaviours made so far; the particle manager
// installs its allocator (Part of the particle system), tests their own.
namespace BrisaParticleRecords {
void SetAllocator(Zeph::Allocator::ITaggedAllocator* allocator);
Zeph::Allocator::ITaggedAllocator* GetAllocator();
}  // namespace BrisaParticleRecords
extern s32 gParticleDescriptorBehCount;

// [SECTION] Forces

struct cParticleForce {
    static constexpr u32 kFileSize = 32;
    cVector mVector;
    u32 mFlags;
    float mSize;
    u32 mType;
    u32 mPad;
};
static_assert(sizeof(cParticleForce) == cParticleForce::kFileSize);

struct cBrisaForceEffect {
    static constexpr u32 kFileSize = 20;
    u32 mID;
    u32 mForceCount;
    cParticleForce* mpForces;
    cBrisaEffectDefinition* mpDef;
    cBrisaForceEffect* mpNext;  // run-time
};

// [SECTION] Geometry

struct cBrisaTrajectory {
    cVector mPosBase;
    cVector mPosVariance;
    cVector mVelBase;
    cVector mVelVariance;
    cVector mAccBase;
    cVector mAccVariance;
    cParticleWaveForm mWaveFormX;
    cParticleWaveForm mWaveFormY;
    cParticleWaveForm mWaveFormZ;
    u32 mPad[2];  // to the console's 16-byte multiple
};
static_assert(sizeof(cBrisaTrajectory) == 272 && offsetof(cBrisaTrajectory, mWaveFormX) == 96);

// A geometry plugin's record: mpNext, then the plugin's members. The records share that first member
// (standard layout, so offsetof gives their native offsets) and are reached by casting.
struct cBrisaGeomBehaviour {
    cBrisaGeomBehaviour* mpNext;
};
struct cBrisaGeomBehaviourCube {
    cBrisaGeomBehaviour* mpNext;
    float mWidth, mHeight, mDepth;
};
struct cBrisaGeomBehaviourCylinder {
    cBrisaGeomBehaviour* mpNext;
    float mBotWidth, mTopWidth, mHeight;
    u32 mSubdivisions;
};
struct cBrisaGeomBehaviourQuad {
    cBrisaGeomBehaviour* mpNext;
    float mWidth, mHeight, mDotProdBase, mDotProdScale;
};
struct cBrisaGeomBehaviourSpline {
    cBrisaGeomBehaviour* mpNext;
    u32 mControlPointCount;
    float mWidth, mWobble;
};
struct cBrisaGeomBehaviourSphere {
    cBrisaGeomBehaviour* mpNext;
    float mRadius, mHeight, mU0, mU1, mV0, mV1;
    u32 mSubdivisions;
};

enum : u32 {
    GEOM_FLAG_INFINITE = 0x1,
    GEOM_FLAG_REPEAT = 0x2,
    GEOM_FLAG_TRAJ_POS = 0x4,
    GEOM_FLAG_TRAJ_SCALE = 0x8,
    GEOM_FLAG_TRAJ_ROT = 0x10,
    GEOM_FLAG_PIVOT = 0x20,
    GEOM_FLAG_AXIS = 0x40,
    GEOM_FLAG_DOTPROD = 0x80,
    GEOM_FLAG_CAMFACE = 0x100,
    GEOM_FLAG_DISABLED = 0x200,
    GEOM_FLAG_LIT = 0x400,
};

struct sBrisaGeomDesTransform;

struct cBrisaGeomDescriptor {
    static constexpr u32 kFileSize = 960;

    // Every member its default (infinite, pivot at the centre, scale 1, waves of type none); with a plugin,
    // it and a scratch behaviour of it.
    void Init(cBrisaGeomPlugin* plugin);
    // The activity state now (0 inactive, 1 fading in, 2 full, 3 fading out) and, when active, the
    // transform, drawn from a copy of the bindings' seed; mpBehaviour becomes the first behaviour.
    u32 Update(const cTime& time, cBrisaBindings& bindings, sBrisaGeomDesTransform* transform);
    // Appended to the behaviour list; null without a plugin or when it cannot be had.
    cBrisaGeomBehaviour* BehaviourAdd();
    void BehaviourRemove(cBrisaGeomBehaviour* behaviour);
    // A fresh material in mpMaterial (one already there is replaced, not freed); null when it cannot be had.
    cParticleMaterial* MaterialAdd();
    // The own material is unregistered from the renderer and freed; another one only freed.
    void MaterialRemove(cParticleMaterial* material);

    cBrisaTrajectory mPos;
    cBrisaTrajectory mScale;
    cBrisaTrajectory mRot;
    cVector mPivot;
    cVector mAxis;
    u32 mBlendMode;
    float mDotProdBase;
    float mDotProdAdd;
    float mDotProdMax;
    float mDotProdMin;
    float mDotProdMul;
    float mDuration;
    float mDurationTotal;
    float mFadeInTime;
    float mFadeOutTime;
    u32 mFrameLerpMode;
    u32 mFlags;
    float mLoopTime;
    float mPauseTime;
    u32 mRenderGroup;
    s32 mPriority;
    cParticleMaterial* mpMaterial;
    cBrisaGeomBehaviour* mpBehaviour;
    cBrisaGeomBehaviour* mpBehaviours;
    cBrisaGeomBehaviour* mpBehaviourTemp;
    cBrisaGeomPlugin* mpPlugin;
    const char* mpPluginName;
    cBrisaEffectDefinition* mpDef;
    cBrisaGeomDescriptor* mpNext;
    cBrisaGeomDescriptor* mpRenderGroupNext;  // carried in files, read by nothing: not decoded
};
static_assert(offsetof(cBrisaGeomDescriptor, mPriority) == 908, "members before the pointers keep their file offsets");

struct cBrisaGeomEffect {
    static constexpr u32 kFileSize = 24;

    // A descriptor of the named plugin (an unknown name: none) appended; null when it cannot be had.
    cBrisaGeomDescriptor* DescriptorAdd(const char* pluginName);
    // Unlinked when listed; its behaviours, scratch behaviour and material torn down; freed.
    void DescriptorRemove(cBrisaGeomDescriptor* descriptor);
    // Seconds until every descriptor has faded out; -1 for one without end, 0 without descriptors.
    float GetDurationMax() const;

    u32 mHash;
    u32 mFlags;
    u32 mDescriptorCount;
    u32 mRenderGroup;
    cBrisaGeomDescriptor* mpDescriptors;
    cBrisaGeomEffect* mpNext;  // the manager's list
};

// [SECTION] Lights

struct cBrisaLightBehaviour {
    static constexpr u32 kFileSize = 112;
    // Every byte zero, then direction straight down, size 1, and a SIN wave of frequency and
    // amplitude 1 clamped to 0..1: a light fades from this.
    void SetDefault();
    // Positions, sizes and the wave's floats blended, colours by cColour8::Lerp; the wave's id and type
    // from `a`; mRGBA and mpNext left. `a` may be this.
    void Lerp(const cBrisaLightBehaviour& a, const cBrisaLightBehaviour& b, float t);
    cVector mDir;
    cVector mPos;
    cParticleWaveForm mRGBAWave;
    float mSize;
    float mConeAngle;
    cColour8 mRGBA0;
    cColour8 mRGBA1;
    cColour8 mRGBA;
    cBrisaLightBehaviour* mpNext;
};
static_assert(offsetof(cBrisaLightBehaviour, mRGBA) == 104);

enum : u32 { LIGHT_DO_INFINITE = 0x1, LIGHT_DO_REPEAT = 0x2, LIGHT_DO_CAST_SHADOWS = 0x4 };
enum : u32 { LIGHT_LS_GLOBAL = 0x1, LIGHT_LS_PEOPLE = 0x2, LIGHT_LS_CREATURE = 0x4, LIGHT_LS_PROP = 0x8, LIGHT_LS_TARGET = 0x10 };

struct cBrisaLightDescriptor {
    static constexpr u32 kFileSize = 176;
    static constexpr u32 kFileBehaviourTemp = 48;  // the embedded behaviour's place in the file record
    // 0 inactive, 1 fading in, 2 full, 3 fading out; t the seconds into the phase.
    u32 IsActive(const cTime& time, cBrisaBindings* bindings, float& t) const;
    // The state, with mBehaviourTemp filled (key by scaler, faded, colour by wave) and mpBehaviour on it.
    u32 Update(const cTime& time, cBrisaBindings* bindings);
    cBrisaLightBehaviour* BehaviourAdd();
    void BehaviourRemove(cBrisaLightBehaviour* behaviour);
    float mDuration;
    float mFadeInTime;
    float mFadeOutTime;
    u32 mFlags;
    u32 mSet;
    u32 mType;
    s32 mPriority;
    cBrisaLightBehaviour* mpBehaviour;
    cBrisaLightBehaviour* mpBehaviours;
    cBrisaLightBehaviour mBehaviourTemp;
    cBrisaEffectDefinition* mpDef;
    cBrisaLightDescriptor* mpNext;
};

struct cBrisaLightEffect {
    static constexpr u32 kFileSize = 24;
    void Build() {}
    void UnBuild() {}
    cBrisaLightDescriptor* DescriptorAdd();
    void DescriptorRemove(cBrisaLightDescriptor* descriptor);
    float GetDurationMax() const { return 0.0f; }
    u32 mHash;
    u32 mFlags;
    u32 mDescriptorCount;
    cBrisaLightDescriptor* mpDescriptors;
    cBrisaEffectDefinition* mpEffect;
    cBrisaLightEffect* mpNext;  // the manager's list
};

// [SECTION] Post-processing

// A post-processing plugin's record: mpNext, then the plugin's members (as for geometry records).
struct cBrisaPostProBehaviour {
    cBrisaPostProBehaviour* mpNext;
};

struct sBrisaPostProBloomMip {
    float mU0, mU1, mV0, mV1;
    cColour8 mRGBA;
};
using sBrisaPostProGloomMip = sBrisaPostProBloomMip;

struct cBrisaPostProBehaviourBloom {
    cBrisaPostProBehaviour* mpNext;
    sBrisaPostProBloomMip mMips[4];
    float mLuminance;
    void* mpMaterials;        // run-time
    void* mpRenderMaterials;  // run-time
};
using cBrisaPostProBehaviourGloom = cBrisaPostProBehaviourBloom;

struct cBrisaPostProBehaviourBulge {
    cBrisaPostProBehaviour* mpNext;
    float mBase, mFreq, mAmp, mSize, mClampMin, mClampMax;
    s32 mRadSteps, mArcSteps;
    void* mpMaterials;
    void* mpRenderMaterials;
};

struct cBrisaPostProBehaviourCameraShake {
    cBrisaPostProBehaviour* mpNext;
    static constexpr u32 kFileVectors = 16;  // the vectors start 16-byte aligned in the file
    cVector mPosBase;
    cVector mRotBase;
    float mDecayRadiusMin;
    float mDecayRadiusMax;
    u32 mFlags;
    cParticleWaveForm mWaveForms[6];
};

struct cBrisaPostProBehaviourFastTint {
    cBrisaPostProBehaviour* mpNext;
    cColour8 mRGBA;
};

struct cBrisaPostProBehaviourFlexibleTint {
    cBrisaPostProBehaviour* mpNext;
    cColour8 mRGBA;
    u32 mBlendMode;
    void* mpMaterials;
    void* mpRenderMaterials;
};

struct cBrisaPostProBehaviourTextureTint {
    cBrisaPostProBehaviour* mpNext;
    cColour8 mRGBA;
    u32 mBlendMode;
    u32 mTintType;
    u32 mDivisions;
    float mInnerRadius;
    float mOuterRadius;
    u32 mTexRepeat;
    void* mpMaterial;
    void* mpRenderMaterial;
};

struct cBrisaPostProBehaviourLens {
    cBrisaPostProBehaviour* mpNext;
    float mStretch, mZoom;
    u32 mStepsX, mStepsY;
    void* mpMaterials;
    void* mpRenderMaterials;
};

struct cBrisaPostProBehaviourMotionBlur {
    cBrisaPostProBehaviour* mpNext;
    float mBlurriness;
};

enum : u32 { POSTPRO_DO_DISABLED = 0x1, POSTPRO_DO_INFINITE = 0x2, POSTPRO_DO_LOOPING = 0x4 };

struct cBrisaPostProDescriptor {
    static constexpr u32 kFileSize = 76;

    // Times 0, infinite, no pointers; with a plugin, it and a scratch behaviour of it, initialised and
    // given its render resources.
    void Init(cBrisaPostProPlugin* plugin);
    // The scratch behaviour and every keyframe lose their render resources and are destroyed; names the
    // editor set go back to the small allocator.
    void DeInit();
    // A keyframe with its render resources appended; null without a plugin or when it cannot be had.
    cBrisaPostProBehaviour* BehaviourAdd();
    // Unlinked when listed, its render resources given back, destroyed; nothing without a plugin.
    void BehaviourRemove(cBrisaPostProBehaviour* behaviour);

    float mDuration;
    float mDurationTotal;
    float mFadeInTime;
    float mFadeOutTime;
    u32 mFlags;
    float mLoopTime;
    float mPauseTime;
    s32 mPriority;
    u32 mRenderGroup;
    const char* mpTextureName;
    const char* mpLayerGroupName;
    cBrisaPostProBehaviour* mpBehaviour;
    cBrisaPostProBehaviour* mpBehaviours;
    cBrisaPostProBehaviour* mpBehaviourTemp;
    cBrisaEffectDefinition* mpDef;
    cBrisaPostProPlugin* mpPlugin;
    const char* mpPluginName;
    cBrisaPostProDescriptor* mpNext;
    cBrisaPostProDescriptor* mpRenderGroupNext;  // carried in files, read by nothing: not decoded
};

struct cBrisaPostProEffect {
    static constexpr u32 kFileSize = 24;
    // A descriptor of the named plugin (an unknown name: none) from the effect manager's allocator
    // appended; null when it cannot be had.
    cBrisaPostProDescriptor* DescriptorAdd(const char* pluginName);
    // Unlinked when listed, de-initialised and freed; null is ignored.
    void DescriptorRemove(cBrisaPostProDescriptor* descriptor);

    u32 mHash;
    u32 mFlags;
    u32 mDescriptorCount;
    u32 mRenderGroup;
    cBrisaPostProDescriptor* mpDescriptors;
    cBrisaPostProEffect* mpNext;  // run-time
};

// [SECTION] Record layouts for decoding

namespace BrisaLayouts {
extern const sBrisaRecordLayout kParticleDescriptor;
extern const sBrisaRecordLayout kParticleBehaviour;
extern const sBrisaRecordLayout kParticleMaterial;
extern const sBrisaRecordLayout kWaveForm;
extern const sBrisaRecordLayout kForce;
extern const sBrisaRecordLayout kGeomDescriptor;
extern const sBrisaRecordLayout kLightDescriptor;
extern const sBrisaRecordLayout kLightBehaviour;
extern const sBrisaRecordLayout kPostProDescriptor;
}  // namespace BrisaLayouts

// Copies a record's spans from a big-endian file record into a native one.
void BrisaDecodeSpans(const sBrisaRecordLayout& layout, const u8* file, void* native);
