/*
 * Lays out a big-endian model file from a description and offers ready-made quad models to feed
 * it. Build reserves zeroed records front to back and patches their offsets and counts as the
 * things they refer to are placed. Blocks of primitive data go at the end, so references to them
 * are queued and resolved last. The layout handed back gives the file position of the main
 * records. The quad helpers produce blocks and descriptions that Build accepts like any other.
 */
#include "testing/model_file_writer.h"

#include <bit>
#include <utility>

#include "testing/byte_writer.h"
#include "testing/primitive_writer.h"

namespace Testing {

namespace {

class Out {
public:
    std::size_t Here() const { return w.Size(); }
    // Returns an offset rather than a pointer, since later writes may move the buffer. The zeroes
    // matter: a field that is not patched afterwards reads as 0, meaning none.
    std::size_t Reserve(std::size_t bytes, std::size_t alignment = 4) {
        w.Align(alignment);
        const std::size_t at = w.Size();
        w.Zeros(bytes);
        return at;
    }
    void U32(std::size_t at, std::uint32_t value) { w.PatchBE32(at, value); }
    void U16(std::size_t at, std::uint32_t value) {
        w.Data()[at] = static_cast<std::uint8_t>(value >> 8);
        w.Data()[at + 1] = static_cast<std::uint8_t>(value);
    }
    void U8(std::size_t at, std::uint32_t value) { w.Data()[at] = static_cast<std::uint8_t>(value); }
    void F32(std::size_t at, float value) { U32(at, std::bit_cast<std::uint32_t>(value)); }
    // Takes 32 bytes: the minimum at 0, the maximum at 16 and 1.0 in the last word. The fourth
    // word of the minimum stays 0.
    void Bound(std::size_t at, const ModelBoundDesc& b) {
        for (int i = 0; i < 3; ++i) {
            F32(at + 4 * i, b[i]);
            F32(at + 16 + 4 * i, b[3 + i]);
        }
        F32(at + 28, 1.0f);
    }
    void Matrix(std::size_t at, const ModelMatrixDesc& m) {
        for (int i = 0; i < 16; ++i) F32(at + 4 * i, m[i]);
    }
    // Text is not aligned; the next Reserve makes up for it.
    std::size_t Text(const std::string& text) {
        const std::size_t at = w.Size();
        w.CString(text);
        return at;
    }
    std::size_t Blob(const std::vector<std::uint8_t>& bytes, std::size_t alignment = 4) {
        w.Align(alignment);
        const std::size_t at = w.Size();
        w.Bytes(bytes.data(), bytes.size());
        return at;
    }

