/*
 * Reads vectors, boxes and affine matrices from either archive, building the larger types out of
 * the vector readers. In the stream each object opens with its own class version, and its body is
 * skipped when ClassBegin refuses that version. In the image there are no versions, so each part
 * is found by a fixed distance from the offset passed in, and the first failed read ends the chain
 * with false.
 */
#include "kv/serialization/MathSerialize.h"

namespace kv::serialization {

void SerializeElement(basic_binary_stream_iarchive& archive, collision::Vector3& v) {
    // The floats pass through a local array, so a failed read leaves v whole.
    float xyz[3] = {v.x, v.y, v.z};
    archive.RawArray(xyz, 3);
    if (archive.IsGood()) {
        v = {xyz[0], xyz[1], xyz[2]};
    }
}

void SerializeObject(basic_binary_stream_iarchive& archive, collision::Vector3& v) {
    u32 version = 0;
    if (archive.ClassBegin(kVector3Version, version)) {
        SerializeElement(archive, v);
    }
}

void SerializeObject(basic_binary_stream_iarchive& archive, collision::AABBox& box) {
    u32 version = 0;
    if (archive.ClassBegin(kAABBoxVersion, version)) {
        SerializeObject(archive, box.m_min);
        SerializeObject(archive, box.m_max);
    }
}

void SerializeObject(basic_binary_stream_iarchive& archive, collision::Matrix44Affine& m) {
    u32 version = 0;
    if (archive.ClassBegin(kMatrix44AffineVersion, version)) {
        for (u32 row = 0; row < 4; ++row) {
            SerializeObject(archive, m[row]);
        }
    }
}

bool Serialize(imaging_iarchive& archive, u32 at, collision::Vector3& v) {
    return archive.F32(at, v.x) && archive.F32(at + 4, v.y) && archive.F32(at + 8, v.z);
}

bool Serialize(imaging_iarchive& archive, u32 at, collision::AABBox& box) {
    return Serialize(archive, at, box.m_min) && Serialize(archive, at + 12, box.m_max);
}

bool Serialize(imaging_iarchive& archive, u32 at, collision::Matrix44Affine& m) {
    for (u32 row = 0; row < 4; ++row) {
        // Row 3 starts 36 bytes in; rows read before a failure stay written.
        if (!Serialize(archive, at + 12 * row, m[row])) {
            return false;
        }
    }
    return true;
}

}  // namespace kv::serialization
