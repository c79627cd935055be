/*
 * Manages the regions a frame is drawn into: their slots, matrices, places in the embedded frame
 * buffer and backing surfaces. BeginFrame frees the slots and rectangles, Create claims a slot,
 * builds its matrices and has SetupSurfaceData find a place and a surface, and
 * SetActiveRenderRegion then selects the primitive list and values for drawing. The static arrays
 * run in parallel and are indexed by region handle. A parent must be created before its
 * sub-regions, which share its surface. Surface entries outlive the frame: AddEntry reuses a
 * matching one, and AgeEntries with ReleaseUnused drops those no longer asked for.
 */
#include "NGC/RenderRegion.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Allocator/ITaggedAllocator.h"
#include "Common/PlatformTrace.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/Scene.h"
#include "platform/gx.h"
#include "platform/gx_efb.h"
#include "platform/os_report.h"

RenderRegion RenderRegionManager::RenderRegionList[kMaxRegions];
// Bit i stands for region i. BeginFrame clears this mask, while slots in the reserved mask stay
// taken and can still be found by name in later frames.
u32 RenderRegionManager::RenderRegions_InUseMask = 0;
u32 RenderRegionManager::RenderRegions_ReservedMask = 0;
s8 RenderRegionManager::RenderRegions_In_Scene = 0;
s32 RenderRegionManager::active_RenderRegion = INVALID_RENDERREGION_HANDLE;
u8 RenderRegionManager::active_RenderRegion_mmask = 0;
float RenderRegionManager::active_RenderRegion_Qvalue = 0.0f;
PrimitiveDmaList* RenderRegionManager::PrimitiveList = nullptr;
PrimitiveDmaList RenderRegionManager::PrimitiveList_list[kMaxRegions];
u8 RenderRegionManager::RenderRegionList_MaterialMask[PrimitiveDmaList::kMaterials + 1];
cMatrix RenderRegionManager::ProjectionMatrix[kMaxRegions];
eProjectionType RenderRegionManager::ProjectionMatrixType[kMaxRegions];
// Tiles are stored row by row at ty * across + tx; four slots hold the largest grid, 2 by 2.
cMatrix RenderRegionManager::TiledProjectionMatrix[kMaxRegions][4];
cMatrix RenderRegionManager::Screen2DMatrix[kMaxRegions];
cMatrix RenderRegionManager::TiledScreen2DMatrix[kMaxRegions][4];
u64* RenderRegionManager::Screen2DMatrixRefs[kMaxRegions];
cMatrix RenderRegionManager::CopyColourMatrix;
float RenderRegionManager::Copy_YScale = 1.0f;
cMatrix RenderRegionManager::ScreenCull[kMaxRegions];
cMatrix RenderRegionManager::ScreenTileCull[kMaxRegions][4];

S_RECT SimpleRectangleManager::FreeRectangleList[kMaxRectangles];
int SimpleRectangleManager::NumFreeRectangles = 0;
S_RECT SimpleRectangleManager::UsedRectangleList[kMaxRectangles];
int SimpleRectangleManager::NumUsedRectangles = 0;
S_RECT SimpleRectangleManager::HostShelf{};
S_RECT SimpleRectangleManager::HostUsed{};

// Head of a doubly linked list; new entries go in at the front.
sRenderSurfaceEntry* RenderSurfaceManager::pSurfaceInfoList = nullptr;
sRenderSurfaceEntry* RenderSurfaceManager::pLastSurfaceUsed = nullptr;

