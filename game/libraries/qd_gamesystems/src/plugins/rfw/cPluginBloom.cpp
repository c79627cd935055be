/*
 * Ties three kinds of render records, blooms, bloom rays and fog maps, to entities. Each plugin
 * asks its manager for a record in Init, fills it from the big-endian seed, changes it through
 * Tweak and gives it back in DeInit. The plugin's pointer is the only link to the record: when the
 * manager has none to give, it stays null, a trace line names the entity, and the later calls do
 * nothing. Blooms and rays follow the entity in SimUpdate, while a fog map is placed in Init.
 */
#include "plugins/rfw/cPluginBloom.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "cBloomRender.h"
#include "cFogMapRender.h"
#include "plugins/rfw/WorldPluginReport.h"
#include "plugins/rfw/cPluginModel.h"

namespace {

using BloomSeed = cPluginSeedBloom;
using RaySeed = cPluginSeedBloomRay;
using FogSeed = cPluginSeedFogMap;

// From 1 on, the numbers alternate colour and active flag, layer by layer. Tweak computes the
// layer from this order, so a new attribute must not be put in between.
constexpr HybridAttributeEntry kPluginBloomMetaTags[] = {
    {4, 0, offsetof(BloomSeed, mActiveFlag), 0, "Active"},
    {4, 0, offsetof(BloomSeed, mLayers[0].mColour), 1, "Colour0"},
    {4, 0, offsetof(BloomSeed, mLayers[0].mActive), 2, "Active0"},
    {4, 0, offsetof(BloomSeed, mLayers[1].mColour), 3, "Colour1"},
    {4, 0, offsetof(BloomSeed, mLayers[1].mActive), 4, "Active1"},
    {4, 0, offsetof(BloomSeed, mLayers[2].mColour), 5, "Colour2"},
    {4, 0, offsetof(BloomSeed, mLayers[2].mActive), 6, "Active2"},
    {4, 0, offsetof(BloomSeed, mLayers[3].mColour), 7, "Colour3"},
    {4, 0, offsetof(BloomSeed, mLayers[3].mActive), 8, "Active3"},
    {},
};
constexpr HybridAttributeTable kPluginBloomAttributeTable(kPluginBloomMetaTags);

// The fourth number of an entry is the case in cPluginBloomRay::Tweak that sets the same value
// live.
constexpr HybridAttributeEntry kPluginBloomRayMetaTags[] = {
    {4, 0, offsetof(RaySeed, mActiveFlag), 0, "Active"},
    {4, 0, offsetof(RaySeed, mColour0), 1, "Colour0"},
    {4, 0, offsetof(RaySeed, mColour1), 2, "Colour1"},
    {4, 0, offsetof(RaySeed, mScale0), 3, "Scale0"},
    {4, 0, offsetof(RaySeed, mScale1), 4, "Scale1"},
    {4, 0, offsetof(RaySeed, mLayerCount), 5, "LayerCount"},
    {4, 0, offsetof(RaySeed, mRadius0), 6, "Radius0"},
    {4, 0, offsetof(RaySeed, mRadius1), 7, "Radius1"},
    {},
};
constexpr HybridAttributeTable kPluginBloomRayAttributeTable(kPluginBloomRayMetaTags);

// The numbers match the cases of cPluginFogMap::Tweak. Attribute 0 is the odd one out: its value
// is the texture name's characters, where the others are a 4-byte word or float.
constexpr HybridAttributeEntry kPluginFogMapMetaTags[] = {
    {4, 1, offsetof(FogSeed, mTexture), 0, "Texture"},
    {4, 0, offsetof(FogSeed, mColour), 1, "Colour"},
    {4, 0, offsetof(FogSeed, mProjectionType), 2, "Projection"},
    {4, 0, offsetof(FogSeed, mZnear), 3, "Near"},
    {4, 0, offsetof(FogSeed, mZfar), 4, "Far"},
    {4, 0, offsetof(FogSeed, mYbottom), 5, "Bottom"},
    {4, 0, offsetof(FogSeed, mYtop), 6, "Top"},
    {4, 0, offsetof(FogSeed, mRadius), 7, "Radius"},
    {4, 0, offsetof(FogSeed, mFalloffStart), 8, "Falloff start"},
    {},
};
constexpr HybridAttributeTable kPluginFogMapAttributeTable(kPluginFogMapMetaTags);

// Copies the bytes in native order, where the seed fields are big-endian, and asks no alignment of
// the pointer.
u32 Word(const void* value) {
    u32 word = 0;
    std::memcpy(&word, value, sizeof word);
    return word;
}

float Float(const void* value) {
    float f = 0.0f;
    std::memcpy(&f, value, sizeof f);
    return f;
}

// Bloom and ray colours pass through here from both the seed and Tweak, so a colour looks the same
// whichever way it came. Fog colours use FogColour instead.
cColour8 Reversed(u32 colour) { return cColour8(ReverseColourBytes(colour)); }

// Bytes from the most significant down, each x 2/255: 0x80 is about 1.0, 0xFF is 2.0.
cVector FogColour(u32 colour) {
    // The word 0x80402000 gives about (1.004, 0.502, 0.251, 0).
    const auto channel = [colour](u32 shift) { return static_cast<float>((colour >> shift) & 0xFFu) * 2.0f / 255.0f; };
    return cVector(channel(24), channel(16), channel(8), channel(0));
}

// The fallback text keeps a null pointer out of the trace calls' %s.
const char* NameOf(const Hybrid* entity) {
    return entity != nullptr && entity->mpEntityName != nullptr ? entity->mpEntityName : "an entity";
}

}  // namespace

