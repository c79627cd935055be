/*
 * Runs the controller lesson as a chain of callbacks, each step starting an animation, a wait or a
 * sub-flow and naming the method that follows it. A page goes from PlayPage through both
 * animations, the hide and the blackboard flip, then to PlayPage again with the next number. The
 * page number and the completion callback live in the object between steps, so it must stay alive
 * until Return_139Thunk has called done. A pending exit leads to End, which waits for the hide
 * before the closing sub-flow runs.
 */
#include "Games/Torrel/TorrelTutorial.h"

#include "Common/PlatformTrace.h"
#include "Frontend/Flows/ControllerTutorialFlow.h"
#include "Frontend/Flows/TutorialSteps.h"

namespace {

// The two names are the motions played one after the other while the page is up; equal names play
// the same motion twice.
struct Page {
    TutorialButtonIdentifier button;
    TutorialButtonAnimation animation;
    const char* first;
    const char* second;
};

constexpr Page kPageTable[TorrelTutorialOriginal::kPages] = {
    {TUTORIALBUTTON_B, TUTORIALBUTTONANIMATION_FLASH_FAST, "wii_lt_to_rt", "wii_up_to_dn"},
    {TUTORIALBUTTON_A, TUTORIALBUTTONANIMATION_FLASH_FAST, "wii_lt_to_rt", "wii_lt_to_rt"},
    {TUTORIALBUTTON_A, TUTORIALBUTTONANIMATION_FLASH_FAST, "wii_slide_fwd_bk", "wii_slide_fwd_bk"},
    {TUTORIALBUTTON_A, TUTORIALBUTTONANIMATION_FLASH_SLOW, "wii_idle", "wii_idle"},
    {TUTORIALBUTTON_A, TUTORIALBUTTONANIMATION_FLASH_MEDIUM, "wii_lt_to_rt", "wii_lt_to_rt"},
};

cControllerTutorialFlow& Flow() { return gControllerTutorialFlow; }

}  // namespace

void TorrelTutorialOriginal::Start() {
    TutorialStack::Run<GameTutorialStart>(this, MakeCallback(&TorrelTutorialOriginal::Return_19Thunk, this));
}

void TorrelTutorialOriginal::Return_19Thunk(TorrelTutorialOriginal* self) {
    if (Flow().mPendingExit) {
        self->End();
        return;
    }
    Flow().ShowSkipPrompt(true);
    // Read a second time so that an exit raised while the prompt was being shown ends the tutorial
    // before page 1 starts.
    if (Flow().mPendingExit) {
        self->End();
        return;
    }
    self->PlayPage(1);
}

// Takes a page from 1 to kPages; the table counts from 0, so page 1 reads entry 0, and a page of 0
// would read before the table.
void TorrelTutorialOriginal::PlayPage(s32 page) {
    mPage = page;
    const Page& p = kPageTable[page - 1];
    PlatformTrace("TorrelTutorial: page %d\n", static_cast<int>(page));
    Flow().SetButton(p.button);
    Flow().SetButtonAnim(p.animation);
    Flow().SetText(GUIStringId(""));
    Flow().ShowPage(true);
    Flow().StartKRPAnim(p.first);
    Flow().WaitForKRP(MakeCallback(&TorrelTutorialOriginal::Yield_FirstAnimationDone, this));
}

void TorrelTutorialOriginal::Yield_FirstAnimationDone(TorrelTutorialOriginal* self) {
    Flow().StartKRPAnim(kPageTable[self->mPage - 1].second);
    Flow().WaitForKRP(MakeCallback(&TorrelTutorialOriginal::Yield_SecondAnimationDone, self));
}

void TorrelTutorialOriginal::Yield_SecondAnimationDone(TorrelTutorialOriginal* self) {
    Flow().ShowPage(false);
    Flow().WaitForFEng(MakeCallback(&TorrelTutorialOriginal::Yield_PageHidden, self));
}

void TorrelTutorialOriginal::Yield_PageHidden(TorrelTutorialOriginal* self) {
    TutorialStack::Run<GameTutorialFlipBlackboard>(self, MakeCallback(&TorrelTutorialOriginal::Return_PageThunk, self));
}

// Page 3 leads to 3 % 5 + 1 = 4, and page 5 to 5 % 5 + 1 = 1.
void TorrelTutorialOriginal::Return_PageThunk(TorrelTutorialOriginal* self) {
    if (Flow().mPendingExit) {
        self->End();
        return;
    }
    // After the fifth page the first comes again: the pages repeat until the player leaves.
    self->PlayPage(self->mPage % kPages + 1);
}

void TorrelTutorialOriginal::End() {
    PlatformTrace("TorrelTutorial: end\n");
    Flow().ShowPage(false);
    Flow().ShowSkipPrompt(false);
    Flow().WaitForFEng(MakeCallback(&TorrelTutorialOriginal::Yield_EndThunk, this));
}

void TorrelTutorialOriginal::Yield_EndThunk(TorrelTutorialOriginal* self) {
    TutorialStack::Run<GameTutorialEnd>(self, MakeCallback(&TorrelTutorialOriginal::Return_139Thunk, self));
}

void TorrelTutorialOriginal::Return_139Thunk(TorrelTutorialOriginal* self) {
    // A copy: whoever is told may reuse the stack the tutorial lives in.
    const Callback0<void> done = self->mDone;
    // Cleared before the call, because self may be gone once done() has run; nothing may touch
    // self after that.
    self->mDone = Callback0<void>();
    done();
}