namespace {

constexpr u32 kSubRegion = 0x1;
constexpr u32 kNoZBuffer = 0x10;
constexpr u32 kVirtualSizeGiven = 0x20;
constexpr u32 kFormat1 = 0x40;
constexpr u32 kTwoTiles = 0x400;
constexpr u32 kFourTiles = 0x800;
constexpr u32 kOverlay = 0x1000;
// Marks a colour or depth format as absent, so that AddEntry allocates no buffer for it.
constexpr u32 kNoFormat = 0xFFFFFFFFu;

// Element [r][c] of a matrix in the GPU's layout: row r of the cMatrix, component c.
float& At(cMatrix& m, u32 r, u32 c) {
    cVector& row = r == 0 ? m.xa : r == 1 ? m.ya : r == 2 ? m.za : m.wa;
    return c == 0 ? row.x : c == 1 ? row.y : c == 2 ? row.z : row.w;
}

cMatrix Zero() {
    cMatrix m;
    m.BuildZero();
    return m;
}

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

// Returns the exponent, not the power: 640 gives 10 (1024), 512 gives 9, and 1, 0 or a negative
// value gives 0. The 64-bit shift avoids signed overflow.
u8 PowerOfTwoAtLeast(s32 value) {
    u8 n = 0;
    while (n < 31 && (s64{1} << n) < value) ++n;
    return n;
}

// The range is tested before the shift, since shifting by a negative or too large handle is
// undefined. The reserved mask does not count here.
bool InUse(s32 handle) {
    return handle >= 0 && handle < static_cast<s32>(RenderRegionManager::kMaxRegions) &&
           (RenderRegionManager::RenderRegions_InUseMask & (1u << handle)) != 0;
}

// Tests the range alone, so setters built on it also accept a slot that is not in use; Create
// wipes the region's fields when it claims that slot.
bool Valid(s32 handle) { return handle >= 0 && handle < static_cast<s32>(RenderRegionManager::kMaxRegions); }

void* SceneAlloc(u32 size, const char* name, s32 alignment) {
    Zeph::Allocator::ITaggedAllocator* mem = Scene::ISceneMem;
    if (mem == nullptr) return nullptr;
    // Declared outside the condition because tags keeps a pointer to it: it has to live until
    // Alloc returns. With alignment 0 the tag is not linked in and the allocator's default
    // applies.
    const Zeph::TagValuePair align(Zeph::kTagAlignment, alignment);
    Zeph::TagValuePair tags(Zeph::kTagAllocationName, static_cast<const void*>(name));
    if (alignment != 0) tags.mNext = &align;
    return mem->Alloc(size, tags);
}

void SceneFree(void* block) {
    // Without scene memory the block is not released, so surfaces have to be deleted while
    // Scene::ISceneMem is still set.
    if (block != nullptr && Scene::ISceneMem != nullptr) Scene::ISceneMem->Free(block, 0);
}

// The two quads that resolve a tiled frame, in virtual units.
void BuildResolveQuads(RenderRegion& region) {
    // The copied picture is scaled in height and centred: a virtual height of 448 with Copy_YScale
    // 0.5 gives h = 224 and y0 = 112.
    const float h = static_cast<float>(region.VirtualHeight) * RenderRegionManager::Copy_YScale;
    const float y0 = (static_cast<float>(region.VirtualHeight) - h) / 2.0f;
    auto quad = [&](float x0, float x1) -> u32* {
        PRIM_VERTEX v[4] = {};
        // Corners run top left, bottom left, bottom right, top right; the texture coordinates
        // below follow the same order, with 0x1000 as 1.0 in 4.12 fixed point.
        const float xs[4] = {x0, x0, x1, x1};
        const float ys[4] = {y0, y0 + h, y0 + h, y0};
        const s16 us[4] = {0, 0, 0x1000, 0x1000};
        const s16 vs[4] = {0, 0x1000, 0x1000, 0};
        for (u32 i = 0; i < 4; ++i) {
            v[i].pos.xyz32[0] = xs[i];
            v[i].pos.xyz32[1] = ys[i];
            v[i].pos.xyz32[2] = -1.0f;
            v[i].colour.rgba32 = 0x808080FFu;
            v[i].Set_UV_16(us[i], vs[i], 0);
        }
        PRIMITIVE_BUILDER builder;
        // 0x1A is float position, 32-bit colour and 16-bit coordinates for set 0, matching the
        // fields filled above. The quad lives in frame memory, so it is rebuilt whenever the
        // region is created; if Begin is refused, End returns null and that is what the region
        // stores.
        builder.Begin(0x1A, 0, PBT_DYNAMIC);
        builder.AddQuad(v);
        return builder.End();
    };
    const float w = static_cast<float>(region.VirtualWidth);
    if ((region.m_dFlags & kTwoTiles) != 0) {
        // Two tiles lie side by side, so each quad covers half the width. With four tiles a single
        // quad spans the full width and the second pointer stays null.
        region.MSAAresolve_primitive[0] = quad(0.0f, w / 2.0f);
        region.MSAAresolve_primitive[1] = quad(w / 2.0f, w);
    } else {
        region.MSAAresolve_primitive[0] = quad(0.0f, w);
        region.MSAAresolve_primitive[1] = nullptr;
    }
}

}  // namespace

cMatrix OrthographicProjection(float width, float height, float depthScale, float left, float top, float) {
    const float l = left;
    const float r = left + width;
    const float t = top;
    // Bottom is top plus height, so y grows downwards. For 640 by 448 from the origin, x = 0 maps
    // to -1 and 640 to +1, while y = 0 maps to +1 and 448 to -1. Width and height must not be
    // zero, as both end up as divisors.
    const float b = top + height;
    const float n = -1.0f;
    const float f = 1.0f;
    // The bits give a float just above 2^-24, half the gap between 1.0 and the next float. In
    // single precision 1.0f + epsilon therefore rounds up to 1 + 2^-23, where exactly 2^-24 would
    // round back to 1.0.
    const u32 epsilonBits = 0x33800001u;
    float epsilon;
    std::memcpy(&epsilon, &epsilonBits, 4);
    cMatrix m = Zero();
    At(m, 0, 0) = 2.0f / (r - l);
    At(m, 0, 3) = -(r + l) / (r - l);
    At(m, 1, 1) = 2.0f / (t - b);
    At(m, 1, 3) = -(t + b) / (t - b);
    // f - n is 2, so a depthScale of -1 gives a factor of 0.5 and an offset just below -0.5: z
    // from -1 to 1 lands on about -1 to 0.
    At(m, 2, 2) = -depthScale / (f - n);
    At(m, 2, 3) = -(f + epsilon) / (f - n);
    At(m, 3, 3) = 1.0f;
    return m;
}

void RenderRegionManager::TileGrid(u32& across, u32& down) {
    // The grid follows the scene's anti-aliasing mode and not a region's tile flags, so it is the
    // same for all regions while that mode stands.
    switch (Scene::s_AntiAlias) {
        case ANTIALIAS_MSAA_2X:
            across = 2;
            down = 1;
            break;
        case ANTIALIAS_MSAA_4X:
            across = 2;
            down = 2;
            break;
        default:
            across = 1;
            down = 1;
            break;
    }
}

