#pragma once
// The generic-heads entity: heads for the characters that have no head stream of their own. From its
// seed it knows one head mesh per gender and nine hair meshes, builds a table of up to 51 distinct looks
// (gender, race, face texture, hair style, hair texture) and hands each requesting character a look
// chosen by weight on the critical random stream, preferring looks nobody wears yet. While it exists it
// is the head manager's generic head source. Main thread only.
#include "Common/Endian.h"
#include "Rill/RillAssetManager.h"
#include "hybrid_system/Hybrid.h"
#include "hybrids/Characters.h"
#include "platform/types.h"
#include "plugins/render/PluginRender.h"

// The values a character's three texture-switching plugins take.
struct GroperSet {
    u32 m_FaceIx = 0;
    u32 m_HairIx = 0;
    u32 m_HandIx = 0;

    bool operator==(const GroperSet& other) const = default;
};

struct GenericHeadResultSet {
    ResourceIdentifier m_headResource;
    ResourceIdentifier m_hairResource;
    GroperSet m_Gropers;
};

// Client of the generic model data: when it goes, the head manager loses its generic source.
class cGenericModelAsset : public cRillAssetClient {
public:
    void OnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    void OnUnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    void OnRelocate(void* data, u32 size, const cRillFileIdentifier* id) override;
};

// A look's attributes in one word, most significant bits first: hair style 9 bits, race 4, gender 2,
// face texture 9, hair texture 6, reserved 1, ring-fenced 1. Each attribute field holds one bit per
// value (bit n for value n), so a request is a mask of the values it accepts.
struct StyleBits {
    struct Field {
        u32 mShift;
        u32 mWidth;

        constexpr u32 All() const { return ((1u << mWidth) - 1u) << mShift; }
        constexpr u32 Bit(s32 value) const { return (1u << value) << mShift; }
        constexpr u32 Get(u32 word) const { return (word >> mShift) & ((1u << mWidth) - 1u); }
    };
    static constexpr Field kHairStyle{23, 9};
    static constexpr Field kRace{19, 4};
    static constexpr Field kGender{17, 2};
    static constexpr Field kFaceTexture{8, 9};
    static constexpr Field kHairTexture{2, 6};
    static constexpr u32 kReserved = 1u << 1;
    static constexpr u32 kRingFenced = 1u << 0;

    u32 mWord = 0;
};

class cHybridGenericHeads : public Hybrid {
public:
    enum Heads : s32 { HEAD_RANDOM = -1, HEAD_MALE_0 = 0, HEAD_FEMALE_0 = 1, HEAD_COUNT = 2 };
    // 0 to 2 male styles, 3 to 8 female.
    enum Hairstyles : s32 { HAIRSTYLE_RANDOM = -1, HAIRSTYLE_COUNT = 9 };
    enum Races : s32 {
        RACE_NON_AFRICAN = -2,
        RACE_RANDOM = -1,
        RACE_CAUCASIAN = 0,
        RACE_INDIAN = 1,
        RACE_CHINESE = 2,
        RACE_AFRICAN = 3,
        RACE_COUNT = 4,
    };
    // 0 to 3 male by race, 4 to 7 female by race, 8 one special face.
    enum FaceTextures : s32 { FACE_TEXTURE_RANDOM = -1, FACE_TEXTURE_SPECIAL = 8, FACE_TEXTURE_COUNT = 9 };
    // 0 to 2 male blond, brown, black; 3 to 5 female.
    enum HairTextures : s32 { HAIR_TEXTURE_RANDOM = -1, HAIR_TEXTURE_COUNT = 6 };
    // In the order of the face textures.
    enum HandTextures : s32 { HAND_TEXTURE_RANDOM = -1, HAND_TEXTURE_COUNT = 9 };

    static constexpr u32 kMaxHeadEntries = 51;

    // Forced attributes; -1 (random) or any value out of range leaves the attribute to chance.
    struct ForceGenericHeadAttributes {
        Heads m_Head = HEAD_RANDOM;
        Hairstyles m_HairStyle = HAIRSTYLE_RANDOM;
        Races m_Race = RACE_RANDOM;
        Gender::EGender m_Gender = Gender::GENDER_RANDOM;
        FaceTextures m_FaceTexture = FACE_TEXTURE_RANDOM;
        HairTextures m_HairTexture = HAIR_TEXTURE_RANDOM;
        HandTextures m_HandTexture = HAND_TEXTURE_RANDOM;
    };

    struct UniqueHeadEntry {
        StyleBits m_BitFields;
        u16 m_HybridId = 0;       // the character wearing the look; 0 = free
        u16 m_CloneHybridId = 0;  // the sitting clone wearing it; 0 = free

        bool IsInUse(bool clone) const { return (clone ? m_CloneHybridId : m_HybridId) != 0; }
        bool IsMatchingId(Hybrid& character, bool clone) const {
            return (clone ? m_CloneHybridId : m_HybridId) == MangledId(character);
        }
        void SetId(Hybrid& character, bool clone) { (clone ? m_CloneHybridId : m_HybridId) = MangledId(character); }
        void ClearId(bool clone) { (clone ? m_CloneHybridId : m_HybridId) = 0; }
        // The low 16 bits of the entity's console address. An address whose low bits are all 0 is
        // taken as 1, which no entity can have, so that a worn look never reads as free.
        static u16 MangledId(Hybrid& character);
        // The race weighting of the look's race.
        u32 Weighting() const;

