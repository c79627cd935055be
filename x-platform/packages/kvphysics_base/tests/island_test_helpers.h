/*
 * Builds a small physics world for tests without running collision detection. World sizes two
 * aligned blocks from the descriptors, places the simulation in one and its workspace in the
 * other, and owns both. Tests add boxes first, then for a step call BeginStep to empty the contact
 * list and TouchTopFace to fill it from the current transforms. Body pointers belong to the
 * simulation's block and end with the World.
 */
#pragma once
// A simulation with a workspace, box bodies and contacts injected from exact box geometry, for the
// island and solver tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "kv/physics/Assembly.h"
#include "kv/physics/Simulation.h"
#include "kv/physics/SimulationIsland.h"

namespace island_test {

using namespace kv::physics;
namespace fpu = kv::math::fpu;
namespace ss = Zeph::StasisSolver;

struct AlignedBlock {
    struct Deleter {
        // Memory from an aligned new must be released by the delete that takes the same alignment.
        void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{32}); }
    };
    explicit AlignedBlock(u32 size) : bytes(new (std::align_val_t{32}) unsigned char[size]), size(size) {
        std::memset(bytes.get(), 0xA5, size);  // stale bytes, as a reused block would hold
    }
    std::unique_ptr<unsigned char[], Deleter> bytes;
    u32 size;
};

// Keeps the half extents beside the body, since TouchTopFace needs them to rebuild the corners.
struct Box {
    RigidBody* body = nullptr;
    Vector3 half;
    Inertia inertia;
};

class World {
public:
    // A workspaceBodies of 0 means the same count as bodies; another value sizes the workspace
    // apart from the simulation.
    World(u32 bodies, u32 joints, u32 drives, u32 contacts, u32 workspaceBodies = 0)
        : m_simBlock(kv::physics::Simulation::GetResourceDescriptor(bodies, joints, drives).GetMemoryResourceDescriptor().GetSize()),
          m_workspaceBlock(SimulationWorkspace::GetResourceDescriptor(workspaceBodies ? workspaceBodies : bodies, joints, drives,
                                                                      contacts)
                               .GetMemoryResourceDescriptor()
                               .GetSize()) {
        sim = Simulation::Initialize(kv::Resource(m_simBlock.bytes.get()), bodies, joints, drives);
        // These counts must match the ones the workspace descriptor was given, or the block would
        // not fit.
        sim->SetWorkspace(kv::Resource(m_workspaceBlock.bytes.get()), workspaceBodies ? workspaceBodies : bodies, joints,
                          drives, contacts);
        sim->m_Gravity = {0, -9.8f, 0};
        // AddBox hands out references into this vector. They hold as long as no more than this
        // many boxes are added, because it then never reallocates.
        m_boxes.reserve(bodies);
    }

    // A box of the given half extents; inverse mass 0 makes it static.
    Box& AddBox(const Vector3& position, const Vector3& half, float inverseMass, BodyState state = ACTIVE_BODY) {
        Box& box = m_boxes.emplace_back();
        box.half = half;
        const float m = inverseMass > 0 ? 1.0f / inverseMass : 0.0f;
        // Inverse moment of a solid box about one axis, from the half extents across it. Inverse
        // mass 0.5 gives m = 2, and with a = b = 1 the result is 3 / (2 * 2) = 0.75.
        auto moment = [&](float a, float b) { return m > 0 ? 3.0f / (m * (a * a + b * b)) : 0.0f; };
        box.inertia.mInvTens.SetVector3({moment(half.y, half.z), moment(half.x, half.z), moment(half.x, half.y)});
        box.inertia.mInvMass = inverseMass;
        Matrix44Affine m44 = fpu::GetMatrix44Affine_Identity();
        m44.wAxis = position;
        box.body = sim->AddRigidBody(m44, inverseMass > 0 ? &box.inertia : nullptr, state);
        EXPECT_NE(box.body, nullptr);
        return box;
    }

    // Contacts of the upper box's bottom corners on the lower box's top face, for corners closer than
    // `margin` (penetrating ones included).
    void TouchTopFace(const Box& upper, const Box& lower, float margin, float mus = 0.5f, float mud = 0.3f, float res = 0.0f) {
        const Matrix44Affine lt = lower.body->GetTransform();
        const Matrix44Affine ut = upper.body->GetTransform();
        const Vector3 up = lt.yAxis;
        // Heights are measured from the plane of the top face, not its edges, so a corner beside
        // the lower box makes a contact too.
        const Vector3 top = lt.wAxis + up * lower.half.y;
        for (float sx : {-1.0f, 1.0f}) {
            for (float sz : {-1.0f, 1.0f}) {
                for (float sy : {-1.0f, 1.0f}) {
                    const Vector3 corner =
                        fpu::TransformPoint({sx * upper.half.x, sy * upper.half.y, sz * upper.half.z}, ut);
                    // Negative means penetration. With the top at 0.5 and an upright box of half
                    // height 0.5 centred at 0.98, the bottom corners give -0.02 and the top ones
                    // 0.98.
                    const float height = fpu::Dot(corner - top, up);
                    if (height > margin) {
                        continue;
                    }
                    Contact* c = sim->GetFreeContact();
                    ASSERT_NE(c, nullptr);
                    // The second point is the corner dropped onto the face plane along its normal.
                    c->GenerateFromCollision(upper.body, lower.body, corner, corner - up * height, up, mus, mud, res, 7, 8, 9);
                }
            }
        }
    }

    void BeginStep() { sim->m_CT_Count = 0; }

    Simulation* sim = nullptr;

private:
    AlignedBlock m_simBlock;
    AlignedBlock m_workspaceBlock;
    std::vector<Box> m_boxes;
};

// NaN and both infinities fail; an empty range passes.
inline bool AllFinite(const float* values, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace island_test
