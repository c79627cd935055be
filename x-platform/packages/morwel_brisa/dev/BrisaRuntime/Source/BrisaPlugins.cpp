/*
 * Implements the particle system's geometry and post-processing plugins, along with the two
 * managers that list them. A plugin describes one kind of behaviour record: its size, token table,
 * file layout, starting values, blending and drawing. AppInit on a manager stores the allocator
 * and links the plugins, after which BehaviourCreate can build records and GetpPlugin can find
 * plugins by name. Post-processing plugins also own a neutral record and three scratch records,
 * made at registration, and fading blends from the neutral one. Most drawing goes out through
 * replaceable hooks, while camera shake works out its own offsets from static wave state and hands
 * them to the renderer.
 */
#include "BrisaPlugins.h"

#include <initializer_list>
#include <strings.h>

#include <cmath>
#include <cstring>

#include "BrisaGeom.h"
#include "BrisaTaggedAlloc.h"
#include "BrisaTokenTables.h"
#include "Maths/qtrig.h"
#include "ParticleLocator.h"
#include "ParticleRender.h"
#include "ParticleSystem.h"

// BehaviourCreate and BehaviourDestroy take their allocator from these singletons rather than from
// the plugin, so a plugin can make records only once its manager's AppInit has stored one.
cBrisaGeomPluginManager cBrisaGeomPluginManager::mSingleton;
cBrisaPostProPluginManager cBrisaPostProPluginManager::mSingleton;

// [SECTION] Base behaviour

void cBrisaGeomPlugin::Delocate(cBrisaGeomBehaviour* behaviour, u32 swap) {
    // The token table says which members to swap, so a member needs a correct token to be
    // byte-swapped here. A zero swap leaves the record untouched.
    if (swap != 0 && behaviour != nullptr) {
        GetpTokenTable()->EndianTwiddle(behaviour);
    }
}

// Blends member by member, driven by the token table. Members without a token are not handed on
// for blending, which is why plugins with run-time pointers or switched modes add their own steps
// in an override.
void cBrisaGeomPlugin::Lerp(cBrisaGeomBehaviour* out, const cBrisaGeomBehaviour& a, const cBrisaGeomBehaviour& b, float t) {
    if (out == nullptr) {
        return;
    }
    // The list has no stored length: it ends at the BRISA_MEMBER_NONE token, which every non-null
    // table must therefore carry. A null table blends nothing.
    for (const sBrisaMemberToken* token = GetpTokenTable()->mpTokens; token != nullptr && token->mType != BRISA_MEMBER_NONE; ++token) {
        token->Lerp(&a, &b, t, out);
    }
}

cBrisaGeomBehaviour* cBrisaGeomPlugin::BehaviourCreate() {
    const u32 size = GetBehaviourSize();
    Zeph::Allocator::ITaggedAllocator* allocator = cBrisaGeomPluginManager::mSingleton.mpAllocator;
    // Null comes back for a plugin without a record size, before the manager has an allocator, and
    // below when the allocation fails, so callers have to test the result.
    if (size == 0 || allocator == nullptr) {
        return nullptr;
    }
    auto* behaviour = static_cast<cBrisaGeomBehaviour*>(
        BrisaTaggedAlloc(allocator, size, "BrisaGeomPlugin", __LINE__, "cBrisaGeomPlugin::BehaviourCreate"));
    if (behaviour == nullptr) {
        return nullptr;
    }
    // Clearing has to come before BehaviourInit, which sets only the members whose starting value
    // matters. The rest, links and padding included, then begin as zero instead of whatever the
    // allocator returned.
    std::memset(static_cast<void*>(behaviour), 0, size);
    BehaviourInit(behaviour);
    return behaviour;
}

// BehaviourDeInit runs first, while the record is still valid memory. The manager's AppDeInit
// leaves mpAllocator set, so records can still be destroyed after it, but they must all be gone
// before AppInit is given a different allocator, since the free goes to the current one.
void cBrisaGeomPlugin::BehaviourDestroy(cBrisaGeomBehaviour* behaviour) {
    if (behaviour == nullptr) {
        return;
    }
    BehaviourDeInit(behaviour);
    if (cBrisaGeomPluginManager::mSingleton.mpAllocator != nullptr) {
        cBrisaGeomPluginManager::mSingleton.mpAllocator->Free(behaviour, 0);
    }
}

void cBrisaPostProPlugin::Delocate(cBrisaPostProBehaviour* behaviour, u32 swap) {
    if (swap != 0 && behaviour != nullptr) {
        GetpTokenTable()->EndianTwiddle(behaviour);
    }
}

// The sizing pass. It adds the same block size by which Serialise later advances, and both skip
// null behaviours, so the two passes must visit the same records for the buffer to fit.
void cBrisaPostProPlugin::GetSerialiseSize(cBrisaPostProBehaviour* behaviour, cBrisaSerialiser& serialiser) const {
    if (behaviour != nullptr) {
        serialiser.mDataSize += GetSerialisedBlockSize();
    }
}

void* cBrisaPostProPlugin::Serialise(cBrisaPostProBehaviour* behaviour, cBrisaSerialiser& serialiser) const {
    if (behaviour == nullptr || serialiser.mpDataBase == nullptr) {
        return nullptr;
    }
    // The copy covers the in-memory record, while the offset below moves on by the serialised
    // block size. That block size must be no smaller than GetBehaviourSize(), or the next record
    // would overlap this one.
    u8* copy = serialiser.mpDataBase + serialiser.mDataOffset;
    std::memcpy(copy, behaviour, GetBehaviourSize());
    serialiser.mDataOffset += GetSerialisedBlockSize();
    // Notes where the record went, as an old and new address pair. Once the table is full no
    // further pairs are added, though the record itself is still copied and its address returned.
    if (serialiser.mRemapIndex < cBrisaSerialiser::kMaxRemapEntries) {
        serialiser.mRemapEntries[serialiser.mRemapIndex++] = {behaviour, copy};
    }
    return copy;
}

void cBrisaPostProPlugin::Lerp(cBrisaPostProBehaviour* apDst, const cBrisaPostProBehaviour& aSrc0,
                               const cBrisaPostProBehaviour& aSrc1, float aWeight) {
    if (apDst == nullptr) {
        return;
    }
    for (const sBrisaMemberToken* token = GetpTokenTable()->mpTokens; token != nullptr && token->mType != BRISA_MEMBER_NONE; ++token) {
        token->Lerp(&aSrc0, &aSrc1, aWeight, apDst);
    }
}

namespace {
// One hook table serves all post-processing plugins that draw through the base class. It starts
// empty, and each caller below tests its own entry, so a partly filled table is valid.
sBrisaPostProRenderHooks gPostProRenderHooks = {nullptr, nullptr, nullptr, nullptr};
}  // namespace

