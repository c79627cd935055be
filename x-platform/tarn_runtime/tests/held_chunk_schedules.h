#pragma once
// Random schedules of memory sources through a small ring, for both chunk-stream variants: the
// consumer holds several chunks across wraps and gives them back out of order, and every chunk is
// checked byte for byte when it is given back, so data overwritten while held shows up.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/types.h"
#include "testing/chunk_stream_writer.h"

namespace TarnTest {

struct HeldChunk {
    const u8* data = nullptr;  // the chunk's header
    u32 size = 0;              // as the stream reports it, header included
    void* token = nullptr;     // what the stream wants back
};

class ChunkConsumer {
public:
    virtual ~ChunkConsumer() = default;
    virtual bool Queue(const std::string& source) = 0;
    virtual bool Take(HeldChunk& chunk) = 0;
    virtual void Give(const HeldChunk& chunk) = 0;
    virtual bool Idle() = 0;
};

constexpr u32 kScheduleEnd = 0x00444E45;

// Runs the schedule of `seed` on a consumer made for a ring of the given size; empty when every
// chunk came out whole and in order, otherwise what went wrong.
inline std::string RunHeldChunkSchedule(u32 seed,
                                        const std::function<std::unique_ptr<ChunkConsumer>(int ring)>& make) {
    std::mt19937 rng(seed);
    auto pick = [&](u32 lo, u32 hi) { return lo + static_cast<u32>(rng() % (hi - lo + 1)); };
    const int ring = static_cast<int>(pick(6144, 10240));
    std::unique_ptr<ChunkConsumer> c = make(ring);

    // Payloads are slices of one random pool, so building thousands of schedules stays cheap.
    static const std::string pool = [] {
        std::mt19937 bytes(7);
        std::string p(1 << 16, '\0');
        for (char& c : p) {
            c = static_cast<char>(bytes());
        }
        return p;
    }();
    struct Expected {
        u32 id;
        u32 size;
        const char* payload;
    };
    auto header = [](std::string& out, u32 id, u32 size) {
        const char bytes[8] = {static_cast<char>(id), static_cast<char>(id >> 8), static_cast<char>(id >> 16),
                               static_cast<char>(id >> 24), static_cast<char>(size), static_cast<char>(size >> 8),
                               static_cast<char>(size >> 16), static_cast<char>(size >> 24)};
        out.append(bytes, 8);
    };
    std::vector<std::string> sources;
    std::vector<Expected> expected;
    const u32 sourceCount = pick(2, 6);
    for (u32 s = 0; s < sourceCount; ++s) {
        std::string w;
        for (u32 n = pick(3, 30); n > 0; --n) {
            const Expected e{0x100 + pick(0, 0xFF), pick(8, 1500), pool.data() + pick(0, 60000)};
            header(w, e.id, e.size);
            w.append(e.payload, e.size - 8);
            expected.push_back(e);
        }
        header(w, kScheduleEnd, 8);
        expected.push_back({kScheduleEnd, 8, nullptr});
        sources.push_back(std::move(w));
    }

    std::size_t queued = 0;
    std::size_t next = 0;
    std::vector<std::pair<HeldChunk, std::size_t>> held;
    const std::size_t maxHeld = pick(1, 6);
    auto check = [&](const HeldChunk& h, std::size_t index) -> std::string {
        const Expected& e = expected[index];
        const u32 id = Testing::ChunkStreamWriter::IdOf(h.data);
        if (id != e.id) {
            return "chunk " + std::to_string(index) + " has id " + std::to_string(id);
        }
        if (e.id == kScheduleEnd) {
            return {};
        }
        if (h.size != e.size) {
            return "chunk " + std::to_string(index) + " has " + std::to_string(h.size) + " bytes";
        }
        if (std::memcmp(h.data + 8, e.payload, e.size - 8) != 0) {
            return "chunk " + std::to_string(index) + " was overwritten";
        }
        return {};
    };
    for (int guard = 0; guard < 100000; ++guard) {
        while (queued < sources.size() && c->Queue(sources[queued])) {
            ++queued;
        }
        if (next == expected.size() && held.empty() && queued == sources.size() && c->Idle()) {
            return {};
        }
        HeldChunk h;
        const bool take = held.size() < maxHeld && rng() % 3 != 0;
        if (take && c->Take(h)) {
            if (next >= expected.size()) {
                return "more chunks than queued";
            }
            // Check at once too, so a wrong size never reads past the ring.
            if (std::string fault = check(h, next); !fault.empty()) {
                return fault;
            }
            held.emplace_back(h, next++);
            continue;
        }
        if (held.empty()) {
            if (!c->Take(h)) {
                return "stream stalled with nothing held";
            }
            if (next >= expected.size()) {
                return "more chunks than queued";
            }
            if (std::string fault = check(h, next); !fault.empty()) {
                return fault;
            }
            held.emplace_back(h, next++);
            continue;
        }
        const std::size_t at = rng() % held.size();
        if (std::string fault = check(held[at].first, held[at].second); !fault.empty()) {
            return fault + " while held";
        }
        c->Give(held[at].first);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return "schedule did not finish";
}

// Runs `count` seeds; the failing ones with their faults, at most a few.
inline std::string FailingSchedules(u32 count, const std::function<std::unique_ptr<ChunkConsumer>(int ring)>& make) {
    std::string report;
    u32 failures = 0;
    for (u32 seed = 1; seed <= count; ++seed) {
        const std::string fault = RunHeldChunkSchedule(seed, make);
        if (!fault.empty() && ++failures <= 5) {
            report += "seed " + std::to_string(seed) + ": " + fault + "\n";
        }
    }
    return failures == 0 ? std::string() : std::to_string(failures) + " bad seeds\n" + report;
}

}  // namespace TarnTest
