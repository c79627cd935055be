#pragma once
// The game settings screens, all on "GameSettings.fng". Each answers play (CONTINUE) or back (BACK)
// through its callback; which option rows a screen shows and binds to the settings flow's working
// copy is each screen's own.
#include "Common/Callback.h"
#include "Frontend/Flows/GameSettingsFlow.h"
#include "Frontend/cFeBase.h"

class cFeGameSetup : public cFeScreen {
public:
    explicit cFeGameSetup(FEPackage* package) : cFeScreen(package) {}

    void SetCallback(const Callback1<GameSetupChoice>& callback) { m_Callback = callback; }
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback1<GameSetupChoice> m_Callback;
};

#define QUORVANE_SETTINGS_SCREEN(Name)                                  \
    class Name : public cFeGameSetup {                                  \
    public:                                                             \
        explicit Name(FEPackage* package) : cFeGameSetup(package) {}    \
    }

QUORVANE_SETTINGS_SCREEN(cFeQUADRELSetup);
QUORVANE_SETTINGS_SCREEN(cFeQUADRELSetupAdvanced);
QUORVANE_SETTINGS_SCREEN(cFeQUADRELSetupClassic);
QUORVANE_SETTINGS_SCREEN(cFeTorrelSetup);
QUORVANE_SETTINGS_SCREEN(cFeTorrelSetupAdvanced1);
QUORVANE_SETTINGS_SCREEN(cFeTorrelSetupAdvanced2);
QUORVANE_SETTINGS_SCREEN(cFeGlimsySetup);
QUORVANE_SETTINGS_SCREEN(cFeGlimsySetupAdvanced);
QUORVANE_SETTINGS_SCREEN(cFeSurjoSetup);
QUORVANE_SETTINGS_SCREEN(cFeSurjoSetupAdvanced);
QUORVANE_SETTINGS_SCREEN(cFeVimboSetup1);
QUORVANE_SETTINGS_SCREEN(cFeVimboSetup2);
QUORVANE_SETTINGS_SCREEN(cFeVimboSetupAdvanced1);
QUORVANE_SETTINGS_SCREEN(cFeVimboSetupAdvanced2);

#undef QUORVANE_SETTINGS_SCREEN
