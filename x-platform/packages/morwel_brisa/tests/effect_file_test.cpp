// Effect files: records decoded at their offsets, the base rules of offsets, plugins by name, and damaged
// blocks refused with one diagnostic and the block left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BrisaEffectFile.h"
#include "BrisaPlugins.h"
#include "BrisaTokenTables.h"
#include "Common/PlatformTrace.h"
#include "testing/budget_allocator.h"
#include "testing/effect_file_writer.h"

namespace {

using Testing::EffectFileWriter;
using Ref = EffectFileWriter::Ref;

// Builds effect blocks in memory with a writer, decodes them, and compares the resulting native
// tree with the bytes it came from. The fixture owns the counting heap, the block, the current
// definition and the trace lines, and TearDown checks that the heap count is back at zero. Decode
// frees the previous definition before making the next, so pointers taken from an earlier tree die
// there. The first four tests check decoded trees; the last calls the decoder directly on blocks
// spoiled by the writer or after building, and ends at the deepest nesting that still loads.
class EffectFile : public ::testing::Test {
protected:
    void SetUp() override {
        BrisaPrepareTables();
        // Both managers draw on the same counting heap as the decoder, so they have to be shut
        // down before the count is compared with zero.
        cBrisaGeomPluginManager::mSingleton.AppInit(&heap);
        cBrisaPostProPluginManager::mSingleton.AppInit(&heap);
        // The lambda captures nothing, so the fixture travels through the self pointer and is cast
        // back inside the sink.
        Morwel::SetPlatformTraceSink([](void* self, const char* text) { static_cast<EffectFile*>(self)->lines.push_back(text); }, this);
    }
    void TearDown() override {
        // The sink holds a raw pointer to this fixture, so it is taken out before the fixture is
        // destroyed.
        Morwel::SetPlatformTraceSink(nullptr, nullptr);
        // The definition goes while the plugin managers are still up, since its descriptors point
        // at their plugins. A test that left no definition passes null here.
        BrisaEffectFile::Free(definition, &heap);
        cBrisaGeomPluginManager::mSingleton.AppDeInit();
        cBrisaPostProPluginManager::mSingleton.AppDeInit();
        EXPECT_EQ(heap.live, 0) << "the definition and the decoder's marks given back";
    }
    cBrisaEffectDefinition* Decode(EffectFileWriter& writer) {
        block = writer.Build();
        // On the first call definition is still null, so Free has to accept null. On later calls
        // this keeps the heap count from including an abandoned tree.
        BrisaEffectFile::Free(definition, &heap);
        // A refused block leaves definition null, which is what the ASSERT_NE around a call looks
        // for.
        definition = BrisaEffectFile::Decode(block.data(), static_cast<u32>(block.size()), &heap);
        return definition;
    }
    // A native member equals the token's file member in host order.
    void ExpectMembers(const cBrisaTokenTable& table, const u8* file, const void* native) {
        // The table has no length; it ends at the token of type BRISA_MEMBER_NONE.
        for (const sBrisaMemberToken* t = table.mpTokens; t->mType != BRISA_MEMBER_NONE; ++t) {
            // A string is an offset in the file but a pointer in the native record, so its bytes
            // can't be compared; the tests check names with EXPECT_STREQ.
            if (t->mType == BRISA_MEMBER_STRING) {
                continue;
            }
            // The token writes at its native offset from the base it is given, so the buffer has
            // to reach past that offset. The 64 spare bytes leave room for the member itself.
            std::vector<u8> scratch(t->mOffset + 64);
            t->Decode(file, scratch.data());
            // The expected bytes come from the same token that describes the native member, so a
            // wrong offset in the table itself would pass here. The tests with literal offsets and
            // named members cover that side.
            EXPECT_EQ(std::memcmp(scratch.data() + t->mOffset, t->Member(native), t->GetSize()), 0) << t->mpString;
        }
    }
    // Fills every non-string member of a record with a pattern of its own, flags with all their bits.
    static void Fill(EffectFileWriter& w, Ref record, const cBrisaTokenTable& table) {
        // The counter also advances over strings and flags, so a member's pattern depends on its
        // place in the table: the third token gets n = 3 whatever stands before it.
        u32 n = 1;
        for (const sBrisaMemberToken* t = table.mpTokens; t->mType != BRISA_MEMBER_NONE; ++t, ++n) {
            switch (t->mType) {
                case BRISA_MEMBER_STRING: break;
                case BRISA_MEMBER_U8:
                // Starting at 0x80 sets the top bit, so signed bytes come out negative: the third
                // token writes 0x83, which is -125 as an S8.
                case BRISA_MEMBER_S8: w.U8(record, t->mFileOffset, 0x80 + n); break;
                case BRISA_MEMBER_FLAG: break;
                default:
                    for (u32 k = 0; k < BrisaMemberFileSize(t->mType) / 4; ++k) {
                        // Token 3, word 2 gives 0x3F000302: as a float just above 0.5, and with
                        // bytes that differ, so a missed byte swap or two swapped words would
                        // show.
                        w.U32(record, t->mFileOffset + 4 * k, 0x3F000000u + (n << 8) + k);
                    }
            }
        }
        // Several flags can share one file word, and U32 writes the whole word. The masks are
        // therefore joined per offset first: masks 1 and 4 at one offset are written once as 5,
        // where separate writes would leave just 4.
        std::map<u32, u32> flagWords;
        for (const sBrisaMemberToken* t = table.mpTokens; t->mType != BRISA_MEMBER_NONE; ++t) {
            if (t->mType == BRISA_MEMBER_FLAG) {
                flagWords[t->mFileOffset] |= t->mMask;
            }
        }
        for (auto [offset, flags] : flagWords) {
            w.U32(record, offset, flags);
        }
    }
    // Valid only after Decode has been given this same writer, because block holds the bytes of
    // the last one built.
    const u8* At(EffectFileWriter& w, Ref record) const { return block.data() + w.OffsetOf(record); }

