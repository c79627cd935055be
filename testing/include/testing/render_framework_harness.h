#pragma once
// The render framework's frame driver up on the simulated GPU, for tests: fresh heaps and graphics memory,
// the renderer modules registered again and pre-initialised through the frame driver's application start
// (render heaps, shader core, layer groups, camera slots, render data channel), its game start (bridge and
// the director's camera) with the loop's tick messages registered, and the clocks set by hand (a test
// that reads the system clock brings its own Testing::ManualClock). Frame()
// runs one render step as the main loop's render poll does: the scene begun, the full-screen region
// created and active, the layer mapping rebuilt, the render message sent, the scene ended.
#include <functional>
#include <memory>

#include "Maths/cTime.h"
#include "Types/RenderFrameWorkTypes.h"
#include "cRenderFrameWork.h"
#include "testing/frame_harness.h"

namespace Testing {

class RenderFrameworkHarness {
public:
    struct Options {
        bool wideScreen = false;
        bool gameInit = true;  // run the frame driver's game start
    };

    RenderFrameworkHarness();
    explicit RenderFrameworkHarness(const Options& options);
    ~RenderFrameworkHarness();
    RenderFrameworkHarness(const RenderFrameworkHarness&) = delete;
    RenderFrameworkHarness& operator=(const RenderFrameworkHarness&) = delete;

    cRenderFrameWork& Framework() { return *cRenderFrameWork::GetMe(); }
    FrameHarness& Frames() { return *mFrames; }

    // The game clock of both timelines and its interpolation to the render step, and the render clock.
    static void SetTimes(const cTime& game, const cTime& gameRender, const cTime& render);
    // One render step; `beforeRender` runs after the full-screen region is made, before the render message.
    // False when the scene refused the frame.
    bool Frame(const std::function<void()>& beforeRender = {});

    // A camera slot with one record written at `time` (teleported, so it shows at once), selected by
    // `selection`.
    static u16 Camera(u16 selection, const sCameraUpdate& record, const cTime& time);
    // A camera record at `pos` looking down +z (up +y, right +x), field `fov` degrees, perspective.
    static sCameraUpdate Record(const cVector& pos, float fov = 90.0f, u32 index = 0);

private:
    struct Resetter {
        Resetter();
    };
    Resetter mReset;
    std::unique_ptr<FrameHarness> mFrames;
};

}  // namespace Testing
