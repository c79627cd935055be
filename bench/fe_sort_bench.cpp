// The UI render pass's depth sort against std::stable_sort on the same 512 keys: the bit patterns of
// positive float depths as a package gives them (screen layers at a few shared depths, the rest spread
// over the view's depth range). Each run loads the same unsorted keys and sorts them. After every sample
// both results must be the stable ascending order of the keys.
#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

#include "FEngModule/FEng/FEObjectSorter.h"
#include "bench_times.h"

namespace {

constexpr u32 kObjects = 512;

std::vector<SFERadixKey> Keys() {
    std::mt19937 random(2026);
    std::vector<SFERadixKey> keys;
    for (u32 i = 0; i < kObjects; ++i) {
        // Object identities only: the sort never reads them.
        auto* object = reinterpret_cast<FEObject*>(static_cast<std::uintptr_t>(0x1000 + i * 16));
        const float depth = random() % 2 == 0 ? 623.5f + static_cast<float>(random() % 4)
                                              : 400.0f + static_cast<float>(random() % 100000) * 0.01f;
        keys.push_back(SFERadixKey{object, std::bit_cast<u32>(depth)});
    }
    return keys;
}

bool Less(const SFERadixKey& a, const SFERadixKey& b) { return a.ulKey < b.ulKey; }

std::string CheckSorted(const SFERadixKey* sorted, const std::vector<SFERadixKey>& expected) {
    for (u32 i = 0; i < kObjects; ++i) {
        if (sorted[i].pobObject != expected[i].pobObject || sorted[i].ulKey != expected[i].ulKey) {
            return "entry " + std::to_string(i) + " out of order";
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    const std::vector<SFERadixKey> keys = Keys();
    std::vector<SFERadixKey> expected = keys;
    std::stable_sort(expected.begin(), expected.end(), Less);

    static FEObjectSorter<kObjects> sorter;
    const Bench::Side ours{"SortObjects",
                           [&] {
                               std::copy(keys.begin(), keys.end(), sorter.mastFinalList);
                               sorter.mulNumObjects = kObjects;
                               sorter.SortObjects();
                               Bench::KeepAlive(sorter.mastFinalList);
                           },
                           [] {}, [&](std::uint64_t) { return CheckSorted(sorter.mastFinalList, expected); }};
    std::vector<SFERadixKey> theirsList(kObjects);
    const Bench::Side theirs{"std::stable_sort",
                             [&] {
                                 std::copy(keys.begin(), keys.end(), theirsList.begin());
                                 std::stable_sort(theirsList.begin(), theirsList.end(), Less);
                                 Bench::KeepAlive(theirsList.data());
                             },
                             [] {}, [&](std::uint64_t) { return CheckSorted(theirsList.data(), expected); }};
    return Bench::Compare("UI depth sort, 512 keys", ours, theirs, Bench::Ratio::kOurTime, options).ok ? 0 : 1;
}
