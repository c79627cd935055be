#include "plugins/physics/PluginPhysics.h"

#include <new>

#include "kv/collision/PrimitiveVolumes.h"
#include "kv/physics/MassProperties.h"

constinit HybridPluginInfo gPluginPhysicsInfo("PluginPhysics", &PluginPhysics::mBaseID, PluginPhysics::kKind,
                                              sizeof(PluginPhysics), sizeof(HybridPluginSeed), nullptr, nullptr);

namespace {

kv::physics::Matrix44Affine ToAffine(const cMatrix& m) {
    return {{m.xa.x, m.xa.y, m.xa.z}, {m.ya.x, m.ya.y, m.ya.z}, {m.za.x, m.za.y, m.za.z}, {m.wa.x, m.wa.y, m.wa.z}};
}

}  // namespace

void PluginPhysics::TransformToMatrix(const kv::physics::Matrix44Affine& a, cMatrix& m) {
    m.xa = cVector(a.xAxis.x, a.xAxis.y, a.xAxis.z, 0.0f);
    m.ya = cVector(a.yAxis.x, a.yAxis.y, a.yAxis.z, 0.0f);
    m.za = cVector(a.zAxis.x, a.zAxis.y, a.zAxis.z, 0.0f);
    m.wa = cVector(a.wAxis.x, a.wAxis.y, a.wAxis.z, 1.0f);
}

void PluginPhysics::GetTransform(cMatrix& matrix) const {
    if (m_pEntity == nullptr || m_pEntity->GetPart() == nullptr) {
        return;
    }
    TransformToMatrix(m_pEntity->GetPart()->GetTransform(), matrix);
}

void PluginPhysics::UpdatePhysics() {
    ++mStepCount;
    if (mpHybrid != nullptr && m_pEntity != nullptr && m_pEntity->GetPart() != nullptr &&
        m_pEntity->GetPart()->m_body != nullptr) {
        GetTransform(mpHybrid->mPosition);
    }
}

cVector& PluginPhysics::GetLinearVelocity(cVector& out) {
    if (m_pEntity != nullptr && m_pEntity->GetPart() != nullptr) {
        const kv::physics::RigidBody* body = m_pEntity->GetPart()->m_body;
        const kv::physics::Vector3 v = body != nullptr ? body->GetLinearVelocity() : kv::physics::Vector3();
        m_LinearVelocity = cVector(v.x, v.y, v.z, 0.0f);
    }
    out = m_LinearVelocity;
    return m_LinearVelocity;
}

void PluginPhysics::SetUpBoxBody(const cVector& halfExtents, f32 mass, const cMatrix& matrix, bool isStatic,
                                 u32 filter) {
    static_assert(sizeof(kv::collision::BoxVolume) == sizeof(kv::collision::Volume));
    new (&m_Entity.m_vol) kv::collision::BoxVolume({halfExtents.x, halfExtents.y, halfExtents.z}, 0.0f);
    kv::physics::PartDefinition& definition = *m_Entity.GetPartDefinition();
    definition.m_volume = &m_Entity.m_vol;
    if (!isStatic) {
        kv::physics::ComputeMassProperties(definition, mass, 0.0f, nullptr);
    }
    m_Entity.InitializePart(isStatic ? 1u : 0u);
    m_Entity.GetPart()->m_partTM = ToAffine(matrix);
    m_Entity.GetAssembly()->m_groupID = filter;
    m_pEntity = &m_Entity;
    mbStatic = isStatic;
    mBodyMin = cVector(-halfExtents.x, -halfExtents.y, -halfExtents.z);
    mBodyMax = cVector(halfExtents.x, halfExtents.y, halfExtents.z);
}

bool PluginPhysics::TurnOn() {
    KVPhysicsManager* manager = KVPhysicsManager::GetInstance();
    if (manager == nullptr || manager->GetWorld() == nullptr || m_pEntity == nullptr || m_pEntity->GetPart() == nullptr) {
        return false;
    }
    kv::physics::Part* part = m_pEntity->GetPart();
    part->m_userData = mpHybrid;
    m_pEntity->GetAssembly()->m_userData = mpHybrid;
    if (!m_PhysicsKVListener.IsInitialized()) {
        m_PhysicsKVListener.Init(*m_pEntity, *this, mpHybrid);
    }
    if (!manager->GetWorld()->ContainsAssembly(*m_pEntity->GetAssembly()) && !manager->AddEntity(m_pEntity)) {
        return false;
    }
    part->m_body->SetStateWord(part->m_body->GetStateWord() | kv::physics::SPY_BODY);
    manager->AddActivePhysicsPlugin(this);
    return true;
}

void PluginPhysics::TurnOff() {
    if (KVPhysicsManager* manager = KVPhysicsManager::GetInstance()) {
        if (m_pEntity != nullptr) {
            manager->RemoveEntity(m_pEntity);
        }
        manager->RemoveActivePhysicsPlugin(this);
    }
}

void PluginPhysics::DeInit() {
    TurnOff();
    m_PhysicsKVListener.DeInit();
}

void PluginPhysics::SetStatic(bool isStatic) {
    mbStatic = isStatic;
    if (m_pEntity != nullptr) {
        m_pEntity->SetStatic(isStatic);
    }
}

bool PluginPhysics::OnHybridImpact(Hybrid*, const cVector&, const cVector&, float, float, u32) {
    ++mHybridImpacts;
    return true;
}

bool PluginPhysics::OnSceneryImpact(const cVector&, const cVector&, float, u32, PhysicsKVListener::ContactInformation*) {
    ++mSceneryImpacts;
    return true;
}

void PluginPhysics::OnHybridSeparate(Hybrid*) { ++mSeparations; }

void PluginPhysics::GetObjectWorldAABB(cVector& min, cVector& max) const {
    const cVector origin = mpHybrid != nullptr ? mpHybrid->mPosition.GetAxisW() : cVector(0.0f, 0.0f, 0.0f);
    min = origin + mBodyMin;
    max = origin + mBodyMax;
}

void PluginPhysics::GetObjectSize(cVector& size, cVector& centre) const {
    const cVector origin = mpHybrid != nullptr ? mpHybrid->mPosition.GetAxisW() : cVector(0.0f, 0.0f, 0.0f);
    size = mBodyMax - mBodyMin;
    centre = origin + (mBodyMin + mBodyMax) * 0.5f;
    centre.w = 1.0f;
}

void PluginPhysics::TeleportWithInterpolation(const cMatrix& matrix, TeleportType, bool, bool) {
    if (mpHybrid != nullptr) {
        mpHybrid->mPosition = matrix;
    }
    ++mTeleportCount;
}

void PluginPhysics::TeleportWithCut(const cMatrix& matrix, TeleportType, bool) {
    if (mpHybrid != nullptr) {
        mpHybrid->mPosition = matrix;
    }
    ++mCutCount;
}
