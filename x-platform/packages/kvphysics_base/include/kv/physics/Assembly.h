#pragma once
// Parts (a collision volume with mass properties and a material), the joints and drives between them,
// and assemblies of them, each built in place; an assembly goes into and out of a simulation whole.
#include "kv/collision/Volume.h"
#include "kv/core/resource/ResourceDescriptor.h"
#include "kv/physics/RigidBody.h"
#include "kv/physics/Simulation.h"

namespace kv::physics {

struct alignas(16) PartDefinition {
    static ResourceDescriptor GetResourceDescriptor() { return {sizeof(PartDefinition), alignof(PartDefinition)}; }
    static PartDefinition* Initialize(const Resource& resource, const collision::Volume* volume);
    // Copies the matrix when one is given; null means the body frame is the part frame.
    void SetInverseBodyLTM(const Matrix44Affine* matrix);

    const collision::Volume* m_volume = nullptr;
    Inertia m_inertia;
    Matrix44Affine m_inverseBodyLTM = math::fpu::GetMatrix44Affine_Identity();  // part frame to body frame
    Material m_material;
    u32 m_hasInverseBodyLTM = 0;
    u32 m_isStaticBody = 0;
    u32 m_isKeyframedBody = 0;
};

class alignas(16) Part {
public:
    static constexpr u16 kStaticPart = 1;
    static constexpr u16 kKeyframedPart = 2;

    static ResourceDescriptor GetResourceDescriptor() { return {sizeof(Part), alignof(Part)}; }
    static Part* Initialize(const Resource& resource, Inertia* inertia, const collision::Volume* volume,
                            Material* material, bool isStatic, bool isKeyframed);
    static Part* Initialize(const Resource& resource, PartDefinition* definition);

    // World transform: from the body (through the part-to-body matrix) while in a simulation.
    Matrix44Affine GetTransform() const;
    void RemoveFromSimulation(Simulation* simulation);

    Matrix44Affine m_partTM = math::fpu::GetMatrix44Affine_Identity();
    const collision::Volume* m_volume = nullptr;
    const Matrix44Affine* m_inverseBodyLTM = nullptr;
    Inertia* m_inertia = nullptr;
    RigidBody* m_body = nullptr;
    Material* m_material = nullptr;
    u32 m_worldIndex = 0;
    u16 m_internalFlags = 0;
    u16 m_userFlags = 0;
    void* m_userData = nullptr;
    // The pair query's velocity terms of this part for the contact generator's step m_paddingStep (0:
    // none yet): a part meets several pairs a step, and its terms change only between steps.
    mutable u64 m_paddingStep = 0;
    mutable float m_paddingLinear = 0.0f;
    mutable float m_paddingAngular = 0.0f;
    // Its world transform for the contact generator's step m_transformStep (0: none yet), for the same
    // reason: the bodies stay where they are from the step's mark until the solve.
    mutable u64 m_transformStep = 0;
    mutable Matrix44Affine m_stepTransform;
    // Its volume's world placement (the volume's transform followed by m_stepTransform) for that step.
    mutable Matrix44Affine m_stepVolumeWorld;
};

struct BitTable {
    bool GetBit(u32 row, u32 column) const {
        const u32 n = row * m_columns + column;
        return ((m_array[n / 32] >> (n % 32)) & 1u) != 0;
    }

