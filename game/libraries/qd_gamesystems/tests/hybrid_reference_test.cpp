// References to entities by name hash: waiting, binding, parking on destruction, and the script and
// saved references that re-apply what they recorded.
#include <algorithm>

#include "hybrid_fixture.h"
#include "hybrids/scripts/HybridScriptGlobal.h"

namespace {

using namespace HybridTest;

class HybridReferenceTest : public HybridFixture {};

struct Calls {
    int in = 0;
    int out = 0;
};
Calls gCalls;

void CountIn(Hybrid*, CallbackHybridRef*, s32 data) { gCalls.in += data; }
void CountOut(Hybrid*, CallbackHybridRef*, s32 data) { gCalls.out += data; }

// A name not yet there: the reference waits, binds when the entity becomes live (its hook once), is
// parked with its hash when the entity goes, and binds again to the next entity of that name.
TEST_F(HybridReferenceTest, WaitBindParkRebind) {
    gCalls = {};
    CallbackHybridRef reference;
    reference.m_InCallback = CountIn;
    reference.m_OutCallback = CountOut;
    reference.m_Data = 1;
    reference.Register("Lamp");
    const u32 hash = ELFHASH::BuildHash("Lamp");
    EXPECT_EQ(reference.GetHash(), hash);
    EXPECT_EQ(HybridRef_PendingBucket(hash & 0xFF), &reference);

    TestEntity* lamp = Make("Lamp");
    EXPECT_EQ(reference.GetpHybrid(), nullptr) << "not while the entity is still loading";
    gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
    EXPECT_EQ(reference.GetpHybrid(), lamp);
    EXPECT_EQ(lamp->mpClients, &reference);
    EXPECT_EQ(gCalls.in, 1);

    gHybridManager.HybridDestroy(lamp);
    EXPECT_EQ(gCalls.out, 1);
    EXPECT_EQ(reference.GetpHybrid(), nullptr);
    EXPECT_EQ(reference.GetHash(), hash);
    EXPECT_EQ(HybridRef_PendingBucket(hash & 0xFF), &reference);

    TestEntity* again = MakeLive("Lamp");
    EXPECT_EQ(reference.GetpHybrid(), again);
    EXPECT_EQ(gCalls.in, 2);

    // Unloading a stream lets go before the memory goes.
    gHybridManager.DeferrForUnload_Hybrids(SAS::StreamBufferId(0));
    EXPECT_TRUE(again->mbIsDeferred_unloading);
    EXPECT_EQ(reference.GetpHybrid(), nullptr);
    EXPECT_EQ(gCalls.out, 2);
    reference.UnRegister();
    // What still waits there is the lamp's own physics listener, until its plugin is taken down.
    EXPECT_NE(HybridRef_PendingBucket(hash & 0xFF), &reference);
}

// Waiting references whose hashes share the low byte share a bucket; only the matching one binds.
TEST_F(HybridReferenceTest, SameBucketOtherHash) {
    const u32 lampHash = ELFHASH::BuildHash("Lamp");
    std::string other;
    for (int i = 0; other.empty(); ++i) {
        const std::string name = "E" + std::to_string(i);
        const u32 hash = ELFHASH::BuildHash(name.c_str());
        if ((hash & 0xFF) == (lampHash & 0xFF) && hash != lampHash) {
            other = name;
        }
    }
    HybridRef lampRef;
    HybridRef otherRef;
    lampRef.Register("Lamp");
    otherRef.Register(other.c_str());
    TestEntity* lamp = MakeLive("Lamp");
    EXPECT_EQ(lampRef.GetpHybrid(), lamp);
    EXPECT_EQ(otherRef.GetpHybrid(), nullptr);
    EXPECT_EQ(HybridRef_PendingBucket(lampHash & 0xFF), &otherRef);
}

// Registering: empty or null names change nothing; another reference is followed whether bound,
// waiting or empty; equality compares entities when both are bound, hashes otherwise. A reference to
// an unnamed entity becomes empty (not parked) when the entity goes.
TEST_F(HybridReferenceTest, RegistrationRules) {
    TestEntity* lamp = MakeLive("Lamp");
    HybridRef bound;
    bound.Register(lamp);
    bound.Register("");
    bound.Register(static_cast<const char*>(nullptr));
    EXPECT_EQ(bound.GetpHybrid(), lamp);

    HybridRef waiting;
    waiting.Register(ELFHASH::BuildHash("Lamp2"));
    HybridRef copy;
    copy.Register(bound);
    EXPECT_EQ(copy.GetpHybrid(), lamp);
    EXPECT_TRUE(copy == bound);
    copy.Register(waiting);
    EXPECT_EQ(copy.GetpHybrid(), nullptr);
    EXPECT_TRUE(copy == waiting);
    HybridRef sameHash;
    sameHash.Register(ELFHASH::BuildHash("Lamp"));
    EXPECT_EQ(sameHash.GetpHybrid(), lamp) << "binds at once to an entity that exists";
    HybridRef waitingForLamp;
    waitingForLamp.mNameHash = ELFHASH::BuildHash("Lamp");
    EXPECT_TRUE(bound == waitingForLamp) << "bound against waiting compares hashes";
    copy.Register(cHybridRef_Null);
    EXPECT_EQ(copy.GetHash(), 0u);
    waiting.Register(0u);
    EXPECT_EQ(waiting.GetHash(), 0u);

    TestEntity* unnamed = MakeLive(nullptr);
    HybridRef toUnnamed;
    toUnnamed.Register(unnamed);
    EXPECT_EQ(toUnnamed.GetpHybrid(), unnamed);
    gHybridManager.HybridDestroy(unnamed);
    EXPECT_EQ(toUnnamed.GetpHybrid(), nullptr);
    EXPECT_EQ(toUnnamed.GetHash(), 0u);
    EXPECT_EQ(HybridRef_PendingBucket(0), nullptr);
    TestEntity* otherUnnamed = MakeLive(nullptr);
    EXPECT_EQ(OutsideReferences(otherUnnamed), 0u) << "an empty reference never binds";
}

// A script reference records what scripts set; switching its entity off is applied again to the next
// entity of the name; recording makes it unsafe to reassign. Line ids outside 0 to 32 are ignored.
TEST_F(HybridReferenceTest, ScriptReferenceReplaysItsRecord) {
    ScriptHybridRef reference;
    reference.Register("Lamp");
    MakeLive("Lamp");
    EXPECT_TRUE(reference.IsSafeToReassign());
    cHybridScriptBase::SetOn(reference, false);
    EXPECT_TRUE(reference.GetpHybrid()->IsOff());
    EXPECT_TRUE(reference.GetFlagChanged(HybridRef::ePF_On));
    EXPECT_FALSE(reference.GetFlag(HybridRef::ePF_On));
    EXPECT_FALSE(reference.IsSafeToReassign());
    cHybridScriptBase::SetClimbable(reference, true);

    reference.SetLineIdOverride(32, "last");
    reference.SetLineIdOverride(33, "beyond");
    reference.SetLineIdOverride(-1, "before");
    reference.UnsetLineIdOverride(40);
    EXPECT_TRUE(reference.GetSetLineIdOverrideChanged(32));
    EXPECT_FALSE(reference.GetSetLineIdOverrideChanged(33));
    EXPECT_EQ(reference.m_SetLineIdOverrideChangedBitfields[1], 1u);
    reference.UnsetLineIdOverride(32);
    EXPECT_FALSE(reference.GetSetLineIdOverrideChanged(32));
    EXPECT_TRUE(reference.GetUnsetLineIdOverrideChanged(32));

    gHybridManager.HybridDestroy(reference.GetpHybrid());
    TestEntity* again = MakeLive("Lamp");
    EXPECT_EQ(reference.GetpHybrid(), again);
    EXPECT_TRUE(again->IsOff()) << "the record switched the new entity off";
    EXPECT_EQ(again->mFlags & eHYBRIDFLAG_CLIMBABLE, static_cast<u32>(eHYBRIDFLAG_CLIMBABLE));
    EXPECT_EQ(Names(HybridManager::eLIST_INACTIVE), std::vector<std::string>{"Lamp"});
}

// The script reference's record switches the arriving entity off, which moves it into the inactive list
// while it is still loading: every reference's hook still runs once for that arrival, and the entity is
// switched off once.
TEST_F(HybridReferenceTest, HooksRunOncePerArrivalWhenAHookSwitchesTheEntityOff) {
    ScriptHybridRef script;
    script.Register("Lamp");
    MakeLive("Lamp");
    cHybridScriptBase::SetOn(script, false);
    gHybridManager.HybridDestroy(script.GetpHybrid());

    gCalls = {};
    script.m_InCallback = CountIn;
    script.m_Data = 1;
    CallbackHybridRef waiting;
    waiting.m_InCallback = CountIn;
    waiting.m_Data = 10;
    waiting.Register("Lamp");
    TakeLog();
    TestEntity* lamp = MakeLive("Lamp");
    EXPECT_EQ(gCalls.in, 11) << "each hook once";
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Lamp:Off"), 1) << "switched off once";
    EXPECT_TRUE(lamp->IsOff());
    EXPECT_EQ(Names(HybridManager::eLIST_INACTIVE), std::vector<std::string>{"Lamp"});

    // The next arrival of the name is told once again.
    gHybridManager.HybridDestroy(lamp);
    gCalls = {};
    MakeLive("Lamp");
    EXPECT_EQ(gCalls.in, 11);
}

// A saved reference keeps its entity's off state in a save flag across an unload and a reload.
TEST_F(HybridReferenceTest, SavedReferenceKeepsTheOffState) {
    ASSERT_NE(MakeLiveEntity<cHybridScriptGlobal>("Global", gHybridScriptGlobalInfo), nullptr);
    SavedHybridRef reference;
    reference.m_SaveFlag = GlobalSaveFlags::GAME_OPTIONS_FLIGHT_CONTROLS_INVERTED;
    reference.Register("Gate");
    TestEntity* gate = MakeLive("Gate");
    EXPECT_FALSE(gate->IsOff());
    gate->SetOff(1);
    gHybridManager.HybridDestroy(gate);
    EXPECT_TRUE(cHybridScriptBase::GetSaveFlag(GlobalSaveFlags::GAME_OPTIONS_FLIGHT_CONTROLS_INVERTED, 0));
    TestEntity* again = MakeLive("Gate");
    EXPECT_TRUE(again->IsOff());
    again->SetOff(0);
    gHybridManager.HybridDestroy(again);
    EXPECT_FALSE(cHybridScriptBase::GetSaveFlag(GlobalSaveFlags::GAME_OPTIONS_FLIGHT_CONTROLS_INVERTED, 0));
    EXPECT_FALSE(MakeLive("Gate")->IsOff());
}

}  // namespace