constinit HybridPluginInfo gcPluginBloomInfo("cPluginBloom", &cPluginBloom::mBaseID, cPluginBloom::kKind,
                                             sizeof(cPluginBloom), sizeof(cPluginSeedBloom), &kPluginBloomAttributeTable,
                                             &cPluginBloom::SeedDefaults);
constinit HybridPluginInfo gcPluginBloomRayInfo("cPluginBloomRay", &cPluginBloomRay::mBaseID, cPluginBloomRay::kKind,
                                                sizeof(cPluginBloomRay), sizeof(cPluginSeedBloomRay),
                                                &kPluginBloomRayAttributeTable, &cPluginBloomRay::SeedDefaults);
constinit HybridPluginInfo gcPluginFogMapInfo("cPluginFogMap", &cPluginFogMap::mBaseID, cPluginFogMap::kKind,
                                              sizeof(cPluginFogMap), sizeof(cPluginSeedFogMap), &kPluginFogMapAttributeTable,
                                              &cPluginFogMap::SeedDefaults);

// [SECTION] Bloom

void cPluginBloom::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<BloomSeed*>(seed);
    own->mActiveFlag = 1u;
    // All four layers get a colour, but only the first two start active; the others can be
    // switched on by their flag alone.
    for (u32 i = 0; i < 4; ++i) {
        own->mLayers[i].mColour = 0x80808080u;
        own->mLayers[i].mActive = i < 2 ? 1u : 0u;
    }
}

void cPluginBloom::Init(HybridPluginSeed* seed) {
    mpInstance = gBloomRender.BloomRegister();
    // Running out of records is not fatal: the entity lives on without a bloom, and Place, Tweak
    // and DeInit test for the null pointer.
    if (mpInstance == nullptr) {
        PlatformTrace("cPluginBloom::Init - every bloom record is in use; %s has no bloom\n", NameOf(mpHybrid));
        return;
    }
    // Counted only once a record is really held, so the report's total leaves out failed attempts.
    WorldPluginRecordMade(eWORLD_BLOOM);
    // Without a seed the layers and the active flag stay as BloomRegister left them, but the bloom
    // is still placed.
    if (seed != nullptr) {
        const auto* own = static_cast<const BloomSeed*>(seed);
        for (u32 i = 0; i < 4; ++i) {
            mpInstance->mLayers[i].mRGBA = Reversed(own->mLayers[i].mColour);
            mpInstance->mLayers[i].mActiveFlag = own->mLayers[i].mActive;
        }
        mpInstance->mActiveFlag = own->mActiveFlag;
    }
    // Places the bloom at once, so that it does not wait for the first SimUpdate; this needs
    // mpHybrid to be set before Init.
    Place();
}

void cPluginBloom::Place() {
    if (mpInstance == nullptr || mpHybrid == nullptr) {
        return;
    }
    // Read again at each step, so moving or scaling the entity carries over to the bloom. Axis
    // scales of 2, 3 and 4 without rotation give a radius of 3.
    const cMatrix& m = mpHybrid->mPosition;
    mpInstance->mPosition = m.GetAxisW();
    // The mean of the 3 x 3 diagonal: the mean axis scale of an unrotated matrix.
    mpInstance->mRadius = (m.GetAxisX().x + m.GetAxisY().y + m.GetAxisZ().z) / 3.0f;
}

