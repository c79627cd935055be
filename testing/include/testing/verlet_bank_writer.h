#pragma once
// Writes verlet cloth banks (asset type "VLT"). Every value is big-endian:
//   0 magic "TLRV" | 4 version (u16) | 6 flags (u16) | 8 gravity (3 floats) | 20 drag | 24 wind direction
//   (3) | 36 wind variance (3) | 48 wind strength | 52 noise scale | 56 normal bias | 60 lacunarity |
//   64 gain | 68 octaves, edge, angle and collision iterations (bytes) | 72 particle, edge, angle and
//   collision counts (bytes) | 76 offsets of the four record arrays (u32 each)
// then the records: particle 20 bytes {flags u16, pad 2, shape mask u32, bone u32, stickiness, wind
// multiplier}; edge 16 {flags u16, two particle bytes, shape mask u32, min, max}; angle 16 {flags u16,
// three particle bytes, pad 3, cosine, sine}; collision 48 {flags u16, pad 2, bone u32, resistance,
// offset 3 floats, rotation 3 floats in degrees, data 3 floats}. The result is the data of an
// AssetDesc of type "VLT".
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Testing {

struct VerletParticleDesc {
    std::uint16_t flags = 0;
    std::uint32_t activeCollisions = 0;
    std::uint32_t boneId = 0;
    float stickiness = 0.0f;
    float windMultiplier = 1.0f;
};

struct VerletEdgeDesc {
    std::uint16_t flags = 2;
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    std::uint32_t activeCollisions = 0;
    float minRest = 0.0f;
    float maxRest = 0.0f;
};

struct VerletAngleDesc {
    std::uint16_t flags = 0;
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    std::uint8_t c = 0;
    float cosAngle = 1.0f;
    float sinAngle = 0.0f;
};

struct VerletCollisionDesc {
    std::uint16_t flags = 0;  // low 4 bits: 0 plane, 1 ellipsoid, 2 cylinder
    std::uint32_t boneId = 0;
    float resistance = 0.0f;
    std::array<float, 3> offset{};
    std::array<float, 3> rotateDegrees{};
    std::array<float, 3> data{};
};

struct VerletGlobalDesc {
    std::uint32_t magic = 0x544C5256u;
    std::uint16_t version = 1;
    std::uint16_t flags = 0;
    std::array<float, 3> gravity{0.0f, -9.8f, 0.0f};
    float drag = 1.0f;
    std::array<float, 3> windDirection{};
    std::array<float, 3> windVariance{};
    float windStrength = 0.0f;
    float windNoiseScale = 0.0f;
    float windNormalBias = 0.0f;
    float lacunarity = 2.0f;
    float gain = 0.5f;
    std::uint8_t octaves = 0;
    std::uint8_t edgeIterations = 4;
    std::uint8_t angleIterations = 4;
    std::uint8_t collisionIterations = 4;
};

class VerletBankWriter {
public:
    static constexpr std::uint32_t kHeaderSize = 92;
    static constexpr std::uint32_t kParticleSize = 20;
    static constexpr std::uint32_t kEdgeSize = 16;
    static constexpr std::uint32_t kAngleSize = 16;
    static constexpr std::uint32_t kCollisionSize = 48;

    VerletBankWriter& Global(const VerletGlobalDesc& global);
    VerletBankWriter& Particle(const VerletParticleDesc& particle);
    VerletBankWriter& Edge(const VerletEdgeDesc& edge);
    VerletBankWriter& Angle(const VerletAngleDesc& angle);
    VerletBankWriter& Collision(const VerletCollisionDesc& collision);
    // Replaces a count byte (particle 0, edge 1, angle 2, collision 3) or an array offset as written.
    VerletBankWriter& CountOverride(int array, std::uint8_t count);
    VerletBankWriter& OffsetOverride(int array, std::uint32_t offset);

    // Header, then the particle, edge, angle and collision arrays in that order.
    std::vector<std::uint8_t> Build() const;
    // Where each array starts in the built bank (0 for an empty one).
    std::uint32_t ArrayOffset(int array) const;

private:
    VerletGlobalDesc mGlobal;
    std::vector<VerletParticleDesc> mParticles;
    std::vector<VerletEdgeDesc> mEdges;
    std::vector<VerletAngleDesc> mAngles;
    std::vector<VerletCollisionDesc> mCollisions;
    std::array<std::optional<std::uint8_t>, 4> mCounts{};
    std::array<std::optional<std::uint32_t>, 4> mOffsets{};
};

}  // namespace Testing
