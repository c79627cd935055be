// Recording a frame: submissions filed into their lists, and the GPU data they refer to (matrices,
// light sets, environment records, instance lists, copied and generated primitives), all taken at the
// frame memory cursor. Matrices and light objects are reached by the GPU by index from the buffer start,
// so a slot whose 32-byte index would not fit in 16 bits is refused like one that does not fit.
#include <cmath>
#include <cstring>

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "Maths/cMatrix.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/SceneLights.h"
#include "NGC/Texture.h"
#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/gx_stream.h"
#include "platform/os.h"
#include "platform/os_report.h"

// Counts what Drop refuses. An unregistered material in AddPrimitive and a refused run in
// ApplyBlendshape are traced without being counted here.
u32 Scene::DroppedWrites = 0;
// Bounds the texture ids Link_Prim may mark in pMipMapsUsedMask; while it is zero, nothing is
// written there.
u32 Scene::MipMapsUsedMaskSize = 0;

namespace {

using Zeph::Endian::big_get;
using Zeph::Endian::big_put;

// Limit() lies this far before the real end of the buffer, so neither a record nor the zeroed
// block after it reaches the last 8 bytes.
constexpr u32 kGuardBytes = 8;
// Indices count 32-byte units, so the last usable one starts at byte 65535 * 32 = 2097120 and only
// the first 2 MiB of frame memory can be indexed.
constexpr u32 kMaxIndex = 0xFFFF;
// The single-precision value nearest 10^12: directional lights become point lights that far away.
constexpr f32 kLightDistance = 999999995904.0f;

using Record = Scene::PrimitiveParameters;
using Unsorted = Scene::UnsortedPrimitiveParameters;

u8* Cursor() { return reinterpret_cast<u8*>(PrimDmaDataPtr); }
u8* Base() { return reinterpret_cast<u8*>(Scene::PrimDmaDataBase); }
u8* Limit() { return reinterpret_cast<u8*>(Scene::PrimDmaDataEnd) - kGuardBytes; }

// Works only for powers of two. With 32, 0x1004 becomes 0x1020, while 0x1020 stays as it is.
u8* AlignUp(u8* p, u32 alignment) {
    return reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(p) + alignment - 1) & ~std::uintptr_t{alignment - 1});
}

// Clears the whole 32-byte block around `p`, including any bytes of it before `p`. A caller whose
// data ends inside a block must therefore clear first and write afterwards, or pass an address
// beyond its data.
void ZeroBlockHolding(u8* p) { std::memset(reinterpret_cast<u8*>(reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{31}), 0, 32); }

bool Recording() { return Scene::in_scene && PrimDmaDataPtr != nullptr && Scene::PrimDmaDataEnd != nullptr; }

void Drop(const char* who, const char* why) {
    ++Scene::DroppedWrites;
    PlatformTrace("%s - WARNING %s, dropped\n", who, why);
}

// Room at `at` for `bytes` and the block zeroed after them; with `indexed`, the GPU's 32-byte index of
// the last slot must fit in 16 bits.
bool Fits(const u8* at, u64 bytes, bool indexed, const char* who) {
    if (!Recording()) {
        Drop(who, "no frame is being recorded");
        return false;
    }
    // The position is tested first because a negative distance would turn into a huge unsigned
    // one. The extra 64 bytes cover the block that gets zeroed after the data: a 64-byte matrix
    // needs 128 bytes free before Limit().
    if (at > Limit() || bytes + 64 > static_cast<u64>(Limit() - at)) {
        Drop(who, "frame memory full");
        return false;
    }
    // The last byte is tested, not the first, so that an array cannot begin inside the indexable
    // range and end outside it. From the buffer start, 32768 matrices of 64 bytes end exactly at
    // index 65535; one more is refused.
    if (indexed && static_cast<u64>(at + bytes - 1 - Base()) / 32 > kMaxIndex) {
        Drop(who, "matrix index past 65535");
        return false;
    }
    return true;
}

// Takes `bytes` zeroed bytes at the cursor aligned to `alignment`, moves the cursor past them and zeroes
// the block after it; null when they do not fit.
u8* Take(u32 bytes, u32 alignment, bool indexed, const char* who) {
    // The aligned address is stored in the cursor only after Fits agrees, so a refused request
    // leaves the cursor where it was.
    u8* at = AlignUp(Cursor(), alignment);
    if (!Fits(at, bytes, indexed, who)) return nullptr;
    // Callers rely on this: bytes they don't write, such as the last 16 of a matrix slot or the
    // padding of a rebuilt vertex list, read as zero.
    std::memset(at, 0, bytes);
    PrimDmaDataPtr = reinterpret_cast<u64*>(at + bytes);
    // With 8-byte alignment the end can fall inside a block that also holds the tail of this
    // allocation. That does no harm here, as the caller fills the memory only after Take returns.
    ZeroBlockHolding(at + bytes);
    return at;
}

void PutF32(u8* p, f32 f) { big_put(p, __builtin_bit_cast(u32, f), 4); }
f32 GetF32(const u8* p) { return __builtin_bit_cast(f32, static_cast<u32>(big_get(p, 4))); }

// A GPU matrix slot: three big-endian rows of four floats.
void WriteRows(u8* slot, const f32 rows[3][4]) {
    // Element i goes to row i / 4, column i % 4, so element 6 is row 1, column 2, at byte 24. Only
    // 48 bytes are written.
    for (u32 i = 0; i < 12; ++i) PutF32(slot + 4 * i, rows[i / 4][i % 4]);
}

// The sign is tested before the cast, as a negative id would otherwise compare as a large unsigned
// number. An id in range can still give null when nothing is registered there.
EngineMaterial* MaterialOf(s16 id) {
    return id >= 0 && static_cast<u32>(id) < EngineMaterialManager::kTableSize ? EngineMaterialManager::pMaterialList[id] : nullptr;
}

