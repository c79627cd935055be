/*
 * Forwards the pad layer's memory requests to the global allocator and its disc-error question to
 * the error handler; freeing null does nothing.
 */
#include "Revolution/PadServices.h"

#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "tarncore/ErrorHandler.h"

namespace PadServices {

void* Alloc(u32 size, const char* tag) { return Morwel::GlobalAllocator::GetSingleton()->Alloc(size, tag, 0); }

void Free(void* block) {
    if (block != nullptr) {
        Morwel::GlobalAllocator::GetSingleton()->Free(block, 0);
    }
}

bool DiscErrorInProgress() { return SAS_geterrorhandler()->m_inError; }

}  // namespace PadServices
