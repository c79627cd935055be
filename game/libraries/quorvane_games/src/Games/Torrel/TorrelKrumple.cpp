/*
 * Drives the tower game's mascot through the global gKrumple while this class keeps the flags that
 * decide what he may do. Init must run first, since it sets the game pointer and registers the two
 * entity references that the position and collision code reads. Update hides or shows him by
 * camera angle and counts down a scare, which ends in the same JumpOff that a block hit triggers.
 * JumpOff sets m_bKrpOffTable, which blocks the win, lost and scared reactions until ResetPosition
 * or Init clears it. Animation callbacks carry the object as an argument to static functions.
 */
#include "Games/Torrel/TorrelKrumple.h"

#include <cmath>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/Torrel/Torrel.h"
#include "Krumple/KRPCustomiseManager.h"
#include "hybrid_system/HybridManager.h"
#include "presentation/camera_system/CameraManager.h"

KRP::AnimationState gTorrelIdleAnimations[KRP::kIdleAnimationCount];

namespace {

constexpr float kScaredSeconds = 0.5f;

PluginPhysics* PhysicsOf(Hybrid* entity) {
    auto* physics = entity != nullptr ? static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(entity, ePLUGIN_PHYSICS)) : nullptr;
    // A plugin that has no entity yet counts as absent, so callers need just one null test.
    return physics != nullptr && physics->m_pEntity != nullptr ? physics : nullptr;
}

cVector FlatUnit(const cVector& v) {
    const float length = std::sqrt(v.x * v.x + v.z * v.z);
    // A zero length gives the zero vector instead of dividing by zero; the dot in CameraDot is
    // then 0, which counts as not in the way.
    return length > 0.0f ? cVector(v.x / length, 0.0f, v.z / length, 0.0f) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

}  // namespace

cVector TorrelKrumple::CameraPosition() {
    const CameraManager* cameras = CameraManager::GetInstance();
    return cameras != nullptr ? cameras->m_ViewMatrix.wa : cVector(0.0f, 0.0f, 0.0f, 1.0f);
}

bool TorrelKrumple::InGameShow() const { return m_pTorrel != nullptr && m_pTorrel->m_Options.isGameShowMiniGame; }

void TorrelKrumple::Play(const char* name, const Callback0<void>& done) {
    // The callback is set after the animation has started. If the start fails, done runs inside
    // this call, so callers must have finished their own state changes before calling Play.
    if (gKrumple.PlayAnimation(name, true, false)) {
        gKrumple.mAnimationCompleteCallback = done;
    } else {
        done();
    }
}

void TorrelKrumple::Init(Torrel* game) {
    m_pTorrel = game;
    m_bAlwaysOn = false;
    m_KrpHitHandler.m_pKrp = this;
    m_KrpHitHandler.m_pPhysics = nullptr;
    m_KrpHitHandler.m_bBlockHit = false;
    m_KrumpleLocator.Register("TorrelKrumpleLocator");
    m_KrumpleCollision.Register("KrpCollision");
    m_bUseCollisionMesh = false;
    // The flag is cleared just before this because SetUseCollisionMesh returns early when the
    // value does not change. The game pointer and both references must be in place by now, as
    // ResetCollision uses all three to teleport the body.
    SetUseCollisionMesh(true);
    // A mascot that is already on keeps his model and place and skips the entrance animation.
    if (gKrumple.mState == KRP::eDISABLED || gKrumple.mState == KRP::eOFF) {
        gKrumple.SetModel("Krumple");
        gKrumple.SetOn(true);
        ResetPosition();
        if (!InGameShow()) {
            gKrumple.PlayAnimation("torrel_krp_enter", true, false);
        }
    }
    // The won entry is filled before the table is handed over, so that PlayWin has an animation to
    // select.
    gTorrelIdleAnimations[KRP::eWON] = KRP::AnimationState(gKRPCustomiseManager.GetKrpWinAnimations(), true);
    gKrumple.SetIdleAnimations(gTorrelIdleAnimations);
    PlayIdle();
    m_bKrpInTheWay = false;
    m_bKrpOffTable = false;
}

void TorrelKrumple::DeInit() {
    // Goes first: moving the body away needs both the game pointer and the collision reference,
    // which are dropped below.
    RemoveCollision();
    m_pTorrel = nullptr;
    m_KrumpleLocator.UnRegister();
    m_KrumpleCollision.UnRegister();
}