// What a record's flags ask of its references; null when it has them all.
const char* MissingReference(const Record& r) {
    const u32 f = r.flags;
    // Control records pass without any reference, since they draw no primitive of their own. The
    // order of the tests matters: this one has to come before those that demand matrices.
    if ((f & (PRIMFLAG_CALLBACK | PRIMFLAG_BINDING_RESET | PRIMFLAG_TEXTURE_RESOLVE)) != 0) return nullptr;
    if ((f & PRIMFLAG_IMMEDIATE) != 0 && r.prim == nullptr) return nullptr;
    if ((f & PRIMFLAG_RESOLVE) != 0 && r.prim == nullptr) return nullptr;
    if (r.prim == nullptr) return nullptr;
    // A skinned record takes its matrices from the palette in matref3, so it may come without an
    // object matrix; the palette test further down covers it instead.
    if (r.matref1 == nullptr && (f & PRIMFLAG_SKINNED) == 0) return "no object matrix";
    // A flat record carries its colour in rgba, so it needs no light set even when it is also
    // marked as lit.
    if ((f & PRIMFLAG_LIT) != 0 && (f & PRIMFLAG_FLAT) == 0 && r.litref1 == nullptr) return "no light set";
    if ((f & (PRIMFLAG_TEXGEN_POS | PRIMFLAG_ENVMAP | PRIMFLAG_TEXMTX | PRIMFLAG_PROJECTED)) != 0 && r.matref2 == nullptr) {
        return "no texture matrix";
    }
    // The first byte of the bone list must not be zero: an empty list counts as a missing palette.
    // The null test has to come before that read.
    if ((f & PRIMFLAG_SKINNED) != 0 && (r.matref3 == nullptr || r.matref4 == nullptr || r.matref4[0] == 0)) return "no skinning palette";
    if ((f & PRIMFLAG_INDIRECT) != 0 && r.matref3 == nullptr) return "no indirect matrix";
    return nullptr;
}

u32 HeaderU32(const u32* prim, u32 offset) { return big_get(reinterpret_cast<const u8*>(prim) + offset, 4); }

}  // namespace

// [SECTION] The add sequence

u32 Scene::MatrixIndex(const void* slot) {
    // The slot must lie at or after the buffer start. One at byte 128 has index 4, and
    // neighbouring 64-byte matrices are two indices apart.
    return static_cast<u32>((static_cast<const u8*>(slot) - Base()) / 32);
}

bool Scene::InFrameMemory(const void* p, u32 bytes) {
    const u8* at = static_cast<const u8*>(p);
    // Compares the size with the distance to the cursor instead of adding it to the address, so a
    // large size cannot wrap around. Memory beyond the cursor does not count, because nothing has
    // been taken there yet.
    return PrimDmaDataBase != nullptr && PrimDmaDataPtr != nullptr && at >= Base() && at <= Cursor() &&
           u64{bytes} <= static_cast<u64>(Cursor() - at);
}

// Hooks the record about to be written at the cursor into its list, so it must run after the
// cursor is aligned and the room is checked, and before Next_Prim moves the cursor. The material
// is not tested for null here; AddPrimitive has done so.
void Scene::Link_Prim(s16 id, u32) {
    EngineMaterial* m = MaterialOf(id);
    const u32 texture = m->texture_list[0].texture_id();
    if (texture < MipMapsUsedMaskSize) pMipMapsUsedMask[texture] = 0x3F;
    const u8 regionBit = RenderRegionManager::active_RenderRegion_mmask;
    if (m->sort_type() == 1) {
        // Set on each add, unlike below: the materials of one layer share a list, so a list that
        // already has records says nothing about whether this material's bit is set.
        pMaterialMask[id] |= regionBit;
        const u32 layer = m->layer();
        if (m_UnsortedPrim_Curr[layer] == nullptr) {
            m_UnsortedPrim_Start[layer] = PrimDmaDataPtr;
        } else {
            static_cast<Record*>(m_UnsortedPrim_Curr[layer])->next = reinterpret_cast<Record*>(PrimDmaDataPtr);
        }
        return;
    }
    PrimitiveDmaList& list = *RenderRegionManager::PrimitiveList;
    // A sorted material has its own list in the active region's set, so its region bit needs
    // setting only when that list receives its first record.
    if (list.curr[id] == nullptr) {
        pMaterialMask[id] |= regionBit;
        list.start[id] = PrimDmaDataPtr;
    } else {
        static_cast<Record*>(list.curr[id])->next = reinterpret_cast<Record*>(PrimDmaDataPtr);
    }
}

// Closes an add: makes the record at the cursor the tail of its list and moves the cursor past it.
// The record must already be written, since the unsorted fields filled in here would be lost if
// the slot were cleared afterwards.
void Scene::Next_Prim(s16 id, u32 flags, u32 bytes) {
    EngineMaterial* m = MaterialOf(id);
    u8* at = Cursor();
    if (m->sort_type() == 1) {
        auto* record = reinterpret_cast<Unsorted*>(at);
        // A layer's list mixes materials and regions, so each of its records has to name its own;
        // a sorted record is placed by the list it hangs in.
        record->material = id;
        // Keeps bits 15 to 30 of the flags and loses bit 31: flags 0x44008030 give 0x8801.
        record->mipmapmask = static_cast<u16>((flags >> 15) & 0xFFFF);
        record->region = RenderRegionManager::active_RenderRegion;
        m_UnsortedPrim_Curr[m->layer()] = record;
        bytes = kUnsortedRecordBytes;
    } else {
        RenderRegionManager::PrimitiveList->curr[id] = at;
    }
    PrimDmaDataPtr = reinterpret_cast<u64*>(at + bytes);
    // The record is already written, so the block holding its end must not be cleared. Going 32
    // bytes further avoids that: a record ending at 0x1018 clears 0x1020 to 0x103F.
    ZeroBlockHolding(at + bytes + 32);
}

