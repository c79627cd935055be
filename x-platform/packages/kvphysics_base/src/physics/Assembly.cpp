/*
 * Lays out, builds and connects a set of parts, joints and drives, and moves them in and out of a
 * simulation. A definition holds the shared data in one block; Assembly::Initialize makes the
 * runtime records from it in a second block, and these point back into the definition, so it must
 * outlive them. AddToSimulation creates the bodies first, then the joints and drives that link
 * them, and undoes its work if a creation fails. RemoveFromSimulation saves each part's pose, so
 * the assembly can be added again where it stood.
 */
#include "kv/physics/Assembly.h"

#include <new>

namespace kv::physics {

namespace {

using math::fpu::InverseOfMatrixWithOrthonormal3x3;
using math::fpu::Mult;

// Places `count` records of T at the next multiple of T's alignment after `offset`.
template <typename T>
u32 Place(u32& offset, u32 count) {
    // Rounding up first keeps each array aligned: from offset 20, three records of size 8 and
    // alignment 8 start at 24 and leave offset at 48.
    const u32 at = SizeAlign(offset, alignof(T));
    offset = at + count * u32{sizeof(T)};
    return at;
}

struct AssemblyLayout {
    u32 parts, joints, drives, size;
};

AssemblyLayout LayOutAssembly(u32 offset, u32 numParts, u32 numJoints, u32 numDrives) {
    AssemblyLayout l{};
    l.parts = Place<Part>(offset, numParts);
    l.joints = Place<JointedPair>(offset, numJoints);
    l.drives = Place<DrivenPair>(offset, numDrives);
    l.size = offset;
    return l;
}

struct DefinitionLayout {
    u32 partDefs, jointParts, jointLimits, jointFrames, driveParts, driveDynamics, driveFrames, names, size;
};

// Initialize and GetResourceDescriptor both use this layout, so the size asked for and the places
// written cannot drift apart. An array added here must also be built in Initialize.
DefinitionLayout LayOutDefinition(u32 numParts, u32 numJoints, u32 numDrives) {
    DefinitionLayout l{};
    u32 offset = sizeof(AssemblyDefinition);
    l.partDefs = Place<PartDefinition>(offset, numParts);
    l.jointParts = Place<PartPair>(offset, numJoints);
    l.jointLimits = Place<JointLimits>(offset, numJoints);
    l.jointFrames = Place<JointFrames>(offset, numJoints);
    l.driveParts = Place<PartPair>(offset, numDrives);
    l.driveDynamics = Place<DriveDynamics>(offset, numDrives);
    l.driveFrames = Place<DriveFrames>(offset, numDrives);
    l.names = Place<u32>(offset, numParts);
    l.size = offset;
    return l;
}

template <typename T>
T* Build(u8* base, u32 at, u32 count) {
    T* array = reinterpret_cast<T*>(base + at);
    for (u32 i = 0; i < count; ++i) {
        // The empty parentheses value-initialise, so plain types start at zero, as the u32 part
        // names do.
        new (&array[i]) T();
    }
    return array;
}

}  // namespace

PartDefinition* PartDefinition::Initialize(const Resource& resource, const collision::Volume* volume) {
    void* memory = resource.GetMemoryResource();
    if (memory == nullptr) {
        return nullptr;
    }
    PartDefinition* definition = new (memory) PartDefinition();
    definition->m_volume = volume;
    definition->m_inertia.mInvTens.SetVector3({1.0f, 1.0f, 1.0f});
    return definition;
}

void PartDefinition::SetInverseBodyLTM(const Matrix44Affine* matrix) {
    // Part::Initialize reads this flag when a part is made, so a matrix set later does not reach a
    // part built without one. A part built with one points at m_inverseBodyLTM and does see a new
    // value; passing null clears only the flag.
    m_hasInverseBodyLTM = matrix != nullptr ? 1 : 0;
    if (matrix != nullptr) {
        m_inverseBodyLTM = *matrix;
    }
}

Part* Part::Initialize(const Resource& resource, Inertia* inertia, const collision::Volume* volume, Material* material,
                       bool isStatic, bool isKeyframed) {
    void* memory = resource.GetMemoryResource();
    if (memory == nullptr) {
        return nullptr;
    }
    Part* part = new (memory) Part();
    part->m_inertia = inertia;
    part->m_volume = volume;
    part->m_material = material;
    // Static wins when both flags are given, and 0 leaves the part to follow the state it is added
    // with.
    part->m_internalFlags = isStatic ? kStaticPart : (isKeyframed ? kKeyframedPart : 0);
    return part;
}

Part* Part::Initialize(const Resource& resource, PartDefinition* definition) {
    // The part keeps the addresses of the definition's inertia, material and matrix, so parts made
    // from the same definition share them.
    Part* part = Initialize(resource, &definition->m_inertia, definition->m_volume, &definition->m_material,
                            definition->m_isStaticBody != 0, definition->m_isKeyframedBody != 0);
    if (part != nullptr && definition->m_hasInverseBodyLTM != 0) {
        part->m_inverseBodyLTM = &definition->m_inverseBodyLTM;
    }
    return part;
}

// With a body, the pose comes from the simulation; without one, it is the stored m_partTM. The
// product with m_inverseBodyLTM leads from the body back to the part and undoes the one in
// AddToSimulation.
Matrix44Affine Part::GetTransform() const {
    if (m_body == nullptr) {
        return m_partTM;
    }
    const Matrix44Affine body = m_body->GetTransform();
    return m_inverseBodyLTM != nullptr ? Mult(*m_inverseBodyLTM, body) : body;
}

void Part::RemoveFromSimulation(Simulation* simulation) {
    if (m_body == nullptr) {
        return;
    }
    // The pose must be read while m_body is still set, as GetTransform would otherwise return the
    // old m_partTM.
    m_partTM = GetTransform();
    simulation->RemoveRigidBody(m_body);
    m_body = nullptr;
}

JointedPair* JointedPair::Initialize(const Resource& resource, Part* parent, Part* child, const JointLimits* limits,
                                     const JointFrames* frames) {
    void* memory = resource.GetMemoryResource();
    if (memory == nullptr) {
        return nullptr;
    }
    JointedPair* pair = new (memory) JointedPair();
    pair->m_parent = parent;
    pair->m_child = child;
    // Limits and frames are only pointed to, so they must live as long as the pair. A DrivenPair
    // copies its settings instead.
    pair->m_limits = limits;
    pair->m_frames = frames;
    return pair;
}

DrivenPair* DrivenPair::Initialize(const Resource& resource, Part* parent, Part* child, const DriveDynamics& dynamics,
                                   const DriveFrames& frames) {
    void* memory = resource.GetMemoryResource();
    if (memory == nullptr) {
        return nullptr;
    }
    DrivenPair* pair = new (memory) DrivenPair();
    pair->m_parent = parent;
    pair->m_child = child;
    // These copies belong to the pair, and AddToSimulation passes their addresses on, so changing
    // them leaves the definition as it was.
    pair->m_dynamics.mLinear = dynamics.mLinear;
    pair->m_dynamics.mAngular = dynamics.mAngular;
    pair->m_frames = frames;
    return pair;
}

ResourceDescriptor AssemblyDefinition::GetResourceDescriptor(u32 numParts, u32 numJoints, u32 numDrives) {
    return {LayOutDefinition(numParts, numJoints, numDrives).size, 16};
}

AssemblyDefinition* AssemblyDefinition::Initialize(const Resource& resource, u32 numParts, u32 numJoints,
                                                   u32 numDrives) {
    u8* base = static_cast<u8*>(resource.GetMemoryResource());
    if (base == nullptr) {
        return nullptr;
    }
    const DefinitionLayout l = LayOutDefinition(numParts, numJoints, numDrives);
    AssemblyDefinition* definition = new (base) AssemblyDefinition();
    definition->m_numParts = numParts;
    definition->m_numJoints = numJoints;
    definition->m_numDrives = numDrives;
    definition->m_partDef = reinterpret_cast<PartDefinition*>(base + l.partDefs);
    for (u32 i = 0; i < numParts; ++i) {
        PartDefinition::Initialize(Resource(&definition->m_partDef[i]), nullptr);
    }
    definition->m_jointParts = Build<PartPair>(base, l.jointParts, numJoints);
    definition->m_jointLimits = Build<JointLimits>(base, l.jointLimits, numJoints);
    definition->m_jointFrames = Build<JointFrames>(base, l.jointFrames, numJoints);
    definition->m_driveParts = Build<PartPair>(base, l.driveParts, numDrives);
    definition->m_driveDynamics = Build<DriveDynamics>(base, l.driveDynamics, numDrives);
    definition->m_driveFrames = Build<DriveFrames>(base, l.driveFrames, numDrives);
    definition->m_hashedPartNames = Build<u32>(base, l.names, numParts);
    return definition;
}

ResourceDescriptor Assembly::GetResourceDescriptor(u32 numParts, u32 numJoints, u32 numDrives) {
    return {LayOutAssembly(sizeof(Assembly), numParts, numJoints, numDrives).size, 16};
}

// Sets up only the object, the three list pointers and the counts; the list records stay raw
// memory until the caller constructs them. On return offset is the first byte after the last list.
// GetResourceDescriptor assumes that the lists start right after the object, so a larger starting
// offset needs correspondingly more memory.
Assembly* Assembly::Initialize(const Resource& resource, u32& offset, u32 numParts, u32 numJoints, u32 numDrives) {
    u8* base = static_cast<u8*>(resource.GetMemoryResource());
    if (base == nullptr) {
        return nullptr;
    }
    const AssemblyLayout l = LayOutAssembly(offset < sizeof(Assembly) ? u32{sizeof(Assembly)} : offset, numParts,
                                            numJoints, numDrives);
    Assembly* assembly = new (base) Assembly();
    assembly->m_partList = reinterpret_cast<Part*>(base + l.parts);
    assembly->m_jointList = reinterpret_cast<JointedPair*>(base + l.joints);
    assembly->m_driveList = reinterpret_cast<DrivenPair*>(base + l.drives);
    assembly->m_numParts = numParts;
    assembly->m_numJoints = numJoints;
    assembly->m_numDrives = numDrives;
    offset = l.size;
    return assembly;
}

Assembly* Assembly::Initialize(const Resource& resource, AssemblyDefinition* definition) {
    u32 offset = sizeof(Assembly);
    Assembly* assembly =
        Initialize(resource, offset, definition->m_numParts, definition->m_numJoints, definition->m_numDrives);
    if (assembly == nullptr) {
        return nullptr;
    }
    assembly->m_definition = definition;
    for (u32 i = 0; i < assembly->m_numParts; ++i) {
        Part::Initialize(Resource(&assembly->m_partList[i]), &definition->m_partDef[i]);
    }
    Part* parts = assembly->m_partList;
    for (u32 j = 0; j < assembly->m_numJoints; ++j) {
        // The indices are used unchecked and must be below m_numParts. They become pointers into
        // this assembly's own part list, so one definition can serve several assemblies.
        const PartPair& pp = definition->m_jointParts[j];
        JointedPair::Initialize(Resource(&assembly->m_jointList[j]), &parts[pp.m_parentIndex], &parts[pp.m_childIndex],
                                &definition->m_jointLimits[j], &definition->m_jointFrames[j]);
    }
    for (u32 k = 0; k < assembly->m_numDrives; ++k) {
        const PartPair& pp = definition->m_driveParts[k];
        DrivenPair::Initialize(Resource(&assembly->m_driveList[k]), &parts[pp.m_parentIndex], &parts[pp.m_childIndex],
                               definition->m_driveDynamics[k], definition->m_driveFrames[k]);
    }
    assembly->m_cullingTable = definition->m_cullingTable;
    return assembly;
}

// All or nothing: on false, the parts, joints and drives made by this call have been taken out
// again. Joints and drives need the bodies of both their parts, so the parts go in first.
bool Assembly::AddToSimulation(Simulation* simulation, BodyState state) {
    for (u32 i = 0; i < m_numParts; ++i) {
        Part& part = m_partList[i];
        BodyState bodyState = state;
        // A part's own static or keyframed flag counts only when the assembly goes in as active.
        // Any other state applies to all parts alike.
        if (state == ACTIVE_BODY) {
            if ((part.m_internalFlags & Part::kStaticPart) != 0) {
                bodyState = STATIC_BODY;
            } else if ((part.m_internalFlags & Part::kKeyframedPart) != 0) {
                bodyState = KEYFRAMED_BODY;
            }
        }
        // GetTransform later gives m_inverseBodyLTM times the body's transform, so the body is
        // placed with the inverse to make the part come out at m_partTM. The matrix must have an
        // orthonormal rotation part for this inverse to hold.
        const Matrix44Affine bodyTM = part.m_inverseBodyLTM != nullptr
                                          ? Mult(InverseOfMatrixWithOrthonormal3x3(*part.m_inverseBodyLTM), part.m_partTM)
                                          : part.m_partTM;
        part.m_body = simulation->AddRigidBody(bodyTM, part.m_inertia, bodyState);
        if (part.m_body == nullptr) {
            // Testing before the decrement keeps the unsigned countdown from wrapping: i of 3
            // removes 2, 1 and 0, and i of 0 removes none. Part i has no body, so it is left out.
            for (u32 k = i; k-- > 0;) {
                m_partList[k].RemoveFromSimulation(simulation);
            }
            return false;
        }
    }
    for (u32 j = 0; j < m_numJoints; ++j) {
        JointedPair& pair = m_jointList[j];
        pair.m_joint = simulation->AddJoint(pair.m_parent->m_body, pair.m_child->m_body, pair.m_frames, pair.m_limits);
        if (pair.m_joint == nullptr) {
            for (u32 k = j; k-- > 0;) {
                simulation->RemoveJoint(m_jointList[k].m_joint);
                m_jointList[k].m_joint = nullptr;
            }
            for (u32 p = 0; p < m_numParts; ++p) {
                m_partList[p].RemoveFromSimulation(simulation);
            }
            return false;
        }
    }
    for (u32 d = 0; d < m_numDrives; ++d) {
        DrivenPair& pair = m_driveList[d];
        pair.m_drive = simulation->AddDrive(pair.m_parent->m_body, pair.m_child->m_body, &pair.m_frames, &pair.m_dynamics);
        if (pair.m_drive == nullptr) {
            for (u32 k = d; k-- > 0;) {
                simulation->RemoveDrive(m_driveList[k].m_drive);
                m_driveList[k].m_drive = nullptr;
            }
            for (u32 p = 0; p < m_numParts; ++p) {
                m_partList[p].RemoveFromSimulation(simulation);
            }
            // The joint loop ran to its end before the first drive, so no joint is null here.
            for (u32 j = 0; j < m_numJoints; ++j) {
                simulation->RemoveJoint(m_jointList[j].m_joint);
                m_jointList[j].m_joint = nullptr;
            }
            return false;
        }
    }
    return true;
}

// Part::RemoveFromSimulation skips a part without a body, and null joints and drives are skipped
// here, so a second call in a row does nothing.
void Assembly::RemoveFromSimulation(Simulation* simulation) {
    for (u32 i = 0; i < m_numParts; ++i) {
        m_partList[i].RemoveFromSimulation(simulation);
    }
    for (u32 j = 0; j < m_numJoints; ++j) {
        if (m_jointList[j].m_joint != nullptr) {
            simulation->RemoveJoint(m_jointList[j].m_joint);
            m_jointList[j].m_joint = nullptr;
        }
    }
    for (u32 k = 0; k < m_numDrives; ++k) {
        if (m_driveList[k].m_drive != nullptr) {
            simulation->RemoveDrive(m_driveList[k].m_drive);
            m_driveList[k].m_drive = nullptr;
        }
    }
}

}  // namespace kv::physics
