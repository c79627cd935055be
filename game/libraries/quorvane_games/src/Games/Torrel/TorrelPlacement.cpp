// Putting a freed block on top: the flight out and up to the hover point, the steering, the drop and the
// landing, the block that fell beside the tower, and the slots of the top level.
#include <algorithm>
#include <cmath>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "Games/Torrel/Torrel.h"
#include "Maths/cQuat.h"
#include "hybrid_system/HybridManager.h"
#include "physics/PhysicsHelper.h"
#include "presentation/camera_system/CameraManager.h"

namespace {

// Height above the top reference at which GetSlotPosition places a slot, so its results are hover
// points and not resting places.
constexpr float kHoverHeight = 4.0f;
// A release higher than this above the top reference falls with high gravity; the hover height of
// 4.0 is well over it.
constexpr float kHighDrop = 1.65f;
// The turning speed up to which HasBlockDropped accepts a block as landed.
constexpr float kLandedSpin = 0.015f;

float Dot(const cVector& a, const cVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const cVector& v) { return std::sqrt(Dot(v, v)); }

cVector Normalised(cVector v) {
    const float length = Length(v);
    return length > 0.0f ? v / length : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

// The body's rotation moved a tenth of the way to the target's, the entity's matrix written back.
void BlendRotation(TorrelBlock* block, PluginPhysics* physics, const cMatrix& target) {
    cMatrix pose = block->GetHybrid()->mPosition;
    cQuat from;
    from.FromMatrix(pose);
    cQuat to;
    to.FromMatrix(target);
    cQuat blended;
    // The step is a fraction of what is left, so the turn slows as it nears the target: after ten
    // calls about 35 percent remains. It depends on the number of calls, not on elapsed time.
    blended.Slerp(from, to, 0.1f);
    const float norm = std::sqrt(blended.x * blended.x + blended.y * blended.y + blended.z * blended.z + blended.w * blended.w);
    // Normalising stops rounding errors from building up over many calls; a zero length is left
    // alone instead of being divided by.
    if (norm > 0.0f) {
        blended.Set(blended.x / norm, blended.y / norm, blended.z / norm, blended.w / norm);
    }
    physics->SetRotation(blended);
    cMatrix turned;
    blended.ToMatrix(turned);
    // The blended matrix holds rotation alone, so the old position is put back before it is
    // written to the entity.
    turned.wa = pose.wa;
    block->GetHybrid()->mPosition = turned;
}

}  // namespace

// [SECTION] The top level's slots

s32 Torrel::AdjustSlots() {
    TorrelBlock* block = m_pBlockUnderControl;
    const s32 top = m_TowerHeight;
    if (block == nullptr || block->GetHybrid() == nullptr || top < 0 || top >= kNumLevels) {
        // With no block or no valid level the last chosen slot stays in force and nothing moves.
        return m_OffsetPosition;
    }
    const cVector centre = BlockCentre(block);
    cMatrix slots[kSlots];
    for (s32 slot = 0; slot < kSlots; ++slot) {
        GetSlotPosition(slot, slots[slot]);
    }
    const auto nearestTo = [&slots](const cVector& at, s32 skip) {
        s32 best = -1;
        float bestDistance = 0.0f;
        for (s32 slot = 0; slot < kSlots; ++slot) {
            const float distance = Length(slots[slot].wa - at);
            if (slot != skip && (best < 0 || distance < bestDistance)) {
                best = slot;
                bestDistance = distance;
            }
        }
        return best;
    };
    // Skip -1 matches no slot, so all of them are candidates here.
    const s32 nearest = nearestTo(centre, -1);
    const s8 own = static_cast<s8>(BlockIndex(block));
    const s8 occupant = m_BlockTower[top][nearest];
    // A block already entered in its nearest slot is not its own occupant and displaces nothing.
    if (occupant != kEmpty && occupant != own) {
        // The block already there moves to the slot nearest to it; the one it displaces to the last.
        const s32 other = nearestTo(BlockCentre(&m_BlocksData[occupant]), nearest);
        // The slot numbers 0, 1 and 2 add up to 3, so subtracting two leaves the third: nearest 1
        // and other 0 give 2. The displaced block goes there without a check, so at most two
        // blocks may stand on the level beforehand.
        const s32 remaining = kSlots - nearest - other;
        const s8 displaced = m_BlockTower[top][other];
        m_BlockTower[top][other] = occupant;
        m_BlockTower[top][nearest] = kEmpty;
        if (displaced != kEmpty) {
            m_BlockTower[top][remaining] = displaced;
        }
    }
    cMatrix chosen;
    // Called for its side effect: the loop above left m_OffsetPosition at the last slot, and this
    // sets it to the nearest, which EnterBlock reads next. The matrix itself is not used.
    GetSlotPosition(nearest, chosen);
    return nearest;
}

void Torrel::GetSlotPosition(s32 slot, cMatrix& out) {
    const cMatrix reference = TopReference();
    // Each call records its slot here, so whoever needs a certain slot in EnterBlock must ask for
    // that one last.
    m_OffsetPosition = slot;
    // A further quarter turn about the vertical axis: each level lies across the one below.
    out.xa = -reference.za;
    out.ya = reference.ya;
    out.za = reference.xa;
    // Slot 1 is the centre, 0 lies one spacing to the negative side and 2 one to the positive
    // side.
    const float offset = kSlotSpacing * static_cast<float>(slot - 1);
    const cVector r = reference.wa;
    // In effect a parity test of the height: at height 4 the values are 0 to 2 and the slots
    // spread along z, at height 5 they are 3 to 5 and spread along x.
    if ((3 * m_TowerHeight + slot) % 6 > 2) {
        out.wa = cVector(r.x + offset, r.y + kHoverHeight, r.z, 1.0f);
    } else {
        out.wa = cVector(r.x, r.y + kHoverHeight, r.z + offset, 1.0f);
    }
}

void Torrel::EnterBlock(TorrelBlock* block) {
    const s32 id = BlockIndex(block);
    if (id < 0 || m_TowerHeight < 0 || m_TowerHeight >= kNumLevels) {
        return;
    }
    // Normally the slot AdjustSlots has just chosen. If it is out of range or held by another
    // block, the first slot offered is taken, and with none the block is not entered.
    s32 slot = m_OffsetPosition;
    if (slot < 0 || slot >= kSlots || (m_BlockTower[m_TowerHeight][slot] != kEmpty && m_BlockTower[m_TowerHeight][slot] != id)) {
        slot = GetFirstSlot();
        if (slot < 0) {
            return;
        }
    }
    m_BlockTower[m_TowerHeight][slot] = static_cast<s8>(id);
    PlatformTrace("Block placed in slot %d\n", static_cast<int>(slot));
    // Just this chance value records the colour placed; colours other than 0, 1 and 2 leave the
    // flags as they are.
    if (m_bAdvanced && m_ChanceBlock == 6) {
        switch (block->m_BlockColour) {
            case 0: m_cCBRedDropped = true; break;
            case 1: m_cCBYellowDropped = true; break;
            case 2: m_cCBBlueDropped = true; break;
            default: break;
        }
    }
}

namespace TorrelState {

// [SECTION] Detached: out and up to the hover point

void BlockDetachedState::Enter(Torrel* game) {
    game->m_bDisplayHighlight = false;
    if (!game->m_Options.isGameShowMiniGame && game->m_BlockExtractionTimer.m_State != GameTimer::STATE_STOPPED) {
        game->m_RewardsManager.OnFastBlockRemoval(game->m_CurrentPlayerID);
    }
    TorrelBlock* block = game->m_pBlockUnderControl;
    PluginPhysics* physics = block != nullptr ? block->GetPhysics() : nullptr;
    if (physics == nullptr) {
        // Without a body the flight cannot be steered, so the game goes back to the view state
        // before anything of the tower is changed.
        game->GoToViewState();
        return;
    }
    // The flight is driven by setting velocities, which gravity would pull off course; DropBlock
    // turns gravity on again.
    physics->m_Attributes.m_EnableZeroGravity = true;
    m_BlockStagingPoint = block->GetHybrid()->mPosition;
    cVector p = Torrel::BlockCentre(block);
    const float radius = std::sqrt(p.x * p.x + p.z * p.z);
    // The first target lies at least 15 from the vertical axis, so the block clears the tower
    // before it goes over the top. A centre at x 3, z 4 has radius 5 and is scaled by 3 to x 9, z
    // 12. A block exactly on the axis has no direction to scale and stays there.
    if (radius < 15.0f && radius > 0.0f) {
        p.x *= 15.0f / radius;
        p.z *= 15.0f / radius;
    }
    // One unit higher than the hover point, so the second leg comes in from slightly above.
    p.y = game->TopReference().wa.y + 5.0f;
    cMatrix slot;
    game->GetSlotPosition(game->GetFirstSlot(), slot);
    m_BlockStagingPoint = slot;
    // The first leg already turns towards the slot's orientation, but flies to the point beside
    // the tower.
    m_BlockStagingPoint.wa = cVector(p.x, p.y, p.z, 1.0f);
    m_StagingPointState = eSP_ONE;
    const s32 id = game->BlockIndex(block);
    // Looked up before the cells are cleared, because RemoveMassBiasing still needs the level the
    // block came from.
    const s32 level = game->FindBlockLevel(id);
    for (s32 cell = 0; level >= 0 && cell < Torrel::kSlots; ++cell) {
        if (game->m_BlockTower[level][cell] == id) {
            game->m_BlockTower[level][cell] = Torrel::kEmpty;
        }
    }
    game->RemoveMassBiasing(block, level);
    game->m_bCameraZoominBlocked = true;
}

void BlockDetachedState::Update(Torrel* game) {
    TorrelBlock* block = game->m_pBlockUnderControl;
    PluginPhysics* physics = block != nullptr ? block->GetPhysics() : nullptr;
    if (physics == nullptr) {
        // The body can vanish during the flight; control is given up first so that the view state
        // does not start with a dead block.
        game->m_pBlockUnderControl = nullptr;
        game->GoToViewState();
        return;
    }
    const cVector d = m_BlockStagingPoint.wa - Torrel::BlockCentre(block);
    physics->ChangeAngularVelocityTo(cVector(0.0f, 0.0f, 0.0f, 0.0f), 0.01f);
    BlendRotation(block, physics, m_BlockStagingPoint);
    if (m_StagingPointState == eSP_ONE) {
        // The speed is three times the remaining distance, so the block slows as it arrives. The
        // second leg has the same factor with a stronger pull.
        physics->ChangeVelocityTo(d * 3.0f, 0.03f);
        // The turn inwards starts 3.0 before the side point, without a stop there. The slot is
        // asked for again, as the top may have changed during the flight.
        if (Length(d) < 3.0f) {
            game->GetSlotPosition(game->GetFirstSlot(), m_BlockStagingPoint);
            m_StagingPointState = eSP_ABOVE;
            TorrelBlock* middle = game->GetTorrelBlock(game->GetBlockId(game->m_TowerHeight - 1, 1));
            game->GotoBlockPlacementCamera(middle != nullptr ? middle->GetHybrid() : nullptr);
        }
    } else {
        physics->ChangeVelocityTo(d * 3.0f, 0.06f);
        // The second leg must come much closer, since steering takes over from this position.
        if (Length(d) < 0.1f) {
            game->SetState(&game->m_BlockPlacementState);
        }
    }
}

void BlockDetachedState::Exit(Torrel* game) {
    game->m_bDisplayHighlight = true;
    game->m_bCameraZoominBlocked = false;
}

// [SECTION] Placement: steering, the drop and the landing

bool BlockPlacementState::IsSteering(Torrel* game) {
    TorrelPlayer* player = game->CurrentPlayer();
    if (player == nullptr || !game->m_bCanGrabBlock) {
        return false;
    }
    // Update keeps m_bCursorHidden equal to the last result, which makes this a latch: steering
    // starts with a press on the controlled block, goes on while the button is held even if the
    // pointer leaves the block, and ends on release.
    if (game->m_bCursorHidden) {
        return player->GrabButtonHeld();
    }
    cVector hit;
    TorrelBlock* block = nullptr;
    return player->GrabButtonPressed() && game->GetPointerWorldPosition(hit, &block) && block == game->m_pBlockUnderControl &&
           block != nullptr;
}

void BlockPlacementState::Enter(Torrel* game) {
    m_BlockReferencePoint = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_CursorStartPointX = m_CursorStartPointY = 0;
    m_bVFXPlayed = m_bDontPlaceBlock = false;
    game->GetSlotPosition(game->GetFirstSlot(), m_BlockStagingPoint);
    // Until the player steers, the block is held at the first slot's hover point.
    m_Target = m_BlockStagingPoint.wa;
    TorrelPlayer* player = game->CurrentPlayer();
    // A button still held from pulling the block out carries on as steering, without a new press.
    m_bButtonHeld = player != nullptr && player->GrabButtonHeld() && game->m_bCanGrabBlock;
    m_bPendingDrop = false;
    if (game->m_pCurrentBlock != nullptr) {
        game->m_pBlockUnderControl = game->m_pCurrentBlock;
        game->m_BlockUnderControlNumber = game->m_CurrentBlockNumber;
    }
    // A player who is out cannot steer, so the block is released at once and Update goes straight
    // to the drop.
    if (!game->CurrentPlayerAlive()) {
        m_bPendingDrop = true;
        DropBlock(game);
    }
    m_DropTimer.Reset();
    m_CurrentSlot = game->GetFirstSlot();
    game->m_bCursorHidden = m_bButtonHeld;
    game->SetPointerMode(m_bButtonHeld ? WII_POINTER_HAND : WII_POINTER_FINGER);
    game->m_bCameraZoominBlocked = game->m_CameraInputLocked = true;
    game->GotoBlockPlacementCamera(game->m_pBlockUnderControl != nullptr ? game->m_pBlockUnderControl->GetHybrid() : nullptr);
}

void BlockPlacementState::Update(Torrel* game) {
    const bool steering = IsSteering(game);
    TorrelBlock* block = game->m_pBlockUnderControl;
    const s32 controller = game->CurrentController();
    if (!game->CurrentPlayerAlive() && !m_bPendingDrop) {
        m_bPendingDrop = true;
        if (block != nullptr) {
            block->SetHighGravity();
        }
    } else if (controller >= 0 && controller < static_cast<s32>(Wii::Pointer::kControllers)) {
        Wii::Pointer::Data& pointer = Wii::gPointer.mData[controller];
        CameraManager* cameras = CameraManager::GetInstance();
        cVector screen(0.0f, 0.0f, 0.0f, 0.0f);
        if (steering && block != nullptr && block->GetHybrid() != nullptr && cameras != nullptr &&
            cameras->CalculateScreenCoordinates(Torrel::BlockCentre(block), screen, false)) {
            // Projected coordinates from -1 to 1 become positions on an 800 by 450 screen with
            // both axes reversed: 0, 0 gives the middle 400, 225 and 1, 1 gives 0, 0. The hand is
            // thus drawn on the block itself instead of where the player points.
            pointer.overridePosition = cVector(400.0f * (1.0f - screen.x), 225.0f * (1.0f - screen.y), 0.0f, 0.0f);
            pointer.cursorDistance = 100.0f;
            pointer.bOverridePosition = true;
            game->SetPointerMode(WII_POINTER_HAND);
        } else if (!steering) {
            pointer.bOverridePosition = false;
            game->SetPointerMode(WII_POINTER_FINGER);
            game->CheckForHighlightedBlock();
        }
    }
    if (game->m_bCursorHidden != steering) {
        PlatformTrace("Changing cursor hidden state to %s\n", steering ? "hidden" : "visible");
        // Stored before the movement below, whose own call to IsSteering then takes the held
        // branch when steering has just begun.
        game->m_bCursorHidden = steering;
        game->SetPointerMode(steering ? WII_POINTER_HAND : WII_POINTER_FINGER);
    }
    // Once released the block belongs to physics, so free movement is skipped until the player
    // catches it again.
    if (m_bPendingDrop) {
        UpdateDropped(game, steering);
        return;
    }
    UpdateInputFreeMovement(game);
    if (steering && block != nullptr && block->GetHybrid() != nullptr) {
        game->PlayVFX(eVFX_BlockLocator, Torrel::BlockCentre(block));
    } else {
        game->StopVFX(eVFX_BlockLocator);
    }
}

void BlockPlacementState::UpdateDropped(Torrel* game, bool steering) {
    if (TorrelBlock* falling = game->m_pFallingBlock; falling != nullptr && falling->GetHybrid() != nullptr) {
        const cMatrix reference = game->TopReference();
        const cVector u = Normalised(reference.ya);
        const cVector face = reference.wa + u * 0.55f;
        const cVector centre = Torrel::BlockCentre(falling);
        const cVector down(0.0f, reference.wa.y - centre.y, 0.0f, 0.0f);
        const float denominator = Dot(u, down);
        // Finds where the vertical line from the block's centre to the reference height meets the
        // plane of the top face, as a fraction of that line. With an upright reference at y 10 and
        // the centre at 14, the face is at 10.55 and t is 3.45 / 4 = 0.86.
        const float t = denominator != 0.0f ? Dot(u, face - centre) / denominator : -1.0f;
        // Outside 0 to 1 the centre is no longer above the face: with the reference at 10, a
        // centre at 10.3 gives about -0.83 and one at 9.5 gives 2.1. A line parallel to the plane
        // gets -1 and ends here too.
        if (t < 0.0f || t > 1.0f) {
            // Below the top face of the highest full level: the block fell beside the tower.
            game->SetPlayerOut(game->m_PlayerResponsible);
            falling->EnableHitHandler(true);
            gAudioInterface.PlaySFX("Torrel_shout");
            // Set before the game over state is entered, because Exit reads it to leave the
            // tower's slots alone.
            m_bDontPlaceBlock = true;
            game->GoToGameOverState();
            return;
        }
        const cVector q = centre + down * t;
        // The distance is tested first, so the ray is not cast and the landing effect not played
        // while the block is still high.
        if (centre.y - q.y < 0.6f && HasBlockDropped(game, q)) {
            if (game->m_pBlockUnderControl != nullptr) {
                game->m_pBlockUnderControl->ResetGravity();
            }
            TorrelBlock* disturbed = game->CheckOtherBlocks();
            if (disturbed == nullptr) {
                game->m_Krumple.PlayBlockDropped();
                game->m_bTimeRemaingClockRunning = false;
                game->StoreScore();
                // A null falling block is the sign of success: the timer branch below moves on to
                // the settle state once the countdown has stopped.
                game->m_pFallingBlock = nullptr;
            } else {
                // A knocked block of the top level must settle in its turn before the turn ends.
                game->AdjustSlots();
                if (!m_bDontPlaceBlock) {
                    game->EnterBlock(game->m_pBlockUnderControl);
                }
                // Lets the landing effect play again for the disturbed block, which now goes
                // through the same landing test.
                m_bVFXPlayed = false;
                const s32 id = game->BlockIndex(disturbed);
                // The disturbed block takes over all three roles, so from here it can be caught,
                // steered and dropped like the first.
                game->m_pFallingBlock = game->m_pCurrentBlock = game->m_pBlockUnderControl = disturbed;
                game->m_CurrentBlockNumber = game->m_BlockUnderControlNumber = id;
                game->m_HintsManager.OtherBlockNotPlaced();
                const s32 level = game->FindBlockLevel(id);
                for (s32 cell = 0; level >= 0 && cell < Torrel::kSlots; ++cell) {
                    if (game->m_BlockTower[level][cell] == id) {
                        // Its old cell is emptied so that Exit can enter it wherever it comes to
                        // rest.
                        game->m_BlockTower[level][cell] = Torrel::kEmpty;
                    }
                }
                game->RemoveMassBiasing(disturbed, level);
            }
        }
    }
    // Pressing on a block that is still falling catches it: the pending drop is cancelled and the
    // next update steers again. After a landing m_pFallingBlock is null, so a placed block cannot
    // be picked up this way.
    if (game->m_pFallingBlock != nullptr && steering) {
        m_DropTimer.Reset();
        m_bButtonHeld = m_bPendingDrop = false;
        const s32 controller = game->CurrentController();
        Wii::gPointer.GetCursorPosition(controller, &m_CursorStartPointX, &m_CursorStartPointY);
        m_BlockReferencePoint = Torrel::BlockCentre(game->m_pFallingBlock) - game->TopReference().wa;
        return;
    }
    m_DropTimer.Update();
    if (m_DropTimer.m_State == GameTimer::STATE_STOPPED) {
        if (game->m_pFallingBlock != nullptr) {
            // The timeout does not end the turn; while a block is still falling it just gives the
            // hint, and the state goes on waiting.
            if (m_DropTimer.TimedOut()) {
                game->m_HintsManager.BlockNotPlaced();
            }
        } else {
            game->SetState(&game->m_WaitForSettleState);
        }
    }
}

void BlockPlacementState::UpdateInputFreeMovement(Torrel* game) {
    if (IsSteering(game)) {
        s32 x = 0;
        s32 y = 0;
        Wii::gPointer.GetCursorPosition(game->CurrentController(), &x, &y);
        const cVector f = game->HorizontalViewDirection();
        const cVector r = Normalised(cVector(0.0f, 1.0f, 0.0f, 0.0f) * f);
        const cVector reference = game->TopReference().wa;
        // The screen width covers 10 units around the tower's centre: x 0 gives 5, 400 gives 0 and
        // 800 gives -5. The height runs from 10 above the reference at y 0 down to 0 at y 450.
        // There is no depth control: the target stays in the upright plane through the reference.
        const float across = 5.0f - 10.0f * static_cast<float>(x) / 800.0f;
        m_Target = cVector(reference.x + across * r.x, reference.y + 10.0f * (450.0f - static_cast<float>(y)) / 450.0f,
                           reference.z + across * r.z, 1.0f);
    }
    // Runs without steering too, with the last target, so that a block let alone keeps hovering.
    UpdateFreeMovementMotion(game, m_Target);
}

void BlockPlacementState::UpdateFreeMovementMotion(Torrel* game, const cVector& target) {
    TorrelBlock* block = game->m_pBlockUnderControl;
    PluginPhysics* physics = block != nullptr ? block->GetPhysics() : nullptr;
    if (physics == nullptr) {
        return;
    }
    // Just the orientation of the slot is wanted; the position is replaced by the target on the
    // next line.
    game->GetSlotPosition(m_CurrentSlot, m_BlockStagingPoint);
    m_BlockStagingPoint.wa = cVector(target.x, target.y, target.z, 1.0f);
    BlendRotation(block, physics, m_BlockStagingPoint);
    physics->ChangeAngularVelocityTo(cVector(0.0f, 0.0f, 0.0f, 0.0f), 0.01f);
    TorrelPlayer* player = game->CurrentPlayer();
    const bool held = player != nullptr && player->GrabButtonHeld() && game->m_bCanGrabBlock;
    // Compared with the value from the last update before it is overwritten below. Losing
    // m_bCanGrabBlock counts as a release too.
    if (m_bButtonHeld && !held) {
        m_bPendingDrop = true;
    }
    // Holding the button away from the block does not set this, so letting go there drops nothing.
    m_bButtonHeld = IsSteering(game);
    physics->ChangeVelocityTo((target - Torrel::BlockCentre(block)) * 4.0f, 0.06f);
    // Comes after the steering velocity is set, so that DropBlock's braking is the last word.
    if (m_bPendingDrop) {
        DropBlock(game);
        m_DropTimer.CountDownSeconds(2.5f);
    }
}

void BlockPlacementState::DropBlock(Torrel* game) {
    TorrelBlock* block = game->m_pBlockUnderControl;
    PluginPhysics* physics = block != nullptr ? block->GetPhysics() : nullptr;
    if (physics != nullptr) {
        // Measured at the moment of release: from 1.2 above the reference the block keeps its
        // gravity, from 4.0 it gets the high one.
        if (Torrel::BlockCentre(block).y - game->TopReference().wa.y > kHighDrop) {
            block->SetHighGravity();
        }
        // Takes out the steering motion so the block falls down rather than being thrown sideways.
        physics->ChangeVelocityTo(cVector(0.0f, 0.0f, 0.0f, 0.0f), 0.1f);
        physics->m_Attributes.m_EnableZeroGravity = false;
        game->m_pFallingBlock = block;
        // A handler still waiting for its first hit is left where it is; it clears its pointer
        // itself once it has played its sound.
        if (game->m_BlockHitHandler.m_pPhysics == nullptr) {
            game->m_BlockHitHandler.m_pPhysics = physics;
            physics->RegisterPhysicsHitHandler(&game->m_BlockHitHandler);
        }
        block->m_Friction = 2.0f;
    }
    // Started even without a body, so that the state still has a countdown to run out.
    m_DropTimer.CountDownSeconds(2.5f);
}

bool BlockPlacementState::HasBlockDropped(Torrel* game, const cVector& point) {
    TorrelBlock* falling = game->m_pFallingBlock;
    PluginPhysics* physics = falling != nullptr ? falling->GetPhysics() : nullptr;
    if (physics == nullptr) {
        return false;
    }
    // From just under the block's own bottom face, so that the ray cannot meet the block itself.
    const cVector centre = Torrel::BlockCentre(falling);
    const float half = 0.5f * falling->m_BlockSize + 0.01f;
    const cVector start(centre.x, centre.y - half, centre.z, 1.0f);
    // The ray ends one level height below the centre, so a surface further down does not count as
    // a landing.
    const cVector end(centre.x, centre.y - Torrel::kLevelHeight, centre.z, 1.0f);
    float fraction = 1.0f;
    cVector normal;
    Hybrid* hit = nullptr;
    const bool option = false;
    const bool cast = PhysicsHelper::CastRay(start, end, option,
                                             PhysicsHelper::GetCollisionFilter(Torrel::kPointerFilterGroup, 0, 0, 0), fraction,
                                             normal, nullptr, &hit);
    // The surface must be a tower block with a body; touching the table or another object is no
    // landing.
    const bool landed = cast && hit != nullptr && (hit->mFlags & eHYBRIDFLAG_TORREL_BLOCK) != 0 &&
                        gHybridManager.GetpPlugin(hit, ePLUGIN_PHYSICS) != nullptr;
    cVector omega(0.0f, 0.0f, 0.0f, 0.0f);
    physics->GetAngularVelocity(omega);
    const float spin = std::fabs(omega.z);
    PlatformTrace("Angular Velocity around Z = %.3f\n", static_cast<double>(spin));
    // The effect marks the first contact and plays once per block, even if the block is still
    // turning and the result is false.
    if (landed && !m_bVFXPlayed) {
        m_bVFXPlayed = true;
        game->PlayVFX(eVFX_BlockPlacement, point);
        gAudioInterface.PlaySFX("block_on_top_perfect");
    }
    // Contact alone is not enough: at a spin of 0.02 the block is still rocking and is asked again
    // on the next update.
    return landed && spin <= kLandedSpin;
}

void BlockPlacementState::Exit(Torrel* game) {
    const s32 controller = game->CurrentController();
    if (controller >= 0 && controller < static_cast<s32>(Wii::Pointer::kControllers)) {
        // Gives the pointer back to the player, since Update may have pinned it to the block.
        Wii::gPointer.mData[controller].bOverridePosition = false;
    }
    TorrelBlock* block = game->m_pBlockUnderControl;
    if (block != nullptr) {
        block->ResetGravity();
        // A block that fell beside the tower takes no slot and moves no block of the top.
        if (!m_bDontPlaceBlock) {
            // Must run before EnterBlock: it frees the nearest slot and leaves its number in
            // m_OffsetPosition.
            game->AdjustSlots();
        }
        if (game->m_bBombMode && block->m_bBombBlock) {
            game->DefuseBomb(block);
        }
        if (!m_bDontPlaceBlock) {
            game->EnterBlock(block);
        }
        game->HighlightBlock(block, 0);
    }
    // Cleared at the end, because the slot, bomb and highlight calls above still work on the
    // block.
    game->m_pBlockUnderControl = game->m_pCurrentBlock = nullptr;
    game->m_CurrentBlockNumber = -1;
    game->m_bTimeRemaingClockRunning = false;
    // The score timer is also stopped when the block missed the tower or high gravity was in use.
    if (game->m_bScoringActive && (m_bDontPlaceBlock || game->m_bUseHighGravity)) {
        game->m_bScoreTimerActive = false;
        game->m_ScoreTimer.Reset();
    }
    // Zooming in is unblocked below, but this two second countdown starts with it.
    game->m_DontZoomInTimer.CountDownSeconds(2.0f);
    game->m_bCameraZoominBlocked = game->m_CameraInputLocked = game->m_bBlockPlacementCamera = game->m_bCursorHidden = false;
    game->SetPointerMode(WII_POINTER_FINGER);
    game->m_HintsManager.EndBlockPlacing();
    game->GetFirstSlot();
    game->StopVFX(eVFX_BlockPlacement);
}

}  // namespace TorrelState
