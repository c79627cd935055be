#pragma once
// The legacy 2D layer and its screen flows. Screens are not built yet: both singletons exist as the
// game's services expect; the flow controller keeps the game's screen tables and, while the game flow
// is between idle and loading a level, does what the one current screen does: once per logic step it
// steps the full-screen movie and pumps the shared on-screen objects (the HOME-button menu host on
// layer 1), and once per rendered frame it advances and draws the movie. Main thread only.
#include "Common/Singleton.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "presentation/frontend2D/SharedObject.h"

namespace FE {

struct ScreenImplementation {
    const char* mName;  // null ends the table
};
struct ScreenImplementationAssignment {
    const char* mScreenName;  // null ends the table
    const char* mImplementationName;
};
struct ScreenFlowData {
    const char* mFlowName;  // null ends the table
};

// The game's screen tables (each ends with a row whose name is null).
extern const ScreenImplementation gScreenImplementationList[];
extern const ScreenImplementationAssignment gScreenImplementationAssignment[];
extern const ScreenFlowData gScreenFlowData[];

class Manager2D : public BasicSingleton<Manager2D> {
public:
    Manager2D() = default;
    // Initialises the shared objects.
    void Initialise();
    bool IsInitialised() const { return mInitialised; }

    // Layer 1's second shared object, after the HOME-button menu host: the game's controller notices,
    // which live above this package and are installed at start-up (none: the list ends at the host).
    static void SetLayer1Notifications(ISharedObject* object) { ms_pLayer1Notifications = object; }
    static ISharedObject* GetLayer1Notifications() { return ms_pLayer1Notifications; }
    static inline ISharedObject* ms_pLayer1Notifications = nullptr;

private:
    bool mInitialised = false;
};

class ScreenFlowController : public KVS::CEventHandler, public BasicSingleton<ScreenFlowController> {
public:
    ScreenFlowController() = default;
    ~ScreenFlowController() override;
    // Keeps the tables and links the controller to the game-flow step and to the frame.
    void Initialise(const ScreenImplementation* implementations, const ScreenImplementationAssignment* assignments,
                    const ScreenFlowData* flows);
    void HandleEvents(KVS::CMsg& msg) override;
    // The movie, then the shared objects; nothing while the game flow is outside idle to loading a level.
    void Process();
    // The movie's frame, under the same condition.
    void Render();

    const ScreenImplementation* mpImplementations = nullptr;
    const ScreenImplementationAssignment* mpAssignments = nullptr;
    const ScreenFlowData* mpFlows = nullptr;
};

}  // namespace FE
