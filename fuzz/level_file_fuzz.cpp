// Visibility levels of any shape: Load on a block in console memory that ends where poisoned memory
// begins, then, on what loads, every query with points taken from the input and one portal walk from
// every cell (both rectangle methods, teleportals on) and the render update.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Common/PlatformTraceCapture.h"
#include "Common/PlatformTrace.h"
#include "Visibility/Visibility.h"
#include "cRenderFrameWork.h"
#include "platform/console_memory.h"
#include "platform/sanitizer.h"

namespace {

// The largest input taken as well, since a longer one would put the block's start below the arena.
constexpr std::size_t kArena = 0x10000;
// Bytes allocated past the arena, so an overrun meets poison even when the input ends exactly at
// the arena's end.
constexpr std::size_t kGuard = 64;

void Quiet(void*, const char*) {}

// Takes four input bytes as a float, wrapping the offset so the read always fits: with 10 bytes,
// offset 13 becomes 13 % 7 = 6 and bytes 6 to 9 are read. Any bit pattern can come out, NaN and
// infinity included.
float FloatAt(const std::uint8_t* data, std::size_t size, std::size_t at) {
    if (size < 4) return 0.0f;
    std::uint32_t bits = 0;
    std::memcpy(&bits, data + (at % (size - 3)), 4);
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    static std::uint8_t* const arena = static_cast<std::uint8_t*>(OSAllocFromMEM2ArenaLo(kArena + kGuard, 32));
    if (size > kArena) return 0;
    // The block ends at the arena's end; what follows is poisoned.
    std::uint8_t* const top = arena + kArena;
    // Rounding the start down to a multiple of four can leave up to three bytes between the
    // input's end and the arena's end. Ten bytes start at top - 12 and end at top - 2, so the
    // poison below begins at the input's end, not at top.
    std::uint8_t* const block = reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(top - size) & ~std::uintptr_t{3});
    // The block's place changes with the size, so the whole range is opened before the copy.
    Platform::UnpoisonMemory(arena, kArena + kGuard);
    std::memcpy(block, data, size);
    Platform::PoisonMemory(block + size, static_cast<std::size_t>(top + kGuard - (block + size)));

    Visibility::VisibilityModule& module = Visibility::VisibilityModule::msSingleton;
    if (Visibility::Level::Load(Platform::ToConsoleAddress(block), static_cast<u32>(size))) {
        // The loaded level is the block itself, read in place, so its pointers hold only until the
        // next input is copied in.
        Visibility::Level* level = reinterpret_cast<Visibility::Level*>(block);
        module.mLevel = level;
        const cVector point(FloatAt(data, size, 1), FloatAt(data, size, 5), FloatAt(data, size, 9), FloatAt(data, size, 13));
        Visibility::CellMask all;
        // Sets all 128 bits, so the mask also names cells beyond the level's count.
        all.v[0] = all.v[1] = ~std::uint64_t{0};
        (void)module.CellFromPoint(point);
        (void)module.CellFromPoint(point, static_cast<u32>(size % 130));
        (void)module.CellFromCellMaskContainingPoint(all, point);
        (void)module.CellMaskFromPoint(all, point);
        (void)module.CellMaskFromSphere(point);
        Visibility::CellMask boxCells;
        cMatrix box(cVector(1, 0, 0), cVector(0, 1, 0), cVector(0, 0, 1), point);
        module.CellMaskFromOBBox(box, cVector(1, 2, 3), all, boxCells);
        module.CellMaskFromOBBox(box, cVector(1, 2, 3), Visibility::CellMask(), boxCells);
        (void)module.ZoneFromPointAfterZone(point, Visibility::kNoZone);
        for (u32 z = 0; z < level->GetNumZones(); ++z) {
            Visibility::Zone* zone = level->GetZone(z);
            (void)module.FindZone(zone->mName.Get());
            (void)module.FindCellInZone(zone, point);
            (void)module.ToCellMask(zone);
            (void)module.DynamicCastToZone(zone);
            // Pairs each zone with the next, the last with the first; a lone zone is paired with
            // itself.
            Visibility::ZoneLoadOrderIterator order = zone->GetZoneLoadOrder(level->GetZone((z + 1) % level->GetNumZones()));
            // The walk is the test: the body is empty, and a load order that never ended would
            // hang here.
            for (Visibility::Zone* next = order.GetFirst(); next != nullptr; next = order.GetNext()) {
            }
        }
        sRenderView view;
        view.mRegionHandle = RenderRegionManager::INVALID_RENDERREGION_HANDLE;
        view.mViewType = RENDERVIEW_FULL;
        view.mCam.mPos = cVector(point.x, point.y, point.z, 1.0f);
        view.mCam.Update();
        cRenderFrameWork::ViewInit(view, PERSPECTIVE);
        // The size's parity picks the rectangle method, so inputs one byte apart in length take
        // different ones.
        Visibility::gCullClipSpace = (size & 1) == 0;
        // Each cell serves as the walk's start, whether or not the view's position lies in it.
        for (u32 cell = 0; cell < level->GetNumCells(); ++cell) {
            Visibility::CVisibilityCull::ComputeVisibleCellMask(level, view, cell);
            (void)Visibility::CVisibilityCull::GetTeleportalInvTransform(cell);
        }
        sRenderScene scene;
        scene.mViewCount = 1;
        scene.mViews[0] = view;
        module.RenderUpdate(scene, cTime(0));
        // A second load of the same block is refused.
        (void)Visibility::Level::Load(Platform::ToConsoleAddress(block), static_cast<u32>(size));
        // The arena is reused, so no global may keep pointing at this level once the input is
        // done.
        module.mLevel = nullptr;
        Visibility::CVisibilityCull::mLevel = nullptr;
        Visibility::Zone::mZoneArrayStart = nullptr;
        Visibility::Zone::mZoneArrayCount = 0;
    }
    Platform::UnpoisonMemory(arena, kArena + kGuard);
    return 0;
}
