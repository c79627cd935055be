/*
 * Stages spoken dialogue as conversations. A request becomes a SpeechMapper handle, which claims a
 * slot in m_Conversations; StartDialogue then makes it current, queues it behind others or cancels
 * it. SimUpdate must run repeatedly: each pass refreshes every slot's speaker, targets and facing,
 * then moves the slot on through preparing and playing to its end or a held camera. The handle in
 * m_CurrentConversation picks the one conversation that drives the shared camera shot, while
 * bystanders hidden for a shot come back once the camera is released. Scripts change a
 * conversation by its handle, feed its camera, and can have a callback run when a named babble is
 * requested.
 */
#include "game_babble_interface/GameBabbleInterface.h"

#include <cstdio>
#include <cstring>

#include "audio/AudioManager.h"
#include "babble/Babble2Manager.h"
#include "babble/SpeechMapper.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/Characters.h"
#include "hybrids/presentation/HybridCameras.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/character_ai/PluginCharacterAI.h"
#include "plugins/head_tracking/PluginHeadTracking.h"
#include "plugins/information/PluginInformation.h"
#include "plugins/physics/PluginPhysics.h"
#include "presentation/camera_system/CameraManager.h"
#include "random_number_manager/RandomNumberManager.h"
#include "timetable_manager/TimeTableManager.h"

// The one shared instance. GameBabbleConversation::RegisterConversation calls back into it to look
// up participants and speakers, so a conversation is tied to this object and not to whichever
// interface holds it.
GameBabbleInterface gGameBabbleInterface;

namespace {

// Indexed by the time table's m_CurrentTimeOfDay, so the order matters, and the bound of 4 in
// RequestDialogue has to follow the length of this table. The text is part of the dialogue names
// looked up there.
constexpr const char* kTimeOfDayNames[] = {"NIGHT_0000", "MORNING_0900", "NOON_1200", "SUNSET_1800"};
// How long a playing conversation may go without a speaker before SimUpdate gives up on it;
// m_LastProd is the start of that wait.
constexpr cTime kStallTime = cTime::FromMilliseconds(GameBabbleInterface::kConversationTimeoutMs);
// A participant with a destination counts as there within this distance (squared: 0.75 * 0.75).
constexpr float kInPlaceSquared = 0.5625f;

// Masking with 1 keeps the index to the first two game clocks whatever the timeline value.
// Reaction times and the stall timer are both measured on this clock, so they must not be compared
// with the time passed to SimUpdate.
cTime Now() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline & 1]; }

// The cast is unchecked: T has to be the class that belongs to kind. Callers test the result for
// null, as an entity need not have the plugin.
template <typename T>
T* Plugin(const Hybrid* entity, u32 kind) {
    return static_cast<T*>(gHybridManager.GetpPlugin(entity, kind));
}

CameraDirector* Director() {
    CameraManager* cameras = CameraManager::GetInstance();
    return cameras != nullptr ? cameras->m_pDirector : nullptr;
}

CameraShotBase* ActiveShot() {
    CameraDirector* director = Director();
    return director != nullptr ? director->GetCurrentShot() : nullptr;
}

// Compares by shot name, for shots owned by other systems to which there is no pointer here. With
// no camera manager, director or shot the answer is false.
bool IsActiveShot(const char* name) {
    const CameraShotBase* shot = ActiveShot();
    return shot != nullptr && std::strcmp(shot->GetName(), name) == 0;
}

// The world position of a bone of the entity's animation, when it has one.
bool BonePos(const Hybrid* entity, const PluginAnimate& animate, const char* name, cVector& out) {
    // out is written only on success, so a caller can try several bones in turn and keep its
    // fallback value until one is found.
    PluginAnimate::BoneIdentifier id;
    if (!animate.GetBoneIdFromName(name, id)) return false;
    cMatrix bone;
    animate.GetRootToBoneMatrixById(id, bone);
    // The bone matrix is relative to the entity's root, so its translation is carried through the
    // entity's own matrix to reach world space.
    out = entity->mPosition.Apply(bone.wa);
    out.w = 1.0f;
    return true;
}

// The head, else between the eyes, else the focus bone a little raised, else the entity (false).
bool GetHeadPos(const Hybrid* entity, cVector& out) {
    out = entity->mPosition.wa;
    const auto* animate = Plugin<PluginAnimate>(entity, ePLUGIN_ANIMATE);
    // Without an animation view there are no bones to ask for; out already holds the entity's
    // position, and false tells the caller it is not a head.
    if (animate == nullptr || animate->GetView() == nullptr) return false;
    if (BonePos(entity, *animate, "head", out)) return true;
    cVector right;
    cVector left;
    if (BonePos(entity, *animate, "rt_eye", right) && BonePos(entity, *animate, "lt_eye", left)) {
        out = (right + left) * 0.5f;
        out.w = 1.0f;
        return true;
    }
    if (BonePos(entity, *animate, "focus", out)) {
        out.y += 0.05f;
        return true;
    }
    out = entity->mPosition.wa;
    return false;
}

float SquaredDistance(const cVector& a, const cVector& b) {
    const cVector d = a - b;
    // The % operator is the dot product, so d % d is the squared length and no square root is
    // needed. Limits compared with this must be squared too.
    return d % d;
}

// The entity turned about y to face the point at its own height, standing where it stands.
cMatrix FacingAtOwnHeight(const Hybrid* entity, const cVector& point) {
    cMatrix m = entity->mPosition;
    // Dropping the height difference keeps the entity upright. From (0, 0, 0) towards (0, 5, 2)
    // forward is (0, 0, 2), normalised to (0, 0, 1).
    cVector forward(point.x - m.wa.x, 0.0f, point.z - m.wa.z);
    // A point within 0.01 units in the horizontal plane gives no usable direction, and normalising
    // it could divide by nearly zero, so the present orientation is kept.
    if (forward.SquaredLength() <= 0.0001f) return m;
    forward.Normalise();
    const cVector up(0.0f, 1.0f, 0.0f);
    // The cross product of up and forward gives the x axis. With forward (0, 0, 1) it is (1, 0,
    // 0), which is the unrotated orientation; swapping the operands would mirror the character.
    cVector side = up * forward;
    m.xa = cVector(side.x, side.y, side.z, 0.0f);
    m.ya = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    m.za = cVector(forward.x, forward.y, forward.z, 0.0f);
    return m;
}

}  // namespace

// [SECTION] Participants and conversations

void GameBabbleParticipantData::Clear() {
    m_ID = 0;
    m_Hybrid.UnRegister();
    m_Target.UnRegister();
    m_ReactTime = cTime(0);
    m_Destination = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    m_DestinationState = eDS_UNUSED;
    m_ShouldTeleportsStopAtEdge = false;
    m_IsInCameraShot = false;
    m_IsIncluded = false;
    m_NormalAIAction = false;
    // -1 stands for no action; EnableNormalAIAction puts a real id here and Update sets it back
    // when the command ends.
    m_ActionId = -1;
}

void GameBabbleConversation::RegisterConversation(u32 handle, ConversationType::EConversationType type, u32 hash) {
    // A slot in use is left alone, so a caller that wants to reuse one must end its conversation
    // first, as RequestDialogueFinalCheck does for a held camera.
    if (m_State != eCS_EMPTY) return;
    m_DialogueHandle = handle;
    m_BabbleHash = hash;
    m_Type = type;
    m_State = eCS_REGISTERED;
    // Stays set until the first scripted camera of a staged conversation has been set up. Until
    // then participants take their targets at once, without the random reaction delay.
    m_FirstCamera = true;
    CharacterId::ECharacterId ids[kMaxParticipants] = {};
    const s32 count = gGameBabbleInterface.GetIntendedParticipants(handle, ids, kMaxParticipants);
    m_NumParticipants = count > 0 ? static_cast<u32>(count) : 0;
    // Walks the whole array and not just the participants in use, so the places after the last one
    // get id 0, the value that stands for nobody.
    for (u32 i = 0; i < kMaxParticipants; ++i) {
        m_Participants[i].m_ID = i < m_NumParticipants ? static_cast<s32>(ids[i]) : 0;
        m_Participants[i].m_Hybrid.Register(gGameBabbleInterface.FindSpeaker(m_Participants[i].m_ID));
    }
}

