/*
 * Builds small rigid-body worlds for tests, one chained call per shape. Floor, Box, Stack, Tower
 * and Ball work out a shape and a centre and end in Add, which places a collision volume, an
 * assembly definition and an assembly in one block of memory owned by the body. A velocity given
 * to Ball is only stored at first; SetVelocities hands it over once rigid bodies exist. Turn works
 * on the body added last, so it has to follow directly after the call that added it.
 */
#include "testing/physics_scene.h"

#include <cmath>
#include <new>

#include "kv/physics/MassProperties.h"

namespace Testing {

namespace {

using kv::physics::Vector3;

constexpr unsigned kVolumeBytes = 256;

// The three numbers are half extents, as Box passes them; the second argument, 0, is fixed for
// every box made here.
kv::collision::Volume* MakeBox(void* memory, const float* s) {
    return new (memory) kv::collision::BoxVolume({s[0], s[1], s[2]}, 0.0f);
}

kv::collision::Volume* MakeSphere(void* memory, const float* s) { return new (memory) kv::collision::SphereVolume(s[0]); }

}  // namespace

PhysicsScene::PhysicsScene() { kv::collision::InitializeVTables(); }

// Frees raw storage only and runs no destructor. The array form and the alignment of 16 must match
// the new expression in Add, or the behaviour is undefined.
void PhysicsScene::Body::Free::operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{16}); }

PhysicsScene::Body& PhysicsScene::Add(kv::collision::Volume* (*build)(void*, const float*), const float* shape,
                                      const Vector3& centre, float mass, bool isStatic,
                                      const kv::physics::Material& material) {
    // The volume slot has a fixed size, so a new shape type passed through a build function needs
    // its own check here; otherwise it could run over into the definition.
    static_assert(sizeof(kv::collision::BoxVolume) <= kVolumeBytes && sizeof(kv::collision::SphereVolume) <= kVolumeBytes);
    auto body = std::make_unique<Body>();
    const unsigned definitionBytes =
        kv::physics::AssemblyDefinition::GetResourceDescriptor(1, 0, 0).GetMemoryResourceDescriptor().GetSize();
    const unsigned assemblyBytes =
        kv::physics::Assembly::GetResourceDescriptor(1, 0, 0).GetMemoryResourceDescriptor().GetSize();
    const unsigned definitionAt = kVolumeBytes;
    // The block holds the volume at 0, the definition at 256 and the assembly at the next multiple
    // of 16. A definition of 100 bytes would end at 356 and put the assembly at 368.
    const unsigned assemblyAt = kv::SizeAlign(definitionAt + definitionBytes, 16);
    body->memory.reset(new (std::align_val_t{16}) unsigned char[assemblyAt + assemblyBytes]);
    body->volume = build(body->memory.get(), shape);
    body->definition =
        kv::physics::AssemblyDefinition::Initialize(kv::Resource(body->memory.get() + definitionAt), 1, 0, 0);
    kv::physics::PartDefinition& part = body->definition->m_partDef[0];
    part.m_volume = body->volume;
    part.m_material = material;
    part.m_isStaticBody = isStatic ? 1u : 0u;
    // A static body gets no mass properties and its mass argument is ignored, which is why Floor
    // can pass 0.
    if (!isStatic) {
        kv::physics::ComputeMassProperties(part, mass, 0.0f, nullptr);
    }
    body->assembly = kv::physics::Assembly::Initialize(kv::Resource(body->memory.get() + assemblyAt), body->definition);
    body->assembly->m_groupID = 0xFFFF0000u;  // every group, nothing excluded
    // Only the position is set here; Turn later replaces the three axes and leaves wAxis alone.
    body->assembly->m_partList[0].m_partTM.wAxis = centre;
    body->isStatic = isStatic;
    m_bodies.push_back(std::move(body));
    // The body sits on the heap behind a unique pointer, so this reference stays good when
    // m_bodies grows.
    return *m_bodies.back();
}

// Affects only shapes added afterwards, since Add copies the material into the part. Box ignores
// it and takes its own material argument.
PhysicsScene& PhysicsScene::WithMaterial(const kv::physics::Material& material) {
    m_material = material;
    return *this;
}