void TorrelKrumple::ResetPosition() {
    Hybrid* locator = m_KrumpleLocator.GetpHybrid();
    if (locator != nullptr) {
        gKrumple.SetPositionWithCut(locator->mPosition);
    }
    m_bScared = false;
    // The idle animation replaces the fall or its looping game show idle, but just for a mascot
    // who had left the table.
    if (m_bKrpOffTable) {
        m_bKrpOffTable = false;
        gKrumple.PlayAnimation("Torrel_Krp_Idle_01", false, false);
    }
    ResetCollision();
    PlayIdle();
}

void TorrelKrumple::PlayIdle() {
    const bool show = InGameShow();
    const u32 players = m_pTorrel != nullptr ? m_pTorrel->m_Options.numLocalPlayers + m_pTorrel->m_Options.numAiPlayers +
                                                   m_pTorrel->m_Options.numNetworkPlayers
                                             : 0;
    // The winning idle needs a game show with at least two players of any kind: one local and one
    // AI player qualify, a lone local player gets the default.
    gKrumple.SetIdleState(show && players > 1 ? KRP::eWINNING : KRP::eDEFAULT);
}

void TorrelKrumple::SetUseCollisionMesh(bool use) {
    if (m_bUseCollisionMesh == use) {
        return;
    }
    m_bUseCollisionMesh = use;
    if (use) {
        ResetCollision();
    } else {
        RemoveCollision();
    }
}

void TorrelKrumple::ResetCollision() {
    if (!m_bUseCollisionMesh) {
        return;
    }
    Hybrid* body = m_KrumpleCollision.GetpHybrid();
    PluginPhysics* physics = PhysicsOf(body);
    // A null m_pPhysics means not registered, so repeated calls move the body again without adding
    // the handler twice.
    if (physics != nullptr && m_KrpHitHandler.m_pPhysics == nullptr) {
        m_KrpHitHandler.m_pKrp = this;
        m_KrpHitHandler.m_pPhysics = physics;
        m_KrpHitHandler.m_bBlockHit = false;
        physics->RegisterPhysicsHitHandler(&m_KrpHitHandler);
    }
    Hybrid* locator = m_KrumpleLocator.GetpHybrid();
    if (body != nullptr && locator != nullptr && m_pTorrel != nullptr) {
        body->mPosition = locator->mPosition;
        m_pTorrel->Teleport(m_KrumpleCollision, locator->mPosition);
    }
}

void TorrelKrumple::RemoveCollision() {
    if (Hybrid* body = m_KrumpleCollision.GetpHybrid(); body != nullptr && m_pTorrel != nullptr) {
        cMatrix away = body->mPosition;
        // The body is parked far below the table with its rotation kept, and both the entity
        // matrix and the physics body are moved so that they agree.
        away.wa = cVector(0.0f, -150.0f, 0.0f, 1.0f);
        body->mPosition = away;
        m_pTorrel->Teleport(m_KrumpleCollision, away);
    }
    if (m_KrpHitHandler.m_pPhysics != nullptr) {
        m_KrpHitHandler.m_pPhysics->UnregisterPhysicsHitHandler(&m_KrpHitHandler);
    }
    // The null pointer also makes HandlePhysicsHit ignore any later hit, and lets ResetCollision
    // register again.
    m_KrpHitHandler.m_pPhysics = nullptr;
    m_KrpHitHandler.m_bBlockHit = false;
}

float TorrelKrumple::CameraDot(const cVector& camera) const {
    const Hybrid* mascot = MascotEntity();
    const cVector at = mascot != nullptr ? mascot->mPosition.wa : cVector(0.0f, 0.0f, 0.0f, 1.0f);
    const cVector tower = m_pTorrel != nullptr && m_pTorrel->m_TorrelTower.GetpHybrid() != nullptr
                              ? m_pTorrel->m_TorrelTower.GetpHybrid()->mPosition.wa
                              : cVector(0.0f, 0.0f, 0.0f, 1.0f);
    const cVector a = FlatUnit(camera - tower);
    const cVector b = FlatUnit(at - tower);
    // Both directions start at the tower and ignore height, so the result is the cosine of the
    // angle between camera and mascot seen from above. With the tower at the origin, a camera at
    // (0, 10, 10) and a mascot at (5, 0, 5) give about 0.707, just over kInTheWayDot.
    return a.x * b.x + a.z * b.z;
}

void TorrelKrumple::Update() { UpdateWithCamera(CameraPosition()); }