// Returns the slot to its empty state and gives the characters back to their normal behaviour. It
// neither stops the speech nor changes m_CurrentConversation: CancelDialogue and EndConversation
// add those parts. False means the slot was already empty.
bool GameBabbleConversation::UnregisterConversation() {
    if (m_State == eCS_EMPTY) return false;
    // Has to come before the participants are cleared below, since Clear drops the entity
    // references that are needed to reach the AI and head tracking plugins.
    if (IsStaged()) {
        for (u32 i = 0; i < m_NumParticipants; ++i) {
            Hybrid* entity = m_Participants[i].m_Hybrid.GetpHybrid();
            if (entity == nullptr) continue;
            if (auto* ai = Plugin<PluginCharacterAI>(entity, ePLUGIN_CHARACTER_AI)) {
                ai->SetInConversation(false, PluginCharacterAI::NO_ACTION, entity->mPosition.wa);
            }
            if (auto* head = Plugin<PluginHeadTracking>(entity, ePLUGIN_HEAD_TRACKING)) {
                head->Reset();
                head->Enable(true, PluginHeadTracking::DISABLE_SPEED_NORMAL);
            }
        }
    }
    // mHidden, mDisablePos and mDisableRadius are left out of this clean-up on purpose of order:
    // SimUpdate still needs them in ReactivateGenericCharacters once the conversation has gone.
    for (GameBabbleParticipantData& p : m_Participants) p.Clear();
    for (HybridRef& exempt : m_pLockExemptions) exempt.UnRegister();
    m_DialogueHandle = 0;
    m_BabbleHash = 0;
    m_State = eCS_EMPTY;
    m_Type = ConversationType::NORMAL;
    m_NumParticipants = 0;
    m_NumIncludedParticipants = 0;
    m_LastProd = cTime(0);
    m_pCurrentSpeaker = nullptr;
    m_pCurrentListener = nullptr;
    m_FirstCamera = false;
    m_DoCameraCut = false;
    m_TrinityCamera = GameBabbleCameraData{};
    m_UseTrinityCamera = false;
    m_UnderTrinityControl = false;
    m_TrinitySplineCamera.UnRegister();
    m_IsCameraValid = false;
    m_HoldFinalCamera = false;
    // The mix is one for the whole game: a conversation that never applied it must not end another's.
    if (mAppliedMix) {
        mAppliedMix = false;
        gAudioManager.StopConversation();
    }
    return true;
}

GameBabbleParticipantData* GameBabbleConversation::FindParticipant(const Hybrid* entity) {
    // An unbound participant also has a null entity, so without this test a null argument would
    // match the first one whose character is absent.
    if (entity == nullptr) return nullptr;
    for (u32 i = 0; i < m_NumParticipants; ++i) {
        if (m_Participants[i].m_Hybrid.GetpHybrid() == entity) return &m_Participants[i];
    }
    return nullptr;
}

const GameBabbleParticipantData* GameBabbleConversation::FindParticipant(const Hybrid* entity) const {
    return const_cast<GameBabbleConversation*>(this)->FindParticipant(entity);
}

bool GameBabbleConversation::IsExempt(const Hybrid* entity) const {
    // Unused exemption places hold null, so a null entity would otherwise count as exempt.
    if (entity == nullptr) return false;
    for (const HybridRef& exempt : m_pLockExemptions) {
        if (exempt.GetpHybrid() == entity) return true;
    }
    return false;
}

bool GameBabbleConversation::AuthoriseConversation() {
    // Only a registered or queued conversation may move on to preparing. Calling this on one that
    // is already preparing or playing changes nothing, so its stall timer is not restarted.
    if (m_State != eCS_REGISTERED && m_State != eCS_QUEUED) return false;
    // Every proposed destination passes the navigation check; automatic destinations give none.
    for (GameBabbleParticipantData& p : m_Participants) {
        // Authorised is the state that AreParticipantsInPlace and TeleportToDestinations look for.
        // Anything not proposed by now becomes unused, including a destination that had been
        // authorised earlier.
        p.m_DestinationState = p.m_DestinationState == eDS_PROPOSED ? eDS_AUTHORISED : eDS_UNUSED;
    }
    m_State = eCS_PREPARING;
    m_LastProd = Now();
    return true;
}

void GameBabbleConversation::StartConversation() {
    if (m_State != eCS_PREPARING) return;
    cVector centre;
    float radius = 0.0f;
    // The centre and radius are not used here; the call serves to find out whether at least one
    // participant has an entity. Without one the conversation still plays, but leaves the audio
    // mix alone.
    if (IsStaged() && GetCentrePos(centre, false, &radius)) {
        // The first conversation mix of the game's one; StartConversation on a set mix would end it.
        if (!gAudioManager.mbConversationFlag) {
            gAudioManager.StartConversation();
            mAppliedMix = true;
        }
    }
    m_State = eCS_PLAYING;
    // Starts the stall timer afresh, so time spent preparing does not count against the wait for
    // the first speaker.
    m_LastProd = Now();
}

