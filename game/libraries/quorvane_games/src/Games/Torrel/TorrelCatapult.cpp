// The siege catapult: a projectile block held in a three-piece band at a random spot 80 to 100 from the
// tower, pulled back with the remote and let go; the table grows to catch the shot in flight, and a shot
// that runs away from the tower is stopped and dropped. Also the two states no rule set enters.
#include <algorithm>
#include <cmath>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "Games/Torrel/Torrel.h"
#include "Wii/Pointer.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "physics/KVPWorld.h"
#include "physics/KVPhysicsManager.h"
#include "plugins/physics/PluginPhysics.h"
#include "presentation/camera_system/CameraManager.h"
#include "random_number_manager/RandomNumber.h"

namespace {

// The block's length lies along its local x axis and its width along local z; UpdateCatapult uses
// both to find the back corners that the band is tied to.
constexpr float kArrowLength = 6.39f;
constexpr float kArrowWidth = 2.13f;
// Divides the wanted length to give a stretch factor, so it must match the band model's own
// length.
constexpr float kBandModelLength = 0.05f;

float Length(const cVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

cVector Unit(const cVector& v) {
    const float length = Length(v);
    // A zero vector comes back as zero instead of being divided by its length, which callers rely
    // on for a shot at rest or a block still at its start.
    return length > 0.0f ? cVector(v.x / length, v.y / length, v.z / length, 0.0f) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

cVector Cross(const cVector& a, const cVector& b) {
    return cVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

// v turned by `angle` about the vertical axis.
cVector RotateY(const cVector& v, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // A positive angle turns +x towards -z. The w component is carried over, so a point stays a
    // point.
    return cVector(c * v.x + s * v.z, v.y, -s * v.x + c * v.z, v.w);
}

PluginPhysics* PhysicsOf(Hybrid* entity) {
    auto* physics = entity != nullptr ? static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(entity, ePLUGIN_PHYSICS)) : nullptr;
    // A plugin without its physics entity counts as no physics, so callers can use m_pEntity after
    // a single null test.
    return physics != nullptr && physics->m_pEntity != nullptr ? physics : nullptr;
}

float CursorDistance(Torrel& game) {
    f32 distance = 0.0f;
    Wii::gPointer.GetCursorDistance(game.CurrentController(), &distance);
    return distance;
}

Wii::Pointer::Data* PointerOf(Torrel& game) {
    const s32 controller = game.CurrentController();
    // The controller number is checked before it indexes mData, so callers must expect null.
    return controller >= 0 && controller < static_cast<s32>(Wii::Pointer::kControllers) ? &Wii::gPointer.mData[controller] : nullptr;
}

}  // namespace

// Gives the block's offset along the view direction, where negative means pulled back. With startZ
// and currentZ both 1.0, a z of 1.2 gives -12; the clamp limits the result to between 0 and -18.
float Torrel::CatapultPull(float startZ, float currentZ, float z) {
    const float clamped = std::clamp(z, startZ, startZ + 0.3f);
    return 60.0f * (currentZ - clamped);
}

float Torrel::CatapultForce(float startZ, float z) { return 100.0f * (std::clamp(z, startZ, startZ + 0.3f) - startZ); }

// Looks one unit ahead along the flight direction and compares horizontal distances from the world
// origin. At x = 90 flying straight out, 91 exceeds 90.1 and the shot counts as a runaway. A steep
// drop gains less than 0.1 and does not, nor does a shot that is still heading inwards from its
// start.
bool Torrel::IsRunawayShot(const cVector& p, const cVector& v) {
    const cVector h(p.x, 0.0f, p.z, 0.0f);
    const cVector n = Unit(v);
    const cVector q(p.x + n.x, 0.0f, p.z + n.z, 0.0f);
    return Length(q) > Length(h) + 0.1f && Length(h) > 80.0f;
}

void Torrel::FillPointerHistory() {
    s32 x = 0;
    s32 y = 0;
    const s32 controller = CurrentController();
    Wii::gPointer.GetCursorPosition(controller, &x, &y);
    f32 distance = 0.0f;
    Wii::gPointer.GetCursorDistance(controller, &distance);
    // Every slot gets the current reading, so no sample from an earlier turn is left in the
    // history.
    for (cVector& sample : m_PointerHistory) {
        sample = cVector(static_cast<float>(x), static_cast<float>(y), distance, 0.0f);
    }
    m_PointerHistoryPos = 0;
}

HybridRef& Torrel::TableInUse() { return m_Options.isGameShowMiniGame ? m_GameshowTable : m_Table; }

// Returns false when the table has no physics, and then m_TableSize keeps its old value.
// FireArrowState uses the result to decide whether the reset has taken place.
bool Torrel::SetTableSize(float size) {
    PluginPhysics* physics = PhysicsOf(TableInUse().GetpHybrid());
    if (physics == nullptr) {
        return false;
    }
    // The table's box reaches `size` from the tower's axis both ways across.
    if (physics->m_pEntity->m_vol.GetType() == kv::collision::VOLUMETYPEBOX) {
        auto& box = static_cast<kv::collision::BoxVolume&>(physics->m_pEntity->m_vol);
        box.boxData.hx = size;
        box.boxData.hz = size;
    }
    KVPhysicsManager* manager = KVPhysicsManager::GetInstance();
    KVPWorld* world = manager != nullptr ? manager->GetWorld() : nullptr;
    kv::physics::Part* part = physics->m_pEntity->GetPart();
    // The box was edited in place, so the world has to be told that the part changed, but only if
    // it holds that part.
    if (world != nullptr && part != nullptr && world->ContainsPart(*part)) {
        world->SetPartDirty(*part, 1);
    }
    m_TableSize = size;
    return true;
}

// The order matters: the block and the two anchor points must be placed before InitSiegeTowerBand,
// which lays the band between them at once.
void Torrel::InitialiseCatapult() {
    RandomNumber& random = CriticalRandom();
    const s32 k = random.Rand(0, 4);
    // Picks one of two arcs, in radians. Both lie on the -z side, one towards +x and the other
    // towards -x: distance 90 at angle 0.7 gives about x = 68.8, z = -58.0.
    const float angle = k < 2 ? random.FRand(0.6f, 0.9f) : random.FRand(2.2f, 2.5f);
    const float distance = random.FRand(80.0f, 100.0f);
    PlatformTrace("Distance %.3f, angle %.3f\n", static_cast<double>(distance), static_cast<double>(angle));
    const cVector p = RotateY(cVector(distance, 10.0f, 0.0f, 1.0f), angle);
    if (Hybrid* arrow = m_TorrelArrow.GetpHybrid()) {
        Hybrid* tower = m_TorrelTower.GetpHybrid();
        const cVector at = tower != nullptr ? tower->mPosition.wa : cVector(0.0f, 0.0f, 0.0f, 1.0f);
        // The length axis points at the tower, level with the shot.
        cMatrix m;
        m.BuildIdentity();
        // The height difference is dropped to keep the axis horizontal. Without a tower entity the
        // block faces the origin.
        m.xa = Unit(cVector(at.x - p.x, 0.0f, at.z - p.z, 0.0f));
        m.ya = cVector(0.0f, 1.0f, 0.0f, 0.0f);
        m.za = Cross(m.xa, m.ya);
        m.wa = cVector(p.x, p.y, p.z, 1.0f);
        arrow->mPosition = m;
        Teleport(m_TorrelArrow, m);
        m_ArrowStartPosition = m.wa;
        const cVector z = m.za;
        // The anchors stand 25 units to either side of the block. Left is on the +za side, as is
        // corner a in UpdateCatapult, so the side bands do not cross.
        m_CatapultLeftPosition = cVector(p.x + 25.0f * z.x, p.y + 25.0f * z.y, p.z + 25.0f * z.z, 0.0f);
        m_CatapultRightPosition = cVector(p.x - 25.0f * z.x, p.y - 25.0f * z.y, p.z - 25.0f * z.z, 0.0f);
        arrow->SetOff(0);
        arrow->mFlags |= eHYBRIDFLAG_TORREL_BLOCK;
        cHybridScriptBase::SetHidden(m_TorrelArrow, false);
        if (PluginPhysics* physics = PhysicsOf(arrow)) {
            // StowCatapultShot leaves the body static, and FireArrowState ignores a static body,
            // so this has to be undone for each shot.
            physics->SetStatic(false);
            physics->Activate();
            physics->m_GravityModFactor = 0.0f;
            // Keeps the block hanging in place while the player aims; FireArrowState::Enter
            // switches it off again.
            physics->m_Attributes.m_EnableZeroGravity = true;
            physics->SetLinearVelocity(cVector(0.0f, 0.0f, 0.0f, 0.0f));
            physics->SetAngularVelocity(cVector(0.0f, 0.0f, 0.0f, 0.0f));
            // This is an inverse mass, so a larger number makes the shot lighter and the launch
            // force act more strongly.
            physics->m_pEntity->GetPartDefinition()->m_inertia.mInvMass = 100.0f;
        }
    }
    // Same angle as the block but 30 units further out, which puts the camera behind the shot.
    m_CatapultCameraPosition = RotateY(cVector(30.0f + distance, 10.0f, 0.0f, 1.0f), angle);
    SwitchToCatapultCam();
    InitSiegeTowerBand();
}

// Parks the block far below the table, switched off, hidden and static. InitialiseCatapult
// reverses each of these, so a new state added here needs its counterpart there.
void Torrel::StowCatapultShot() {
    Hybrid* arrow = m_TorrelArrow.GetpHybrid();
    if (arrow == nullptr) {
        return;
    }
    cMatrix m = arrow->mPosition;
    m.wa = cVector(m.wa.x, -1000.0f, m.wa.z, 1.0f);
    arrow->mPosition = m;
    Teleport(m_TorrelArrow, m);
    arrow->SetOff(1);
    arrow->mFlags |= eHYBRIDFLAG_TORREL_BLOCK;
    cHybridScriptBase::SetHidden(m_TorrelArrow, true);
    if (PluginPhysics* physics = PhysicsOf(arrow)) {
        physics->SetLinearVelocity(cVector(0.0f, 0.0f, 0.0f, 0.0f));
        physics->SetAngularVelocity(cVector(0.0f, 0.0f, 0.0f, 0.0f));
        physics->SetStatic(true);
    }
}

void Torrel::InitSiegeTowerBand() {
    for (HybridRef* band : {&m_ElasticBandLeft, &m_ElasticBandMiddle, &m_ElasticBandRight}) {
        if (Hybrid* entity = band->GetpHybrid()) {
            entity->SetOff(0);
        }
    }
    // Places the pieces as soon as they are switched on, so they do not appear where the last shot
    // left them.
    UpdateCatapult();
}

void Torrel::HideSiegeTowerBand() {
    for (HybridRef* band : {&m_ElasticBandLeft, &m_ElasticBandMiddle, &m_ElasticBandRight}) {
        if (Hybrid* entity = band->GetpHybrid()) {
            entity->SetOff(1);
        }
    }
}

void Torrel::UpdateCatapult() {
    Hybrid* arrow = m_TorrelArrow.GetpHybrid();
    if (arrow == nullptr) {
        return;
    }
    const cMatrix& m = arrow->mPosition;
    // Half the length would be 3.195; 0.51 gives about 3.26, which sets the middle piece slightly
    // behind the block's back face.
    const cVector back = m.wa - m.xa * (0.51f * kArrowLength);
    const cVector a = back + m.za * (0.5f * kArrowWidth);
    const cVector b = back - m.za * (0.5f * kArrowWidth);
    UpdateSiegeTowerBand(m_ElasticBandLeft, m_CatapultLeftPosition, a);
    UpdateSiegeTowerBand(m_ElasticBandMiddle, a, b);
    UpdateSiegeTowerBand(m_ElasticBandRight, m_CatapultRightPosition, b);
}

// Builds a matrix whose z axis runs from a to b and carries the stretch, while x and y keep unit
// length so the band does not get thicker.
void Torrel::UpdateSiegeTowerBand(HybridRef& band, const cVector& a, const cVector& b) {
    Hybrid* entity = band.GetpHybrid();
    if (entity == nullptr) {
        return;
    }
    const cVector d(b.x - a.x, b.y - a.y, b.z - a.z, 0.0f);
    const float length = Length(d);
    // When the ends coincide, a fixed axis avoids dividing by zero, and the scale below becomes 0.
    const cVector z = length > 0.0f ? d * (1.0f / length) : cVector(0.0f, 0.0f, 1.0f, 0.0f);
    // For a nearly vertical band the usual up vector is almost parallel to z and the cross product
    // would shrink to nothing, so the x axis stands in.
    const cVector up = std::fabs(z.y) < 0.99f ? cVector(0.0f, 1.0f, 0.0f, 0.0f) : cVector(1.0f, 0.0f, 0.0f, 0.0f);
    cMatrix m;
    m.BuildIdentity();
    m.xa = Unit(Cross(up, z));
    m.ya = Cross(z, m.xa);
    // A span of 25 units gives a scale of 500.
    m.za = z * (length / kBandModelLength);
    // The origin goes at the midpoint, so the model has to be centred on its own origin.
    m.wa = cVector(a.x + 0.5f * d.x, a.y + 0.5f * d.y, a.z + 0.5f * d.z, 1.0f);
    entity->mPosition = m;
    Teleport(band, m);
}

void Torrel::cTowerHitHandler::HandlePhysicsHit(cCollisionInfo& info) {
    Hybrid* other = info.m_OtherId.GetpHybrid();
    if (m_pPhysics == nullptr || other == nullptr) {
        return;
    }
    if ((other->mFlags & eHYBRIDFLAG_TORREL_BLOCK) != 0) {
        gAudioInterface.PlaySFX("tower_explode");
        // Unregister through the pointer first, then clear it. The null test at the top ignores
        // further calls, so the tower sound plays once per launch.
        m_pPhysics->UnregisterPhysicsHitHandler(this);
        m_pPhysics = nullptr;
        return;
    }
    cVector v(0.0f, 0.0f, 0.0f, 0.0f);
    m_pPhysics->GetLinearVelocity(v);
    // Each contact with something other than a tower block keeps 80% of the speed, so 10 becomes 8
    // and then 6.4. The flag set next ends the launch push in FireArrowState::Update.
    m_pPhysics->SetLinearVelocity(v * 0.8f);
    m_bHitFloor = true;
}

namespace TorrelState {

void CatapultState::ResetCurPosZHistory() {
    for (float& sample : m_CurPosZHistory) {
        sample = 0.0f;
    }
    m_CurPosIndex = 0;
}

// Writes into a ring of five readings. The 5 here and the divisor in GetCurPosZ must both match
// the array's size.
void CatapultState::UpdateCurPosZHistory(Torrel* game) {
    m_CurPosZHistory[m_CurPosIndex] = CursorDistance(*game);
    m_CurPosIndex = (m_CurPosIndex + 1) % 5;
}

// Averages the ring to steady the remote's distance. The slots start at zero, so the first four
// results are too low: steady readings of 1.2 give 0.24, 0.48, 0.72, 0.96 and then 1.2. With a
// start of 1.0, CatapultPull clamps the low ones and the block stays put until the ring is full.
float CatapultState::GetCurPosZ() const {
    float sum = 0.0f;
    for (float sample : m_CurPosZHistory) {
        sum += sample;
    }
    return sum / 5.0f;
}

void CatapultState::Enter(Torrel* game) {
    game->m_CameraInputLocked = true;
    m_bArrowGrabbed = false;
    ResetCurPosZHistory();
    game->FillPointerHistory();
    game->InitialiseCatapult();
}

void CatapultState::Update(Torrel* game) {
    Hybrid* arrow = game->m_TorrelArrow.GetpHybrid();
    const cVector p = arrow != nullptr ? arrow->mPosition.wa : cVector(0.0f, 0.0f, 0.0f, 1.0f);
    // Runs before the input below, so the band follows the position the block was given in the
    // previous update.
    game->UpdateCatapult();
    TorrelPlayer* player = game->CurrentPlayer();
    Wii::Pointer::Data* pointer = PointerOf(*game);
    if (m_bArrowGrabbed) {
        UpdateInputFreeMovement(game);
        CameraManager* cameras = CameraManager::GetInstance();
        cVector s(0.0f, 0.0f, 0.0f, 0.0f);
        if (pointer != nullptr && cameras != nullptr && cameras->CalculateScreenCoordinates(p, s, false)) {
            // Pins the cursor to the held block. Screen coordinates from -1 to 1 map onto 800 by
            // 450 with both axes flipped: s.x = -1 gives 800, 0 gives 400 and 1 gives 0.
            pointer->overridePosition = cVector(400.0f * (1.0f - s.x), 225.0f * (1.0f - s.y), 100.0f, 0.0f);
        }
    } else if (player != nullptr && player->GrabButtonHeld() && game->m_bCanGrabBlock) {
        cVector at;
        Hybrid* hit = nullptr;
        if (game->GetPointerWorldPosition(at, &hit) && hit != nullptr && hit == arrow) {
            gAudioInterface.PlaySFX("block_pinch");
            m_bArrowGrabbed = true;
            // Both values start at the same reading, so the pull begins at zero wherever the
            // remote was when the block was pinched.
            m_StartArrowZ = m_CurrentArrowZ = CursorDistance(*game);
            if (pointer != nullptr) {
                pointer->bOverridePosition = true;
            }
            game->SetPointerMode(WII_POINTER_HAND);
        }
    }
    // Tested again after the grab, so letting go, losing the player or a cleared m_bCanGrabBlock
    // all fire the shot.
    const bool held = player != nullptr && player->GrabButtonHeld() && game->m_bCanGrabBlock;
    if (m_bArrowGrabbed && !held) {
        m_bArrowGrabbed = false;
        if (pointer != nullptr) {
            pointer->bOverridePosition = false;
        }
        game->SetPointerMode(WII_POINTER_FINGER);
        gAudioInterface.StopSFX("elastic_stretch");
        gAudioInterface.PlaySFX("elastic_release");
        game->SetState(&game->m_FireArrowState);
    }
}

// The release path has already restored the cursor; doing it again covers leaving the state with
// the block still held.
void CatapultState::Exit(Torrel* game) {
    game->HideSiegeTowerBand();
    if (Wii::Pointer::Data* pointer = PointerOf(*game)) {
        pointer->bOverridePosition = false;
    }
    game->SetPointerMode(WII_POINTER_FINGER);
}

void CatapultState::UpdateInputFreeMovement(Torrel* game) {
    Hybrid* arrow = game->m_TorrelArrow.GetpHybrid();
    if (arrow == nullptr) {
        return;
    }
    s32 x = 0;
    s32 y = 0;
    Wii::gPointer.GetCursorPosition(game->CurrentController(), &x, &y);
    UpdateCurPosZHistory(game);
    const float z = GetCurPosZ();
    const cVector h = game->HorizontalViewDirection();
    const cVector side = Unit(Cross(cVector(0.0f, 1.0f, 0.0f, 0.0f), h));
    // Maps a cursor x of 0 to 800 onto -5 to 5, so 600 gives 2.5.
    const float sx = 10.0f * static_cast<float>(x) / 800.0f - 5.0f;
    const cVector start = game->m_ArrowStartPosition;
    cVector target = start - side * sx;
    // Cursor y grows downwards, so 0 raises the block by 5, 225 leaves it level and 450 lowers it
    // by 5.
    target.y = start.y + 10.0f * (450.0f - static_cast<float>(y)) / 450.0f - 5.0f;
    target.w = 0.0f;
    const float pull = Torrel::CatapultPull(m_StartArrowZ, m_CurrentArrowZ, z);
    // The pull is zero or negative, so this moves the block back against the view direction by up
    // to 18 units.
    target = target + h * pull;
    // Looked up by name first, so a sound that is already playing is reused instead of a new one
    // being started in each update.
    audio::IEmitter* stretch = gAudioInterface.GetEmitterByName("elastic_stretch");
    if (stretch == nullptr) {
        stretch = gAudioInterface.PlaySFX("elastic_stretch");
    }
    if (stretch != nullptr) {
        // Volume follows the pull: -12 out of -18 gives 66.
        stretch->SetVolume(static_cast<u32>(std::clamp(static_cast<s32>(100.0f * (-pull / 18.0f)), 0, 100)));
    }
    // Points from the block back to its start, using the position from before this update's move.
    // While the block is still at its start this is zero, and so is the force.
    const cVector back = Unit(cVector(start.x - arrow->mPosition.wa.x, start.y - arrow->mPosition.wa.y,
                                      start.z - arrow->mPosition.wa.z, 0.0f));
    game->m_ArrowForce = back * Torrel::CatapultForce(m_StartArrowZ, z);
    UpdateFreeMovementMotion(game, target);
}

void CatapultState::UpdateFreeMovementMotion(Torrel* game, const cVector& position) {
    if (Hybrid* arrow = game->m_TorrelArrow.GetpHybrid()) {
        // Only the position is replaced, so the block keeps the heading it was given at setup. The
        // target arrives with w = 0 and needs 1 here.
        arrow->mPosition.wa = cVector(position.x, position.y, position.z, 1.0f);
    }
}

void FireArrowState::ResetTableSize(Torrel* game) {
    // The flag is set only if the resize worked. Once set, it also ends the launch push and the
    // flight checks in Update.
    if (game->SetTableSize(34.0f)) {
        m_bTableReset = true;
    }
}

void FireArrowState::Enter(Torrel* game) {
    m_bTableReset = false;
    game->SetTableSize(100.0f);
    Hybrid* arrow = game->m_TorrelArrow.GetpHybrid();
    if (arrow == nullptr) {
        return;
    }
    m_ForceDirection = game->m_ArrowForce;
    if (PluginPhysics* physics = PhysicsOf(arrow)) {
        physics->m_Attributes.m_EnableZeroGravity = false;
        // The handler is filled in before it is registered, so the first hit already finds a valid
        // pointer and a cleared floor flag.
        game->m_TowerHitHandler.m_pPhysics = physics;
        game->m_TowerHitHandler.m_bHitFloor = false;
        physics->RegisterPhysicsHitHandler(&game->m_TowerHitHandler);
    }
    // The push lasts a tenth of a second, and the tower then has the rest of the three seconds to
    // fall.
    m_CatapultFireTimer.CountDownSeconds(0.1f);
    m_Timeout.CountDownSeconds(3.0f);
}

void FireArrowState::Update(Torrel* game) {
    cVector force(0.0f, 0.0f, 0.0f, 0.0f);
    if (m_CatapultFireTimer.m_State != GameTimer::STATE_STOPPED) {
        m_CatapultFireTimer.Update();
        if (!game->m_TowerHitHandler.m_bHitFloor && !m_bTableReset) {
            force = m_ForceDirection;
        }
    }
    Hybrid* arrow = game->m_TorrelArrow.GetpHybrid();
    PluginPhysics* physics = PhysicsOf(arrow);
    if (physics != nullptr && !physics->GetStatic()) {
        cVector p = arrow->mPosition.wa;
        physics->GetObjectPosition(p);
        cVector v(0.0f, 0.0f, 0.0f, 0.0f);
        physics->GetLinearVelocity(v);
        if (!m_bTableReset && Torrel::IsRunawayShot(p, v)) {
            // Reverses the horizontal speed and keeps 5% of it, so 40 outwards becomes 2 inwards,
            // while the raised gravity factor brings the block down.
            physics->SetLinearVelocity(cVector(-0.05f * v.x, v.y, -0.05f * v.z, 0.0f));
            physics->m_GravityModFactor = 5.0f;
            ResetTableSize(game);
        } else if (!m_bTableReset && v.y < 0.0f && (v.x != 0.0f || v.z != 0.0f)) {
            const cVector n = Unit(v);
            // Finds where the path meets height 0. From (40, 3, 0) with direction (0.8, -0.6, 0),
            // t is -5 and c is (44, 0, 0). That is 5 units away and beyond 34, so the table
            // shrinks before the block lands. The test for v.y < 0 rules out a division by zero.
            const float t = p.y / n.y;
            const cVector c(p.x - t * n.x, p.y - t * n.y, p.z - t * n.z, 1.0f);
            if (std::fabs(t) * Length(n) < 10.0f && std::sqrt(c.x * c.x + c.z * c.z) > 34.0f) {
                PlatformTrace("\nBlock pos this frame %.3f,%.3f,%.3f\n", static_cast<double>(p.x), static_cast<double>(p.y),
                              static_cast<double>(p.z));
                PlatformTrace("Block pos next frame %.3f,%.3f,%.3f\n", static_cast<double>(c.x), static_cast<double>(c.y),
                              static_cast<double>(c.z));
                ResetTableSize(game);
            }
        }
        // The downward 1 is applied in each update, even after the launch push has ended.
        physics->ApplyForce(cVector(force.x, force.y - 1.0f, force.z, 0.0f));
    }
    const auto topFallingBlock = [game] {
        return game->GetTorrelBlock(game->GetBlockId(game->m_TowerHeight - 1, 1));
    };
    // Checked before the timeout and followed by a return, so one update cannot request the
    // game-over state twice. A real collapse uses high gravity; a timeout does not.
    if (game->HasGameEnded()) {
        game->m_pFallingBlock = topFallingBlock();
        game->m_bUseHighGravity = true;
        game->GoToGameOverState();
        return;
    }
    if (m_Timeout.m_State != GameTimer::STATE_STOPPED) {
        m_Timeout.Update();
        if (m_Timeout.m_State == GameTimer::STATE_STOPPED) {
            game->m_pFallingBlock = topFallingBlock();
            game->m_bUseHighGravity = false;
            game->GoToGameOverState();
        }
    }
}

void FireArrowState::Exit(Torrel* game) {
    // Brings the table back to 34 however the state ends, even if no flight check did so.
    ResetTableSize(game);
    // Every shot costs the shooter a life; one that topples the tower has cost one already.
    game->SetPlayerOut(game->m_CurrentPlayerID);
}

void FireBlockState::Update(Torrel* game) {
    TorrelBlock* block = game->m_pBlockUnderControl;
    PluginPhysics* physics = block != nullptr ? block->GetPhysics() : nullptr;
    // A negative block number must be kept out, because its remainder would index before the start
    // of the table.
    if (physics != nullptr && !physics->GetStatic() && game->m_CurrentBlockNumber >= 0) {
        static const cVector kImpulses[6] = {cVector(0.0f, 0.0f, -2.0f, 0.0f), cVector(-2.0f, 0.0f, 0.0f, 0.0f),
                                             cVector(0.0f, 0.0f, 2.0f, 0.0f),  cVector(-2.0f, 0.0f, 0.0f, 0.0f),
                                             cVector(0.0f, 0.0f, 2.0f, 0.0f),  cVector(2.0f, 0.0f, 0.0f, 0.0f)};
        // The direction depends on the block's place within a group of six: block 14 has remainder
        // 2 and is pushed along +z. It gets a single impulse, as the state is left straight
        // afterwards.
        physics->ApplyImpulse(kImpulses[game->m_CurrentBlockNumber % 6]);
    }
    game->GoToViewState();
}

}  // namespace TorrelState