PhysicsScene& PhysicsScene::Floor(float topY, float halfSize) {
    // The slab is 1 thick, so its centre lies 0.5 below the wanted top: topY 0 gives a floor from
    // -1 to 0.
    const float shape[3] = {halfSize, 0.5f, halfSize};
    Add(MakeBox, shape, {0.0f, topY - 0.5f, 0.0f}, 0.0f, true, m_material);
    return *this;
}

PhysicsScene& PhysicsScene::Box(const Vector3& centre, const Vector3& halfExtents, float mass, bool isStatic,
                                const kv::physics::Material& material) {
    const float shape[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    Add(MakeBox, shape, centre, mass, isStatic, material);
    return *this;
}

PhysicsScene& PhysicsScene::Stack(const Vector3& base, unsigned count, float half, float mass) {
    for (unsigned i = 0; i < count; ++i) {
        // Cubes touch without a gap. With base.y 0 and half 0.5 the centres are at 0.5, 1.5 and
        // 2.5.
        Box({base.x, base.y + half + 2.0f * half * static_cast<float>(i), base.z}, {half, half, half}, mass, false,
            m_material);
    }
    return *this;
}

PhysicsScene& PhysicsScene::Tower(const Vector3& base, unsigned layers, unsigned perLayer, float h, float mass,
                                  float gap) {
    const float pitch = h + gap;
    for (unsigned layer = 0; layer < layers; ++layer) {
        const float y = base.y + h * 0.5f + h * static_cast<float>(layer);
        const bool alongX = layer % 2 == 0;
        for (unsigned k = 0; k < perLayer; ++k) {
            // Centres the row on the base: three bricks with h 1 and gap 0.1 have a pitch of 1.1
            // and lie at -1.1, 0 and 1.1. The gap widens only the row, not the layers, which rest
            // directly on each other.
            const float across = (static_cast<float>(k) - 0.5f * static_cast<float>(perLayer - 1)) * pitch;
            const Vector3 centre = alongX ? Vector3(base.x, y, base.z + across) : Vector3(base.x + across, y, base.z);
            // Bricks are 3h long, and their long side changes between x and z from layer to layer,
            // so each layer lies across the one below.
            const Vector3 halves = alongX ? Vector3(1.5f * h, 0.5f * h, 0.5f * h) : Vector3(0.5f * h, 0.5f * h, 1.5f * h);
            Box(centre, halves, mass, false, m_material);
        }
    }
    return *this;
}

PhysicsScene& PhysicsScene::Ball(const Vector3& centre, float radius, float mass, const Vector3& velocity) {
    const float shape[1] = {radius};
    Add(MakeSphere, shape, centre, mass, false, m_material).velocity = velocity;
    return *this;
}

// Sets the orientation outright instead of adding to an earlier turn, and needs at least one body.
// A quarter turn gives xAxis (0, 0, -1) and zAxis (1, 0, 0).
PhysicsScene& PhysicsScene::Turn(float yaw) {
    kv::physics::Matrix44Affine& m = m_bodies.back()->assembly->m_partList[0].m_partTM;
    const float c = std::cos(yaw), s = std::sin(yaw);
    m.xAxis = {c, 0.0f, -s};
    m.yAxis = {0.0f, 1.0f, 0.0f};
    m.zAxis = {s, 0.0f, c};
    return *this;
}

void PhysicsScene::ForEach(const std::function<void(Body&)>& visit) {
    for (auto& body : m_bodies) {
        visit(*body);
    }
}

void PhysicsScene::SetVelocities() {
    for (auto& body : m_bodies) {
        kv::physics::RigidBody* rb = body->assembly->m_partList[0].m_body;
        // Parts whose m_body is still null are skipped, so a call before the rigid bodies exist
        // does nothing for them. Bodies with zero velocity are left as they are.
        if (rb != nullptr && !(body->velocity == Vector3())) {
            rb->SetLinearVelocity(body->velocity);
        }
    }
}

}  // namespace Testing