// Files one record, or returns false with nothing linked. `r` belongs to the caller and can come
// back changed: a reflection that succeeds replaces its primitive and clears the request flag.
bool Scene::AddPrimitive(s16 id, PrimitiveParameters& r) {
    static constexpr const char* kWho = "Scene::AddPrimitive";
    EngineMaterial* m = MaterialOf(id);
    if (m == nullptr) {
        PlatformTrace("%s - WARNING material %d is not registered, record dropped\n", kWho, id);
        return false;
    }
    const s32 region = RenderRegionManager::active_RenderRegion;
    // The range is tested before the shift, because shifting by a negative or too large region
    // number is undefined.
    if (region < 0 || region >= static_cast<s32>(RenderRegionManager::kMaxRegions) ||
        (RenderRegionManager::RenderRegions_InUseMask & (1u << region)) == 0) {
        Drop(kWho, "no active render region");
        return false;
    }
    // Reflections are built first because they take frame memory themselves and move the cursor.
    // The record's own address may be fixed only once they are done.
    if ((r.flags & PRIMFLAG_ENV_REQUEST) != 0 && r.prim != nullptr) {
        // An 'M' in the first byte marks a list made by AddInstanceListPrimitive; its instances
        // are reflected one by one and the list itself stays in place.
        if (reinterpret_cast<const u8*>(r.prim)[0] == 'M') {
            if (!EnvReflectionInstancedPrimitive(r)) {
                Drop(kWho, "an instance refused its reflection");
                return false;
            }
        } else if (u32* reflected = EnvReflectionPrimitive(r.prim, (r.flags & PRIMFLAG_LIT) != 0, r.matref1, r.matref2)) {
            r.prim = reflected;
            r.flags &= ~PRIMFLAG_ENV_REQUEST;
        } else {
            // Without a reflection the record is still filed with its source primitive. The handle
            // is set on the material, not on the record, so it applies to the material's other
            // records too.
            m->pixel_shader_handle = 1;
        }
    }
    if (const char* missing = MissingReference(r)) {
        Drop(kWho, missing);
        return false;
    }
    const bool unsorted = m->sort_type() == 1;
    // The short form leaves out the trailing fields, so it serves only flags that need none of
    // them. Unsorted records are long in any case, because Next_Prim writes their extra fields
    // behind the common part.
    const bool longForm = unsorted || (r.flags & ~PRIMFLAG_SHORT_FORM) != 0;
    const u32 bytes = unsorted ? kUnsortedRecordBytes : longForm ? kLongRecordBytes : kShortRecordBytes;
    // Link_Prim and Next_Prim both read the cursor as the record's address, so the aligned value
    // has to be stored, not just computed.
    PrimDmaDataPtr = reinterpret_cast<u64*>(AlignUp(Cursor(), alignof(UnsortedPrimitiveParameters)));
    // The extra 32 bytes match the block Next_Prim clears beyond the record. Testing before
    // Link_Prim keeps a refused record from being linked into a list.
    if (!Fits(Cursor(), bytes + 32, false, kWho)) return false;
    Link_Prim(id, r.flags);
    u8* at = Cursor();
    if (longForm) {
        std::memset(at, 0, bytes);
        *reinterpret_cast<Record*>(at) = r;
    } else {
        // Copies only the leading bytes, so the order of the fields in PrimitiveParameters decides
        // what a short record contains.
        std::memcpy(at, &r, kShortRecordBytes);
    }
    // The copy also brought the caller's `next`. This record is the new tail, so the link must be
    // null until the next add patches it.
    reinterpret_cast<Record*>(at)->next = nullptr;
    Next_Prim(id, r.flags, bytes);
    return true;
}

// [SECTION] The adds

void Scene::Add2DPrimitive(s16 id, const u32* prim, u32 flags) {
    PrimitiveParameters r;
    r.matref1 = ident_ref;
    r.flags = flags | PRIMFLAG_2D;
    r.prim = prim;
    AddPrimitive(id, r);
}

// The flat flag makes `rgba` the colour source and lifts the need for a light set.
void Scene::AddFlat2DPrimitive(s16 id, const u32* prim, u32 rgba, u32 flags) {
    PrimitiveParameters r;
    r.matref1 = ident_ref;
    r.flags = flags | PRIMFLAG_2D | PRIMFLAG_FLAT;
    r.prim = prim;
    r.rgba = rgba;
    AddPrimitive(id, r);
}

void Scene::Add2DPrimitiveNP2T(s16 id, const u32* prim, u32 flags) {
    PrimitiveParameters r;
    r.matref1 = ident_ref;
    r.flags = flags | PRIMFLAG_2D;
    r.prim = prim;
    const EngineMaterial* m = MaterialOf(id);
    const EngineTexture* texture = m != nullptr ? EngineTextureManager::TextureGetFromId(m->texture_list[0].tex_handle) : nullptr;
    // A planar YUV texture is kept at its own size, not inside power-of-two storage: its planes are
    // drawn through two coordinate sets of which only the first goes through the matrix, so a scale
    // there would stretch the picture's brightness across its colours.
    if (texture != nullptr && texture->nonpwr2texture && texture->PSM != 0xF) {
        // Scales coordinates down to the part of the storage the picture fills: with a u_scale of
        // 0.625, a coordinate of 1.0 becomes 0.625.
        cMatrix uvscalemat;
        uvscalemat.BuildIdentity();
        uvscalemat.xa.x = texture->u_scale;
        uvscalemat.ya.y = texture->v_scale;
        r.matref2 = Add_Matrix(uvscalemat);
        // Set even when Add_Matrix returned null. AddPrimitive then drops the record for want of a
        // texture matrix instead of drawing it unscaled.
        r.flags |= PRIMFLAG_TEXMTX;
    }
    AddPrimitive(id, r);
}

u32* Scene::AddInstanceListPrimitive(s32 count, const u32** prims, const u32* flags) {
    static constexpr const char* kWho = "Scene::AddInstanceListPrimitive";
    PrimitiveHeaderView first{};
    // The count has to fit the 16-bit header field. A count of 0 is accepted without touching the
    // arrays and gives a list whose format and data size are zero.
    if (count < 0 || count > 0xFFFF || (count > 0 && (prims == nullptr || flags == nullptr || !ReadPrimitiveHeader(prims[0], first)))) {
        Drop(kWho, "bad instance count or first primitive");
        return nullptr;
    }
    // A 16-byte header plus 8 bytes per instance, rounded up to 64: 5 instances need 56 and take
    // 64, while 7 need 72 and take 128.
    const u32 bytes = (16u + 8u * static_cast<u32>(count) + 63u) & ~63u;
    u8* list = Take(bytes, 64, false, kWho);
    if (list == nullptr) return nullptr;
    list[0] = 'M';
    list[1] = 'H';
    big_put(list + PRIMITIVE_HEADER::kVertexCount, static_cast<u32>(count), 2);
    // The first primitive's format and data size stand for the whole list, so its instances should
    // share them.
    big_put(list + PRIMITIVE_HEADER::kFormat, first.format, 4);
    big_put(list + PRIMITIVE_HEADER::kDataSize, first.dataSize, 4);
    for (s32 i = 0; i < count; ++i) {
        // An entry outside console memory is written as address 0 instead of being left out, since
        // an instance's position in the list also selects its matrices.
        const bool console = prims[i] != nullptr && Platform::IsConsoleMemory(prims[i], PRIMITIVE_HEADER::kSize);
        big_put(list + 16 + 8 * i, console ? Platform::ToConsoleAddress(prims[i]) : 0u, 4);
        big_put(list + 20 + 8 * i, flags[i], 4);
    }
    return reinterpret_cast<u32*>(list);
}