void BrisaSetPostProRenderHooks(const sBrisaPostProRenderHooks* hooks) {
    // The table is copied, so the caller's struct may go away afterwards. Passing null empties all
    // the hooks. PluginRegister calls RenderInit for a plugin's own records, so hooks set after
    // the manager's AppInit do not get those calls.
    gPostProRenderHooks = hooks != nullptr ? *hooks : sBrisaPostProRenderHooks{nullptr, nullptr, nullptr, nullptr};
}

void BrisaPostProRenderForgetForTests() {
    if (gPostProRenderHooks.ForgetForTests != nullptr) {
        gPostProRenderHooks.ForgetForTests();
    }
}

void cBrisaPostProPlugin::RenderInit(cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor* descriptor) {
    if (gPostProRenderHooks.RenderInit != nullptr) {
        gPostProRenderHooks.RenderInit(this, behaviour, descriptor);
    }
}

void cBrisaPostProPlugin::RenderDeInit(cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor* descriptor) {
    if (gPostProRenderHooks.RenderDeInit != nullptr) {
        gPostProRenderHooks.RenderDeInit(this, behaviour, descriptor);
    }
}

void cBrisaPostProPlugin::Render(cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor* descriptor, cBrisaBindings* bindings,
                                 float time) {
    if (gPostProRenderHooks.Render != nullptr) {
        gPostProRenderHooks.Render(this, behaviour, descriptor, bindings, time);
    }
}

// Runs in three layers: zeroed memory, then BehaviourInit, then BehaviourSetDefaults, each able to
// overrule the one before. A motion blur record therefore gets 0 from the second step and leaves
// here with a blurriness of 0.5.
cBrisaPostProBehaviour* cBrisaPostProPlugin::BehaviourCreate() {
    const u32 size = GetBehaviourSize();
    Zeph::Allocator::ITaggedAllocator* allocator = cBrisaPostProPluginManager::mSingleton.mpAllocator;
    if (size == 0 || allocator == nullptr) {
        return nullptr;
    }
    auto* behaviour = static_cast<cBrisaPostProBehaviour*>(
        BrisaTaggedAlloc(allocator, size, "BrisaPostProPlugin", __LINE__, "cBrisaPostProPlugin::BehaviourCreate"));
    if (behaviour == nullptr) {
        return nullptr;
    }
    std::memset(static_cast<void*>(behaviour), 0, size);
    BehaviourInit(behaviour);
    BehaviourSetDefaults(behaviour);
    // A new record belongs to no list yet. Clearing the link last holds whatever the two virtual
    // calls above wrote.
    behaviour->mpNext = nullptr;
    return behaviour;
}

void cBrisaPostProPlugin::BehaviourDestroy(cBrisaPostProBehaviour* behaviour) {
    if (behaviour == nullptr) {
        return;
    }
    BehaviourDeInit(behaviour);
    if (cBrisaPostProPluginManager::mSingleton.mpAllocator != nullptr) {
        cBrisaPostProPluginManager::mSingleton.mpAllocator->Free(behaviour, 0);
    }
}

// Fade 0 gives the neutral record and fade 1 gives aSrc. With motion blur, neutral 0 and source
// 0.5 at fade 0.25 give 0.125. The source is passed second on purpose: overrides take unblended
// members, such as the material set, from the second source. Without a neutral record apDst stays
// as it was.
void cBrisaPostProPlugin::FadeOut(cBrisaPostProBehaviour* apDst, const cBrisaPostProBehaviour& aSrc, float fade) {
    if (apDst != nullptr && mpBehZero != nullptr) {
        Lerp(apDst, *mpBehZero, aSrc, fade);
    }
}

// [SECTION] The plugins

namespace {

// The members from fileFirst to fileEnd of a record of fileSize bytes, all 32-bit words.
#define BRISA_PLUGIN_LAYOUT(Name, Record, first, fileFirst, fileEnd, fileSize)                                         \
    constexpr sBrisaFileSpan k##Name##Span[] = {                                                                        \
        {fileFirst, static_cast<u16>(offsetof(Record, first)), static_cast<u16>((fileEnd) - (fileFirst)), 4}};          \
    constexpr sBrisaRecordLayout k##Name##Layout = {fileSize, sizeof(Record), k##Name##Span, 1};

// Each entry maps one run of file bytes onto a member offset, because offsets in memory can differ
// from those in the file once pointers are wider than 32 bits. For Cube, bytes 4 to 16 are 12
// bytes, so three words starting at mWidth, in a 16-byte file record. Members inside a run must
// stay contiguous 32-bit words in the struct, or they would be read from the wrong place.
BRISA_PLUGIN_LAYOUT(Cube, cBrisaGeomBehaviourCube, mWidth, 4, 16, 16)
BRISA_PLUGIN_LAYOUT(Cylinder, cBrisaGeomBehaviourCylinder, mBotWidth, 4, 20, 20)
BRISA_PLUGIN_LAYOUT(Quad, cBrisaGeomBehaviourQuad, mWidth, 4, 20, 20)
BRISA_PLUGIN_LAYOUT(Spline, cBrisaGeomBehaviourSpline, mControlPointCount, 4, 16, 16)
BRISA_PLUGIN_LAYOUT(Sphere, cBrisaGeomBehaviourSphere, mRadius, 4, 32, 32)
// Post-processing records end with two run-time pointers (material sets), which files leave 0.
BRISA_PLUGIN_LAYOUT(Bloom, cBrisaPostProBehaviourBloom, mMips, 4, 88, 96)
BRISA_PLUGIN_LAYOUT(Bulge, cBrisaPostProBehaviourBulge, mBase, 4, 36, 44)
BRISA_PLUGIN_LAYOUT(CameraShake, cBrisaPostProBehaviourCameraShake, mPosBase, 16, 396, 400)
BRISA_PLUGIN_LAYOUT(FlexibleTint, cBrisaPostProBehaviourFlexibleTint, mRGBA, 4, 12, 20)
BRISA_PLUGIN_LAYOUT(Lens, cBrisaPostProBehaviourLens, mStretch, 4, 20, 28)
BRISA_PLUGIN_LAYOUT(MotionBlur, cBrisaPostProBehaviourMotionBlur, mBlurriness, 4, 8, 8)
BRISA_PLUGIN_LAYOUT(FastTint, cBrisaPostProBehaviourFastTint, mRGBA, 4, 8, 8)
BRISA_PLUGIN_LAYOUT(TextureTint, cBrisaPostProBehaviourTextureTint, mRGBA, 4, 32, 40)

#undef BRISA_PLUGIN_LAYOUT

template <typename Record>
Record* As(cBrisaGeomBehaviour* behaviour) {
    // A null pointer stays null through this cast, so the "if (auto* b = As<...>(...))" form used
    // by the plugins doubles as their null check. Nothing verifies the record's type: the caller
    // must pass a record that belongs to the plugin.
    return reinterpret_cast<Record*>(behaviour);
}

template <typename Record>
Record* As(cBrisaPostProBehaviour* behaviour) {
    return reinterpret_cast<Record*>(behaviour);
}

