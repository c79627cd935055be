/*
 * Validates a loaded model file and turns the file offsets inside it into console addresses, in
 * place. DoRelocate tests the block's type, size, placement and state, then Offset2Ptr runs
 * GeomWalk twice over the same code: once to check and mark, once to write. The walk goes from the
 * header to the model group, then through LOD groups, levels and primitives, on to materials,
 * textures, parameters and morph targets, and ends with the bone map. Nothing is written until the
 * whole checking walk has passed, so a refused file keeps its offsets.
 */
#include "Models/FileGeom.h"

#include <initializer_list>
#include <vector>

#include "Common/PlatformTrace.h"
#include "NGC/Primitive.h"
#include "platform/cache.h"

cFileGeomRelocator cFileGeomRelocator::Singleton;

cBound FileBound::Get() const {
    cBound b;
    b.min = cVector(min[0], min[1], min[2], min[3]);
    b.max = cVector(max[0], max[1], max[2], max[3]);
    return b;
}

cMatrix FileMatrix::Get() const {
    return cMatrix(cVector(m[0], m[1], m[2], m[3]), cVector(m[4], m[5], m[6], m[7]), cVector(m[8], m[9], m[10], m[11]),
                   cVector(m[12], m[13], m[14], m[15]));
}

namespace {

// The words of a record that hold its references.
constexpr u64 RefWords(std::initializer_list<u32> offsets) {
    // Each byte offset becomes the bit of its 32-bit word: offsets 8 and 12 give bits 2 and 3, a
    // mask of 0xC. One mask covers records of up to 256 bytes of references. The offsets must
    // follow the record layouts, since Record leaves these words for Ref to mark.
    u64 mask = 0;
    for (u32 offset : offsets) {
        mask |= u64{1} << (offset / 4);
    }
    return mask;
}
constexpr u64 kHeaderRefs = RefWords({8, 12});
constexpr u64 kGroupRefs = RefWords({100, 108, 116, 124, 128, 144, 148, 152, 156});
constexpr u64 kLodGroupRefs = RefWords({36});
constexpr u64 kGeomRefs = RefWords({40, 52, 56, 60});
constexpr u64 kPrimRefs = RefWords({32, 36, 40});
constexpr u64 kShapesRefs = RefWords({4});
constexpr u64 kFirstWordRef = RefWords({0});
constexpr u64 kBoneMapRefs = RefWords({4, 8, 12, 16, 20});

// One walk over the file's records, in the relocator's order. The checking walk reads only and marks,
// per 32-bit word, what the writing walk will write (references and primitive array words) and what is
// read as data (counts, indices, texts, matrices); a word written twice, or written and read as data,
// refuses the file, so the writing walk sees exactly what the checking walk checked.
class GeomWalk {
public:
    GeomWalk(u8* block, u32 size, bool write) : mBlock(block), mSize(size), mWrite(write) {
        mBase = Platform::ToConsoleAddress(block);
        if (!write) {
            // The extra entry covers a last partial word: a 10-byte file has words 0 to 2, and 10
            // / 4 + 1 = 3. The writing walk has no marks at all, so the marking methods must
            // return early there.
            mMarks.assign(size / 4 + 1, 0);
        }
    }

    bool Run();
    const char* Failure() const { return mFailure; }

private:
    enum : u8 { kRead = 1, kWritten = 2 };

    bool Fail(const char* why) {
        // The first reason is kept. The false result lets callers return the failure in one
        // statement.
        if (mFailure == nullptr) {
            mFailure = why;
        }
        return false;
    }
    u32 OffsetOf(const void* p) const { return static_cast<u32>(static_cast<const u8*>(p) - mBlock); }
    template <typename T>
    T* At(u32 offset) const {
        return reinterpret_cast<T*>(mBlock + offset);
    }

