/*
 * Over-allocates through the movie library's hook, rounds the address up inside the raw block and
 * stores the raw address just below the result. Free reads that link back to find what to release,
 * so it may only be given blocks that came from Alloc.
 */
#include "framework/core/tarngraph/ShapeAlignedAllocator.h"

#include <cstdint>
#include <cstring>

#include "Allocator/TagValuePair.h"
#include "Common/PlatformTrace.h"
#include "av/VidraSystem.h"
#include "platform/console_memory.h"

namespace Morwel::Framework {

namespace {

constexpr u32 kLinkBytes = 4;  // the raw block's console address, just below the answer

}  // namespace

constinit ShapeAlignedAllocator SAA;
constinit ShapeAlignedAllocator* ShapeAlignedAllocator::s_pInstance = &SAA;

void* ShapeAlignedAllocator::Alloc(u32 size, const Zeph::TagValuePair& tags) {
    u32 alignment = kDefaultAlignment;
    u32 offset = 0;
    if (const Zeph::TagValuePair* tag = Zeph::FindTag(tags, Zeph::kTagAlignment)) {
        alignment = tag->GetUInt();
    }
    if (const Zeph::TagValuePair* tag = Zeph::FindTag(tags, Zeph::kTagAlignmentOffset)) {
        offset = tag->GetUInt();
    }
    // Summed in 64 bits so that large requests cannot wrap; the limit is there because the hook
    // takes its size as an int.
    const u64 rawSize = u64{size} + alignment + offset + kLinkBytes;
    if (rawSize > 0x7FFFFFFFu) {
        PlatformTrace("ShapeAlignedAllocator::Alloc - WARNING request of %u bytes too large", size);
        return nullptr;
    }
    if (Vidra::vidra_sys.AllocMemFunc == nullptr) {
        PlatformTrace("ShapeAlignedAllocator::Alloc - WARNING no movie allocation hook");
        return nullptr;
    }
    void* raw = Vidra::vidra_sys.AllocMemFunc("Vidra::ShapeAlignedAllocator", static_cast<int>(rawSize), 0, 0,
                                              Vidra::vidra_sys.m_DefaultMemDir);
    if (raw == nullptr) {
        return nullptr;
    }
    // The link is only four bytes wide, so the raw block must have a console address; otherwise it
    // goes straight back to the hook.
    if (!Platform::IsConsoleMemory(raw, static_cast<std::size_t>(rawSize))) {
        PlatformTrace("ShapeAlignedAllocator::Alloc - WARNING the hook's block lies outside console memory");
        if (Vidra::vidra_sys.FreeMemFunc != nullptr) {
            Vidra::vidra_sys.FreeMemFunc(raw);
        }
        return nullptr;
    }
    const auto r = reinterpret_cast<std::uintptr_t>(raw);
    std::uintptr_t answer = r + kLinkBytes;
    if (alignment != 0 || offset != 0) {
        const std::uintptr_t step = alignment != 0 ? alignment : 1;
        // With raw address 0x1010, alignment 128 and offset 16, the sum 0x10A3 rounds down to
        // 0x1080 and the answer is 0x1070. The link then sits at 0x106C, still inside the raw
        // block.
        answer = (r + offset + kLinkBytes + step - 1) / step * step - offset;
    }
    auto* block = reinterpret_cast<u8*>(answer);
    const u32 link = Platform::ToConsoleAddress(raw);
    // Copied bytewise because a small alignment or an odd offset can leave the link off a
    // four-byte boundary.
    std::memcpy(block - kLinkBytes, &link, sizeof link);
    return block;
}

void ShapeAlignedAllocator::Free(void* block, u32) {
    if (block == nullptr) {
        return;
    }
    u32 link = 0;
    std::memcpy(&link, static_cast<u8*>(block) - kLinkBytes, sizeof link);
    if (Vidra::vidra_sys.FreeMemFunc != nullptr) {
        Vidra::vidra_sys.FreeMemFunc(Platform::FromConsoleAddress(link));
    }
}

}  // namespace Morwel::Framework
