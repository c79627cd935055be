#pragma once
// The frame driver behind the game-render interface that the framework's start-up and main loop drive
// through GAMERENDER. At application start it brings up the shader core, the layer groups and the camera
// slots and pre-initialises every module with the render heap; at game start it initialises them
// (drawing a frame between passes), links its message bridge and creates the director's camera slot.
// The bridge turns the loop's tick messages into module broadcasts and the render message into one
// frame: every enabled viewport becomes a view (at most eight) built from the camera its selection
// shows, the modules get RenderUpdate once and Render once per view. Main thread only.
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "NGC/RenderRegion.h"
#include "cCamera.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "platform/types.h"

struct sCameraUpdate;

enum RENDERVIEW_TYPE : s32 {
    RENDERVIEW_NONE = 0,
    RENDERVIEW_FULL = 1,
    RENDERVIEW_PRESENTATIONFULL = 2,
};

// One view to render.
struct sRenderView {
    cMatrix mProjMat;      // the projection of the view's region
    cMatrix mRenderMat;    // the camera's view matrix
    cMatrix mCullMat;      // view times projection, for culling
    cMatrix mCullScisMat;  // the same, for scissor culling
    cMatrix mCullTileMatrices[4];  // view times each tile's projection when the region is drawn in tiles
    cMatrix mViewProjMat;
    cCamera mCam;
    u64* mRenderMatRef = nullptr;  // the shader core's copy of mRenderMat in frame memory
    s32 mViewID = 0;
    u32 mWorldIndex = 0;  // the Index of the camera record the view was built from
    s32 mRegionHandle = 0;
    RENDERVIEW_TYPE mViewType = RENDERVIEW_NONE;
    cTime mTime{0};  // the time at which the view is drawn
};

// The frame's views.
struct sRenderScene {
    static constexpr u32 kMaxViews = 8;
    s32 mRegionHandle = 0;
    RENDERVIEW_TYPE mViewType = RENDERVIEW_NONE;
    u32 mViewCount = 0;  // 0 to 8
    sRenderView mViews[kMaxViews];
};

// One viewport: a region (own, a copy of the active one, or the active one itself) and the camera
// selection whose camera it shows.
struct cRenderViewPort {
    static constexpr u32 kEnabled = 0x1;
    static constexpr u32 kSkip = 0x4;        // no view this frame
    static constexpr u32 kOwnRegion = 0x8;   // a region of its own from the rectangle
    static constexpr u32 kCopyRegion = 0x10; // a region copying the active region

    // The free state (the region flags keep their value).
    void Reset();

    const char* mpRegionName = nullptr;
    u32 mFlags = 0;
    s32 mRegionX = 0;
    s32 mRegionY = 0;
    s32 mRegionWidth = 256;
    s32 mRegionHeight = 128;
    float mRegionAspect = 0.0f;
    u32 mRegionFlags = 0;  // kept, not read
    u32 mWorldIndex = 0;   // low 16 bits: the camera selection
    u32 mViewID = 0;
    RENDERVIEW_TYPE mViewType = RENDERVIEW_NONE;
};

struct cScreenDump {
    bool mActive = false;
    char mPath[128] = {};  // empty when the first character is 0
};

struct cScreenDumpCB {
    void (*mWriteCB)(void*) = nullptr;  // handed to the shader core's screen dump as the writer
    void (*mFinishCB)() = nullptr;      // called once the dump is written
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

// Level-of-detail scale of every view camera: g_fLODScale * g_LOD_Factor.
extern float g_fLODScale;
extern float g_LOD_Factor;
extern float g_fLODOffset;
extern u32 g_ClearColour;    // every view region's clear colour
extern float g_MaxFarPlane;  // upper bound of a view's far plane
constexpr float dASPECT_WIDESCREEN = 1.7777778f;
constexpr float dASPECT_NORMAL = 1.3333334f;

// What the frame driver's debug screen dump uses of the developer console.
struct sRenderFrameWorkConsoleHooks {
    bool (*present)() = nullptr;
    bool (*active)() = nullptr;
    void (*setActive)(bool) = nullptr;
    void (*print)(const char* text) = nullptr;
};

class cRenderFrameWork : public iGameRender {
public:
    static constexpr u32 kViewPorts = 16;

