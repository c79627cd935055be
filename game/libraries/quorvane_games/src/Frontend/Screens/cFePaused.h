#pragma once
// The pause screens beside the pause menus: the tinted background behind them (the pause menus, the
// confirmation, the rules and the game tutorial have their own files, included here). Main thread
// only.
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/ChoiceCallbackAdaptor.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GenericMenuChoice.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/MessageBoxes.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFePaused.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/Tutorials/cFeGameTutorial.h"
#include "Frontend/quorvane_screen_implementation/Tutorials/cFeRulesDisplay.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

// The tint over the frozen game while the pause lasts.
class cFePauseBackground : public cFeBase {
public:
    explicit cFePauseBackground(FEPackage* package) : cFeBase(package) {}
};

