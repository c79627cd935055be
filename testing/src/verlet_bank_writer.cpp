/*
 * Serialises a cloth-like bank of particles, edges, angles and collisions into big-endian bytes.
 * The setters collect descriptions in call order, and Build writes the global header, four counts,
 * four offsets and then the arrays in that same order. Overrides replace a count or offset in the
 * header only; the records that follow stay as they were added. ArrayOffset and Build have to
 * agree on record sizes and order.
 */
#include "testing/verlet_bank_writer.h"

#include "testing/byte_writer.h"

namespace Testing {

namespace {

void Floats(ByteWriter& out, const std::array<float, 3>& values) {
    for (float value : values) {
        out.FloatBE(value);
    }
}

}  // namespace

VerletBankWriter& VerletBankWriter::Global(const VerletGlobalDesc& global) {
    mGlobal = global;
    return *this;
}

VerletBankWriter& VerletBankWriter::Particle(const VerletParticleDesc& particle) {
    mParticles.push_back(particle);
    return *this;
}

VerletBankWriter& VerletBankWriter::Edge(const VerletEdgeDesc& edge) {
    mEdges.push_back(edge);
    return *this;
}

VerletBankWriter& VerletBankWriter::Angle(const VerletAngleDesc& angle) {
    mAngles.push_back(angle);
    return *this;
}

VerletBankWriter& VerletBankWriter::Collision(const VerletCollisionDesc& collision) {
    mCollisions.push_back(collision);
    return *this;
}

// Array numbers are 0 particles, 1 edges, 2 angles, 3 collisions; at() throws for any other.
VerletBankWriter& VerletBankWriter::CountOverride(int array, std::uint8_t count) {
    mCounts.at(array) = count;
    return *this;
}

VerletBankWriter& VerletBankWriter::OffsetOverride(int array, std::uint32_t offset) {
    mOffsets.at(array) = offset;
    return *this;
}

// Adds up the arrays before this one, and gives 0 for an empty array. With two particles, no edges
// and one angle, the edge offset is 0 and the angle offset is kHeaderSize + 2 * kParticleSize.
// kHeaderSize has to equal the 92 bytes Build writes before the first record.
std::uint32_t VerletBankWriter::ArrayOffset(int array) const {
    const std::size_t counts[] = {mParticles.size(), mEdges.size(), mAngles.size(), mCollisions.size()};
    const std::uint32_t sizes[] = {kParticleSize, kEdgeSize, kAngleSize, kCollisionSize};
    std::uint32_t at = kHeaderSize;
    for (int i = 0; i < array; ++i) {
        at += static_cast<std::uint32_t>(counts[i]) * sizes[i];
    }
    return counts[array] == 0 ? 0 : at;
}

std::vector<std::uint8_t> VerletBankWriter::Build() const {
    ByteWriter out;
    out.BE32(mGlobal.magic).BE16(mGlobal.version).BE16(mGlobal.flags);
    Floats(out, mGlobal.gravity);
    out.FloatBE(mGlobal.drag);
    Floats(out, mGlobal.windDirection);
    Floats(out, mGlobal.windVariance);
    out.FloatBE(mGlobal.windStrength).FloatBE(mGlobal.windNoiseScale).FloatBE(mGlobal.windNormalBias);
    out.FloatBE(mGlobal.lacunarity).FloatBE(mGlobal.gain);
    out.U8(mGlobal.octaves).U8(mGlobal.edgeIterations).U8(mGlobal.angleIterations).U8(mGlobal.collisionIterations);
    const std::size_t counts[] = {mParticles.size(), mEdges.size(), mAngles.size(), mCollisions.size()};
    for (int i = 0; i < 4; ++i) {
        // The count field is one byte, so it can represent at most 255 records.
        out.U8(mCounts[i].value_or(static_cast<std::uint8_t>(counts[i])));
    }
    for (int i = 0; i < 4; ++i) {
        out.BE32(mOffsets[i].value_or(ArrayOffset(i)));
    }
    for (const VerletParticleDesc& p : mParticles) {
        // The two zero bytes align the words after them; a record is 20 bytes.
        out.BE16(p.flags).Zeros(2).BE32(p.activeCollisions).BE32(p.boneId).FloatBE(p.stickiness).FloatBE(p.windMultiplier);
    }
    for (const VerletEdgeDesc& e : mEdges) {
        out.BE16(e.flags).U8(e.a).U8(e.b).BE32(e.activeCollisions).FloatBE(e.minRest).FloatBE(e.maxRest);
    }
    for (const VerletAngleDesc& a : mAngles) {
        // Five bytes of flags and indices are padded to eight, making 16 in all.
        out.BE16(a.flags).U8(a.a).U8(a.b).U8(a.c).Zeros(3).FloatBE(a.cosAngle).FloatBE(a.sinAngle);
    }
    for (const VerletCollisionDesc& c : mCollisions) {
        // A record takes 48 bytes, 36 of them the three vectors.
        out.BE16(c.flags).Zeros(2).BE32(c.boneId).FloatBE(c.resistance);
        Floats(out, c.offset);
        Floats(out, c.rotateDegrees);
        Floats(out, c.data);
    }
    return out.Data();
}

}  // namespace Testing
