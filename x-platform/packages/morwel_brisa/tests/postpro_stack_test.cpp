// Post-processing: each descriptor's timeline (fades, pause, loop, switch-off), keyframe positions,
// and the render stack that mixes entries of one plugin by distance and priority, draws plugins that do
// not mix one by one, holds 32 entries and skips descriptors without a plugin.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "BrisaFX.h"
#include "BrisaPlugins.h"
#include "BrisaPostPro.h"
#include "particle_fixture.h"
#include "testing/budget_allocator.h"
#include "testing/effect_file_writer.h"

namespace {

using Testing::EffectFileWriter;
using Ref = EffectFileWriter::Ref;

// One recorded draw. The name and the value are copied while the hook runs, so a record does not
// depend on what later happens to the behaviour it was read from.
struct Drawn {
    std::string plugin;
    float value;  // the motion blur's blurriness, or the bulge's base
    cBrisaBindings* bindings;
    float time;
};
// The render hook is a plain function with no user pointer, so it reaches the running fixture's
// list through this global. SetUp points it at drawn and TearDown clears it.
std::vector<Drawn>* gDrawn = nullptr;

void RecordRender(cBrisaPostProPlugin* plugin, cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor*, cBrisaBindings* bindings,
                  float time) {
    // Reads the float that follows one leading pointer in the behaviour. This suits records laid
    // out as a pointer and then the value of interest; a plugin with another layout would need its
    // own case here.
    const float value = reinterpret_cast<const float*>(reinterpret_cast<const u8*>(behaviour) + sizeof(void*))[0];
    gDrawn->push_back({plugin->GetpName(), value, bindings, time});
}

class PostPro : public ::testing::Test {
protected:
    void SetUp() override {
        gDrawn = &drawn;
        // Static, so the table outlives the call that hands over its address; TearDown takes the
        // hooks out again.
        static const sBrisaPostProRenderHooks hooks = {nullptr, nullptr, &RecordRender, nullptr};
        BrisaSetPostProRenderHooks(&hooks);
        ASSERT_TRUE(cBrisaFX::Init(&heap, &render, 64, 256, 64));
    }
    // The order matters: effects go before the definitions they were created from, and the heap is
    // checked after DeInit has given back its own memory. The loop ends because destroying the
    // head effect moves mpEffects on.
    void TearDown() override {
        while (cBrisaEffectManager::mSingleton.mpEffects != nullptr) {
            cBrisaFX::EffectDestroy(cBrisaEffectManager::mSingleton.mpEffects);
        }
        for (cBrisaEffectDefinition* d : loaded) {
            cBrisaFX::BinUnLoad(d);
        }
        cBrisaFX::DeInit();
        BrisaSetPostProRenderHooks(nullptr);
        gDrawn = nullptr;
        // The base seed is static state and would otherwise carry over into the next test of the
        // process.
        cParticleRandomSeed::ResetBaseSeed();
        EXPECT_EQ(heap.live, 0);
    }
    // One descriptor of the plugin (fade in 1 s, 2 s, fade out 1 s) with keyframes of the given values.
    cBrisaEffectDefinition* Load(const char* plugin, std::initializer_list<float> keys, u32 flags = 0, s32 priority = 0,
                                 float pause = 0.0f, float loop = 0.0f) {
        EffectFileWriter w;
        const Ref d = w.PostProDescriptor(w.PostProGroup(), plugin);
        // Offsets in the file's descriptor: 0 is the length of 2 s, 8 and 12 the two fades of 1 s,
        // 16 the flags, 20 the loop time, 24 the pause and 28 the priority, written by its bits.
        // The whole timeline is thus 1 + 2 + 1 = 4 s.
        w.F32(d, 0, 2.0f).F32(d, 8, 1.0f).F32(d, 12, 1.0f).U32(d, 16, flags).F32(d, 20, loop).F32(d, 24, pause).U32(d, 28,
                                                                                                              static_cast<u32>(priority));
        for (float k : keys) {
            // In the file the value sits at byte 4 of a behaviour, while RecordRender reads it at
            // sizeof(void*) in memory. The two offsets agree only where a pointer takes four
            // bytes.
            w.F32(w.PostProBehaviour(d, 44), 4, k);
        }
        blocks.push_back(w.Build());
        cBrisaEffectDefinition* def = cBrisaFX::BinLoad(blocks.back().data(), static_cast<u32>(blocks.back().size()));
        // EXPECT and not ASSERT, since gtest's fatal checks return without a value and this
        // function returns one.
        EXPECT_NE(def, nullptr);
        loaded.push_back(def);
        return def;
    }
    // Creates one effect at distance z along the z axis, switched on at onTicks, with scale as its
    // keyframe position. The result points into the effect itself, so it is valid until that
    // effect is destroyed.
    cBrisaBindings* Instance(cBrisaEffectDefinition* def, float z = 0.0f, s32 onTicks = 0, float scale = 0.0f) {
        cParticleLocator* l = cBrisaFX::LocatorRegister(nullptr);
        cParticleScaler* s = cBrisaFX::ScalerRegister(nullptr);
        cParticleTrigger* t = cBrisaFX::TriggerRegister(nullptr);
        cMatrix at;
        at.BuildIdentity();
        at.wa = cVector(0.0f, 0.0f, z, 1.0f);
        l->Update(at, cTime(1));
        cBrisaFX::ScalerUpdate(s, scale, cTime(0));
        cBrisaFX::TriggerUpdate(t, 1, cTime(onTicks));
        return &cBrisaFX::EffectCreate(def, l, s, t, 0)->mBindings;
    }
    // Renders at the given second and returns a copy of the draws, so a later call does not change
    // an earlier result. Time runs at 3000 ticks a second: 1.75 s becomes tick 5250.
    std::vector<Drawn> Frame(float seconds) {
        drawn.clear();
        cBrisaFX::Render(cTime(static_cast<s32>(seconds * 3000.0f)), 0, 0, 63);
        return drawn;
    }

