#pragma once
// The "RPM8" model file, read in place. The streamed-asset system loads it as one block (32-byte aligned,
// in console memory); the relocator turns every stored offset into a console address in place and patches
// the primitive blocks' array words, so the GPU reads display lists and arrays straight from the block.
// Everything stays big-endian: each record is a structure of byte-order fields mirroring the file.
// Offsets count from the start of the file; 0 means none where a field allows it.
// Relocation checks the whole file before it writes anything: every reference with its extent, every
// text terminated inside the file, every index below its count, the format's limits, and that no word it
// writes is read as anything else. A refused block stays byte for byte as loaded; a relocated block is
// never relocated again.
#include <cstddef>

#include "Common/Endian.h"
#include "Maths/cBound.h"
#include "Maths/cMatrix.h"
#include "platform/console_memory.h"
#include "platform/types.h"

// A big-endian 32-bit reference: a file offset as stored, the console address of the same byte once the
// block is relocated; 0 is none.
template <typename T>
class BigPtr32 {
public:
    u32 Word() const { return mWord.Get(); }
    void SetWord(u32 word) { mWord = word; }
    // Only for a relocated block.
    T* Get() const {
        const u32 word = mWord.Get();
        return word == 0 ? nullptr : static_cast<T*>(Platform::FromConsoleAddress(word));
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Word() != 0; }

private:
    Zeph::Endian::BigU32 mWord;
};

struct FileBound {
    Zeph::Endian::BigF32 min[4];
    Zeph::Endian::BigF32 max[4];
    cBound Get() const;
};

// Four rows of four floats: x axis, y axis, z axis, translation.
struct FileMatrix {
    Zeph::Endian::BigF32 m[16];
    cMatrix Get() const;
};

struct FileGeomModelGroup;
struct FileGeomLODGroup;
struct FileGeom;
struct FilePrim;
struct FilePrimInstance;
struct FilePrimBlendshape;
struct FilePrimitiveBlendshape;
struct FileMaterial;
struct FileMaterialTexture;
struct FileTexture;
struct FileShaderParam;
struct SBoneMapping;

struct FileGeomModelHeader {
    static constexpr u32 kId = 0x52504D38u;  // "RPM8"

    Zeph::Endian::BigU32 id;
    Zeph::Endian::BigU32 sz;  // bytes of the whole file
    BigPtr32<FileGeomModelGroup> model;
    BigPtr32<u8> primitive;  // the base of the primitive blocks' array words
    Zeph::Endian::BigU32 unused;
    Zeph::Endian::BigU32 p_unused;
    Zeph::Endian::BigU32 p_unused2;

    // Relocates the whole file from its header (which must start a block of `sz` bytes in console
    // memory); false, with one diagnostic and nothing written, when the file is refused.
    bool Offset2Ptr();
};

struct FileGeomModelGroup {
    FileMatrix model_xform;
    FileBound bounds;
    Zeph::Endian::BigU32 submodels;
    BigPtr32<FileGeomLODGroup> submodel;
    Zeph::Endian::BigU32 materials;
    BigPtr32<FileMaterial> material;
    Zeph::Endian::BigU32 textures;
    BigPtr32<FileTexture> texture;
    Zeph::Endian::BigU32 shader_params;
    BigPtr32<FileShaderParam> shader_param;
    BigPtr32<SBoneMapping> pBoneMap;
    Zeph::Endian::BigU32 morphTargets;
    Zeph::Endian::BigU32 type;   // 1 world, 2 or 3 prop, 4 character, else misc
    Zeph::Endian::BigU32 flags;  // bit 0: lit
    BigPtr32<u8> morphTargetIndex;  // morphTargets bytes
    BigPtr32<BigPtr32<const char>> morphTargetName;
    BigPtr32<const char> clipnode;
    BigPtr32<const char> litnode;
};

struct FileGeomLODGroup {
    FileBound bounds;
    Zeph::Endian::BigU32 lods;
    BigPtr32<FileGeom> lod;
    Zeph::Endian::BigU32 type_flags;
    Zeph::Endian::BigU32 pad;
};

struct FileGeom {
    FileBound bounds;
    Zeph::Endian::BigU32 prims;
    Zeph::Endian::BigU16 base_prims;       // at most prims
    Zeph::Endian::BigU16 inst_base_prims;  // at most inst_prims
    BigPtr32<FilePrim> prim;
    Zeph::Endian::BigU32 type_flags;
    Zeph::Endian::BigU16 instances;  // at most 256
    Zeph::Endian::BigU16 inst_prims;
    BigPtr32<FileBound> instance_model_bounds;
    BigPtr32<FileMatrix> instance_to_model;
    BigPtr32<FilePrimInstance> inst_prim;
};