    // Marks [offset, offset + bytes) as read as data.
    bool Read(u32 offset, u64 bytes) {
        // The zero test also protects the last-byte sum below, which would go below the start for
        // an empty range. Callers must have checked the range, because the marks are indexed
        // without a test.
        if (mWrite || bytes == 0) {
            return true;
        }
        // Partly covered words count in full: 3 bytes at offset 10 touch bytes 10 to 12, so words
        // 2 and 3 are marked. Data may be read more than once, so two fields can share one text.
        for (u64 word = offset / 4; word <= (offset + bytes - 1) / 4; ++word) {
            if (mMarks[word] & kWritten) {
                return Fail("a record overlaps a reference");
            }
            mMarks[word] |= kRead;
        }
        return true;
    }
    // Marks the word at `offset` (4-byte aligned) as written.
    bool Written(u32 offset) {
        if (mWrite) {
            return true;
        }
        // Any earlier mark refuses the word. If a field could be reached twice, the writing walk
        // would take the address it had already stored for an offset, and a count under a
        // reference would change between the two walks.
        if (mMarks[offset / 4] != 0) {
            return Fail("a reference is shared or overlaps a record");
        }
        mMarks[offset / 4] = kWritten;
        return true;
    }
    // A record whose reference fields sit at the words of `ownRefs` (bit n: word n); everything else in it
    // is data. Marked before its references are relocated.
    template <typename T>
    bool Record(u32 offset, u64 ownRefs) {
        if (mWrite) {
            return true;
        }
        for (u32 word = 0; word < (sizeof(T) + 3) / 4; ++word) {
            // Reference words are left unmarked here, as Ref would otherwise find its own field
            // already read and refuse it.
            if ((ownRefs >> word) & 1u) {
                continue;
            }
            if (mMarks[offset / 4 + word] & kWritten) {
                return Fail("a record overlaps a reference");
            }
            mMarks[offset / 4 + word] |= kRead;
        }
        return true;
    }

    bool InRange(u32 offset, u64 extent, u32 alignment) const {
        // The sum is 64-bit so that a large extent cannot wrap back into the file. Even an empty
        // target must start inside it, and offset 0 is ruled out because it means no reference.
        return offset > 0 && offset < mSize && u64{offset} + extent <= mSize && offset % alignment == 0;
    }

    // A reference field: checks that its target of `extent` bytes lies inside the file (0 passes when
    // `optional`), marks the field written and relocates it on the writing walk. `out` gets the offset.
    template <typename T>
    bool Ref(BigPtr32<T>& field, u64 extent, u32 alignment, bool optional, u32& out, const char* what) {
        // The offset is taken before the field is overwritten and is what the caller gets on both
        // walks, so the walk always navigates by file offsets and never through a relocated field.
        const u32 offset = field.Word();
        out = 0;
        // An absent optional reference stays 0 after relocation, and callers see 0 in `out` as the
        // sign to skip its contents.
        if (offset == 0) {
            return optional ? true : Fail(what);
        }
        if (!InRange(offset, extent, alignment)) {
            return Fail(what);
        }
        if (!Written(OffsetOf(&field))) {
            return false;
        }
        if (mWrite) {
            field.SetWord(mBase + offset);
        }
        out = offset;
        return true;
    }
    // A reference to a text that must end inside the file.
    bool Text(BigPtr32<const char>& field, bool optional, bool nonEmpty, const char* what) {
        u32 offset = 0;
        if (!Ref(field, 1, 1, optional, offset, what)) {
            return false;
        }
        // The writing walk needs only the relocated field; the terminator was found by the
        // checking walk.
        if (offset == 0 || mWrite) {
            return true;
        }
        // Ref has vouched only for the first byte, so the scan is bounded by the file size.
        // Reaching the end means that the text has no terminator.
        u32 end = offset;
        while (end < mSize && mBlock[end] != 0) {
            ++end;
        }
        if (end == mSize) {
            return Fail(what);
        }
        if (nonEmpty && end == offset) {
            return Fail(what);
        }
        // The terminator is included, so that no relocated field can overwrite the end of a text.
        return Read(offset, end - offset + 1);
    }
    // A primitive block: 16-byte aligned, its header and data inside the file; its array words are
    // patched against the primitive data base.
    bool Primitive(BigPtr32<u32>& field) {
        u32 offset = 0;
        if (!Ref(field, PRIMITIVE_HEADER::kSize, 16, false, offset, "a primitive block is misplaced")) {
            return false;
        }
        const u32 dataSize = Zeph::Endian::big_get(mBlock + offset + PRIMITIVE_HEADER::kDataSize, 4);
        if (u64{offset} + PRIMITIVE_HEADER::kSize + dataSize > mSize) {
            return Fail("a primitive block's data reaches past the file");
        }
        if (!mWrite) {
            // The header words before the patch words are data, and the patch words themselves are
            // claimed as written. Two references to one primitive block therefore fail, which
            // keeps Primitive_Relocate from patching the same block twice.
            if (!Read(offset, PRIMITIVE_HEADER::kPatchXyz)) {
                return false;
            }
            for (u32 word = PRIMITIVE_HEADER::kPatchXyz; word <= PRIMITIVE_HEADER::kPatchRgba; word += 4) {
                if (!Written(offset + word)) {
                    return false;
                }
            }
            return true;
        }
        Primitive_Relocate(reinterpret_cast<u32*>(mBlock + offset), mPrimitiveBase);
        return true;
    }
    bool Material(u16 word) {
        // Only the bits under the mask are the index; the others do not affect the test.
        return (word & kMaterialIndexMask) < mMaterials ? true : Fail("a primitive's material is out of range");
    }