        bool IsReserved() const { return (m_BitFields.mWord & StyleBits::kReserved) != 0; }
        bool IsRingFenced() const { return (m_BitFields.mWord & StyleBits::kRingFenced) != 0; }
        s32 HairStyle() const { return FirstBitSet(StyleBits::kHairStyle.Get(m_BitFields.mWord)); }
        s32 Race() const { return FirstBitSet(StyleBits::kRace.Get(m_BitFields.mWord)); }
        s32 GenderOf() const { return FirstBitSet(StyleBits::kGender.Get(m_BitFields.mWord)); }
        s32 FaceTexture() const { return FirstBitSet(StyleBits::kFaceTexture.Get(m_BitFields.mWord)); }
        s32 HairTexture() const { return FirstBitSet(StyleBits::kHairTexture.Get(m_BitFields.mWord)); }
    };

    static Hybrid* Construct(void* memory);

    // Copies the meshes from the seed, builds the look table and becomes the head manager's source.
    void Init(HybridSeed* seed) override;
    // Stops being the source.
    void DeInit() override;
    void SimUpdate(const cTime&) override {}

    // Chooses a look for the character and gives it the look's meshes and texture values.
    void RequestHeadData(Hybrid& character, GenericHeadResultSet& result, const ForceGenericHeadAttributes& force);
    // Frees the first look the character (or its sitting clone) wears.
    void FinishedWithHeadData(Hybrid& character);
    // Sets aside every look within the request, for characters that ask for it by its attributes.
    void ReserveHeadData(const ForceGenericHeadAttributes& force, bool ringFence);

    // forced when 0 <= forced < count; otherwise an index drawn by the weights' products.
    static s32 RandomDoubleWeighting(s32 count, const u8* weightsA, const u8* weightsB, s32 forced);
    // The number of the lowest set bit (32 for none).
    static s32 FirstBitSet(u32 value);
    // The looks the request accepts, in the layout of StyleBits.
    static u32 RequestMask(const ForceGenericHeadAttributes& force);

    static constexpr u8 ms_GenderWeighting[2] = {5, 5};
    static constexpr u8 ms_RaceWeighting[4] = {30, 7, 10, 5};
    static constexpr u8 ms_GenderHeadWeighting[2][2] = {{5, 0}, {0, 5}};
    static constexpr u8 ms_RaceHeadWeighting[4][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    static constexpr u8 ms_GenderHairWeighting[2][9] = {{5, 5, 5, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 5, 5, 5, 5, 5, 5}};
    static constexpr u8 ms_RaceHairWeighting[4][9] = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}};
    static constexpr u8 ms_GenderFaceTextureWeighting[2][9] = {{1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 1, 0}};
    static constexpr u8 ms_RaceFaceTextureWeighting[4][9] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 1, 0}};
    static constexpr u8 ms_GenderHairTextureWeighting[2][6] = {{1, 1, 1, 0, 0, 0}, {0, 0, 0, 1, 1, 1}};
    static constexpr u8 ms_RaceHairTextureWeighting[4][6] = {
        {2, 4, 1, 2, 2, 1}, {0, 1, 2, 0, 1, 2}, {0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}};
    static constexpr const u8 (&ms_GenderHandTextureWeighting)[2][9] = ms_GenderFaceTextureWeighting;
    static constexpr const u8 (&ms_RaceHandTextureWeighting)[4][9] = ms_RaceFaceTextureWeighting;
    static constexpr u8 ms_FaceGroperIx[9] = {1, 2, 3, 0, 5, 6, 7, 4, 8};
    static constexpr u8 ms_HairGroperIx[6] = {2, 0, 1, 5, 3, 4};
    static constexpr u8 ms_HandGroperIx[9] = {17, 18, 19, 16, 21, 22, 23, 20, 27};

    ResourceIdentifier m_HeadResource[HEAD_COUNT];
    u32 m_HeadDetails[HEAD_COUNT] = {};
    ResourceIdentifier m_HairResource[HAIRSTYLE_COUNT];
    UniqueHeadEntry m_UniqueHeadEntries[kMaxHeadEntries];
    u32 m_LastHeadEntryIx = 0;  // entries built
    // This entity's hair-style weighting: a style whose mesh is missing is never chosen here, without
    // changing the table other generic-heads entities start from.
    u8 m_GenderHairWeighting[2][9] = {};
    cGenericModelAsset m_ModelAsset;
    bool m_bModelAssetAttached = false;

    static inline u32 mBaseID = 0;

private:
    void BuildEntries();
};

// The seed: the two head meshes with their details words, then the nine hair meshes.
struct HybridSeedGenericHeads : HybridSeed {
    struct Resource {
        Zeph::Endian::BigU32 mWords[4];
        ResourceIdentifier Get() const;
    };
    Resource mHead0;
    Zeph::Endian::BigU32 mHead0Details;
    Resource mHead1;
    Zeph::Endian::BigU32 mHead1Details;
    Resource mHair[cHybridGenericHeads::HAIRSTYLE_COUNT];
};

extern HybridInfo gHybridGenericHeadsInfo;
