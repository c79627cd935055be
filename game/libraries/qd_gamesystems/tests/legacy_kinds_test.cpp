// The kinds older level data places, loaded from entity files: the curve (its searches, the rail
// camera's view of it, curves with no segment), the path markers, the population area's mix, the
// splash trigger's pool, the combat tuning copy, the self-switching object and the sky's day wrap.
#include <set>

#include "Vodez/Vodez.h"
#include "hybrid_fixture.h"
#include "hybrids/HybridLegacyKinds.h"
#include "hybrids/ai/HybridCombatAI.h"
#include "hybrids/ai/HybridNpcControlArea.h"
#include "hybrids/rfw/HybridBrisaEffect.h"
#include "plugins/shared/HybridNodeName.h"
#include "random_number_manager/RandomNumberManager.h"
#include "render_channel.h"
#include "testing/entity_file_writer.h"
#include "timetable_manager/TimeTableManager.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;

class LegacyKindsTest : public HybridFixture {
protected:
    void RegisterTypes() override { HybridRegisterTypeList(); }

    // Loads the file as a streamed asset does and makes its entity live.
    template <typename T>
    T* Load(EntityFileWriter& writer, const char* name) {
        const std::vector<u8> bytes = writer.Name(name).Build();
        return static_cast<T*>(HybridTest::LoadLiveEntity(bytes, name));
    }
    // A curve entity over anchor, handle, handle, anchor, ... vectors (w 0).
    cHybridBezier* Curve(const char* name, const std::vector<float>& xyz) {
        std::vector<float> xyzw;
        for (std::size_t i = 0; i < xyz.size(); i += 3) {
            xyzw.insert(xyzw.end(), {xyz[i], xyz[i + 1], xyz[i + 2], 0.0f});
        }
        EntityFileWriter writer("HybridBezier");
        if (!xyzw.empty()) {
            writer.Vectors("Bezier", xyzw);
        }
        return Load<cHybridBezier>(writer, name);
    }
};

// [SECTION] Curve

TEST_F(LegacyKindsTest, CurveEvaluatesForTheRailCamera) {
    cHybridBezier* curve = Curve("Rail", {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 3, 1, 0, 3, 2, 0, 3, 3, 0});
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->mTypeID, cHybridBezier::mBaseID) << "the rail camera recognises a curve entity by its type";
    EXPECT_EQ(curve->GetControlPointCount(), 3);
    const cVector start = curve->Evaluate(0.0f);
    const cVector corner = curve->Evaluate(0.5f);
    const cVector end = curve->Evaluate(1.0f);
    EXPECT_FLOAT_EQ(start.x, 0.0f);
    EXPECT_FLOAT_EQ(corner.x, 3.0f);
    EXPECT_FLOAT_EQ(corner.y, 0.0f);
    EXPECT_FLOAT_EQ(end.y, 3.0f);
    EXPECT_FLOAT_EQ(curve->GetLength(), 6.0f);
    EXPECT_FLOAT_EQ(curve->GetTfromControlPoint(1, 0.5f), 0.75f);
}

// x(u) = 3u on the first segment; the point's nearest x is 1.21875 (u = 13/32). From u = 0.5 the steps
// 0.25 (no gain), 0.125 (down to 0.375), 0.0625 (up only ties: no move) and 0.03125 (up to 0.40625)
// land on it, and the later halvings gain nothing.
TEST_F(LegacyKindsTest, TenHalvingSearchOnOneSegment) {
    cHybridBezier* curve = Curve("Rail", {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 3, 1, 0, 3, 2, 0, 3, 3, 0});
    ASSERT_NE(curve, nullptr);
    const cVector point(1.21875f, 0.0f, 5.0f, 0.0f);
    EXPECT_FLOAT_EQ(curve->GetUOnSegment(0, point), 0.40625f);
    s32 segment = -1;
    float u = -1.0f;
    const cVector nearest = curve->GetClosestPointOnSpline(point, segment, u);
    EXPECT_EQ(segment, 0);
    EXPECT_FLOAT_EQ(u, 0.40625f);
    EXPECT_FLOAT_EQ(nearest.x, 1.21875f);
    // Beside the second segment, the second wins.
    curve->GetClosestPointOnSpline(cVector(4.0f, 1.5f, 0.0f, 0.0f), segment, u);
    EXPECT_EQ(segment, 1);
    EXPECT_FLOAT_EQ(u, 0.5f);
}