// Files two records: the base with `params`, then the same shape in the fog colour under the
// second material. The top byte of `fogRgba` is alpha, so 0xFF102030 is filed as 0x7F102030.
void Scene::AddFogPrimitive(s16 alphatestImage, s16 fogImageAlphatest, const u32* basePrim, PrimitiveParameters& params,
                            u64* renderMatRef, u64* palette, const u8* bonelist, u64* fogMatRef, u32 fogRgba, u32 flags) {
    AddPrimitive(alphatestImage, params);
    PrimitiveParameters fog;
    fog.matref1 = renderMatRef;
    fog.flags = flags | PRIMFLAG_CARRIED;
    fog.prim = basePrim;
    // Skinning needs both parts: a palette with a null bone list, or one starting with zero, gets
    // the fog record dropped.
    if (palette != nullptr) {
        fog.flags |= PRIMFLAG_SKINNED;
        fog.matref3 = palette;
        fog.matref4 = bonelist;
    }
    // Alpha 0x80 is full strength; the fog pass never goes beyond just under it.
    fog.rgba = (fogRgba >> 24) >= 0x80 ? (fogRgba & 0x00FFFFFFu) | 0x7F000000u : fogRgba;
    // Flat takes the colour from rgba and needs no lights. Texture generation from position makes
    // fogMatRef mandatory, so a null there drops the fog record.
    fog.flags |= PRIMFLAG_FLAT | PRIMFLAG_TEXGEN_POS;
    fog.matref2 = fogMatRef;
    AddPrimitive(fogImageAlphatest, fog);
}

void Scene::AddTextureBindingResetPrimitive(s16 id) {
    PrimitiveParameters r;
    r.flags = PRIMFLAG_BINDING_RESET;
    AddPrimitive(id, r);
}

void Scene::AddTextureResolvePrimitive(s16 id) {
    PrimitiveParameters r;
    r.flags = PRIMFLAG_TEXTURE_RESOLVE;
    AddPrimitive(id, r);
}

void Scene::AddResolvePrimitive(s16 id) {
    PrimitiveParameters r;
    r.matref1 = ident_ref;
    r.flags = 0x44008030u;
    AddPrimitive(id, r);
}

void Scene::AddChangeRegionPSMPrimitive(s16 id, s32 rh, u32 psm, u32 flags) {
    EngineMaterial* m = MaterialOf(id);
    EngineTexture* texture = m != nullptr ? EngineTextureManager::TextureGetFromId(m->texture_list[0].tex_handle) : nullptr;
    // The texture is repointed and bound again below, so the material must use the one reserved
    // for this. Both pointers are used untested from here on, which is why the panic must not
    // return.
    if (texture == nullptr || m->texture_list[0].tex_handle != EngineTextureManager::PSMCHANGE_TEXTURE_HANDLE) {
        OSPanic(__FILE__, __LINE__, "Scene::AddChangeRegionPSMPrimitive - material %d has no pixel-format change texture\n", id);
    }
    if (rh < 0 || rh >= static_cast<s32>(RenderRegionManager::kMaxRegions) || (RenderRegionManager::RenderRegions_InUseMask & (1u << rh)) == 0) {
        PlatformTrace("RenderRegionManager::SetActiveRenderRegion - attempt to activate region that is not in use\n");
        OSPanic(__FILE__, __LINE__, "Scene::AddChangeRegionPSMPrimitive - region %d is not in use\n", rh);
    }
    const RenderRegion& region = RenderRegionManager::RenderRegionList[rh];
    const f32 w = static_cast<f32>(region.VirtualWidth);
    const f32 h = static_cast<f32>(region.VirtualHeight);
    texture->memory_address = ZTextureCopyBuffer;
    // These settings stay on the material after the call. The frame mask is the table entry for
    // alpha mode 1, so the mode and the table index have to change together.
    m->rstate.set_zwrite_enable(0);
    m->rstate.set_alpha_mode(1);
    m->rstate.set_frame_mask(alphamode_framemask_default[1]);
    EngineTextureManager::Bind_Texture(EngineTextureManager::PSMCHANGE_TEXTURE_HANDLE, rh, static_cast<u16>(region.Width),
                                       static_cast<u16>(region.Height), 6, nullptr, 0);
    // AddPrimitive files into the active region's list, so `rh` must be active during the adds.
    // Once switched, control runs straight to the restore at the end, even when the builder yields
    // no primitive.
    const s32 oldRegion = RenderRegionManager::active_RenderRegion;
    RenderRegionManager::SetActiveRenderRegion(rh);
    // Filed under the same material and before the quad, so that it comes first in the list.
    if ((flags & 1u) != 0) AddTextureBindingResetPrimitive(id);
    PRIM_VERTEX quad[4] = {};
    // Corners run (0,0), (0,h), (w,h), (w,0) in the region's virtual size. The matching
    // coordinates use 0x1000 as 1.0, so the quad shows the whole texture once.
    const f32 xs[4] = {0.0f, 0.0f, w, w};
    const f32 ys[4] = {0.0f, h, h, 0.0f};
    const s16 us[4] = {0, 0, 0x1000, 0x1000};
    const s16 vs[4] = {0, 0x1000, 0x1000, 0};
    for (u32 i = 0; i < 4; ++i) {
        quad[i].pos.xyz32[0] = xs[i];
        quad[i].pos.xyz32[1] = ys[i];
        quad[i].pos.xyz32[2] = -1.0f;
        quad[i].colour.rgba32 = 0x808080FFu;
        quad[i].Set_UV_16(us[i], vs[i], 0);
    }
    PRIMITIVE_BUILDER builder;
    builder.Begin(0x1A, 0, PBT_DYNAMIC);
    builder.AddQuad(quad);
    if (const u32* prim = builder.End()) {
        PrimitiveParameters r;
        r.matref1 = ident_ref;
        r.flags = 0x50008030u;
        r.prim = prim;
        r.cmd = 0;
        r.immparams = IMMParams_ChangePSM{psm, (flags & 2u) != 0};
        AddPrimitive(id, r);
    }
    RenderRegionManager::SetActiveRenderRegion(oldRegion);
}

// [SECTION] GPU data