    Testing::BudgetAllocator heap;
    ParticleTest::RecordingRender render;
    // Holds the file images while their definitions are in use. When the outer vector grows, the
    // inner ones are moved and their bytes stay at the same address, so a second Load does not
    // disturb the first.
    std::vector<std::vector<u8>> blocks;
    std::vector<cBrisaEffectDefinition*> loaded;
    std::vector<Drawn> drawn;
};

TEST_F(PostPro, TheTimelineFadesInHoldsAndFadesOut) {
    cBrisaEffectDefinition* def = Load("MOTIONBLUR", {0.8f});
    Instance(def);
    // At 0.5 s half of the fade-in has passed, at 3.5 s half of the fade-out is left, both giving
    // 0.8 * 0.5 = 0.4. From 4 s on, the entry is not drawn at all rather than drawn with a value
    // of 0.
    const struct {
        float at;
        int count;
        float value;  // 0.8 faded
    } cases[] = {{0.5f, 1, 0.4f}, {2.0f, 1, 0.8f}, {3.5f, 1, 0.4f}, {4.0f, 0, 0.0f}, {9.0f, 0, 0.0f}};
    for (const auto& c : cases) {
        const auto d = Frame(c.at);
        ASSERT_EQ(static_cast<int>(d.size()), c.count) << c.at;
        if (c.count > 0) {
            EXPECT_NEAR(d[0].value, c.value, 1e-5f) << c.at;
            EXPECT_FLOAT_EQ(d[0].time, c.at);
        }
    }
}

// Runs several timelines one after the other. Each effect is destroyed before the next is created,
// because two live motion blurs would be mixed into one draw.
TEST_F(PostPro, SwitchOffPauseLoopAndDisabledShapeTheTimeline) {
    cBrisaBindings* off = Instance(Load("MOTIONBLUR", {0.8f}));
    cBrisaFX::TriggerUpdate(off->mpTrigger, 0, cTime(4500));  // off at 1.5 s
    auto d = Frame(1.75f);
    ASSERT_EQ(d.size(), 1u);
    // The fade-in was over at 1 s. At 1.75 s a quarter of the 1 s fade-out has passed, so 0.75 is
    // left; it ends at 2.5 s, where the next check finds nothing.
    EXPECT_NEAR(d[0].value, 0.8f * 0.75f, 1e-5f);
    EXPECT_TRUE(Frame(2.5f).empty());
    cBrisaFX::EffectDestroy(cBrisaEffectManager::mSingleton.mpEffects);

    // Off while still fading in (at 0.1 s): at 0.2 s the fade-in gives 0.2 and the fade-out 0.9; the
    // smaller holds, so switching off never makes it brighter.
    off = Instance(Load("MOTIONBLUR", {0.8f}));
    cBrisaFX::TriggerUpdate(off->mpTrigger, 0, cTime(300));
    d = Frame(0.2f);
    ASSERT_EQ(d.size(), 1u);
    // The product of both fades would give 0.8 * 0.2 * 0.9 = 0.144, so this value tells the two
    // rules apart.
    EXPECT_NEAR(d[0].value, 0.8f * 0.2f, 1e-5f);
    cBrisaFX::EffectDestroy(cBrisaEffectManager::mSingleton.mpEffects);

    Instance(Load("MOTIONBLUR", {0.8f}, 0, 0, 2.0f));
    EXPECT_TRUE(Frame(1.9f).empty()) << "paused for 2 s";
    EXPECT_EQ(Frame(2.5f).size(), 1u);
    cBrisaFX::EffectDestroy(cBrisaEffectManager::mSingleton.mpEffects);

    Instance(Load("MOTIONBLUR", {0.8f}, 0, 0, 0.0f, 3.0f));
    d = Frame(3.5f);
    ASSERT_EQ(d.size(), 1u);
    // Without the loop 3.5 s would lie in the fade-out and give 0.4 as well. It is the time, 3.5 -
    // 3 = 0.5, that shows the restart.
    EXPECT_NEAR(d[0].time, 0.5f, 1e-5f) << "the loop restarts the timeline";
    EXPECT_NEAR(d[0].value, 0.4f, 1e-5f);
    cBrisaFX::EffectDestroy(cBrisaEffectManager::mSingleton.mpEffects);

    Instance(Load("MOTIONBLUR", {0.8f}, POSTPRO_DO_INFINITE));
    d = Frame(100.0f);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_FLOAT_EQ(d[0].value, 0.8f);
    cBrisaFX::EffectDestroy(cBrisaEffectManager::mSingleton.mpEffects);

    // 2 s lies in the fully visible part of the timeline, so an empty frame can only come from the
    // flag.
    Instance(Load("MOTIONBLUR", {0.8f}, POSTPRO_DO_DISABLED));
    EXPECT_TRUE(Frame(2.0f).empty());
}

TEST_F(PostPro, TheScalerPicksTheKeyframePosition) {
    cBrisaEffectDefinition* def = Load("MOTIONBLUR", {0.2f, 0.6f});
    cBrisaPostProDescriptor* d = def->mpPostPro->mpDescriptors;
    cBrisaPostProPlugin* p = d->mpPlugin;
    ASSERT_NE(p, nullptr);
    // Between the keys the value is linear, 0.2 + 0.5 * 0.4 = 0.4 at position 0.5, and is then
    // multiplied by the fade. Positions outside 0 to 1 give 0 and do not hold the nearest key,
    // which would give 0.3 for position 2 at half fade.
    const struct {
        float position, fade, value;
    } cases[] = {{0.0f, 1.0f, 0.2f}, {0.0f, 0.5f, 0.1f}, {0.5f, 1.0f, 0.4f}, {1.0f, 1.0f, 0.6f},
                 {2.0f, 0.5f, 0.0f}, {-1.5f, 0.5f, 0.0f}, {-0.5f, 1.0f, 0.0f}};
    for (const auto& c : cases) {
        // The result goes to the plugin's scratch record, which the next case overwrites, so it is
        // read before moving on.
        BrisaPostPro::BlendFadeBuild(d, p->mpBehTemp0, c.position, c.fade);
        EXPECT_NEAR(reinterpret_cast<cBrisaPostProBehaviourMotionBlur*>(p->mpBehTemp0)->mBlurriness, c.value, 1e-6f) << c.position;
    }
    // Through rendering: the bindings' scale is the position.
    Instance(def, 0.0f, 0, 0.5f);
    const auto drawn = Frame(2.0f);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].value, 0.4f, 1e-6f);
}

