/*
 * Brings the GROPERS runtime up before each test, takes it down afterwards and checks that
 * everything acquired in between was given back. A test describes a file, the writer turns it into
 * bytes, and Load keeps those bytes in `blocks` while the runtime works from them. The runtime
 * calls back into FakeRenderer, whose public maps and lists the test fills or inspects. Loaded
 * records point into their bytes, so a block may be freed only after its record is unloaded.
 * Tear-down therefore releases materials first, then blocks, then the runtime, and compares the
 * counts last.
 */
#pragma once
// The animated-material runtime on a counting heap (with the effects' small allocator over it), and a
// renderer that hands out numbered handles, keeps every registration it holds, and answers channel values
// from a table the test fills.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "BrisaSmallAlloc.h"
#include "Gropers/Gropers.h"
#include "testing/budget_allocator.h"
#include "testing/groper_file_writer.h"

namespace GroperTest {

// Makes an opaque handle out of a number. It serves only as an identity to compare and look up,
// and must not be dereferenced.
inline cVodezReader* Reader(std::uintptr_t n) { return reinterpret_cast<cVodezReader*>(n); }

class FakeRenderer final : public iGroper {
public:
    struct Material {
        s32 texture;
        // Kept as the pointer that was passed in, not as a copy, so it is good only as long as the
        // caller's settings are.
        const cGroperMaterialSettings* settings;
        std::uint32_t flags;
        s32 layer;
    };
    struct PostRegister {
        u32 base;
        u32 handle;
        u8 shaderType;
    };

    u32 MaterialRegister(s32 texture, cGroperMaterialSettings* settings, const char*, s32 layer, s32, u32 flags, f32,
                         std::uintptr_t, const char*) override {
        const u32 handle = nextMaterial++;
        materials[handle] = {texture, settings, flags, layer};
        return handle;
    }
    // `erase` returns how many entries it removed, so releasing an unknown handle, or the same one
    // twice, fails the test at once.
    void MaterialUnRegister(u32 handle) override { EXPECT_EQ(materials.erase(handle), 1u) << "material " << handle; }
    void MaterialPostRegister(u32& base, u32& handle, u8 shaderType) override { posts.push_back({base, handle, shaderType}); }
    bool FogBuild(cVodezReader* locator, u32& colour) override {
        // On false `colour` is left untouched, so the caller's value stays.
        if (!fogOn || locator == nullptr) {
            return false;
        }
        colour = fogColour;
        return true;
    }
    void SetMipMapBias(u32 handle, f32 bias) override { mipBiases.push_back({handle, bias}); }
    void SetAlphaTestValue(u32 handle, u8 value) override { alphaTests.push_back({handle, value}); }
    s32 TextureRegister(const char* name, cGroperMaterialSettings*, bool) override {
        // A null name gets 0 and is not counted as held. Each named call gets a new handle, even
        // for a name already registered, so every registration needs its own release.
        if (name == nullptr) {
            return 0;
        }
        const s32 handle = nextTexture++;
        textures[handle] = name;
        return handle;
    }
    void TextureUnRegister(s32 handle) override { EXPECT_EQ(textures.erase(handle), 1u) << "texture " << handle; }
    void TextureBind(s32 handle, cGroperMaterialSettings*) override { binds.push_back(handle); }
    bool IsInstance(cVodezReader*, cGroperBindGroup*) override { return false; }
    u32 InstanceGetValue(cVodezReader* handle, const cTime&) override {
        const auto it = values.find(handle);
        // A reader the test gave no value answers 0.
        return it != values.end() ? it->second : 0;
    }
    cVodezReader* UVMatrixRegister(cVodezReader*, cGroperBindGroup*, cGroperBinding*) override { return NewReader(); }
    void UVMatrixUnRegister(cVodezReader* handle) override { Release(handle); }
    void GetUVMatrix(cVodezReader*, cMatrix& m) override { m = uvMatrix; }
    cVodezReader* LocatorRegister(cVodezReader* id, cGroperBindGroup*, cGroperBinding*) override {
        return id != nullptr ? NewReader() : nullptr;
    }
    void LocatorUnRegister(cVodezReader* handle) override { Release(handle); }
    cVodezReader* InstanceRegister(cVodezReader*, cGroperBindGroup*, cGroperBinding*) override {
        cVodezReader* reader = NewReader();
        // Listed in order of registration, so a test can pick a reader and set its entry in
        // `values`. Releasing a reader does not remove it from this list.
        stateReaders.push_back(reader);
        return reader;
    }
    void InstanceUnRegister(cVodezReader* handle) override { Release(handle); }
    cVodezReader* InstanceTemplateRegister(cGroperBindGroup*) override { return NewReader(); }
    void InstanceTemplateUnRegister(cVodezReader* handle) override { Release(handle); }

    // Registrations held: textures, materials and readers.
    std::size_t Held() const { return textures.size() + materials.size() + readers.size(); }

    cVodezReader* NewReader() {
        cVodezReader* reader = Reader(nextReader++);
        readers.insert(reader);
        return reader;
    }
    void Release(cVodezReader* reader) {
        // Null is accepted because LocatorRegister returns it for a null id.
        if (reader != nullptr) {
            EXPECT_EQ(readers.erase(reader), 1u);
        }
    }