u64* Scene::Add_Matrix(const cMatrix& m) {
    u8* slot = Take(64, 32, true, "Scene::Add_Matrix");
    if (slot == nullptr) return nullptr;
    // Each row gathers one component from all four columns, with the translation last, and the w
    // components are left out. The third row changes sign: a wa.z of 5 is stored as -5.
    const f32 rows[3][4] = {{m.xa.x, m.ya.x, m.za.x, m.wa.x}, {m.xa.y, m.ya.y, m.za.y, m.wa.y}, {-m.xa.z, -m.ya.z, -m.za.z, -m.wa.z}};
    WriteRows(slot, rows);
    return reinterpret_cast<u64*>(slot);
}

// Hands out zeroed slots for the caller to fill. They are 64 bytes apart, so matrix k starts at
// the returned pointer plus 8 * k.
u64* Scene::Add_MatrixArray(u32 count) {
    if (count == 0 || count > 0xFFFFu) return nullptr;
    return reinterpret_cast<u64*>(Take(64 * count, 32, true, "Scene::Add_MatrixArray"));
}

u64* Scene::Add_IndMatrix(const cMatrix* m, s32 mtxid, s32 mtxexp) {
    if (m == nullptr) return nullptr;
    u8* record = Take(64, 8, false, "Scene::Add_IndMatrix");
    if (record == nullptr) return nullptr;
    // Unlike Add_Matrix, this stores xa and ya directly as rows. The fourth word of each is a raw
    // integer, not a float: mtxid in the first row, mtxexp in the second.
    const cVector* rows[2] = {&m->xa, &m->ya};
    const s32 words[2] = {mtxid, mtxexp};
    for (u32 r = 0; r < 2; ++r) {
        PutF32(record + 16 * r, rows[r]->x);
        PutF32(record + 16 * r + 4, rows[r]->y);
        PutF32(record + 16 * r + 8, rows[r]->z);
        big_put(record + 16 * r + 12, static_cast<u32>(words[r]), 4);
    }
    return reinterpret_cast<u64*>(record);
}

u64* Scene::Add_EnvSpherical(const cVector&, const cMatrix* m, bool, float) {
    if (m == nullptr) return nullptr;
    u8* record = Take(64, 64, true, "Scene::Add_EnvSpherical");
    if (record == nullptr) return nullptr;
    // The same layout as Add_Matrix with the translation left at zero, so only the matrix's axes
    // affect the result. The camera position and the last two arguments are not used.
    const f32 rows[3][4] = {{m->xa.x, m->ya.x, m->za.x, 0.0f}, {m->xa.y, m->ya.y, m->za.y, 0.0f}, {-m->xa.z, -m->ya.z, -m->za.z, -0.0f}};
    WriteRows(record, rows);
    return reinterpret_cast<u64*>(record);
}

u64* Scene::Add_EnvReflection(const cVector& camPos, const cMatrix* m, const cVector& rayScale, bool, float) {
    if (m == nullptr) return nullptr;
    u8* record = Take(64, 64, true, "Scene::Add_EnvReflection");
    if (record == nullptr) return nullptr;
    // EnvReflectionPrimitive reads this record back by the same byte offsets: axis i at 16 * i,
    // its ray scale in the fourth float, and the camera position from byte 48. Change both
    // together.
    const cVector* rows[3] = {&m->xa, &m->ya, &m->za};
    const f32 scale[3] = {rayScale.x, rayScale.y, rayScale.z};
    for (u32 r = 0; r < 3; ++r) {
        PutF32(record + 16 * r, rows[r]->x);
        PutF32(record + 16 * r + 4, rows[r]->y);
        PutF32(record + 16 * r + 8, rows[r]->z);
        PutF32(record + 16 * r + 12, scale[r]);
    }
    PutF32(record + 48, camPos.x);
    PutF32(record + 52, camPos.y);
    PutF32(record + 56, camPos.z);
    PutF32(record + 60, 1.0f);
    return reinterpret_cast<u64*>(record);
}

namespace {

u8 LightChannel(f32 value, f32 scale) {
    const f32 v = value * scale;
    // Clamps before the cast, since converting an out-of-range float is undefined; a NaN fails
    // both tests and gives 0. With a scale of 128, 0.5 becomes 64, 1.0 becomes 128 and 2.0 stops
    // at 255.
    return v >= 255.0f ? u8{255} : v > 0.0f ? static_cast<u8>(v) : u8{0};
}

}  // namespace

u64* Scene::Add_Lights(const cSceneLights* lights, float scale) {
    if (lights == nullptr) return nullptr;
    const u32 count = lights->m_NumDirectionalLights < cSceneLights::kMaxDirectionalLights ? lights->m_NumDirectionalLights
                                                                                          : cSceneLights::kMaxDirectionalLights;
    // One 64-byte header followed by 64 bytes per light, so that light i sits at a fixed,
    // indexable distance. With no directional lights the header alone still carries the ambient
    // colour.
    u8* header = Take(64 * (1 + count), 64, true, "Scene::Add_Lights");
    if (header == nullptr) return nullptr;
    u32 mask = 0;
    for (u32 i = 0; i < count; ++i) {
        const sSceneDirectionalLight& light = lights->m_DirectionalLight[i];
        auto* object = reinterpret_cast<GXLightObj*>(header + 64 * (i + 1));
        GXInitLightColor(object, GXColor{LightChannel(light.diffuse_colour.x, 128.0f), LightChannel(light.diffuse_colour.y, 128.0f),
                                         LightChannel(light.diffuse_colour.z, 128.0f), LightChannel(light.diffuse_colour.w, 255.0f)});
        const f32 d = scale * kLightDistance;
        // The direction is stretched into a position: (0, -1, 0) with a scale of 1 puts the light
        // about 10^12 units down the y axis, where its rays are practically parallel.
        GXInitLightPos(object, light.direction.x * d, light.direction.y * d, light.direction.z * d);
        // One bit per light object written; three lights give 7.
        mask |= 1u << i;
    }
    const cVector& ambient = lights->m_AmbientColour;
    header[0] = LightChannel(ambient.x, 128.0f);
    header[1] = LightChannel(ambient.y, 128.0f);
    header[2] = LightChannel(ambient.z, 128.0f);
    header[3] = LightChannel(ambient.w, 255.0f);
    big_put(header + 4, mask, 4);
    return reinterpret_cast<u64*>(header);
}

