#pragma once
// What the entity kinds' registrations share: plugin tables written as runs of plugin members (one
// member, or an array of them), ended by the end row.
//  - A kind's table lists its members in member order; the runs of one plugin kind are consecutive,
//    so GetpPluginIndexed(entity, kind, n) is the n-th member of that kind.
//  - Tweak values are native values of the field's type (a word, a float); a text is the text itself.
#include <array>
#include <cstddef>
#include <initializer_list>

#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

struct HybridSlotRun {
    u32 mOffset;      // of the first member in the entity object
    u32 mKind;        // the plugin kind
    u32 mCount = 1;   // members in the run
    u32 mStride = 0;  // bytes between them
};

// Not constexpr: a table whose runs do not hold N members fails to compile.
void HybridPluginTableSizeMismatch();

template <u32 N>
constexpr std::array<HybridPluginOffset, N + 1> HybridPluginTable(std::initializer_list<HybridSlotRun> runs) {
    std::array<HybridPluginOffset, N + 1> table{};
    u32 at = 0;
    for (const HybridSlotRun& run : runs) {
        for (u32 i = 0; i < run.mCount; ++i) {
            if (at == N) {
                HybridPluginTableSizeMismatch();
            }
            table[at++] = HybridPluginEntry(run.mOffset + i * run.mStride, run.mKind);
        }
    }
    if (at != N) {
        HybridPluginTableSizeMismatch();
    }
    table[N] = kHybridPluginTableEnd;
    return table;
}
