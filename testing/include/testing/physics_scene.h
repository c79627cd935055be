#pragma once
// Rigid-body scenes for the physics tests: a floor, boxes, stacks, block towers and balls, each an
// engine assembly of one part with its own volume and definition, built in memory the scene owns. A
// scene only builds; the test puts the assemblies into whatever world it tests (ForEach) and reads the
// bodies back. Calls chain: PhysicsScene().Floor().Stack({0, 0, 0}, 3, 0.5f).
#include <functional>
#include <memory>
#include <vector>

#include "kv/collision/PrimitiveVolumes.h"
#include "kv/physics/Assembly.h"

namespace Testing {

class PhysicsScene {
public:
    using Vector3 = kv::physics::Vector3;

    struct Body {
        struct Free {
            void operator()(unsigned char* p) const;
        };
        std::unique_ptr<unsigned char[], Free> memory;  // volume, definition and assembly
        kv::collision::Volume* volume = nullptr;
        kv::physics::AssemblyDefinition* definition = nullptr;
        kv::physics::Assembly* assembly = nullptr;
        Vector3 velocity;  // given to the body once it is in a simulation (SetVelocities)
        bool isStatic = false;
    };

    // Volumes take their method tables when built: the tables are filled first.
    PhysicsScene();

    // Bodies added after this call are made of `material` (the default Material until then); Box still
    // takes its own.
    PhysicsScene& WithMaterial(const kv::physics::Material& material);
    // A static slab whose top face is at y = topY, halfSize wide in x and z, 1 thick.
    PhysicsScene& Floor(float topY = 0.0f, float halfSize = 50.0f);
    // A dynamic (or static) box centred at `centre`.
    PhysicsScene& Box(const Vector3& centre, const Vector3& halfExtents, float mass, bool isStatic = false,
                      const kv::physics::Material& material = {});
    // `count` cubes of half size `half` resting on each other from y = base.y up, centred on base's x, z.
    PhysicsScene& Stack(const Vector3& base, unsigned count, float half, float mass = 1.0f);
    // A block tower: `layers` layers of `perLayer` blocks (each 3h x h x h long along x, or along z on odd
    // layers), gaps of `gap` between blocks of a layer, resting from y = base.y up.
    PhysicsScene& Tower(const Vector3& base, unsigned layers, unsigned perLayer, float h, float mass = 1.0f,
                        float gap = 0.0f);
    // A ball at `centre`; `velocity` is given to it by SetVelocities.
    PhysicsScene& Ball(const Vector3& centre, float radius, float mass, const Vector3& velocity = {});
    // Turns the last body added about y (radians).
    PhysicsScene& Turn(float yaw);

    unsigned Count() const { return static_cast<unsigned>(m_bodies.size()); }
    Body& operator[](unsigned i) { return *m_bodies[i]; }
    kv::physics::Assembly& Assembly(unsigned i) { return *m_bodies[i]->assembly; }
    kv::physics::Part& Part(unsigned i) { return m_bodies[i]->assembly->m_partList[0]; }
    // Every body in the order added.
    void ForEach(const std::function<void(Body&)>& visit);
    // The velocities asked for, given to the bodies that are in a simulation now.
    void SetVelocities();

private:
    Body& Add(kv::collision::Volume* (*build)(void* memory, const float* shape), const float* shape,
              const Vector3& centre, float mass, bool isStatic, const kv::physics::Material& material);

    std::vector<std::unique_ptr<Body>> m_bodies;
    kv::physics::Material m_material;
};

}  // namespace Testing