u32* Scene::CopyPrimitive(const u32* prim) {
    static constexpr const char* kWho = "Scene::CopyPrimitive";
    PrimitiveHeaderView header{};
    if (!ReadPrimitiveHeader(prim, header)) {
        Drop(kWho, "not a primitive");
        return nullptr;
    }
    // Gives 32 plus the data size rounded up to 32, so a data size of 100 takes 160 bytes. The sum
    // is done in 64 bits so that a huge size cannot wrap to a small one.
    const u64 bytes = (u64{header.dataSize} + 63) & ~u64{31};
    // The header and its command stream must lie in console memory, where the primitive was loaded.
    if (bytes > 0xFFFFFFFFu || !Platform::IsConsoleMemory(prim, PRIMITIVE_HEADER::kSize + u64{header.dataSize})) {
        Drop(kWho, "data size reaches outside the primitive");
        return nullptr;
    }
    u8* copy = Take(static_cast<u32>(bytes), 32, false, kWho);
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, prim, PRIMITIVE_HEADER::kSize + header.dataSize);
    // The array addresses still point into the source, so each moves by the distance between the
    // two blocks. The subtraction may wrap when the copy lies lower; adding it back wraps the same
    // way and gives the right address.
    const u32 relocate = Platform::ToConsoleAddress(copy) - Platform::ToConsoleAddress(prim);
    for (u32 offset = PRIMITIVE_HEADER::kPatchXyz; offset <= PRIMITIVE_HEADER::kPatchRgba; offset += 4) {
        big_put(copy + offset, big_get(copy + offset, 4) + relocate, 4);
    }
    return reinterpret_cast<u32*>(copy);
}

// Adds weighted deltas to the positions in place, so a primitive that others also draw should be
// copied first, as CopyPrimitive does. A shape of size zero succeeds and changes nothing.
bool Scene::ApplyBlendshape(u32* prim, const PRIMITIVE_BLENDSHAPE* shape, float weight) {
    PrimitiveHeaderView header{};
    if (shape == nullptr || shape->data == nullptr || !ReadPrimitiveHeader(prim, header)) return false;
    auto* bytes = reinterpret_cast<u8*>(prim);
    const bool floats = (header.format & PRIM_FORMAT_POS32) != 0;
    const u32 positionBytes = floats ? 12 : 6;
    const u64 primEnd = PRIMITIVE_HEADER::kSize + u64{header.dataSize};
    const auto* data = reinterpret_cast<const u8*>(shape->data);
    // Every run is checked before any position moves, so a refused shape changes nothing.
    for (u32 pass = 0; pass < 2; ++pass) {
        u64 at = 0;
        while (at < shape->size) {
            if (shape->size - at < 4) return false;
            const u32 word = big_get(data + at, 4);
            // A run's word packs a byte offset from the primitive's start (20 bits), a step
            // between positions (6) and a vertex count (6). 0x0C600040 means 3 vertices, 6 bytes
            // apart, from byte 64; with 16-bit positions the run ends at byte 82.
            const u32 base = word & 0xFFFFF;
            const u32 step = (word >> 20) & 0x3F;
            const u32 verts = word >> 26;
            at += 4;
            if (u64{verts} * positionBytes > shape->size - at) return false;
            // The zero test keeps `verts - 1` from wrapping. An empty run is allowed and only
            // moves on to the next word.
            if (verts != 0 && base + u64{step} * (verts - 1) + positionBytes > primEnd) {
                PlatformTrace("Scene::ApplyBlendshape - WARNING a run reaches outside its primitive, shape refused\n");
                return false;
            }
            for (u32 v = 0; v < verts && pass == 1; ++v) {
                u8* position = bytes + base + step * v;
                const u8* delta = data + at + positionBytes * v;
                for (u32 c = 0; c < 3; ++c) {
                    if (floats) {
                        PutF32(position + 4 * c, std::fma(weight, GetF32(delta + 4 * c), GetF32(position + 4 * c)));
                    } else {
                        // The weight becomes 16.16 fixed point: 0.5 is 32768, so a delta of 100
                        // gives 50. The shift rounds down, so a delta of -3 at that weight gives
                        // -2.
                        const s64 scaled = static_cast<s64>(static_cast<s16>(big_get(delta + 2 * c, 2))) * static_cast<s32>(weight * 65536.0);
                        // Adding modulo 65536 serves negative positions too: 0xFFFE plus 50 is
                        // stored as 48.
                        const u32 moved = big_get(position + 2 * c, 2) + static_cast<u32>(scaled >> 16);
                        big_put(position + 2 * c, moved & 0xFFFF, 2);
                    }
                }
            }
            at += u64{verts} * positionBytes;
        }
    }
    return true;
}

void Scene::LoadNrmMtxIndx3x4(u16 index, u32 id) {
    for (u32 k = 0; k < 3; ++k) {
        // Takes three words from each of three consecutive entries, leaving out a row's fourth.
        // The destination also counts in rows of three: id 3 loads to 0x409, 0x40C and 0x40F.
        Platform::Gx::IndexedLoad(GX_CMD_LOAD_INDX_B, static_cast<u16>(index + k), 3, 0x400 + 3 * (id + k));
    }
}

// Projects `v` to the active region's virtual pixels, overwriting its x and y and leaving z alone.
// With a region number out of range, `v` comes back unchanged.
cVector Scene::Get2D_Coord(const cMatrix& m, cVector& v) {
    const s32 active = RenderRegionManager::active_RenderRegion;
    if (active < 0 || active >= static_cast<s32>(RenderRegionManager::kMaxRegions)) return v;
    const RenderRegion& region = RenderRegionManager::RenderRegionList[active];
    const f32 px = v.x * m.xa.x + v.y * m.ya.x + v.z * m.za.x + m.wa.x;
    const f32 py = v.x * m.xa.y + v.y * m.ya.y + v.z * m.za.y + m.wa.y;
    const f32 pw = v.x * m.xa.w + v.y * m.ya.w + v.z * m.za.w + m.wa.w;
    // Maps -1 to 1 onto the width: 0.5 on a width of 640 gives 480. The y line runs the other way,
    // so +1 is the top edge at 0.
    v.x = 0.5f * (1.0f + px / pw) * static_cast<f32>(region.VirtualWidth);
    v.y = -0.5f * (py / pw - 1.0f) * static_cast<f32>(region.VirtualHeight);
    return v;
}

// [SECTION] Environment reflection