    Testing::BudgetAllocator heap;
    // Has to outlive the definition: names are pointers into these bytes and mpBlock keeps their
    // address.
    std::vector<u8> block;
    cBrisaEffectDefinition* definition = nullptr;
    std::vector<std::string> lines;
};

TEST_F(EffectFile, AHeadWithoutGroupsIsAnEffectWithNoElements) {
    EffectFileWriter w(0x1234);
    ASSERT_NE(Decode(w), nullptr);
    EXPECT_EQ(definition->mVersion, cBrisaEffectDefinition::kVersion);
    EXPECT_EQ(definition->mNameHash, 0x1234u);
    EXPECT_EQ(definition->mpParticles, nullptr);
    EXPECT_EQ(definition->mpPostPro, nullptr);
    EXPECT_EQ(definition->mpGeom, nullptr);
    EXPECT_EQ(definition->mpForces, nullptr);
    EXPECT_EQ(definition->mpLights, nullptr);
    // The definition refers to the caller's block and does not hold a copy of it.
    EXPECT_EQ(definition->mpBlock, block.data());
    EXPECT_TRUE(lines.empty());
}

// The tree has two descriptors at the top, the first with two children, so parent links are
// checked across both a sibling step and a child step.
TEST_F(EffectFile, ParticleRecordsDecodeAtTheirOffsetsWithParentsAndCurrentBehaviour) {
    EffectFileWriter w;
    const Ref group = w.ParticleGroup(0xABCD);
    const Ref top = w.ParticleDescriptor(group);
    const Ref first = w.ParticleDescriptor(top);
    const Ref second = w.ParticleDescriptor(top);
    const Ref sibling = w.ParticleDescriptor(group);
    const Ref key0 = w.ParticleBehaviour(top);
    const Ref key1 = w.ParticleBehaviour(top);
    const Ref temp = w.ParticleBehaviourTemp(top);
    // Offset 724 is the link read as mpWaveFormAlpha, and 712 on the next line the one read as
    // mpWaveFormX, so the sharing is tested across different members.
    const Ref wave = w.WaveForm(key0, 724);
    w.Link(key1, 712, wave);  // two behaviours share one wave form
    const Ref material = w.ParticleMaterial(top);
    Fill(w, top, gBrisaParticleParserDesTokenTable);
    Fill(w, key0, gBrisaParticleParserBehTokenTable);
    Fill(w, wave, gBrisaParticleParserWaveTokenTable);
    Fill(w, material, gBrisaParticleParserMatTokenTable);
    // Fill skips string members, so names are set separately.
    w.Name(top, 72, "fire");
    w.Name(material, 16, "spark.tga");
    // Offset 100 is the second mesh name. The first stays unset and has to come out as null,
    // without the second moving down into its place.
    w.Name(material, 100, "mesh one");
    // When decoding fails, the message carries the decoder's own diagnostic; the check for an
    // empty list keeps lines[0] from being read when there is none.
    ASSERT_NE(Decode(w), nullptr) << (lines.empty() ? "" : lines[0]);

    cBrisaParticleEffect* particles = definition->mpParticles;
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->mHash, 0xABCDu);
    cParticleDescriptor* d = particles->mpDescriptors;
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->mpNext, nullptr);
    EXPECT_EQ(d->mpParent, nullptr);
    EXPECT_EQ(d->mpNext->mpParent, nullptr) << "siblings at the top have no parent";
    (void)sibling;
    ASSERT_NE(d->mpChild, nullptr);
    ASSERT_NE(d->mpChild->mpNext, nullptr);
    EXPECT_EQ(d->mpChild->mpParent, d);
    EXPECT_EQ(d->mpChild->mpNext->mpParent, d);
    EXPECT_EQ(d->mpChild->mpNext->mpNext, nullptr);
    (void)first;
    (void)second;
    // The current behaviour starts out as the first of the list.
    EXPECT_EQ(d->mpBehaviour, d->mpBehaviours);
    EXPECT_EQ(d->mBehaviourCount, 2);
    ASSERT_NE(d->mpBehaviours->mpNext, nullptr);
    EXPECT_EQ(d->mpBehaviours->mpWaveFormAlpha, d->mpBehaviours->mpNext->mpWaveFormX) << "a shared wave is decoded once";
    EXPECT_NE(d->mpBehaviourTemp, nullptr);
    (void)temp;
    EXPECT_EQ(d->mpDef, nullptr) << "set when the definition is attached";
    EXPECT_STREQ(d->mpName, "fire");
    // Together with the next line this shows that the name lies inside the block and was not
    // copied out.
    EXPECT_GE(reinterpret_cast<const u8*>(d->mpName), block.data());
    EXPECT_LT(reinterpret_cast<const u8*>(d->mpName), block.data() + block.size());
    ASSERT_NE(d->mpMaterial, nullptr);
    EXPECT_STREQ(d->mpMaterial->mpTextureName, "spark.tga");
    EXPECT_STREQ(d->mpMaterial->mpMeshNames[1], "mesh one");
    EXPECT_EQ(d->mpMaterial->mpMeshNames[0], nullptr);

    ExpectMembers(gBrisaParticleParserDesTokenTable, At(w, top), d);
    ExpectMembers(gBrisaParticleParserBehTokenTable, At(w, key0), d->mpBehaviours);
    ExpectMembers(gBrisaParticleParserWaveTokenTable, At(w, wave), d->mpBehaviours->mpWaveFormAlpha);
    ExpectMembers(gBrisaParticleParserMatTokenTable, At(w, material), d->mpMaterial);

    // Hand-set values at the Part's offsets.
    EffectFileWriter v;
    const Ref vd = v.ParticleDescriptor(v.ParticleGroup());
    const Ref vb = v.ParticleBehaviour(vd);
    // Offsets are written out as numbers here and the results read through named members, so a
    // token that pairs an offset with the wrong member shows up, which ExpectMembers can't reveal.
    v.F32(vd, 20, 2.5f).U32(vd, 32, 0x2005).U32(vd, 44, 8);
    // The vector takes four words from 400, so y comes from 404 and w from 412.
    v.Vector(vb, 400, 1, 2, 3, 4).U32(vb, 528, 0x11223344).F32(vb, 688, 3.0f).U32(vb, 708, 0x40).F32(vb, 1152, 0.75f);
    const Ref vm = v.ParticleMaterial(vd);
    v.U8(vm, 48, 4).U8(vm, 49, 2).U8(vm, 54, 5).U32(vm, 116, 30).U32(vm, 28, 0x800);
    // This frees the tree of the first half, so particles and d must not be used below.
    ASSERT_NE(Decode(v), nullptr);
    cParticleDescriptor* h = definition->mpParticles->mpDescriptors;
    EXPECT_EQ(h->mEmitterLifeBase, 2.5f);
    EXPECT_EQ(h->mFlags, 0x2005u);
    EXPECT_EQ(h->mShape, 8u);
    EXPECT_EQ(h->mpBehaviours->mVelBase.y, 2.0f);
    EXPECT_EQ(h->mpBehaviours->mVelBase.w, 4.0f);
    EXPECT_EQ(h->mpBehaviours->mRGBA0.m_RGBA, 0x11223344u);
    EXPECT_EQ(h->mpBehaviours->mLifeBase, 3.0f);
    EXPECT_EQ(h->mpBehaviours->mFlags, 0x40u);
    EXPECT_EQ(h->mpBehaviours->mEmitterVelWeight, 0.75f);
    EXPECT_EQ(h->mpMaterial->mXFrames, 4);
    EXPECT_EQ(h->mpMaterial->mYFrames, 2);
    EXPECT_EQ(h->mpMaterial->mZTestMode, 5);
    EXPECT_EQ(h->mpMaterial->mMeshPercentages[0], 30u);
    // The members read from the file are compared first; the frame count is expected only after
    // Build, as 4 x 2 = 8 from the two frame members.
    BrisaEffectFile::Build(definition);
    EXPECT_EQ(h->mpMaterial->mFrameCount, 8);
    EXPECT_NE(h->mFlags & PARTICLE_DES_MESH, 0u) << "a mesh shape with a mesh in its material";
    // Undoes Build before TearDown frees the definition.
    BrisaEffectFile::UnBuild(definition);
}

