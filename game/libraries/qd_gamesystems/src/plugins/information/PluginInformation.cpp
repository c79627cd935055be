/*
 * Turns a character id into a generic head and, where the character's row asks for one, a school
 * uniform. Init reads the id from the seed and makes the first request; SimUpdate repeats it, so
 * the two link flags follow what the head and clothing managers answer. The methods here read the
 * appearance table through Row, and HeadRequest and UniformRequest put a row into the managers'
 * terms. The table is shared by all instances, while the link flags belong to one entity;
 * RemoveGenericHead and DeInit end the head link.
 */
#include "plugins/information/PluginInformation.h"

#include <cstddef>
#include <utility>

#include "clothing_manager/ClothingManager.h"
#include "timetable_manager/TimeTableManager.h"

namespace {

using Seed = PluginSeedInformation;
using Heads = cHybridGenericHeads;

constexpr HybridAttributeEntry kPluginInformationMetaTags[] = {
    {4, 0, offsetof(Seed, mCharId), 0, "CharId"},
    {4, 0, offsetof(Seed, mCombatThreat), 1, "CombatThreat"},
    {4, 0, offsetof(Seed, mCanBeThrown), 2, "CanBeThrown"},
    {4, 0, offsetof(Seed, mThrowableWeapon), 3, "ThrowableWeapon"},
    {4, 0, offsetof(Seed, mThrowTarget), 4, "ThrowTarget"},
    {4, 0, offsetof(Seed, mPilotingInteractable), 5, "PilotingInteractable"},
    {4, 0, offsetof(Seed, mDisableHeadLoading), 6, "DisableHeadLoading"},
    {},
};
constexpr HybridAttributeTable kPluginInformationAttributeTable(kPluginInformationMetaTags);

constexpr u32 kNamedCharacters = 30;   // ids 1 to 30 have heads and bodies of their own
constexpr u32 kLastUniformed = 130;    // generic pupils from 31 to here wear school uniform
constexpr u32 kLastGeneric = 153;

// The program's characters: id 0 is nobody; 1 to 30 are the named cast (streamed heads, the first
// twelve in uniform); 31 to 153 are generic pupils and staff whose looks come from the generic
// sources, alternating boys and girls over the four races, hair styles and hair textures; the last row
// is a spare that nothing uses.
constexpr sCharacterInformation MakeRow(u32 id) {
    // Each look is worked out from the id by remainders, so a row is the same in every build. Id
    // 40, for example, is even and so a boy, in house 1 + 0 = 1, race 0, hair style 1, hair
    // texture 4, trimmings 1 and collar (40 / 3) % 3 = 1.
    sCharacterInformation row{};
    row.m_Id = static_cast<CharacterId::ECharacterId>(id);
    const bool girl = id % 2 == 1;
    row.m_Gender = girl ? Gender::GENDER_FEMALE : Gender::GENDER_MALE;
    row.m_House = id == 0 || id > kLastGeneric ? HOUSE_NONE : static_cast<EHouse>(1 + id % 4);
    row.m_Age = id > kLastUniformed ? AGE_OLD : AGE_YOUNG;
    row.m_Race = static_cast<Heads::Races>(id % 4);
    // Boys wear styles 0 to 2, girls 3 to 8.
    row.m_Hairstyle = static_cast<Heads::Hairstyles>(girl ? 3 + id % 6 : id % 3);
    const bool generic = id > kNamedCharacters && id <= kLastGeneric;
    // HAIR_TEXTURE_RANDOM doubles as the mark that RegisterCharacterHeadTypes tests to pass over a
    // row, so only ids 31 to 153 carry a definite texture.
    row.m_HairTexture = generic ? static_cast<Heads::HairTextures>(id % 6) : Heads::HAIR_TEXTURE_RANDOM;
    row.m_SchoolUniform = (id >= 1 && id <= 12) || (generic && id <= kLastUniformed);
    row.m_UniformBase = girl ? UNIFORM_BASE_FEMALE : UNIFORM_BASE_MALE;
    row.m_UniformTorso = static_cast<UniformTorso>(id % 5);
    row.m_UniformArms = static_cast<UniformArms>(id % 4);
    row.m_UniformTrimmings = static_cast<UniformTrimmings>(id % 3);
    // Dividing by 3 first keeps the collar from moving in step with the trimmings: ids 33 to 35
    // share collar 2 while their trimmings run 0, 1, 2.
    row.m_UniformCollar = static_cast<UniformCollar>((id / 3) % 3);
    row.m_NamedCharacter = id >= 1 && id <= kNamedCharacters;
    row.m_Tall = id % 7 == 0;
    return row;
}

template <std::size_t... N>
constexpr auto MakeTable(std::index_sequence<N...>) {
    // The pack counts from 0, so row n holds id n; Row relies on this when it indexes by id.
    return std::array<sCharacterInformation, sizeof...(N)>{MakeRow(N)...};
}

const sCharacterInformation* gRows = nullptr;  // null: the program's table
u32 gRowCount = 0;

}  // namespace

constinit const std::array<sCharacterInformation, PluginInformation::kNumCharacters>
    PluginInformation::ms_CharacterInformationData = MakeTable(std::make_index_sequence<PluginInformation::kNumCharacters>());

constinit HybridPluginInfo gPluginInformationInfo("PluginInformation", &PluginInformation::mBaseID,
                                                  PluginInformation::kKind, sizeof(PluginInformation),
                                                  sizeof(PluginSeedInformation), &kPluginInformationAttributeTable,
                                                  nullptr);