namespace {

// One attribute of a vertex: inline in the stream, or by 8- or 16-bit index into the array at `phys`.
const u8* Attribute(const u8* at, u32 format, u32 index8, u32 index16, u32 phys, u32 stride, u32 bytes) {
    // Without an index bit the attribute sits in the stream itself. Otherwise `stride` finds the
    // entry and `bytes` is what is read of it: a normal stored with two more vectors is 9 bytes
    // long, of which only 3 are needed.
    if ((format & (index8 | index16)) == 0) return at;
    const u32 index = (format & index8) != 0 ? at[0] : big_get(at, 2);
    return Platform::GxPhysToHost(phys + index * stride, bytes);
}

struct ReflectionInput {
    f32 camXform[3][3];
    f32 rayScale[3];
    f32 camPos[3];
};

f32 Length(const f32 v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Sphere-map coordinates (4.12) of a vertex at `pos` with the normal `n` (bytes taken as integers).
void Reflect(const ReflectionInput& in, const f32 pos[3], const s32 n[3], s16& s, s16& t) {
    f32 ray[3];
    for (u32 i = 0; i < 3; ++i) ray[i] = in.rayScale[i] * (pos[i] - in.camPos[i]);
    // Dividing by 8192 equals 2 / (128 * 128), so a normal of length 128 mirrors exactly. For the
    // ray (0, 0, 1) and normal (0, 0, -128), `along` is -1/64 and the result is (0, 0, -1).
    const f32 along = (ray[0] * n[0] + ray[1] * n[1] + ray[2] * n[2]) / 8192.0f;
    f32 ref[3];
    for (u32 i = 0; i < 3; ++i) ref[i] = ray[i] - along * static_cast<f32>(n[i]);
    f32 r[3];
    for (u32 j = 0; j < 3; ++j) r[j] = ref[0] * in.camXform[0][j] + ref[1] * in.camXform[1][j] + ref[2] * in.camXform[2][j];
    f32 length = Length(r);
    for (f32& c : r) c = length > 0.0f ? c / length : 0.0f;
    // The half vector between the reflected ray and -z picks the point on the sphere map. A ray of
    // (0, 0, -1) lands in the centre at 2048, 2048, and (1, 0, 0) gives s = 3496. A zero length
    // also gives the centre instead of a division by zero.
    f32 h[3] = {r[0], r[1], r[2] - 1.0f};
    length = Length(h);
    for (f32& c : h) c = length > 0.0f ? c / length : 0.0f;
    s = static_cast<s16>(static_cast<s32>(2048.0f + 2048.0f * h[0]));
    t = static_cast<s16>(static_cast<s32>(2048.0f - 2048.0f * h[1]));
}

}  // namespace

u32* Scene::EnvReflectionPrimitive(const u32* p, bool lit, u64*, u64* env) {
    static constexpr const char* kWho = "Scene::EnvReflectionPrimitive";
    PrimitiveHeaderView header{};
    // AddPrimitive calls this before it checks references, so a missing environment record has to
    // be caught here.
    if (env == nullptr || !ReadPrimitiveHeader(p, header)) return nullptr;
    const u32 format = header.format;
    if ((format & PRIM_FORMAT_PNMTXIDX) != 0) return nullptr;
    if ((format & (PRIM_FORMAT_NORMAL | PRIM_FORMAT_NBT)) == 0) {
        PlatformTrace("%s - WARNING source without normals, no reflection\n", kWho);
        return nullptr;
    }
    if (!Platform::IsConsoleMemory(p, PRIMITIVE_HEADER::kSize + u64{header.dataSize})) return nullptr;
    ReflectionInput in{};
    const auto* e = reinterpret_cast<const u8*>(env);
    for (u32 i = 0; i < 3; ++i) {
        for (u32 j = 0; j < 3; ++j) in.camXform[i][j] = GetF32(e + 16 * i + 4 * j);
        in.rayScale[i] = GetF32(e + 16 * i + 12);
        in.camPos[i] = GetF32(e + 48 + 4 * i);
    }
    const auto* source = reinterpret_cast<const u8*>(p);
    const u32 xyz = HeaderU32(p, PRIMITIVE_HEADER::kPatchXyz);
    const u32 nrm = HeaderU32(p, PRIMITIVE_HEADER::kPatchNrm);
    const u32 uvArray = HeaderU32(p, PRIMITIVE_HEADER::kPatchUv);
    const bool floats = (format & PRIM_FORMAT_POS32) != 0;
    // When the stream already reaches its second coordinate set by 16-bit index, replacing the
    // array is enough and the vertices can stay where they are.
    const bool shared = (format & PRIM_FORMAT_UV1_INDEX16) != 0;
    const u32 verts = header.vertexCount;

    // The output: a header sharing the source's stream with a new coordinate array, or a rebuilt list of
    // strips (position, normal when lit, texture sets 0 and 1).
    const u32 vertexBytes = (floats ? 12u : 6u) + (lit ? 3u : 0u) + 8u;
    // The sharing form needs 4 bytes per vertex: 10 vertices take 64 + 64 bytes. The rebuilt form
    // allows a 3-byte strip header for every vertex, the worst case, and gives back the surplus at
    // the end.
    const u64 bytes = shared ? 64 + ((u64{verts} * 4 + 31) & ~u64{31}) : (PRIMITIVE_HEADER::kSize + u64{verts} * (3 + vertexBytes) + 63) & ~u64{31};
    u8* out = Take(static_cast<u32>(bytes), 32, false, kWho);
    if (out == nullptr) return nullptr;

    PRIMITIVE_DESCRIPTION desc;
    desc.prim = const_cast<u32*>(p);
    desc.desc_format = format;
    desc.desc_num_verts = static_cast<u16>(verts);
    PRIMITIVE_MODIFIER walk;
    const u32 posBytes = floats ? 12 : 6;
    const u32 nrmBytes = (format & PRIM_FORMAT_NBT) != 0 ? 9 : 3;
    u8* uvbuffer = out + 64;
    u8* w = out + PRIMITIVE_HEADER::kSize;
    u8* stripCount = nullptr;
    u32 strips = 0;
    u32 written = 0;
    u32 inStrip = 0;
    for (s32 more = walk.Begin(&desc, floats ? 0x601E : 0x601D, 0); more != 0; more = walk.Next()) {
        const u8* pa = Attribute(walk.CurrentDataPtr_pos, format, PRIM_FORMAT_POS_INDEX8, PRIM_FORMAT_POS_INDEX16, xyz, posBytes, posBytes);
        const u8* na = Attribute(walk.CurrentDataPtr_norm, format, PRIM_FORMAT_NRM_INDEX8, PRIM_FORMAT_NRM_INDEX16, nrm, nrmBytes, 3);
        // Ends the walk when an attribute cannot be reached; the vertices already written are
        // kept.
        if (pa == nullptr || na == nullptr) break;
        f32 pos[3];
        for (u32 c = 0; c < 3; ++c) pos[c] = floats ? GetF32(pa + 4 * c) : static_cast<f32>(big_get(pa + 2 * c, 2));
        const s32 n[3] = {static_cast<s8>(na[0]), static_cast<s8>(na[1]), static_cast<s8>(na[2])};
        s16 s = 0;
        s16 t = 0;
        Reflect(in, pos, n, s, t);
        if (shared) {
            // Entry k belongs to the k-th vertex walked. The bound keeps the array inside its
            // allocation even if the walk yields more vertices than the header states.
            if (written < verts) {
                big_put(uvbuffer + 4 * written, (static_cast<u32>(static_cast<u16>(s)) << 16) | static_cast<u16>(t), 4);
            }
            ++written;
            continue;
        }
        if (walk.mStartOfStrip) {
            // A strip's length is known only when the next one starts, so its count is filled in
            // afterwards; the last strip gets its count after the loop.
            if (stripCount != nullptr) big_put(stripCount, inStrip, 2);
            // Checks for the strip header and its first vertex together, so no strip is opened
            // that would have to stay empty.
            if (w + 3 + vertexBytes > out + bytes - 32) break;
            *w++ = GX_TRIANGLESTRIP;
            stripCount = w;
            w += 2;
            inStrip = 0;
            ++strips;
        }
        if (w + vertexBytes > out + bytes - 32) break;
        std::memcpy(w, pa, posBytes);
        w += posBytes;
        if (lit) {
            std::memcpy(w, na, 3);
            w += 3;
        }
        // Stays zero when the source has no first coordinate set or the entry cannot be reached,
        // so the vertex layout remains the same.
        u32 uv0 = 0;
        if ((format & (PRIM_FORMAT_UV16 | PRIM_FORMAT_UV32)) != 0) {
            const bool uvFloats = (format & PRIM_FORMAT_UV32) != 0;
            const u32 uvBytes = uvFloats ? 8 : 4;
            if (const u8* ua = Attribute(walk.CurrentDataPtr_uv, format, PRIM_FORMAT_UV_INDEX8, PRIM_FORMAT_UV_INDEX16, uvArray, uvBytes, uvBytes)) {
                // Float coordinates become 4.12 fixed point, 0.25 turning into 1024; 16-bit pairs
                // are copied as stored.
                uv0 = uvFloats ? (static_cast<u32>(static_cast<u16>(static_cast<s32>(GetF32(ua) * 4096.0f))) << 16) |
                                     static_cast<u16>(static_cast<s32>(GetF32(ua + 4) * 4096.0f))
                               : static_cast<u32>(big_get(ua, 4));
            }
        }
        big_put(w, uv0, 4);
        big_put(w + 4, (static_cast<u32>(static_cast<u16>(s)) << 16) | static_cast<u16>(t), 4);
        w += 8;
        ++inStrip;
        ++written;
    }
    if (shared) {
        std::memcpy(out, source, PRIMITIVE_HEADER::kSize);
        out[0] = 'I';
        big_put(out + PRIMITIVE_HEADER::kPatchUv, Platform::Gx::Phys(uvbuffer), 4);
        // The word after the header holds the address of the source's stream, so the source must
        // stay in place until the GPU has drawn this record.
        big_put(out + PRIMITIVE_HEADER::kSize, Platform::ToConsoleAddress(source + PRIMITIVE_HEADER::kSize), 4);
        return reinterpret_cast<u32*>(out);
    }
    if (stripCount != nullptr) big_put(stripCount, inStrip, 2);
    // Rounded up to whole 32-byte units; the padding is still zero from Take.
    const u32 dataSize = static_cast<u32>(((w - out - PRIMITIVE_HEADER::kSize) + 31) & ~31);
    out[0] = 'P';
    out[1] = 'H';
    big_put(out + PRIMITIVE_HEADER::kVertexCount, written, 2);
    // A strip of n vertices makes n - 2 triangles, so 10 vertices in 2 strips make 6. The
    // comparison keeps very short strips from wrapping the count.
    big_put(out + PRIMITIVE_HEADER::kPrimCount, written >= 2 * strips ? written - 2 * strips : 0, 2);
    big_put(out + PRIMITIVE_HEADER::kStripCount, strips, 2);
    // The position and normal choices here must match the bytes written per vertex above, or the
    // stream would be read out of step.
    const u32 newFormat = PRIM_FORMAT_FINISHED | (floats ? 0x32u : 0x31u) | (lit ? 0x2000u : 0u);
    big_put(out + PRIMITIVE_HEADER::kFormat, newFormat, 4);
    big_put(out + PRIMITIVE_HEADER::kDataSize, dataSize, 4);
    // The rebuilt list holds its vertices inline; only what it used stays taken.
    PrimDmaDataPtr = reinterpret_cast<u64*>(out + PRIMITIVE_HEADER::kSize + dataSize);
    ZeroBlockHolding(Cursor());
    return reinterpret_cast<u32*>(out);
}

bool Scene::EnvReflectionInstancedPrimitive(PrimitiveParameters& params) {
    auto* list = reinterpret_cast<u8*>(const_cast<u32*>(params.prim));
    // The list is rewritten in place, so only one built this frame is accepted. The header is
    // checked before the count is read from it, then the whole list: 3 instances need 40 bytes.
    if (!InFrameMemory(list, 16)) return false;
    const u32 count = big_get(list + PRIMITIVE_HEADER::kVertexCount, 2);
    if (!InFrameMemory(list, 16 + 8 * count)) return false;
    for (u32 k = 0; k < count; ++k) {
        const auto* instance = static_cast<const u32*>(Platform::FromConsoleAddress(big_get(list + 16 + 8 * k, 4)));
        // Eight u64 make 64 bytes, one matrix slot or environment record, so instance k uses the
        // k-th of each. The records must therefore lie next to each other in list order.
        u32* reflected = EnvReflectionPrimitive(instance, (params.flags & PRIMFLAG_LIT) != 0, params.matref1 + 8 * k, params.matref2 + 8 * k);
        // Earlier entries may already point to their reflections by now. AddPrimitive drops the
        // whole record on false, so a partly replaced list is not filed.
        if (reflected == nullptr) return false;
        big_put(list + 16 + 8 * k, Platform::ToConsoleAddress(reflected), 4);
    }
    params.flags &= ~PRIMFLAG_ENV_REQUEST;
    return true;
}