    ByteWriter w;
};

// Explicit bytes win. Otherwise the block is just a 16-byte header and one word per patch, with
// the top bit set on top of the patch value.
std::vector<std::uint8_t> BlockBytes(const ModelBlockDesc& block) {
    if (!block.bytes.empty()) return block.bytes;
    ByteWriter out;
    out.U8('P').U8('H').BE16(0).BE16(0).BE16(0).BE32(block.format).BE32(0);
    for (std::uint32_t patch : block.patch) out.BE32(0x80000000u + patch);
    return out.Data();
}

}  // namespace

std::vector<std::uint8_t> ModelFileWriter::Build(const ModelFileDesc& desc, ModelFileLayout* layoutOut) {
    ModelFileLayout layout;
    Out o;
    // Primitive blocks go last; each reference to one is patched once the section is laid out.
    std::vector<std::pair<std::size_t, const ModelBlockDesc*>> blockRefs;

    o.Reserve(28);
    // The 28-byte header is padded to 32, so the group record starts at 32.
    layout.group = o.Reserve(160, 32);
    const std::size_t g = layout.group;
    o.U32(8, static_cast<std::uint32_t>(g));
    o.Matrix(g, desc.xform);
    o.Bound(g + 64, desc.bounds);
    // From here each table has its count at one offset and its position in the next word; the
    // positions are patched as the tables are placed.
    o.U32(g + 96, static_cast<std::uint32_t>(desc.groups.size()));
    o.U32(g + 104, static_cast<std::uint32_t>(desc.materials.size()));
    o.U32(g + 112, static_cast<std::uint32_t>(desc.textures.size()));
    o.U32(g + 120, static_cast<std::uint32_t>(desc.shaderParams.size()));
    o.U32(g + 132, desc.morphTargets);
    o.U32(g + 136, desc.type);
    o.U32(g + 140, desc.flags);

    // An empty table still gets 4 bytes, so its offset is a real place in the file and not 0. The
    // materials and textures tables do the same.
    layout.lodGroups = o.Reserve(48 * desc.groups.size() + (desc.groups.empty() ? 4 : 0));
    o.U32(g + 100, static_cast<std::uint32_t>(layout.lodGroups));
    for (std::size_t gi = 0; gi < desc.groups.size(); ++gi) {
        const ModelLodGroupDesc& group = desc.groups[gi];
        const std::size_t at = layout.lodGroups + 48 * gi;
        o.Bound(at, group.bounds);
        o.U32(at + 32, static_cast<std::uint32_t>(group.lods.size()));
        // The geometry records of one group are reserved together, because they are found by index
        // from a single offset. Whatever they refer to comes after them.
        const std::size_t geoms = o.Reserve(64 * group.lods.size() + (group.lods.empty() ? 4 : 0));
        o.U32(at + 36, static_cast<std::uint32_t>(geoms));
        for (std::size_t li = 0; li < group.lods.size(); ++li) {
            const ModelLodDesc& lod = group.lods[li];
            const std::size_t ga = geoms + 64 * li;
            layout.geoms.push_back(ga);
            o.Bound(ga, lod.bounds);
            o.U32(ga + 32, static_cast<std::uint32_t>(lod.prims.size()));
            // Unless set, the base count equals the number of primitives. An explicit value is
            // written as it is, so it may differ from the array length.
            o.U16(ga + 36, lod.basePrims.value_or(static_cast<std::uint16_t>(lod.prims.size())));
            o.U16(ga + 38, lod.instBasePrims.value_or(static_cast<std::uint16_t>(lod.instPrims.size())));
            o.U16(ga + 48, static_cast<std::uint32_t>(lod.instances.size()));
            o.U16(ga + 50, static_cast<std::uint32_t>(lod.instPrims.size()));
            if (!lod.prims.empty()) {
                const std::size_t prims = o.Reserve(48 * lod.prims.size());
                o.U32(ga + 40, static_cast<std::uint32_t>(prims));
                for (std::size_t pi = 0; pi < lod.prims.size(); ++pi) {
                    const ModelPrimDesc& prim = lod.prims[pi];
                    const std::size_t pa = prims + 48 * pi;
                    layout.prims.push_back(pa);
                    o.Bound(pa, prim.bounds);
                    // The block has no position yet, so the place of the field is queued beside
                    // the block.
                    blockRefs.emplace_back(pa + 32, &prim.block);
                    o.U16(pa + 44, prim.material);
                    o.U16(pa + 46, prim.engineFlags);
                    if (prim.blendShapes) {
                        const std::size_t bs = o.Reserve(8);
                        // Records the blendshape header, which holds the base, the shape count and
                        // the offset of the shape table.
                        layout.blendshapes.push_back(bs);
                        o.U32(pa + 36, static_cast<std::uint32_t>(bs));
                        o.U16(bs, prim.blendshapeBase);
                        o.U16(bs + 2, static_cast<std::uint32_t>(prim.shapes.size()));
                        const std::size_t shapes = o.Reserve(8 * prim.shapes.size() + (prim.shapes.empty() ? 4 : 0));
                        o.U32(bs + 4, static_cast<std::uint32_t>(shapes));
                        for (std::size_t k = 0; k < prim.shapes.size(); ++k) {
                            const ModelShapeDesc& shape = prim.shapes[k];
                            // A shape without data keeps offset 0, while its size is still written
                            // and can be set independently of the data.
                            if (!shape.data.empty()) {
                                o.U32(shapes + 8 * k, static_cast<std::uint32_t>(o.Blob(shape.data)));
                            }
                            o.U32(shapes + 8 * k + 4, shape.size.value_or(static_cast<std::uint32_t>(shape.data.size())));
                        }
                    }
                    if (!prim.boneRef.empty()) {
                        // Byte data needs no padding, hence alignment 1.
                        o.U32(pa + 40, static_cast<std::uint32_t>(o.Blob(prim.boneRef, 1)));
                    }
                }
            }
            // The instance count was written above in any case; without instanceTables both
            // offsets stay 0.
            if (!lod.instances.empty() && lod.instanceTables) {
                const std::size_t bounds = o.Reserve(32 * lod.instances.size());
                const std::size_t places = o.Reserve(64 * lod.instances.size());
                o.U32(ga + 52, static_cast<std::uint32_t>(bounds));
                o.U32(ga + 56, static_cast<std::uint32_t>(places));
                for (std::size_t i = 0; i < lod.instances.size(); ++i) {
                    o.Bound(bounds + 32 * i, lod.instances[i].bounds);
                    o.Matrix(places + 64 * i, lod.instances[i].placement);
                }
            }
            if (!lod.instPrims.empty()) {
                const std::size_t ips = o.Reserve(8 * lod.instPrims.size());
                o.U32(ga + 60, static_cast<std::uint32_t>(ips));
                for (std::size_t k = 0; k < lod.instPrims.size(); ++k) {
                    const ModelInstancedPrimDesc& ip = lod.instPrims[k];
                    const std::size_t at8 = ips + 8 * k;
                    layout.instPrims.push_back(at8);
                    // Each instanced primitive has its own table of block offsets, one per entry
                    // in `blocks`, filled when the queue is resolved.
                    const std::size_t table = o.Reserve(4 * ip.blocks.size() + (ip.blocks.empty() ? 4 : 0));
                    o.U32(at8, static_cast<std::uint32_t>(table));
                    o.U16(at8 + 4, ip.material);
                    o.U16(at8 + 6, ip.engineFlags);
                    for (std::size_t i = 0; i < ip.blocks.size(); ++i) blockRefs.emplace_back(table + 4 * i, &ip.blocks[i]);
                }
            }
        }
    }

    layout.materials = o.Reserve(16 * desc.materials.size() + (desc.materials.empty() ? 4 : 0));
    o.U32(g + 108, static_cast<std::uint32_t>(layout.materials));
    for (std::size_t m = 0; m < desc.materials.size(); ++m) {
        const ModelMaterialDesc& mat = desc.materials[m];
        const std::size_t at = layout.materials + 16 * m;
        // Entries take 8 bytes: texture index, flags and a sampler word.
        const std::size_t entries = o.Reserve(8 * mat.textures.size() + (mat.textures.empty() ? 4 : 0));
        layout.materialTextures.push_back(entries);
        o.U32(at, static_cast<std::uint32_t>(entries));
        o.U8(at + 4, static_cast<std::uint32_t>(mat.textures.size()));
        o.U8(at + 5, mat.priority);
        o.U8(at + 6, mat.blendMode);
        o.U8(at + 7, mat.shader);
        o.U16(at + 8, mat.shaderVariant);
        o.U16(at + 10, mat.shaderParam);
        o.U32(at + 12, mat.flags);
        for (std::size_t k = 0; k < mat.textures.size(); ++k) {
            o.U16(entries + 8 * k, mat.textures[k].texture);
            o.U16(entries + 8 * k + 2, mat.textures[k].flags);
            o.U32(entries + 8 * k + 4, mat.textures[k].sampler);
        }
    }

    layout.textures = o.Reserve(4 * desc.textures.size() + (desc.textures.empty() ? 4 : 0));
    o.U32(g + 116, static_cast<std::uint32_t>(layout.textures));
    for (std::size_t t = 0; t < desc.textures.size(); ++t) {
        // The table is reserved before the first name, so it stays contiguous while the names
        // follow one by one.
        o.U32(layout.textures + 4 * t, static_cast<std::uint32_t>(o.Text(desc.textures[t])));
    }

    if (!desc.shaderParams.empty()) {
        const std::size_t params = o.Reserve(4 * desc.shaderParams.size());
        o.U32(g + 124, static_cast<std::uint32_t>(params));
        for (std::size_t i = 0; i < desc.shaderParams.size(); ++i) {
            // An empty parameter block keeps a zero slot, so the indices of the others do not
            // shift.
            if (!desc.shaderParams[i].empty()) o.U32(params + 4 * i, static_cast<std::uint32_t>(o.Blob(desc.shaderParams[i])));
        }
    }
    if (!desc.morphTargetIndex.empty()) {
        layout.morphTargetIndex = o.Blob(desc.morphTargetIndex, 1);
        o.U32(g + 144, static_cast<std::uint32_t>(layout.morphTargetIndex));
    }
    if (!desc.morphTargetNames.empty()) {
        const std::size_t names = o.Reserve(4 * desc.morphTargetNames.size());
        o.U32(g + 148, static_cast<std::uint32_t>(names));
        for (std::size_t i = 0; i < desc.morphTargetNames.size(); ++i) {
            o.U32(names + 4 * i, static_cast<std::uint32_t>(o.Text(desc.morphTargetNames[i])));
        }
    }
    if (!desc.clipNode.empty()) o.U32(g + 152, static_cast<std::uint32_t>(o.Text(desc.clipNode)));
    if (!desc.litNode.empty()) o.U32(g + 156, static_cast<std::uint32_t>(o.Text(desc.litNode)));

    if (desc.boneMap) {
        const ModelBoneMapDesc& map = *desc.boneMap;
        const std::size_t bones = map.names.size();
        // The 32-byte head holds counts, offsets and four palette sizes, and the matrices follow
        // directly. They are reserved in one piece because no offset to them is stored.
        layout.boneMap = o.Reserve(32 + 64 * bones);
        const std::size_t b = layout.boneMap;
        o.U32(g + 128, static_cast<std::uint32_t>(b));
        o.U16(b, static_cast<std::uint32_t>(bones));
        o.U16(b + 2, static_cast<std::uint32_t>(map.multiIndex.size()));
        for (int lod = 0; lod < 4; ++lod) o.U16(b + 24 + 2 * lod, map.paletteSizes[lod]);
        for (std::size_t i = 0; i < bones; ++i) {
            // Bones beyond the end of model2Bone get the identity matrix, so a caller may leave
            // the list short or empty.
            o.Matrix(b + 32 + 64 * i, i < map.model2Bone.size() ? map.model2Bone[i] : kModelIdentity);
        }
        const std::size_t names = o.Reserve(4 * bones + (bones == 0 ? 4 : 0));
        o.U32(b + 4, static_cast<std::uint32_t>(names));
        for (std::size_t i = 0; i < bones; ++i) {
            layout.boneNames.push_back(o.Text(map.names[i]));
            o.U32(names + 4 * i, static_cast<std::uint32_t>(layout.boneNames.back()));
        }
        if (!map.parents.empty()) o.U32(b + 8, static_cast<std::uint32_t>(o.Blob(map.parents, 1)));
        // The optional tables are built in a separate writer and then added as one blob; an absent
        // one leaves its offset at 0.
        if (!map.multiIndex.empty()) {
            ByteWriter bytes;
            for (const auto& entry : map.multiIndex) bytes.U8(entry[0]).U8(entry[1]).U8(entry[2]).U8(entry[3]);
            o.U32(b + 12, static_cast<std::uint32_t>(o.Blob(bytes.Data())));
        }
        if (!map.multiWeight.empty()) {
            ByteWriter bytes;
            for (const auto& entry : map.multiWeight) {
                for (float w : entry) bytes.FloatBE(w);
            }
            o.U32(b + 16, static_cast<std::uint32_t>(o.Blob(bytes.Data())));
        }
        if (!map.palette.empty()) {
            ByteWriter bytes;
            for (std::uint16_t p : map.palette) bytes.BE16(p);
            // The palette holds 16-bit values, so 2-byte alignment is enough.
            o.U32(b + 20, static_cast<std::uint32_t>(o.Blob(bytes.Data(), 2)));
        }
    }

    // This must come after the last record, because everything from here on is primitive data.
    o.w.Align(32);
    layout.primitiveData = o.Here();
    o.U32(12, static_cast<std::uint32_t>(layout.primitiveData));
    o.w.Bytes(desc.primitiveData.data(), desc.primitiveData.size());
    if (desc.primitiveData.empty()) o.w.Zeros(32);  // the base must lie inside the file
    // Blocks appear in the order they were queued: for each level of detail its primitives first,
    // then those of its instanced primitives. layout.blocks keeps that order too.
    for (const auto& [field, block] : blockRefs) {
        const std::size_t at = o.Blob(BlockBytes(*block), 32);
        layout.blocks.push_back(at);
        o.U32(field, static_cast<std::uint32_t>(at));
    }
    // Makes the size stored in the header a multiple of 32.
    o.w.Align(32);

    o.U32(0, 0x52504D38u);
    // Can only be set now, since nothing is appended after this.
    o.U32(4, static_cast<std::uint32_t>(o.Here()));
    if (layoutOut != nullptr) *layoutOut = std::move(layout);
    return o.w.Data();
}

namespace {

// Writes one quad as a draw stream and wraps it with a header that describes it. The parts written
// per vertex must agree with the format bits set below, or a reader would lose its place in the
// stream.
ModelBlockDesc QuadBlock(const std::array<std::array<float, 3>, 4>& corners, std::uint32_t rgba, bool normals,
                         std::uint8_t normalZ = 0x81, const std::array<std::array<float, 2>, 4>* uvs = nullptr) {
    constexpr std::uint32_t kPos32 = 0x2;
    constexpr std::uint32_t kCol32 = 0x8;
    constexpr std::uint32_t kUV32 = 0x100;
    constexpr std::uint32_t kNormal = 0x6000;
    ByteWriter stream;
    // One command byte, then the vertex count.
    stream.U8(0x80).BE16(4);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const auto& corner = corners[i];
        stream.FloatBE(corner[0]).FloatBE(corner[1]).FloatBE(corner[2]);
        // As signed bytes 0x81 is -127 and 0x7F is 127, so normalZ chooses which way along z the
        // normal points.
        if (normals) stream.U8(0).U8(0).U8(normalZ);
        stream.BE32(rgba);
        // A vertex with texture coordinates and no normal takes 12 + 4 + 8 = 24 bytes, so the
        // whole stream has 3 + 96 = 99.
        if (uvs != nullptr) stream.FloatBE((*uvs)[i][0]).FloatBE((*uvs)[i][1]);
    }
    PrimitiveFixture header;
    // Positions and colours are always present; the other two bits follow the arguments.
    header.format = kPos32 | kCol32 | (normals ? kNormal : 0u) | (uvs != nullptr ? kUV32 : 0u);
    header.vertexCount = 4;
    header.primCount = 1;
    header.arrays = {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u};
    ModelBlockDesc block;
    block.bytes = PrimitiveBytes(header, stream);
    block.format = header.format;
    return block;
}

}  // namespace