// Runs for every slot in each SimUpdate, before the state change there. Speaker and listener come
// from the audio emitter and are the same for all slots, so each conversation checks them against
// its own participants.
void GameBabbleConversation::Update(const cTime& time, Hybrid* speaker, Hybrid* listener) {
    m_CurrentTime = time;
    // Worked out before the stored pair is overwritten. A pause with no speaker is not a change by
    // itself, but it stores null, so the same speaker resuming afterwards does count as one and
    // draws new reaction delays.
    const bool changed = speaker != nullptr && (speaker != m_pCurrentSpeaker || listener != m_pCurrentListener);
    m_pCurrentSpeaker = speaker;
    m_pCurrentListener = listener;
    if (m_State == eCS_EMPTY) return;

    for (u32 i = 0; i < m_NumParticipants; ++i) {
        GameBabbleParticipantData& p = m_Participants[i];
        Hybrid* entity = p.m_Hybrid.GetpHybrid();
        // The flag makes a participant count once, however many lines it speaks or hears, so
        // m_NumIncludedParticipants is the number of participants who have taken part so far.
        if (entity != nullptr && !p.m_IsIncluded && (entity == speaker || entity == listener)) {
            p.m_IsIncluded = true;
            ++m_NumIncludedParticipants;
        }
        // A status of 1 keeps the participant on its own action. Any other value ends it, which
        // lets TurnToFace steer the character again and also withdraws its permission to walk
        // through the conversation.
        if (p.m_NormalAIAction && cHybridScriptBase::GetNpcCommandStatus(p.m_Hybrid, p.m_ActionId) != 1) {
            p.m_NormalAIAction = false;
            p.m_ActionId = -1;
            for (HybridRef& exempt : m_pLockExemptions) {
                if (entity != nullptr && exempt.GetpHybrid() == entity) exempt.UnRegister();
            }
        }
    }

    if (m_State == eCS_PREPARING) {
        AreParticipantsInPlace();
        return;
    }
    if (m_State != eCS_PLAYING && m_State != eCS_HOLDING_CAMERA) return;

    const cTime now = Now();
    if (speaker != nullptr) {
        // Any current speaker keeps the conversation alive; SimUpdate measures the silence from
        // here.
        m_LastProd = now;
        for (u32 i = 0; i < m_NumParticipants; ++i) {
            GameBabbleParticipantData& p = m_Participants[i];
            Hybrid* entity = p.m_Hybrid.GetpHybrid();
            if (changed) {
                RandomNumberManager* random = RandomNumberManager::GetInstance();
                // Drawn separately for each participant, so listeners turn one after another and
                // not in unison. With a draw of 0.25 a participant keeps its old target for a
                // quarter of a second after the speaker changes.
                const float delay = random != nullptr ? random->NonCriticalFRand(0.0f, 1.0f) : 0.0f;
                p.m_ReactTime = now + cTime(static_cast<s32>(delay * static_cast<float>(cTime::kTicksPerSecond)));
            }
            const bool isSpeaker = entity != nullptr && entity == speaker;
            // The speaker reacts at once, since it already knows whom it is talking to. Others
            // wait for their own reaction time, except before the first scripted camera, when
            // everyone must have a target for the teleport to face.
            if (now >= p.m_ReactTime || isSpeaker || m_FirstCamera) {
                if (isSpeaker) {
                    // A line spoken to oneself keeps the previous target, as a character cannot
                    // look at itself.
                    if (listener != speaker) p.m_Target.Register(listener);
                } else {
                    p.m_Target.Register(speaker);
                }
            }
        }
    }

    // m_IsCameraValid still has the value of the previous update here, because ReviewCameraTargets
    // runs further down. On the first update with a scripted camera the characters are therefore
    // teleported into place and only later turned by their AI.
    if (m_IsCameraValid && !m_UnderTrinityControl && m_NumParticipants > 1) {
        cVector centre;
        if (GetCentrePos(centre, true, nullptr)) TurnToFace(centre);
    }
    if (m_UseTrinityCamera) {
        // Done in the same step that first makes the camera valid. SimUpdate activates the shot
        // after this returns, so the teleports and the hiding of bystanders are already done when
        // the picture cuts.
        if (m_FirstCamera && IsStaged()) {
            FirstCameraCutSetup();
            m_FirstCamera = false;
        }
        ReviewCameraTargets();
    }
}

bool GameBabbleConversation::AreParticipantsInPlace() const {
    if (!IsStaged()) return true;
    for (u32 i = 0; i < m_NumParticipants; ++i) {
        const GameBabbleParticipantData& p = m_Participants[i];
        const Hybrid* entity = p.m_Hybrid.GetpHybrid();
        // Participants without an entity or an authorised destination never hold the others up. A
        // position that is still only proposed does not count.
        if (entity == nullptr || p.m_DestinationState != eDS_AUTHORISED) continue;
        if (SquaredDistance(entity->mPosition.wa, p.m_Destination) > kInPlaceSquared) return false;
    }
    return true;
}

// The order matters: characters are put in place first, then reset, and bystanders are hidden
// last, because the area to clear is worked out from where the participants now stand.
void GameBabbleConversation::FirstCameraCutSetup() {
    TeleportToDestinations();
    if (!m_UnderTrinityControl) {
        for (u32 i = 0; i < m_NumParticipants; ++i) {
            if (Hybrid* entity = m_Participants[i].m_Hybrid.GetpHybrid()) ResetCharacter(entity, false);
        }
    }
    SetGenericCharactersOff();
}

void GameBabbleConversation::TeleportToDestinations() {
    if (m_UnderTrinityControl) return;
    for (u32 i = 0; i < m_NumParticipants; ++i) {
        GameBabbleParticipantData& p = m_Participants[i];
        Hybrid* entity = p.m_Hybrid.GetpHybrid();
        if (entity == nullptr || p.m_DestinationState != eDS_AUTHORISED) continue;
        // Copies the whole matrix and replaces just the translation, so the first pass moves a
        // character without turning it.
        cMatrix there = entity->mPosition;
        there.wa = cVector(p.m_Destination.x, p.m_Destination.y, p.m_Destination.z, 1.0f);
        if (auto* physics = Plugin<PluginPhysics>(entity, ePLUGIN_PHYSICS)) {
            physics->TeleportWithCut(there, PluginPhysics::TELEPORT_POSITION_AND_ROTATION, true);
        } else {
            entity->mPosition = there;
        }
    }
    // Facing is a second pass because it depends on the others: only after everybody has been
    // moved are the centre and the targets' positions final. Turning each one as it was moved
    // would aim it at places the others were about to leave.
    cVector centre;
    const bool haveCentre = GetCentrePos(centre, false, nullptr);
    for (u32 i = 0; i < m_NumParticipants; ++i) {
        GameBabbleParticipantData& p = m_Participants[i];
        Hybrid* entity = p.m_Hybrid.GetpHybrid();
        auto* physics = Plugin<PluginPhysics>(entity, ePLUGIN_PHYSICS);
        if (physics == nullptr) continue;
        const Hybrid* target = p.m_Target.GetpHybrid();
        if (target == nullptr && !haveCentre) continue;
        // The character's own target comes first and the group's centre is the fallback.
        // Participants without a physics plugin were skipped above and keep the rotation they had.
        const cVector point = target != nullptr ? target->mPosition.wa : centre;
        physics->TeleportWithCut(FacingAtOwnHeight(entity, point), PluginPhysics::TELEPORT_POSITION_AND_ROTATION, true);
    }
}

void GameBabbleConversation::TurnToFace(const cVector& centre) {
    if (!IsStaged() || m_UnderTrinityControl) return;
    for (u32 i = 0; i < m_NumParticipants; ++i) {
        GameBabbleParticipantData& p = m_Participants[i];
        Hybrid* entity = p.m_Hybrid.GetpHybrid();
        // A participant released by EnableNormalAIAction is left out, since a turn command would
        // pull it back into the conversation in the middle of its own action.
        if (entity == nullptr || p.m_NormalAIAction) continue;
        const Hybrid* target = p.m_Target.GetpHybrid();
        const cVector look = target != nullptr ? target->mPosition.wa : centre;
        // A character standing on the point itself, as can happen when it is alone at the centre,
        // has no direction to turn to.
        if (SquaredDistance(look, entity->mPosition.wa) <= 0.0001f) continue;
        if (auto* ai = Plugin<PluginCharacterAI>(entity, ePLUGIN_CHARACTER_AI)) {
            ai->SetInConversation(true, PluginCharacterAI::ACTION_TURN_TO_FACE, look);
        }
    }
}

void GameBabbleConversation::ReviewCameraTargets() {
    for (u32 i = 0; i < m_NumParticipants; ++i) {
        GameBabbleParticipantData& p = m_Participants[i];
        p.m_IsInCameraShot = p.m_Hybrid.GetpHybrid() != nullptr && p.m_Hybrid.GetpHybrid() == m_pCurrentSpeaker;
    }
    // Stays true after TrinityUnsetCameraPosition, because this method is then no longer called.
    // DoConversationCamera relies on that to get as far as deactivating its shot.
    m_IsCameraValid = m_UseTrinityCamera;
}

