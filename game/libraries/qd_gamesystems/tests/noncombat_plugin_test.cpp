// The non-combat plugin from an entity file: its seed defaults and attributes, live tweaks, and the
// caster bookkeeping that keeps the reaction at NONE while nobody acts on the object.
#include <gtest/gtest.h>


#include "hybrid_fixture.h"
#include "hybrids/rfw/HybridBrisaKinds.h"
#include "plugins/noncombat/PluginNonCombat.h"
#include "testing/entity_file_writer.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;

// Loads entities from files built in memory and checks the non-combat plugin each one carries. One
// test compares a file without plugin attributes with a file that sets them, then changes values
// on the live plugin. The other fills a caster slot by hand and steps the hybrid manager until the
// slot is released. Both get their plugin through Load, and the teardown puts the in-game clock
// back to zero because that clock is global and would carry over into later tests.
class NonCombatPluginTest : public HybridFixture {
protected:
    void TearDown() override {
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime(0);
        HybridFixture::TearDown();
    }
    PluginNonCombat* Load(EntityFileWriter& writer, const char* name) {
        // The entity's name is written into the file and also passed to the loader, so both come
        // from the same argument.
        const std::vector<u8> bytes = writer.Name(name).Build();
        Hybrid* entity = HybridTest::LoadLiveEntity(bytes, name);
        // The cast keeps a null pointer null, so callers assert on the result before they use it.
        return static_cast<PluginNonCombat*>(gHybridManager.GetpPlugin(entity, ePLUGIN_NON_COMBAT));
    }
};

TEST_F(NonCombatPluginTest, SeedDefaultsAndAttributes) {
    // No plugin block is written here, so the values below come from the seed and not from the
    // file.
    EntityFileWriter plain("HybridBrisaEffectTargetable");
    PluginNonCombat* defaults = Load(plain, "Plain");
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->m_SpellReactions, 0x3Fu);
    EXPECT_EQ(defaults->m_CastersRequired, 1);
    EXPECT_TRUE(defaults->m_Targetable);
    EXPECT_FALSE(defaults->m_TargetableFromInFrontOnly);
    EXPECT_FLOAT_EQ(defaults->m_TargetRangeOverride, 0.0f);
    EXPECT_FLOAT_EQ(defaults->m_LoftaMoveRange, 10.0f);
    EXPECT_FLOAT_EQ(defaults->m_LoftaHeight, 1.5f);
    EXPECT_FLOAT_EQ(defaults->m_SnapToRadius, 2.5f);
    EXPECT_FLOAT_EQ(defaults->m_MaxVerticalSnapHeight, 3.0f);
    EXPECT_EQ(defaults->m_CurrentReaction, NonCombatReactions::NONE);
    EXPECT_EQ(static_cast<u32>(defaults->m_CurrentReaction), 0x80u) << "the value the clutter reads";
    EXPECT_TRUE(defaults->m_OffNavMesh);
    EXPECT_TRUE(defaults->m_bCanBeShotByCombatSpell);
    // This flag sits on the owning hybrid, not on the plugin.
    EXPECT_NE(defaults->mpHybrid->mFlags & eHYBRIDFLAG_TARGETING_RELATED, 0u);
    EXPECT_EQ(defaults->m_CollisionScrapeHash, audio::helper::MakeHash("SCRAPE"));

    EntityFileWriter set("HybridBrisaEffectTargetable");
    // Values differ from the defaults checked above, so a skipped attribute would show: casters 2
    // against 1, height 4.0 against 1.5. The flags get 7 and 9 instead of 1 to show that the whole
    // word is tested for non-zero.
    set.Plugin("PluginNonCombat", 0)
        .U32("Spells To React With", 0x5)
        .U32("Casters Required", 2)
        .U32("Targetable", 0)
        .Float("LoftaHeight", 4.0f)
        .U32("OnlyTargetableFromInFront", 7)
        .U32("UseQuilbetSnapto", 9);
    PluginNonCombat* own = Load(set, "Set");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_SpellReactions, 0x5u);
    EXPECT_EQ(own->m_CastersRequired, 2);
    EXPECT_FALSE(own->m_Targetable);
    EXPECT_FLOAT_EQ(own->m_LoftaHeight, 4.0f);
    EXPECT_TRUE(own->m_TargetableFromInFrontOnly) << "any non-zero word sets a flag";
    EXPECT_TRUE(own->m_UseQuilbetSnapto);

    // Tweak takes an attribute index and an untyped-looking address, so the variable must have the
    // attribute's type: a float for the radius at 9, a 32-bit word for the flag at 11. Index 11
    // turns on the targetable flag that the file had set to 0.
    const f32 radius = 4.0f;
    const u32 on = 1;
    own->Tweak(9, &radius);
    own->Tweak(11, &on);
    own->Tweak(15, &on);
    own->Tweak(2, &on);
    EXPECT_FLOAT_EQ(own->m_SnapToRadius, 4.0f);
    EXPECT_TRUE(own->m_Targetable);
    EXPECT_TRUE(own->m_TargetableFromInFrontOnly) << "15 is not tweaked";
    TweakPluginAttribute("Snap To Radius", &radius, own);
    EXPECT_FLOAT_EQ(own->m_SnapToRadius, 4.0f);
}

TEST_F(NonCombatPluginTest, CastersLeaveAfterTheirWaitAndTheReactionStaysNone) {
    EntityFileWriter writer("HybridBrisaEffectTargetable");
    PluginNonCombat* plugin = Load(writer, "Orb");
    ASSERT_NE(plugin, nullptr);
    // The plugin's own hybrid stands in as the caster, since the slot only needs a live object to
    // hold.
    Hybrid* caster = plugin->mpHybrid;
    // Slot 1 is filled while slot 0 stays empty, so the count can't depend on casters being packed
    // from the front.
    plugin->m_Casters[1].m_Character.Register(caster);
    EXPECT_EQ(plugin->GetCurrentNumberOfCasters(), 1);
    plugin->m_CurrentReaction = NonCombatReactions::REACT_SPELL_1;
    plugin->m_Casters[1].m_ToBeRemoved = true;
    plugin->m_Casters[1].m_TimeSinceCastFinished.Start(0.5f);
    EXPECT_EQ(plugin->GetCurrentNumberOfCasters(), 0) << "a caster on its way out no longer counts";
    // No time passes in this update: the 0.5 s wait keeps the slot bound, yet the reaction set
    // above already drops to NONE because the leaving caster isn't counted.
    gHybridManager.SimUpdate(cTime(0));
    EXPECT_TRUE(plugin->m_Casters[1].m_Character.IsBound()) << "its wait runs";
    EXPECT_EQ(plugin->m_CurrentReaction, NonCombatReactions::NONE) << "no casters, no reaction";
    // Runs to twice the 0.5 s wait in 40 ms steps, moving the global clock together with the
    // update time. The reaction is checked at each step, including the one that frees the slot.
    for (s32 ms = 40; ms <= 1000; ms += 40) {
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms);
        gHybridManager.SimUpdate(cTime::FromMilliseconds(ms));
        EXPECT_EQ(plugin->m_CurrentReaction, NonCombatReactions::NONE) << ms;
    }
    EXPECT_FALSE(plugin->m_Casters[1].m_Character.IsBound()) << "the slot is free after the wait";
    // The mark is cleared along with the binding, so the next caster in this slot doesn't start
    // out as leaving.
    EXPECT_FALSE(plugin->m_Casters[1].m_ToBeRemoved);
}

}  // namespace