// Blending draws with the material set of its second source: a mixed or faded result uses the set of
// the keyframe it came from, not the scratch behaviour's own.
template <typename Record>
void DrawWithSetOf(cBrisaPostProBehaviour* dst, const cBrisaPostProBehaviour& src) {
    if (auto* d = As<Record>(dst)) {
        d->mpRenderMaterials = reinterpret_cast<const Record*>(&src)->mpRenderMaterials;
    }
}

// Blended counts from the integers in float, truncated; out-of-range results saturate rather than wrap.
s32 LerpS32(s32 a, s32 b, float s, float t) { return QTruncToS32(static_cast<float>(a) * s + static_cast<float>(b) * t); }
u32 TruncToU32(float f) {
    // Written as a negated comparison so that NaN lands here too and gives 0, along with zero and
    // negative values.
    if (!(f > 0.0f)) {
        return 0;
    }
    // The bound is 2 to the power 32, the first float too large for a u32. Converting it or
    // anything above would be undefined, so such values give the largest u32 instead.
    return f >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<u32>(f);
}

class cBrisaGeomPluginCube final : public cBrisaGeomPlugin {
public:
    cBrisaGeomPluginCube() : cBrisaGeomPlugin(&kCubeLayout) {}
    const cBrisaTokenTable* GetpTokenTable() const override { return &gBrisaGeomPluginCubeTokenTable; }
    const char* GetpName() const override { return "Cube"; }
    u32 GetBehaviourSize() const override { return sizeof(cBrisaGeomBehaviourCube); }
    void Render(cBrisaGeomBehaviour* behaviour, const cBrisaGeomDescriptor* descriptor, sBrisaGeomDesTransform* transform,
                cBrisaBindings* bindings) override {
        // The hook is looked up at each draw, so one installed later takes effect from the next
        // call. With no hook the cube is simply not drawn. The cylinder, quad and sphere work the
        // same way.
        if (BrisaGetGeomRenderHooks().Cube != nullptr) {
            BrisaGetGeomRenderHooks().Cube(behaviour, descriptor, transform, bindings);
        }
    }
    void BehaviourInit(cBrisaGeomBehaviour* behaviour) override {
        if (auto* b = As<cBrisaGeomBehaviourCube>(behaviour)) {
            b->mWidth = b->mHeight = b->mDepth = 1.0f;
        }
    }
};

class cBrisaGeomPluginCylinder final : public cBrisaGeomPlugin {
public:
    cBrisaGeomPluginCylinder() : cBrisaGeomPlugin(&kCylinderLayout) {}
    const cBrisaTokenTable* GetpTokenTable() const override { return &gBrisaGeomPluginCylinderTokenTable; }
    const char* GetpName() const override { return "Cylinder"; }
    u32 GetBehaviourSize() const override { return sizeof(cBrisaGeomBehaviourCylinder); }
    void Render(cBrisaGeomBehaviour* behaviour, const cBrisaGeomDescriptor* descriptor, sBrisaGeomDesTransform* transform,
                cBrisaBindings* bindings) override {
        if (BrisaGetGeomRenderHooks().Cylinder != nullptr) {
            BrisaGetGeomRenderHooks().Cylinder(behaviour, descriptor, transform, bindings);
        }
    }
    void BehaviourInit(cBrisaGeomBehaviour* behaviour) override {
        if (auto* b = As<cBrisaGeomBehaviourCylinder>(behaviour)) {
            // Only non-zero starting values need setting, as BehaviourCreate has already cleared
            // the record. BehaviourInit can also be called on a record that was not cleared, and
            // then the members not named here keep their contents.
            b->mBotWidth = b->mTopWidth = b->mHeight = 1.0f;
            b->mSubdivisions = 8;
        }
    }
};

class cBrisaGeomPluginQuad final : public cBrisaGeomPlugin {
public:
    cBrisaGeomPluginQuad() : cBrisaGeomPlugin(&kQuadLayout) {}
    const cBrisaTokenTable* GetpTokenTable() const override { return &gBrisaGeomPluginQuadTokenTable; }
    const char* GetpName() const override { return "Quad"; }
    u32 GetBehaviourSize() const override { return sizeof(cBrisaGeomBehaviourQuad); }
    void Render(cBrisaGeomBehaviour* behaviour, const cBrisaGeomDescriptor* descriptor, sBrisaGeomDesTransform* transform,
                cBrisaBindings* bindings) override {
        if (BrisaGetGeomRenderHooks().Quad != nullptr) {
            BrisaGetGeomRenderHooks().Quad(behaviour, descriptor, transform, bindings);
        }
    }
    void BehaviourInit(cBrisaGeomBehaviour* behaviour) override {
        if (auto* b = As<cBrisaGeomBehaviourQuad>(behaviour)) {
            b->mWidth = b->mHeight = b->mDotProdBase = 1.0f;
            b->mDotProdScale = 0.0f;
        }
    }
};

// The one geometry plugin here without a Render override, so drawing falls to the base class. It
// is also not among the plugins that cBrisaGeomPluginManager::AppInit links.
class cBrisaGeomPluginSpline final : public cBrisaGeomPlugin {
public:
    cBrisaGeomPluginSpline() : cBrisaGeomPlugin(&kSplineLayout) {}
    const cBrisaTokenTable* GetpTokenTable() const override { return &gBrisaGeomPluginSplineTokenTable; }
    const char* GetpName() const override { return "Spline"; }
    u32 GetBehaviourSize() const override { return sizeof(cBrisaGeomBehaviourSpline); }
    void BehaviourInit(cBrisaGeomBehaviour* behaviour) override {
        if (auto* b = As<cBrisaGeomBehaviourSpline>(behaviour)) {
            b->mControlPointCount = 16;
            b->mWidth = 0.1f;
            b->mWobble = 1.0f;
        }
    }
};

class cBrisaGeomPluginSphere final : public cBrisaGeomPlugin {
public:
    cBrisaGeomPluginSphere() : cBrisaGeomPlugin(&kSphereLayout) {}
    const cBrisaTokenTable* GetpTokenTable() const override { return &gBrisaGeomPluginSphereTokenTable; }
    const char* GetpName() const override { return "Sphere"; }
    u32 GetBehaviourSize() const override { return sizeof(cBrisaGeomBehaviourSphere); }
    void Render(cBrisaGeomBehaviour* behaviour, const cBrisaGeomDescriptor* descriptor, sBrisaGeomDesTransform* transform,
                cBrisaBindings* bindings) override {
        if (BrisaGetGeomRenderHooks().Sphere != nullptr) {
            BrisaGetGeomRenderHooks().Sphere(behaviour, descriptor, transform, bindings);
        }
    }
    void BehaviourInit(cBrisaGeomBehaviour* behaviour) override {
        if (auto* b = As<cBrisaGeomBehaviourSphere>(behaviour)) {
            b->mRadius = b->mHeight = 1.0f;
            b->mU0 = b->mV0 = 0.0f;
            b->mU1 = b->mV1 = 1.0f;
            b->mSubdivisions = 8;
        }
    }
};

