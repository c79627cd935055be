#pragma once
// The stage's message panel ("GameShowMessageScreen.fng"): one text with its shadow; the panel's enter
// and leave sounds, and the callback once the panel is done. Main thread only.
#include "Common/Callback.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"

class cFeGameShowMessageScreen : public cFeBase {
public:
    static constexpr u32 kBuilt = 0x89D9C8C5;
    static constexpr u32 kEntering = 0x50A81066;
    static constexpr u32 kLeaving = 0xAD1C86C2;
    static constexpr u32 kDone = 0xD4293449;

    explicit cFeGameShowMessageScreen(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    bool mPlayedOutro = false;
    Callback0<> mCallback;
    cFeStringShadow mInformationText;
};
