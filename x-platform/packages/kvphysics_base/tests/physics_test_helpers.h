/*
 * Allocates one 16-byte aligned block of the size the simulation's descriptor asks for, builds the
 * simulation inside it and frees the block with the struct.
 */
#pragma once
// A simulation in its own block, for the physics tests.
#include <memory>
#include <new>

#include "kv/physics/Simulation.h"

struct PhysicsPool {
    explicit PhysicsPool(u32 bodies, u32 joints = 0, u32 drives = 0) {
        const kv::ResourceDescriptor d = kv::physics::Simulation::GetResourceDescriptor(bodies, joints, drives);
        block.reset(new (std::align_val_t{16}) unsigned char[d.GetMemoryResourceDescriptor().GetSize()]);
        sim = kv::physics::Simulation::Initialize(kv::Resource(block.get()), bodies, joints, drives);
        inertia.mInvTens.SetVector3({1, 1, 1});
    }

    struct Deleter {
        // Memory from the aligned array new has to go back through the aligned delete with the
        // same alignment.
        void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{16}); }
    };
    std::unique_ptr<unsigned char[], Deleter> block;
    kv::physics::Simulation* sim = nullptr;
    kv::physics::Inertia inertia;
};