void cPluginBloom::SimUpdate(const cTime&) { Place(); }

void cPluginBloom::Tweak(u32 attribute, const void* value) {
    if (mpInstance == nullptr || value == nullptr) {
        return;
    }
    if (attribute == 0) {
        mpInstance->mActiveFlag = Word(value);
    } else if (attribute >= 1 && attribute <= 8) {
        // Attribute 5 gives (5 - 1) / 2 = 2 and is odd, so it sets the colour of layer 2;
        // attribute 6 gives 5 / 2 = 2 as well and is even, so it sets that layer's active flag.
        sBloomLayer& layer = mpInstance->mLayers[(attribute - 1) / 2];
        if ((attribute & 1u) != 0) {
            layer.mRGBA = Reversed(Word(value));
        } else {
            layer.mActiveFlag = Word(value);
        }
    }
}

void cPluginBloom::DeInit() {
    // Clearing the pointer makes a second DeInit harmless and keeps a late Tweak from writing to a
    // record the manager may have handed out again.
    if (mpInstance != nullptr) {
        gBloomRender.BloomUnRegister(mpInstance);
        mpInstance = nullptr;
    }
}

// [SECTION] Bloom ray

void cPluginBloomRay::SeedDefaults(HybridPluginSeed* seed) {
    // The second colour has half the byte values of the first, and the second radius is the larger
    // one.
    auto* own = static_cast<RaySeed*>(seed);
    own->mActiveFlag = 1u;
    own->mColour0 = 0x80808080u;
    own->mColour1 = 0x40404040u;
    own->mScale0 = 0.99f;
    own->mScale1 = 0.8f;
    own->mLayerCount = 4u;
    own->mRadius0 = 20.0f;
    own->mRadius1 = 50.0f;
}

void cPluginBloomRay::Init(HybridPluginSeed* seed) {
    mpInstance = gBloomRender.BloomRayRegister();
    if (mpInstance == nullptr) {
        PlatformTrace("cPluginBloomRay::Init - every bloom ray record is in use; %s has no rays\n", NameOf(mpHybrid));
        return;
    }
    WorldPluginRecordMade(eWORLD_BLOOM_RAY);
    // Without a seed the record keeps the values BloomRayRegister left in it; it is still held and
    // must be given back.
    if (seed == nullptr) {
        return;
    }
    const auto* own = static_cast<const RaySeed*>(seed);
    mpInstance->mActiveFlag = own->mActiveFlag;
    mpInstance->mRGBA0 = Reversed(own->mColour0);
    mpInstance->mRGBA1 = Reversed(own->mColour1);
    mpInstance->mScale0 = own->mScale0;
    mpInstance->mScale1 = own->mScale1;
    mpInstance->mLayerCount = own->mLayerCount;
    mpInstance->mRadius0 = own->mRadius0;
    mpInstance->mRadius1 = own->mRadius1;
}

void cPluginBloomRay::SimUpdate(const cTime&) {
    // Only the translation is taken from the entity. Its scale does not affect the rays, whose
    // radii come from the seed or Tweak; a bloom takes its radius from the matrix.
    if (mpInstance != nullptr && mpHybrid != nullptr) {
        mpInstance->mPosition = mpHybrid->mPosition.GetAxisW();
    }
}

void cPluginBloomRay::Tweak(u32 attribute, const void* value) {
    if (mpInstance == nullptr || value == nullptr) {
        return;
    }
    // Values go straight into the live record, not into the seed, so a later Init starts from its
    // seed again.
    switch (attribute) {
        case 0: mpInstance->mActiveFlag = Word(value); break;
        case 1: mpInstance->mRGBA0 = Reversed(Word(value)); break;
        case 2: mpInstance->mRGBA1 = Reversed(Word(value)); break;
        case 3: mpInstance->mScale0 = Float(value); break;
        case 4: mpInstance->mScale1 = Float(value); break;
        case 5: mpInstance->mLayerCount = Word(value); break;
        case 6: mpInstance->mRadius0 = Float(value); break;
        case 7: mpInstance->mRadius1 = Float(value); break;
        default: break;
    }
}

