// The connect game's chips on live entities: templates and locators made live by name, the chips'
// entities cloned one colour per step, four red checkers dropped from the drop position to their rest
// places where the line is found, and the entities destroyed with the game.
#include "hybrid_fixture.h"
#include "quadrel_fixture.h"

namespace QuadrelTest {
namespace {

// Each test makes its own live entities first and then the game that looks for them, so the
// fixture holds only the clock, the random numbers and the game's clean-up.
class LiveChips : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        m_Random.Initialise();
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::m_GameClock[0] = cTime(3000);
    }
    // Destroys the game before the base fixture goes, also when a failed ASSERT has left a test
    // early; a test that has already deleted its game must leave m_Game null.
    void TearDown() override {
        if (m_Game != nullptr) {
            m_Game->DeInit();
            delete m_Game;
        }
        HybridFixture::TearDown();
    }
    // The clock runs at 3 ticks to the millisecond, so a step of 120 ticks is 40 ms of game time.
    static void Step() {
        Morwel::Clocks::m_GameClock[0] += cTime(120);
    }

    RandomNumberManager m_Random;
    Quadrel* m_Game = nullptr;
};

TEST_F(LiveChips, ChipsCloneTheirTemplatesAndRestOnTheRack) {
    const char* colours[] = {"Red", "Blue", "Yellow", "Green"};
    for (const char* colour : colours) {
        for (const char* kind : {"_Checker", "_BackChecker", "_Blocker"}) {
            const std::string name = std::string(colour) + kind;
            ASSERT_NE(HybridTest::MakeLiveEntity<cHybridQuorvaneQuadrelChip>(name.c_str(), gHybridQuorvaneQuadrelChipInfo), nullptr);
        }
    }
    // The only drop locator in this test, yet the chips of all four columns are expected to start
    // at its height of 25.
    auto* drop = HybridTest::MakeLiveEntity<HybridTest::BareEntity>("DropPosition_ChipCol1Lay1");
    ASSERT_NE(drop, nullptr);
    drop->mPosition.wa = cVector(0.0f, 25.0f, 0.0f, 1.0f);
    auto* silo = HybridTest::MakeLiveEntity<HybridTest::BareEntity>("SiloLocator_RedChip");
    silo->mPosition.wa = cVector(-5.0f, 1.0f, 2.0f, 1.0f);

    m_Game = static_cast<Quadrel*>(Quadrel::Instance(true));
    m_Game->Init(QuadrelOptions());
    QuadrelChip::RegisterStatic();
    m_Game->m_Rack.Register();
    QuadrelChipManager& chips = m_Game->m_ChipManager;
    // ReLoadChips only begins the registration: the silo stays empty until SimUpdate runs, and the
    // first call fills colour 0 alone with its 40 checkers.
    chips.ReLoadChips();
    EXPECT_EQ(chips.m_CheckersSilo[0].Size(), 0u);
    chips.SimUpdate(Morwel::Clocks::m_GameClock[0]);
    EXPECT_EQ(chips.m_CheckersSilo[0].Size(), 40u);
    EXPECT_EQ(chips.m_CheckersSilo[1].Size(), 0u) << "one colour a step";
    // The clock stands still here, as registration advances with each call and not with time.
    while (chips.IsRegistering()) {
        chips.SimUpdate(Morwel::Clocks::m_GameClock[0]);
    }

    QuadrelChip* reds[4];
    for (u32 column = 0; column < 4; ++column) {
        reds[column] = chips.PopCheckerFromSilo(0);
        ASSERT_NE(reds[column], nullptr);
        ASSERT_TRUE(reds[column]->HasEntity());
        EXPECT_TRUE(reds[column]->IsHidden()) << "chips wait hidden in their silo";
        EXPECT_EQ(gHybridManager.GetpPlugin(&reds[column]->m_Hybrid, ePLUGIN_FADE), &reds[column]->m_Hybrid.m_Fade);
        // Popping a chip leaves it hidden, so it is shown by hand before it goes into the rack.
        reds[column]->Hide(false);
        ASSERT_TRUE(m_Game->m_Rack.InsertChip(reds[column], column, 0, true));
        EXPECT_FLOAT_EQ(reds[column]->GetHeight(), 25.0f) << "starts at the drop position";
    }
    // The entity itself has moved to the drop height, not just the height the chip reports.
    EXPECT_FLOAT_EQ(reds[0]->m_Hybrid.mPosition.wa.y, 25.0f);
    // A target of 0 marks a chip that has landed. The limit of 100 steps, 4 seconds of game time,
    // makes a chip that never lands fail the checks below instead of hanging the test.
    for (int step = 0; step < 100 && reds[3]->m_TargetYPos != 0.0f; ++step) {
        Step();
        chips.SimUpdate(Morwel::Clocks::m_GameClock[0]);
    }
    for (u32 column = 0; column < 4; ++column) {
        const cVector& at = reds[column]->m_Hybrid.mPosition.wa;
        EXPECT_EQ(reds[column]->m_TargetYPos, 0.0f);
        EXPECT_FLOAT_EQ(at.x, 0.3403214f);
        EXPECT_FLOAT_EQ(at.y, 6.626178f);
        // Columns differ only in z, 3.400872 apart: column 0 rests at 10.2723 and column 3 at
        // about 0.0697.
        EXPECT_FLOAT_EQ(at.z, 10.2723f - 3.400872f * static_cast<f32>(column));
    }
    EXPECT_TRUE(m_Game->m_Rack.CheckForLintu());
    ASSERT_EQ(m_Game->m_Rack.GetNumLintuLines(), 1u);
    // The line runs in column order, from the chip in column 0 to the one in column 3.
    EXPECT_EQ(m_Game->m_Rack.GetLintuLine(0).GetFront(), reds[0]);
    EXPECT_EQ(m_Game->m_Rack.GetLintuLine(0).GetBack(), reds[3]);

    // Back to the silo: hidden, stacked at the locator.
    m_Game->m_Rack.RemoveWinLines();
    EXPECT_TRUE(reds[0]->IsHidden());
    EXPECT_FLOAT_EQ(reds[0]->m_Hybrid.mPosition.wa.x, -5.0f);

    // The count is kept outside the game and can be read after the delete; the difference leaves
    // out earlier destructions and must be 4 * 42 = 168.
    const u32 destroyed = gHybridQuorvaneQuadrelChipInfo.mDestroyedCount;
    m_Game->DeInit();
    delete m_Game;
    // Without this TearDown would call DeInit on the deleted game.
    m_Game = nullptr;
    EXPECT_EQ(gHybridQuorvaneQuadrelChipInfo.mDestroyedCount - destroyed, 4u * (40u + 2u));
}

