/*
 * Turns seeds and live attribute changes into lights of the world light table and into light
 * modulators built from TGA maps. For a light, Init copies the seed into members, packs colour and
 * intensity into mRGBA, takes a table slot and calls SettingsUpdate, which writes the members into
 * that slot; Tweak and TweakPosition change members and go the same way. For a modulator, Init
 * registers an asset client whose OnLoad builds the modulator once the map arrives, and SimUpdate
 * then keeps it at the entity. Both kinds report changes through SetChanged on the shared cLights
 * singleton.
 */
#include "plugins/rfw/cPluginLight.h"

#include <cmath>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "Visibility/Visibility.h"
#include "cLights.h"
#include "plugins/rfw/WorldPluginReport.h"

namespace {

using LightSeed = cPluginSeedLight;
using ModulatorSeed = cPluginSeedLightModulator;

// The fourth column is the attribute number that cPluginLight::Tweak switches on, so the numbers
// here and the cases there must change together.
constexpr HybridAttributeEntry kPluginLightMetaTags[] = {
    {4, 0, offsetof(LightSeed, mType), 0, "Type"},
    {4, 0, offsetof(LightSeed, mShadowCast), 1, "ShadowCast"},
    {4, 0, offsetof(LightSeed, mShadowLevel), 2, "ShadowLevel"},
    {4, 0, offsetof(LightSeed, mModulation), 3, "Modulation"},
    {4, 0, offsetof(LightSeed, mRadius), 4, "Radius"},
    {4, 0, offsetof(LightSeed, mFallOffStart), 5, "FallOffStart"},
    {4, 0, offsetof(LightSeed, mLSGlobal), 6, "LightAll"},
    {4, 0, offsetof(LightSeed, mLSPeople), 7, "LightPeople"},
    {4, 0, offsetof(LightSeed, mLSCreature), 8, "LightCreature"},
    {4, 0, offsetof(LightSeed, mLSProp), 9, "LightProp"},
    {4, 0, offsetof(LightSeed, mLightSetToLight), 10, "LightSetToLight"},
    {4, 0, offsetof(LightSeed, mOffsetH), 11, "HorizontalOffset"},
    {4, 0, offsetof(LightSeed, mOffsetV), 12, "VerticalOffset"},
    {4, 0, offsetof(LightSeed, mRimAsKey), 13, "RimAsKey"},
    {4, 0, offsetof(LightSeed, mColour), 14, "Colour"},
    {4, 0, offsetof(LightSeed, mIntensity), 15, "Intensity"},
    {4, 0, offsetof(LightSeed, mLocalLight), 16, "Local"},
    {4, 0, offsetof(LightSeed, mMixGroup), 17, "MixGroup"},
    {},
};
constexpr HybridAttributeTable kPluginLightAttributeTable(kPluginLightMetaTags);

constexpr HybridAttributeEntry kPluginLightModulatorMetaTags[] = {
    {16, 0, offsetof(ModulatorSeed, mTexture), 0, "Texture"},
    {4, 0, offsetof(ModulatorSeed, mMin), 1, "Min"},
    {4, 0, offsetof(ModulatorSeed, mMax), 2, "Max"},
    {},
};
constexpr HybridAttributeTable kPluginLightModulatorAttributeTable(kPluginLightModulatorMetaTags);

// Copies with memcpy because a void pointer promises neither alignment nor type. No byte order is
// converted, so tweak values must be in the machine's own order, unlike the big-endian seed
// fields.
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

// Light-set bits of the four seed switches, in attribute order 6 to 9.
constexpr u32 kLightSetBits[4] = {cLight::LIGHTSET_GLOBAL, cLight::LIGHTSET_PEOPLE, cLight::LIGHTSET_CREATURE,
                                  cLight::LIGHTSET_PROP};

cLightSettings& WorldLights() { return cLights::Singleton.world_lights; }

}  // namespace