// Averages the participants that have an entity and returns false, leaving centre untouched, when
// there are none. The radius pointer also selects what is averaged: with it body positions and the
// greatest distance from their centre, without it head positions where they can be found.
bool GameBabbleConversation::GetCentrePos(cVector& centre, bool, float* radius) const {
    u32 inShot = 0;
    for (u32 i = 0; i < m_NumParticipants; ++i) {
        inShot += m_Participants[i].m_Hybrid.GetpHybrid() != nullptr && m_Participants[i].m_IsInCameraShot ? 1u : 0u;
    }
    // One participant in shot is not a group, so then everybody counts. With two or more in shot
    // the centre is taken from those alone.
    const bool onlyInShot = inShot > 1;
    auto counts = [&](const GameBabbleParticipantData& p) {
        return p.m_Hybrid.GetpHybrid() != nullptr && (!onlyInShot || p.m_IsInCameraShot);
    };
    cVector sum(0.0f, 0.0f, 0.0f);
    u32 count = 0;
    for (u32 i = 0; i < m_NumParticipants; ++i) {
        const GameBabbleParticipantData& p = m_Participants[i];
        if (!counts(p)) continue;
        cVector at = p.m_Hybrid.GetpHybrid()->mPosition.wa;
        if (radius == nullptr) GetHeadPos(p.m_Hybrid.GetpHybrid(), at);
        sum = sum + at;
        ++count;
    }
    if (count == 0) return false;
    // Bodies at x = 0 and x = 4 give a centre of 2, and the loop below then finds a radius of 2.
    centre = sum / static_cast<float>(count);
    centre.w = 1.0f;
    if (radius != nullptr) {
        float largest = 0.0f;
        for (u32 i = 0; i < m_NumParticipants; ++i) {
            const GameBabbleParticipantData& p = m_Participants[i];
            if (!counts(p)) continue;
            const float d = (p.m_Hybrid.GetpHybrid()->mPosition.wa - centre).Length();
            largest = d > largest ? d : largest;
        }
        *radius = largest;
    }
    return true;
}

void GameBabbleConversation::SetGenericCharactersOff() {
    cVector centre;
    float radius = 0.0f;
    if (!GetCentrePos(centre, false, &radius)) return;
    mDisablePos = centre;
    mDisableRadius = radius;
    // A margin of 2 units around the group. For a radius of 1.5 the reach is 3.5, compared as
    // 12.25 against squared distances. Centre and radius are also stored, for use when the
    // characters are brought back.
    const float reach = 2.0f + radius;
    // Collected first: moving an entity changes the list being walked.
    Hybrid* found[kMaxHidden] = {};
    u32 count = 0;
    for (Hybrid* entity = gHybridManager.mpHybridList[HybridManager::eLIST_ACTIVE]; entity != nullptr && count < kMaxHidden;
         entity = entity->mpNext) {
        // Participants are exempt by entity, so a character has to be bound to the conversation
        // before the first camera cut, or it is hidden like any bystander.
        if (!IsACharacter(entity) || FindParticipant(entity) != nullptr) continue;
        if (SquaredDistance(entity->mPosition.wa, centre) > reach * reach) continue;
        found[count++] = entity;
    }
    for (u32 i = 0; i < count; ++i) {
        for (HybridRef& slot : mHidden) {
            // An entity is made inactive only after a slot has taken its reference. If all slots
            // are still occupied it simply stays visible, so nothing is hidden that could not be
            // brought back.
            if (slot.GetpHybrid() != nullptr) continue;
            slot.Register(found[i]);
            gHybridManager.HybridMoveToInactive(found[i]);
            break;
        }
    }
}

void GameBabbleConversation::ReactivateGenericCharacters() {
    const float reach = 100.0f + mDisableRadius;
    for (HybridRef& slot : mHidden) {
        Hybrid* entity = slot.GetpHybrid();
        if (entity == nullptr) continue;
        // Characters too far from the cleared spot are not made active again: with a stored radius
        // of 1.5 the limit is 101.5 units. The slot is freed either way, so this is the one chance
        // for each entity.
        if (SquaredDistance(entity->mPosition.wa, mDisablePos) <= reach * reach) gHybridManager.HybridMoveToActive(entity);
        slot.UnRegister();
    }
}

// [SECTION] Requests

int GameBabbleInterface::Init() {
    m_CurrentConversation = 0;
    m_pLastActiveCamera = nullptr;
    mCameraTaken = false;
    m_ExtraOverrideSuffix[0] = '\0';
    return MODULE_DONE;
}

// Tries the most specific name first and stops at the first that yields a handle. With suffix A
// and time of day 1, "greet" is looked up as "greet-A", "greet-MORNING_0900" and then "greet".
// Returns 0 when none is found; a non-zero handle still has to be passed to StartDialogue.
u32 GameBabbleInterface::RequestDialogue(const char* name, Hybrid* speaker, Hybrid* listener, Babble2Callback* callback,
                                         ConversationType::EConversationType type, bool) {
    if (name == nullptr) return 0;
    char names[3][192];
    u32 count = 0;
    if (m_ExtraOverrideSuffix[0] != '\0') std::snprintf(names[count++], sizeof(names[0]), "%s-%s", name, m_ExtraOverrideSuffix);
    const s32 timeOfDay = gTimeTableManager.m_CurrentTimeOfDay;
    // A time of day outside 0 to 3 has no name, so only that variant is left out.
    if (timeOfDay >= 0 && timeOfDay < 4) std::snprintf(names[count++], sizeof(names[0]), "%s-%s", name, kTimeOfDayNames[timeOfDay]);
    std::snprintf(names[count++], sizeof(names[0]), "%s", name);
    for (u32 i = 0; i < count; ++i) {
        const u32 handle = SpeechMapper::RequestDialogue(names[i], speaker, listener, callback);
        // The hash is made from the variant that was found and not from the name asked for, so
        // script callbacks match on the full name including its suffix.
        if (handle != 0) return RequestDialogueFinalCheck(handle, names[i], Babble2ExternalLinkage::MakeAudioHash(names[i]), type);
    }
    return 0;
}

u32 GameBabbleInterface::RequestDialogueByAudioHash(u32 hash, Hybrid* speaker, Hybrid* listener, Babble2Callback* callback,
                                                    ConversationType::EConversationType type) {
    return RequestAlreadyContructedDialogue(hash, SpeechMapper::RequestDialogue(hash, speaker, listener, callback), type);
}

u32 GameBabbleInterface::RequestAlreadyContructedDialogue(u32 hash, u32 handle, ConversationType::EConversationType type) {
    // 0 means the request failed. It must stop here, as 0 is also the mark for no conversation.
    if (handle == 0) return 0;
    char name[32];
    std::snprintf(name, sizeof(name), "hashed babble %d", static_cast<s32>(hash));
    return RequestDialogueFinalCheck(handle, name, hash, type);
}

u32 GameBabbleInterface::RequestDialogueFinalCheck(u32 handle, const char*, u32 hash, ConversationType::EConversationType type) {
    if (type == ConversationType::NORMAL || type == ConversationType::IMPORTANT) SpeechMapper::SetSubtitleOverride(handle, true);
    // A handle that already has a conversation is treated as a repeated request: the running
    // dialogue is cancelled without a fade and the caller gets 0.
    if (GetConversation(handle) != nullptr) {
        CancelDialogue(handle, false);
        return 0;
    }
    // With no free slot the handle is still returned and the callbacks still run; StartDialogue
    // then plays the lines without staging.
    if (GameBabbleConversation* free = GetFirstFreeConversation()) {
        // A conversation holding its final camera gives way to the new one.
        if (free->m_State == eCS_HOLDING_CAMERA) EndConversation(*free);
        free->RegisterConversation(handle, type, hash);
        ++mRequests;
    }
    // Comes after registration, so a script callback can already use the handle to add characters,
    // set destinations or change the type.
    BabbleRequested(hash, handle);
    return handle;
}

// [SECTION] Staging rules

bool GameBabbleInterface::AuthoriseAndMakeCurrent(GameBabbleConversation& conversation) {
    conversation.AuthoriseConversation();
    // Set together with the state change, so that other conversations find the place taken and
    // wait. The speech itself starts in a later SimUpdate, when it meets the preparing state.
    m_CurrentConversation = conversation.m_DialogueHandle;
    return true;
}

