#pragma once
// A per-step world action that drives a hinged part back towards its rest orientation like a torsion
// spring: the push is the angle from rest times the strength, less a damping term while the part is
// already turning back. It runs while its pointer sits in the world's action table.
#include "kv/physics/Assembly.h"
#include "physics/KVPWorld.h"

// A part hinged to the world; its rest orientation is the frame-B quaternion.
struct KVJointToWorld {
    kv::physics::JointFrames m_jointFrames;
    kv::physics::JointLimits m_jointLimits;
    kv::physics::Part* m_child = nullptr;
    kv::physics::Joint* m_joint = nullptr;
};

class KVSprungHingeAction : public KVPWorld::Action {
public:
    // Angles below this apply no torque.
    static constexpr float kMinAngle = 0.001f;

    // One spring update on a frozen or active body (a frozen one is woken); the record is not read.
    void Run(const KVPWorld::ActionCallbackInfo& info) override;

    // The axis and angle of a rotation matrix (rows); the axis is zero for no rotation.
    static void QueryRotate(const kv::physics::Matrix33& m, kv::physics::Vector3& axis, float& angle);

    KVJointToWorld* m_hinge = nullptr;
    float m_strength = 0.0f;
    float m_damping = 0.0f;
    float m_axis[3] = {};  // the current rotation axis, rewritten by every run
};