// constinit makes the record complete before any dynamic initialisation runs, so start-up code can
// read it in whatever order it comes.
constinit HybridPluginInfo gcPluginLightInfo("cPluginLight", &cPluginLight::mBaseID, cPluginLight::kKind,
                                             sizeof(cPluginLight), sizeof(cPluginSeedLight), &kPluginLightAttributeTable,
                                             &cPluginLight::SeedDefaults);
constinit HybridPluginInfo gcPluginLightModulatorInfo("cPluginLightModulator", &cPluginLightModulator::mBaseID,
                                                      cPluginLightModulator::kKind, sizeof(cPluginLightModulator),
                                                      sizeof(cPluginSeedLightModulator),
                                                      &kPluginLightModulatorAttributeTable,
                                                      &cPluginLightModulator::SeedDefaults);

// [SECTION] Light

void cPluginLight::SeedDefaults(HybridPluginSeed* seed) {
    // Fields not named here keep what the block already holds. The result is a white directional
    // light (type 2) of radius 100 and intensity 2.
    auto* own = static_cast<LightSeed*>(seed);
    own->mType = 2u;
    own->mShadowLevel = 0.5f;
    own->mRadius = 100.0f;
    own->mLSGlobal = 1u;
    own->mOffsetH = 45.0f;
    own->mOffsetV = 45.0f;
    own->mColour = 0xFFFFFFFFu;
    own->mIntensity = 2.0f;
    own->mLocalLight = 1u;
    own->mMixGroup = 3u;
}

// Splits the word from its top byte down: 0xFF800000 gives red 1.0, green 128 / 255 = 0.502, blue
// 0 and alpha 0.
void cPluginLight::SetColour(u32 rgba) {
    mColour = cVector(static_cast<float>(rgba >> 24) / 255.0f, static_cast<float>((rgba >> 16) & 0xFFu) / 255.0f,
                      static_cast<float>((rgba >> 8) & 0xFFu) / 255.0f, static_cast<float>(rgba & 0xFFu) / 255.0f);
}

void cPluginLight::PackRGBA() {
    const float k = 127.5f * mIntensity;
    // Going through s32 keeps the conversion defined for a negative product. The fraction is cut
    // off: channel 0.5 at intensity 1 gives 63.75, stored as 63. Channel 1.0 at intensity 2 gives
    // 255, the largest value the byte holds.
    const auto channel = [k](float c) { return static_cast<u32>(static_cast<s32>(k * c)) & 0xFFu; };
    mRGBA = channel(mColour.x) | (channel(mColour.y) << 8) | (channel(mColour.z) << 16);
}

void cPluginLight::ReadPlacement() {
    if (mpHybrid == nullptr) {
        return;
    }
    mPosition = mpHybrid->mPosition.GetAxisW();
    const cVector z = mpHybrid->mPosition.GetAxisZ();
    const float length = std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
    // A Z axis scaled to nothing gives a zero direction instead of a division by zero.
    mDirection = length > 0.0f ? cVector(z.x / length, z.y / length, z.z / length, z.w) : cVector(0.0f, 0.0f, 0.0f, z.w);
}