TEST_F(PostPro, EntriesOfAPluginMixByDistanceAndPriority) {
    // Equal priority and fade at distances 1 and 3: weights 9 and 1 of 10.
    cBrisaEffectDefinition* near = Load("MOTIONBLUR", {1.0f});
    cBrisaEffectDefinition* far = Load("MOTIONBLUR", {0.0f});
    Instance(near, 1.0f);
    Instance(far, 3.0f);
    auto d = Frame(2.0f);
    ASSERT_EQ(d.size(), 1u) << "one draw for the mixed plugin";
    // The weights follow the inverse square of the distance: 1/1 against 1/9 is 9 to 1, so 0.9 *
    // 1.0 + 0.1 * 0.0 = 0.9.
    EXPECT_NEAR(d[0].value, 0.9f, 1e-5f);
    while (cBrisaEffectManager::mSingleton.mpEffects != nullptr) {
        cBrisaFX::EffectDestroy(cBrisaEffectManager::mSingleton.mpEffects);
    }

    // Priority 1 fading in at half over priority 0: blended half way.
    Instance(Load("MOTIONBLUR", {1.0f}, 0, 0));
    // Switched on at tick 4500, which is 1.5 s; at 2 s it is half way through its fade-in. Its
    // value of 0 covers half of the 1 below it: 1.0 * 0.5 + 0.0 * 0.5 = 0.5.
    Instance(Load("MOTIONBLUR", {0.0f}, 0, 1), 0.0f, 3 * 1500);
    d = Frame(2.0f);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NEAR(d[0].value, 0.5f, 1e-5f);
}