void cPluginBloomRay::DeInit() {
    // The same pattern as the bloom: give the record back once, then forget it.
    if (mpInstance != nullptr) {
        gBloomRender.BloomRayUnRegister(mpInstance);
        mpInstance = nullptr;
    }
}

// [SECTION] Fog map

void cPluginFogMap::SeedDefaults(HybridPluginSeed* seed) {
    // The texture is not set here and keeps what the seed already holds.
    auto* own = static_cast<FogSeed*>(seed);
    own->mColour = 0x80808080u;
    own->mProjectionType = 1u;
    own->mZnear = 50.0f;
    own->mZfar = 100.0f;
    own->mYbottom = 0.0f;
    own->mYtop = 100.0f;
    own->mRadius = 100.0f;
    own->mFalloffStart = 50.0f;
}

void cPluginFogMap::Init(HybridPluginSeed* seed) {
    mpFogMapInstance = cFogMapRender::mSingleton.CreateFogMap();
    if (mpFogMapInstance == nullptr) {
        PlatformTrace("cPluginFogMap::Init - no fog map can be made; %s has no fog\n", NameOf(mpHybrid));
        return;
    }
    WorldPluginRecordMade(eWORLD_FOG_MAP);
    // Done before the seed test, so a fog map made without a seed still stands at its entity.
    if (mpHybrid != nullptr) {
        cFogMapRender::SetPosition(mpFogMapInstance, mpHybrid->mPosition.GetAxisW());
    }
    if (seed == nullptr) {
        return;
    }
    const auto* own = static_cast<const FogSeed*>(seed);
    cFogMapRender::SetRadius(mpFogMapInstance, own->mRadius);
    // The attribute is in hundredths: the default 50 becomes 0.5. Tweak must apply the same
    // factor.
    cFogMapRender::SetFalloffStart(mpFogMapInstance, 0.01f * own->mFalloffStart);
    cFogMapRender::SetTextureName(mpFogMapInstance, own->mTexture.Get(), 0);
    cFogMapRender::SetColour(mpFogMapInstance, FogColour(own->mColour));
    cFogMapRender::SetProjectionType(mpFogMapInstance, static_cast<cFogMapRender::ProjectionType>(u32(own->mProjectionType)));
    cFogMapRender::SetNear(mpFogMapInstance, own->mZnear);
    cFogMapRender::SetFar(mpFogMapInstance, own->mZfar);
    cFogMapRender::SetBottom(mpFogMapInstance, own->mYbottom);
    cFogMapRender::SetTop(mpFogMapInstance, own->mYtop);
}

void cPluginFogMap::Tweak(u32 attribute, const void* value) {
    if (mpFogMapInstance == nullptr || value == nullptr) {
        return;
    }
    switch (attribute) {
        // The pointer itself is the string here, so the caller passes the characters and not the
        // address of a pointer to them.
        case 0: cFogMapRender::SetTextureName(mpFogMapInstance, static_cast<const char*>(value), 0); break;
        case 1: cFogMapRender::SetColour(mpFogMapInstance, FogColour(Word(value))); break;
        case 2:
            cFogMapRender::SetProjectionType(mpFogMapInstance, static_cast<cFogMapRender::ProjectionType>(Word(value)));
            break;
        case 3: cFogMapRender::SetNear(mpFogMapInstance, Float(value)); break;
        case 4: cFogMapRender::SetFar(mpFogMapInstance, Float(value)); break;
        case 5: cFogMapRender::SetBottom(mpFogMapInstance, Float(value)); break;
        case 6: cFogMapRender::SetTop(mpFogMapInstance, Float(value)); break;
        case 7: cFogMapRender::SetRadius(mpFogMapInstance, Float(value)); break;
        // Scaled as in Init, so a live value means the same as one in the seed.
        case 8: cFogMapRender::SetFalloffStart(mpFogMapInstance, 0.01f * Float(value)); break;
        default: break;
    }
}

void cPluginFogMap::DeInit() {
    // The pointer is null when creation failed or DeInit has already run; there is then nothing to
    // destroy.
    if (mpFogMapInstance != nullptr) {
        cFogMapRender::mSingleton.DestroyFogMap(mpFogMapInstance);
        mpFogMapInstance = nullptr;
    }
}