TEST_F(LegacyKindsTest, CurvesWithoutSegmentsAnswerTheStart) {
    for (const auto& [name, points] : {std::pair<const char*, std::vector<float>>{"Lone", {4, 5, 6}}, {"Empty", {}}}) {
        cHybridBezier* curve = Curve(name, points);
        ASSERT_NE(curve, nullptr) << name;
        s32 segment = 7;
        float u = 0.7f;
        const cVector p = curve->GetClosestPointOnSpline(cVector(1.0f, 2.0f, 3.0f, 0.0f), segment, u);
        EXPECT_EQ(segment, 0) << name;
        EXPECT_EQ(u, 0.0f) << name;
        EXPECT_EQ(p.x, 0.0f) << name;
        EXPECT_EQ(p.y, 0.0f) << name;
        EXPECT_EQ(p.z, 0.0f) << name;
        EXPECT_EQ(curve->GetClosestControlPoint(cVector(1.0f, 2.0f, 3.0f, 0.0f)), 0) << name;
        EXPECT_EQ(curve->GetLength(), 0.0f) << name;
    }
}

// [SECTION] Path markers

TEST_F(LegacyKindsTest, PathMarkersKeepTheirFields) {
    EntityFileWriter deviation("HybridBezierDeviation");
    deviation.Float("NPC Deviation", 0.25f).Float("Deviation", 0.75f);
    auto* marker = Load<cHybridBezierDeviation>(deviation, "Bend");
    ASSERT_NE(marker, nullptr);
    EXPECT_FLOAT_EQ(marker->GetNpcDeviation(), 0.25f);
    EXPECT_FLOAT_EQ(marker->GetDeviation(), 0.75f);
    EXPECT_EQ(marker->GetTPath(), 0.0f);
    EXPECT_EQ(marker->m_FirstUpdate, 1);
    marker->SetTPath(0.4f);
    gHybridManager.SimUpdate(cTime(0));
    EXPECT_EQ(marker->m_FirstUpdate, 0) << "the first step resets it";
    EXPECT_FLOAT_EQ(marker->GetTPath(), 0.4f);

    EntityFileWriter speed("HybridBezierNpcSpeed");
    speed.U32("NpcSpeed", eBEZIER_NPC_SPEED_FAST);
    auto* fast = Load<cHybridBezierNpcSpeed>(speed, "Straight");
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->m_NpcSpeed, eBEZIER_NPC_SPEED_FAST);
    EXPECT_EQ(fast->m_TValueOnSpline, 0.0f);
}

// [SECTION] Population area

TEST_F(LegacyKindsTest, PopulationAreaLimitsNormalisesAndMarksValidTypes) {
    struct Case {
        u32 population;
        float male, old;
        std::vector<float> weights;
        u32 stored;
        u32 bits;
    };
    const Case cases[] = {
        {30, 50.0f, 50.0f, {25, 25, 25, 25}, 20, 0xFF},
        {0, 50.0f, 50.0f, {25, 25, 25, 25}, 0, 0x00},
        {5, 100.0f, 0.0f, {0, 3, 0, 1}, 5, 0x02 | 0x08 | 0x10 | 0x40},
        {5, 0.0f, 100.0f, {0, 0, 0, 0}, 5, 0x0F | 0x20 | 0x80},
    };
    u32 n = 0;
    for (const Case& c : cases) {
        EntityFileWriter writer("HybridNpcControlArea");
        writer.U32("Population", c.population).Float("Male-Female Ratio", c.male).Float("Old-Young Ratio", c.old);
        for (u32 k = 0; k < 4; ++k) {
            writer.Float("Distribution " + std::to_string(k + 1), c.weights[k]);
        }
        const std::string name = "Area" + std::to_string(n++);
        auto* area = Load<cHybridNpcControlArea>(writer, name.c_str());
        ASSERT_NE(area, nullptr) << name;
        EXPECT_EQ(area->mPopulation, c.stored) << name;
        EXPECT_EQ(area->mValidCharTypes, c.bits) << name;
        EXPECT_EQ(area->mCurrentCellID, 0x7FFFu);
        float sum = 0.0f;
        for (u32 k = 0; k < 4; ++k) sum += area->mDistribution[k];
        EXPECT_FLOAT_EQ(sum, 1.0f) << name;
    }
    auto* mixed = static_cast<cHybridNpcControlArea*>(gHybridManager.GetpHybridFromEntityName("Area2", 0));
    EXPECT_FLOAT_EQ(mixed->mDistribution[1], 0.75f);
    auto* even = static_cast<cHybridNpcControlArea*>(gHybridManager.GetpHybridFromEntityName("Area3", 0));
    EXPECT_FLOAT_EQ(even->mDistribution[2], 0.25f) << "weights summing to 0 share evenly";
}

