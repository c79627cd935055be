// Model files relocated in place: every reference becomes the console address of its target, primitive
// array words move to the primitive data, and a damaged file is refused with its bytes untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Models/FileGeom.h"
#include "platform/console_memory.h"
#include "testing/frame_harness.h"
#include "testing/model_file_writer.h"

namespace {

using Testing::ModelFileDesc;
using Testing::ModelFileLayout;

// Each byte is widened to u32 before its shift, so a byte of 0x80 or more never reaches the sign
// bit of an int. The bytes 00 00 01 20 read as 0x120. The vector is not range checked: `at` + 3
// must lie inside it.
u32 Be32(const std::vector<u8>& bytes, std::size_t at) {
    return (u32{bytes[at]} << 24) | (u32{bytes[at + 1]} << 16) | (u32{bytes[at + 2]} << 8) | bytes[at + 3];
}
// Overwrites four bytes in place, highest first (shifts 24, 16, 8, 0), so the file keeps its
// length and every other record its offset.
void Put32(std::vector<u8>& bytes, std::size_t at, u32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<u8>(value >> (24 - 8 * i));
}
// Only the low 16 bits of `value` are stored: 0x8002 becomes the bytes 80 02.
void Put16(std::vector<u8>& bytes, std::size_t at, u32 value) {
    bytes[at] = static_cast<u8>(value >> 8);
    bytes[at + 1] = static_cast<u8>(value);
}

// Every kind of record: two levels (one with instances and blend shapes), two materials (one with a
// second texture stage), shader parameters, morph targets with names, clip and light nodes, a bone map
// with a multi-bone entry and a palette.
ModelFileDesc FullModel() {
    ModelFileDesc desc;
    desc.type = 4;
    desc.flags = 1;
    desc.textures = {"skin", "detail"};
    Testing::ModelMaterialDesc base;
    Testing::ModelMaterialDesc layered;
    // The second stage's sampler, 7, is one below the 8 that a damage case expects to be refused,
    // so the good file sits at the edge of the range.
    layered.textures = {{1, 0x0003, 0}, {0, 0x0001, 7}};
    desc.materials = {base, layered};
    desc.primitiveData.assign(0x80, 0xAB);

    Testing::ModelPrimDesc plain;
    // Offsets into the 0x80 bytes of primitive data above. The 0 is a real offset to its first
    // byte, not an absent reference.
    plain.block.patch = {0x40, 0x10, 0, 0x20};
    // The first byte counts the references that follow: two of them, 0 and 1.
    plain.boneRef = {2, 0, 1};
    Testing::ModelPrimDesc shaped;
    // Material index 1 with the top bit set as well. Relocation has to range check the index
    // without that bit and leave the stored word alone.
    shaped.material = 1 | 0x8000;
    shaped.engineFlags = 0x2000;
    shaped.blendShapes = true;
    shaped.blendshapeBase = 1;
    // One shape with ten bytes of data and one with none, so that a single array holds both a
    // reference to relocate and one that must stay 0.
    shaped.shapes = {{{0x04, 0x10, 0, 0x20, 0, 0, 0, 0, 0, 0}, std::nullopt}, {{}, std::nullopt}};
    Testing::ModelLodDesc fine;
    fine.prims = {plain, shaped};
    fine.basePrims = 1;
    fine.instances = {{}, {}};
    // One instanced primitive with a block for each of the two instances. Counting the two
    // ordinary primitives' blocks first, these are blocks 2 and 3 of the layout.
    fine.instPrims = {{{{}, {}}, 1, 0}};
    Testing::ModelLodDesc coarse;
    coarse.prims = {plain};
    Testing::ModelLodGroupDesc group;
    group.lods = {fine, coarse};
    desc.groups = {group};

    // The second parameter block is empty, which gives a zero reference inside an array that is
    // itself present.
    desc.shaderParams = {{1, 2, 3, 4}, {}};
    desc.morphTargets = 2;
    desc.morphTargetIndex = {1, 0};
    desc.morphTargetNames = {"smile", "blink"};
    desc.clipNode = "clip";
    desc.litNode = "light";
    Testing::ModelBoneMapDesc bones;
    bones.names = {"root", "head"};
    bones.parents = {0xFF, 0};
    // The last two slots have weight 0 but still name existing bones: the range check covers all
    // four bytes, as the damage case that sets the third one to 2 shows.
    bones.multiIndex = {{0, 1, 1, 0}};
    bones.multiWeight = {{0.5f, 0.5f, 0.0f, 0.0f}};
    // Two bones and one multi-bone entry make 0 to 2 the valid values, with 2 standing for the
    // blended entry. A damage case stores 3, the first value outside.
    bones.palette = {0, 1, 2};
    bones.paletteSizes = {3, 2, 0, 0};
    desc.boneMap = bones;
    return desc;
}

class ModelFile : public ::testing::Test {
protected:
    // A copy of `bytes` at a 32-byte boundary of console memory (plus `shift` bytes).
    u8* Load(const std::vector<u8>& bytes, u32 shift = 0) {
        // The 64 spare bytes leave room for `shift`, which must not exceed them. The allocation
        // itself is aligned to 32, so a shift of 0 keeps the boundary and 16 breaks it.
        u8* block = static_cast<u8*>(heap.Alloc(static_cast<u32>(bytes.size()) + 64, "model", 0, 32, 0)) + shift;
        std::memcpy(block, bytes.data(), bytes.size());
        return block;
    }
    // The length is passed apart from the block, so a test can claim one that disagrees with the
    // size word in the file.
    bool Relocate(u8* block, std::size_t length) {
        return cFileGeomRelocator::Singleton.DoRelocate(block, static_cast<s32>(length), 0, false);
    }

