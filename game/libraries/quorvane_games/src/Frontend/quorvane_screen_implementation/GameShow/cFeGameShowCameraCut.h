#pragma once
// The studio's camera wipe ("GameShow_Wipe.fng"): the package plays the wipe by itself and reports
// "CUTCAMERA" once the screen is covered and "FINISHED" at its end. Main thread only.
#include "Common/Callback.h"
#include "Frontend/cFeBase.h"

enum FEGameShowCameraCutChoice : s32 { FEGameShowCameraCutChoice_Cut = 0, FEGameShowCameraCutChoice_Finished = 1 };

class cFeGameShowCameraCut : public cFeBase {
public:
    explicit cFeGameShowCameraCut(FEPackage* package) : cFeBase(package) {}
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback1<FEGameShowCameraCutChoice> m_Callback;
};