// A chip taken in hand comes out of its hidden silo shown, a checker on either board as a blocker does,
// and stays shown when it is dropped into the rack.
TEST_F(LiveChips, AChipInHandIsShownAndStaysShownInTheRack) {
    // Only red has templates here, and the registration loop below must still come to its end.
    for (const char* name : {"Red_Checker", "Red_BackChecker", "Red_Blocker"}) {
        ASSERT_NE(HybridTest::MakeLiveEntity<cHybridQuorvaneQuadrelChip>(name, gHybridQuorvaneQuadrelChipInfo), nullptr);
    }
    for (const char* name : {"DropPosition_ChipCol1Lay1", "DropPosition_ChipCol1Lay2", "DropPosition_ChipCol1Lay3",
                             "GridSelector_Blocker"}) {
        auto* locator = HybridTest::MakeLiveEntity<HybridTest::BareEntity>(name);
        ASSERT_NE(locator, nullptr);
        locator->mPosition.wa = cVector(0.0f, 25.0f, 10.0f, 1.0f);
    }
    m_Game = static_cast<Quadrel*>(Quadrel::Instance(true));
    m_Game->Init(QuadrelOptions());
    QuadrelChip::RegisterStatic();
    m_Game->m_Rack.Register();
    m_Game->m_GridSelector.Register();
    QuadrelChipManager& chips = m_Game->m_ChipManager;
    chips.ReLoadChips();
    while (chips.IsRegistering()) {
        chips.SimUpdate(Morwel::Clocks::m_GameClock[0]);
    }
    QuadrelGridSelector& hand = m_Game->m_GridSelector;
    const struct {
        u8 layer;
        u32 type;
    } cases[] = {{0, eChipType_Checker}, {1, eChipType_Checker}, {0, eChipType_Blocker}};
    u32 column = 0;
    for (const auto& c : cases) {
        // Layer and type are set directly, without input, and SetDeployingChip picks the chip from
        // them.
        hand.m_CurrentLayer = c.layer;
        hand.m_CurrentChipType = static_cast<EChipType>(c.type);
        hand.SetDeployingChip();
        QuadrelChip* chip = hand.m_pChip;
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(static_cast<u32>(chip->m_Type), c.type);
        // The braces turn the u8 layer into an int, which prints as a number and not as a
        // character.
        EXPECT_FALSE(chip->IsHidden()) << "layer " << int{c.layer} << ", type " << c.type;
        // The hand lets go of the chip before the rack takes it, so the next case starts with an
        // empty hand.
        hand.m_pChip = nullptr;
        // Each case drops into a column of its own, 0 to 2, so no chip lands on an earlier one.
        ASSERT_TRUE(m_Game->m_Rack.InsertChip(chip, column++, c.layer, true));
        EXPECT_FALSE(chip->IsHidden()) << "in the rack: layer " << int{c.layer} << ", type " << c.type;
    }
}

}  // namespace
}  // namespace QuadrelTest
