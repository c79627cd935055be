#pragma once
// The block-tower game's controller tutorial: five pages in a loop, in each of which the mascot shows a
// motion of the remote with one button on the blackboard, the blackboard flipping between pages, until
// the player asks to leave; the exit request is read only before the first page and between pages.
// It lives in the controller tutorial flow's stack (BeginFlow). Main thread only.
#include "Common/Callback.h"
#include "platform/types.h"

class TorrelTutorialOriginal {
public:
    static constexpr s32 kPages = 5;

    explicit TorrelTutorialOriginal(const Callback0<void>& done) : mDone(done) {}
    void Start();

    static void Return_19Thunk(TorrelTutorialOriginal* self);
    static void Yield_FirstAnimationDone(TorrelTutorialOriginal* self);
    static void Yield_SecondAnimationDone(TorrelTutorialOriginal* self);
    static void Yield_PageHidden(TorrelTutorialOriginal* self);
    static void Return_PageThunk(TorrelTutorialOriginal* self);
    static void Yield_EndThunk(TorrelTutorialOriginal* self);
    static void Return_139Thunk(TorrelTutorialOriginal* self);

    Callback0<void> mDone;
    s32 mPage = 0;  // 1 to 5 while a page plays

private:
    void PlayPage(s32 page);
    void End();
};