    static cRenderFrameWork* GetMe();

    void AppInit(s32 argc, char** argv) override;
    void AppDeInit() override;
    void GameInit() override;
    void GameDeInit() override;
    // One frame of views.
    void Update() override;

    void EngineInit();
    // The shader core's display-list memory: the scene heap less the frame's copy arena and its margin.
    static u32 DisplayListSize();
    void RelocatorsInit() {}
    void CliInit() {}
    // At most eight views from the enabled, unskipped viewports in index order.
    void ViewPortsUpdate();
    // A view from a camera record, then its projection and culling data in its region.
    static void ViewInit(sRenderView& view, const sCameraUpdate* record);
    static void ViewInit(sRenderView& view, eProjectionType projection);
    // The record a view gets when its selection gives none: the default camera, perspective.
    static sCameraUpdate DefaultCameraRecord();

    void GameTimeHandler(const cTime& time) { mGameTime = time; }
    void RenderTimeHandler(const cTime& time) { mRenderTime = time; }
    void SetColourScale(const cVector& scale) { mColourScale = scale; }
    // The colour scale as the region's copy colour: 128 per 1.0, clamped to 0..255, red in the low byte.
    static u32 PackColourScale(const cVector& scale);

    // The first free viewport, reset and enabled; null when all sixteen are in use.
    cRenderViewPort* ViewPortCreate();
    void ViewPortDestroy(cRenderViewPort* viewport);

    float GetRenderAspect() const { return mRenderAspect; }
    void SetRenderAspect(float aspect) { mRenderAspect = aspect; }
    float GetDisplayAspect() const { return mDisplayAspect; }
    void SetDisplayAspect(float aspect) { mDisplayAspect = aspect; }

    cRenderViewPort mViewPorts[kViewPorts];
    cRenderViewPort* mpViewPortMain = nullptr;
    sRenderScene mRenderScene;
    cTime mGameTime{0};
    cTime mRenderTime{0};
    cVector mColourScale{1.0f, 1.0f, 1.0f, 1.0f};
    u32 mVblCountLast = 0;
    u32 mVblDropCount = 0;
    u32 mVblFirstCount = 0;
    u32 mUpdateCount = 0;
    u32 mVblDisplayEnableFlag = 0;
    float mRenderAspect = dASPECT_NORMAL;
    float mDisplayAspect = dASPECT_NORMAL;
    bool mbLoading = false;
    KVS::cRenderFrameWorkBridge* mKVS_RenderFrameWorkBridge = nullptr;
    cScreenDump mScreenDump[2];
    s32 mScreenDumpBuffer = 0;
    cScreenDumpCB mScreenDumpCB;

    // What the program reports: frames driven and views built since start-up, and the frames the scene
    // had submitted when game start linked the bridge (the render message reaches no one before).
    u32 mFramesRun = 0;
    u32 mViewsBuilt = 0;
    u32 mFramesBeforeGame = 0;

    // The main loop's render step, installed by start-up; none: GameInit draws nothing between passes.
    static void SetFramePoll(void (*poll)()) { msFramePoll = poll; }
    static inline void (*msFramePoll)() = nullptr;
    // Empties the asset registry's list of loaded assets (the registry lives above this package);
    // installed by start-up.
    static inline void (*msAssetListReset)() = nullptr;
    // The developer console, which lives above this package; installed by start-up. Without it the
    // console is absent.
    static inline sRenderFrameWorkConsoleHooks msConsole{};

    // Tests only: forgets the bridge (it goes with the heap and message system the test resets) and
    // puts the frame state, viewports and camera slots back to their start.
    void ResetForTests();

private:
    cRenderFrameWork();
    void ScreenDumpStart();
    void ScreenDumpEnd();
};

extern iGameRender* GAMERENDER;
