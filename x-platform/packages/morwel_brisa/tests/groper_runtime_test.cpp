// The animated-material runtime: attach orders, instances and their handle arrays, the material table,
// seeds, post-registration by pass position, and instance creation that runs out of memory.
#include "Common/ELFHASH.h"
#include "groper_fixture.h"

namespace GroperTest {
namespace {

// Loads the groper first, then runs the group and the material in both orders and checks that they
// end in the same links. Each round unloads everything, so the second starts from an empty runtime
// and the held count can be compared with zero.
TEST_F(Gropers, GroupOrMaterialFirstBothGiveAnInstance) {
    for (bool groupFirst : {true, false}) {
        SCOPED_TRACE(groupFirst ? "group first" : "material first");
        ASSERT_NE(LoadGroper(OnePass("Glow", 2)), nullptr);
        u16 index = 0;
        cGroperBindGroup* group = nullptr;
        if (groupFirst) {
            group = LoadGroup(Group("Lamp", {"Glow"}));
            index = Material("lamp");  // texture names hash without case
        } else {
            index = Material("lamp");
            group = LoadGroup(Group("Lamp", {"Glow"}));
        }
        ASSERT_NE(index, 0);
        ASSERT_NE(group, nullptr);
        const cGroperMaterial& slot = GROPERS::mMaterials[index];
        ASSERT_NE(slot.mpGroperInstance, nullptr);
        EXPECT_EQ(slot.mpGroperInstance->mpBindGroup, group);
        // The group heads a list of its instances; with one material registered, the head is that
        // material's instance.
        EXPECT_EQ(group->mpInstances, slot.mpGroperInstance);
        const cGroperControl& control = slot.mpGroperInstance->mpControls[0];
        EXPECT_EQ(control.mpBinding, &group->mpBindings[0]);
        ASSERT_NE(control.mppMaterialHandles, nullptr);
        const u32* handles = control.mppMaterialHandles[0];
        ASSERT_NE(handles, nullptr);
        // One material per texture of the state's groper, each over that texture.
        const cGroperPass& pass = group->mpBindings[0].mpStates[0].mpGroper->mpPasses[0];
        // The handle array is indexed by texture, so handle k must have been built over texture k
        // of the pass.
        EXPECT_EQ(renderer.materials.at(handles[0]).texture, pass.mTextureHandles[0]);
        EXPECT_EQ(renderer.materials.at(handles[1]).texture, pass.mTextureHandles[1]);
        EXPECT_EQ(renderer.materials.at(handles[1]).settings, &pass.mMaterialSettings);
        EXPECT_NE(control.mpInstanceHandle, nullptr);
        EXPECT_NE(control.mpLocatorHandle, nullptr);
        EXPECT_NE(control.mpUVMatrixHandle, nullptr);
        // Material first: the group's attach post-registers at once; group first: the model renderer asks.
        EXPECT_EQ(renderer.posts.size(), groupFirst ? 0u : 2u);
        // Stands in for the model renderer's request. In the group-first round this is what fills
        // the list, so the back() that follows has an entry to read.
        GROPERS::TexturePostRegister(index);
        EXPECT_EQ(renderer.posts.back().base, slot.mBaseMaterialHandle);
        // Torn down from the user to the used: unregistering the material takes its instance off
        // the group's list, then the group goes, then the groper whose textures the materials were
        // built over.
        GROPERS::TextureUnRegister(index);
        EXPECT_EQ(group->mpInstances, nullptr);
        UnloadGroup(group);
        UnloadGroper(GROPERS::mpGropers);
        EXPECT_EQ(renderer.Held(), 0u) << "registrations back to zero after unload";
        // The list would otherwise carry over and spoil the count in the next round.
        renderer.posts.clear();
    }
}

TEST_F(Gropers, GroperDetachNullsHandleArraysUntilReattached) {
    // Neither state's groper is loaded yet. The instance is still created, with a null handle
    // array for each state that has no groper.
    cGroperBindGroup* group = LoadGroup(Group("Sign", {"Off", "Blink"}));
    const u16 index = Material("Sign");
    cGroperInstance* instance = GROPERS::mMaterials[index].mpGroperInstance;
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->mpControls[0].mppMaterialHandles[1], nullptr) << "the groper is not loaded yet";
    // Loading the groper finds the waiting state by name and fills in the handles of the instance
    // that already exists.
    cGroper* blink = LoadGroper(OnePass("Blink", 1));
    EXPECT_EQ(group->mpBindings[0].mpStates[1].mpGroper, blink);
    EXPECT_NE(instance->mpControls[0].mppMaterialHandles[1], nullptr);
    // Counted while Blink is attached, so the drop after unloading is exactly what its one-texture
    // pass held: one texture and one material.
    const std::size_t held = renderer.Held();
    UnloadGroper(blink);
    EXPECT_EQ(group->mpBindings[0].mpStates[1].mpGroper, nullptr);
    EXPECT_EQ(instance->mpControls[0].mppMaterialHandles[1], nullptr);
    EXPECT_EQ(renderer.Held(), held - 2) << "its texture and its material released";
    // A new load with the same name attaches to the same binding state again, so unloading leaves
    // the group able to bind later.
    cGroper* again = LoadGroper(OnePass("Blink", 1));
    EXPECT_EQ(group->mpBindings[0].mpStates[1].mpGroper, again);
    EXPECT_NE(instance->mpControls[0].mppMaterialHandles[1], nullptr);
}

TEST_F(Gropers, AStoredStateHashThatMatchesNoGroperNeverAttaches) {
    Testing::BindGroupDesc desc = Group("Door", {"Creak"});
    // Flipping one bit makes the stored hash differ from that of the groper's name, and the hash
    // decides over a matching name.
    desc.bindings[0].states[0].hash = ELFHASH::BuildHash("Creak", 0) ^ 1;  // the name matches, the hash does not
    cGroperBindGroup* group = LoadGroup(desc);
    LoadGroper(OnePass("Creak", 1));
    EXPECT_EQ(group->mpBindings[0].mpStates[0].mpGroper, nullptr);
    Testing::BindGroupDesc byHash = Group("Door2", {""});
    // The lower-case spelling must give the hash of the groper loaded as Creak. The groper is
    // there before the group this time, so loading the group does the attaching.
    byHash.bindings[0].states[0].hash = ELFHASH::BuildHash("creak", 0);  // no name, the hash matches
    EXPECT_NE(LoadGroup(byHash)->mpBindings[0].mpStates[0].mpGroper, nullptr);
}

TEST_F(Gropers, TheSlotSearchNeverAnswersZeroAndWrapsFromItsHint) {
    // Slot 0 is kept out of use because index 0 is the answer for failure, so the first free slot
    // is 1.
    EXPECT_EQ(GROPERS::TextureGetFree(), 1);
    std::vector<u16> indices;
    for (u32 i = 1; i < GROPERS::kMaterialCount; ++i) {
        // The same name takes a new slot on each call, so registrations are not shared by name,
        // and an empty table fills in ascending order.
        indices.push_back(Material("t"));
        ASSERT_EQ(indices.back(), i);
    }
    EXPECT_EQ(Material("t"), 0) << "the table is full";
    EXPECT_EQ(GROPERS::TextureGetFree(), 0);
    // A slot freed far back is found again from the hint.
    GROPERS::TextureUnRegister(40);
    // Asking for a free slot does not take it: 40 is still there for a registration further down.
    EXPECT_EQ(GROPERS::TextureGetFree(), 40);
    GROPERS::TextureUnRegister(5000);
    GROPERS::TextureUnRegister(3);
    // The slots were freed in the order 40, 5000, 3 but come back in ascending order, so the
    // search goes by position and not by time of release.
    EXPECT_EQ(Material("t"), 3);
    EXPECT_EQ(Material("t"), 40);
    EXPECT_EQ(Material("t"), 5000);
    GROPERS::TextureUnRegister(9000);  // beyond the table: ignored
}

TEST_F(Gropers, ControlsTakeSeedsFromACounterStartingAt0x54321) {
    Testing::BindGroupDesc desc = Group("Pad", {"A"});
    // Two bindings give each instance two controls, so one material takes two seeds.
    desc.bindings.push_back(desc.bindings[0]);
    LoadGroup(desc);
    const u16 first = Material("Pad");
    const u16 second = Material("Pad");
    const cGroperInstance* a = GROPERS::mMaterials[first].mpGroperInstance;
    const cGroperInstance* b = GROPERS::mMaterials[second].mpGroperInstance;
    EXPECT_EQ(a->mpControls[0].mSeed.mSeed, 0x54321u);
    // The counter moves on by 43 for each control and runs on across instances: the second
    // material starts at 2 * 43 = 86 above the first seed. Loading the group alone takes no seed.
    EXPECT_EQ(a->mpControls[1].mSeed.mSeed, 0x54321u + 43);
    EXPECT_EQ(b->mpControls[0].mSeed.mSeed, 0x54321u + 86);
}

TEST_F(Gropers, PrepassAndGroupNamesReachMaterialRegistration) {
    Testing::GroperDesc desc = OnePass("Shine", 1);
    desc.passes[0].flags = 0x8;  // inter-frame blend
    // The second pass has no blend flag, so the two passes can be told apart by the flags their
    // materials are registered with. Each has one texture, so handle 0 is the first pass and
    // handle 1 the second.
    desc.passes.push_back(OnePass("x", 1).passes[0]);
    LoadGroper(desc);
    LoadGroup(Group("Car", {"Shine"}));
    const u16 index = GROPERS::TextureRegister("Car", "WORLD", 4, 0, 0x3, Reader(9), 0.0f, false, nullptr);
    const cGroperMaterial& slot = GROPERS::mMaterials[index];
    EXPECT_EQ(renderer.materials.at(slot.mBaseMaterialHandle).flags, 2u);
    ASSERT_NE(slot.mPrePassMaterialHandle, 0u);
    EXPECT_EQ(renderer.materials.at(slot.mPrePassMaterialHandle).flags, 1u);
    EXPECT_EQ(renderer.materials.at(slot.mPrePassMaterialHandle).layer, 3);
    const u32* handles = slot.mpGroperInstance->mpControls[0].mppMaterialHandles[0];
    EXPECT_EQ(renderer.materials.at(handles[0]).flags, 2u) << "an inter-frame blended pass";
    EXPECT_EQ(renderer.materials.at(handles[1]).flags, 0u);
    const u16 shadow = GROPERS::TextureRegister("Car", "SHADOWMAP", 0, 0, 0, Reader(9), 0.0f, false, nullptr);
    const u32* shadowHandles = GROPERS::mMaterials[shadow].mpGroperInstance->mpControls[0].mppMaterialHandles[0];
    // Handle 1 belongs to the pass without inter-frame blending, which got flags 0 in the WORLD
    // group, so the 2 here can only come from the group name.
    EXPECT_EQ(renderer.materials.at(shadowHandles[1]).flags, 2u) << "every pass of the shadow-map group";
}

TEST_F(Gropers, PostRegistrationSkipsTheSlotsOfCopyAlphaPasses) {
    // Pass 0 copies alpha (two textures), pass 1 draws (one texture, shader type 2).
    Testing::GroperDesc desc = OnePass("Mask", 2);
    desc.passes[0].blendMode = 3;
    Testing::GroperPassDesc drawn = OnePass("Mask2", 1).passes[0];
    drawn.shaderType = 2;
    desc.passes.push_back(drawn);
    LoadGroper(desc);
    const u16 index = Material("Crate");
    // The group comes after the material, so its attach posts the registrations at once and the
    // test need not ask for them.
    LoadGroup(Group("Crate", {"Mask"}));
    const u32* handles = GROPERS::mMaterials[index].mpGroperInstance->mpControls[0].mppMaterialHandles[0];
    // The copy pass posts nothing, yet its two textures still count in the flat handle array. If
    // they were not stepped over, the drawn pass would be posted with handle 0 instead of 2.
    ASSERT_EQ(renderer.posts.size(), 1u);
    EXPECT_EQ(renderer.posts[0].handle, handles[2]) << "the drawn pass's own material, after the copy pass's two";
    EXPECT_EQ(renderer.posts[0].shaderType, 2);
    EXPECT_EQ(renderer.posts[0].base, GROPERS::mMaterials[index].mBaseMaterialHandle);
}

TEST_F(Gropers, InstanceCreationThatRunsOutOfMemoryFailsCleanly) {
    Testing::BindGroupDesc desc = Group("Flag", {"Wave", "Still"});
    // Two bindings mean two controls, each with its own pointer array. With the instance and the
    // control array that makes 1 + 1 + 2 = 4 allocations, the least with which creation can
    // succeed.
    desc.bindings.push_back(desc.bindings[0]);
    LoadGroper(OnePass("Wave", 3));
    LoadGroper(OnePass("Still", 1));
    cGroperBindGroup* group = LoadGroup(desc);
    // Without the small allocator every record comes from the counting heap.
    BrisaSmallAlloc::DeInit();
    // Both baselines are taken with the group and gropers loaded and the small allocator shut
    // down, so later differences come only from the material attempt.
    const std::size_t held = renderer.Held();
    const int live = heap.live;
    // Raises the budget by one each round, so creation fails at each successive allocation until
    // it gets through. Every failed round must leave the group's list empty and, once the slot is
    // unregistered, both counts at their baselines.
    for (int budget = 0;; ++budget) {
        SCOPED_TRACE(budget);
        heap.budget = budget;
        const u16 index = Material("Flag");
        // The limit covers just the registration; the checks and the unregistering run with memory
        // available again.
        heap.budget = Testing::BudgetAllocator::kUnlimited;
        cGroperInstance* instance = GROPERS::mMaterials[index].mpGroperInstance;
        if (instance != nullptr) {
            EXPECT_GE(budget, 4) << "instance, controls and two pointer arrays at least";
            GROPERS::TextureUnRegister(index);
            break;
        }
        EXPECT_EQ(group->mpInstances, nullptr);
        GROPERS::TextureUnRegister(index);
        EXPECT_EQ(heap.live, live);
        EXPECT_EQ(renderer.Held(), held);
        // Ends the test if creation still fails at a budget of 64, since the loop has no bound of
        // its own.
        ASSERT_LT(budget, 64);
    }
    // Brings back the small allocator that was shut down above, over the same heap.
    ASSERT_TRUE(BrisaSmallAlloc::Init(&heap, 0x4000, 0x1000));
}

TEST_F(Gropers, EditingCallsGrowAndShrinkTheArrays) {
    cGroper* g = LoadGroper(OnePass("Edit", 1));
    cGroperPass* added = g->PassAdd();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(g->mPassCount, 2u);
    // These checks pin the defaults of a newly added pass: one second long, neutral colour, and
    // its own material settings.
    EXPECT_FLOAT_EQ(added->mDuration, 1.0f);
    EXPECT_EQ(added->mRGBA0, 0x80808080u);
    EXPECT_EQ(added->mMaterialSettings.mFlags, 0x100u);
    EXPECT_EQ(added->mMaterialSettings.mBlendMode, 1);
    EXPECT_EQ(added->mMaterialSettings.mZTestMode, 2);
    cGroperUV* uv = added->UVAdd();
    ASSERT_NE(uv, nullptr);
    EXPECT_FLOAT_EQ(uv->mSpeedU, 1.0f);
    EXPECT_FLOAT_EQ(uv->mMatrix.za.z, 1.0f);
    cParticleWaveForm* wave = uv->WaveFormAdd();
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->mType, 6u);
    EXPECT_FLOAT_EQ(wave->mFreq, 1.0f);
    EXPECT_NE(added->WaveFormAdd(3), nullptr);
    // Read after the additions, since growing an array can move its elements. The later comparison
    // is between addresses, so the remaining pass must keep the very same name string and not a
    // copy.
    const char* firstName = g->mpPasses[0].mpTextureNames[0];
    g->PassRemove(&g->mpPasses[1]);
    ASSERT_EQ(g->mPassCount, 1u);
    EXPECT_EQ(g->mpPasses[0].mpTextureNames[0], firstName);
    cGroperBindGroup* group = LoadGroup(Group("E", {"Edit"}));
    cGroperBinding* binding = group->BindAdd();
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(group->mBindingCount, 2u);
    EXPECT_NE(binding->StateAdd(), nullptr);
    // The element is taken from the group's current array and not from the pointer that BindAdd
    // returned, so it is valid even if the array has moved since.
    group->BindRemove(&group->mpBindings[1]);
    EXPECT_EQ(group->mBindingCount, 1u);
}

}  // namespace
}  // namespace GroperTest
