/*
 * Makes seated clones repeat a chief's animation while keeping their starting placement relative
 * to it. A follower finds its chief by ID and is linked into a list that starts at the chief's
 * m_pNext and runs through the followers' own m_pNext. Joining is tried in PreUpdate and again in
 * each SimUpdate, which then copies pose and position. DeInit must undo the links from either end,
 * because the list holds raw pointers.
 */
#include "hybrids/HybridSittingClone.h"

#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridKind.h"

namespace {

using Clone = cHybridSittingClone;

// The 17 is eight single members plus the two arrays, so kSubordinates and kMaterialAnimators must
// add up to 9 or the build stops.
constinit auto gHybridSittingCloneOffsetEntries = HybridPluginTable<17>({
    {offsetof(Clone, m_RenderSkinned), ePLUGIN_RENDER_SKINNED},
    {offsetof(Clone, m_RenderSkinnedSubordinate), ePLUGIN_RENDER_SKINNED_SUBORDINATE, Clone::kSubordinates,
     sizeof(PluginRenderSkinnedSubordinate)},
    {offsetof(Clone, m_Physics), ePLUGIN_PHYSICS},
    {offsetof(Clone, m_Animate), ePLUGIN_ANIMATE},
    {offsetof(Clone, m_Agent), ePLUGIN_AGENT},
    {offsetof(Clone, m_Information), ePLUGIN_INFORMATION},
    {offsetof(Clone, m_HeadTracking), ePLUGIN_HEAD_TRACKING},
    {offsetof(Clone, m_AgentAnimPlayer), ePLUGIN_AGENT_ANIM_PLAYER},
    {offsetof(Clone, m_MaterialAnimator), ePLUGIN_GROPER, Clone::kMaterialAnimators, sizeof(PluginGroper)},
    {offsetof(Clone, m_LipSync), ePLUGIN_LIP_SYNC},
});

constexpr HybridAttributeEntry kMetaTags[] = {
    {16, 0, offsetof(HybridSeedSittingClone, mChiefClone), 0, "Sitting Clone we clone animations from"},
    {},
};
constexpr HybridAttributeTable kAttributeTable(kMetaTags);

}  // namespace

constinit HybridInfo gHybridSittingCloneInfo("HybridSittingClone", HybridConstruct<Clone>,
                                             gHybridSittingCloneOffsetEntries.data(), &Clone::mBaseID, sizeof(Clone),
                                             sizeof(HybridSeedSittingClone), &kAttributeTable, nullptr);

cHybridSittingClone* cHybridSittingClone::GetSittingClone(Hybrid* entity) {
    // Compares the exact type ID before the cast, so null and entities of other kinds both give
    // null.
    return entity != nullptr && entity->mTypeID == mBaseID ? static_cast<cHybridSittingClone*>(entity) : nullptr;
}

void cHybridSittingClone::Init(HybridSeed* seed) {
    m_pNext = nullptr;
    m_pChiefFriend = nullptr;
    m_pCurrentLeader = nullptr;
    m_OffsetFromLeader.BuildIdentity();
    m_LeadClone = false;
    m_FollowingTheLeader = true;
    m_InitialisationFrames = 0;
    // A null ID makes JoinChief return at once, so a clone without a seed never follows.
    m_ChiefID = seed != nullptr ? static_cast<HybridSeedSittingClone*>(seed)->mChiefClone.Get() : ResourceIdentifier{};
}

void cHybridSittingClone::PreUpdate() { JoinChief(); }

void cHybridSittingClone::DeInit() {
    // A follower's m_pNext is a link of its chief's list, not a list of its own.
    if (m_pChiefFriend != nullptr) {
        LeaveChief();
    } else {
        StopFollowing();
    }
}

void cHybridSittingClone::JoinChief() {
    if (m_pChiefFriend != nullptr || m_ChiefID.IsNull()) {
        return;
    }
    cHybridSittingClone* chief = GetSittingClone(gHybridManager.GetpHybridFromGUID(m_ChiefID.m_Data));
    // A clone naming itself, or a chief that follows a chief of its own, leads nobody.
    if (chief == nullptr || chief == this || chief->m_pChiefFriend != nullptr) {
        // m_ChiefID is kept, so a chief that does not exist yet is looked for again on the next
        // step.
        return;
    }
    m_pChiefFriend = chief;
    // Inserts at the front: chief, A becomes chief, this, A. The old head must be read before the
    // next line overwrites it.
    m_pNext = chief->m_pNext;
    chief->m_pNext = this;
    chief->m_LeadClone = true;
    m_pCurrentLeader = nullptr;
}

void cHybridSittingClone::LeaveChief() {
    if (m_pChiefFriend == nullptr) {
        return;
    }
    // Walks the links themselves and not the clones, so removing the first follower needs no
    // special case.
    for (cHybridSittingClone** link = &m_pChiefFriend->m_pNext; *link != nullptr; link = &(*link)->m_pNext) {
        if (*link == this) {
            *link = m_pNext;
            break;
        }
    }
    // The chief stays a leader only while another follower remains in its list.
    m_pChiefFriend->m_LeadClone = m_pChiefFriend->m_pNext != nullptr;
    m_pChiefFriend = nullptr;
    m_pCurrentLeader = nullptr;
    m_pNext = nullptr;
}

void cHybridSittingClone::StopFollowing() {
    if (m_pChiefFriend != nullptr) {
        return;
    }
    cHybridSittingClone* follower = m_pNext;
    m_pNext = nullptr;
    m_LeadClone = false;
    while (follower != nullptr) {
        // Read before the link is cleared, or the rest of the list would be lost.
        cHybridSittingClone* next = follower->m_pNext;
        follower->m_pNext = nullptr;
        follower->m_pChiefFriend = nullptr;
        follower->m_pCurrentLeader = nullptr;
        // The follower still holds its chief's ID and may join again, but this keeps SimUpdate
        // from following until another Init.
        follower->m_FollowingTheLeader = false;
        follower->m_Animate.m_ClonedAnimations = false;
        follower = next;
    }
}

void cHybridSittingClone::SimUpdate(const cTime&) {
    if (m_InitialisationFrames < kMaxInitialisationFrames) {
        ++m_InitialisationFrames;
    }
    JoinChief();
    if (!m_FollowingTheLeader || m_pChiefFriend == nullptr) {
        return;
    }
    if (m_pCurrentLeader == nullptr) {
        m_pCurrentLeader = m_pChiefFriend;
        // Taken once, on the first step with a leader. Without rotation, a clone at x 5 and a
        // leader at 3 give an offset of 2; when the leader moves to 10, the clone is placed at 12.
        m_OffsetFromLeader = mPosition * m_pCurrentLeader->mPosition.Invert4x3();
    }
    // A cloned pose is built from the leader's view, so this clone's own view cone never holds it back.
    m_Animate.m_EnableViewConeCulling = false;
    m_Animate.m_ClonedAnimations = true;
    m_Animate.CloneAnimationsFrom(&m_pCurrentLeader->m_Animate);
    m_Physics.TeleportWithInterpolation(m_OffsetFromLeader * m_pCurrentLeader->mPosition,
                                        PluginPhysics::TELEPORT_POSITION_AND_ROTATION, false, false);
}
