#pragma once
// The frame driver behind the game-render interface that the framework's start-up and main loop drive
// through GAMERENDER. At application start it pre-initialises every module; at game start it initialises
// them (drawing a frame between passes) and links its message bridge, which turns the loop's tick
// messages into module broadcasts and the render message into one frame.
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "cCamera.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "platform/types.h"

enum RENDERVIEW_TYPE : s32 {
    RENDERVIEW_NONE = 0,
    RENDERVIEW_FULL = 1,
    RENDERVIEW_PRESENTATIONFULL = 2,
};

// One view to render.
struct sRenderView {
    cMatrix mRenderMat;  // the camera's view matrix
    cCamera mCam;
    s32 mViewID;
    u32 mWorldIndex;
    s32 mRegionHandle;
    RENDERVIEW_TYPE mViewType;
    cTime mTime;  // the time at which the view is drawn
};

// The frame's views.
struct sRenderScene {
    static constexpr u32 kMaxViews = 8;
    s32 mRegionHandle;
    RENDERVIEW_TYPE mViewType;
    u32 mViewCount;  // 0 to 8
    sRenderView mViews[kMaxViews];
};

class iKernelModule {};

class iGameRender : public iKernelModule {
public:
    virtual void AppInit(s32 argc, char** argv) = 0;
    virtual void AppDeInit() = 0;
    virtual void GameInit() = 0;
    virtual void GameDeInit() = 0;
    virtual void Update() = 0;
    virtual ~iGameRender() = default;
};

namespace KVS {

// Tick messages to module broadcasts, the render message to one frame.
class cRenderFrameWorkBridge : public CEventHandler {
public:
    ~cRenderFrameWorkBridge() override;
    void HandleEvents(CMsg& msg) override;

    CEventId mRenderMsgId;        // the render message
    u16 mDirectorsCam = 0xFFFF;   // camera slot of the director's camera, 0xFFFF when none
    bool mDirectorsCameraActive = false;
};

}  // namespace KVS

class cRenderFrameWork : public iGameRender {
public:
    static cRenderFrameWork* GetMe();

    // Pre-initialises every module (the module list is sorted here).
    void AppInit(s32 argc, char** argv) override;
    void AppDeInit() override;
    // Initialises every module, drawing a frame (the installed frame poll) between passes while any is
    // incomplete, then links the bridge.
    void GameInit() override;
    void GameDeInit() override;
    // One frame: the module RenderUpdate once, then Render once per view.
    void Update() override;

    // Width over height of the picture: 16:9 when the television is set to it, else 4:3.
    float GetRenderAspect() const;

    void GameTimeHandler(const cTime& time) { mGameTime = time; }
    void RenderTimeHandler(const cTime& time) { mRenderTime = time; }
    // Builds the frame's views from the enabled viewports (none until cameras exist).
    void ViewPortsUpdate();

    sRenderScene mRenderScene{};
    cTime mGameTime{0};
    cTime mRenderTime{0};
    bool mbLoading = false;
    KVS::cRenderFrameWorkBridge* mKVS_RenderFrameWorkBridge = nullptr;

    // The main loop's render step, installed by start-up; none: GameInit draws nothing between passes.
    static void SetFramePoll(void (*poll)()) { msFramePoll = poll; }
    static inline void (*msFramePoll)() = nullptr;

    // Tests only: forgets the bridge (it goes with the heap and message system the test resets) and
    // clears the frame state.
    void ResetForTests();
};

extern iGameRender* GAMERENDER;
