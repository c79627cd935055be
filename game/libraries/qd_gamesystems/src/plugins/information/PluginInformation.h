#pragma once
// The character information plugin (kind 13): which character an entity shows. From its character id
// and the table of character appearances it keeps a generic head requested from the head manager and,
// for characters in school uniform, a generic uniform from the clothing manager, both renewed every
// step. The head manager takes a generic head off through RemoveGenericHead.
#include <array>

#include "clothing_manager/HybridGenericClothing.h"
#include "head_manager/HeadManager.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrids/Characters.h"

enum EHouse : s32 { HOUSE_NONE = 0, HOUSE_1 = 1, HOUSE_2 = 2, HOUSE_3 = 3, HOUSE_4 = 4, HOUSE_ANY = 5 };
enum EAge : s32 { AGE_OLD = 0, AGE_YOUNG = 1 };

// One character's appearance.
struct sCharacterInformation {
    CharacterId::ECharacterId m_Id;
    Gender::EGender m_Gender;
    EHouse m_House;
    EAge m_Age;
    cHybridGenericHeads::Races m_Race;
    cHybridGenericHeads::Hairstyles m_Hairstyle;
    cHybridGenericHeads::HairTextures m_HairTexture;  // -1: no generic head
    UniformBase m_UniformBase;
    UniformTorso m_UniformTorso;
    UniformArms m_UniformArms;
    UniformTrimmings m_UniformTrimmings;
    UniformCollar m_UniformCollar;
    bool m_SchoolUniform;
    bool m_NamedCharacter;
    bool m_Tall;
};

// Seed: every attribute a 4-byte word; only the character id and the head-loading switch are used.
struct PluginSeedInformation : HybridPluginSeed {
    Zeph::Endian::BigU32 mCharId;                // "CharId"
    Zeph::Endian::BigF32 mCombatThreat;          // "CombatThreat"
    Zeph::Endian::BigU32 mCanBeThrown;           // "CanBeThrown"
    Zeph::Endian::BigU32 mThrowableWeapon;       // "ThrowableWeapon"
    Zeph::Endian::BigU32 mThrowTarget;           // "ThrowTarget"
    Zeph::Endian::BigU32 mPilotingInteractable;  // "PilotingInteractable"
    Zeph::Endian::BigU32 mDisableHeadLoading;    // "DisableHeadLoading"
};
static_assert(sizeof(PluginSeedInformation) == 44 && offsetof(PluginSeedInformation, mDisableHeadLoading) == 40);

class PluginInformation : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_INFORMATION;
    static constexpr u32 kNumCharacters = 155;

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void Tweak(u32, const void*) override {}
    void SimUpdate(const cTime& time) override;
    bool HasSimUpdate() const override { return true; }
    void HybridTurnedOff() override;
    u32 GetTypeID() const override { return mBaseID; }

    // Takes the generic head off the character and forgets the link.
    void RemoveGenericHead();
    static bool WearsSchoolUniform(CharacterId::ECharacterId id);
    // Sets aside, with the generic source, the look of every character that has a generic head.
    static void RegisterCharacterHeadTypes();

    // The row of a character id; null outside the table.
    static const sCharacterInformation* Row(CharacterId::ECharacterId id);
    static cHybridGenericHeads::ForceGenericHeadAttributes HeadRequest(const sCharacterInformation& row);
    static GenericUniformAttributes UniformRequest(const sCharacterInformation& row);
    // The table in use: the program's own, or one a test installs (null restores the program's).
    static void UseCharacterTable(const sCharacterInformation* rows, u32 count);
    static const std::array<sCharacterInformation, kNumCharacters> ms_CharacterInformationData;

    bool m_DisableHeadLoading = false;
    bool m_GenericHeadLinked = false;
    bool m_GenericUniformLinked = false;
    bool m_FirstUpdate = false;  // no step has run yet
    bool m_UseAlternativeCharacter = false;
    CharacterId::ECharacterId m_AlternativeCharId = CharacterId::CHARACTER_NONE;
    u32 m_OriginalBodyHash = 0;
    u32 m_OriginalBodyVerletHash = 0;
    u32 m_OriginalHeadHash = 0;
    u32 m_OriginalHeadVerletHash = 0;
    CharacterId::ECharacterId m_CharId = CharacterId::CHARACTER_NONE;
    GroperSet m_GenericHeadGropers;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    void Request(bool firstRequest);
};

extern constinit HybridPluginInfo gPluginInformationInfo;