// Bloom and Gloom share a layout; only their names, tables and default luminance differ.
class cBrisaPostProPluginBloomLike : public cBrisaPostProPlugin {
public:
    // The name and table pointers are kept, not copied, so both must outlive the plugin. The two
    // instances below pass string literals and global tables.
    cBrisaPostProPluginBloomLike(const char* name, const cBrisaTokenTable* table, float luminance)
        : cBrisaPostProPlugin(&kBloomLayout), mpName(name), mpTable(table), mDefaultLuminance(luminance) {}
    const cBrisaTokenTable* GetpTokenTable() const override { return mpTable; }
    const char* GetpName() const override { return mpName; }
    u32 GetBehaviourSize() const override { return sizeof(cBrisaPostProBehaviourBloom); }
    void Lerp(cBrisaPostProBehaviour* apDst, const cBrisaPostProBehaviour& aSrc0, const cBrisaPostProBehaviour& aSrc1,
              float aWeight) override {
        // The table blend comes first and the material set is then taken from aSrc1, so the set is
        // the second source's whatever the weight, even at 0.
        cBrisaPostProPlugin::Lerp(apDst, aSrc0, aSrc1, aWeight);
        DrawWithSetOf<cBrisaPostProBehaviourBloom>(apDst, aSrc1);
    }
    void BehaviourInit(cBrisaPostProBehaviour* behaviour) override {
        if (auto* b = As<cBrisaPostProBehaviourBloom>(behaviour)) {
            for (sBrisaPostProBloomMip& mip : b->mMips) {
                mip = {0.0f, 1.0f, 0.0f, 1.0f, cColour8(0u)};
            }
            b->mLuminance = 0.0f;
            b->mpMaterials = b->mpRenderMaterials = nullptr;
        }
    }
    void BehaviourSetDefaults(cBrisaPostProBehaviour* behaviour) override {
        if (auto* b = As<cBrisaPostProBehaviourBloom>(behaviour)) {
            // Starts from the initial values so that only the differences are listed: the first
            // mip's colour and the luminance. The other mips keep their initial colour of 0.
            BehaviourInit(behaviour);
            b->mMips[0].mRGBA = cColour8(0x80808080u);
            b->mLuminance = mDefaultLuminance;
        }
    }

private:
    const char* mpName;
    const cBrisaTokenTable* mpTable;
    float mDefaultLuminance;
};

class cBrisaPostProPluginBulge final : public cBrisaPostProPlugin {
public:
    cBrisaPostProPluginBulge() : cBrisaPostProPlugin(&kBulgeLayout) {}
    const cBrisaTokenTable* GetpTokenTable() const override { return &gBrisaPostProPluginBulgeTokenTable; }
    const char* GetpName() const override { return "BULGE"; }
    u32 GetBehaviourSize() const override { return sizeof(cBrisaPostProBehaviourBulge); }
    // The frequency is not blended: a bulge takes the second source's, so that its wave never runs at a
    // rate between two keys.
    void Lerp(cBrisaPostProBehaviour* apDst, const cBrisaPostProBehaviour& aSrc0, const cBrisaPostProBehaviour& aSrc1,
              float aWeight) override {
        auto* d = As<cBrisaPostProBehaviourBulge>(apDst);
        if (d == nullptr) {
            return;
        }
        const auto& a = reinterpret_cast<const cBrisaPostProBehaviourBulge&>(aSrc0);
        const auto& b = reinterpret_cast<const cBrisaPostProBehaviourBulge&>(aSrc1);
        const float t = aWeight;
        const float s = 1.0f - t;
        // Each value is a * (1 - t) + b * t, so weight 0 gives the first source and weight 1 the
        // second. The steps go through the same sum and are then truncated: 16 and 9 arc steps at
        // weight 0.25 give 12 + 2.25 = 14.25, stored as 14.
        d->mAmp = a.mAmp * s + b.mAmp * t;
        d->mBase = a.mBase * s + b.mBase * t;
        d->mClampMin = a.mClampMin * s + b.mClampMin * t;
        d->mClampMax = a.mClampMax * s + b.mClampMax * t;
        d->mSize = a.mSize * s + b.mSize * t;
        d->mArcSteps = LerpS32(a.mArcSteps, b.mArcSteps, s, t);
        d->mRadSteps = LerpS32(a.mRadSteps, b.mRadSteps, s, t);
        d->mFreq = b.mFreq;
        d->mpRenderMaterials = b.mpRenderMaterials;
    }
    // Bulge, FlexibleTint and Lens answer 0 here. MotionBlur, FastTint, TextureTint and the Bloom
    // pair keep the base class's answer.
    u32 IsMixable() const override { return 0; }
    void BehaviourInit(cBrisaPostProBehaviour* behaviour) override {
        if (auto* b = As<cBrisaPostProBehaviourBulge>(behaviour)) {
            // With amplitude and size at 0 this is the record that FadeOut blends from. The
            // frequency of 0 never reaches a faded result, because Lerp takes the frequency from
            // the second source.
            b->mBase = b->mFreq = b->mAmp = b->mSize = b->mClampMin = 0.0f;
            b->mClampMax = 1.0f;
            b->mRadSteps = b->mArcSteps = 16;
            b->mpMaterials = b->mpRenderMaterials = nullptr;
        }
    }
    void BehaviourSetDefaults(cBrisaPostProBehaviour* behaviour) override {
        if (auto* b = As<cBrisaPostProBehaviourBulge>(behaviour)) {
            BehaviourInit(behaviour);
            b->mFreq = 1.0f;
            b->mAmp = b->mSize = 0.5f;
            // Widens the clamp range from the initial 0 to 1 into -1 to 1; the upper end stays as
            // BehaviourInit set it.
            b->mClampMin = -1.0f;
        }
    }
};

class cBrisaPostProPluginFlexibleTint final : public cBrisaPostProPlugin {
public:
    cBrisaPostProPluginFlexibleTint() : cBrisaPostProPlugin(&kFlexibleTintLayout) {}
    const cBrisaTokenTable* GetpTokenTable() const override { return &gBrisaPostProPluginFlexibleTintTokenTable; }
    const char* GetpName() const override { return "FLEXIBLETINT"; }
    u32 GetBehaviourSize() const override { return sizeof(cBrisaPostProBehaviourFlexibleTint); }
    // The blend mode switches at the halfway point.
    void Lerp(cBrisaPostProBehaviour* apDst, const cBrisaPostProBehaviour& aSrc0, const cBrisaPostProBehaviour& aSrc1,
              float aWeight) override {
        auto* d = As<cBrisaPostProBehaviourFlexibleTint>(apDst);
        if (d == nullptr) {
            return;
        }
        const auto& a = reinterpret_cast<const cBrisaPostProBehaviourFlexibleTint&>(aSrc0);
        const auto& b = reinterpret_cast<const cBrisaPostProBehaviourFlexibleTint&>(aSrc1);
        d->mRGBA = cColour8::Lerp(a.mRGBA, b.mRGBA, aWeight);
        // A weight of exactly 0.5 already takes the second source's mode. When the base FadeOut
        // calls this, the first source is the neutral record, so below a fade of 0.5 the mode is
        // the initial 0 and not the source's own.
        d->mBlendMode = aWeight < 0.5f ? a.mBlendMode : b.mBlendMode;
        d->mpRenderMaterials = b.mpRenderMaterials;
    }
    u32 IsMixable() const override { return 0; }
    void BehaviourInit(cBrisaPostProBehaviour* behaviour) override {
        if (auto* b = As<cBrisaPostProBehaviourFlexibleTint>(behaviour)) {
            b->mRGBA = cColour8(0x80808080u);
            b->mBlendMode = 0;
            b->mpMaterials = b->mpRenderMaterials = nullptr;
        }
    }
    // Initial values and defaults are the same here, so a new record equals the neutral one until
    // it is edited.
    void BehaviourSetDefaults(cBrisaPostProBehaviour* behaviour) override { BehaviourInit(behaviour); }
};

