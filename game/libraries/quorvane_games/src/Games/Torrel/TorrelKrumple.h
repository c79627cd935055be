#pragma once
// The mascot on the block-tower game's table: placed at the scene's locator with a collision body at the
// same place, knocked off the table (once) by a block that hits that body, hidden while the camera would
// look through him, and playing his reactions. The game owns one (Torrel::m_Krumple). Main thread only;
// the hit handler runs inside the physics step of the game's update.
#include "Krumple/KRP.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"
#include "plugins/physics/PluginPhysics.h"
#include "platform/types.h"

class Torrel;

class TorrelKrumple {
public:
    class cKrpHitHandler : public IPhysicsHitHandler {
    public:
        void HandlePhysicsHit(cCollisionInfo& info) override;
        TorrelKrumple* m_pKrp = nullptr;
        PluginPhysics* m_pPhysics = nullptr;  // the collision body's while registered
        bool m_bBlockHit = false;
    };

    // The dot of the horizontal directions to the camera and to the mascot beyond which he hides.
    static constexpr float kInTheWayDot = 0.7f;

    void Init(Torrel* game);
    void DeInit();
    void Update();
    // The same with the camera at `camera`.
    void UpdateWithCamera(const cVector& camera);
    void ResetPosition();
    void SetUseCollisionMesh(bool use);
    void ResetCollision();
    void RemoveCollision();
    void MoveKrpOutOfTheWay(const cVector& cameraPosition);
    void MoveKrpBack();
    void JumpOff();
    void PlayWin();
    void PlayLost();
    void PlayCower();
    void PlayBlockDropped();
    void PlayScared();
    void PlayIdle();
    static void DropBlockComplete(TorrelKrumple* self);
    static void KrpFallenOff(TorrelKrumple* self);
    static void KrpFallOffIdleCallback(TorrelKrumple* self);

    // The mascot's entity (null while it is not loaded).
    Hybrid* MascotEntity() const { return gKrumple.GetHybrid(); }
    // The camera position the hiding rule reads: the render view's unless a test sets one.
    static cVector CameraPosition();

    Torrel* m_pTorrel = nullptr;
    HybridRef m_KrumpleLocator;
    HybridRef m_KrumpleCollision;
    cKrpHitHandler m_KrpHitHandler;
    GameTimer m_TestScaredAnimTimer;
    bool m_bScared = false;
    bool m_bKrpInTheWay = false;
    bool m_bAlwaysOn = false;
    bool m_bKrpOffTable = false;
    bool m_bUseCollisionMesh = false;

private:
    bool InGameShow() const;
    // Plays the animation and hands it the completion callback; the callback runs at once when the
    // animation could not start.
    void Play(const char* name, const Callback0<void>& done);
    float CameraDot(const cVector& camera) const;
};

// The mascot's idle animations in the tower game: only the won entry is filled, with the theme's win
// animation, at Init.
extern KRP::AnimationState gTorrelIdleAnimations[KRP::kIdleAnimationCount];