void GameBabbleInterface::QueueConversation(GameBabbleConversation& conversation) {
    if (conversation.m_State == eCS_REGISTERED) conversation.m_State = eCS_QUEUED;
}

void GameBabbleInterface::EndConversation(GameBabbleConversation& conversation) {
    // The comparison must come before UnregisterConversation, which sets the handle to 0.
    if (m_CurrentConversation != 0 && m_CurrentConversation == conversation.m_DialogueHandle) m_CurrentConversation = 0;
    conversation.UnregisterConversation();
}

// Decides between starting now, waiting and giving up. False is returned in one case: an
// incidental conversation finding another one current, which is cancelled and not queued.
bool GameBabbleInterface::StartDialogue(u32 handle) {
    GameBabbleConversation* conversation = GetConversation(handle);
    if (conversation == nullptr) {
        // No conversation to stage it (all four were busy): the lines still play. Only a sequence that
        // waits to be started, as the handle may name a place the queue has since given to another.
        const IBabble2Sequence* sequence = SpeechMapper::FromHandle(handle);
        if (sequence != nullptr && sequence->GetStatus() == IBabble2Sequence::PREPARED) SpeechMapper::StartDialogue(handle);
        return true;
    }
    // Nothing is current, so there is nobody to give way to. Other slots that are merely
    // registered are not touched on this path.
    if (m_CurrentConversation == 0) return AuthoriseAndMakeCurrent(*conversation);
    if (conversation->m_Type == ConversationType::INCIDENTAL) {
        CancelDialogue(handle, true);
        return false;
    }
    // Every other occupied slot either gives way or forces a wait. An important conversation
    // cancels incidental and narrative ones and starts at once, but queues behind a normal one. A
    // narrative conversation queues behind another narrative one.
    bool wait = false;
    for (GameBabbleConversation& other : m_Conversations) {
        if (&other == conversation || other.m_State == eCS_EMPTY) continue;
        const bool incidental = other.m_Type == ConversationType::INCIDENTAL;
        const bool narrative = other.m_Type == ConversationType::NARRATIVE && conversation->m_Type != ConversationType::NARRATIVE;
        if (incidental || narrative) {
            CancelDialogue(other.m_DialogueHandle, true);
        } else {
            wait = true;
        }
    }
    if (wait) {
        QueueConversation(*conversation);
    } else {
        AuthoriseAndMakeCurrent(*conversation);
    }
    return true;
}

void GameBabbleInterface::CancelDialogue(u32 handle, bool fade) {
    // Unregistering clears the slot's own handle, but the parameter is a copy, so SpeechMapper
    // below is still told which dialogue to cancel. The speech is cancelled even when no slot was
    // staging it.
    if (GameBabbleConversation* conversation = GetConversation(handle)) conversation->UnregisterConversation();
    if (m_CurrentConversation == handle) m_CurrentConversation = 0;
    SpeechMapper::CancelDialogue(handle, fade);
}

void GameBabbleInterface::SkipDialogueLine(u32 handle) { SpeechMapper::SkipDialogueLine(handle); }

void GameBabbleInterface::KillAllConversations() {
    for (GameBabbleConversation& c : m_Conversations) {
        if (c.m_State != eCS_EMPTY) CancelDialogue(c.m_DialogueHandle, true);
    }
}

void GameBabbleInterface::ClearCallback(Babble2Callback* callback) { gAudioManager.mBabbleManager.GetQueue().ClearCallback(callback); }

void GameBabbleInterface::SetExtraBabbleSuffixOverride(const char* suffix) {
    if (suffix == nullptr) {
        m_ExtraOverrideSuffix[0] = '\0';
    } else if (m_ExtraOverrideSuffix[0] == '\0') {
        // The first suffix stays until it is cleared with null: setting A and then B leaves A in
        // force.
        std::snprintf(m_ExtraOverrideSuffix, sizeof(m_ExtraOverrideSuffix), "%s", suffix);
    }
}

int GameBabbleInterface::SimUpdate(const cTime& time) {
    Hybrid* speaker = GetCurrentSpeaker();
    Hybrid* listener = GetCurrentListener();
    for (GameBabbleConversation& c : m_Conversations) {
        // Comes before the switch, so the state handled below sees this step's speaker and a fresh
        // m_LastProd.
        c.Update(time, speaker, listener);
        switch (c.m_State) {
            case eCS_QUEUED:
                // Making one queued conversation current blocks the rest of the loop, so when
                // several wait, the first in table order goes first and not the one queued
                // longest.
                if (m_CurrentConversation == 0 || m_CurrentConversation == c.m_DialogueHandle) AuthoriseAndMakeCurrent(c);
                break;
            case eCS_PREPARING:
                c.AreParticipantsInPlace();
                // Moves the slot to playing before the speech starts, so the next pass goes on to
                // check whether the dialogue is still running.
                c.StartConversation();
                SpeechMapper::StartDialogue(c.m_DialogueHandle);
                break;
            case eCS_PLAYING: {
                const bool going = SpeechMapper::IsCurrentlyPlayingOrQueued(c.m_DialogueHandle);
                // Two ways to end: SpeechMapper no longer knows the dialogue, or it claims to be
                // going but nobody has spoken for the stall time. The second keeps a stuck
                // dialogue from blocking the queue for good.
                if (going && Now() - c.m_LastProd <= kStallTime) break;
                if (c.IsStaged() && c.m_HoldFinalCamera) {
                    c.HoldFinalCamera();
                } else {
                    EndConversation(c);
                }
                break;
            }
            case eCS_HOLDING_CAMERA:
                // Clearing the hold flag through SetHoldFinalCamera is what releases a held
                // camera, on the next pass through here.
                if (!c.IsStaged() || !c.m_HoldFinalCamera) EndConversation(c);
                break;
            default:
                break;
        }
    }

    const GameBabbleConversation* current = Current();
    if (current != nullptr && (current->m_State == eCS_PLAYING || current->m_State == eCS_HOLDING_CAMERA)) {
        // Registered once a conversation plays, so that a game without one keeps its table of shots.
        CameraManager* cameras = CameraManager::GetInstance();
        if (cameras != nullptr && cameras->GetShotByName(GameBabbleCamera::kName) == nullptr) cameras->RegisterShot(&m_ConversationCamera);
        // Keeps the remembered shot to the one that was active before the conversation took over;
        // later steps would find the conversation's own shot.
        if (!mCameraTaken) {
            m_pLastActiveCamera = ActiveShot();
            mCameraTaken = true;
        }
        DoConversationCamera(&m_ConversationCamera);
    } else if (mCameraTaken) {
        if (CameraDirector* director = Director()) director->DeactivateShot(m_ConversationCamera.GetName());
        // Out of the table again until the next conversation, as a game without one never had it.
        m_ConversationCamera.DeInit();
        m_pLastActiveCamera = nullptr;
        mCameraTaken = false;
        // All slots are visited, because the conversation that hid the characters may have been
        // unregistered already and its slot kept just the references.
        for (GameBabbleConversation& c : m_Conversations) c.ReactivateGenericCharacters();
    }
    return MODULE_DONE;
}