    bool Group(FileGeomLODGroup& group);
    bool Geom(FileGeom& geom);
    bool Prim(FilePrim& prim);
    bool Instanced(FileGeom& geom);
    bool BoneMap(BigPtr32<SBoneMapping>& field);

    u8* mBlock;
    u32 mSize;
    bool mWrite;
    u32 mBase = 0;
    u8* mPrimitiveBase = nullptr;
    u32 mMaterials = 0;
    u32 mMorphTargets = 0;
    const char* mFailure = nullptr;
    std::vector<u8> mMarks;
};

bool GeomWalk::Run() {
    // The header is read without a range test, so the caller must have made sure that the file is
    // at least as large as the header.
    auto& header = *At<FileGeomModelHeader>(0);
    if (!Record<FileGeomModelHeader>(0, kHeaderRefs)) {
        return false;
    }
    u32 groupAt = 0;
    u32 primitiveAt = 0;
    if (!Ref(header.model, sizeof(FileGeomModelGroup), 4, false, groupAt, "the model group is misplaced") ||
        !Ref(header.primitive, 0, 1, false, primitiveAt, "the primitive data is misplaced")) {
        return false;
    }
    // Must be set before the LOD groups are walked, since Primitive patches against it on the
    // writing walk. In the same way, the material count below must be known before Material is
    // first called.
    mPrimitiveBase = mBlock + primitiveAt;
    auto& group = *At<FileGeomModelGroup>(groupAt);
    if (!Record<FileGeomModelGroup>(groupAt, kGroupRefs)) {
        return false;
    }
    mMaterials = group.materials;
    mMorphTargets = group.morphTargets;
    if (mMorphTargets > kModelMaxMorphTargets) {
        return Fail("more than 64 morph targets");
    }
    const u32 submodels = group.submodels;
    const u32 textures = group.textures;
    u32 lodGroupsAt = 0;
    u32 materialsAt = 0;
    u32 texturesAt = 0;
    // The counts are widened to 64 bits before multiplying, so a huge count gives a huge extent
    // that Ref refuses, not a small wrapped one.
    if (!Ref(group.submodel, u64{submodels} * sizeof(FileGeomLODGroup), 4, false, lodGroupsAt, "the LOD groups are misplaced") ||
        !Ref(group.material, u64{mMaterials} * sizeof(FileMaterial), 4, false, materialsAt, "the materials are misplaced") ||
        !Ref(group.texture, u64{textures} * sizeof(FileTexture), 4, false, texturesAt, "the textures are misplaced")) {
        return false;
    }
    for (u32 i = 0; i < submodels; ++i) {
        if (!Group(At<FileGeomLODGroup>(lodGroupsAt)[i])) {
            return false;
        }
    }
    for (u32 i = 0; i < mMaterials; ++i) {
        FileMaterial& material = At<FileMaterial>(materialsAt)[i];
        u32 entriesAt = 0;
        if (material.textures == 0) {
            return Fail("a material has no base texture");
        }
        // Only the low five bits of the field are tested.
        if ((material.blend_mode & 0x1F) >= kModelBlendModes) {
            return Fail("a material's blend mode is out of range");
        }
        // The entries are claimed as data before the loop below reads them, so no reference can
        // change a texture index once it has been checked.
        if (!Record<FileMaterial>(OffsetOf(&material), kFirstWordRef) ||
            !Ref(material.texture, u64{material.textures} * sizeof(FileMaterialTexture), 4, false, entriesAt,
                 "a material's textures are misplaced") ||
            !Read(entriesAt, u64{material.textures} * sizeof(FileMaterialTexture))) {
            return false;
        }
        const FileMaterialTexture* entries = At<FileMaterialTexture>(entriesAt);
        for (u32 k = 0; k < material.textures; ++k) {
            if (entries[k].texture >= textures) {
                return Fail("a material names a texture out of range");
            }
            // The stage limit applies from the second entry on; the first entry, the base texture,
            // is exempt.
            if (k > 0 && entries[k].platform_specific >= kModelMaxSamplers) {
                return Fail("a material's texture stage is out of range");
            }
        }
    }
    for (u32 i = 0; i < textures; ++i) {
        if (!Text(At<FileTexture>(texturesAt)[i].name, false, false, "a texture name is misplaced")) {
            return false;
        }
    }
    u32 paramsAt = 0;
    if (!Ref(group.shader_param, u64{group.shader_params} * sizeof(FileShaderParam), 4, true, paramsAt,
             "the shader parameters are misplaced")) {
        return false;
    }
    // Without the test on the array's offset, a file with a count but no array would have its
    // header walked as parameters.
    for (u32 i = 0; paramsAt != 0 && i < group.shader_params; ++i) {
        u32 dataAt = 0;
        if (!Ref(At<FileShaderParam>(paramsAt)[i].data, 0, 1, true, dataAt, "shader parameter data is misplaced")) {
            return false;
        }
    }
    u32 indexAt = 0;
    // One byte per morph target. When the array is absent, the read length becomes 0 and nothing
    // is marked.
    if (!Ref(group.morphTargetIndex, mMorphTargets, 1, true, indexAt, "the morph-target indices are misplaced") ||
        !Read(indexAt, indexAt != 0 ? mMorphTargets : 0)) {
        return false;
    }
    u32 namesAt = 0;
    if (!Ref(group.morphTargetName, u64{mMorphTargets} * 4, 4, true, namesAt, "the morph-target names are misplaced")) {
        return false;
    }
    // The names are an array of references, so each entry is relocated in its own right, after the
    // reference to the array.
    for (u32 i = 0; namesAt != 0 && i < mMorphTargets; ++i) {
        if (!Text(At<BigPtr32<const char>>(namesAt)[i], false, false, "a morph-target name is misplaced")) {
            return false;
        }
    }
    if (!Text(group.clipnode, true, false, "the clip node name is misplaced") ||
        !Text(group.litnode, true, false, "the light node name is misplaced")) {
        return false;
    }
    return BoneMap(group.pBoneMap);
}

bool GeomWalk::Group(FileGeomLODGroup& group) {
    const u32 lods = group.lods;
    u32 geomsAt = 0;
    if (!Record<FileGeomLODGroup>(OffsetOf(&group), kLodGroupRefs) ||
        !Ref(group.lod, u64{lods} * sizeof(FileGeom), 4, false, geomsAt, "a LOD group's levels are misplaced")) {
        return false;
    }
    for (u32 i = 0; i < lods; ++i) {
        if (!Geom(At<FileGeom>(geomsAt)[i])) {
            return false;
        }
    }
    return true;
}

bool GeomWalk::Geom(FileGeom& geom) {
    const u32 prims = geom.prims;
    // The base primitives are part of the total, so their count may equal it but not exceed it.
    // This holds separately for plain and instanced primitives.
    if (geom.base_prims > prims || geom.inst_base_prims > geom.inst_prims) {
        return Fail("more base primitives than primitives");
    }
    if (geom.instances > kModelMaxInstances) {
        return Fail("more than 256 instances");
    }
    // The arrays are optional to Ref, so this test is what ties a nonzero count to an array. It
    // has to come before Ref, while both fields still hold file offsets.
    if ((geom.prim.Word() == 0 && prims != 0) || (geom.inst_prim.Word() == 0 && geom.inst_prims != 0)) {
        return Fail("primitives without their array");
    }
    u32 primsAt = 0;
    if (!Record<FileGeom>(OffsetOf(&geom), kGeomRefs) || !Ref(geom.prim, u64{prims} * sizeof(FilePrim), 4, true, primsAt, "a level's primitives are misplaced")) {
        return false;
    }
    for (u32 i = 0; primsAt != 0 && i < prims; ++i) {
        if (!Prim(At<FilePrim>(primsAt)[i])) {
            return false;
        }
    }
    return Instanced(geom);
}

bool GeomWalk::Prim(FilePrim& prim) {
    // The primitive record is marked before its fields are relocated, and its material is tested
    // against the count that Run stored.
    if (!Record<FilePrim>(OffsetOf(&prim), kPrimRefs) || !Material(prim.material) || !Primitive(prim.primitive)) {
        return false;
    }
    u32 shapesAt = 0;
    if (!Ref(prim.blendshape, sizeof(FilePrimBlendshape), 4, true, shapesAt, "a blend shape is misplaced")) {
        return false;
    }
    // The shape count is data of the record, while the array it counts is a separate target. An
    // existing blend shape record must have that array, even for a count of 0.
    if (shapesAt != 0) {
        FilePrimBlendshape& shapes = *At<FilePrimBlendshape>(shapesAt);
        const u32 count = shapes.blendshapes;
        u32 arrayAt = 0;
        if (!Record<FilePrimBlendshape>(shapesAt, kShapesRefs) ||
            !Ref(shapes.blendshape, u64{count} * sizeof(FilePrimitiveBlendshape), 4, false, arrayAt,
                 "a blend shape's shapes are misplaced")) {
            return false;
        }
        for (u32 k = 0; k < count; ++k) {
            FilePrimitiveBlendshape& shape = At<FilePrimitiveBlendshape>(arrayAt)[k];
            u32 dataAt = 0;
            // A shape may have no data; the read length is then 0, whatever its size field says.
            if (!Record<FilePrimitiveBlendshape>(OffsetOf(&shape), kFirstWordRef) ||
                !Ref(shape.data, shape.size, 1, true, dataAt, "a blend shape's data is misplaced") || !Read(dataAt, dataAt != 0 ? u32{shape.size} : 0)) {
                return false;
            }
        }
    }
    u32 bonesAt = 0;
    if (!Ref(prim.bone_ref, 1, 1, true, bonesAt, "a bone reference is misplaced")) {
        return false;
    }
    if (bonesAt != 0) {
        // The first byte is a count and the entries follow it: a count of 5 makes 6 bytes. Ref
        // checked only the count byte, so the whole length is tested here.
        const u32 count = mBlock[bonesAt];
        if (u64{bonesAt} + 1 + count > mSize) {
            return Fail("a bone reference reaches past the file");
        }
        if (!Read(bonesAt, 1 + count)) {
            return false;
        }
    }
    return true;
}

bool GeomWalk::Instanced(FileGeom& geom) {
    const u32 instances = geom.instances;
    u32 at = 0;
    // `at` serves both arrays in turn. Ref resets it to 0 first, so a missing second array does
    // not inherit the offset of the first.
    if (!Ref(geom.instance_model_bounds, u64{instances} * sizeof(FileBound), 4, true, at, "instance bounds are misplaced") ||
        !Read(at, at != 0 ? u64{instances} * sizeof(FileBound) : 0) ||
        !Ref(geom.instance_to_model, u64{instances} * sizeof(FileMatrix), 4, true, at, "instance placements are misplaced") ||
        !Read(at, at != 0 ? u64{instances} * sizeof(FileMatrix) : 0)) {
        return false;
    }
    u32 instPrimsAt = 0;
    if (!Ref(geom.inst_prim, u64{geom.inst_prims} * sizeof(FilePrimInstance), 4, true, instPrimsAt,
             "instanced primitives are misplaced")) {
        return false;
    }
    for (u32 i = 0; instPrimsAt != 0 && i < geom.inst_prims; ++i) {
        FilePrimInstance& inst = At<FilePrimInstance>(instPrimsAt)[i];
        u32 tableAt = 0;
        // Each instanced primitive needs its own table with one primitive block per instance: 3
        // such primitives and 10 instances make 30 references, each to a different block.
        if (!Record<FilePrimInstance>(OffsetOf(&inst), kFirstWordRef) || !Material(inst.material) ||
            !Ref(inst.instance_primitive, u64{instances} * 4, 4, false, tableAt, "an instance table is misplaced")) {
            return false;
        }
        for (u32 k = 0; k < instances; ++k) {
            if (!Primitive(At<BigPtr32<u32>>(tableAt)[k])) {
                return false;
            }
        }
    }
    return true;
}

bool GeomWalk::BoneMap(BigPtr32<SBoneMapping>& field) {
    u32 mapAt = 0;
    if (!Ref(field, sizeof(SBoneMapping), 4, true, mapAt, "the bone map is misplaced")) {
        return false;
    }
    if (mapAt == 0) {
        return true;
    }
    SBoneMapping& map = *At<SBoneMapping>(mapAt);
    if (!Record<SBoneMapping>(mapAt, kBoneMapRefs)) {
        return false;
    }
    const u32 bones = map.realBones;
    const u32 multi = map.multiBones;
    if (bones > kModelMaxBones) {
        return Fail("more than 128 bones");
    }
    // The bone matrices have no reference of their own: they follow the map record directly, one
    // per bone, so their end is computed from the record's offset.
    if (u64{mapAt} + sizeof(SBoneMapping) + u64{bones} * sizeof(FileMatrix) > mSize) {
        return Fail("the bone matrices reach past the file");
    }
    u32 namesAt = 0;
    if (!Ref(map.ppBoneNames, u64{bones} * 4, 4, false, namesAt, "the bone names are misplaced")) {
        return false;
    }
    for (u32 i = 0; i < bones; ++i) {
        // Unlike the other names in the file, a bone name may not be empty.
        if (!Text(At<BigPtr32<const char>>(namesAt)[i], false, true, "a bone name is missing or misplaced")) {
            return false;
        }
    }
    u32 parentsAt = 0;
    u32 indexAt = 0;
    u32 weightAt = 0;
    u32 paletteAt = 0;
    u32 paletteSize = 0;
    for (u32 lod = 0; lod < 4; ++lod) {
        // One palette array serves all four levels, so its extent is the largest of their sizes:
        // 40, 32, 20 and 10 need 40 entries, or 80 bytes.
        paletteSize = map.BonePaletteSizeForLOD[lod] > paletteSize ? u32{map.BonePaletteSizeForLOD[lod]} : paletteSize;
    }
    if (!Ref(map.pParentData, bones, 1, true, parentsAt, "the bone parents are misplaced") ||
        !Ref(map.pMultiBoneIndex, u64{multi} * 4, 1, true, indexAt, "the multi-bone indices are misplaced") ||
        !Ref(map.pMultiBoneWeight, u64{multi} * 16, 4, true, weightAt, "the multi-bone weights are misplaced") ||
        !Ref(map.pBonePaletteIndex, u64{paletteSize} * 2, 2, true, paletteAt, "the bone palette is misplaced") ||
        !Read(mapAt + sizeof(SBoneMapping), u64{bones} * sizeof(FileMatrix)) ||
        !Read(parentsAt, parentsAt != 0 ? bones : 0) || !Read(weightAt, weightAt != 0 ? u64{multi} * 16 : 0)) {
        return false;
    }
    if (indexAt != 0) {
        if (!Read(indexAt, u64{multi} * 4)) {
            return false;
        }
        // Each multi-bone has four one-byte entries, and each must be below the count of real
        // bones; a multi-bone cannot name another one.
        for (u32 i = 0; i < multi * 4; ++i) {
            if (mBlock[indexAt + i] >= bones) {
                return Fail("a multi-bone entry names a bone out of range");
            }
        }
    }
    if (paletteAt != 0) {
        if (!Read(paletteAt, u64{paletteSize} * 2)) {
            return false;
        }
        for (u32 i = 0; i < paletteSize; ++i) {
            // Palette entries are big-endian 16-bit values that may range over real and
            // multi-bones together: with 60 bones and 8 multi-bones, 67 is the last valid one.
            if (Zeph::Endian::big_get(mBlock + paletteAt + 2 * i, 2) >= bones + multi) {
                return Fail("a bone palette entry is out of range");
            }
        }
    }
    return true;
}

}  // namespace