// The rows are borrowed, not copied, and must outlive their use here. Row pointers handed out
// earlier still point into the previous table.
void PluginInformation::UseCharacterTable(const sCharacterInformation* rows, u32 count) {
    gRows = rows;
    gRowCount = rows != nullptr ? count : 0;
}

// A negative id is turned away before the cast to u32. With a ten-row table installed, id 9 is the
// last that answers and id 10 gives null.
const sCharacterInformation* PluginInformation::Row(CharacterId::ECharacterId id) {
    const sCharacterInformation* rows = gRows != nullptr ? gRows : ms_CharacterInformationData.data();
    const u32 count = gRows != nullptr ? gRowCount : kNumCharacters;
    return id >= 0 && static_cast<u32>(id) < count ? &rows[id] : nullptr;
}

cHybridGenericHeads::ForceGenericHeadAttributes PluginInformation::HeadRequest(const sCharacterInformation& row) {
    cHybridGenericHeads::ForceGenericHeadAttributes force;
    force.m_Head = Heads::HEAD_COUNT;  // any head
    force.m_HairStyle = row.m_Hairstyle;
    force.m_Race = row.m_Race;
    // Only two genders go into a request: anything other than female is asked for as male.
    force.m_Gender = row.m_Gender == Gender::GENDER_FEMALE ? Gender::GENDER_FEMALE : Gender::GENDER_MALE;
    force.m_FaceTexture = Heads::FACE_TEXTURE_COUNT;  // any face
    force.m_HairTexture = row.m_HairTexture;
    force.m_HandTexture = Heads::HAND_TEXTURE_COUNT;  // any hands
    return force;
}

GenericUniformAttributes PluginInformation::UniformRequest(const sCharacterInformation& row) {
    return {row.m_UniformBase, row.m_UniformTorso, row.m_UniformArms, row.m_UniformTrimmings, row.m_UniformCollar};
}

// An id outside the table counts as not wearing uniform.
bool PluginInformation::WearsSchoolUniform(CharacterId::ECharacterId id) {
    const sCharacterInformation* row = Row(id);
    return row != nullptr && row->m_SchoolUniform;
}

void PluginInformation::RegisterCharacterHeadTypes() {
    // The bound leaves out the spare last row. The null test matters when a shorter table is
    // installed; with the built-in one, 123 looks are reserved, one per generic character.
    for (u32 id = 0; id < kNumCharacters - 1; ++id) {
        const sCharacterInformation* row = Row(static_cast<CharacterId::ECharacterId>(id));
        if (row != nullptr && row->m_HairTexture != Heads::HAIR_TEXTURE_RANDOM) {
            HeadManager::GetMe()->ReserveHeadData(HeadRequest(*row), false);
        }
    }
}

// Without a seed the character is CHARACTER_NONE and head loading stays enabled. The fields are
// all set before Request, which reads the id, the switch and both link flags.
void PluginInformation::Init(HybridPluginSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    m_CharId = own != nullptr ? static_cast<CharacterId::ECharacterId>(static_cast<u32>(own->mCharId))
                              : CharacterId::CHARACTER_NONE;
    m_DisableHeadLoading = own != nullptr && own->mDisableHeadLoading != 0u;
    m_FirstUpdate = true;
    m_GenericHeadLinked = m_GenericUniformLinked = m_UseAlternativeCharacter = false;
    m_AlternativeCharId = CharacterId::CHARACTER_NONE;
    m_OriginalBodyHash = m_OriginalBodyVerletHash = m_OriginalHeadHash = m_OriginalHeadVerletHash = 0;
    Request(true);
}

void PluginInformation::Request(bool firstRequest) {
    const sCharacterInformation* row = Row(m_CharId);
    // Without a row nothing is asked for and both link flags keep their values.
    if (row == nullptr) {
        return;
    }
    if (!m_DisableHeadLoading) {
        // The answer replaces the head link outright, so a head that is no longer granted clears
        // the flag.
        m_GenericHeadLinked = HeadManager::GetMe()->UpdateHeadRequest(m_CharId, mpHybrid, firstRequest, m_GenericHeadLinked,
                                                                      m_GenericHeadGropers, HeadRequest(*row));
    }
    // The uniform does not depend on m_DisableHeadLoading. The call stands left of the || so that
    // it runs on every step; the other way round, a set link would skip it.
    if (row->m_SchoolUniform) {
        // The clothing manager answers false when asked to keep the uniform it gave: the link stays.
        m_GenericUniformLinked =
            ClothingManager::GetMe()->UpdateUniform(mpHybrid, m_GenericUniformLinked, gTimeTableManager.m_CurrentTimeOfDay,
                                                    row->m_Gender, UniformRequest(*row)) ||
            m_GenericUniformLinked;
    }
}

void PluginInformation::SimUpdate(const cTime&) {
    // From here on HybridTurnedOff no longer reports a switch-off during loading.
    m_FirstUpdate = false;
    Request(false);
}

void PluginInformation::HybridTurnedOff() {
    if (m_FirstUpdate && !m_DisableHeadLoading) {
        HeadManager::GetMe()->CharacterSwitchedOffWhileLoading(m_CharId, *mpHybrid);
    }
}

// Does nothing without a link. Unless head loading is disabled, the next SimUpdate requests a head
// again, this time as unlinked.
void PluginInformation::RemoveGenericHead() {
    if (m_GenericHeadLinked) {
        HeadManager::GetMe()->RemoveGenericHead(mpHybrid);
        m_GenericHeadLinked = false;
    }
}

void PluginInformation::DeInit() {
    // The look goes back to the generic source, so that a departing character does not keep it.
    if (m_GenericHeadLinked) {
        HeadManager::GetMe()->FinishedWithHead(mpHybrid);
        m_GenericHeadLinked = false;
    }
}