void RenderRegionManager::BeginFrame() {
    RenderRegions_In_Scene = 0;
    // Handles of regions that are not reserved end here; such regions have to be created again
    // each frame. Their old contents stay in the list until the slot is claimed.
    RenderRegions_InUseMask = 0;
    SimpleRectangleManager::Reset();
}

void RenderRegionManager::ResetAll() {
    std::memset(static_cast<void*>(RenderRegionList), 0, sizeof(RenderRegionList));
    std::memset(static_cast<void*>(PrimitiveList_list), 0, sizeof(PrimitiveList_list));
    std::memset(RenderRegionList_MaterialMask, 0, sizeof(RenderRegionList_MaterialMask));
    // Unlike BeginFrame this drops the reserved slots as well. Surface entries are not touched;
    // DestroySurfaceList releases those.
    RenderRegions_ReservedMask = 0;
    RenderRegions_InUseMask = 0;
    RenderRegions_In_Scene = 0;
    active_RenderRegion = INVALID_RENDERREGION_HANDLE;
    active_RenderRegion_mmask = 0;
    PrimitiveList = nullptr;
    SimpleRectangleManager::Reset();
}

s32 RenderRegionManager::Create(const char* aRegionName, s32 x, s32 y, s32 Width, s32 Height, u32 flags, s32 parent,
                                u32 PSM, u32 zPSM, s32 virtualwidth, s32 virtualheight) {
    // strlen leaves out the terminator, so a name of 64 characters is accepted and takes 65 bytes
    // in m_Name.
    if (Width == 0 || Height == 0 || aRegionName == nullptr || std::strlen(aRegionName) > 64) {
        return INVALID_RENDERREGION_HANDLE;
    }
    const s32 existing = GetRegionHandle(aRegionName);
    // A name already known returns its region unchanged: size, flags and formats passed this time
    // are ignored until the slot is freed.
    if (existing != INVALID_RENDERREGION_HANDLE) return existing;
    // A sub-region (or overlay) takes its place, surfaces and scale from a parent that must exist.
    const bool sub = (flags & (kSubRegion | kOverlay)) != 0;
    if (sub && !InUse(parent)) return INVALID_RENDERREGION_HANDLE;
    // Takes the lowest slot free in both masks. With masks 0b0101 and 0b0010 combined to 0b0111,
    // the new handle is 3.
    s32 handle = 0;
    while (handle < static_cast<s32>(kMaxRegions) &&
           ((RenderRegions_InUseMask | RenderRegions_ReservedMask) & (1u << handle)) != 0) {
        ++handle;
    }
    if (handle == static_cast<s32>(kMaxRegions)) {
        PlatformTrace("RenderRegionManager::AllocateRegionHandle - FATAL out of regions\n");
        OSPanic(__FILE__, __LINE__, "RenderRegionManager::AllocateRegionHandle - FATAL out of regions\n");
    }
    ++RenderRegions_In_Scene;
    RenderRegions_InUseMask |= 1u << handle;

    RenderRegion& region = RenderRegionList[handle];
    // Wipes what an earlier user of the slot left behind, so fields not set below, such as Qvalue,
    // start at zero.
    std::memset(static_cast<void*>(&region), 0, sizeof(region));
    std::memcpy(region.m_Name, aRegionName, std::strlen(aRegionName) + 1);
    region.x = x;
    region.y = y;
    region.Width = Width;
    region.Height = Height;
    region.p2w = PowerOfTwoAtLeast(Width);
    region.p2h = PowerOfTwoAtLeast(Height);
    region.m_dFlags = flags & 0xFFFFFu;
    region.fog_enable = false;
    region.fog_type = RR_FT_LINEAR;
    region.fog_near = 0.0f;
    region.fog_far = 100.0f;
    region.fog_colour = 0xFFFFFFFFu;
    if ((flags & kVirtualSizeGiven) != 0 && virtualwidth != 0 && virtualheight != 0) {
        region.VirtualWidth = virtualwidth;
        region.VirtualHeight = virtualheight;
        // The scale is real pixels per virtual unit: a Width of 640 with a virtual width of 320
        // gives 2.0.
        region.Virtual_xs = static_cast<float>(Width) / static_cast<float>(virtualwidth);
        region.Virtual_ys = static_cast<float>(Height) / static_cast<float>(virtualheight);
    } else if ((flags & kSubRegion) == 0 || RenderRegionList[parent].Virtual_xs == 0.0f ||
               RenderRegionList[parent].Virtual_ys == 0.0f) {
        // Without kSubRegion the short-circuit keeps parent from being used as an index. An
        // overlay lacking that flag ends up here too, at scale 1, as does a sub-region whose
        // parent has a zero scale, which would otherwise be a divisor.
        region.VirtualWidth = Width;
        region.VirtualHeight = Height;
        region.Virtual_xs = 1.0f;
        region.Virtual_ys = 1.0f;
    } else {
        const RenderRegion& parentRegion = RenderRegionList[parent];
        // A sub-region is measured in its parent's units: 200 pixels wide under a scale of 2.0
        // gives a virtual width of 100, with the fraction cut off.
        region.VirtualWidth = static_cast<s32>(static_cast<float>(Width) / parentRegion.Virtual_xs);
        region.VirtualHeight = static_cast<s32>(static_cast<float>(Height) / parentRegion.Virtual_ys);
        region.Virtual_xs = parentRegion.Virtual_xs;
        region.Virtual_ys = parentRegion.Virtual_ys;
    }
    region.m_Col = 0;
    region.RenderCopyTarget_rgba = 0x80808080u;
    // Both matrix calls read the virtual size, so they have to follow the block that sets it. The
    // projection starts out orthographic, centred and unscaled; a caller may replace it
    // afterwards.
    SetScreen2DMatrix(handle);
    SetOrthographicProjection(handle, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    SetZoom(handle, 1.0f);
    // Only entries up to the highest material in use are cleared, capped at the array's size so
    // that a larger count cannot write past it.
    const u32 materials = static_cast<u32>(EngineMaterialManager::MaterialList_HWM);
    std::memset(PrimitiveList_list[handle].curr, 0,
                sizeof(void*) * (materials < PrimitiveDmaList::kMaterials ? materials : PrimitiveDmaList::kMaterials));
    // Needs the name, flags, sizes and virtual size already in place: they form the surface's
    // lookup key and the shape of the resolve quads.
    region.SetupSurfaceData(PSM, zPSM, sub ? &RenderRegionList[parent] : nullptr);
    return handle;
}

void RenderRegion::SetupSurfaceData(u32 aPSM, u32 azPSM, const RenderRegion* aParent_Region) {
    memory_address = nullptr;
    if ((m_dFlags & (kSubRegion | kOverlay)) != 0 && aParent_Region != nullptr) {
        // The parent's position is already absolute, so nested regions add up: a child at 20 in a
        // parent at 100 ends up at 120.
        x += aParent_Region->x;
        y += aParent_Region->y;
        if ((m_dFlags & kFormat1) != 0) {
            // The child takes its parent's colour format with two exceptions: kFormat1 forces 1,
            // and formats 6 and 7 may stand in for each other.
            PSM = 1;
        } else if ((aPSM == 6 && aParent_Region->PSM == 7) || (aPSM == 7 && aParent_Region->PSM == 6)) {
            PSM = aPSM;
        } else {
            PSM = aParent_Region->PSM;
        }
        // The surface is shared, not owned, and no entry is looked up or marked as used here; the
        // parent's own creation does that. memory_address stays null for such regions.
        pSurfaceInfo = aParent_Region->pSurfaceInfo;
        pSurfaceInfoMSAA = aParent_Region->pSurfaceInfoMSAA;
        zPSM = aParent_Region->zPSM;
        parent_region = const_cast<RenderRegion*>(aParent_Region);
        return;
    }
    if (x != 0 || y != 0) {
        PlatformTrace("RenderRegionManager:: WARNING non ZERO X or Y is only allowed on a sub-region - your region probably won't work\n");
    }
    // A rectangle that is found replaces the position asked for, even a non-zero one. The returned
    // pointer leads into a shared list, so its coordinates are copied at once.
    if (const S_RECT* rect = SimpleRectangleManager::Alloc(Width, Height)) {
        x = rect->x;
        y = rect->y;
    } else if (x == 0 && y == 0) {
        // No room beside the screen: at the origin it would draw over the screen (and over every other
        // region placed there) before its picture is copied out. A place asked for is kept.
        if (const S_RECT* spare = SimpleRectangleManager::AllocHostRows(Width, Height)) {
            x = spare->x;
            y = spare->y;
        }
    }
    PSM = aPSM;
    zPSM = azPSM;
    parent_region = nullptr;
    // 0x30 and 0x31 become 6, 0 means no depth buffer, and other values pass through unchanged.
    const u32 depthFormat = azPSM == 0x30 || azPSM == 0x31 ? 6u : azPSM == 0 ? kNoFormat : azPSM;
    if ((m_dFlags & (kTwoTiles | kFourTiles)) != 0) {
        pSurfaceInfoMSAA = RenderSurfaceManager::AddEntry(m_Name, m_dFlags, static_cast<u32>(Width),
                                                          static_cast<u32>(Height), aPSM, depthFormat);
        BuildResolveQuads(*this);
    } else {
        pSurfaceInfoMSAA = nullptr;
        MSAAresolve_primitive[0] = MSAAresolve_primitive[1] = nullptr;
    }
    // For a tiled region the arguments equal those of the call above, so the lookup finds the
    // entry just made and both pointers share it. The result is used without a null test because
    // AddEntry panics when it cannot allocate an entry.
    pSurfaceInfo = RenderSurfaceManager::AddEntry(m_Name, m_dFlags, static_cast<u32>(Width), static_cast<u32>(Height),
                                                  aPSM, depthFormat);
    memory_address = pSurfaceInfo->m_pColourBufferMem;
    overlay_memory_address = pSurfaceInfo->m_pOverlayAddress;
    overlaysave_memory_address = pSurfaceInfo->m_pOverlaySaveAddress;
}

s32 RenderRegionManager::GetRegionHandle(const char* aRegionName) {
    if (aRegionName == nullptr) return INVALID_RENDERREGION_HANDLE;
    for (u32 i = 0; i < kMaxRegions; ++i) {
        // Names remain in freed slots, so the masks decide whether a match counts.
        if (((RenderRegions_InUseMask | RenderRegions_ReservedMask) & (1u << i)) != 0 &&
            std::strcmp(RenderRegionList[i].m_Name, aRegionName) == 0) {
            return static_cast<s32>(i);
        }
    }
    return INVALID_RENDERREGION_HANDLE;
}

bool RenderRegionManager::SetClearColour(s32 handle, u32 rgba) {
    if (!Valid(handle)) return false;
    RenderRegionList[handle].m_Col = rgba;
    return true;
}

bool RenderRegionManager::SetCopyRGBA(s32 handle, u32 rgba) {
    if (!Valid(handle)) return false;
    RenderRegionList[handle].RenderCopyTarget_rgba = rgba;
    return true;
}

bool RenderRegionManager::SetZoom(s32 handle, float zoom) {
    if (!Valid(handle)) return false;
    RenderRegionList[handle].zoom = zoom;
    return true;
}

void RenderRegionManager::SetActiveRenderRegion(s32 handle) {
    if (handle == INVALID_RENDERREGION_HANDLE) {
        // Only the handle is cleared; the mask, the Q value and PrimitiveList keep what the last
        // active region set.
        active_RenderRegion = INVALID_RENDERREGION_HANDLE;
        return;
    }
    if (!InUse(handle)) {
        PlatformTrace("RenderRegionManager::SetActiveRenderRegion - attempt to activate region that is not in use\n");
        OSPanic(__FILE__, __LINE__, "RenderRegionManager::SetActiveRenderRegion - attempt to activate region that is not in use\n");
    }
    active_RenderRegion = handle;
    active_RenderRegion_mmask = static_cast<u8>(1u << handle);
    // A snapshot: a later change to GlobalQBias or to the region's Qvalue shows up only when the
    // region is activated again.
    active_RenderRegion_Qvalue = EngineMaterialManager::GlobalQBias + RenderRegionList[handle].Qvalue;
    PrimitiveList = &PrimitiveList_list[handle];
}

void RenderRegionManager::SetCulling_Params(s32 handle, const cMatrix&, const cMatrix& cull, const cMatrix&,
                                            const cMatrix* tileCull) {
    if (!Valid(handle)) return;
    ScreenCull[handle] = cull;
    const u32 flags = RenderRegionList[handle].m_dFlags;
    // The count comes from the region's own flags, and tileCull must hold that many matrices. With
    // a null tileCull the earlier tile matrices stay as they are.
    const u32 tiles = (flags & kTwoTiles) != 0 ? 2 : (flags & kFourTiles) != 0 ? 4 : 0;
    for (u32 t = 0; t < tiles && tileCull != nullptr; ++t) ScreenTileCull[handle][t] = tileCull[t];
}

cMatrix RenderRegionManager::SetPerspectiveProjection(s32 handle, float fovYDegrees, float aspect, float, float,
                                                      float fNearPlane, float fFarPlane) {
    // Cotangent of half the vertical angle, the last factor turning degrees into radians. 90
    // degrees gives cs = 1, and an aspect of 4/3 then gives w = 0.75.
    const float cs = 1.0f / std::tan(fovYDegrees * 0.5f * 0.01745329238f);
    const float w = cs / aspect;
    const float h = cs;
    const float n = fNearPlane;
    const float f = fFarPlane;
    // For n = 1 and f = 101, Q is -0.01 and wz is -1.01. In the stored matrix a point at z = -1
    // gets depth (0.01 - 1.01) / 1 = -1 and one at z = -101 gets 0. The planes must differ, as
    // their distance is a divisor.
    const float Q = -n / (f - n);
    const float wz = -(f * n) / (f - n);
    cMatrix result = Identity();
    At(result, 0, 0) = w;
    At(result, 1, 1) = h;
    At(result, 2, 2) = Q;
    At(result, 2, 3) = 1.0f;
    At(result, 3, 2) = wz;
    At(result, 3, 3) = 0.0f;
    // An invalid handle still gets the computed matrix back, but nothing is stored.
    if (!Valid(handle)) return result;
    cMatrix& gpu = ProjectionMatrix[handle];
    gpu = result;
    // The stored matrix differs from the returned one: the depth offset sits in row 2 and row 3
    // takes -z as w, where the returned form has the two elements swapped across the diagonal and
    // +1 for the z term.
    At(gpu, 2, 3) = wz;
    At(gpu, 3, 2) = -1.0f;
    ProjectionMatrixType[handle] = PERSPECTIVE;
    u32 across;
    u32 down;
    TileGrid(across, down);
    // Size of the view window at distance 1. Dividing it into tiles gives each its own off-centre
    // frustum with the same depth terms as the whole view.
    const float W = 2.0f * aspect / cs;
    const float H = 2.0f / cs;
    const float dx = W / static_cast<float>(across);
    const float dy = H / static_cast<float>(down);
    for (u32 ty = 0; ty < down; ++ty) {
        for (u32 tx = 0; tx < across; ++tx) {
            const float l = dx * static_cast<float>(tx) - W / 2.0f;
            const float r = dx * static_cast<float>(tx + 1) - W / 2.0f;
            const float t = H / 2.0f - dy * static_cast<float>(ty);
            const float b = H / 2.0f - dy * static_cast<float>(ty + 1);
            cMatrix& tile = TiledProjectionMatrix[handle][ty * across + tx];
            tile = Identity();
            At(tile, 0, 0) = 2.0f / (r - l);
            // Shifts the tile's centre to the middle of its output. With W = 4 and two tiles
            // across, the left one runs from -2 to 0 and gets -1, the right one from 0 to 2 and
            // gets +1. A single tile gets 0, which matches the untiled matrix.
            At(tile, 0, 2) = (r + l) / (r - l);
            At(tile, 1, 1) = 2.0f / (t - b);
            At(tile, 1, 2) = (t + b) / (t - b);
            At(tile, 2, 2) = Q;
            At(tile, 2, 3) = wz;
            At(tile, 3, 2) = -1.0f;
            At(tile, 3, 3) = 0.0f;
        }
    }
    return result;
}

cMatrix RenderRegionManager::SetOrthographicProjection(s32 handle, float scaleX, float scaleY, float depthScale,
                                                       float offsetX, float offsetY, float) {
    if (!Valid(handle)) return Identity();
    const RenderRegion& region = RenderRegionList[handle];
    const float vw = static_cast<float>(region.VirtualWidth);
    const float vh = static_cast<float>(region.VirtualHeight);
    // The origin sits at the region's centre by default: a virtual width of 640 runs from -320 to
    // 320. Scaling moves only the right and bottom edges, so scaleX = 2 gives -320 to 960. The
    // tiled matrices are not written here.
    ProjectionMatrix[handle] =
        OrthographicProjection(scaleX * vw, scaleY * vh, depthScale, offsetX - vw / 2.0f, offsetY - vh / 2.0f, 0.0f);
    ProjectionMatrixType[handle] = ORTHOGRAPHIC;
    return ProjectionMatrix[handle];
}

void RenderRegionManager::SetScreen2DMatrix(s32 handle) {
    if (!Valid(handle)) return;
    const RenderRegion& region = RenderRegionList[handle];
    const float vw = static_cast<float>(region.VirtualWidth);
    const float vh = static_cast<float>(region.VirtualHeight);
    // Here the origin is the top left corner with y downwards, in virtual units, unlike the
    // centred default projection.
    Screen2DMatrix[handle] = OrthographicProjection(vw, vh, -1.0f, 0.0f, 0.0f, 0.0f);
    Screen2DMatrixRefs[handle] = Scene::Add_Matrix(Screen2DMatrix[handle]);
    u32 across;
    u32 down;
    TileGrid(across, down);
    const float dx = vw / static_cast<float>(across);
    const float dy = vh / static_cast<float>(down);
    for (u32 ty = 0; ty < down; ++ty) {
        for (u32 tx = 0; tx < across; ++tx) {
            // Each tile maps its own part of the screen to the full output. At 640 by 448 in a 2
            // by 2 grid, tile 1 covers x from 320 to 640 and y from 0 to 224.
            TiledScreen2DMatrix[handle][ty * across + tx] =
                OrthographicProjection(dx, dy, -1.0f, static_cast<float>(tx) * dx, static_cast<float>(ty) * dy, 0.0f);
        }
    }
}

void SimpleRectangleManager::Reset() {
    NumFreeRectangles = 1;
    FreeRectangleList[0] = S_RECT{0, 0, 640, 528};
    NumUsedRectangles = 0;
    // The shelves start below the rows the console's frame buffer has, so they cannot overlap
    // rectangles handed out by Alloc as long as those rows cover its area.
    HostShelf = S_RECT{0, static_cast<s16>(Platform::kEfbConsoleHeight), 0, 0};
    HostUsed = S_RECT{};
}

S_RECT* SimpleRectangleManager::AllocHostRows(int width, int height) {
    constexpr int kWidth = static_cast<int>(Platform::kEfbWidth);
    constexpr int kBottom = static_cast<int>(Platform::kEfbHeight);
    if (width <= 0 || height <= 0 || width > kWidth) return nullptr;
    // Shelves from the left: a region that does not fit the rest of the shelf starts the next one.
    if (HostShelf.x + width > kWidth) {
        // The next shelf begins below the tallest region of this one: heights of 100 and 150 on a
        // shelf at y = 600 put it at 750.
        HostShelf = S_RECT{0, static_cast<s16>(HostShelf.y + HostShelf.height), 0, 0};
    }
    if (HostShelf.y + height > kBottom) return nullptr;
    // One static result serves all calls, so the caller has to copy it before asking again.
    HostUsed = S_RECT{HostShelf.x, HostShelf.y, static_cast<s16>(width), static_cast<s16>(height)};
    HostShelf.x = static_cast<s16>(HostShelf.x + width);
    if (height > HostShelf.height) HostShelf.height = static_cast<s16>(height);
    return &HostUsed;
}

S_RECT* SimpleRectangleManager::Alloc(int width, int height) {
    int found = -1;
    // First fit: the earliest free rectangle large enough is taken, not the tightest.
    for (int i = 0; i < NumFreeRectangles; ++i) {
        if (width <= FreeRectangleList[i].width && height <= FreeRectangleList[i].height) {
            found = i;
            break;
        }
    }
    // The lists are sized for 8 regions a frame; a request that would overfill them gets no place.
    if (found < 0 || NumUsedRectangles == static_cast<int>(kMaxRectangles) ||
        NumFreeRectangles == static_cast<int>(kMaxRectangles)) {
        return nullptr;
    }
    S_RECT& f = FreeRectangleList[found];
    const auto w = static_cast<s16>(width);
    const auto h = static_cast<s16>(height);
    S_RECT& used = UsedRectangleList[NumUsedRectangles++];
    used = S_RECT{f.x, f.y, w, h};
    if (h == f.height) {
        // The full height is used, so what remains is a single piece to the right: 320 by 528 out
        // of the initial 640 by 528 leaves 320 by 528 at x = 320. An exact fit leaves a piece of
        // zero width in the list.
        f = S_RECT{static_cast<s16>(f.x + w), f.y, static_cast<s16>(f.width - w), f.height};
        MergeFreeRectangleList(found);
    } else if (w == f.width) {
        f = S_RECT{f.x, static_cast<s16>(f.y + h), f.width, static_cast<s16>(f.height - h)};
        MergeFreeRectangleList(found);
    } else {
        // Copied because f is overwritten before extra is worked out. The larger leftover stays
        // whole: 256 by 256 out of 640 by 528 leaves 528 * 384 = 202752 to the right against 640 *
        // 272 = 174080 below, so the right piece keeps the full height and extra is 256 by 272
        // under the used one.
        const S_RECT old = f;
        const int right = old.height * (old.width - w);
        const int below = old.width * (old.height - h);
        S_RECT extra;
        if (right > below) {
            f = S_RECT{static_cast<s16>(old.x + w), old.y, static_cast<s16>(old.width - w), old.height};
            extra = S_RECT{old.x, static_cast<s16>(old.y + h), w, static_cast<s16>(old.height - h)};
        } else {
            f = S_RECT{old.x, static_cast<s16>(old.y + h), old.width, static_cast<s16>(old.height - h)};
            extra = S_RECT{static_cast<s16>(old.x + w), old.y, static_cast<s16>(old.width - w), h};
        }
        FreeRectangleList[NumFreeRectangles++] = extra;
        MergeFreeRectangleList(found);
        MergeFreeRectangleList(NumFreeRectangles - 1);
    }
    return &used;
}

void SimpleRectangleManager::MergeFreeRectangleList(int index) {
    if (index < 0 || index >= NumFreeRectangles) return;
    for (int i = 0; i < NumFreeRectangles; ++i) {
        if (i == index) continue;
        S_RECT& f = FreeRectangleList[index];
        const S_RECT& r = FreeRectangleList[i];
        // Two pieces join only if they share a complete edge, so the result is again a rectangle:
        // 256 by 528 at x = 0 and 384 by 528 at x = 256 become 640 by 528.
        const bool row = r.y == f.y && r.height == f.height && (r.x + r.width == f.x || f.x + f.width == r.x);
        const bool column = r.x == f.x && r.width == f.width && (r.y + r.height == f.y || f.y + f.height == r.y);
        if (!row && !column) continue;
        if (row) {
            f.x = r.x < f.x ? r.x : f.x;
            f.width = static_cast<s16>(f.width + r.width);
        } else {
            f.y = r.y < f.y ? r.y : f.y;
            f.height = static_cast<s16>(f.height + r.height);
        }
        // The last entry fills the gap to keep the list dense. Indices may therefore refer to
        // other rectangles after a merge, and if index was the last entry, the joined piece now
        // sits at i. At most one merge is done per call.
        FreeRectangleList[i] = FreeRectangleList[NumFreeRectangles - 1];
        --NumFreeRectangles;
        return;
    }
}

sRenderSurfaceEntry* RenderSurfaceManager::AddEntry(const char* name, u32 dFlags, u32 dWidth, u32 dHeight,
                                                    u32 BackBufferFormat, u32 ZBufferFormat) {
    for (sRenderSurfaceEntry* e = pSurfaceInfoList; e != nullptr; e = e->pNext) {
        // Name, flags, size and both formats must all agree; a region that returns with another
        // size gets a new entry while the old one ages out.
        if (std::strcmp(e->m_Name, name) == 0 && e->m_dFlags == dFlags && e->m_dWidth == dWidth &&
            e->m_dHeight == dHeight && e->m_BackBufferFormat == BackBufferFormat && e->m_ZBufferFormat == ZBufferFormat) {
            e->m_UsedThisFrame = true;
            return e;
        }
    }
    auto* entry = static_cast<sRenderSurfaceEntry*>(SceneAlloc(sizeof(sRenderSurfaceEntry), "RenderSurfaceManager::AddEntry::sRenderSurfaceEntry", 0));
    if (entry == nullptr) {
        PlatformTrace("Error: Run out of scene mem for render surface entry allocation\n");
        OSPanic(__FILE__, __LINE__, "Error: Run out of scene mem for render surface entry allocation\n");
    }
    // Null pointers are the starting state, so a buffer that is not wanted or fails to allocate
    // reads as null and DeleteEntry can hand it to SceneFree.
    std::memset(static_cast<void*>(entry), 0, sizeof(*entry));
    std::strncpy(entry->m_Name, name, 64);
    entry->m_UsedThisFrame = true;
    entry->m_dFlags = dFlags;
    entry->m_dWidth = dWidth;
    entry->m_dHeight = dHeight;
    entry->m_BackBufferFormat = BackBufferFormat;
    entry->m_ZBufferFormat = ZBufferFormat;
    entry->pNext = pSurfaceInfoList;
    if (pSurfaceInfoList != nullptr) pSurfaceInfoList->pPrev = entry;
    pSurfaceInfoList = entry;

    const bool tiled = (dFlags & (kTwoTiles | kFourTiles)) != 0;
    // Always sized as RGBA8, four bytes a pixel, whatever the requested formats: 640 by 528 takes
    // 1351680 bytes. Colour and depth buffers share this size.
    const u32 size = GXGetTexBufferSize(static_cast<u16>(dWidth), static_cast<u16>(dHeight), GX_TF_RGBA8, FALSE, 0);
    auto misaligned = [](const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 31u) != 0; };
    if (BackBufferFormat != kNoFormat) {
        if (tiled) {
            entry->m_pColourBufferMem = static_cast<u8*>(SceneAlloc(size, "RenderSurfaceManager::AddEntry::m_pColourBufferMem", 32));
            if (entry->m_pColourBufferMem == nullptr) PlatformTrace("WARNING - failed to allocate memory for pEntry->m_pColourBufferMem\n");
        }
        if ((dFlags & kOverlay) != 0) {
            // These two buffers belong to the scene and are only borrowed, which is why
            // DeleteEntry does not free them.
            entry->m_pOverlayAddress = Scene::TextureCopyBuffer;
            entry->m_pOverlaySaveAddress = Scene::ZTextureCopyBuffer;
            if (entry->m_pOverlayAddress == nullptr) {
                PlatformTrace("WARNING - failed to allocate memory for pEntry->m_pOverlayAddress\n");
            } else if (misaligned(entry->m_pOverlayAddress)) {
                PlatformTrace("WARNING - pEntry->m_pOverlayAddress is not 32byte aligned - %p\n", static_cast<void*>(entry->m_pOverlayAddress));
            }
            if (entry->m_pOverlaySaveAddress == nullptr) {
                PlatformTrace("WARNING - failed to allocate memory for pEntry->m_pOverlaySaveAddress\n");
            } else if (misaligned(entry->m_pOverlaySaveAddress)) {
                PlatformTrace("WARNING - pEntry->m_pOverlaySaveAddress is not 32byte aligned - %p\n", static_cast<void*>(entry->m_pOverlaySaveAddress));
            }
        }
    }
    if (ZBufferFormat != kNoFormat) {
        // Tiling overrides the flags that otherwise rule out a depth buffer. Only the tiled case
        // asks for 32-byte alignment, so the check further down can report an untiled buffer.
        const bool wanted = (dFlags & (kSubRegion | kNoZBuffer | kFormat1)) == 0 || tiled;
        if (wanted) {
            entry->m_pZBufferMem = static_cast<u8*>(SceneAlloc(size, "RenderSurfaceManager::AddEntry::m_pZBufferMem", tiled ? 32 : 0));
            if (entry->m_pZBufferMem == nullptr) {
                PlatformTrace("WARNING - failed to allocate memory for pEntry->m_pZBufferMem\n");
            } else if (misaligned(entry->m_pZBufferMem)) {
                PlatformTrace("WARNING - pEntry->m_pZBufferMem is not 32byte aligned - %p\n", static_cast<void*>(entry->m_pZBufferMem));
            }
        }
    }
    return entry;
}

