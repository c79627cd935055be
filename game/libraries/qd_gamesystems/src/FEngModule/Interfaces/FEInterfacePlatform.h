#pragma once
// The platform half of the UI engine's game interface: package data comes from the loaded stream
// assets of type "FEngScreen"; package resources become shader-core textures and materials, font pairs,
// model instances, effect handles and package references; texture releases wait out the frames the
// graphics processor may still read them; objects take and drop their model and effect handles. The
// drawing side turns visible objects into scene submissions through these handles. Main thread only.
#include <cstdint>

#include "FEngModule/FEng/FEGameInterface.h"
#include "Maths/cMatrix.h"

struct sRenderView;
struct FEObjData;
struct FEString;
struct FEModel;
struct FEngStyleNode;
class cModelInstance;

namespace Morwel::RFW {
class cTarnFont;
}

// An accumulated object colour, per channel nominally 0 to 255 (products of contexts are not clamped).
struct FEngRGBA {
    u32 r = 0;
    u32 g = 0;
    u32 b = 0;
    u32 a = 0;
};

// An image the UI draws: a texture of the texture registry and its material on the front end's layer.
struct FEngImageHandle {
    s32 texture = 0;
    s16 material = 0;
};

// The fonts of a font resource: the main font and the effect font laid out like it (or none).
struct FEngFontHandle {
    Morwel::RFW::cTarnFont* main = nullptr;
    Morwel::RFW::cTarnFont* effect = nullptr;
};

// An effect object's Handle: the ELF hash of the effect's name in the low 32 bits and, once the object is
// built, whether the effect is switched on (kEffectSwitchedOn). No memory is owned, so clones of the
// object may share it.
constexpr std::uintptr_t kEffectSwitchedOn = std::uintptr_t{1} << 32;
inline bool FEngEffectIsOn(std::uintptr_t handle) { return (handle & kEffectSwitchedOn) != 0; }

// The object's local transform: scale by Size, rotate about Pivot by the conjugate of Rot, move by Pos.
// Pivot and position z count only for objects placed in 3-D (FEOBJ_3DPlacement).
cMatrix MakeFEngTransform(const FEObject* object);
cMatrix MakeFEngTransform(const FEObjData* data);
void ConvertMatrixToFEMatrix4(const cMatrix& in, FEMatrix4* out);
void ConvertFEMatrix4ToMatrix(const FEMatrix4& in, cMatrix* out);
constexpr u32 FEOBJ_3DPlacement = 0x20000000;

class cFEInterfacePlatform : public FEGameInterface {
public:
    static constexpr u32 kBusyTextures = 256;
    static constexpr u32 kDeferFrames = 2;
    static constexpr const char* kAssetType = "FEngScreen";

    // The data of the loaded "FEngScreen" asset of that file name (directories dropped), or null; size
    // receives its bytes.
    static const unsigned char* FindPackageData(const char* name, u32* size = nullptr);
    // The bytes of loaded package data, found among the loaded "FEngScreen" assets; 0 when none holds it.
    static u32 PackageDataSize(const void* data);

    bool LoadResources(FEPackage* package, s32 count, FEResourceRequest* requests) override;
    bool UnloadResources(FEPackage* package, s32 count, FEResourceRequest* requests) override;
    void Init() override { mbLocalisationDebug = false; }
    void DeInit() override {}

    // [Objects] Each model object holds a reference to its model; each effect object gets its own
    // effect handle, started switched on. Destruction gives both back.
    void ConstructPackageObjects(FEPackage* package);
    void SetEffectOn(FEObject* effect, bool on);

    // [Drawing] One visible object, in the render context given by its matrix reference (or matrix) and
    // the context's accumulated colour. Objects without loaded data or handles draw nothing.
    void RenderImage(FEImage* image, u64* matrixRef, const FEngRGBA& colour);
    void RenderAnimImage(FEAnimImage*, FEObject*) {}

    // [Images and fonts] The font pair of a font name (up to its last '.'): the main font, else font
    // resource 0's, and the effect font lined up with the main one.
    static FEngFontHandle FindFont(const char* name);
    // The named texture as an image; the name's own registration is released once the image holds it.
    FEngImageHandle RegisterImage(const char* name);
    // One more reference to the texture and a front-end material for it.
    static FEngImageHandle RegisterImage(s32 texture);
    // Releases the texture (its last reference after the busy frames) and the material.
    void UnregisterImage(FEngImageHandle& image);
    // A texture reference goes: the last one waits in the busy list, any other at once.
    void ReleaseTexture(s32 texture);

    // The last reference of a texture waits in the busy list until the countdown runs out (every new
    // entry restarts it); a full list releases at once.
    void DeferTextureRelease(s32 texture);
    // Once per rendered frame: counts down, and at zero releases every listed texture.
    void RenderUpdate();
    u32 BusyTextureCount() const { return static_cast<u32>(mBusyTextureHandles.mpHandle - mBusyTextureHandles.mHandles); }

    sRenderView* mpView = nullptr;
    struct BusyTextureHandles {
        s32 mHandles[kBusyTextures] = {};
        u32 mDeferFrames = 0;
        s32* mpHandle = mHandles;
    } mBusyTextureHandles;
    bool mbLocalisationDebug = false;
};

// The resource name without its directories (everything up to the last '/' and then the last '\').
const char* FEngStripPath(const char* name);
