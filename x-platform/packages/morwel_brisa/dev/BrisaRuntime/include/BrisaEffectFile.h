#pragma once
// Effect files ("BEF", "BEB"): one block of big-endian records reached from the head record at byte 0
// through 32-bit offsets, each counted from the record that holds it (two exceptions: the links between
// a post-processing descriptor's behaviours count from the descriptor, and the light descriptor's
// embedded behaviour counts from its own place at byte 48).
// The block is decoded, not relocated in place: after the version check one bounded walk checks every
// offset, string, record and count against the block and builds native records in one allocation. A
// damaged block is refused (null, one diagnostic line) and never written. Names point into the block,
// which must outlive the definition.
#include "BrisaRecords.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}

namespace BrisaEffectFile {

// Deepest particle descriptor tree a block may hold (children of children).
constexpr u32 kMaxDescriptorDepth = 32;

// The definition of a block of size bytes, its records from allocator; null for a wrong version or a
// damaged block. Post-processing and geometry descriptors get their plugin by name from the plugin
// managers: without one (no name, or an unknown one) their behaviours are not decoded.
cBrisaEffectDefinition* Decode(const void* block, u32 size, Zeph::Allocator::ITaggedAllocator* allocator);
// Builds what the records derive (particle descriptor trees, materials of geometry descriptors).
void Build(cBrisaEffectDefinition* definition);
void UnBuild(cBrisaEffectDefinition* definition);
// Gives the records back to the allocator they came from. Null is ignored.
void Free(cBrisaEffectDefinition* definition, Zeph::Allocator::ITaggedAllocator* allocator);

}  // namespace BrisaEffectFile