class cBrisaPostProPluginLens final : public cBrisaPostProPlugin {
public:
    cBrisaPostProPluginLens() : cBrisaPostProPlugin(&kLensLayout) {}
    const cBrisaTokenTable* GetpTokenTable() const override { return &gBrisaPostProPluginLensTokenTable; }
    const char* GetpName() const override { return "LENS"; }
    u32 GetBehaviourSize() const override { return sizeof(cBrisaPostProBehaviourLens); }
    void Lerp(cBrisaPostProBehaviour* apDst, const cBrisaPostProBehaviour& aSrc0, const cBrisaPostProBehaviour& aSrc1,
              float aWeight) override {
        auto* d = As<cBrisaPostProBehaviourLens>(apDst);
        if (d == nullptr) {
            return;
        }
        const auto& a = reinterpret_cast<const cBrisaPostProBehaviourLens&>(aSrc0);
        const auto& b = reinterpret_cast<const cBrisaPostProBehaviourLens&>(aSrc1);
        const float t = aWeight;
        const float s = 1.0f - t;
        d->mStretch = a.mStretch * s + b.mStretch * t;
        d->mZoom = a.mZoom * s + b.mZoom * t;
        // Step counts are blended as floats and truncated, so they drop to the lower whole number:
        // 16 and 21 at weight 0.5 give 18.5, stored as 18. TruncToU32 keeps an extrapolating
        // weight from producing an undefined conversion.
        d->mStepsX = TruncToU32(static_cast<float>(a.mStepsX) * s + static_cast<float>(b.mStepsX) * t);
        d->mStepsY = TruncToU32(static_cast<float>(a.mStepsY) * s + static_cast<float>(b.mStepsY) * t);
        d->mpRenderMaterials = b.mpRenderMaterials;
    }
    u32 IsMixable() const override { return 0; }
    void BehaviourInit(cBrisaPostProBehaviour* behaviour) override {
        if (auto* b = As<cBrisaPostProBehaviourLens>(behaviour)) {
            b->mStretch = b->mZoom = 0.0f;
            b->mStepsX = b->mStepsY = 16;
            b->mpMaterials = b->mpRenderMaterials = nullptr;
        }
    }
    void BehaviourSetDefaults(cBrisaPostProBehaviour* behaviour) override { BehaviourInit(behaviour); }
};

class cBrisaPostProPluginMotionBlur final : public cBrisaPostProPlugin {
public:
    cBrisaPostProPluginMotionBlur() : cBrisaPostProPlugin(&kMotionBlurLayout) {}
    const cBrisaTokenTable* GetpTokenTable() const override { return &gBrisaPostProPluginMotionBlurTokenTable; }
    const char* GetpName() const override { return "MOTIONBLUR"; }
    u32 GetBehaviourSize() const override { return sizeof(cBrisaPostProBehaviourMotionBlur); }
    void Lerp(cBrisaPostProBehaviour* apDst, const cBrisaPostProBehaviour& aSrc0, const cBrisaPostProBehaviour& aSrc1,
              float aWeight) override {
        if (auto* d = As<cBrisaPostProBehaviourMotionBlur>(apDst)) {
            const float a = reinterpret_cast<const cBrisaPostProBehaviourMotionBlur&>(aSrc0).mBlurriness;
            const float b = reinterpret_cast<const cBrisaPostProBehaviourMotionBlur&>(aSrc1).mBlurriness;
            // This record has no material set to carry over, so the single value is the whole
            // blend.
            d->mBlurriness = a + (b - a) * aWeight;
        }
    }
    void BehaviourInit(cBrisaPostProBehaviour* behaviour) override {
        if (auto* b = As<cBrisaPostProBehaviourMotionBlur>(behaviour)) {
            b->mBlurriness = 0.0f;
        }
    }
    void BehaviourSetDefaults(cBrisaPostProBehaviour* behaviour) override {
        if (auto* b = As<cBrisaPostProBehaviourMotionBlur>(behaviour)) {
            // The blurriness is the only value to set, so there is no need to call BehaviourInit
            // first.
            b->mBlurriness = 0.5f;
        }
    }
};

class cBrisaPostProPluginFastTint final : public cBrisaPostProPlugin {
public:
    cBrisaPostProPluginFastTint() : cBrisaPostProPlugin(&kFastTintLayout) {}
    const cBrisaTokenTable* GetpTokenTable() const override { return &gBrisaPostProPluginFastTintTokenTable; }
    const char* GetpName() const override { return "FASTTINT"; }
    u32 GetBehaviourSize() const override { return sizeof(cBrisaPostProBehaviourFastTint); }
    void Lerp(cBrisaPostProBehaviour* apDst, const cBrisaPostProBehaviour& aSrc0, const cBrisaPostProBehaviour& aSrc1,
              float aWeight) override {
        if (auto* d = As<cBrisaPostProBehaviourFastTint>(apDst)) {
            d->mRGBA = cColour8::Lerp(reinterpret_cast<const cBrisaPostProBehaviourFastTint&>(aSrc0).mRGBA,
                                      reinterpret_cast<const cBrisaPostProBehaviourFastTint&>(aSrc1).mRGBA, aWeight);
        }
    }
    void BehaviourInit(cBrisaPostProBehaviour* behaviour) override {
        if (auto* b = As<cBrisaPostProBehaviourFastTint>(behaviour)) {
            // The same grey serves as initial value and default, so fading a fast tint out moves
            // its colour towards 0x80808080, not towards 0.
            b->mRGBA = cColour8(0x80808080u);
        }
    }
    void BehaviourSetDefaults(cBrisaPostProBehaviour* behaviour) override { BehaviourInit(behaviour); }
};

