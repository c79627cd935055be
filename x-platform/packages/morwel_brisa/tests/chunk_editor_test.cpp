// The chunk editor over a loaded definition with a live instance: elements added, added after and
// removed (the instance stopped and started round each change, so its emitters follow the records),
// members read and written by name, durations, the search upwards, both kinds of wave-form chunk, and
// the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BrisaChunk.h"
#include "BrisaFX.h"
#include "BrisaGeom.h"
#include "BrisaPlugins.h"
#include "BrisaPostPro.h"
#include "BrisaSmallAlloc.h"
#include "BrisaTokenTables.h"
#include "Gropers/Gropers.h"
#include "ParticleSystem.h"
#include "groper_fixture.h"
#include "particle_fixture.h"
#include "testing/budget_allocator.h"
#include "testing/effect_file_writer.h"

namespace {

using Testing::EffectFileWriter;
using Ref = EffectFileWriter::Ref;

// Drives the chunk editor over a loaded definition while an instance of it is live. Chunks form a
// tree of parent, child and next links beside the records they edit, and each mpData points to the
// record its chunk stands for. The tests change the tree through the editor, then look at the
// records, at the emitters of the live instance and at the heap count to see that all three agree.
// SetUp needs the runtime started, the definition loaded and the instance created in that order,
// and TearDown undoes them in reverse. The editor is a singleton, so chunks must not outlive a
// test.
class ChunkEditor : public ::testing::Test {
protected:
    // A definition of one light descriptor with one key, and one live instance of it.
    void SetUp() override {
        ASSERT_TRUE(cBrisaFX::Init(&heap, &render, 8, 256, 64));
        EffectFileWriter w;
        const Ref d = w.LightDescriptor(w.LightGroup());
        w.F32(d, 0, 2.5f);  // its duration
        w.LightBehaviour(d);
        // The bytes stay in the fixture because the definition is loaded in place from them.
        block = w.Build();
        def = cBrisaFX::BinLoad(block.data(), static_cast<u32>(block.size()));
        ASSERT_NE(def, nullptr);
        instance = cBrisaFX::EffectCreate(def, cBrisaFX::LocatorRegister(nullptr), cBrisaFX::ScalerRegister(nullptr),
                                          cBrisaFX::TriggerRegister(nullptr), 0);
        ASSERT_NE(instance, nullptr);
        // The top chunk stands for a definition that already has a light group. The loader made no
        // chunks for that group, so the tree starts without children.
        effect = editor.ChunkAddTop("BRISA_EFFECT", def);
        ASSERT_NE(effect, nullptr);
    }
    void TearDown() override {
        cBrisaFX::EffectDestroy(instance);
        cBrisaFX::BinUnLoad(def);
        cBrisaFX::DeInit();  // releases the chunks left
        cParticleRandomSeed::ResetBaseSeed();
        EXPECT_EQ(heap.live, 0) << "every chunk and every record made by the editor given back";
    }
    // The instance's emitters of a particle descriptor.
    int ParticleEmitters(const cParticleDescriptor* d) const {
        int n = 0;
        for (const cParticleEmitter* e = cParticleEmitterManager::mSingleton.mpUsed; e != nullptr; e = e->mpNext) {
            // The used list holds the emitters of all instances, so both the descriptor and this
            // instance's bindings have to match.
            n += e->mpDescriptor == d && e->mpBindings == &instance->mBindings ? 1 : 0;
        }
        return n;
    }
    // The descriptors the instance's light emitter holds containers for (0 without an emitter).
    u32 LightContainers() const {
        for (const cBrisaLightEmitter* e = cBrisaLightEffectManager::mSingleton.mpEmitters; e != nullptr; e = e->mpNext) {
            // Bindings are compared by address: an emitter belongs to the instance whose mBindings
            // it points to.
            if (e->mpBindings == &instance->mBindings) {
                return e->mContainerCount;
            }
        }
        return 0;
    }
    // Copies the sibling links into a vector, so that a test can compare order and content in one
    // expectation.
    static std::vector<cBrisaChunk*> Children(const cBrisaChunk* parent) {
        std::vector<cBrisaChunk*> out;
        for (cBrisaChunk* c = parent->mpChild; c != nullptr; c = c->mpNext) {
            out.push_back(c);
        }
        return out;
    }
    // Property values come back as untyped pointers; copying the bytes reads them without assuming
    // their type or alignment.
    template <typename T>
    static T Read(const void* p) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    // One object shared by all tests, which is why each test has to leave it without chunks.
    cBrisaChunkManager& editor = cBrisaChunkManager::mSingleton;
    Testing::BudgetAllocator heap;
    ParticleTest::RecordingRender render;
    std::vector<u8> block;
    cBrisaEffectDefinition* def = nullptr;
    cBrisaEffectInstance* instance = nullptr;
    cBrisaChunk* effect = nullptr;
};

TEST_F(ChunkEditor, ParticlesAddedToALiveEffectGetEmittersAndGoAgain) {
    // Taken before the first add, so the last check covers chunks, records and the emitters made
    // on each restart.
    const int before = heap.live;
    const s32 descriptors = gBrisaParticleEffectDesCount;
    cBrisaChunk* group = editor.ChunkAdd(effect, "BRISA_PARTICLES", "sparks");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(def->mpParticles, group->mpData) << "stored in the definition's slot";
    cBrisaChunk* d = editor.ChunkAdd(group, "descriptor", nullptr);  // type names in any case
    ASSERT_NE(d, nullptr);
    // The chunk and the definition's own list must lead to the same record; the editor keeps no
    // copy of it.
    auto* descriptor = static_cast<cParticleDescriptor*>(d->mpData);
    EXPECT_EQ(def->mpParticles->mpDescriptors, descriptor);
    cBrisaChunk* b = editor.ChunkAdd(d, "BEHAVIOUR", nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(descriptor->mpBehaviours, b->mpData);
    // The instance has been restarted after each add so far, but a descriptor with a behaviour and
    // no material is still incomplete.
    EXPECT_EQ(ParticleEmitters(descriptor), 0) << "no emitter without a material";
    EXPECT_NE(editor.ChunkAdd(d, "MATERIAL", nullptr), nullptr);
    EXPECT_EQ(ParticleEmitters(descriptor), 1) << "the instance was restarted with the whole descriptor";
    // Under a descriptor the same type name makes a child descriptor, linked to its parent through
    // mpParent, where under a group it makes a top one.
    cBrisaChunk* child = editor.ChunkAdd(d, "DESCRIPTOR", nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(static_cast<cParticleDescriptor*>(child->mpData)->mpParent, descriptor) << "a child descriptor";

    // Removing the descriptor takes its chunks below with it, and the instance lets go of it.
    editor.ChunkRemove(d);
    EXPECT_EQ(def->mpParticles->mpDescriptors, nullptr);
    EXPECT_EQ(group->mpChild, nullptr);
    // Two descriptors were added, the outer one and its child, and removing the outer chunk alone
    // has to count both down again.
    EXPECT_EQ(gBrisaParticleEffectDesCount, descriptors);
    editor.ChunkRemove(group);
    EXPECT_EQ(def->mpParticles, nullptr);
    EXPECT_EQ(Children(effect).size(), 0u);
    EXPECT_EQ(heap.live, before);
}

TEST_F(ChunkEditor, AddAfterPlacesChunksAndLightsFollowTheirDescriptors) {
    cBrisaChunk* lights = editor.ChunkAdd(effect, "BRISA_LIGHTS", "lamp");
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(def->mpLights, lights->mpData) << "the loaded light group replaced in the slot";
    // The instance held a container for the loaded descriptor. A count of zero shows that it was
    // restarted on the new, empty group and no longer refers to the old one.
    EXPECT_EQ(LightContainers(), 0u) << "the new group has no descriptor yet";
    cBrisaChunk* a = editor.ChunkAdd(lights, "LIGHT_DESCRIPTOR", nullptr);
    cBrisaChunk* c = editor.ChunkAdd(lights, "LIGHT_DESCRIPTOR", nullptr);
    // A null `after` puts the new chunk in front. The list grows from a, c to first, a, c, and
    // adding b after a makes it first, a, b, c.
    cBrisaChunk* first = editor.ChunkAddAfter(lights, nullptr, "LIGHT_DESCRIPTOR", nullptr);
    cBrisaChunk* b = editor.ChunkAddAfter(lights, a, "LIGHT_DESCRIPTOR", nullptr);
    ASSERT_TRUE(a && b && c && first);
    EXPECT_EQ(Children(lights), (std::vector<cBrisaChunk*>{first, a, b, c}));
    EXPECT_EQ(LightContainers(), 4u) << "restarted with every descriptor";
    EXPECT_EQ(b->mpParent, lights);

    cBrisaChunk* key = editor.ChunkAdd(b, "LIGHT_BEHAVIOUR", nullptr);
    ASSERT_NE(key, nullptr);
    const float duration = 3.0f;
    // Written on the descriptor's chunk and read below through the key's chunk, so the editor has
    // to go up to the parent for a key's duration.
    editor.ChunkSetPropertyValue(b, "DURATION", &duration);
    EXPECT_EQ(editor.ChunkGetDuration(key), 3.0f) << "a key lasts as its descriptor";
    EXPECT_EQ(editor.ChunkGetDuration(b), 3.0f);
    EXPECT_EQ(editor.ChunkGetDuration(lights), 0.0f);
    // The descriptor now lasts 3 s, yet the effect still gives 0, as lights do not count towards a
    // definition's durations.
    EXPECT_EQ(editor.ChunkGetDuration(effect), 0.0f) << "a definition of lights alone";

    // Taking one out of the middle has to join its neighbours, first to b, and restart the
    // instance with one container fewer.
    editor.ChunkRemove(a);
    EXPECT_EQ(Children(lights), (std::vector<cBrisaChunk*>{first, b, c}));
    EXPECT_EQ(LightContainers(), 3u);
    editor.ChunkRemove(lights);
    // The slot ends up empty; the light group that was loaded with the definition does not come
    // back.
    EXPECT_EQ(def->mpLights, nullptr);
}

TEST_F(ChunkEditor, RefusalsMakeNothing) {
    cBrisaChunk* group = editor.ChunkAdd(effect, "BRISA_PARTICLES", "sparks");
    cBrisaChunk* d = editor.ChunkAdd(group, "DESCRIPTOR", nullptr);
    cBrisaChunk* b = editor.ChunkAdd(d, "BEHAVIOUR", nullptr);
    cBrisaChunk* lights = editor.ChunkAdd(effect, "BRISA_LIGHTS", "lamp");
    // Counted once the valid tree is in place, so a refused add that left a chunk or a record
    // behind would show up.
    const int live = heap.live;
    EXPECT_EQ(editor.ChunkAdd(b, "DESCRIPTOR", nullptr), nullptr) << "a descriptor goes under no behaviour";
    EXPECT_EQ(editor.ChunkAdd(d, "BRISA_GEOM", nullptr), nullptr);
    EXPECT_EQ(editor.ChunkAdd(d, "NO_SUCH_TYPE", nullptr), nullptr);
    EXPECT_EQ(editor.ChunkAdd(effect, "BRISA_FORCES", nullptr), nullptr) << "a type without create function";
    EXPECT_EQ(editor.ChunkAdd(nullptr, "DESCRIPTOR", nullptr), nullptr);
    // Chunk b belongs to d and not to lights. Linking after it would splice a light descriptor
    // into the behaviour list of d, so the parent has to be compared before a link is changed.
    EXPECT_EQ(editor.ChunkAddAfter(lights, b, "LIGHT_DESCRIPTOR", nullptr), nullptr) << "`after` under another parent";
    EXPECT_EQ(lights->mpChild, nullptr);
    EXPECT_EQ(b->mpNext, nullptr) << "the foreign list is left alone";
    EXPECT_EQ(heap.live, live);

    // A failed allocation of the chunk makes no element either.
    heap.budget = 0;
    EXPECT_EQ(editor.ChunkAdd(d, "BEHAVIOUR", nullptr), nullptr);
    heap.budget = Testing::BudgetAllocator::kUnlimited;
    // Only b is counted: a chunk that could not be made must not leave a behaviour without an
    // owner in the descriptor.
    EXPECT_EQ(static_cast<cParticleDescriptor*>(d->mpData)->mBehaviourCount, 1);
    // Removing through the editor takes the records along with the chunks; releasing the chunks
    // alone would leave the records in place.
    editor.ChunkRemove(group);
    editor.ChunkRemove(lights);
}

TEST_F(ChunkEditor, MembersByName) {
    cBrisaChunk* group = editor.ChunkAdd(effect, "BRISA_PARTICLES", "sparks");
    cBrisaChunk* d = editor.ChunkAdd(group, "DESCRIPTOR", nullptr);
    cBrisaChunk* b = editor.ChunkAdd(d, "BEHAVIOUR", nullptr);
    auto* descriptor = static_cast<cParticleDescriptor*>(d->mpData);

    // Flags read as a word of 1 or 0, which the next read of a flag overwrites.
    const u32 on = 1;
    editor.ChunkSetPropertyValue(d, "DO_REPEAT", &on);
    EXPECT_EQ(descriptor->mFlags & PARTICLE_DES_DO_REPEAT, u32{PARTICLE_DES_DO_REPEAT});
    const void* repeat = editor.ChunkGetPropertyValue(d, "do_repeat");
    ASSERT_NE(repeat, nullptr);
    EXPECT_EQ(Read<u32>(repeat), 1u);
    const void* lighting = editor.ChunkGetPropertyValue(d, "DO_LIGHTING");
    // Both reads return the same address, so the 1 read through `repeat` has turned into the 0 of
    // DO_LIGHTING. A caller has to copy a flag before it asks for another.
    EXPECT_EQ(lighting, repeat);
    EXPECT_EQ(Read<u32>(repeat), 0u);

    // A string is a private copy; a member read is the record's own.
    char name[] = "embers";
    editor.ChunkSetPropertyValue(d, "NAME", name);
    // Changing the caller's buffer after the write must not show in the record, which still reads
    // "embers".
    name[0] = 'X';
    EXPECT_STREQ(static_cast<const char*>(editor.ChunkGetPropertyValue(d, "NAME")), "embers");
    // The copy comes from the small allocator, so that is where the name has to be released.
    EXPECT_TRUE(BrisaSmallAlloc::Owns(descriptor->mpName));
    const float life = 2.0f;
    editor.ChunkSetPropertyValue(d, "EMITTER_LIFE_BASE", &life);
    // For a member that is not a flag the address is that of the field itself, so it is valid only
    // as long as the record is.
    EXPECT_EQ(editor.ChunkGetPropertyValue(d, "EMITTER_LIFE_BASE"), &descriptor->mEmitterLifeBase);
    EXPECT_EQ(descriptor->mEmitterLifeBase, 2.0f);
    EXPECT_EQ(editor.ChunkGetPropertyValue(d, "NO_SUCH_MEMBER"), nullptr);
    EXPECT_EQ(editor.ChunkGetPropertyValue(effect, "NAME"), nullptr) << "an effect chunk has no members";

    // A behaviour's write rebuilds it and restarts its descriptor's blend.
    descriptor->mBlendLast = 0.75f;
    const float lifeBase = 4.0f;
    editor.ChunkSetPropertyValue(b, "LIFE_BASE", &lifeBase);
    EXPECT_EQ(descriptor->mBlendLast, 0.0f);
    // The life just written is also what the editor reports as the duration of the behaviour.
    EXPECT_EQ(editor.ChunkGetDuration(b), 4.0f);

    // Member tables by type name: none for the plugins' behaviours without a chunk.
    EXPECT_EQ(editor.PropertyGetFirst("DESCRIPTOR"), gBrisaParticleParserDesTokenTable.mpTokens);
    EXPECT_EQ(editor.PropertyGetFirst("WAVEFORM_Y"), gBrisaParticleParserWaveTokenTable.mpTokens);
    EXPECT_EQ(editor.PropertyGetFirst("GROPER_WAVEFORM_UV"), gBrisaParticleParserWaveTokenTable.mpTokens);
    // These members depend on the plugin, and a type name alone does not say which one; with a
    // chunk the editor can find it, as the next test shows.
    EXPECT_EQ(editor.PropertyGetFirst("GEOM_BEHAVIOUR"), nullptr);
    EXPECT_EQ(editor.PropertyGetFirst("POSTPRO_BEHAVIOUR"), nullptr);
    EXPECT_EQ(editor.PropertyGetFirst("BRISA_EFFECT"), nullptr);
    editor.ChunkRemove(group);
}

TEST_F(ChunkEditor, PluginElementsTakeTheirPluginsTables) {
    cBrisaChunk* geom = editor.ChunkAdd(effect, "BRISA_GEOM", "shapes");
    cBrisaChunk* cube = editor.ChunkAdd(geom, "GEOM_DESCRIPTOR", "cube");  // the plugin's name in any case
    ASSERT_NE(cube, nullptr);
    cBrisaChunk* shape = editor.ChunkAdd(cube, "GEOM_BEHAVIOUR", nullptr);
    ASSERT_NE(shape, nullptr);
    // Given a chunk instead of a type name, the lookup reaches the plugin chosen by the parent
    // descriptor and returns the cube's own table.
    EXPECT_EQ(editor.PropertyGetFirst(shape), gBrisaGeomPluginCubeTokenTable.mpTokens);
    const float width = 3.0f;
    editor.ChunkSetPropertyValue(shape, "WIDTH", &width);
    // The write went through the cube's table, so the width must land at the offset of mWidth in
    // the cube's behaviour type.
    EXPECT_EQ(reinterpret_cast<cBrisaGeomBehaviourCube*>(shape->mpData)->mWidth, 3.0f);
    EXPECT_NE(editor.ChunkAdd(cube, "MATERIAL", nullptr), nullptr);

    cBrisaChunk* post = editor.ChunkAdd(effect, "BRISA_POSTPRO", "blur");
    cBrisaChunk* blur = editor.ChunkAdd(post, "POSTPRO_DESCRIPTOR", "MotionBlur");
    ASSERT_NE(blur, nullptr);
    auto* descriptor = static_cast<cBrisaPostProDescriptor*>(blur->mpData);
    // The name was passed as "MotionBlur" and still found the plugin, which reports its own
    // spelling.
    EXPECT_EQ(std::string(descriptor->mpPlugin->GetpName()), "MOTIONBLUR");
    EXPECT_NE(descriptor->mpBehaviourTemp, nullptr);
    cBrisaChunk* key = editor.ChunkAdd(blur, "POSTPRO_BEHAVIOUR", nullptr);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(descriptor->mpBehaviours, key->mpData);
    // Read before anything is written, so the 0.5 was put there when the key was made.
    EXPECT_FLOAT_EQ(Read<float>(editor.ChunkGetPropertyValue(key, "BLURRINESS")), 0.5f) << "the plugin's default";
    const float fade = 1.5f;
    editor.ChunkSetPropertyValue(blur, "DURATION", &fade);
    EXPECT_EQ(editor.ChunkGetDuration(key), 1.5f);
    // An unknown plugin makes a descriptor without one, which makes no keys: the key's chunk stands for
    // nothing and has no members.
    cBrisaChunk* none = editor.ChunkAdd(post, "POSTPRO_DESCRIPTOR", "NOSUCHPLUGIN");
    ASSERT_NE(none, nullptr);
    // The add still returns a chunk, so a result that is not null does not prove there is a
    // record: mpData has to be checked before use.
    cBrisaChunk* nothing = editor.ChunkAdd(none, "POSTPRO_BEHAVIOUR", nullptr);
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(nothing->mpData, nullptr);
    // The lookups must stop at the missing plugin and the missing record instead of following a
    // null pointer.
    EXPECT_EQ(editor.PropertyGetFirst(nothing), nullptr);
    EXPECT_EQ(editor.ChunkGetPropertyValue(nothing, "BLURRINESS"), nullptr);

    editor.ChunkRemove(geom);
    // Also removes the chunk that stands for nothing, so removal has to cope with a null mpData.
    editor.ChunkRemove(post);
    EXPECT_EQ(def->mpGeom, nullptr);
    EXPECT_EQ(def->mpPostPro, nullptr);
}

TEST_F(ChunkEditor, WaveFormsBySlot) {
    cBrisaChunk* group = editor.ChunkAdd(effect, "BRISA_PARTICLES", "sparks");
    cBrisaChunk* d = editor.ChunkAdd(group, "DESCRIPTOR", nullptr);
    cBrisaChunk* b = editor.ChunkAdd(d, "BEHAVIOUR", nullptr);
    auto* behaviour = static_cast<cParticleBehaviour*>(b->mpData);
    cBrisaChunk* y = editor.ChunkAdd(b, "WAVEFORM_Y", nullptr);
    cBrisaChunk* rgb = editor.ChunkAdd(b, "WAVEFORM_RGB", nullptr);
    ASSERT_TRUE(y && rgb);
    // The type name picks the slot: each wave-form chunk points to the record held by its own
    // member of the behaviour.
    EXPECT_EQ(behaviour->mpWaveFormY, y->mpData);
    EXPECT_EQ(behaviour->mpWaveFormRGB, rgb->mpData);
    const float freq = 3.0f;
    editor.ChunkSetPropertyValue(y, "FREQ", &freq);
    EXPECT_EQ(behaviour->mpWaveFormY->mFreq, 3.0f);
    // A second chunk of a slot replaces its wave form; the first no longer stands for the freed one.
    cBrisaChunk* again = editor.ChunkAdd(b, "WAVEFORM_Y", nullptr);
    ASSERT_NE(again, nullptr);
    // The old chunk stays in the tree, but its pointer has to be cleared, or a later write through
    // it would reach freed memory.
    EXPECT_EQ(y->mpData, nullptr);
    EXPECT_EQ(behaviour->mpWaveFormY, again->mpData);
    // The slot now belongs to `again`. If this removal went by the slot and not by the record, it
    // would free a wave form still in use.
    editor.ChunkRemove(y);
    EXPECT_EQ(behaviour->mpWaveFormY, again->mpData) << "a chunk without record removes nothing";
    editor.ChunkRemove(again);
    EXPECT_EQ(behaviour->mpWaveFormY, nullptr) << "slot 3 removed";
    // Emptying one slot leaves the wave form of the other alone.
    EXPECT_EQ(behaviour->mpWaveFormRGB, rgb->mpData);
    editor.ChunkRemove(group);
}

TEST_F(ChunkEditor, FindUpPrefersTheChunkThenItsAncestorsThenFollowingSiblings) {
    cBrisaChunk* group = editor.ChunkAdd(effect, "BRISA_PARTICLES", "sparks");
    cBrisaChunk* outer = editor.ChunkAdd(group, "DESCRIPTOR", nullptr);
    cBrisaChunk* inner = editor.ChunkAdd(outer, "DESCRIPTOR", nullptr);
    cBrisaChunk* b = editor.ChunkAdd(inner, "BEHAVIOUR", nullptr);
    cBrisaChunk* lights = editor.ChunkAdd(effect, "BRISA_LIGHTS", "lamp");
    // Both inner and its parent are descriptors; the search has to test the starting chunk before
    // it goes up.
    EXPECT_EQ(editor.ChunkFindUp(inner, BRISA_CHUNK_DESCRIPTOR), inner) << "itself, though its parent has the type";
    EXPECT_EQ(editor.ChunkFindUp(b, BRISA_CHUNK_DESCRIPTOR), inner);
    EXPECT_EQ(editor.ChunkFindUp(b, BRISA_CHUNK_EFFECT), effect);
    // The lights chunk was added after the group, so it follows it among the children of effect.
    // The next line asks the other way round and finds nothing, as siblings are followed only
    // through mpNext.
    EXPECT_EQ(editor.ChunkFindUp(group, BRISA_CHUNK_LIGHTS), lights) << "a following sibling";
    EXPECT_EQ(editor.ChunkFindUp(lights, BRISA_CHUNK_PARTICLES), nullptr) << "never a sibling before";
    EXPECT_EQ(editor.ChunkFindUp(b, BRISA_CHUNK_GROPER), nullptr);
    EXPECT_EQ(editor.ChunkFindUp(nullptr, BRISA_CHUNK_EFFECT), nullptr);
    editor.ChunkRemove(group);
    editor.ChunkRemove(lights);
}

TEST_F(ChunkEditor, ReleasingChunksLeavesTheRecords) {
    cBrisaChunk* lights = editor.ChunkAdd(effect, "BRISA_LIGHTS", "lamp");
    cBrisaChunk* d = editor.ChunkAdd(lights, "LIGHT_DESCRIPTOR", nullptr);
    editor.ChunkAdd(d, "LIGHT_BEHAVIOUR", nullptr);
    auto* group = static_cast<cBrisaLightEffect*>(lights->mpData);
    // Frees the chunk list below the group, the descriptor's chunk and the key's chunk under it,
    // and must also clear the parent's child link, which would otherwise dangle.
    editor.ChunkGroupDeAlloc(lights->mpChild);
    EXPECT_EQ(lights->mpChild, nullptr);
    ASSERT_NE(group->mpDescriptors, nullptr);
    EXPECT_NE(group->mpDescriptors->mpBehaviours, nullptr) << "the records stay with their owner";
    // The top-level list forgets a destroyed top-level chunk.
    cBrisaChunk* other = editor.ChunkAddTop("GROPER_BINDGROUP", nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(effect->mpNext, other);
    // Destroyed through the factory and not through the editor, and still the top-level list has
    // to drop it, or effect->mpNext would point to a freed chunk.
    cBrisaChunkFactory::ChunkDestroy(other);
    EXPECT_EQ(effect->mpNext, nullptr);
    EXPECT_EQ(editor.ChunkAddTop("DESCRIPTOR", nullptr), nullptr) << "only effects, gropers and bind groups are top-level";
    // No chunks are left below, so the descriptor and key records can only be reached through the
    // group record itself; the heap check in TearDown covers them.
    editor.ChunkRemove(lights);
    EXPECT_EQ(def->mpLights, nullptr);
}

// Material files' passes, UVs and wave forms through the editor: the pass array is copied as it grows
// and shrinks, and the chunks of the passes that stay follow their pass into the new array.
class GroperChunks : public GroperTest::Gropers {
protected:
    void SetUp() override {
        GroperTest::Gropers::SetUp();
        // No cBrisaFX::Init is called in this fixture, so the tables and the editor are made ready
        // by hand once the base fixture is up.
        BrisaPrepareTables();
        editor.AppInit(&heap);
    }
    void TearDown() override {
        // The editor lets go of its chunks before the base fixture takes down the heap and the
        // materials they refer to.
        editor.AppDeInit();
        GroperTest::Gropers::TearDown();
    }
    cBrisaChunkManager& editor = cBrisaChunkManager::mSingleton;
};

TEST_F(GroperChunks, PassesUVsAndWaveForms) {
    // The material starts with one pass, index 0, which has no chunk. The two passes added below
    // become 1 and 2, for a count of 3.
    cGroper* groper = LoadGroper(OnePass("glow", 1));
    ASSERT_NE(groper, nullptr);
    cBrisaChunk* top = editor.ChunkAddTop("GROPER", groper);
    cBrisaChunk* first = editor.ChunkAdd(top, "GROPER_PASS", nullptr);
    cBrisaChunk* second = editor.ChunkAdd(top, "GROPER_PASS", nullptr);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(groper->mPassCount, 3u);
    // Adding the second pass copied the array to new memory, so the first chunk's pointer had to
    // be moved to the same index in the new array.
    EXPECT_EQ(first->mpData, &groper->mpPasses[1]) << "followed the pass into the grown array";
    EXPECT_EQ(second->mpData, &groper->mpPasses[2]);

    cBrisaChunk* rgb = editor.ChunkAdd(second, "GROPER_WAVEFORM_RGB", nullptr);
    ASSERT_NE(rgb, nullptr);
    const float freq = 2.0f;
    editor.ChunkSetPropertyValue(rgb, "FREQ", &freq);
    cBrisaChunk* uv = editor.ChunkAdd(second, "GROPER_UV", nullptr);
    cBrisaChunk* uvWave = editor.ChunkAdd(uv, "GROPER_WAVEFORM_UV", nullptr);
    ASSERT_TRUE(uv && uvWave);
    // The value 2.0 is used again here, this time for the amplitude.
    editor.ChunkSetPropertyValue(uvWave, "AMP", &freq);

    // Removing pass 1 moves the second pass from index 2 down to 1, so its chunk has to follow
    // both a new array and a new index.
    editor.ChunkRemove(first);
    ASSERT_EQ(groper->mPassCount, 2u);
    ASSERT_EQ(second->mpData, &groper->mpPasses[1]) << "followed the pass into the shrunk array";
    // Taken only now, because a reference from before the removal would point into the old array.
    const cGroperPass& pass = groper->mpPasses[1];
    // The RGB wave form sits in entry 3 of the pass, and it has to survive the copy together with
    // its edited frequency.
    ASSERT_NE(pass.mpWaveForms[3], nullptr);
    EXPECT_EQ(pass.mpWaveForms[3]->mFreq, 2.0f) << "the one wave-form table edits a material file's wave";
    ASSERT_EQ(pass.mUVCount, 1u);
    // The chunk of the UV has to keep matching its pass too, although the pass itself has moved.
    EXPECT_EQ(uv->mpData, &pass.mpUVs[0]);
    EXPECT_EQ(pass.mpUVs[0].mpWaveForm->mAmp, 2.0f);

    editor.ChunkRemove(second);
    // What is left is the pass that was loaded with the material; removing chunks does not touch a
    // pass that has none.
    EXPECT_EQ(groper->mPassCount, 1u);
    EXPECT_EQ(top->mpChild, nullptr);
    editor.ChunkRemove(top);
    EXPECT_EQ(editor.mpChunks, nullptr);
}

}  // namespace
