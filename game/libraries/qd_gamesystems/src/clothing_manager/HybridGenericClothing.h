#pragma once
// The generic-clothing entity: the mesh name hashes of every uniform part (base body, torso garment,
// sleeves, trimmings with collar) for both bases. It picks a uniform part by part, by weights that
// depend on the time of day and on the garments already picked, on the critical random stream. While
// it exists it is the clothing manager's source. Main thread only.
#include "Common/Endian.h"
#include "hybrid_system/Hybrid.h"
#include "hybrids/Characters.h"
#include "platform/types.h"
#include "timetable_manager/TimeTableManager.h"

enum UniformBase : s32 { UNIFORM_BASE_RANDOM = -1, UNIFORM_BASE_MALE = 0, UNIFORM_BASE_FEMALE = 1, UNIFORM_BASE_COUNT = 2 };
enum UniformTorso : s32 {
    UNIFORM_TORSO_RANDOM = -1,
    UNIFORM_TORSO_SHIRT = 0,
    UNIFORM_TORSO_CARDIGAN_OPEN = 1,
    UNIFORM_TORSO_CARDIGAN_CLOSED = 2,
    UNIFORM_TORSO_TANKTOP = 3,
    UNIFORM_TORSO_JUMPER = 4,
    UNIFORM_TORSO_COUNT = 5,
};
enum UniformArms : s32 {
    UNIFORM_ARMS_RANDOM = -1,
    UNIFORM_ARMS_SHIRT_SHORT = 0,
    UNIFORM_ARMS_SHIRT_LONG = 1,
    UNIFORM_ARMS_JUMPER_SHORT = 2,
    UNIFORM_ARMS_JUMPER_LONG = 3,
    UNIFORM_ARMS_COUNT = 4,
};
enum UniformTrimmings : s32 {
    UNIFORM_TRIMMINGS_RANDOM = -1,
    UNIFORM_TRIMMINGS_SHIRT = 0,
    UNIFORM_TRIMMINGS_JUMPER_TIDY = 1,
    UNIFORM_TRIMMINGS_JUMPER_SCRUFFY = 2,
    UNIFORM_TRIMMINGS_COUNT = 3,
};
enum UniformCollar : s32 {
    UNIFORM_COLLAR_RANDOM = -1,
    UNIFORM_COLLAR_TIGHT = 0,
    UNIFORM_COLLAR_MEDIUM = 1,
    UNIFORM_COLLAR_LOOSE = 2,
    UNIFORM_COLLAR_COUNT = 3,
};

// Forced parts; -1 (or a part whose weight is 0 where it is drawn) leaves the part to chance.
struct GenericUniformAttributes {
    UniformBase m_Base = UNIFORM_BASE_RANDOM;
    UniformTorso m_Torso = UNIFORM_TORSO_RANDOM;
    UniformArms m_Arms = UNIFORM_ARMS_RANDOM;
    UniformTrimmings m_Trimmings = UNIFORM_TRIMMINGS_RANDOM;
    UniformCollar m_Collar = UNIFORM_COLLAR_RANDOM;
};

// Mesh name hashes.
struct GenericUniformResultSet {
    u32 m_baseHash = 0;
    u32 m_torsoHash = 0;
    u32 m_armsHash = 0;
    u32 m_trimHash = 0;
};

class cHybridGenericClothing : public Hybrid {
public:
    static constexpr s32 kTimes = TimeOfDay::TIME_OF_DAY_COUNT;

    static Hybrid* Construct(void* memory);

    // Copies the hashes from the seed and becomes the clothing manager's source.
    void Init(HybridSeed* seed) override;
    // Stops being the source.
    void DeInit() override;
    void SimUpdate(const cTime&) override {}

    // Draws base, torso, arms, trimmings and collar in that order.
    void RequestUniformData(GenericUniformResultSet& result, TimeOfDay::ETimeOfDay time, Gender::EGender gender,
                            const GenericUniformAttributes& force);

    // forced when 0 <= forced < count and its weight is not 0; otherwise an index drawn by weight.
    static s32 RandomWeighting(s32 count, const u8* weights, s32 forced);

    static constexpr u8 ms_BaseWeighting[Gender::GENDER_COUNT][UNIFORM_BASE_COUNT] = {{5, 0}, {0, 5}};
    static constexpr u8 ms_TorsoWeighting[UNIFORM_BASE_COUNT][UNIFORM_TORSO_COUNT] = {{35, 10, 10, 15, 30},
                                                                                       {30, 30, 5, 5, 30}};
    static constexpr u8 ms_ArmsWeighting[kTimes][UNIFORM_TORSO_COUNT][UNIFORM_ARMS_COUNT] = {
        {{5, 95, 0, 0}, {0, 0, 5, 95}, {0, 0, 5, 95}, {5, 95, 0, 0}, {0, 0, 5, 95}},
        {{5, 95, 0, 0}, {0, 0, 5, 95}, {0, 0, 5, 95}, {5, 95, 0, 0}, {0, 0, 5, 95}},
        {{15, 85, 0, 0}, {0, 0, 15, 85}, {0, 0, 15, 85}, {15, 85, 0, 0}, {0, 0, 15, 85}},
        {{55, 45, 0, 0}, {0, 0, 55, 45}, {0, 0, 55, 45}, {55, 45, 0, 0}, {0, 0, 55, 45}},
    };
    static constexpr u8 ms_TrimmingsWeighting[kTimes][UNIFORM_TORSO_COUNT][UNIFORM_TRIMMINGS_COUNT] = {
        {{5, 0, 0}, {5, 0, 0}, {0, 85, 15}, {0, 85, 15}, {0, 85, 15}},
        {{5, 0, 0}, {5, 0, 0}, {0, 85, 15}, {0, 85, 15}, {0, 85, 15}},
        {{5, 0, 0}, {5, 0, 0}, {0, 75, 25}, {0, 75, 25}, {0, 75, 25}},
        {{5, 0, 0}, {5, 0, 0}, {0, 60, 40}, {0, 60, 40}, {0, 60, 50}},
    };
    static constexpr u8 ms_CollarWeighting[kTimes][UNIFORM_COLLAR_COUNT] = {
        {75, 20, 5}, {75, 20, 5}, {65, 25, 10}, {20, 40, 40}};

    u32 m_BaseHash[UNIFORM_BASE_COUNT] = {};
    u32 m_TorsoHash[UNIFORM_BASE_COUNT][UNIFORM_TORSO_COUNT] = {};
    u32 m_ArmsHash[UNIFORM_BASE_COUNT][UNIFORM_ARMS_COUNT] = {};
    u32 m_TrimHash[UNIFORM_BASE_COUNT][UNIFORM_TRIMMINGS_COUNT][UNIFORM_COLLAR_COUNT] = {};

    static inline u32 mBaseID = 0;
};

// The seed: per base (male, then female) the base, the five torso garments, the four sleeves and the
// trimmings by collar.
struct HybridSeedGenericClothing : HybridSeed {
    struct PerBase {
        Zeph::Endian::BigU32 mBase;
        Zeph::Endian::BigU32 mTorso[UNIFORM_TORSO_COUNT];
        Zeph::Endian::BigU32 mArms[UNIFORM_ARMS_COUNT];
        Zeph::Endian::BigU32 mTrim[UNIFORM_TRIMMINGS_COUNT][UNIFORM_COLLAR_COUNT];
    };
    PerBase mBases[UNIFORM_BASE_COUNT];
};

extern HybridInfo gHybridGenericClothingInfo;
