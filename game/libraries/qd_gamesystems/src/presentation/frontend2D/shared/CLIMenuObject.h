#pragma once
// The developer menu over the console's command tree, a layer-0 shared object. Nothing in the game
// enables it. Its command walk (moving through the tree, the command line, running the line) is built
// only into the developer-menu library, which the program never links: without it the menu cannot
// open. The locale's SKU key "KXSUB" always keeps it shut. Main thread only.
#include "platform/types.h"
#include "presentation/frontend2D/SharedObject.h"

class CCLICommandRegInfo;
struct sLocalMenuInput;

namespace FE {

class CLIMenuObject : public ISharedObject {
public:
    // The walk the developer-menu library installs (none in the program).
    struct CommandWalk {
        // One run over the active controller's menu input.
        void (*ProcessInputs)(CLIMenuObject& menu, const sLocalMenuInput& input);
        // The console's command line from the tree's top down to the current command.
        void (*UpdateCommandLine)();
    };

    void Initialise() override;
    void DeInitialise() override {}
    // False while the menu is open and takes menu input: the later shared objects and the screen wait.
    bool Process(int layer) override;
    void Render(int layer) override;
    // False (nothing opens) without the command walk.
    virtual bool Activate();
    virtual void DeActivate();

    static bool IsCommandWalkCompiledIn() { return ms_pCommandWalk != nullptr; }
    static void InstallCommandWalk(const CommandWalk* walk) { ms_pCommandWalk = walk; }
    // Whether the SKU key keeps the menu shut.
    static bool SkuForbidsMenu();

    bool m_bLeftYJoystickReleased = false;
    bool m_bLeftXJoystickReleased = false;
    bool m_bIsEnabled = false;
    bool m_bActive = false;

    // Steps until a pending activation (-1: none).
    static inline s32 m_DelayedActivate = -1;
    static inline const CommandWalk* ms_pCommandWalk = nullptr;
};

extern CLIMenuObject gCLIMenuScreenImp;
// The command-tree node the menu points at.
extern CCLICommandRegInfo* pCurrentCommand;

}  // namespace FE