TEST_F(EffectFile, PostProcessingLinksCountFromTheDescriptorAndPluginsComeByName) {
    EffectFileWriter w;
    const Ref group = w.PostProGroup(3);
    const Ref blur = w.PostProDescriptor(group, "motionblur");
    // The 8 bytes are the link word and one float at offset 4, which is where the blurriness is
    // written below.
    const Ref b0 = w.PostProBehaviour(blur, 8);
    const Ref b1 = w.PostProBehaviour(blur, 8);
    w.F32(b0, 4, 0.25f).F32(b1, 4, 0.75f);
    w.PostProBehaviourTemp(blur, 8);
    // The owner word at 56 refers back to the head and becomes mpDef.
    w.Owner(blur, 56);
    Fill(w, blur, gBrisaPostProParserDesTokenTable);
    w.Name(blur, 36, "tex");
    const Ref unknown = w.PostProDescriptor(group, "NOSUCH");
    w.PostProBehaviour(unknown, 8);
    const Ref unnamed = w.PostProDescriptor(group, "");
    w.PostProBehaviour(unnamed, 8);
    const Ref shake = w.PostProDescriptor(group, "CameraShake");
    const Ref s0 = w.PostProBehaviour(shake, 400);
    Fill(w, s0, gBrisaPostProPluginCameraShakeTokenTable);
    ASSERT_NE(Decode(w), nullptr) << (lines.empty() ? "" : lines[0]);

    cBrisaPostProEffect* post = definition->mpPostPro;
    EXPECT_EQ(post->mRenderGroup, 3u);
    // Descriptors whose plugin isn't found still count and stay in the list.
    EXPECT_EQ(post->mDescriptorCount, 4u);
    cBrisaPostProDescriptor* d = post->mpDescriptors;
    // The file says "motionblur" and the lookup here "MOTIONBLUR": names match whatever their
    // case.
    EXPECT_EQ(d->mpPlugin, cBrisaPostProPluginManager::mSingleton.GetpPlugin("MOTIONBLUR"));
    EXPECT_EQ(d->mpDef, definition);
    EXPECT_EQ(d->mpBehaviour, d->mpBehaviours);
    // The list is typed by a common behaviour type; the cast holds only because this descriptor's
    // plugin is the motion blur one.
    auto* k0 = reinterpret_cast<cBrisaPostProBehaviourMotionBlur*>(d->mpBehaviours);
    ASSERT_NE(k0, nullptr);
    auto* k1 = reinterpret_cast<cBrisaPostProBehaviourMotionBlur*>(k0->mpNext);
    ASSERT_NE(k1, nullptr);
    EXPECT_EQ(k0->mBlurriness, 0.25f);
    EXPECT_EQ(k1->mBlurriness, 0.75f);
    EXPECT_EQ(k1->mpNext, nullptr);
    EXPECT_NE(d->mpBehaviourTemp, nullptr);
    EXPECT_STREQ(d->mpTextureName, "tex");
    ExpectMembers(gBrisaPostProParserDesTokenTable, At(w, blur), d);

    // These are the second and third descriptors. The plugin decides how a behaviour record is
    // laid out, so without one there is nothing to decode it by, yet the effect still loads.
    for (cBrisaPostProDescriptor* none : {d->mpNext, d->mpNext->mpNext}) {
        EXPECT_EQ(none->mpPlugin, nullptr);
        EXPECT_EQ(none->mpBehaviours, nullptr) << "no plugin: its records stay undecoded";
        EXPECT_EQ(none->mpBehaviour, nullptr);
    }
    EXPECT_EQ(d->mpNext->mpNext->mpPluginName, nullptr);
    // The fourth descriptor comes after two without a plugin, so this also shows that decoding
    // carries on past them.
    cBrisaPostProDescriptor* camera = d->mpNext->mpNext->mpNext;
    ExpectMembers(gBrisaPostProPluginCameraShakeTokenTable, At(w, s0), camera->mpBehaviours);
}

