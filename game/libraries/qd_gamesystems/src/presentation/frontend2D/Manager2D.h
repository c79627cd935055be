#pragma once
// The legacy 2D layer and its screen flows. Screens are not built yet: both singletons exist as the
// game's services expect; the flow controller keeps the game's screen tables.
#include "Common/Singleton.h"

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
    void Initialise() { mInitialised = true; }
    bool IsInitialised() const { return mInitialised; }

private:
    bool mInitialised = false;
};

class ScreenFlowController : public BasicSingleton<ScreenFlowController> {
public:
    ScreenFlowController() = default;
    void Initialise(const ScreenImplementation* implementations, const ScreenImplementationAssignment* assignments,
                    const ScreenFlowData* flows) {
        mpImplementations = implementations;
        mpAssignments = assignments;
        mpFlows = flows;
    }

    const ScreenImplementation* mpImplementations = nullptr;
    const ScreenImplementationAssignment* mpAssignments = nullptr;
    const ScreenFlowData* mpFlows = nullptr;
};

}  // namespace FE
