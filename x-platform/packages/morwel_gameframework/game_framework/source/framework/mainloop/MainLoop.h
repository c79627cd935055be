#pragma once
// The main loop: wall-clock time in, fixed logic steps and display-rate render steps out. Open prepares
// it once during start-up; Poll runs once per pass of the program's loop and asks the clock dispatcher
// for at most one logic step and one render step.
// - A logic step sends the chosen tick trio (pre-tick, tick with the frame number, post-tick), then
//   deletes the handlers queued on "iMsgDeleteEntity".
// - A render step passes the render gate and builds one frame: scene begin, the "fullscreen" region,
//   "iMsgDoRender", the developer console (when one exists), "iMsgPreShowRaster", scene end.
// Main thread only.
#include "Maths/cTime.h"
#include "framework/toolkits/time/Clocks.h"
#include "platform/types.h"

class cLoopDispatcher final : public Morwel::Clocks::Dispatcher::iDispatch {
public:
    // One logic step; the time is not used.
    void SimUpdate(const cTime& time) override;
    // The render gate, then one frame.
    void RenderUpdate(const cTime& time) override;
    // true: skip the next five render steps, then render again; false: stop rendering until called with true.
    void SetDoRender(bool skip) override;
};

extern cLoopDispatcher gLoopDispatch;
// Selects the game-flow trio ("iMsgGSC...") for the logic step; true in this system.
extern bool g_EnableGameGSCTick;

namespace KVS::MainLoop {

void Open(s32 width, s32 height);
// True when the poll ran a logic or a render step. A freeze of the main thread takes hold here, first.
bool Poll();

namespace Logic {
void Open();
void Poll();
// The frame number the next tick message carries.
u32 FrameNumber();
}  // namespace Logic

namespace Render {
void Open();
void Poll();
void RegisterStreamChunkHandlers();
}  // namespace Render

// The render gate.
bool DoRender();
s32 DoRenderCount();

// Tests only: forgets the trio, the frame number, the gate and the render poll's first-call state.
void ResetForTests();

}  // namespace KVS::MainLoop