bool FileGeomModelHeader::Offset2Ptr() {
    auto* block = reinterpret_cast<u8*>(this);
    const u32 size = sz;
    GeomWalk check(block, size, false);
    if (!check.Run()) {
        PlatformTrace("cFileGeomRelocator: model file refused: %s\n", check.Failure());
        return false;
    }
    // A fresh walk over the same block. It repeats the range checks on fields not yet relocated,
    // which pass again because the marks proved that no write touches data read later.
    GeomWalk write(block, size, true);
    return write.Run();
}

bool cFileGeomRelocator::IsType(void* data, s32) {
    // Reads four bytes without looking at the length, so the caller must know that they are there.
    return data != nullptr && Zeph::Endian::big_get(data, 4) == Zeph::Endian::big_get(file_id, 4);
}

bool cFileGeomRelocator::IsRelocated(const void* data, u32 length) {
    if (data == nullptr || length < sizeof(FileGeomModelHeader) || !Platform::IsConsoleMemory(data, length)) {
        return false;
    }
    const u32 base = Platform::ToConsoleAddress(data);
    const u32 model = static_cast<const FileGeomModelHeader*>(data)->model.Word();
    // A relocated model field is an address inside the block, while an unrelocated one is a small
    // offset. With a base of 0x80400000 and a length of 0x1000, 0x80400040 counts as relocated and
    // 0x40 does not. The first comparison also keeps the subtraction from wrapping.
    return model > base && model - base < length;
}