    // One arena serves a whole test. Blocks are not freed between loads, so it must hold a copy of
    // the file for each damage case.
    Testing::ArenaAllocator heap{0x100000};
};

TEST_F(ModelFile, RelocationTurnsEveryOffsetIntoTheAddressOfItsTarget) {
    // The writer reports where it put each record, so the expected addresses follow from its
    // offsets and not from numbers fixed here.
    ModelFileLayout layout;
    const std::vector<u8> file = Testing::ModelFileWriter::Build(FullModel(), &layout);
    u8* block = Load(file);
    const u32 base = Platform::ToConsoleAddress(block);
    ASSERT_TRUE(cFileGeomRelocator::Singleton.IsType(block, 0));
    ASSERT_TRUE(Relocate(block, file.size()));

    const auto& header = *reinterpret_cast<FileGeomModelHeader*>(block);
    EXPECT_EQ(header.model.Word(), base + layout.group);
    EXPECT_EQ(header.primitive.Word(), base + layout.primitiveData);
    EXPECT_EQ(header.p_unused, 0u);
    const FileGeomModelGroup& group = *header.model;
    EXPECT_EQ(group.submodel.Word(), base + layout.lodGroups);
    EXPECT_EQ(group.material.Word(), base + layout.materials);
    // Following the reference to the text checks more than the word: the console address must also
    // convert back to a readable pointer.
    EXPECT_STREQ(group.texture.Get()[1].name.Get(), "detail");
    EXPECT_STREQ(group.morphTargetName.Get()[0].Get(), "smile");
    EXPECT_STREQ(group.clipnode.Get(), "clip");
    EXPECT_STREQ(group.litnode.Get(), "light");
    EXPECT_EQ(group.morphTargetIndex.Get()[0], 1u);
    EXPECT_EQ(group.shader_param.Get()[1].data.Word(), 0u) << "an absent parameter block stays 0";
    EXPECT_STREQ(group.pBoneMap->ppBoneNames.Get()[1].Get(), "head");
    EXPECT_EQ(group.pBoneMap->pBonePaletteIndex.Get()[2], 2u);

    const FileGeom& fine = group.submodel->lod.Get()[0];
    EXPECT_EQ(group.submodel->lod.Word(), base + layout.geoms[0]);
    const FilePrim& plain = fine.prim.Get()[0];
    EXPECT_EQ(plain.primitive.Word(), base + layout.blocks[0]);
    EXPECT_EQ(plain.bone_ref.Get()[0], 2u);
    // Patch word 0x80000040 names byte 0x40 of the primitive data.
    const u8* blockBytes = reinterpret_cast<const u8*>(plain.primitive.Get());
    // The patch words start 16 bytes into the block and are read as big-endian bytes.
    EXPECT_EQ(Zeph::Endian::big_get(blockBytes + 16, 4), base + layout.primitiveData + 0x40);
    EXPECT_EQ(Zeph::Endian::big_get(blockBytes + 20, 4), base + layout.primitiveData + 0x10);
    // The third patch offset is 0 and still becomes an address, the start of the primitive data,
    // whereas a zero reference in the model's records stays 0.
    EXPECT_EQ(Zeph::Endian::big_get(blockBytes + 24, 4), base + layout.primitiveData);
    // Blend shapes: the array and the shape with data relocated, the empty shape left 0.
    const FilePrim& shaped = fine.prim.Get()[1];
    EXPECT_EQ(shaped.material, 0x8001u) << "the material word stays as stored";
    const FilePrimBlendshape& shapes = *shaped.blendshape;
    EXPECT_EQ(shapes.blendshape_base, 1u);
    EXPECT_NE(shapes.blendshape.Get()[0].data.Word(), 0u);
    // The shape was written as 04 10 00 20 and so on, so 0x10 at byte 1 shows that the reference
    // leads to its own data.
    EXPECT_EQ(reinterpret_cast<const u8*>(shapes.blendshape.Get()[0].data.Get())[1], 0x10u);
    EXPECT_EQ(shapes.blendshape.Get()[0].size, 10u);
    EXPECT_EQ(shapes.blendshape.Get()[1].data.Word(), 0u);
    // Instanced primitives: one relocated block per instance.
    const FilePrimInstance& inst = fine.inst_prim.Get()[0];
    EXPECT_EQ(inst.instance_primitive.Get()[1].Word(), base + layout.blocks[3]);
    EXPECT_EQ(fine.instance_to_model.Get()[1].Get().GetAxisW().w, 1.0f);
}

TEST_F(ModelFile, AModelWithoutOptionalRecordsRelocates) {
    const std::vector<u8> file = Testing::ModelFileWriter::Build(Testing::OneQuadModel("plain"));
    u8* block = Load(file);
    ASSERT_TRUE(Relocate(block, file.size()));
    const auto& group = *reinterpret_cast<FileGeomModelHeader*>(block)->model;
    // Zero means absent here. Adding the base to it would give the address of the file's header,
    // which would pass for a real record.
    for (u32 word : {group.shader_param.Word(), group.pBoneMap.Word(), group.morphTargetIndex.Word(),
                     group.morphTargetName.Word(), group.clipnode.Word(), group.litnode.Word()}) {
        EXPECT_EQ(word, 0u);
    }
}

TEST_F(ModelFile, ASecondRelocationAndMisplacedBlocksAreRefused) {
    const std::vector<u8> file = Testing::ModelFileWriter::Build(FullModel());
    u8* block = Load(file);
    ASSERT_TRUE(Relocate(block, file.size()));
    // Taken after the first relocation, because `file` still holds offsets. A second pass that
    // added the base again would show up against this copy.
    const std::vector<u8> relocated(block, block + file.size());
    EXPECT_FALSE(Relocate(block, file.size()));
    EXPECT_EQ(std::vector<u8>(block, block + file.size()), relocated);
    EXPECT_TRUE(cFileGeomRelocator::IsRelocated(block, static_cast<u32>(file.size())));

    // 16 bytes on, the block is still aligned to 16 but no longer to 32, so a weaker alignment
    // check would accept it.
    u8* shifted = Load(file, 16);
    EXPECT_FALSE(Relocate(shifted, file.size())) << "not on a 32-byte boundary";
    EXPECT_EQ(std::memcmp(shifted, file.data(), file.size()), 0);
}

// Each damage leaves a file that the relocator refuses without writing a byte of it.
TEST_F(ModelFile, DamagedFilesAreRefusedUntouched) {
    // The damage functions capture this layout by reference and may only run while the test's
    // locals live. Its offsets fit every damaged copy, since damage never changes the length.
    ModelFileLayout L;
    const std::vector<u8> good = Testing::ModelFileWriter::Build(FullModel(), &L);
    const std::size_t g = L.group;
    const u32 size = static_cast<u32>(good.size());
    const std::size_t prim0 = L.prims[0];
    const std::size_t geom0 = L.geoms[0];
    struct Case {
        const char* what;
        std::function<void(std::vector<u8>&)> damage;
        // Added to the length passed to the relocator, not to the file, so a case can shorten the
        // claim while all bytes stay in place.
        int lengthDelta = 0;
    };
    // Several cases use the first value outside the range, such as material 2 of two or 3 base
    // primitives of two, so a check that is off by one would be caught.
    const std::vector<Case> cases = {
        {"wrong magic", [](std::vector<u8>& f) { f[3] = '7'; }},
        {"size word one more than the length", [&](std::vector<u8>& f) { Put32(f, 4, size + 1); }},
        {"size word one less than the length", [&](std::vector<u8>& f) { Put32(f, 4, size - 1); }},
        {"model group at offset 0", [](std::vector<u8>& f) { Put32(f, 8, 0); }},
        {"primitive data at the file's size", [&](std::vector<u8>& f) { Put32(f, 12, size); }},
        {"texture name at the file's size", [&](std::vector<u8>& f) { Put32(f, L.textures, size); }},
        {"no textures and no texture array", [&](std::vector<u8>& f) {
             // Both words are cleared together, so the model consistently has no textures instead
             // of a count with no array behind it.
             Put32(f, g + 112, 0);
             Put32(f, g + 116, 0);
         }},
        {"primitive block not on 16 bytes", [&](std::vector<u8>& f) { Put32(f, prim0 + 32, Be32(f, prim0 + 32) + 8); }},
        {"zero bone name entry", [&](std::vector<u8>& f) { Put32(f, Be32(f, L.boneMap + 4) + 4, 0); }},
        {"empty bone name", [&](std::vector<u8>& f) { f[L.boneNames[1]] = 0; }},
        {"materials reaching past the file", [&](std::vector<u8>& f) { Put32(f, g + 104, 0x10000000u); }},
        {"LOD groups reaching past the file", [&](std::vector<u8>& f) { Put32(f, g + 96, size / 48); }},
        {"texture name without an end", [&](std::vector<u8>& f) {
             // The name now starts on the file's last byte, which is itself inside the file. Only
             // the search for the terminator runs off the end.
             Put32(f, L.textures + 4, size - 1);
             // Without this the last byte could be 0 and the name would simply be empty.
             f[size - 1] = 'x';
         }},
        {"primitive material out of range", [&](std::vector<u8>& f) { Put16(f, prim0 + 44, 0x8002); }},
        {"instanced material out of range", [&](std::vector<u8>& f) { Put16(f, L.instPrims[0] + 4, 2); }},
        {"material texture out of range", [&](std::vector<u8>& f) { Put16(f, L.materialTextures[1] + 8, 2); }},
        {"sampler 8", [&](std::vector<u8>& f) { Put32(f, L.materialTextures[1] + 12, 8); }},
        {"material without a base texture", [&](std::vector<u8>& f) { f[L.materials + 4] = 0; }},
        {"base primitives above primitives", [&](std::vector<u8>& f) { Put16(f, geom0 + 36, 3); }},
        {"instanced base primitives above instanced ones", [&](std::vector<u8>& f) { Put16(f, geom0 + 38, 2); }},
        {"257 instances", [&](std::vector<u8>& f) { Put16(f, geom0 + 48, 257); }},
        {"primitives without their array", [&](std::vector<u8>& f) { Put32(f, geom0 + 40, 0); }},
        {"129 bones", [&](std::vector<u8>& f) { Put16(f, L.boneMap, 129); }},
        {"65 morph targets", [&](std::vector<u8>& f) { Put32(f, g + 132, 65); }},
        {"multi-bone byte out of range", [&](std::vector<u8>& f) { f[Be32(f, L.boneMap + 12) + 2] = 2; }},
        {"palette entry out of range", [&](std::vector<u8>& f) { Put16(f, Be32(f, L.boneMap + 20) + 4, 3); }},
        {"blend shape data reaching past the file", [&](std::vector<u8>& f) {
             // The inner read follows a stored reference as a plain file offset, which works
             // because damage is done before relocation.
             Put32(f, Be32(f, L.blendshapes[0] + 4) + 4, size);
         }},
        {"bone reference count past the file", [&](std::vector<u8>& f) {
             // The reference itself is in range, but the count of 4 on the last byte promises
             // entries beyond the end.
             Put32(f, prim0 + 40, size - 1);
             f[size - 1] = 4;
         }},
        {"primitive data size past the file", [&](std::vector<u8>& f) { Put32(f, L.blocks[0] + 12, size); }},
        {"two primitives sharing one block", [&](std::vector<u8>& f) { Put32(f, L.prims[1] + 32, Be32(f, prim0 + 32)); }},
        {"a name read from a primitive's array word", [&](std::vector<u8>& f) {
             // The name would start at the block's first patch word, which relocation rewrites, so
             // its text would change under the reference.
             Put32(f, L.textures, static_cast<u32>(L.blocks[0] + 16));
         }},
        {"length one less than the file", [](std::vector<u8>&) {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the good file, so damages do not add up and a refusal belongs to
        // one case alone.
        std::vector<u8> file = good;
        c.damage(file);
        u8* block = Load(file);
        // A delta of -1 wraps in the unsigned sum to one less than the size.
        EXPECT_FALSE(Relocate(block, file.size() + c.lengthDelta));
        // Compared with the damaged bytes, not the good ones. All checks must come before the
        // first write: a refusal halfway through would leave some words relocated and fail here.
        EXPECT_EQ(std::memcmp(block, file.data(), file.size()), 0);
    }
    // The undamaged file still relocates.
    EXPECT_TRUE(Relocate(Load(good), good.size()));
}

}  // namespace