void cPluginLight::Init(HybridPluginSeed* seed) {
    // The old handle is overwritten, not released, so a plugin that still holds a light must go
    // through DeInit before a second Init.
    mLightHandle = kNoLight;
    if (seed == nullptr) {
        return;
    }
    const auto* own = static_cast<const LightSeed*>(seed);
    SetColour(own->mColour);
    ReadPlacement();
    mType = own->mType;
    mShadowCast = own->mShadowCast;
    mShadowLevel = own->mShadowLevel;
    mModulation = own->mModulation;
    mRadius = own->mRadius;
    mFallOffStart = own->mFallOffStart;
    mHorizOffset = own->mOffsetH;
    mVertOffset = own->mOffsetV;
    mRimAsKey = own->mRimAsKey;
    mIntensity = own->mIntensity;
    mLocalLight = own->mLocalLight;
    mMixGroup = own->mMixGroup;
    const u32 switches[4] = {own->mLSGlobal, own->mLSPeople, own->mLSCreature, own->mLSProp};
    mLightSet = 0;
    for (u32 i = 0; i < 4; ++i) {
        if (switches[i] != 0u) {
            mLightSet |= kLightSetBits[i];
        }
    }
    // A non-zero mask replaces the switches altogether: global and creature on give 1 | 4 = 5, but
    // a mask of 8 beside them leaves 8.
    if (own->mLightSetToLight != 0u) {
        mLightSet = own->mLightSetToLight;
    }
    // Must come after the colour and intensity are set, because SettingsUpdate takes its colour
    // from mRGBA alone.
    PackRGBA();
    mLightHandle = WorldLights().CreateLight();
    if (mLightHandle == kNoLight) {
        PlatformTrace("cPluginLight::Init - the light table is full; %s shows no light\n",
                      mpHybrid != nullptr && mpHybrid->mpEntityName != nullptr ? mpHybrid->mpEntityName : "an entity");
    } else {
        WorldPluginRecordMade(eWORLD_LIGHT);
    }
    SettingsUpdate();
}

void cPluginLight::SettingsUpdate() {
    cLightSettings& lights = WorldLights();
    // Looking the light up by handle on each call lets Init and the tweaks run without a slot: the
    // members change and nothing else happens.
    cLight* light = lights.GetLight(mLightHandle);
    if (light == nullptr) {
        return;
    }
    const cVector c(static_cast<float>(mRGBA & 0xFFu) / 128.0f, static_cast<float>((mRGBA >> 8) & 0xFFu) / 128.0f,
                    static_cast<float>((mRGBA >> 16) & 0xFFu) / 128.0f, 0.0f);
    light->lightset = static_cast<cLight::LightSet>(mLightSet);
    const u32 flags = (mShadowCast != 0u ? cLight::eFLAG_SHADOW : 0u) | (mModulation != 0.0f ? cLight::eFLAG_MODULATE : 0u);
    Visibility::CellMask mask;
    // The mask stays as constructed when the light is not local or no level is loaded.
    // LOCALMASK_WITH_RADIUS gathers the cells within the light's radius; other non-zero modes use
    // a radius of 0, that is, the light's position alone.
    if (mLocalLight != 0u && Visibility::VisibilityModule::msSingleton.mLevel != nullptr) {
        const float radius = mLocalLight == LOCALMASK_WITH_RADIUS ? mRadius : 0.0f;
        mask = Visibility::VisibilityModule::msSingleton.CellMaskFromSphere(
            cVector(mPosition.x, mPosition.y, mPosition.z, radius));
    }
    // The light calls take the vector opposite to the entity's Z axis.
    const cVector away(-mDirection.x, -mDirection.y, -mDirection.z, 0.0f);
    // The start is a percentage of the radius: 25 with radius 100 begins the falloff at 25 units.
    const float fallOff = 0.01f * mFallOffStart * mRadius;
    switch (mType) {
        case 1: {
            cVector ambient = c;
            ambient.w = 1.0f;
            lights.SetAmbientLight(mLightHandle, ambient);
            break;
        }
        case 2:
            // This call takes no position or extent, so they are written into the light directly.
            lights.SetDirectionalLight(mLightHandle, c, away, flags);
            light->position = mPosition;
            light->size = mRadius;
            light->falloff_start = fallOff;
            break;
        case 3: lights.SetPointLight(mLightHandle, c, mPosition, mRadius, fallOff, flags); break;
        case 4:
            // Without RimAsKey the direction passed is a zero vector, and the two offsets go along
            // in either case.
            lights.SetRimLight(mLightHandle, c, mRimAsKey != 0u ? away : cVector(0.0f, 0.0f, 0.0f, 0.0f), mHorizOffset,
                               mVertOffset, flags);
            break;
        default: lights.SetLightType(mLightHandle, cLight::eNONE); break;
    }
    // The guard keeps these fields untouched for a type outside 1 to 4, which has just been set to
    // eNONE.
    if (mType >= 1 && mType <= 4) {
        light->modulation = mModulation;
        light->localmask_type = static_cast<LocalMaskType>(mLocalLight);
        light->localmask = mask;
        light->mix_group = static_cast<MixGroup>(mMixGroup);
        // SetAmbientLight takes no flags, so they are stored here; the other three types passed
        // theirs to the setter and need the shadow level instead.
        if (mType == 1) {
            light->flags = flags;
        } else {
            light->shadow_level = mShadowLevel;
        }
    }
    cLights::Singleton.SetChanged(true);
}