TEST_F(PostPro, PluginsThatDoNotMixDrawEachEntryAndTheStackHoldsThirtyTwo) {
    // Two instances of one definition: each (descriptor, bindings) pair once per emitter, four draws.
    cBrisaEffectDefinition* def = Load("BULGE", {0.5f});
    cBrisaBindings* first = Instance(def);
    cBrisaBindings* second = Instance(def);
    auto d = Frame(2.0f);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].bindings, first) << "newest entry first";
    EXPECT_EQ(d[1].bindings, second);
    EXPECT_EQ(d[0].plugin, "BULGE");
    // Six instances: 36 pairs, of which the stack keeps 32.
    for (int i = 0; i < 4; ++i) {
        Instance(def);
    }
    // The four pairs beyond the limit are dropped without an error.
    EXPECT_EQ(Frame(2.0f).size(), 32u);
}

TEST_F(PostPro, DescriptorsWithoutAPluginAreSkipped) {
    cBrisaEffectDefinition* def = Load("NOSUCHPLUGIN", {0.5f});
    // An unknown plugin name does not make the load fail; the descriptor just stays without a
    // plugin.
    ASSERT_EQ(def->mpPostPro->mpDescriptors->mpPlugin, nullptr);
    Instance(def);
    Instance(Load("MOTIONBLUR", {0.8f}));
    const auto d = Frame(2.0f);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].plugin, "MOTIONBLUR");
    // Two effects are live but one entry was pushed, so the descriptor is left out when the stack
    // is filled and not first when it is drawn.
    EXPECT_EQ(cBrisaPostProEffectManager::mSingleton.mRenderStack.mEntryCount, 1u);
}

}  // namespace

// A blend draws with the material set of its second source, the keyframe it came from, while the set
// the result owns (and gives back) stays its own.
TEST(PostProBlend, TheResultDrawsWithTheSecondSourcesSet) {
    // Three distinct addresses standing in for material sets; nothing reads them as materials.
    int own = 0, first = 0, second = 0;
    // Looks the plugin up by name in the table, which ends at the first null, and blends a quarter
    // of the way from a to b. At 0.25 the first source is the nearer one, yet the second's set is
    // expected. An unknown name is reported as a failure, so a renamed plugin cannot pass
    // unnoticed.
    const auto blend = [](const char* name, void* dst, const void* a, const void* b) {
        for (u32 i = 0; cBrisaPostProPlugin* plugin = BrisaPostProPluginByIndex(i); ++i) {
            if (std::string(plugin->GetpName()) == name) {
                plugin->Lerp(static_cast<cBrisaPostProBehaviour*>(dst), *static_cast<const cBrisaPostProBehaviour*>(a),
                             *static_cast<const cBrisaPostProBehaviour*>(b), 0.25f);
                return;
            }
        }
        ADD_FAILURE() << name;
    };
    // Takes the three records by value as destination, first and second source. It is generic
    // because the record types differ and share just the two member names it uses.
    const auto check = [&](const char* name, auto records) {
        records[0].mpMaterials = records[0].mpRenderMaterials = &own;
        records[1].mpMaterials = records[1].mpRenderMaterials = &first;
        records[2].mpMaterials = records[2].mpRenderMaterials = &second;
        blend(name, &records[0], &records[1], &records[2]);
        EXPECT_EQ(records[0].mpRenderMaterials, &second) << name;
        EXPECT_EQ(records[0].mpMaterials, &own) << name;
    };
    check("BLOOM", std::array<cBrisaPostProBehaviourBloom, 3>{});
    check("GLOOM", std::array<cBrisaPostProBehaviourGloom, 3>{});
    check("BULGE", std::array<cBrisaPostProBehaviourBulge, 3>{});
    check("FLEXIBLETINT", std::array<cBrisaPostProBehaviourFlexibleTint, 3>{});
    check("LENS", std::array<cBrisaPostProBehaviourLens, 3>{});
    // This record names its members mpMaterial and mpRenderMaterial, in the singular, so check
    // does not compile for it and the steps are written out.
    std::array<cBrisaPostProBehaviourTextureTint, 3> tint{};
    tint[0].mpMaterial = tint[0].mpRenderMaterial = &own;
    tint[1].mpMaterial = tint[1].mpRenderMaterial = &first;
    tint[2].mpMaterial = tint[2].mpRenderMaterial = &second;
    blend("TEXTURETINT", &tint[0], &tint[1], &tint[2]);
    EXPECT_EQ(tint[0].mpRenderMaterial, &second);
    EXPECT_EQ(tint[0].mpMaterial, &own);
}