void GameBabbleInterface::DoConversationCamera(GameBabbleCamera* camera) {
    GameBabbleConversation* c = Current();
    if (c == nullptr || !c->IsStaged() || !c->m_IsCameraValid) return;
    CameraDirector* director = Director();
    if (director == nullptr) return;
    // The script has given the camera back, so the shot is switched off, but only if it is the
    // active one.
    if (!c->m_UseTrinityCamera) {
        if (ActiveShot() == camera) director->DeactivateShot(camera->GetName());
        return;
    }
    // A running spline camera has its own shot. Writing and activating this one would take the
    // picture away from it, so the conversation camera waits until the spline is off.
    if (Hybrid* spline = c->m_TrinitySplineCamera.GetpHybrid()) {
        if (static_cast<cHybridSplineCamera*>(spline)->m_IsOn) return;
    }
    // These shots have priority over a conversation and are left undisturbed.
    if (IsActiveShot("Cutscene_Camera") || IsActiveShot("interactable")) return;
    const GameBabbleCameraData& data = c->m_TrinityCamera;
    CameraShotState& state = camera->m_State;
    state.m_Position = data.m_Position;
    state.m_TargetPosition = data.m_Target;
    state.m_Fov = data.m_FOV;
    state.m_FocusDistance = data.m_FocusDistance;
    state.m_FocusRange = data.m_FocusRange;
    state.m_NearClipDistance = data.m_NearClip;
    state.m_FarClipDistance = data.m_FarClip;
    // The request is used up here, so a cut happens once and the following steps just update the
    // same shot. It stays pending while one of the returns above applies.
    if (c->m_DoCameraCut) {
        camera->ForceInstantCut();
        c->m_DoCameraCut = false;
    }
    if (ActiveShot() != camera) director->ActivateShot(camera->GetName(), 0.0f, 0);
}

// [SECTION] Queries

bool GameBabbleInterface::IsCurrentlyPlayingOrQueued(u32 handle) const { return SpeechMapper::IsCurrentlyPlayingOrQueued(handle); }

bool GameBabbleInterface::IsCurrentlyPlaying(u32 handle) const { return SpeechMapper::IsCurrentlyPlaying(handle); }

s32 GameBabbleInterface::GetIntendedParticipants(u32 handle, CharacterId::ECharacterId* ids, s32 max) const {
    return SpeechMapper::GetParticipants(handle, ids, max);
}

// Unregistering a conversation clears its handle, so an unknown handle counts as finished. The
// same answer is given for a dialogue that never got a slot, even while its lines play; a held
// camera also counts as finished.
bool GameBabbleInterface::IsConversationFinished(u32 handle) const {
    const GameBabbleConversation* c = GetConversation(handle);
    return c == nullptr || c->m_State == eCS_EMPTY || c->m_State == eCS_HOLDING_CAMERA;
}

// Answers from the hold flag and not from the state, so it is true as soon as a staged
// conversation has been asked to hold, even while lines are still playing.
bool GameBabbleInterface::IsFinalCameraBeingHeld(u32 handle) const {
    const GameBabbleConversation* c = GetConversation(handle);
    return c != nullptr && c->IsStaged() && c->m_HoldFinalCamera;
}

bool GameBabbleInterface::IsUsingConversationCamera() const {
    const GameBabbleConversation* c = Current();
    return c != nullptr && c->m_State == eCS_PLAYING && c->IsStaged();
}

bool GameBabbleInterface::IsCurrentConversationIncidental() const {
    const GameBabbleConversation* c = Current();
    return c != nullptr && c->m_Type == ConversationType::INCIDENTAL;
}

// Held cameras are ignored, since their lines are over and their slots can be taken by a new
// request.
bool GameBabbleInterface::IsQueueEmpty() const {
    for (const GameBabbleConversation& c : m_Conversations) {
        if (c.m_State != eCS_EMPTY && c.m_State != eCS_HOLDING_CAMERA) return false;
    }
    return true;
}

u32 GameBabbleInterface::GetCurrentConversationNameHash() const {
    const GameBabbleConversation* c = Current();
    return c != nullptr ? c->m_BabbleHash : 0;
}

Hybrid* GameBabbleInterface::GetCurrentSpeaker() const { return gAudioManager.mSpeechPlayer.m_MainEmitter.m_Speaker.GetpHybrid(); }

Hybrid* GameBabbleInterface::GetCurrentListener() const { return gAudioManager.mSpeechPlayer.m_MainEmitter.m_Listener.GetpHybrid(); }

Hybrid* GameBabbleInterface::GetParticipant(s32 id) const {
    const GameBabbleConversation* c = Current();
    // Id 0 is shared by unused places and by characters without an information plugin, so it names
    // nobody in particular.
    if (c == nullptr || id == 0) return nullptr;
    for (u32 i = 0; i < c->m_NumParticipants; ++i) {
        const GameBabbleParticipantData& p = c->m_Participants[i];
        if (p.m_ID == id && p.m_Hybrid.GetpHybrid() != nullptr) return p.m_Hybrid.GetpHybrid();
    }
    return nullptr;
}

bool GameBabbleInterface::IsInCurrentConversation(const Hybrid* entity) const {
    const GameBabbleConversation* c = Current();
    return c != nullptr && c->FindParticipant(entity) != nullptr;
}

// Asks the speech system for the speakers of the current dialogue, so it also finds characters
// that have no entity bound, but misses those added through AddCharacterToConversation.
bool GameBabbleInterface::IsInCurrentConversationAccordingToBabble(s32 id) const {
    CharacterId::ECharacterId ids[32] = {};
    const s32 count = SpeechMapper::GetParticipants(m_CurrentConversation, ids, 32);
    for (s32 i = 0; i < count; ++i) {
        if (static_cast<s32>(ids[i]) == id) return true;
    }
    return false;
}

bool GameBabbleInterface::IsCharacterInConversation(const Hybrid* entity, u32* handle) const {
    const GameBabbleConversation* c = GetFirstConversationIncluding(entity);
    if (handle != nullptr) *handle = c != nullptr ? c->m_DialogueHandle : 0;
    return c != nullptr;
}

bool GameBabbleInterface::IsCharacterInActiveConversation(const Hybrid* entity) const {
    return GetFirstActiveConversationIncluding(entity) != nullptr;
}

// Applies from registration onwards, whether or not the conversation has started. When a character
// is in several conversations, the first in table order alone decides.
bool GameBabbleInterface::IsCharacterLockedByConversation(const Hybrid* entity) const {
    const GameBabbleConversation* c = GetFirstConversationIncluding(entity);
    if (c == nullptr) return false;
    const bool locking = c->IsStaged() || c->m_Type == ConversationType::TALK_TO;
    return locking && !c->IsExempt(entity);
}

bool GameBabbleInterface::IsCharacterInHeldCamera(const Hybrid* entity) const {
    for (const GameBabbleConversation& c : m_Conversations) {
        if (c.m_State == eCS_HOLDING_CAMERA && c.FindParticipant(entity) != nullptr) return true;
    }
    return false;
}

bool GameBabbleInterface::IsCharacterAllowedToWalkThroughConversation(const Hybrid* entity) const {
    const GameBabbleConversation* c = Current();
    return c != nullptr && c->IsExempt(entity);
}

Hybrid* GameBabbleInterface::GetHeadTrackTarget(const Hybrid* entity) const {
    const GameBabbleConversation* c = GetFirstActiveConversationIncluding(entity);
    // FindParticipant cannot return null here, because the conversation was chosen for including
    // this entity.
    return c != nullptr ? c->FindParticipant(entity)->m_Target.GetpHybrid() : nullptr;
}

GameBabbleConversation* GameBabbleInterface::GetConversation(u32 handle) {
    for (GameBabbleConversation& c : m_Conversations) {
        // Handle 0 and empty slots never match, so callers may pass m_CurrentConversation without
        // testing it first.
        if (handle != 0 && c.m_State != eCS_EMPTY && c.m_DialogueHandle == handle) return &c;
    }
    return nullptr;
}