// The corners go up the x0 side and back down the x1 side. Swapping x0 with x1 or y0 with y1
// reverses the winding.
ModelBlockDesc ModelQuadBlock(float x0, float y0, float x1, float y1, float z, std::uint32_t rgba, bool normals) {
    return QuadBlock({{{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}}}, rgba, normals);
}

// The same quad with normals along +z instead of the default -z.
ModelBlockDesc ModelFrontLitQuadBlock(float x0, float y0, float x1, float y1, float z, std::uint32_t rgba) {
    return QuadBlock({{{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}}}, rgba, true, 0x7F);
}

ModelBlockDesc ModelTexturedQuadBlock(float x0, float y0, float x1, float y1, float z, std::uint32_t rgba) {
    // In the same corner order as the positions: v is 1 at y0 and 0 at y1, so with y up the top
    // row of the texture lands on the y1 edge.
    static constexpr std::array<std::array<float, 2>, 4> kUVs = {{{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}};
    return QuadBlock({{{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}}}, rgba, false, 0x81, &kUVs);
}

ModelBlockDesc ModelQuadBlock(const std::array<std::array<float, 3>, 4>& corners, std::uint32_t rgba) {
    return QuadBlock(corners, rgba, false);
}

// The smallest description that draws something: one group, one level of detail, one primitive,
// one material and one texture. The quad spans -1 to 1 in x and y at z 0.
ModelFileDesc OneQuadModel(const std::string& texture, std::uint32_t rgba) {
    ModelFileDesc desc;
    ModelPrimDesc prim;
    prim.block = ModelQuadBlock(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f, rgba);
    ModelLodDesc lod;
    lod.prims.push_back(prim);
    ModelLodGroupDesc group;
    group.lods.push_back(lod);
    desc.groups.push_back(group);
    desc.materials.push_back(ModelMaterialDesc{});
    desc.textures.push_back(texture);
    return desc;
}

// Extends OneQuadModel in place, so it relies on the single group, primitive and material created
// there. The bone map has no model2Bone entries, so Build writes an identity matrix for the one
// bone.
ModelFileDesc OneBoneSkinQuad(const std::string& texture, std::uint32_t rgba) {
    ModelFileDesc desc = OneQuadModel(texture, rgba);
    desc.type = 4;
    desc.materials[0].blendMode = 1;  // opaque
    ModelBoneMapDesc map;
    map.names = {"root"};
    map.palette = {0};
    map.paletteSizes = {1, 1, 1, 1};
    desc.boneMap = map;
    // Belongs to the palette set above, which has a single entry for bone 0.
    desc.groups[0].lods[0].prims[0].boneRef = {1, 0};
    return desc;
}

}  // namespace Testing
