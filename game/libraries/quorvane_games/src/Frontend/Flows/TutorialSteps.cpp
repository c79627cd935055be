/*
 * Plays the start, blackboard and end steps by starting animations and leaving a callback with the
 * controller tutorial flow. Apply returns before the step is over, so a step that binds itself to
 * a wait must stay in place until that wait calls back.
 */
#include "Frontend/Flows/TutorialSteps.h"

void GameTutorialStart::Apply() {
    gControllerTutorialFlow.ShowObjects(true);
    gControllerTutorialFlow.StartKRPAnim("wii_enter");
    gControllerTutorialFlow.StartBlackboardAnim("Enter");
    gControllerTutorialFlow.WaitMilliseconds(100, MakeCallback(&GameTutorialStart::Yield_40Thunk, this));
}

void GameTutorialStart::Yield_40Thunk(GameTutorialStart* self) { gControllerTutorialFlow.WaitForKRP(self->mNext); }

void GameTutorialFlipBlackboard::Apply() {
    gControllerTutorialFlow.StartKRPAnim("wii_look");
    gControllerTutorialFlow.StartBlackboardAnim("Look");
    // Nothing is left to do after this wait, so the continuation is passed on directly;
    // GameTutorialEnd needs a thunk because it hides the objects first.
    gControllerTutorialFlow.WaitForBlackboard(mNext);
}

void GameTutorialEnd::Apply() {
    gControllerTutorialFlow.StartKRPAnim("wii_exit");
    gControllerTutorialFlow.StartBlackboardAnim("Exit");
    gControllerTutorialFlow.WaitForKRP(MakeCallback(&GameTutorialEnd::Yield_Thunk, this));
}

void GameTutorialEnd::Yield_Thunk(GameTutorialEnd* self) {
    gControllerTutorialFlow.ShowObjects(false);
    // A copy: the continuation may build the next sub-flow over this one.
    const Callback0<void> next = self->mNext;
    next();
}