TEST_F(LegacyKindsTest, PopulationAreaDefaultsAndDrawsOnlyValidTypes) {
    RandomNumberManager random;
    random.SetCriticalSeed(99);
    EntityFileWriter plain("HybridNpcControlArea");
    auto* area = Load<cHybridNpcControlArea>(plain, "Plaza");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->mPopulation, 5u) << "the seed's default";
    EXPECT_FLOAT_EQ(area->mMalePercentage, 50.0f);
    EXPECT_FLOAT_EQ(area->mDistribution[0], 0.25f);

    EntityFileWriter narrow("HybridNpcControlArea");
    narrow.Float("Male-Female Ratio", 100.0f).Float("Distribution 1", 0.0f).Float("Distribution 3", 0.0f);
    auto* men = Load<cHybridNpcControlArea>(narrow, "Barracks");
    ASSERT_NE(men, nullptr);
    std::set<u32> seen;
    const s32 before = random.m_CriticalRand.GetSeed();
    for (u32 i = 0; i < 200; ++i) {
        const u32 type = men->GetOneValidCharacterType();
        EXPECT_EQ(type & ~men->mValidCharTypes, 0u) << std::hex << type;
        EXPECT_EQ(type & 0x30u, 0x10u) << "always male";
        seen.insert(type);
    }
    EXPECT_NE(random.m_CriticalRand.GetSeed(), before) << "drawn from the critical stream";
    EXPECT_EQ(seen, (std::set<u32>{0x52, 0x58, 0x92, 0x98})) << "both looks and both ages occur";

    EntityFileWriter empty("HybridNpcControlArea");
    empty.U32("Population", 0);
    auto* none = Load<cHybridNpcControlArea>(empty, "Desert");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetOneValidCharacterType(), 0u);
}

// [SECTION] Splash trigger

TEST_F(LegacyKindsTest, SplashTakesTheNextPooledEffect) {
    EntityFileWriter rock("HybridLocator");
    rock.Translation(1.0f, 2.0f, 3.0f);
    ASSERT_NE(Load<Hybrid>(rock, "Rock"), nullptr);
    EntityFileWriter spray("HybridBrisaEffect");
    spray.Translation(0.0f, 7.0f, 0.0f);
    auto* effect = Load<cHybridBrisaEffect>(spray, "Spray");
    ASSERT_NE(effect, nullptr);

    EntityFileWriter dry("HybridSplasher");
    dry.Reference("Rock").References("Effects", 0, 1);
    auto* nothing = Load<cHybridSplasher>(dry, "Dry");
    ASSERT_NE(nothing, nullptr);
    EntityFileWriter wet("HybridSplasher");
    wet.Reference("Rock").Reference("Spray").References("Effects", 0, 2);
    auto* splasher = Load<cHybridSplasher>(wet, "Pool");
    ASSERT_NE(splasher, nullptr);

    EntityFileWriter swimmer("HybridLocator");
    swimmer.Translation(5.0f, -1.0f, 6.0f);
    auto* diver = Load<Hybrid>(swimmer, "Diver");
    ASSERT_NE(diver, nullptr);

    effect->mBrisa.TurnOff();
    nothing->TriggerSplash(*diver);
    EXPECT_EQ(nothing->mSplashes, 0u) << "a pool without effects does nothing";
    EXPECT_FALSE(effect->mBrisa.mDesiredActive);

    splasher->TriggerSplash(*diver);
    EXPECT_EQ(splasher->mSplashes, 1u);
    EXPECT_TRUE(effect->mBrisa.mDesiredActive);
    EXPECT_FLOAT_EQ(effect->mPosition.wa.x, 5.0f);
    EXPECT_FLOAT_EQ(effect->mPosition.wa.y, 7.0f) << "the effect keeps its height";
    EXPECT_FLOAT_EQ(effect->mPosition.wa.z, 6.0f);
    EXPECT_EQ(splasher->mNextEffectIndex, 0u) << "after the last pooled entity the turn wraps";
    // Their trigger plugins hold host memory until their entities go.
    gHybridManager.HybridDestroy(nothing);
    gHybridManager.HybridDestroy(splasher);
}

