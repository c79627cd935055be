#pragma once
// The platform half of the UI engine's game interface: package data comes from the loaded stream
// assets of type "FEngScreen"; package resources become shader-core textures and materials, font pairs,
// model instances, effect handles and package references; texture releases wait out the frames the
// graphics processor may still read them; objects take and drop their model and effect handles. The
// drawing side turns visible objects into scene submissions through these handles. Main thread only.
#include <cstdint>

#include "Brisa/cBrisaInstance.h"
#include "FEngModule/FEng/FEGameInterface.h"
#include "Maths/cMatrix.h"

#include "cTarnFont.h"

struct sRenderView;
struct FEObjData;
struct FEString;
struct FEModel;
struct FEngStyleNode;
struct FEColor;
class cModelInstance;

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

// A model resource: one reference for the package's resource and one per object drawing it.
struct FEngModelHandle {
    u32 refcount = 0;
    cModelInstance* model = nullptr;
};

// An effect object's own effect. The resource names the effect by hash; each built effect object
// replaces that hash in its Handle by one of these, and puts the hash back when it is destroyed.
struct FEngEffectHandle {
    cBrisaInstance effect;
    u32 nameHash = 0;  // the effect file's
};
// The effect handle an effect object holds once built, or null while its Handle is still the hash.
FEngEffectHandle* FEngGetEffectHandle(const FEObject* object);

// The object's local transform: scale by Size, rotate about Pivot by the conjugate of Rot, move by Pos.
// Pivot and position z count only for objects placed in 3-D (FEOBJ_3DPlacement).
cMatrix MakeFEngTransform(const FEObject* object);
cMatrix MakeFEngTransform(const FEObjData* data);
void ConvertMatrixToFEMatrix4(const cMatrix& in, FEMatrix4* out);
void ConvertFEMatrix4ToMatrix(const FEMatrix4& in, cMatrix* out);
constexpr u32 FEOBJ_3DPlacement = 0x20000000;

// The text styles in scope of one string, as the font renderer looks them up: at most 64, further ones
// are not found. Pair 0 is a style's colour and gradient, pair 1 its effect colour twice, all in the
// text colour form and scaled by the string's context colour.
struct FEngStyleTable {
    static constexpr u32 kMaxStyles = 64;
    struct Entry {
        u32 hash;  // FEHashUpper of the style's name
        Morwel::RFW::FontStyle pairs[2];
    };
    // Walks the node chain up through its parents, each node's styles in order.
    void Build(const FEngStyleNode& styles, const FEngRGBA& colour);
    void Clear() { end = entries; }

    Entry entries[kMaxStyles];
    Entry* end = entries;
};

// Style lookups of the font renderer over an FEngStyleTable: the named style's colour pair `index`, or null.
namespace FEngStyleDetail {
const Morwel::RFW::FontStyle* FindStyleCallback(void* context, const char* name, u32 index);
const Morwel::RFW::FontStyle* FindStyleEffect0(void* context, const char16_t* tag);
const Morwel::RFW::FontStyle* FindStyleEffect1(void* context, const char16_t* tag);
}  // namespace FEngStyleDetail

// A text colour word: red in the low byte, then green and blue, alpha scaled to 0-128 in the high byte;
// each channel the product of the two colours over 255, at most 255.
u32 FEngTextColour(const FEColor& colour, const FEngRGBA& context);

// The font requests of one string: the effect pass (drawn first, when there is one) and the main pass.
// The requests look their styles up in `styles`, so the passes are used where they were built.
struct FEngStringPasses {
    FEngStringPasses() = default;
    FEngStringPasses(const FEngStringPasses&) = delete;
    FEngStringPasses& operator=(const FEngStringPasses&) = delete;