void RenderSurfaceManager::DeleteEntry(sRenderSurfaceEntry* entry) {
    if (entry == nullptr) return;
    PlatformTrace("RenderSurfaceManager::DeleteEntry - freeing surface %s\n", entry->m_Name);
    // The neighbours and the head are relinked before anything is freed, because their new values
    // are read from the entry.
    if (entry->pPrev != nullptr) entry->pPrev->pNext = entry->pNext;
    if (entry->pNext != nullptr) entry->pNext->pPrev = entry->pPrev;
    if (pSurfaceInfoList == entry) pSurfaceInfoList = entry->pNext;
    // Cleared so that it does not point at freed memory. Regions that still hold this entry are
    // not updated, so none may use it after this.
    if (pLastSurfaceUsed == entry) pLastSurfaceUsed = nullptr;
    SceneFree(entry->m_pColourBufferMem);
    SceneFree(entry->m_pZBufferMem);
    SceneFree(entry);
}

void RenderSurfaceManager::DestroySurfaceList() {
    while (pSurfaceInfoList != nullptr) DeleteEntry(pSurfaceInfoList);
    // The loop ends because DeleteEntry moves the head on each time it removes the first entry.
    pSurfaceInfoList = nullptr;
}

void RenderSurfaceManager::AgeEntries() {
    for (sRenderSurfaceEntry* e = pSurfaceInfoList; e != nullptr; e = e->pNext) {
        // Meant for one call per frame boundary: a surface used in one frame keeps m_UsedLastFrame
        // through the next, and only a second call without use in between clears both flags.
        e->m_UsedLastFrame = e->m_UsedThisFrame;
        e->m_UsedThisFrame = false;
    }
}

void RenderSurfaceManager::ReleaseUnused() {
    sRenderSurfaceEntry* e = pSurfaceInfoList;
    while (e != nullptr) {
        // Read before the entry may be freed, since its pNext is gone afterwards.
        sRenderSurfaceEntry* next = e->pNext;
        if (!e->m_UsedThisFrame && !e->m_UsedLastFrame) DeleteEntry(e);
        e = next;
    }
}