// `MaterialType` words: bit 15 soft diffuse, bits 0 to 14 the material index.
constexpr u16 kMaterialSoftDiffuse = 0x8000;
constexpr u16 kMaterialIndexMask = 0x7FFF;

struct FilePrim {
    FileBound bounds;
    BigPtr32<u32> primitive;  // a PRIMITIVE_HEADER, 16-byte aligned
    BigPtr32<FilePrimBlendshape> blendshape;
    BigPtr32<const u8> bone_ref;  // a count, then that many bone numbers
    Zeph::Endian::BigU16 material;
    Zeph::Endian::BigU16 engine_flags;  // 0x2000 allows the fog map
};

struct FilePrimBlendshape {
    Zeph::Endian::BigU16 blendshape_base;
    Zeph::Endian::BigU16 blendshapes;
    BigPtr32<FilePrimitiveBlendshape> blendshape;
};

// The file form of the shader core's PRIMITIVE_BLENDSHAPE.
struct FilePrimitiveBlendshape {
    BigPtr32<const u32> data;  // 0: an empty shape
    Zeph::Endian::BigU32 size;
};

struct FilePrimInstance {
    BigPtr32<BigPtr32<u32>> instance_primitive;  // one primitive block per instance
    Zeph::Endian::BigU16 material;
    Zeph::Endian::BigU16 engine_flags;
};

struct FileMaterial {
    BigPtr32<FileMaterialTexture> texture;
    u8 textures;
    u8 priority;
    u8 blend_mode;
    u8 shader;
    Zeph::Endian::BigU16 shader_variant;
    Zeph::Endian::BigU16 shader_param;
    Zeph::Endian::BigU32 flags;  // bits 0 to 3: class (1 bloom, 2 glass)
};

struct FileMaterialTexture {
    Zeph::Endian::BigU16 texture;
    Zeph::Endian::BigU16 flags;
    Zeph::Endian::BigU32 platform_specific;  // entries after the first: the texture stage (below 8)
};

struct FileTexture {
    BigPtr32<const char> name;
};

struct FileShaderParam {
    BigPtr32<const u8> data;
};

struct SBoneMapping {
    Zeph::Endian::BigU16 realBones;   // at most 128
    Zeph::Endian::BigU16 multiBones;
    BigPtr32<BigPtr32<const char>> ppBoneNames;
    BigPtr32<const u8> pParentData;           // realBones bytes
    BigPtr32<const u8> pMultiBoneIndex;       // multiBones records of four bone bytes
    BigPtr32<const Zeph::Endian::BigF32> pMultiBoneWeight;  // multiBones records of four floats
    BigPtr32<const Zeph::Endian::BigU16> pBonePaletteIndex;  // bone, or realBones + multi-bone entry
    Zeph::Endian::BigU16 BonePaletteSizeForLOD[4];
    // realBones model-to-bone matrices follow.
    const FileMatrix* aModel2Bone() const { return reinterpret_cast<const FileMatrix*>(this + 1); }
};

static_assert(sizeof(FileBound) == 32 && sizeof(FileMatrix) == 64);
static_assert(sizeof(FileGeomModelHeader) == 28 && offsetof(FileGeomModelHeader, sz) == 4 &&
              offsetof(FileGeomModelHeader, model) == 8 && offsetof(FileGeomModelHeader, primitive) == 12 &&
              offsetof(FileGeomModelHeader, unused) == 16 && offsetof(FileGeomModelHeader, p_unused) == 20 &&
              offsetof(FileGeomModelHeader, p_unused2) == 24);
static_assert(sizeof(FileGeomModelGroup) == 160 && offsetof(FileGeomModelGroup, bounds) == 64 &&
              offsetof(FileGeomModelGroup, submodels) == 96 && offsetof(FileGeomModelGroup, submodel) == 100 &&
              offsetof(FileGeomModelGroup, materials) == 104 && offsetof(FileGeomModelGroup, material) == 108 &&
              offsetof(FileGeomModelGroup, textures) == 112 && offsetof(FileGeomModelGroup, texture) == 116 &&
              offsetof(FileGeomModelGroup, shader_params) == 120 && offsetof(FileGeomModelGroup, shader_param) == 124 &&
              offsetof(FileGeomModelGroup, pBoneMap) == 128 && offsetof(FileGeomModelGroup, morphTargets) == 132 &&
              offsetof(FileGeomModelGroup, type) == 136 && offsetof(FileGeomModelGroup, flags) == 140 &&
              offsetof(FileGeomModelGroup, morphTargetIndex) == 144 && offsetof(FileGeomModelGroup, morphTargetName) == 148 &&
              offsetof(FileGeomModelGroup, clipnode) == 152 && offsetof(FileGeomModelGroup, litnode) == 156);
