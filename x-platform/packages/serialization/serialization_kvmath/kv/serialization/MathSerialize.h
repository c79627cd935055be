#pragma once
// The maths types in both archives. Stream: a Vector3 object is a class version and three floats (an
// array element is the floats alone), a box two Vector3 objects (m_min, m_max), a matrix four (x, y, z,
// w). Image: the floats in place, big-endian.
#include "Zeph/Serialization/BinaryStreamIArchive.h"
#include "Zeph/Serialization/ImagingIArchive.h"
#include "kv/collision/AABBox.h"

namespace kv::serialization {

using Zeph::Serialization::basic_binary_stream_iarchive;
using Zeph::Serialization::imaging_iarchive;

inline constexpr u32 kVector3Version = 1;
inline constexpr u32 kAABBoxVersion = 1;
inline constexpr u32 kMatrix44AffineVersion = 1;

void SerializeElement(basic_binary_stream_iarchive& archive, collision::Vector3& v);
void SerializeObject(basic_binary_stream_iarchive& archive, collision::Vector3& v);
void SerializeObject(basic_binary_stream_iarchive& archive, collision::AABBox& box);
void SerializeObject(basic_binary_stream_iarchive& archive, collision::Matrix44Affine& m);

// At an image offset: 12, 24 and 48 bytes.
bool Serialize(imaging_iarchive& archive, u32 at, collision::Vector3& v);
bool Serialize(imaging_iarchive& archive, u32 at, collision::AABBox& box);
bool Serialize(imaging_iarchive& archive, u32 at, collision::Matrix44Affine& m);

}  // namespace kv::serialization