// Changes one member, then rewrites the whole light. The placement is read again too, so tweaking
// any attribute also moves the light to where its entity is now.
void cPluginLight::Tweak(u32 attribute, const void* value) {
    if (value == nullptr) {
        return;
    }
    switch (attribute) {
        case 0: mType = Word(value); break;
        case 1: mShadowCast = Word(value); break;
        case 2: mShadowLevel = Float(value); break;
        case 3: mModulation = Float(value); break;
        case 4: mRadius = Float(value); break;
        case 5: mFallOffStart = Float(value); break;
        case 6:
        case 7:
        case 8:
        case 9:
            if (Word(value) != 0u) {
                // Attributes 6 to 9 index the bit table from 0: attribute 8 picks entry 2, the
                // creature bit, and leaves the other bits alone.
                mLightSet |= kLightSetBits[attribute - 6];
            } else {
                mLightSet &= ~kLightSetBits[attribute - 6];
            }
            break;
        // Zero is taken literally here and clears the set, whereas in Init a zero mask means that
        // the switches decide.
        case 10: mLightSet = Word(value); break;
        case 11: mHorizOffset = Float(value); break;
        case 12: mVertOffset = Float(value); break;
        case 13: mRimAsKey = Word(value); break;
        case 14: SetColour(Word(value)); break;
        case 15: mIntensity = Float(value); break;
        case 16: mLocalLight = Word(value); break;
        case 17: mMixGroup = Word(value); break;
        default: break;
    }
    PackRGBA();
    ReadPlacement();
    SettingsUpdate();
}

// For a moved entity; colour and intensity have not changed, so mRGBA needs no new packing.
void cPluginLight::TweakPosition() {
    ReadPlacement();
    SettingsUpdate();
}

void cPluginLight::DeInit() {
    // Resetting the handle makes a repeated call do nothing, which matters because the destructor
    // calls DeInit again.
    if (mLightHandle != kNoLight) {
        WorldLights().DestroyLight(mLightHandle);
        mLightHandle = kNoLight;
        cLights::Singleton.SetChanged(true);
    }
}

// [SECTION] Light modulator

