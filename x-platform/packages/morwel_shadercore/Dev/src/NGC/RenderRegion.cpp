#include "NGC/RenderRegion.h"

#include <cstring>

#include "platform/os_report.h"

RenderRegion RenderRegionManager::RenderRegionList[kMaxRegions];
u32 RenderRegionManager::RenderRegions_InUseMask = 0;
s8 RenderRegionManager::RenderRegions_In_Scene = 0;
s32 RenderRegionManager::active_RenderRegion = INVALID_RENDERREGION_HANDLE;

s32 RenderRegionManager::Create(const char* aRegionName, s32 x, s32 y, s32 Width, s32 Height, u32 flags, s32 parent,
                                u32 PSM, u32 zPSM, s32 virtualwidth, s32 virtualheight) {
    if (Width == 0 || Height == 0 || aRegionName == nullptr || std::strlen(aRegionName) > 64) {
        return INVALID_RENDERREGION_HANDLE;
    }
    const s32 existing = GetRegionHandle(aRegionName);
    if (existing != INVALID_RENDERREGION_HANDLE) {
        return existing;
    }
    s32 handle = 0;
    while (handle < static_cast<s32>(kMaxRegions) && (RenderRegions_InUseMask & (1u << handle)) != 0) {
        ++handle;
    }
    if (handle == static_cast<s32>(kMaxRegions)) {
        OSPanic(__FILE__, __LINE__, "RenderRegionManager::AllocateRegionHandle - FATAL out of regions\n");
    }
    ++RenderRegions_In_Scene;
    RenderRegions_InUseMask |= 1u << handle;

    RenderRegion& region = RenderRegionList[handle];
    std::memset(&region, 0, sizeof(region));
    std::memcpy(region.m_Name, aRegionName, std::strlen(aRegionName) + 1);
    region.x = x;
    region.y = y;
    region.Width = Width;
    region.Height = Height;
    region.m_dFlags = flags & 0xFFFFFu;
    const bool subRegion = (flags & 0x1u) != 0 && parent >= 0 && parent < static_cast<s32>(kMaxRegions);
    if ((flags & 0x20u) != 0 && virtualwidth != 0 && virtualheight != 0) {
        region.VirtualWidth = virtualwidth;
        region.VirtualHeight = virtualheight;
        region.Virtual_xs = static_cast<float>(Width) / static_cast<float>(virtualwidth);
        region.Virtual_ys = static_cast<float>(Height) / static_cast<float>(virtualheight);
    } else if (!subRegion || RenderRegionList[parent].Virtual_xs == 0.0f || RenderRegionList[parent].Virtual_ys == 0.0f) {
        region.VirtualWidth = Width;
        region.VirtualHeight = Height;
        region.Virtual_xs = 1.0f;
        region.Virtual_ys = 1.0f;
    } else {
        const RenderRegion& parentRegion = RenderRegionList[parent];
        region.VirtualWidth = static_cast<s32>(static_cast<float>(Width) / parentRegion.Virtual_xs);
        region.VirtualHeight = static_cast<s32>(static_cast<float>(Height) / parentRegion.Virtual_ys);
        region.Virtual_xs = parentRegion.Virtual_xs;
        region.Virtual_ys = parentRegion.Virtual_ys;
    }
    region.m_Col = 0;
    region.RenderCopyTarget_rgba = 0x80808080u;
    region.PSM = PSM;
    region.zPSM = zPSM;
    region.parent_region = subRegion ? &RenderRegionList[parent] : nullptr;
    return handle;
}

s32 RenderRegionManager::GetRegionHandle(const char* aRegionName) {
    for (u32 i = 0; i < kMaxRegions; ++i) {
        if ((RenderRegions_InUseMask & (1u << i)) != 0 && std::strcmp(RenderRegionList[i].m_Name, aRegionName) == 0) {
            return static_cast<s32>(i);
        }
    }
    return INVALID_RENDERREGION_HANDLE;
}

bool RenderRegionManager::SetClearColour(s32 handle, u32 rgba) {
    if (handle < 0 || handle >= static_cast<s32>(kMaxRegions)) {
        return false;
    }
    RenderRegionList[handle].m_Col = rgba;
    return true;
}

bool RenderRegionManager::SetCopyRGBA(s32 handle, u32 rgba) {
    if (handle < 0 || handle >= static_cast<s32>(kMaxRegions)) {
        return false;
    }
    RenderRegionList[handle].RenderCopyTarget_rgba = rgba;
    return true;
}

void RenderRegionManager::SetActiveRenderRegion(s32 handle) {
    if (handle == INVALID_RENDERREGION_HANDLE) {
        active_RenderRegion = INVALID_RENDERREGION_HANDLE;
        return;
    }
    if (handle < 0 || handle >= static_cast<s32>(kMaxRegions) || (RenderRegions_InUseMask & (1u << handle)) == 0) {
        OSPanic(__FILE__, __LINE__, "RenderRegionManager::SetActiveRenderRegion - attempt to activate region that is not in use\n");
    }
    active_RenderRegion = handle;
}

// No render surface is allocated until the regions get their memory surfaces, so the list is empty.
void RenderSurfaceManager::DestroySurfaceList() {}