bool cFileGeomRelocator::DoRelocate(void* data, s32 length, s32, bool) {
    if (data == nullptr || length < 0) {
        return false;
    }
    const u32 size = static_cast<u32>(length);
    // Runs before the type test, so even data that is then refused has been flushed from the
    // cache.
    DCFlushRange(data, size);
    // Data of another type is turned down without a trace line; the later refusals each print one.
    if (size < 4 || !IsType(data, length)) {
        return false;
    }
    // The walk takes its bounds from the size word in the file, so that word must equal the length
    // actually loaded. The header size is tested first, so that the word can be read.
    if (size < sizeof(FileGeomModelHeader) || static_cast<const FileGeomModelHeader*>(data)->sz != size) {
        PlatformTrace("cFileGeomRelocator: model file refused: its size word differs from its length\n");
        return false;
    }
    // The walk checks alignment on offsets only. A block on a 32-byte boundary makes an aligned
    // offset, such as the 16-byte one of a primitive block, an equally aligned address.
    if (!Platform::IsConsoleMemory(data, size) || Platform::ToConsoleAddress(data) % alignment_required != 0) {
        PlatformTrace("cFileGeomRelocator: model file refused: not loaded at a 32-byte boundary of console memory\n");
        return false;
    }
    // A second pass would treat the stored addresses as offsets, so this case gets its own message
    // before the walk starts.
    if (IsRelocated(data, size)) {
        PlatformTrace("cFileGeomRelocator: model file refused: already relocated\n");
        return false;
    }
    return static_cast<FileGeomModelHeader*>(data)->Offset2Ptr();
}