void cPluginLightModulatorClient::OnLoad(void* data, u32 size, const cRillFileIdentifier*) {
    const auto* bytes = static_cast<const u8*>(data);
    // The size test comes first so that the header bytes can be read at all. Requiring no image ID
    // (byte 0) and no colour map (byte 1) is what puts the pixels straight after the 18-byte
    // header.
    if (bytes == nullptr || size < kHeaderBytes || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 2 || bytes[16] != 32) {
        PlatformTrace("cPluginLightModulatorClient::OnLoad - not an uncompressed 32-bit TGA; no light modulator\n");
        return;
    }
    const u32 width = bytes[12] | (u32{bytes[13]} << 8);
    const u32 height = bytes[14] | (u32{bytes[15]} << 8);
    // Computed in 64 bits because two 16-bit sides times 4 can exceed 32 bits. A 256x256 map needs
    // 262144 bytes plus the header, 262162 in all.
    const u64 pixelBytes = u64{width} * height * 4;
    if (width == 0 || height == 0 || kHeaderBytes + pixelBytes > size) {
        PlatformTrace("cPluginLightModulatorClient::OnLoad - a %ux%u map needs %llu bytes, the file has %u; no light modulator\n",
                      width, height, static_cast<unsigned long long>(kHeaderBytes + pixelBytes), size);
        return;
    }
    const s32 rowBytes = static_cast<s32>(width * 4);
    const u8* first = bytes + kHeaderBytes;
    s32 pitch = rowBytes;
    // A negative pitch walks the rows backwards without copying them. For a 4x3 map, rowBytes is
    // 16, so first moves on 32 bytes to the last stored row and each step goes back 16.
    if ((bytes[17] & 0x20) == 0) {  // bottom-up: row 0 is the file's last
        first += static_cast<std::size_t>(height - 1) * static_cast<u32>(rowBytes);
        pitch = -rowBytes;
    }
    // The origin and the X and Z axes are a starting placement; SimUpdate replaces them with the
    // entity's own.
    mpModulator = cLights::Singleton.CreateLightModulator(cVector(0.0f, 0.0f, 0.0f, 0.0f), cVector(1.0f, 0.0f, 0.0f, 0.0f),
                                                          cVector(0.0f, 0.0f, 1.0f, 0.0f), static_cast<s32>(width),
                                                          static_cast<s32>(height), pitch, first);
    if (mpModulator != nullptr) {
        WorldPluginRecordMade(eWORLD_MODULATOR);
        mpModulator->SetRange(0.0f, 2.0f);
        cLights::Singleton.SetChanged(true);
    } else {
        PlatformTrace("cPluginLightModulatorClient::OnLoad - every light modulator is in use\n");
    }
}

// Uses none of its arguments, which lets DeInit call it with nulls, and clears the pointer so that
// a second call does nothing.
void cPluginLightModulatorClient::OnUnLoad(void*, u32, const cRillFileIdentifier*) {
    if (mpModulator != nullptr) {
        cLights::Singleton.DestroyLightModulator(mpModulator);
        mpModulator = nullptr;
        cLights::Singleton.SetChanged(true);
    }
}

void cPluginLightModulator::SeedDefaults(HybridPluginSeed* seed) { static_cast<ModulatorSeed*>(seed)->mMax = 2.0f; }

void cPluginLightModulator::Init(HybridPluginSeed* seed) {
    if (seed == nullptr) {
        return;
    }
    const auto* own = static_cast<const ModulatorSeed*>(seed);
    mMin = own->mMin;
    mMax = own->mMax;
    // Cleared before the client is registered, so a modulator made during registration would not
    // be lost.
    mModClient.mpModulator = nullptr;
    const u32 hash = own->mTexture.m_Data[0];
    // Hash 0 means no map: no client is registered and the plugin stays without a modulator.
    if (hash != 0u) {
        cRillFileIdentifier id;
        id.SetFileName(hash, "LightModulationMap");
        mModClient.mRegistered = true;
        gRillAssetManager.AssetClientAdd(&mModClient, &id);
    }
}

// Unlike the light, the modulator follows its entity on every update. The pointer is null until
// OnLoad has accepted a map.
void cPluginLightModulator::SimUpdate(const cTime&) {
    if (mModClient.mpModulator != nullptr && mpHybrid != nullptr) {
        const cMatrix& m = mpHybrid->mPosition;
        mModClient.mpModulator->SetPos(m.GetAxisW(), m.GetAxisX(), m.GetAxisZ());
    }
}

void cPluginLightModulator::Tweak(u32 attribute, const void* value) {
    if (value == nullptr) {
        return;
    }
    // Attribute 0, the texture, is not handled, so the loaded map stays until DeInit.
    if (attribute == 1) {
        mMin = Float(value);
    } else if (attribute == 2) {
        mMax = Float(value);
    }
}

void cPluginLightModulator::DeInit() {
    // The client is removed before the modulator is destroyed, so that no later load can create
    // another one.
    if (mModClient.mRegistered) {
        mModClient.mRegistered = false;
        gRillAssetManager.AssetClientRemove(&mModClient);
    }
    // A client the asset manager no longer knew still leaves no modulator behind.
    mModClient.OnUnLoad(nullptr, 0, nullptr);
}