    Morwel::RFW::RenderInfo effect;
    Morwel::RFW::RenderInfo main;
    bool hasEffect = false;
    FEngStyleTable styles;
};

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

    cFEInterfacePlatform() = default;
    cFEInterfacePlatform(const cFEInterfacePlatform&) = delete;
    cFEInterfacePlatform& operator=(const cFEInterfacePlatform&) = delete;
    ~cFEInterfacePlatform() override;

    // Images become image handles (or, for "x.fng.ext", the data of package x.fng), fonts font pairs,
    // models model handles, effects the hash of their name, packages their data; other types are left.
    bool LoadResources(FEPackage* package, s32 count, FEResourceRequest* requests) override;
    bool UnloadResources(FEPackage* package, s32 count, FEResourceRequest* requests) override;
    void Init() override { mbLocalisationDebug = false; }
    void DeInit() override {}

    // [Objects] Each model object holds a reference to its model; each effect object gets its own
    // effect handle, started switched on. Destruction gives both back.
    void ConstructPackageObjects(FEPackage* package);
    void DestroyPackageObjects(FEPackage* package);
    void SetEffectOn(FEObject* effect, bool on);

    // [Models] A new model handle (reference count 1) with a hidden, lit instance on the UI's layers;
    // null when the instance or the handle cannot be made.
    static FEngModelHandle* RegisterModel(u32 nameHash);
    static FEngModelHandle* RegisterModel(const char* fileName);
    static void ReferenceModel(FEngModelHandle& model) { ++model.refcount; }
    // Drops a reference; the last one destroys the instance and frees the handle.
    static void UnregisterModel(FEngModelHandle& model);

    // [Effects] A new effect handle, started switched on; null when it cannot be allocated.
    static FEngEffectHandle* RegisterEffect(u32 nameHash);
    static FEngEffectHandle* RegisterEffect(const char* name);
    static void UnregisterEffect(FEngEffectHandle& effect);
    static void SetEffectOn(FEngEffectHandle& effect, bool on);

    // [Drawing] One visible object, in the render context given by its matrix reference (or matrix) and
    // the context's accumulated colour. Objects without loaded data or handles draw nothing.
    void RenderImage(FEImage* image, u64* matrixRef, const FEngRGBA& colour);
    void RenderAnimImage(FEAnimImage*, FEObject*) {}
    void RenderString(FEString* string, u64* matrixRef, const FEngRGBA& colour, const FEngStyleNode& styles);
    void RenderModel(FEModel* model, const cMatrix& contextMatrix, const FEngRGBA& colour);
    void RenderEffect(FEObject* effect, const cMatrix& contextMatrix, const FEngRGBA& colour);
    // The font requests RenderString draws: placement, clipping, styles and colours. False when the
    // string has no data, no text or no main font.
    bool BuildStringPasses(const FEString* string, u64* matrixRef, const FEngRGBA& colour, const FEngStyleNode& styles,
                           const FEngFontHandle& fonts, FEngStringPasses& out) const;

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
    // entry restarts it). The list grows past its 256 entries when needed; only when that memory cannot
    // be had does a texture go at once.
    void DeferTextureRelease(s32 texture);
    // Once per rendered frame: counts down, and at zero releases every listed texture.
    void RenderUpdate();
    u32 BusyTextureCount() const { return static_cast<u32>(mBusyTextureHandles.mpHandle - mBusyTextureHandles.mpBegin); }

    sRenderView* mpView = nullptr;
    struct BusyTextureHandles {
        s32 mHandles[kBusyTextures] = {};
        u32 mDeferFrames = 0;
        s32* mpHandle = mHandles;
        s32* mpBegin = mHandles;  // mHandles, or a larger block while more are waiting
        u32 mCapacity = kBusyTextures;
    } mBusyTextureHandles;
    bool mbLocalisationDebug = false;

private:
    // Handles in FEngMalloc blocks; null when the block (or the model instance) cannot be had.
    FEngImageHandle* NewImageHandle(const char* textureName);
    static FEngModelHandle* NewModelHandle(cModelInstance* instance);
};

// The resource name without its directories (everything up to the last '/' and then the last '\').
const char* FEngStripPath(const char* name);
