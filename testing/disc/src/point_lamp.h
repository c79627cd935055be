#pragma once
// The test disc's point lamps: one entity shape for every lamp the rooms hang, so each reads the same
// fields in the same order whatever it lights.

#include <cstdint>
#include <optional>
#include <string>

#include "testing/entity_file_writer.h"

namespace Testing {

struct PointLamp {
    std::uint32_t colour = 0xFFFFFFFFu;
    float intensity = 1.0f;
    float radius = 0.0f;
    float fallOffStart = 0.0f;
    std::uint32_t lightSet = 1;             // 1 the room's surfaces, 2 people only
    std::optional<float> shadowLevel = {};  // set: the lamp casts shadows at that level
};

// A point light (type 3), not local.
EntityFileWriter PointLampEntity(const std::string& name, float x, float y, float z, const PointLamp& lamp);

}  // namespace Testing
