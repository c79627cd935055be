/*
 * Shows pending badges one at a time through a small state machine driven by SimUpdate.
 * Dispatching waits for the event stream, takes the first pending badge, starts the timer and
 * moves to awarding; when the timer runs out, the screen is closed and dispatching runs again.
 * With no badge left the state goes inactive, and the next update drops the manager's stream
 * request and disables the module.
 */
#include "rewards/BadgeManager.h"

#include <cstdio>
#include <initializer_list>

#include "Common/PlatformTrace.h"
#include "SAS/FileName.h"
#include "hybrid_system/Hybrid.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "presentation/EventHandler.h"
#include "streaming/QDEventSlotManager.h"

cBadgeManager gBadgeManager;
c360AchievementManager g360AchievementManager;

namespace {

constexpr const char* kBadgeStream = "Events/Badges.str";

}  // namespace

// [SECTION] Badge event policy

BadgesEventPolicy& BadgesEventPolicy::It() {
    static BadgesEventPolicy policy;
    return policy;
}

// Each id owns one bit and the policy stays on while a bit is set: with ids 0 and 3 held the bits
// are 9, and releasing 0 leaves 8, still on. Ids outside 0 to 31 are ignored, as they have no bit
// to shift to.
void BadgesEventPolicy::Enable(bool on, ERequestID id) {
    if (id < 0 || id >= 32) {
        return;
    }
    if (on) {
        mRequestIDBits |= 1u << id;
    } else {
        mRequestIDBits &= ~(1u << id);
    }
    iPolicy::Enable(mRequestIDBits != 0);
}

void BadgesEventPolicy::AllocateSlots(SAS::iPolicyManager* manager) {
    if (manager != nullptr) {
        manager->AllocateSlot(SAS::FileName(kBadgeStream), SAS::kGroupBasePriority, nullptr);
    }
}

// [SECTION] Badge manager

int cBadgeManager::Init() {
    mBadgeScreen.Register("ScreenBadgeOSD");
    mBadgeObject.Register("GroperBadge");
    mBadgeDetailObject.Register("GroperBadgeDetail");
    mFrontEndBadgeDetailObject.Register("FEGroperBadgeDetail");
    meBadgeState = EBADGESTATE_INACTIVE;
    mBadgeScreenTimer.Reset();
    mIsModuleDisabled = true;
    return MODULE_DONE;
}

void cBadgeManager::ResetForTests() {
    // A waiting reference is linked only among the pending lists' references; a bound one into its
    // entity, which may have gone with the heap.
    for (HybridRef* reference : {&mBadgeObject, &mBadgeScreen, &mBadgeDetailObject, &mFrontEndBadgeDetailObject}) {
        if (reference->GetpHybrid() == nullptr) {
            reference->UnRegister();
        } else {
            HybridRefForgetForTests(*reference);
        }
    }
    meBadgeState = EBADGESTATE_INACTIVE;
    for (BadgeInfo& badge : mBadgeInfo) {
        badge = BadgeInfo();
    }
    ForgetCallsForTests();
}

int cBadgeManager::SimUpdate(const cTime&) {
    switch (meBadgeState) {
        case EBADGESTATE_INACTIVE:
            if (BadgesEventPolicy::It().IsEnabled()) {
                // Clears only this manager's bit, so a request held under another id keeps the
                // policy enabled.
                BadgesEventPolicy::It().Enable(false, BadgesEventPolicy::eRequest_BadgeManager);
            }
            mIsModuleDisabled = true;
            break;
        case EBADGESTATE_DISPATCH_NEXT:
            DispatchNext();
            break;
        case EBADGESTATE_AWARDING:
            mBadgeScreenTimer.Update();
            if (mBadgeScreenTimer.TimedOut()) {
                DeactivateBadgeScreen();
                meBadgeState = EBADGESTATE_DISPATCH_NEXT;
            }
            break;
        case EBADGESTATE_PENDING:
            break;
    }
    return MODULE_DONE;
}

void cBadgeManager::DispatchNext() {
    if (!QDEventSlotManager::It().IsEventStreamLoaded(SAS::FileName(kBadgeStream).GetHash())) {
        // The state stays at dispatching, so the next update asks again and the badges keep
        // waiting.
        return;
    }
    for (BadgeInfo& badge : mBadgeInfo) {
        if (badge.pending) {
            // Cleared before the screen command, so the badge is taken once even if the screen
            // entity is missing and nothing can be shown. The loop handles one badge per call; the
            // others keep their flag for the next dispatch.
            badge.pending = false;
            mBadgeScreenTimer.CountDownSeconds(kBadgeScreenSeconds);
            ActivateBadgeScreen();
            cHybridScriptBase::PlayMusic("TqlMusic", "Pres_BadgeReward_Short");
            meBadgeState = EBADGESTATE_AWARDING;
            return;
        }
    }
    meBadgeState = EBADGESTATE_INACTIVE;
}

void cBadgeManager::RunScreenCommand(const char* command) {
    // The entity is looked up on each call, so closing a screen whose entity has gone does
    // nothing.
    const Hybrid* screen = mBadgeScreen.GetpHybrid();
    if (screen == nullptr) {
        return;
    }
    const char* name = screen->mpEntityName;
    // The name becomes one word of a command line, where a space would split it in two.
    if (!Presentation::EventHandler::IsCommandWord(name)) {
        PlatformTrace("cBadgeManager - WARNING badge screen name with spaces or control characters refused\n");
        return;
    }
    // The longer command takes 44 characters and a space, so a name of up to 82 characters fits
    // whole; snprintf cuts a longer one.
    char line[128];
    std::snprintf(line, sizeof line, "%s %s", command, name);
    Presentation::EventHandler::RunCommandString(line);
}