class cBrisaPostProPluginTextureTint final : public cBrisaPostProPlugin {
public:
    cBrisaPostProPluginTextureTint() : cBrisaPostProPlugin(&kTextureTintLayout) {}
    const cBrisaTokenTable* GetpTokenTable() const override { return &gBrisaPostProPluginTextureTintTokenTable; }
    const char* GetpName() const override { return "TEXTURETINT"; }
    u32 GetBehaviourSize() const override { return sizeof(cBrisaPostProBehaviourTextureTint); }
    // The blend mode and the shape switch at the halfway point.
    void Lerp(cBrisaPostProBehaviour* apDst, const cBrisaPostProBehaviour& aSrc0, const cBrisaPostProBehaviour& aSrc1,
              float aWeight) override {
        auto* d = As<cBrisaPostProBehaviourTextureTint>(apDst);
        if (d == nullptr) {
            return;
        }
        const auto& a = reinterpret_cast<const cBrisaPostProBehaviourTextureTint&>(aSrc0);
        const auto& b = reinterpret_cast<const cBrisaPostProBehaviourTextureTint&>(aSrc1);
        const float t = aWeight;
        // Decided once so that the blend mode and the tint type always switch together. At exactly
        // 0.5 both come from the second source.
        const bool first = t < 0.5f;
        d->mRGBA = cColour8::Lerp(a.mRGBA, b.mRGBA, t);
        d->mBlendMode = first ? a.mBlendMode : b.mBlendMode;
        d->mTintType = first ? a.mTintType : b.mTintType;
        const float divisions = static_cast<float>(a.mDivisions);
        const float repeat = static_cast<float>(a.mTexRepeat);
        // The difference is taken in float because the counts are unsigned: going from 8 to 4
        // would wrap as integers. Here, weight 0.25 gives 8 + 0.25 * -4 = 7.
        d->mDivisions = TruncToU32(divisions + t * (static_cast<float>(b.mDivisions) - divisions));
        d->mTexRepeat = TruncToU32(repeat + t * (static_cast<float>(b.mTexRepeat) - repeat));
        d->mInnerRadius = a.mInnerRadius + t * (b.mInnerRadius - a.mInnerRadius);
        d->mOuterRadius = a.mOuterRadius + t * (b.mOuterRadius - a.mOuterRadius);
        d->mpRenderMaterial = b.mpRenderMaterial;
    }
    // A texture tint fades by its alpha alone and keeps its shape.
    void FadeOut(cBrisaPostProBehaviour* apDst, const cBrisaPostProBehaviour& aSrc, float fade) override {
        auto* d = As<cBrisaPostProBehaviourTextureTint>(apDst);
        if (d == nullptr) {
            return;
        }
        const auto& src = reinterpret_cast<const cBrisaPostProBehaviourTextureTint&>(aSrc);
        // The start colour is the source with its top byte cleared, so the other three channels
        // are equal at both ends and only alpha moves. An alpha of 128 at fade 0.5 comes to 64.
        // The base version would also drag the radii and counts towards the neutral record and
        // switch modes halfway. This one does not use mpBehZero, so it works even when that is
        // null.
        d->mRGBA = cColour8::Lerp(cColour8(src.mRGBA.m_RGBA & 0x00FFFFFFu), src.mRGBA, fade);
        d->mBlendMode = src.mBlendMode;
        d->mTintType = src.mTintType;
        d->mDivisions = src.mDivisions;
        d->mInnerRadius = src.mInnerRadius;
        d->mOuterRadius = src.mOuterRadius;
        d->mTexRepeat = src.mTexRepeat;
        d->mpRenderMaterial = src.mpRenderMaterial;
    }
    void BehaviourInit(cBrisaPostProBehaviour* behaviour) override { Fill(behaviour, 24); }
    void BehaviourSetDefaults(cBrisaPostProBehaviour* behaviour) override { Fill(behaviour, 1); }

private:
    // The initial and default records differ only in blend mode, which is why both callers share
    // this. Each member but the list link is written, so the result does not depend on what the
    // record held before.
    static void Fill(cBrisaPostProBehaviour* behaviour, u32 blendMode) {
        if (auto* b = As<cBrisaPostProBehaviourTextureTint>(behaviour)) {
            b->mRGBA = cColour8(0x80808080u);
            b->mBlendMode = blendMode;
            b->mTintType = 0;
            b->mDivisions = 0;
            b->mInnerRadius = 0.5f;
            b->mOuterRadius = 2.0f;
            b->mTexRepeat = 1;
            b->mpMaterial = b->mpRenderMaterial = nullptr;
        }
    }
};

cBrisaGeomPluginCube gBrisaGeomPluginCube;
cBrisaGeomPluginCylinder gBrisaGeomPluginCylinder;
cBrisaGeomPluginQuad gBrisaGeomPluginQuad;
cBrisaGeomPluginSpline gBrisaGeomPluginSpline;
cBrisaGeomPluginSphere gBrisaGeomPluginSphere;

// Shares its class and file layout with Gloom; a new bloom record starts with luminance 1, a gloom
// record with 0.5.
cBrisaPostProPluginBloomLike gBrisaPostProPluginBloom("BLOOM", &gBrisaPostProPluginBloomTokenTable, 1.0f);
cBrisaPostProPluginBulge gBrisaPostProPluginBulge;
cBrisaPostProPluginCameraShake gBrisaPostProPluginCameraShake;
cBrisaPostProPluginFlexibleTint gBrisaPostProPluginFlexibleTint;
cBrisaPostProPluginBloomLike gBrisaPostProPluginGloom("GLOOM", &gBrisaPostProPluginGloomTokenTable, 0.5f);
cBrisaPostProPluginLens gBrisaPostProPluginLens;
cBrisaPostProPluginMotionBlur gBrisaPostProPluginMotionBlur;
cBrisaPostProPluginFastTint gBrisaPostProPluginFastTint;
cBrisaPostProPluginTextureTint gBrisaPostProPluginTextureTint;

// The position in this array is the index that BrisaGeomPluginByIndex takes, from Cube at 0 to
// Sphere at 4. Reordering it changes what callers get for a given index.
cBrisaGeomPlugin* const gGeomPlugins[] = {&gBrisaGeomPluginCube, &gBrisaGeomPluginCylinder, &gBrisaGeomPluginQuad,
                                          &gBrisaGeomPluginSpline, &gBrisaGeomPluginSphere};
// The order matters twice: it is the index for BrisaPostProPluginByIndex and the order of
// registration. Since registration puts each plugin at the front of the list, IDs run the other
// way: after AppInit, TextureTint at index 8 has ID 0 and Bloom at index 0 has ID 8.
cBrisaPostProPlugin* const gPostProPlugins[] = {
    &gBrisaPostProPluginBloom, &gBrisaPostProPluginBulge, &gBrisaPostProPluginCameraShake,
    &gBrisaPostProPluginFlexibleTint, &gBrisaPostProPluginGloom, &gBrisaPostProPluginLens,
    &gBrisaPostProPluginMotionBlur, &gBrisaPostProPluginFastTint, &gBrisaPostProPluginTextureTint};