TEST_F(EffectFile, GeometryLightAndForceRecordsKeepTheirRules) {
    EffectFileWriter w;
    const Ref geom = w.GeomGroup();
    const Ref cube = w.GeomDescriptor(geom, "cube");
    // Sixteen bytes: the link word and three floats, with the width at 4 and the depth at 12.
    const Ref cb = w.GeomBehaviour(cube, 16);
    w.F32(cb, 4, 2.0f).F32(cb, 8, 3.0f).F32(cb, 12, 4.0f);
    Fill(w, cube, gBrisaGeomParserDesTokenTable);
    w.Owner(cube, 936);
    const Ref sphere = w.GeomDescriptor(geom, "Sphere");
    const Ref sb = w.GeomBehaviour(sphere, 32);
    Fill(w, sb, gBrisaGeomPluginSphereTokenTable);
    // Only the sphere gets a material, so one block covers both a present and an absent one.
    w.ParticleMaterial(sphere);
    const Ref lights = w.LightGroup();
    w.Owner(lights, 16);
    const Ref lamp = w.LightDescriptor(lights);
    const Ref lb0 = w.LightBehaviour(lamp);
    const Ref lb1 = w.LightBehaviour(lamp);
    Fill(w, lamp, gBrisaLightParserDesTokenTable);
    Fill(w, lb0, gBrisaLightBehaviourTokenTable);
    w.Word(lamp, 156, 0x20);  // the embedded behaviour's link, counted from its own place at 48
    const Ref lamp2 = w.LightDescriptor(lights);
    const Ref lb2 = w.LightBehaviour(lamp2);
    // The last two arguments give the base the link is counted from: byte 48 of lamp2, where its
    // embedded behaviour starts, and not the start of the descriptor.
    w.Link(lamp2, 156, lb2, lamp2, 48);
    const Ref forces = w.ForceGroup(2);
    // Offsets 32 and 48 fall in the second force, so the values must appear in mpForces[1]; a
    // wrong step between forces would miss them.
    w.Vector(w.Forces(forces), 32, 5, 6, 7, 8).U32(w.Forces(forces), 48, 9);
    w.Owner(forces, 12);
    (void)lb1;
    ASSERT_NE(Decode(w), nullptr) << (lines.empty() ? "" : lines[0]);

    cBrisaGeomDescriptor* c = definition->mpGeom->mpDescriptors;
    EXPECT_EQ(c->mpPlugin, cBrisaGeomPluginManager::mSingleton.GetpPlugin("Cube"));
    EXPECT_EQ(c->mpMaterial, nullptr) << "no material word: none, and the descriptor loads";
    EXPECT_EQ(c->mpDef, definition);
    auto* cubeRecord = reinterpret_cast<cBrisaGeomBehaviourCube*>(c->mpBehaviours);
    EXPECT_EQ(cubeRecord->mWidth, 2.0f);
    EXPECT_EQ(cubeRecord->mDepth, 4.0f);
    EXPECT_EQ(c->mpBehaviour, c->mpBehaviours);
    ExpectMembers(gBrisaGeomParserDesTokenTable, At(w, cube), c);
    ExpectMembers(gBrisaGeomPluginSphereTokenTable, At(w, sb), c->mpNext->mpBehaviours);
    EXPECT_NE(c->mpNext->mpMaterial, nullptr);

    cBrisaLightEffect* light = definition->mpLights;
    EXPECT_EQ(light->mpEffect, definition);
    cBrisaLightDescriptor* l = light->mpDescriptors;
    ExpectMembers(gBrisaLightParserDesTokenTable, At(w, lamp), l);
    ExpectMembers(gBrisaLightBehaviourTokenTable, At(w, lb0), l->mpBehaviours);
    EXPECT_EQ(l->mpBehaviour, l->mpBehaviours);
    ASSERT_NE(l->mpBehaviours->mpNext, nullptr);
    // 48 + 0x20 is byte 80, inside the descriptor itself and so not a behaviour of the list. The
    // link then keeps its distance, measured from the native embedded behaviour.
    EXPECT_EQ(reinterpret_cast<u8*>(l->mBehaviourTemp.mpNext), reinterpret_cast<u8*>(&l->mBehaviourTemp) + 0x20)
        << "0x20 past byte 48 of the descriptor";
    // Here the target is a record of the list, so the link has to give the decoded behaviour and
    // not a plain distance from the embedded one.
    EXPECT_EQ(l->mpNext->mBehaviourTemp.mpNext, l->mpNext->mpBehaviours) << "a link to a behaviour of the list";

    cBrisaForceEffect* f = definition->mpForces;
    EXPECT_EQ(f->mForceCount, 2u);
    EXPECT_EQ(f->mpDef, definition);
    EXPECT_EQ(f->mpForces[1].mVector.z, 7.0f);
    EXPECT_EQ(f->mpForces[1].mFlags, 9u);
}