// [SECTION] Combat tuning and the self-switching object

TEST_F(LegacyKindsTest, CombatTuningKeepsACopyThatTweaksChange) {
    EntityFileWriter writer("HybridCombatAI");
    writer.Float("Health", 120.0f).U32("JabVolleyLength", 3).U32("Value17", 9);
    auto* tuning = Load<cHybridCombatAI>(writer, "Brawler");
    ASSERT_NE(tuning, nullptr);
    EXPECT_EQ(std::bit_cast<float>(static_cast<u32>(tuning->mData.mValues[0])), 120.0f);
    EXPECT_EQ(static_cast<u32>(tuning->mData.mValues[5]), 3u);
    EXPECT_EQ(static_cast<u32>(tuning->mData.mValues[17]), 9u);
    const float distance = 4.5f;
    TweakHybridAttribute("PreferredDistance", &distance, tuning);
    EXPECT_EQ(std::bit_cast<float>(static_cast<u32>(tuning->mData.mValues[2])), 4.5f);
    const u32 ignored = 1;
    tuning->Tweak(18, &ignored);
    EXPECT_EQ(static_cast<u32>(tuning->mData.mValues[17]), 9u);
}

TEST_F(LegacyKindsTest, SelfSwitchingObjectGoesOffOnItsFirstStep) {
    EntityFileWriter writer("HybridTrinityObject");
    writer.U32("Identifier", 4);
    auto* object = Load<cHybridTrinityObject>(writer, "Banner");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->m_TurnOff);
    EXPECT_EQ(object->mbDontSleep, 1);
    EXPECT_FALSE(object->IsOff());
    gHybridManager.SimUpdate(cTime(0));
    EXPECT_TRUE(object->IsOff());
    EXPECT_FALSE(object->m_TurnOff);
    object->SetOff(0);
    gHybridManager.SimUpdate(cTime(120));
    EXPECT_FALSE(object->IsOff()) << "only once";
}

// [SECTION] Sky

// The day wraps from 0.9 to 0.1 between two steps: 0.9 - 1 is written at the first step's time, so
// half-way between the steps the scroll reads 0.0 rather than running back through 0.5.
TEST_F(LegacyKindsTest, SkyDayWrapWritesLastMinusOneFirst) {
    RenderChannel channel;
    Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    Morwel::Clocks::m_GameClock[0] = cTime(3000);  // clear of the channel's start-up cut at 0
    EntityFileWriter writer("HybridTimeOfDaySky");
    auto* sky = Load<cHybridTimeOfDaySky>(writer, "Sky");
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(sky->mp_TimeOfDay_UV, nullptr);
    char node[kHybridNodeNameSize];
    cVodezReader* reader =
        VODEZ::ReaderCreate(nullptr, BuildHybridNodeName(node, sizeof node, sky), "UV_MATRIX", "cMatrix", cTime(3000), 0);
    ASSERT_NE(reader, nullptr);

    gTimeTableManager.m_CurrentNormalisedTime = 0.9f;
    sky->SimUpdate(cTime(3000));
    Morwel::Clocks::m_GameClock[0] = cTime(3120);
    gTimeTableManager.m_CurrentNormalisedTime = 0.1f;
    sky->SimUpdate(cTime(3120));
    cMatrix read;
    ASSERT_TRUE(VODEZ::ReaderUpdate(reader, &read, cTime(3060)));
    EXPECT_NEAR(read.wa.x, 0.0f, 1e-5f);
    ASSERT_TRUE(VODEZ::ReaderUpdate(reader, &read, cTime(3120)));
    EXPECT_NEAR(read.wa.x, 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(read.xa.x, 1.0f) << "the identity otherwise";
    EXPECT_FLOAT_EQ(sky->m_LastNormalisedTimeOfDay, 0.1f);
    VODEZ::ReaderDestroy(reader, cTime(3120));
    gHybridManager.HybridDestroy(sky);
}

}  // namespace
