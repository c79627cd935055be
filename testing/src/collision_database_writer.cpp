/*
 * Serialises collision records as big-endian 32-bit words: a count, which a preset value can
 * override, then nine words (36 bytes) per record, with object a ahead of b.
 */
#include "testing/collision_database_writer.h"

#include "testing/byte_writer.h"

namespace Testing {

std::vector<std::uint8_t> CollisionDatabaseWriter::Write() const {
    ByteWriter out;
    out.BE32(count.value_or(static_cast<std::uint32_t>(records.size())));
    for (const CollisionDatabaseRecord& record : records) {
        out.BE32(record.category).BE32(record.event).BE32(record.kind);
        for (const CollisionDatabaseObject& object : {record.a, record.b}) {
            out.BE32(object.material).BE32(object.size).BE32(object.type);
        }
    }
    return out.Data();
}

}  // namespace Testing