    // The three counters only go up, so a handle is not reused and a stale one is noticed. All
    // start above 0, which leaves 0 and null to mean none.
    u32 nextMaterial = 100;
    s32 nextTexture = 1;
    std::uintptr_t nextReader = 0x1000;
    std::map<u32, Material> materials;
    std::map<s32, std::string> textures;
    std::set<cVodezReader*> readers;
    std::vector<cVodezReader*> stateReaders;
    std::vector<PostRegister> posts;
    std::vector<std::pair<u32, f32>> mipBiases;
    std::vector<std::pair<u32, u8>> alphaTests;
    std::vector<s32> binds;
    std::map<cVodezReader*, u32> values;
    cMatrix uvMatrix = [] {
        cMatrix m;
        m.BuildIdentity();
        return m;
    }();
    bool fogOn = false;
    u32 fogColour = 0;
};

class Gropers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(BrisaSmallAlloc::Init(&heap, 0x4000, 0x1000));
        // Taken after the small allocator's Init, so what that allocator holds from the heap is
        // part of the baseline and does not count as a leak.
        baseline = heap.live;
        GROPERS::AppInit(&heap);
        GROPERS::SetpRenderer(&renderer);
    }
    void TearDown() override {
        for (u32 index = 1; index < GROPERS::kMaterialCount; ++index) {
            // One bit per material index: index 37 is bit 5 of word 1. The loop repeats because a
            // material may have been registered more than once, and it ends when its bit clears.
            // Index 0 is skipped.
            while ((GROPERS::mMaterialActiveFlags[index >> 5] >> (index & 31)) & 1u) {
                GROPERS::TextureUnRegister(static_cast<u16>(index));
            }
        }
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
            Unload(*it);
        }
        blocks.clear();
        GROPERS::AppDeInit();
        // Checked before BrisaSmallAlloc::DeInit, while the small allocator still holds what the
        // baseline includes.
        EXPECT_EQ(heap.live, baseline) << "every record given back";
        EXPECT_EQ(renderer.Held(), 0u) << "every registration released";
        BrisaSmallAlloc::DeInit();
        // Replaces the heap passed in SetUp, which is a member and is destroyed with the fixture.
        GROPERS::AppInit(nullptr);
    }

    struct Block {
        // The address of these bytes is the key by which a loaded record is found again, so they
        // must not be resized or replaced after loading.
        std::vector<std::uint8_t> bytes;
        bool bindGroup;
    };
    // Loads a file kept alive by the fixture; unloaded (newest first) at tear-down unless unloaded before.
    void* Load(std::vector<std::uint8_t> bytes, bool bindGroup) {
        // Stored before loading, and kept when the loader refuses the file, so tear-down runs the
        // unload for refused files as well.
        blocks.push_back(new Block{std::move(bytes), bindGroup});
        Block* block = blocks.back();
        void* result = bindGroup ? static_cast<void*>(GROPERS::BindGroupBinLoad(block->bytes.data(), static_cast<u32>(block->bytes.size())))
                                 : static_cast<void*>(GROPERS::GroperBinLoad(block->bytes.data(), static_cast<u32>(block->bytes.size())));
        return result;
    }
    cGroper* LoadGroper(const Testing::GroperDesc& desc) { return static_cast<cGroper*>(Load(Testing::GroperFileWriter::Build(desc), false)); }
    cGroperBindGroup* LoadGroup(const Testing::BindGroupDesc& desc) {
        return static_cast<cGroperBindGroup*>(Load(Testing::BindGroupFileWriter::Build(desc), true));
    }
    // Frees the bytes only after the runtime has let go of the record. It leaves `blocks` alone,
    // so the caller must drop the pointer itself.
    void Unload(Block* block) {
        if (block->bindGroup) {
            GROPERS::BindGroupBinUnLoad(GROPERS::BindGroupFindByBlock(block->bytes.data()));
        } else {
            GROPERS::GroperBinUnLoad(GROPERS::GroperFindByBlock(block->bytes.data()));
        }
        delete block;
    }
    void UnloadGroper(const cGroper* groper) { UnloadBlock(groper->mpBlock); }
    void UnloadGroup(const cGroperBindGroup* group) { UnloadBlock(group->mpBlock); }
    void UnloadBlock(const void* data) {
        for (auto it = blocks.begin(); it != blocks.end(); ++it) {
            if ((*it)->bytes.data() == data) {
                Block* block = *it;
                // Taken out of the list before it is deleted, or tear-down would unload it a
                // second time. Erasing invalidates `it`, hence the return.
                blocks.erase(it);
                Unload(block);
                return;
            }
        }
        FAIL() << "no such block";
    }

    // A groper of one pass with `textures` named textures.
    static Testing::GroperDesc OnePass(const std::string& name, int textures) {
        Testing::GroperDesc desc;
        desc.name = name;
        Testing::GroperPassDesc pass;
        for (int k = 0; k < textures; ++k) {
            // Names carry the groper's name: OnePass("p0", 2) gives p0_t0 and p0_t1.
            pass.textures.push_back(name + "_t" + std::to_string(k));
        }
        desc.passes.push_back(pass);
        return desc;
    }
    // A bind group on `texture` with one binding over the named states.
    static Testing::BindGroupDesc Group(const std::string& texture, std::vector<std::string> states, std::uint32_t flags = 0) {
        Testing::BindGroupDesc desc;
        desc.baseTexture = texture;
        desc.node = "Node";
        desc.flags = flags;
        Testing::GroperBindingDesc binding;
        binding.variable = "State";
        for (std::string& s : states) {
            binding.states.push_back({s, std::nullopt});
        }
        desc.bindings.push_back(binding);
        return desc;
    }
    // Registers a material with fixed settings. A test need not release it, since tear-down does
    // so for each index still active.
    u16 Material(const char* texture, u32 flags = 0, cVodezReader* id = Reader(0x77)) {
        return GROPERS::TextureRegister(texture, "WORLD", 0, 0, flags, id, 0.0f, false, nullptr);
    }

    Testing::BudgetAllocator heap;
    FakeRenderer renderer;
    int baseline = 0;
    std::vector<Block*> blocks;
};

}  // namespace GroperTest