const GameBabbleConversation* GameBabbleInterface::GetConversation(u32 handle) const {
    return const_cast<GameBabbleInterface*>(this)->GetConversation(handle);
}

GameBabbleConversation* GameBabbleInterface::GetFirstConversationIncluding(const Hybrid* entity) {
    for (GameBabbleConversation& c : m_Conversations) {
        if (c.m_State != eCS_EMPTY && c.FindParticipant(entity) != nullptr) return &c;
    }
    return nullptr;
}

const GameBabbleConversation* GameBabbleInterface::GetFirstConversationIncluding(const Hybrid* entity) const {
    return const_cast<GameBabbleInterface*>(this)->GetFirstConversationIncluding(entity);
}

const GameBabbleConversation* GameBabbleInterface::GetFirstActiveConversationIncluding(const Hybrid* entity) const {
    for (const GameBabbleConversation& c : m_Conversations) {
        const bool active = c.m_State == eCS_PLAYING || c.m_State == eCS_HOLDING_CAMERA;
        if (active && c.FindParticipant(entity) != nullptr) return &c;
    }
    return nullptr;
}

GameBabbleConversation* GameBabbleInterface::GetFirstFreeConversation() {
    for (GameBabbleConversation& c : m_Conversations) {
        // Takes the first match in table order. If slot 0 holds its camera and slot 1 is empty,
        // slot 0 is returned and its held camera is given up.
        if (c.m_State == eCS_EMPTY || c.m_State == eCS_HOLDING_CAMERA) return &c;
    }
    return nullptr;
}

// [SECTION] Changes by handle

void GameBabbleInterface::SetNpcCommandGoto(u32 handle, Hybrid* entity, const cVector& position) {
    GameBabbleConversation* c = GetConversation(handle);
    GameBabbleParticipantData* p = c != nullptr ? c->FindParticipant(entity) : nullptr;
    if (p == nullptr) return;
    p->m_Destination = cVector(position.x, position.y, position.z, 1.0f);
    // Only a proposal until AuthoriseConversation accepts it, so it has to be made before the
    // conversation is started or leaves the queue. One made during play stays proposed and moves
    // nobody.
    p->m_DestinationState = eDS_PROPOSED;
}

void GameBabbleInterface::AddCharacterToConversation(u32 handle, Hybrid* entity) {
    GameBabbleConversation* c = GetConversation(handle);
    if (c == nullptr || entity == nullptr || c->FindParticipant(entity) != nullptr) return;
    if (c->m_NumParticipants >= GameBabbleConversation::kMaxParticipants) return;
    const auto* information = Plugin<PluginInformation>(entity, ePLUGIN_INFORMATION);
    GameBabbleParticipantData& p = c->m_Participants[c->m_NumParticipants++];
    // The place may still carry values from an earlier use, so it is cleared before the new
    // character is written into it.
    p.Clear();
    // A character without an information plugin is still a full participant, but with id 0 it can
    // be found by entity and not by id.
    p.m_ID = information != nullptr ? static_cast<s32>(information->m_CharId) : 0;
    p.m_Hybrid.Register(entity);
}

// Binds an entity to a speaker already listed under this id, or appends a new participant if the
// id is not there. A full conversation or an id of 0 leaves everything unchanged.
void GameBabbleInterface::SetCharacterInConversation(u32 handle, s32 id, Hybrid* entity) {
    GameBabbleConversation* c = GetConversation(handle);
    if (c == nullptr || id == 0) return;
    for (u32 i = 0; i < c->m_NumParticipants; ++i) {
        if (c->m_Participants[i].m_ID == id) {
            // Nothing finds a speaker by its id, so naming the entity is what binds it.
            c->m_Participants[i].m_Hybrid.Register(entity);
            return;
        }
    }
    if (c->m_NumParticipants >= GameBabbleConversation::kMaxParticipants) return;
    GameBabbleParticipantData& p = c->m_Participants[c->m_NumParticipants++];
    p.Clear();
    p.m_ID = id;
    p.m_Hybrid.Register(entity);
}

void GameBabbleInterface::SetAllowedToWalkThroughConversation(u32 handle, Hybrid* entity) {
    GameBabbleConversation* c = GetConversation(handle);
    if (c == nullptr || entity == nullptr || c->IsExempt(entity)) return;
    for (HybridRef& exempt : c->m_pLockExemptions) {
        // A place whose entity has gone reads as null and is reused. When all are taken the
        // request has no effect and the character stays locked.
        if (exempt.GetpHybrid() == nullptr) {
            exempt.Register(entity);
            return;
        }
    }
}

void GameBabbleInterface::SetAllowedToWalkThroughCurrentConversation(Hybrid* entity) {
    SetAllowedToWalkThroughConversation(m_CurrentConversation, entity);
}

void GameBabbleInterface::SetConversationType(u32 handle, ConversationType::EConversationType type) {
    if (GameBabbleConversation* c = GetConversation(handle)) c->m_Type = type;
}

void GameBabbleInterface::EnableNormalAIAction(u32 handle, Hybrid* entity, s32 actionId) {
    GameBabbleConversation* c = GetConversation(handle);
    GameBabbleParticipantData* p = c != nullptr ? c->FindParticipant(entity) : nullptr;
    if (p == nullptr) return;
    if (auto* ai = Plugin<PluginCharacterAI>(entity, ePLUGIN_CHARACTER_AI)) {
        // Takes the character out of conversation mode first, so its AI is free for the action.
        // Update watches actionId and ends the arrangement when the command is over.
        ai->SetInConversation(false, PluginCharacterAI::NO_ACTION, entity->mPosition.wa);
    }
    p->m_NormalAIAction = true;
    p->m_ActionId = actionId;
}

void GameBabbleInterface::SetHoldFinalCamera(u32 handle, bool hold) {
    if (GameBabbleConversation* c = GetConversation(handle)) c->m_HoldFinalCamera = hold;
}

void GameBabbleInterface::CharacterHitOutOfCombat(Hybrid* entity) {
    for (GameBabbleConversation& c : m_Conversations) {
        // Only incidental talk is broken off by a hit; any other type goes on. All slots are
        // checked, as the character may be in more than one.
        if (c.m_State != eCS_EMPTY && c.m_Type == ConversationType::INCIDENTAL && c.FindParticipant(entity) != nullptr) {
            CancelDialogue(c.m_DialogueHandle, true);
        }
    }
}

// [SECTION] Scripted camera

void GameBabbleInterface::TrinitySetCameraPosition(const cVector& position, const cVector& target, float fov,
                                                   float focusDistance, float focusRange, bool cut) {
    GameBabbleConversation* c = Current();
    // Scripted cameras work only on a current conversation that is already playing; earlier calls
    // are dropped and not remembered.
    if (c == nullptr || c->m_State != eCS_PLAYING) return;
    GameBabbleCameraData& data = c->m_TrinityCamera;
    data.m_Position = position;
    data.m_Target = target;
    data.m_FOV = fov;
    data.m_FocusDistance = focusDistance;
    data.m_FocusRange = focusRange;
    if (CameraDirector* director = Director()) {
        // The caller gives no clip distances, so those in use by the director are copied. Without
        // a director the earlier values remain.
        data.m_NearClip = director->GetOutputState().m_NearClipDistance;
        data.m_FarClip = director->GetOutputState().m_FarClipDistance;
    }
    c->m_UseTrinityCamera = true;
    c->m_DoCameraCut = cut;
    // A fixed position replaces a spline camera. Dropping the reference stops DoConversationCamera
    // from standing aside for a spline that is still running.
    c->m_TrinitySplineCamera.UnRegister();
}