void TorrelKrumple::UpdateWithCamera(const cVector& camera) {
    if (m_bAlwaysOn) {
        if (m_bKrpInTheWay) {
            MoveKrpBack();
        }
    } else if (!m_bKrpInTheWay) {
        // Height and side matter just for hiding. Once hidden he returns on the angle alone, so a
        // camera that rises above 20 in the same direction leaves him hidden.
        if (camera.y < 20.0f && camera.z > 0.0f && CameraDot(camera) > kInTheWayDot) {
            MoveKrpOutOfTheWay(camera);
        }
    } else if (CameraDot(camera) < kInTheWayDot) {
        MoveKrpBack();
    }
    if (m_bScared) {
        m_TestScaredAnimTimer.Update();
        // PlayScared started this countdown; when it ends, the scare turns into the jump. The flag
        // is cleared first so that the jump starts once per scare.
        if (m_TestScaredAnimTimer.m_State == GameTimer::STATE_STOPPED) {
            m_bScared = false;
            JumpOff();
        }
    }
}

void TorrelKrumple::MoveKrpOutOfTheWay(const cVector&) {
    if (m_pTorrel == nullptr || !m_pTorrel->m_bMoveKrpOutOfTheWay) {
        // m_bKrpInTheWay stays false here, so the test is repeated on the next update and he hides
        // as soon as the game permits it.
        return;
    }
    m_bKrpInTheWay = true;
    gKrumple.SetOn(false);
}

void TorrelKrumple::MoveKrpBack() {
    m_bKrpInTheWay = false;
    gKrumple.SetOn(true);
}

void TorrelKrumple::cKrpHitHandler::HandlePhysicsHit(cCollisionInfo& info) {
    if (m_pPhysics == nullptr || info.m_OtherId.GetpHybrid() == nullptr || m_pKrp == nullptr) {
        return;
    }
    gAudioInterface.PlaySFX("block_on_floor");
    gAudioInterface.PlaySFX("hit_by_block");
    m_pKrp->JumpOff();
}

void TorrelKrumple::JumpOff() {
    m_bKrpOffTable = true;
    // The collision goes before the animation starts, so further blocks cannot knock him off again
    // during the fall.
    RemoveCollision();
    Play(InGameShow() ? "Torrel_krp_fall_off_gameshow_01" : "Torrel_krp_fall_off", MakeCallback(&TorrelKrumple::KrpFallenOff, this));
}

void TorrelKrumple::KrpFallenOff(TorrelKrumple* self) {
    if (self->InGameShow()) {
        KrpFallOffIdleCallback(self);
        return;
    }
    if (Hybrid* mascot = self->MascotEntity()) {
        cMatrix under = mascot->mPosition;
        // Outside the game show he is parked under the table once the fall ends; he stays switched
        // on, so ResetPosition can bring him back with a cut.
        under.wa = cVector(0.0f, -100.0f, 0.0f, 1.0f);
        gKrumple.SetPositionWithCut(under);
    }
}

void TorrelKrumple::KrpFallOffIdleCallback(TorrelKrumple* self) {
    // Only while the animation starts: a mascot switched off does not loop it at once for ever.
    if (gKrumple.PlayAnimation("Torrel_krp_fall_off_gameshow_idle_01", false, false)) {
        // Each completed run starts the next through the same callback, which makes the loop.
        gKrumple.mAnimationCompleteCallback = MakeCallback(&TorrelKrumple::KrpFallOffIdleCallback, self);
    }
}

void TorrelKrumple::PlayWin() {
    if (!m_bKrpOffTable) {
        gKrumple.SetIdleState(KRP::eWON);
    }
}

void TorrelKrumple::PlayLost() {
    if (!m_bKrpOffTable) {
        gKrumple.SetIdleState(KRP::eLOST);
    }
}

void TorrelKrumple::PlayCower() { gKrumple.PlayAnimation("torrel_krp_cower", true, false); }

void TorrelKrumple::PlayBlockDropped() {
    Play("Torrel_krp_lookup_win", MakeCallback(&TorrelKrumple::DropBlockComplete, this));
}

void TorrelKrumple::DropBlockComplete(TorrelKrumple* self) { self->PlayIdle(); }

void TorrelKrumple::PlayScared() {
    if (m_bKrpOffTable) {
        return;
    }
    gKrumple.PlayAnimation("Torrel_Krp_Scared", true, false);
    // The half second is the delay before JumpOff, counted by UpdateWithCamera, and does not
    // depend on the animation's length.
    m_TestScaredAnimTimer.CountDownSeconds(kScaredSeconds);
    m_bScared = true;
}