// The first plugin of a manager's list named name, ignoring case; null for a null name.
template <typename Plugin>
Plugin* FindPlugin(Plugin* plugins, const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    // Both managers add plugins at the front, so of two with the same name the one registered
    // later is found. A name such as "bloom" matches "BLOOM".
    for (Plugin* plugin = plugins; plugin != nullptr; plugin = plugin->mpNext) {
        if (strcasecmp(plugin->GetpName(), name) == 0) {
            return plugin;
        }
    }
    return nullptr;
}

}  // namespace

// [SECTION] Camera shake

float cBrisaPostProPluginCameraShake::msPrevTime = 0.0f;
// One frequency and one phase for each of the six waves: entries 0 to 2 drive position and 3 to 5
// rotation. They are static, so all camera shake records share a single running state.
float cBrisaPostProPluginCameraShake::msPrevFreq[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
float cBrisaPostProPluginCameraShake::msPrevPhase[6] = {};

cBrisaPostProPluginCameraShake::cBrisaPostProPluginCameraShake() : cBrisaPostProPlugin(&kCameraShakeLayout) {}

const cBrisaTokenTable* cBrisaPostProPluginCameraShake::GetpTokenTable() const { return &gBrisaPostProPluginCameraShakeTokenTable; }

// Restores the values the statics have at program start, so a shake begun after a reset runs as
// the first one would.
void cBrisaPostProPluginCameraShake::StaticsReset() {
    msPrevTime = 0.0f;
    for (u32 k = 0; k < 6; ++k) {
        msPrevFreq[k] = 1.0f;
        msPrevPhase[k] = 0.0f;
    }
}

void cBrisaPostProPluginCameraShake::AppInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    cBrisaPostProPlugin::AppInit(allocator);
    StaticsReset();
}

void cBrisaPostProPluginCameraShake::Lerp(cBrisaPostProBehaviour* apDst, const cBrisaPostProBehaviour& aSrc0,
                                          const cBrisaPostProBehaviour& aSrc1, float aWeight) {
    auto* d = As<cBrisaPostProBehaviourCameraShake>(apDst);
    if (d == nullptr) {
        return;
    }
    // The table blend has to come first. The wave types and flags are choices rather than amounts,
    // so they are then overwritten with the second source's, whatever the weight.
    cBrisaPostProPlugin::Lerp(apDst, aSrc0, aSrc1, aWeight);
    const auto& b = reinterpret_cast<const cBrisaPostProBehaviourCameraShake&>(aSrc1);
    for (u32 k = 0; k < 6; ++k) {
        d->mWaveForms[k].mType = b.mWaveForms[k].mType;
    }
    d->mFlags = b.mFlags;
}

namespace {

// Fills either the neutral record, whose base vectors and wave amplitudes are all 0, or the
// defaults. It leaves the shared wave statics alone; resetting those is up to BehaviourInit.
void CameraShakeFill(cBrisaPostProBehaviour* behaviour, bool defaults) {
    auto* b = As<cBrisaPostProBehaviourCameraShake>(behaviour);
    if (b == nullptr) {
        return;
    }
    b->mPosBase = defaults ? cVector(0.0f, 0.1f, 0.0f, 0.0f) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
    b->mRotBase = defaults ? cVector(0.0f, 0.0f, 0.2f, 0.0f) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
    b->mDecayRadiusMin = 0.0f;
    b->mDecayRadiusMax = defaults ? 25.0f : 0.0f;
    b->mFlags = 0;
    for (cParticleWaveForm& wave : b->mWaveForms) {
        wave.Init();
        // Set after Init, so that the amplitude chosen here stands whatever Init gave the wave.
        wave.mAmp = defaults ? 1.0f : 0.0f;
    }
}

}  // namespace

// Besides filling the record, this restarts the shared wave state. BehaviourCreate calls it, so
// creating any camera shake record also sets the phases of a shake already running back to 0.
void cBrisaPostProPluginCameraShake::BehaviourInit(cBrisaPostProBehaviour* behaviour) {
    if (behaviour != nullptr) {
        CameraShakeFill(behaviour, false);
        StaticsReset();
    }
}

void cBrisaPostProPluginCameraShake::BehaviourSetDefaults(cBrisaPostProBehaviour* behaviour) { CameraShakeFill(behaviour, true); }

// Turns the six waves into one position and one rotation offset for the camera. It bypasses the
// render hooks and talks to the renderer directly. Without a record or a renderer it returns
// before touching the wave state, so msPrevTime and the phases stay as they were.
void cBrisaPostProPluginCameraShake::Render(cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor*, cBrisaBindings* bindings,
                                            float time) {
    iParticleRender* renderer = cParticleRender::mSingleton.mpRenderer;
    const auto* b = As<cBrisaPostProBehaviourCameraShake>(behaviour);
    if (b == nullptr || renderer == nullptr) {
        return;
    }
    // Each wave reads its previous phase and frequency and writes the new ones back to the same
    // slots, so evaluating a wave twice in one frame would use state that has already moved on.
    float w[6];
    for (u32 k = 0; k < 6; ++k) {
        w[k] = b->mWaveForms[k].EvaluateUsingPhase(time, msPrevTime, msPrevPhase[k], msPrevFreq[k], kRampTime, &msPrevPhase[k],
                                                   &msPrevFreq[k]);
    }
    // The base vectors set the size of the shake on each axis and the waves scale them. With a
    // base y of 0.1 and a wave value of -0.5, the camera moves by -0.05 in y.
    cVector position(b->mPosBase.x * w[0], b->mPosBase.y * w[1], b->mPosBase.z * w[2], 0.0f);
    cVector rotation(b->mRotBase.x * w[3], b->mRotBase.y * w[4], b->mRotBase.z * w[5], 0.0f);
    // Must follow the loop above: all six waves need the time of the previous call, and storing
    // the new one earlier would leave them no elapsed time.
    msPrevTime = time;
    // Distance falloff needs both the flag and a bound locator. If either is absent, the shake
    // goes out at full strength.
    if ((b->mFlags & kFlagDecay) != 0 && bindings != nullptr && bindings->mpLocator != nullptr) {
        const cMatrix camera = renderer->GetCameraMatrix();
        cParticleLocator* locator = bindings->mpLocator;
        // The locator is updated to the manager's current time before its matrix is read, so that
        // the distance is measured from where the effect is now.
        locator->BridgeUpdate(cParticleLocatorManager::mSingleton.mTime);
        const float dx = locator->mMat.wa.x - camera.wa.x;
        const float dy = locator->mMat.wa.y - camera.wa.y;
        const float dz = locator->mMat.wa.z - camera.wa.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Maps distance to a falloff from 0 at the inner radius to 1 at the outer one. With radii
        // 0 and 25, a camera 10 units away gets f = 0.4 and keeps 0.6 of the shake.
        float f = d - b->mDecayRadiusMin;
        const float range = b->mDecayRadiusMax - b->mDecayRadiusMin;
        // Equal radii would divide by zero. The undivided distance is used instead, so the shake
        // then dies away over one unit beyond the radius.
        if (range != 0.0f) {
            f /= range;
        }
        // Inside the inner radius f is negative and becomes 0, which is full strength. Past the
        // outer radius it becomes 1, and nothing of the shake is left. Without the clamp, keep
        // would exceed 1 close by and turn negative far away, reversing the shake.
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        const float keep = 1.0f - f;
        position = cVector(position.x * keep, position.y * keep, position.z * keep, 0.0f);
        rotation = cVector(rotation.x * keep, rotation.y * keep, rotation.z * keep, 0.0f);
    }
    // Called even when the falloff has brought both vectors to zero, so a distant shake passes on
    // zero offsets instead of skipping the renderer.
    renderer->CameraShakeUpdate(position, rotation);
}