TEST_F(EffectFile, DamagedBlocksAreRefusedWithOneLineAndLeftAlone) {
    // A case leaves make null when the bare head is enough, and damage null when the writer can
    // produce the fault itself.
    struct Case {
        const char* name;
        std::function<void(EffectFileWriter&)> make;                          // on the writer
        std::function<void(EffectFileWriter&, std::vector<u8>&)> damage;      // on the built block
    };
    // Stores the most significant byte first, as the file does: 0x00010011 becomes 00 01 00 11.
    auto word = [](std::vector<u8>& b, u32 at, u32 value) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<u8>(value >> (24 - 8 * k));
    };
    // The lambdas capture these by reference: make stores a record here and damage or a later link
    // reads it, so make has to run first within a case.
    Ref d = 0, b = 0, g = 0;
    // Offsets are signed, so 0xFFFFFF00 means 256 bytes back. The partly outside record starts 40
    // bytes before the end, while a particle descriptor has links as far in as byte 88. The
    // unended string loses its last four bytes, the room "abc" and its terminator take.
    const Case cases[] = {
        {"short head", nullptr, [](EffectFileWriter&, std::vector<u8>& block) { block.resize(35); }},
        {"wrong version", nullptr, [&](EffectFileWriter&, std::vector<u8>& block) { word(block, 0, 0x00010011); }},
        {"group past the end", nullptr, [&](EffectFileWriter&, std::vector<u8>& block) { word(block, 8, 0x1000); }},
        {"group before the block", nullptr, [&](EffectFileWriter&, std::vector<u8>& block) { word(block, 16, 0xFFFFFF00u); }},
        // Zeros from byte 38 on would read as an empty group: only the boundary refuses it.
        {"offset off a word boundary", [&](EffectFileWriter& w) { w.ParticleGroup(); w.Record(4); },
         [&](EffectFileWriter&, std::vector<u8>& block) { word(block, 8, 38); }},
        {"record partly past the end", [&](EffectFileWriter& w) { g = w.ParticleGroup(); },
         [&](EffectFileWriter& w, std::vector<u8>& block) { word(block, w.OffsetOf(g) + 4, static_cast<u32>(block.size() - w.OffsetOf(g) - 40)); }},
        {"string without an end", [&](EffectFileWriter& w) { d = w.ParticleDescriptor(w.ParticleGroup()); w.Name(d, 72, "abc"); },
         [&](EffectFileWriter&, std::vector<u8>& block) { block.back() = 'x'; block[block.size() - 2] = 'x'; block[block.size() - 3] = 'x'; block[block.size() - 4] = 'x'; }},
        {"descriptor list cycle",
         [&](EffectFileWriter& w) {
             // The second descriptor's next link at 88 leads back to the first, so a walk that did
             // not notice would not end.
             g = w.ParticleGroup();
             d = w.ParticleDescriptor(g);
             w.Link(w.ParticleDescriptor(g), 88, d);
         },
         nullptr},
        {"child cycle", [&](EffectFileWriter& w) { d = w.ParticleDescriptor(w.ParticleGroup()); w.Link(w.ParticleDescriptor(d), 84, d); }, nullptr},
        {"behaviour cycle",
         [&](EffectFileWriter& w) {
             // The same loop among behaviours, through their next link at 732.
             d = w.ParticleDescriptor(w.ParticleGroup());
             b = w.ParticleBehaviour(d);
             w.Link(w.ParticleBehaviour(d), 732, b);
         },
         nullptr},
        {"behaviour count differs", [&](EffectFileWriter& w) { d = w.ParticleDescriptor(w.ParticleGroup()); w.ParticleBehaviour(d); w.U32(d, 52, 3); }, nullptr},
        {"behaviour over its descriptor", [&](EffectFileWriter& w) { d = w.ParticleDescriptor(w.ParticleGroup()); w.ParticleBehaviour(d); w.Link(d, 60, d, d, 4); }, nullptr},
        {"wave over a behaviour", [&](EffectFileWriter& w) { d = w.ParticleDescriptor(w.ParticleGroup()); b = w.ParticleBehaviour(d); w.Link(b, 712, b, b, -8); }, nullptr},
        {"force count past the block", [&](EffectFileWriter& w) { g = w.ForceGroup(1); w.U32(g, 4, 0x08000000u); }, nullptr},
        {"forces counted but none given", [&](EffectFileWriter& w) { g = w.ForceGroup(0); w.U32(g, 4, 2); }, nullptr},
        {"light count differs", [&](EffectFileWriter& w) { g = w.LightGroup(); w.LightDescriptor(g); w.U32(g, 8, 2); }, nullptr},
        {"geometry count differs", [&](EffectFileWriter& w) { g = w.GeomGroup(); w.GeomDescriptor(g, "Cube"); w.U32(g, 8, 0); }, nullptr},
        {"owner not the head", [&](EffectFileWriter& w) { g = w.LightGroup(); w.Word(g, 16, 4); }, nullptr},
        {"plugin record past the end", [&](EffectFileWriter& w) { d = w.PostProDescriptor(w.PostProGroup(), "CAMERASHAKE"); w.PostProBehaviour(d, 8); }, nullptr},
        {"descriptor tree too deep",
         [&](EffectFileWriter& w) {
             // One descriptor under the group plus kMaxDescriptorDepth nested ones makes a chain
             // one longer than the limit.
             Ref at = w.ParticleDescriptor(w.ParticleGroup());
             for (u32 k = 0; k < BrisaEffectFile::kMaxDescriptorDepth; ++k) at = w.ParticleDescriptor(at);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectFileWriter w;
        // A std::function made from nullptr is empty and tests false; calling it would throw.
        if (c.make) {
            c.make(w);
        }
        // The block is kept in a local and decoded directly, since the fixture's Decode would
        // build it afresh and lose the damage.
        std::vector<u8> damaged = w.Build();
        if (c.damage) {
            c.damage(w, damaged);
        }
        const std::vector<u8> before = damaged;
        lines.clear();
        // The plugin managers share this heap, so the count is compared with its value before the
        // call and not with zero.
        const int live = heap.live;
        EXPECT_EQ(BrisaEffectFile::Decode(damaged.data(), static_cast<u32>(damaged.size()), &heap), nullptr);
        // One line exactly: a refusal must not be silent, nor be reported again as it passes up
        // through nested records.
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_EQ(damaged, before) << "the block is not written";
        // Many faults are met after part of the tree has been made, so whatever was allocated by
        // then has to be given back.
        EXPECT_EQ(heap.live, live);
    }
    // Just inside the depth limit loads.
    EffectFileWriter w;
    Ref at = w.ParticleDescriptor(w.ParticleGroup());
    // Starting at 1 gives kMaxDescriptorDepth descriptors in all, one fewer than the refused
    // chain, which pins the limit from both sides.
    for (u32 k = 1; k < BrisaEffectFile::kMaxDescriptorDepth; ++k) at = w.ParticleDescriptor(at);
    EXPECT_NE(Decode(w), nullptr);
}

}  // namespace
