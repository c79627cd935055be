// Pointing at the tower and pulling a block out of it: the ray from the camera through the remote's
// cursor, the outline and surface highlight of the pointed block, the blocks that may be touched, the
// tap and its push, the elastic pull with its band, the sliding sound, the test that a pulled block is
// free of the tower, and the removal of a block in bomb play.
#include <algorithm>
#include <cmath>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "Games/Torrel/Torrel.h"
#include "hybrid_system/HybridManager.h"
#include "physics/PhysicsHelper.h"

namespace {

constexpr float kRayLength = 300.0f;
// This is 7 squared, so BlockDetached can compare squared lengths without taking a root.
constexpr float kFreeDistanceSquared = 49.0f;

// A zero vector comes back as zero instead of dividing by zero, and GetPointerRay relies on that
// to detect a missing direction. The w of the input is dropped. For example (3, 0, 4) has length 5
// and gives (0.6, 0, 0.8).
cVector Normalised(cVector v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? cVector(v.x / length, v.y / length, v.z / length, 0.0f) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

float Dot(const cVector& a, const cVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

cVector Cross(const cVector& a, const cVector& b) {
    return cVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

bool IsTowerBlock(Hybrid* entity) {
    return entity != nullptr && (entity->mFlags & eHYBRIDFLAG_TORREL_BLOCK) != 0 &&
           gHybridManager.GetpPlugin(entity, ePLUGIN_PHYSICS) != nullptr;
}

// The block must have a hybrid, since it is dereferenced without a test.
const cMatrix& Pose(TorrelBlock* block) { return block->GetHybrid()->mPosition; }

}  // namespace

// [SECTION] The pointer ray

cVector Torrel::BlockCentre(TorrelBlock* block) {
    if (block == nullptr || block->GetHybrid() == nullptr) {
        return cVector(0.0f, 0.0f, 0.0f, 1.0f);
    }
    // The entity's own translation is the fallback for a block that has no physics plugin.
    cVector centre = block->GetHybrid()->mPosition.wa;
    if (PluginPhysics* physics = block->GetPhysics()) {
        physics->GetObjectPosition(centre);
    }
    return centre;
}

// Looking straight up or down leaves no horizontal part, so the result is zero and a tap made
// along it has no force.
cVector Torrel::HorizontalViewDirection() const {
    const cVector look = Wii::gPointer.m_LastView.mCam.mDir;
    return Normalised(cVector(look.x, 0.0f, look.z, 0.0f));
}

// On success the direction has unit length, which lets callers treat a multiple of it as a
// distance from the camera. It may already have been overwritten when the call fails.
bool Torrel::GetPointerRay(cVector& origin, cVector& direction) {
    const s32 controller = CurrentController();
    if (controller < 0 || !Wii::gPointer.IsPointerOnScreen(controller, 1)) {
        return false;
    }
    Wii::gPointer.GetCursorForwardVector(controller, direction);
    direction = Normalised(direction);
    origin = Wii::gPointer.m_LastView.mCam.mPos;
    return direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f;
}

bool Torrel::GetPointerWorldPosition(cVector& pos, Hybrid** hit) {
    *hit = nullptr;
    cVector p, d;
    if (!GetPointerRay(p, d)) {
        return false;
    }
    const cVector end = p + d * kRayLength;
    float fraction = 1.0f;
    cVector normal;
    Hybrid* entity = nullptr;
    const bool option = false;
    if (!PhysicsHelper::CastRay(p, end, option, PhysicsHelper::GetCollisionFilter(kPointerFilterGroup, 0, 0, 0), fraction,
                                normal, nullptr, &entity) ||
        !IsTowerBlock(entity)) {
        return false;
    }
    *hit = entity;
    // The fraction runs over the whole ray, so 0.25 puts the point 75 units from the camera.
    pos = p + d * (kRayLength * fraction);
    pos.w = 1.0f;
    return true;
}

// An entity can pass the tower block test and still match no entry of m_BlocksData. The call then
// fails although pos has been written.
bool Torrel::GetPointerWorldPosition(cVector& pos, TorrelBlock** block) {
    Hybrid* entity = nullptr;
    *block = GetPointerWorldPosition(pos, &entity) ? BlockOf(entity) : nullptr;
    return *block != nullptr;
}

TorrelBlock* Torrel::BlockOf(const Hybrid* entity) {
    for (TorrelBlock& block : m_BlocksData) {
        // The null test matters because a block without a hybrid would otherwise match a null
        // entity.
        if (entity != nullptr && block.GetHybrid() == entity) {
            return &block;
        }
    }
    return nullptr;
}

s32 Torrel::BlockIndex(const TorrelBlock* block) const {
    return block != nullptr && block >= m_BlocksData && block < m_BlocksData + kNumBlocks ? static_cast<s32>(block - m_BlocksData) : -1;
}

// [SECTION] The pointed block and its highlights

void Torrel::CheckForHighlightedBlock() {
    // The previous block is kept before anything changes, as the comparison at the end decides on
    // the timer and the sound. Holding the camera button returns before that comparison, so
    // dropping a block that way is silent.
    m_pLastBlock = m_pCurrentBlock;
    TorrelPlayer* player = CurrentPlayer();
    if (player != nullptr && player->CameraButtonHeld()) {
        m_pCurrentBlock = nullptr;
        m_CurrentBlockNumber = -1;
        return;
    }
    cVector hit;
    TorrelBlock* block = nullptr;
    if (!GetPointerWorldPosition(hit, &block)) {
        m_pCurrentBlock = nullptr;
        m_CurrentBlockNumber = -1;
    } else {
        // The candidate is stored before it is approved because CanBlockBeControlled reads these
        // two members. A refusal takes them back.
        m_pCurrentBlock = block;
        m_CurrentBlockNumber = BlockIndex(block);
        if (!CanBlockBeControlled()) {
            m_pCurrentBlock = nullptr;
            m_CurrentBlockNumber = -1;
        } else {
            const cMatrix& pose = Pose(block);
            // The contact point is kept along the block's own axes, so it stays on the same spot
            // while the block slides and turns. If the block's x axis lies along world z, a hit 2
            // units along world z is stored as x = 2. ControlBlock and ElasticControl turn it back
            // with ApplyAxes.
            const cVector r = hit - BlockCentre(block);
            m_ContactPoint = cVector(Dot(r, pose.xa), Dot(r, pose.ya), Dot(r, pose.za), 0.0f);
        }
    }
    if (m_pCurrentBlock != m_pLastBlock) {
        if (m_pCurrentBlock != nullptr) {
            m_HighlightTimer.CountDownSeconds(0.5f);
        } else {
            m_HighlightTimer.Reset();
        }
        if (m_pCurrentBlock == nullptr && m_pLastBlock == nullptr) {
            HighlightBlock(nullptr, 0);
        }
        gAudioInterface.PlaySFX("red_highlight");
    }
}

void Torrel::UpdateHighlight() {
    Hybrid* outline = m_BlockHighlight.GetpHybrid();
    if (outline == nullptr) {
        return;
    }
    if (m_pCurrentBlock != nullptr && m_bDisplayHighlight && m_pCurrentBlock->GetHybrid() != nullptr) {
        outline->mPosition = Pose(m_pCurrentBlock);
        outline->SetOff(0);
        Teleport(m_BlockHighlight, outline->mPosition);
    } else {
        outline->SetOff(1);
    }
}

void Torrel::HighlightBlock(TorrelBlock* block, s32 state) {
    const auto rest = [](const TorrelBlock* b) {
        // The state a block shows when not specially highlighted. For a bomb block it rises as the
        // time falls: 10 gives 3, 5 gives 5 and 0 gives 7. The bomb test comes first, so it wins
        // over the escaping state.
        return b->m_bBombBlock ? 7 - static_cast<s32>(4.0f * b->m_BombBlockTime / 10.0f) : b->m_EscapingBlock != 0 ? 3 : 0;
    };
    if (m_pHighlightedBlock != nullptr && m_pHighlightedBlock != block) {
        m_HighlightedBlockState = rest(m_pHighlightedBlock);
    }
    if (block != nullptr && (block != m_pHighlightedBlock || state != m_HighlightedBlockState)) {
        m_HighlightedBlockState = state != 0 ? state : rest(block);
    }
    // State 0 releases the highlight: no block is remembered, but the state number keeps the
    // resting value worked out above.
    if (state == 0) {
        m_pHighlightedBlock = nullptr;
    } else {
        m_pHighlightedBlock = block;
        m_HighlightedBlockState = state;
    }
}

void Torrel::ResetHighlights() {
    m_pHighlightedBlock = nullptr;
    m_HighlightedBlockState = 0;
}

bool Torrel::CanBlockBeControlled() {
    if (m_pCurrentBlock == nullptr) {
        return false;
    }
    // A block outside the tower has a negative level and is refused, and so is the top level. With
    // a height of 18, levels 0 to 16 pass and 17 does not.
    const s32 level = FindBlockLevel(m_CurrentBlockNumber);
    if (level < 0 || level >= m_TowerHeight - 1) {
        return false;
    }
    // Once a block has been moved, or while one is being placed, the player is bound to it and
    // other blocks are refused.
    if ((m_bBlockMoved || m_CurrentState == &m_BlockPlacementState) && m_pBlockUnderControl != nullptr) {
        return m_pCurrentBlock == m_pBlockUnderControl;
    }
    return true;
}

// [SECTION] Tapping

float Torrel::TapForceScale(const TorrelBlock& block, s32 level) const {
    // The reductions multiply. A block under its body's y size, with friction 0.65, on level 16 of
    // 18 gets 0.5 x 0.5 x 0.5 = 0.125. A negative level counts as the tower height and so takes
    // the reduction for the top.
    float s = 1.0f;
    const PluginPhysics* physics = block.GetPhysics();
    if (physics != nullptr && block.m_BlockSize < physics->m_Attributes.m_Size.y) {
        s *= 0.5f;
    }
    if (block.m_Friction < 1.3f) {
        s *= block.m_Friction / 1.3f;
    }
    if ((level < 0 ? m_TowerHeight : level) > m_TowerHeight - 3) {
        s *= 0.5f;
    }
    return s;
}

void Torrel::TapBlock() {
    // This is set before the checks, so an attempt on a static or invalid block counts as touching
    // the tower too.
    m_bTowerTouched = true;
    TorrelBlock* block = m_pCurrentBlock;
    PluginPhysics* physics = block != nullptr ? block->GetPhysics() : nullptr;
    if (physics == nullptr || physics->GetStatic() || !IsValidBlock(block)) {
        return;
    }
    const cVector d = HorizontalViewDirection();
    const float s = TapForceScale(*block, FindBlockLevel(BlockIndex(block)));
    const cVector force = d * (2.0f * s);
    // BlockTapState calls this on successive updates of one tap, so clearing the flag keeps the 10
    // points from being given again.
    if (m_bEscapingBlocks && block->m_EscapingBlock != 0) {
        m_TotalScore += 10;
        block->m_EscapingBlock = 0;
        HighlightBlock(block, 0);
    }
    cVector hit;
    TorrelBlock* under = nullptr;
    // The push lands where the pointer is if that is still the same block, and off centre it can
    // turn the block. If the pointer has slipped off, the push goes through the centre.
    if (GetPointerWorldPosition(hit, &under) && under == block) {
        physics->ApplyForce(force, hit);
    } else {
        physics->ApplyForce(force, BlockCentre(block));
    }
}

namespace TorrelState {

void BlockTapState::Enter(Torrel* game) {
    PlatformTrace("TorrelState::BlockTapState::Enter()\n");
    m_State = eCheckForTap;
    // The player has 0.3 seconds to let go for a tap. Still holding the button when the time runs
    // out asks for a pull instead.
    m_WaitTimer.CountDownSeconds(0.3f);
    game->SetPointerMode(WII_POINTER_TAP);
    // An invalid block only gets the sound here and the state carries on. TapBlock and
    // TakeControlOfBlock each repeat the test before acting.
    if (!game->IsValidBlock(game->m_pCurrentBlock)) {
        gAudioInterface.PlaySFX("wrong_colour");
    }
    m_BlockPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_pBlock = nullptr;
}

void BlockTapState::Update(Torrel* game) {
    m_WaitTimer.Update();
    TorrelPlayer* player = game->CurrentPlayer();
    // This is read once, before the switch, so restarting the timer below does not alter it.
    // Release is tested before it, so letting go on the very update the time runs out still counts
    // as a tap.
    const bool timeUp = m_WaitTimer.m_State == GameTimer::STATE_STOPPED;
    switch (m_State) {
        case eCheckForTap:
            if (player != nullptr && player->TapButtonReleased()) {
                PlatformTrace("TorrelState::BlockTapState, tapping\n");
                m_WaitTimer.CountDownSeconds(0.2f);
                gAudioInterface.PlaySFX("block_nudge");
                m_pBlock = game->m_pCurrentBlock;
                if (m_pBlock != nullptr) {
                    m_BlockPosition = Torrel::BlockCentre(m_pBlock);
                }
                m_State = eStartTap;
            } else if (timeUp) {
                if (player != nullptr && player->GrabButtonHeld() && game->m_bCanGrabBlock) {
                    game->TakeControlOfBlock();
                }
                // TakeControlOfBlock may refuse and leave this state current. The test sends that
                // case back to viewing without undoing a successful change to the control state.
                if (game->m_CurrentState == this) {
                    game->GoToViewState();
                }
            }
            break;
        case eStartTap:
            // The player is made responsible one update before the first push. The 0.2 seconds
            // started at the release are already running, so this step uses up part of them.
            game->SetPlayerResponsible(game->m_CurrentPlayerID);
            m_State = eTap;
            break;
        case eTap:
            if (!timeUp) {
                game->TapBlock();
            } else {
                game->GoToViewState();
            }
            break;
    }
}

void BlockTapState::Exit(Torrel* game) {
    if (game->m_pCurrentBlock != nullptr && game->m_CurrentBlockNumber >= 0) {
        // A tap that shifts the block far enough binds the player to it, through the test in
        // CanBlockBeControlled. Without a current block the earlier flag is left as it was.
        game->m_bBlockMoved = game->HasBlockMovedSignificantly(game->m_CurrentBlockNumber);
        if (game->m_bBlockMoved) {
            game->m_pBlockUnderControl = game->m_pCurrentBlock;
            game->m_BlockUnderControlNumber = game->m_CurrentBlockNumber;
            game->m_InitialPosition = Torrel::BlockCentre(game->m_pCurrentBlock);
        }
    }
    game->SetPointerMode(WII_POINTER_FINGER);
}

}  // namespace TorrelState

// [SECTION] Pulling

void Torrel::TakeControlOfBlock() {
    StopPlayerResponsibleTimer();
    if (!CanBlockBeControlled() || !IsValidBlock(m_pCurrentBlock)) {
        return;
    }
    // With the score timer already running, points lost so far carry over to the new block. At 30
    // of 50, 20 are lost: a block worth 40 leaves 20, and one worth 10 leaves 0, not -10. The old
    // maximum is needed for the sum, so it is replaced last.
    if (m_bScoreTimerActive) {
        const s32 maximum = BlockValue(FindBlockLevel(m_CurrentBlockNumber));
        m_ScoreThisTurn = std::max(maximum - (m_MaxScoreThisTurn - m_ScoreThisTurn), 0);
        m_MaxScoreThisTurn = maximum;
    }
    m_HintsManager.BlockMoved();
    SetState(&m_BlockControlState);
}

void Torrel::ControlBlock() {
    TorrelPlayer* player = CurrentPlayer();
    if (player == nullptr || !player->GrabButtonHeld() || !m_bCanGrabBlock) {
        GoToViewState();
        return;
    }
    m_bTowerTouched = true;
    // This must run before the force is applied, as it refreshes m_BlockForceMag. When the pointer
    // gives no usable ray, the force from an earlier update is applied again.
    ElasticControl();
    TorrelBlock* block = m_pCurrentBlock;
    PluginPhysics* physics = block != nullptr ? block->GetPhysics() : nullptr;
    if (physics != nullptr && !physics->GetStatic()) {
        const cMatrix& pose = Pose(block);
        const cVector g = pose.ApplyAxes(m_ContactPoint) + BlockCentre(block);
        const cVector force = m_BlockForceMag;
        // The force is a tenth of the stretch, so the sound needs a stretch of more than 1 unit.
        // Testing whether it is playing keeps it from restarting on successive updates.
        if (std::sqrt(Dot(force, force)) > 0.1f && !gAudioInterface.IsSFXPlaying("elastic_pull")) {
            gAudioInterface.PlaySFX("elastic_pull");
        }
        physics->ApplyForce(force, g);
        BlockSlideUpdate(physics);
    }
    // This comes last because it may change the state, which ends the pull.
    CheckForDetachedBlock();
}

void Torrel::ElasticControl() {
    TorrelBlock* block = m_pCurrentBlock;
    cVector p, d;
    if (block == nullptr || block->GetHybrid() == nullptr || !GetPointerRay(p, d)) {
        return;
    }
    const cVector g = Pose(block).ApplyAxes(m_ContactPoint) + BlockCentre(block);
    // The plane through the grab point facing the camera; the force keeps its last value when the ray
    // does not reach it.
    const float t = Dot(g - p, d);
    // The direction has unit length, so t is a distance along the ray. A negative value puts the
    // grab point behind the camera, and the upper limit matches the reach of the pointer ray.
    if (t < 0.0f || t > kRayLength) {
        return;
    }
    const cVector q = p + d * t;
    SetSelectionBand(g, q);
    // The pull acts like a spring without an upper limit of its own: a stretch of 20 units gives a
    // force of 2 towards the pointer.
    m_BlockForceMag = (q - g) * 0.1f;
    m_BlockForceMag.w = 0.0f;
}

void Torrel::SetSelectionBand(const cVector& from, const cVector& to) {
    const cVector v = to - from;
    const float length = std::sqrt(Dot(v, v));
    if (Hybrid* band = m_SelectionBand.GetpHybrid()) {
        cMatrix m;
        m.BuildIdentity();
        const cVector z = length > 0.0f ? v / length : cVector(0.0f, 0.0f, 1.0f, 0.0f);
        // A nearly vertical band would make the cross product with the y axis almost zero, so the
        // x axis serves as the reference there.
        const cVector up = std::fabs(z.y) < 0.99f ? cVector(0.0f, 1.0f, 0.0f, 0.0f) : cVector(1.0f, 0.0f, 0.0f, 0.0f);
        const cVector x = Normalised(Cross(up, z));
        const cVector y = Cross(z, x);
        m.xa = x;
        m.ya = y;
        // Only the long axis is scaled, so the band stretches without growing thicker. A length of
        // 2 gives a scale of 40. The matrix sits at the midpoint, so the band extends equally
        // towards both ends.
        m.za = z * (length / 0.05f);
        const cVector middle = from + v * 0.5f;
        m.wa = cVector(middle.x, middle.y, middle.z, 1.0f);
        band->mPosition = m;
        if (m_SelectionBandStart) {
            band->SetOff(0);
            Teleport(m_SelectionBand, m);
        }
    }
    for (auto [ref, at] : {std::pair{&m_SelectionBandEnd1VFX, from}, std::pair{&m_SelectionBandEnd2VFX, to}}) {
        if (Hybrid* end = ref->GetpHybrid()) {
            end->mPosition.wa = cVector(at.x, at.y, at.z, 1.0f);
            if (m_SelectionBandStart) {
                end->SetOff(0);
            }
        }
    }
    // Cleared last, because the band and both end effects need it above to be switched on. If the
    // first updates of a pull have no usable ray, it stays set and the band remains hidden until
    // there is a stretch to show.
    m_SelectionBandStart = false;
}

void Torrel::HideSelectionBand() {
    for (HybridRef* ref : {&m_SelectionBand, &m_SelectionBandEnd1VFX, &m_SelectionBandEnd2VFX}) {
        if (Hybrid* entity = ref->GetpHybrid()) {
            entity->SetOff(1);
        }
    }
}

void Torrel::BlockSlideUpdate(PluginPhysics* physics) {
    cVector v(0.0f, 0.0f, 0.0f, 0.0f);
    physics->GetLinearVelocity(v);
    // The larger horizontal component stands in for the speed and vertical motion is ignored: (3,
    // 0, 3) counts as 3, not 4.24. At 2 or below the loop is stopped.
    const float s = std::max(std::fabs(v.x), std::fabs(v.z));
    if (BlockDetached() || s <= 2.0f) {
        gAudioInterface.StopSFX("slide_loop");
        return;
    }
    // A loop that is already playing is reused, so only its volume follows the speed and it does
    // not start afresh.
    audio::IEmitter* slide = gAudioInterface.GetEmitterByName("slide_loop");
    if (slide == nullptr) {
        slide = gAudioInterface.PlaySFX("slide_loop");
    }
    if (slide != nullptr) {
        slide->SetVolume(static_cast<u32>(SlideVolume(s)));
    }
}

bool Torrel::BlockDetached() {
    TorrelBlock* block = m_pBlockUnderControl;
    if (block == nullptr || block->GetHybrid() == nullptr) {
        return false;
    }
    const s32 found = FindBlockLevel(BlockIndex(block));
    const s32 level = found < 0 ? m_TowerHeight : found;
    // The level's centre is taken from the level above, since the blocks beside the pulled one may
    // be gone or shifted. The middle block above is enough, otherwise the mean of the two outer
    // ones is used, and the result is lowered by one level.
    TorrelBlock* middle = GetTorrelBlock(GetBlockId(level + 1, 1));
    TorrelBlock* left = GetTorrelBlock(GetBlockId(level + 1, 0));
    TorrelBlock* right = GetTorrelBlock(GetBlockId(level + 1, 2));
    cVector c;
    if (middle != nullptr && middle->GetHybrid() != nullptr) {
        c = BlockCentre(middle);
    } else if (left != nullptr && right != nullptr && left->GetHybrid() != nullptr && right->GetHybrid() != nullptr) {
        c = (BlockCentre(left) + BlockCentre(right)) * 0.5f;
    } else {
        // Nothing above to measure the level's centre by: the block is taken as still in the tower.
        return false;
    }
    c.y -= kLevelHeight;
    const cMatrix& pose = Pose(block);
    const cVector x = Normalised(cVector(pose.xa.x, 0.0f, pose.xa.z, 0.0f));
    const cVector z = Normalised(cVector(pose.za.x, 0.0f, pose.za.z, 0.0f));
    const cVector r = BlockCentre(block) - c;
    // Eight points one unit around the block's centre, along its flattened axes, must all be at
    // least 7 units from the level's centre. Slid straight along its x axis by 7.5, the nearest
    // point is at 6.5 and the block is still held; at 8 it is at 7 and the block is free. Height
    // differences count in the distance as well.
    const cVector points[] = {r + x + z, r + x - z, r - x + z, r - x - z, r + x, r - x, r + z, r - z};
    for (const cVector& point : points) {
        if (Dot(point, point) < kFreeDistanceSquared) {
            return false;
        }
    }
    return true;
}

void Torrel::CheckForDetachedBlock() {
    if (m_pBlockUnderControl == nullptr || !BlockDetached()) {
        return;
    }
    // Bomb play has no placing step, so a freed block goes straight to removal.
    if (m_bBombMode) {
        SetState(&m_BlockRemovalState);
    } else {
        m_HintsManager.BlockPlacing();
        SetState(&m_BlockDetachedState);
    }
}

namespace TorrelState {

void BlockControlState::Enter(Torrel* game) {
    const s32 level = game->FindBlockLevel(game->m_CurrentBlockNumber);
    PlatformTrace("Torrel: block %d taken from level %d\n", static_cast<int>(game->m_CurrentBlockNumber),
                  static_cast<int>(level));
    if (game->m_bScoringActive) {
        if (game->m_bBombMode) {
            game->m_ScoreThisTurn = 10;
        } else if (!game->m_bScoreTimerActive) {
            // The value and timer are set up only on the first grab. Taking hold again leaves the
            // running score alone, which TakeControlOfBlock has by then adjusted to the block.
            game->m_bScoreTimerActive = true;
            game->m_MaxScoreThisTurn = game->m_ScoreThisTurn = game->BlockValue(level);
            game->m_ScoreTimer.Reset();
        }
    }
    s32 x = 0;
    s32 y = 0;
    const s32 controller = game->CurrentController();
    Wii::gPointer.GetCursorPosition(controller, &x, &y);
    f32 distance = 0.0f;
    Wii::gPointer.GetCursorDistance(controller, &distance);
    // The whole history is filled with the present cursor, so no samples from an earlier pull
    // remain in it.
    for (cVector& sample : game->m_PointerHistory) {
        sample = cVector(static_cast<float>(x), static_cast<float>(y), distance, 0.0f);
    }
    game->m_PointerHistoryPos = 0;
    if (game->m_pCurrentBlock != nullptr) {
        game->m_InitialPosition = Torrel::BlockCentre(game->m_pCurrentBlock);
    }
    game->m_SelectionBandStart = true;
    game->m_pBlockUnderControl = game->m_pCurrentBlock;
    game->m_BlockUnderControlNumber = game->m_CurrentBlockNumber;
    game->m_TargetCameraDistance = 30.0f;
    game->m_CameraState = eZoomingIn;
    // ElasticControl can leave the force untouched, so without this a pull starting with no usable
    // ray would apply the force of the previous one.
    game->m_BlockForceMag = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    game->SetPointerMode(WII_POINTER_GRAB);
    gAudioInterface.PlaySFX("green_highlight");
}

void BlockControlState::Update(Torrel* game) {
    // Tested before the pull, so a player who is out applies no further force.
    if (!game->CurrentPlayerAlive()) {
        game->SetState(&game->m_WaitForSettleState);
        return;
    }
    game->ControlBlock();
}

void BlockControlState::Exit(Torrel* game) {
    if (TorrelBlock* block = game->m_pBlockUnderControl) {
        const s32 id = game->BlockIndex(block);
        // The result decides whether CanBlockBeControlled holds the player to this block
        // afterwards.
        game->m_bBlockMoved = game->HasBlockMovedSignificantly(id);
        const s32 level = game->FindBlockLevel(id);
        if (game->m_bUseMassBiasing && level >= 0) {
            game->SetupMassBiasingOnBlock(block, level);
        }
    }
    game->HideSelectionBand();
    gAudioInterface.StopSFX("slide_loop");
    gAudioInterface.StopSFX("elastic_pull");
    game->m_CameraState = eZoomingOut;
    // The camera draws back with the tower's height: 18 levels give 40 and 20 levels give 46.
    game->m_TargetCameraDistance = 3.0f * static_cast<float>(game->m_TowerHeight - 18) + 40.0f;
    game->SetPointerMode(WII_POINTER_FINGER);
}

// [SECTION] Removal in bomb play

void BlockRemovalState::Enter(Torrel* game) {
    if (TorrelBlock* block = game->m_pBlockUnderControl) {
        const s32 id = game->BlockIndex(block);
        // The level is looked up before the slot is emptied, as the loop and RemoveMassBiasing
        // both need it. A negative level skips the loop, so the tower table is not indexed with
        // it.
        const s32 level = game->FindBlockLevel(id);
        for (s32 slot = 0; level >= 0 && slot < Torrel::kSlots; ++slot) {
            if (game->m_BlockTower[level][slot] == id) {
                game->m_BlockTower[level][slot] = Torrel::kEmpty;
            }
        }
        game->RemoveMassBiasing(block, level);
    }
    m_Timer.CountDownSeconds(0.5f);
}

void BlockRemovalState::Update(Torrel* game) {
    m_Timer.Update();
    if (!game->m_Options.isGameShowMiniGame && game->m_BlockExtractionTimer.m_State != GameTimer::STATE_STOPPED) {
        game->m_RewardsManager.OnFastBlockRemoval(game->m_CurrentPlayerID);
    }
    if (m_Timer.m_State == GameTimer::STATE_STOPPED) {
        // The return keeps the block from being pushed once the half second is over.
        game->SetState(&game->m_SyncState);
        return;
    }
    TorrelBlock* block = game->m_pBlockUnderControl;
    PluginPhysics* physics = block != nullptr ? block->GetPhysics() : nullptr;
    if (physics != nullptr && !physics->GetStatic()) {
        const cVector centre = Torrel::BlockCentre(block);
        // The push leads away from the vertical axis through the world origin and also lifts. A
        // block at x = 3, z = 4 gets the force (6, 5, 8); one exactly on the axis is only lifted.
        const cVector n = Normalised(cVector(centre.x, 0.0f, centre.z, 0.0f));
        physics->ApplyForce(cVector(10.0f * n.x, 5.0f, 10.0f * n.z, 0.0f), centre);
    }
}

void BlockRemovalState::Exit(Torrel* game) {
    game->StoreScore();
    // The bomb is defused while the block is still known, so this has to come before the pointers
    // are cleared below.
    if (TorrelBlock* block = game->m_pBlockUnderControl; block != nullptr && game->m_bBombMode && block->m_bBombBlock) {
        game->DefuseBomb(block);
    }
    gAudioInterface.StopSFX("slide_loop");
    gAudioInterface.StopSFX("elastic_pull");
    game->m_pBlockUnderControl = game->m_pCurrentBlock = nullptr;
    game->m_CurrentBlockNumber = -1;
    game->m_TargetCameraDistance = 3.0f * static_cast<float>(game->m_TowerHeight - 18) + 40.0f;
    game->SetPointerMode(WII_POINTER_FINGER);
}

}  // namespace TorrelState