// Reads the fixed array and not the manager's list, so it works before AppInit and also reaches
// Spline, at index 3. An index past the end gives null.
cBrisaGeomPlugin* BrisaGeomPluginByIndex(u32 index) {
    return index < sizeof gGeomPlugins / sizeof gGeomPlugins[0] ? gGeomPlugins[index] : nullptr;
}

cBrisaPostProPlugin* BrisaPostProPluginByIndex(u32 index) {
    return index < sizeof gPostProPlugins / sizeof gPostProPlugins[0] ? gPostProPlugins[index] : nullptr;
}

// [SECTION] Managers

void cBrisaGeomPluginManager::AppInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    // Unlinks everything first, so AppInit can be called again. Pushing a plugin that is still
    // listed would make the list loop back on itself.
    AppDeInit();
    mpAllocator = allocator;
    // Pushing at the front leaves the list as Sphere, Quad, Cylinder, Cube. Spline is not linked,
    // so GetpPlugin does not find it by name.
    for (cBrisaGeomPlugin* plugin : {static_cast<cBrisaGeomPlugin*>(&gBrisaGeomPluginCube),
                                     static_cast<cBrisaGeomPlugin*>(&gBrisaGeomPluginCylinder),
                                     static_cast<cBrisaGeomPlugin*>(&gBrisaGeomPluginQuad),
                                     static_cast<cBrisaGeomPlugin*>(&gBrisaGeomPluginSphere)}) {
        plugin->AppInit(allocator);
        plugin->mpNext = mpPlugins;
        mpPlugins = plugin;
        ++mPluginCount;
    }
}

void cBrisaGeomPluginManager::AppDeInit() {
    for (cBrisaGeomPlugin* plugin = mpPlugins; plugin != nullptr;) {
        // The successor is saved first because the plugin's own link is cleared before the loop
        // moves on.
        cBrisaGeomPlugin* next = plugin->mpNext;
        plugin->AppDeInit();
        plugin->mpNext = nullptr;
        plugin = next;
    }
    mpPlugins = nullptr;
    mPluginCount = 0;
}

cBrisaGeomPlugin* cBrisaGeomPluginManager::GetpPlugin(const char* name) const { return FindPlugin(mpPlugins, name); }

void cBrisaPostProPluginManager::AppInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    // Has to come before the allocator is replaced: unregistering frees each plugin's neutral and
    // scratch records, and they must go back to the allocator that made them.
    AppDeInit();
    mpAllocator = allocator;
    for (cBrisaPostProPlugin* plugin : gPostProPlugins) {
        PluginRegister(plugin);
    }
}

void cBrisaPostProPluginManager::AppDeInit() {
    // PluginUnRegister takes the head out of the list, so each pass shortens it and the loop ends.
    // On an empty list nothing happens, which is the case on the first AppInit.
    while (mpPlugins != nullptr) {
        PluginUnRegister(mpPlugins);
    }
    mPluginCount = 0;
}

// Links a plugin and gives it the records that blending works with. The plugin must not be
// registered already, as a second push would make the list circular and overwrite the pointers to
// its existing records. AppInit must have stored the allocator, or all four records stay null.
void cBrisaPostProPluginManager::PluginRegister(cBrisaPostProPlugin* plugin) {
    if (plugin == nullptr) {
        return;
    }
    plugin->AppInit(mpAllocator);
    plugin->mpNext = mpPlugins;
    mpPlugins = plugin;
    ++mPluginCount;
    IDsAssign();
    // The neutral behaviour holds the initial values, not the defaults.
    plugin->mpBehZero = plugin->BehaviourCreate();
    // BehaviourCreate ends with the defaults, so the initial values have to be put back. For
    // motion blur this turns 0.5 into 0 again, and fading out then ends with no blur. The plugins'
    // BehaviourInit accepts null, so a failed allocation passes through.
    plugin->BehaviourInit(plugin->mpBehZero);
    // Unlike the neutral record, the three scratch records keep the defaults that BehaviourCreate
    // gave them.
    plugin->mpBehTemp0 = plugin->BehaviourCreate();
    plugin->mpBehTemp1 = plugin->BehaviourCreate();
    plugin->mpBehTemp2 = plugin->BehaviourCreate();
    // These records belong to no effect, so RenderInit gets a null descriptor, and a hook must be
    // able to cope with that. Records that could not be allocated are skipped.
    for (cBrisaPostProBehaviour* b : {plugin->mpBehZero, plugin->mpBehTemp0, plugin->mpBehTemp1, plugin->mpBehTemp2}) {
        if (b != nullptr) {
            plugin->RenderInit(b, nullptr);
        }
    }
}

void cBrisaPostProPluginManager::PluginUnRegister(cBrisaPostProPlugin* plugin) {
    if (plugin == nullptr) {
        return;
    }
    // The reverse of registration: the render side lets go of each record before its memory is
    // freed, and the pointer is then cleared so that FadeOut and a repeated call see null rather
    // than a freed record.
    for (cBrisaPostProBehaviour** b : {&plugin->mpBehZero, &plugin->mpBehTemp0, &plugin->mpBehTemp1, &plugin->mpBehTemp2}) {
        if (*b != nullptr) {
            plugin->RenderDeInit(*b, nullptr);
        }
        plugin->BehaviourDestroy(*b);
        *b = nullptr;
    }
    plugin->AppDeInit();
    // Walks the links themselves instead of the plugins, so removing the head needs no special
    // case. For a plugin that is not listed, the loop finds nothing and the count stays right,
    // though its records and AppDeInit have been dealt with above.
    for (cBrisaPostProPlugin** link = &mpPlugins; *link != nullptr; link = &(*link)->mpNext) {
        if (*link == plugin) {
            *link = plugin->mpNext;
            plugin->mpNext = nullptr;
            --mPluginCount;
            break;
        }
    }
    IDsAssign();
}

// Numbers the plugins from 0 at the front of the list, without gaps. This runs after each
// registration and removal and can change every ID, so an mID is good only until the list next
// changes. Adding a plugin gives it 0 and moves the others up by one.
void cBrisaPostProPluginManager::IDsAssign() {
    u32 id = 0;
    for (cBrisaPostProPlugin* plugin = mpPlugins; plugin != nullptr; plugin = plugin->mpNext) {
        plugin->mID = id++;
    }
}

cBrisaPostProPlugin* cBrisaPostProPluginManager::GetpPlugin(const char* name) const { return FindPlugin(mpPlugins, name); }