    u32 m_rows = 0;
    u32 m_columns = 0;
    u32 m_arraySize = 0;
    u32 m_array[1] = {};  // m_arraySize words in the owner's block
};

struct PartPair {
    s32 m_parentIndex = -1;
    s32 m_childIndex = -1;
};

struct alignas(16) JointFrames {
    static ResourceDescriptor GetResourceDescriptor() { return {sizeof(JointFrames), alignof(JointFrames)}; }
    Quaternion mQuatA;
    Vector3 mPosA;
    Quaternion mQuatB;
    Vector3 mPosB;
    Quaternion mQuatL;
};

enum SwingType : u32 { SWING_LOCKED = 0, SWING_CONE = 1, SWING_HINGE = 2, SWING_AXLE = 3, SWING_FREE = 4 };
enum TwistType : u32 { TWIST_LOCKED = 0, TWIST_ARC = 1, TWIST_FREE = 2 };

struct alignas(16) JointLimits {
    static ResourceDescriptor GetResourceDescriptor() { return {sizeof(JointLimits), alignof(JointLimits)}; }
    Vector3 mPprism;
    Vector3 mVprism;
    float mVtwist = 0.0f;
    float mVswing = 0.0f;
    float mSwinga = 0.0f;
    float mTwista = 0.0f;
    float mSwingc = 0.0f;
    float mTwistc = 0.0f;
    SwingType mSwingf = SWING_LOCKED;
    TwistType mTwistf = TWIST_LOCKED;
};

struct alignas(16) DriveFrames {
    static ResourceDescriptor GetResourceDescriptor() { return {sizeof(DriveFrames), alignof(DriveFrames)}; }
    Quaternion mQuatA;
    Vector3 mPosA;
    Quaternion mQuatB;
    Vector3 mPosB;
};

enum DriveType : u32 { NO_DRIVE = 0, SOFT_DRIVE = 1, HARD_DRIVE = 2 };

struct alignas(16) DriveDynamics {
    struct Params {
        float mSpring = 0.0f;
        float mDamping = 0.0f;
        float mStrength = 0.0f;
        DriveType mType = NO_DRIVE;
    };
    static ResourceDescriptor GetResourceDescriptor() { return {sizeof(DriveDynamics), alignof(DriveDynamics)}; }
    Params mLinear;
    Params mAngular;
};

struct JointedPair {
    static ResourceDescriptor GetResourceDescriptor() { return {sizeof(JointedPair), alignof(JointedPair)}; }
    static JointedPair* Initialize(const Resource& resource, Part* parent, Part* child, const JointLimits* limits,
                                   const JointFrames* frames);

    Part* m_parent = nullptr;
    Part* m_child = nullptr;
    const JointFrames* m_frames = nullptr;
    const JointLimits* m_limits = nullptr;
    Joint* m_joint = nullptr;
};

struct alignas(16) DrivenPair {
    static ResourceDescriptor GetResourceDescriptor() { return {sizeof(DrivenPair), alignof(DrivenPair)}; }
    static DrivenPair* Initialize(const Resource& resource, Part* parent, Part* child, const DriveDynamics& dynamics,
                                  const DriveFrames& frames);

    Part* m_parent = nullptr;
    Part* m_child = nullptr;
    DriveFrames m_frames;
    DriveDynamics m_dynamics;
    Drive* m_drive = nullptr;
};

struct AssemblyDefinition {
    static ResourceDescriptor GetResourceDescriptor(u32 numParts, u32 numJoints, u32 numDrives);
    static AssemblyDefinition* Initialize(const Resource& resource, u32 numParts, u32 numJoints, u32 numDrives);

    PartDefinition* m_partDef = nullptr;
    u32 m_numParts = 0;
    u32 m_numJoints = 0;
    JointLimits* m_jointLimits = nullptr;
    JointFrames* m_jointFrames = nullptr;
    PartPair* m_jointParts = nullptr;
    u32 m_numDrives = 0;
    DriveDynamics* m_driveDynamics = nullptr;
    DriveFrames* m_driveFrames = nullptr;
    PartPair* m_driveParts = nullptr;
    const BitTable* m_cullingTable = nullptr;
    u32* m_hashedPartNames = nullptr;
};

class Assembly {
public:
    static ResourceDescriptor GetResourceDescriptor(u32 numParts, u32 numJoints, u32 numDrives);
    static ResourceDescriptor GetResourceDescriptor(const AssemblyDefinition& definition) {
        return GetResourceDescriptor(definition.m_numParts, definition.m_numJoints, definition.m_numDrives);
    }
    // Lays the arrays out after `offset` bytes of the block (at least the record) and returns in it the
    // bytes used; the components are not built.
    static Assembly* Initialize(const Resource& resource, u32& offset, u32 numParts, u32 numJoints, u32 numDrives);
    static Assembly* Initialize(const Resource& resource, AssemblyDefinition* definition);

    // True when every part, joint and drive went in; otherwise everything added is taken out again.
    bool AddToSimulation(Simulation* simulation, BodyState state);
    void RemoveFromSimulation(Simulation* simulation);

    const BitTable* m_cullingTable = nullptr;
    AssemblyDefinition* m_definition = nullptr;
    Part* m_partList = nullptr;
    JointedPair* m_jointList = nullptr;
    DrivenPair* m_driveList = nullptr;
    u32 m_worldIndex = 0xFFFF;
    u32 m_groupID = 0;
    u32 m_numParts = 0;
    u32 m_numJoints = 0;
    u32 m_numDrives = 0;
    void* m_userData = nullptr;
    u16 m_flags = 0;
    u16 m_userFlags = 0;
};

}  // namespace kv::physics