static_assert(sizeof(FileGeomLODGroup) == 48 && offsetof(FileGeomLODGroup, lods) == 32 &&
              offsetof(FileGeomLODGroup, lod) == 36 && offsetof(FileGeomLODGroup, type_flags) == 40 &&
              offsetof(FileGeomLODGroup, pad) == 44);
static_assert(sizeof(FileGeom) == 64 && offsetof(FileGeom, prims) == 32 && offsetof(FileGeom, base_prims) == 36 &&
              offsetof(FileGeom, inst_base_prims) == 38 && offsetof(FileGeom, prim) == 40 &&
              offsetof(FileGeom, type_flags) == 44 && offsetof(FileGeom, instances) == 48 &&
              offsetof(FileGeom, inst_prims) == 50 && offsetof(FileGeom, instance_model_bounds) == 52 &&
              offsetof(FileGeom, instance_to_model) == 56 && offsetof(FileGeom, inst_prim) == 60);
static_assert(sizeof(FilePrim) == 48 && offsetof(FilePrim, primitive) == 32 && offsetof(FilePrim, blendshape) == 36 &&
              offsetof(FilePrim, bone_ref) == 40 && offsetof(FilePrim, material) == 44 &&
              offsetof(FilePrim, engine_flags) == 46);
static_assert(sizeof(FilePrimBlendshape) == 8 && offsetof(FilePrimBlendshape, blendshapes) == 2 &&
              offsetof(FilePrimBlendshape, blendshape) == 4);
static_assert(sizeof(FilePrimitiveBlendshape) == 8 && offsetof(FilePrimitiveBlendshape, size) == 4);
static_assert(sizeof(FilePrimInstance) == 8 && offsetof(FilePrimInstance, material) == 4 &&
              offsetof(FilePrimInstance, engine_flags) == 6);
static_assert(sizeof(FileMaterial) == 16 && offsetof(FileMaterial, textures) == 4 && offsetof(FileMaterial, priority) == 5 &&
              offsetof(FileMaterial, blend_mode) == 6 && offsetof(FileMaterial, shader) == 7 &&
              offsetof(FileMaterial, shader_variant) == 8 && offsetof(FileMaterial, shader_param) == 10 &&
              offsetof(FileMaterial, flags) == 12);
static_assert(sizeof(FileMaterialTexture) == 8 && offsetof(FileMaterialTexture, flags) == 2 &&
              offsetof(FileMaterialTexture, platform_specific) == 4);
static_assert(sizeof(FileTexture) == 4 && sizeof(FileShaderParam) == 4);
static_assert(sizeof(SBoneMapping) == 32 && offsetof(SBoneMapping, multiBones) == 2 &&
              offsetof(SBoneMapping, ppBoneNames) == 4 && offsetof(SBoneMapping, pParentData) == 8 &&
              offsetof(SBoneMapping, pMultiBoneIndex) == 12 && offsetof(SBoneMapping, pMultiBoneWeight) == 16 &&
              offsetof(SBoneMapping, pBonePaletteIndex) == 20 && offsetof(SBoneMapping, BonePaletteSizeForLOD) == 24);

// Limits of the format that readers index fixed tables with.
constexpr u32 kModelMaxInstances = 256;
constexpr u32 kModelMaxBones = 128;
constexpr u32 kModelMaxMorphTargets = 64;
constexpr u32 kModelMaxSamplers = 8;
constexpr u32 kModelBlendModes = 29;  // the shader core's alpha modes (5 bits of blend_mode used)

// Loaders of relocatable files: one node per file kind.
class iResourceRelocator {
public:
    virtual bool IsType(void* data, s32 length) = 0;
    virtual bool DoRelocate(void* data, s32 length, s32, bool) = 0;
    virtual bool DoInit(void* data, s32 length) = 0;
    virtual bool DoDeInit(void* data, s32 length) = 0;

    iResourceRelocator* mpNext = nullptr;

protected:
    ~iResourceRelocator() = default;
};

class cFileGeomRelocator final : public iResourceRelocator {
public:
    // True when the first word is "RPM8" (the length is not read).
    bool IsType(void* data, s32 length) override;
    // Relocates the block in place: false (untouched, one diagnostic) for a block that is not a model, is
    // not 32-byte aligned console memory, whose length differs from its size word, that fails a check or
    // that was relocated already.
    bool DoRelocate(void* data, s32 length, s32, bool) override;
    bool DoInit(void*, s32) override { return true; }
    bool DoDeInit(void*, s32) override { return true; }

    // True when the block (at least a header) has been relocated: its model reference points inside it.
    static bool IsRelocated(const void* data, u32 length);

    char file_id[5] = {'R', 'P', 'M', '8', 0};
    const char* file_extension = ".RPM";
    u32 alignment_required = 32;

    static cFileGeomRelocator Singleton;
};
