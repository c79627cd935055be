#pragma once
// Writes collision-audio data ("CAD", big-endian): a u32 record count, then per record the category tag,
// the event hash, the collision kind hash ("impact", "move", "scrape") and two collision objects of
// material, size and type hashes (36 bytes). A count other than the records written can be given to
// make damaged data.
#include <cstdint>
#include <optional>
#include <vector>

namespace Testing {

struct CollisionDatabaseObject {
    std::uint32_t material = 0;
    std::uint32_t size = 0;
    std::uint32_t type = 0;
};

struct CollisionDatabaseRecord {
    std::uint32_t category = 0;
    std::uint32_t event = 0;
    std::uint32_t kind = 0;
    CollisionDatabaseObject a;
    CollisionDatabaseObject b;
};

class CollisionDatabaseWriter {
public:
    std::vector<CollisionDatabaseRecord> records;
    std::optional<std::uint32_t> count;  // written instead of the number of records

    std::vector<std::uint8_t> Write() const;
};

}  // namespace Testing