namespace {

cHybridSplineCamera* AsSplineCamera(const HybridRef& ref) {
    Hybrid* entity = ref.GetpHybrid();
    // While mBaseID is 0 the type has no id to compare with, and an entity whose own type id is 0
    // would pass for a spline camera and be cast wrongly.
    const bool spline = entity != nullptr && cHybridSplineCamera::mBaseID != 0 && entity->mTypeID == cHybridSplineCamera::mBaseID;
    return spline ? static_cast<cHybridSplineCamera*>(entity) : nullptr;
}

// Both targets (a point or an entity) start the spline the same way on the current conversation.
template <typename Target>
void StartConversationSpline(GameBabbleConversation* c, const HybridRef& splineCamera, const Target& target, float animSecs,
                             float holdStartSecs, float holdEndSecs, float startValue, float endValue) {
    cHybridSplineCamera* spline = AsSplineCamera(splineCamera);
    if (c == nullptr || c->m_State != eCS_PLAYING || spline == nullptr) return;
    // Registered so that DoConversationCamera can see the spline is on and leave the picture to
    // it.
    c->m_TrinitySplineCamera.Register(spline);
    spline->StartCamera(target, animSecs, holdStartSecs, holdEndSecs, startValue, endValue);
    if (CameraDirector* director = Director()) director->ActivateShot(spline->GetName(), 0.0f, 0);
}

}  // namespace

void GameBabbleInterface::TrinitySetCameraSpline(const HybridRef& splineCamera, const cVector& target, float animSecs,
                                                 float holdStartSecs, float holdEndSecs, float startValue, float endValue) {
    StartConversationSpline(Current(), splineCamera, target, animSecs, holdStartSecs, holdEndSecs, startValue, endValue);
}

void GameBabbleInterface::TrinitySetCameraSpline(const HybridRef& splineCamera, const HybridRef& target, float animSecs,
                                                 float holdStartSecs, float holdEndSecs, float startValue, float endValue) {
    StartConversationSpline(Current(), splineCamera, target, animSecs, holdStartSecs, holdEndSecs, startValue, endValue);
}

void GameBabbleInterface::TrinityUnsetCameraPosition() {
    GameBabbleConversation* c = Current();
    if (c != nullptr && c->m_State == eCS_PLAYING) c->m_UseTrinityCamera = false;
}

void GameBabbleInterface::TrinityReleaseControl() {
    GameBabbleConversation* c = Current();
    // Does nothing unless TrinityIsInControl came first, so a position set without taking control
    // is withdrawn through TrinityUnsetCameraPosition instead.
    if (c == nullptr || c->m_State != eCS_PLAYING || !c->m_UnderTrinityControl) return;
    c->m_UnderTrinityControl = false;
    c->m_UseTrinityCamera = false;
}

void GameBabbleInterface::TrinityIsInControl(u32 handle) {
    GameBabbleConversation* c = GetConversation(handle != 0 ? handle : m_CurrentConversation);
    // While this is set, participants are neither teleported nor turned nor reset by the
    // conversation; their placing is left to the script.
    if (c != nullptr && c->m_State == eCS_PLAYING) c->m_UnderTrinityControl = true;
}

// [SECTION] Script callbacks

bool GameBabbleInterface::EnableScriptCallback(Hybrid* script, const char* name, ScriptCallback callback) {
    const u32 hash = Babble2ExternalLinkage::MakeAudioHash(name);
    for (u32 i = 0; i < ms_UsedCallbacks; ++i) {
        // The same script and name can be registered once; a second attempt returns false even
        // with a different callback, and the first callback stays.
        if (ms_Callbacks[i].m_HashedName == hash && ms_Callbacks[i].m_Script.GetpHybrid() == script) return false;
    }
    if (ms_UsedCallbacks >= kMaxScriptCallbacks) return false;
    CallbackDescription& record = ms_Callbacks[ms_UsedCallbacks++];
    record.m_HashedName = hash;
    record.m_Script.Register(script);
    record.m_pCallback = callback;
    record.m_Call = false;
    return true;
}

namespace {

// Moves the last record into the freed place.
template <typename Match>
void RemoveCallbacks(GameBabbleInterface::CallbackDescription* records, u32& used, Match match) {
    // i is not advanced after a removal, because the record moved into its place has not been
    // tested yet. Removing A from A, B, C puts C first, and C is examined next.
    for (u32 i = 0; i < used;) {
        if (!match(records[i])) {
            ++i;
            continue;
        }
        --used;
        // If the record removed is the last one, it is copied onto itself and then released below,
        // so that case needs no branch.
        records[i].m_Script.Register(records[used].m_Script);
        records[i].m_HashedName = records[used].m_HashedName;
        records[i].m_pCallback = records[used].m_pCallback;
        records[i].m_Call = records[used].m_Call;
        records[used].m_Script.UnRegister();
        records[used].m_Call = false;
    }
}

}  // namespace

void GameBabbleInterface::DisableScriptCallback(Hybrid* script, const char* name, ScriptCallback) {
    const u32 hash = Babble2ExternalLinkage::MakeAudioHash(name);
    RemoveCallbacks(ms_Callbacks, ms_UsedCallbacks,
                    [&](const CallbackDescription& r) { return r.m_HashedName == hash && r.m_Script.GetpHybrid() == script; });
}

void GameBabbleInterface::RemoveAllScriptCallbacks(Hybrid* script) {
    RemoveCallbacks(ms_Callbacks, ms_UsedCallbacks, [&](const CallbackDescription& r) { return r.m_Script.GetpHybrid() == script; });
}

u32 GameBabbleInterface::ScriptCallbackCount(const Hybrid* script) const {
    u32 count = 0;
    for (u32 i = 0; i < ms_UsedCallbacks; ++i) count += ms_Callbacks[i].m_Script.GetpHybrid() == script ? 1u : 0u;
    return count;
}

void GameBabbleInterface::BabbleRequested(u32 hash, u32 handle) {
    for (u32 i = 0; i < ms_UsedCallbacks; ++i) {
        // Marks the matching records before any callback runs. A record added by a callback starts
        // unmarked, so it is not called for the request that is already under way.
        ms_Callbacks[i].m_Call = ms_Callbacks[i].m_HashedName == hash && ms_Callbacks[i].m_Script.GetpHybrid() != nullptr;
    }
    // A callback may remove records, which moves the last into the freed place: look again from the start.
    for (u32 i = 0; i < ms_UsedCallbacks;) {
        CallbackDescription& record = ms_Callbacks[i];
        if (!record.m_Call) {
            ++i;
            continue;
        }
        // Cleared before the call, since the scan starts again afterwards and would otherwise call
        // the same record for ever. The reference must not be used after the call, as the callback
        // may have moved another record into that place.
        record.m_Call = false;
        if (record.m_pCallback != nullptr) record.m_pCallback(record.m_Script.GetpHybrid(), handle);
        i = 0;
    }
}

void GameBabbleInterface::Reset() {
    for (GameBabbleConversation& c : m_Conversations) {
        c.UnregisterConversation();
        // Drops the references without making the entities active again, unlike
        // ReactivateGenericCharacters, so nothing from before the reset is touched later.
        for (HybridRef& hidden : c.mHidden) hidden.UnRegister();
    }
    while (ms_UsedCallbacks > 0) ms_Callbacks[--ms_UsedCallbacks].m_Script.UnRegister();
    m_CurrentConversation = 0;
    m_pLastActiveCamera = nullptr;
    // With this cleared, the next SimUpdate does not go through its camera release branch, which
    // is why the shot is taken out of the table directly below.
    mCameraTaken = false;
    m_ConversationCamera.DeInit();
    m_ExtraOverrideSuffix[0] = '\0';
    mRequests = 0;
}
