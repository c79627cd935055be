#pragma once
// The module "Motion": for each remote a rolling history of the remote's and the nunchuk's
// accelerometer readings (entry 0 newest, 300 entries), and the games' gesture questions over it: the
// mean of the newest samples, held still, at rest, where an axis changes sign, the tilt against a
// reference, the strongest shake, and a swing's peaks. Accelerations are in units of gravity. Each pad
// batch enters the history once, however often the module is updated, and every window is held to 1
// to 300 samples. Main thread only.
#include <vector>

#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

namespace Wii {

enum EControllerType : s32 { eRemote = 0, eNunchuck = 1, eNumControllers = 2 };
enum EAxis : s32 { eAxisX = 0, eAxisY = 1, eAxisZ = 2, eNumAxis = 3 };

struct ZeroCrossing {
    s32 index;  // history index of the sample at which the sign changed
    s32 sign;   // +1: from negative to positive, -1 otherwise
};

struct AnalysisInParams {
    f32 waveEndMax;
    f32 minSuccessForce;
    s32 smallFlatLineTerminationLength;  // carried, no effect
    s32 largeFlatLineTerminationLength;
};

struct AnalysisOutParams {
    u32 lastMinIndex[eNumAxis];
    u32 lastMaxIndex[eNumAxis];
    f32 maxMag[eNumAxis];
};

class Motion : public iModule {
public:
    static constexpr u32 kControllers = 4;
    static constexpr u32 kHistory = 300;

    struct Data {
        cVector remoteHistory[kHistory];
        cVector nunChuckHistory[kHistory];
        u32 newDataCount = 0;
        u32 lastDataBufferIndex = 0;
        // The pad layer's read count of the batch taken last.
        u32 lastBatch = 0;
    };

    const char* GetpModuleName() const override { return "Motion"; }
    int Init() override;
    int DeInit() override { return MODULE_DONE; }
    int SimUpdate(const cTime& time) override;

    // Takes each remote's new batch, if any; a remote without a batch has its histories cleared.
    void UpdateControllers();
    void ClearAllHistory(u32 controller);

    bool GetMeanOverWindow(EControllerType type, u32 controller, s32 window, cVector& out) const;
    bool StableHistory(EControllerType type, u32 controller, s32 window, f32 tolerance) const;
    bool IsZero(EControllerType type, u32 controller, s32 window) const;
    bool GuessOrientation(EControllerType type, u32 controller, const cVector& reference, f32& angle) const;
    bool GetZeroCrossings(EControllerType type, u32 controller, EAxis axis, s32 window, std::vector<ZeroCrossing>& out,
                          bool offsetY) const;
    // Over the larger of count and the last batch's size (held to 1 to 300): the mean and the largest
    // squared length; either output may be null. samples must hold 300 entries.
    void GetProcessedAccData(u32 controller, const cVector* samples, s32 count, cVector* mean, f32* maxSquaredMagnitude) const;
    void GetRemoteDirection(u32 controller, cVector& out, s32 count) const;
    // Squared, not square-rooted.
    f32 GetRemoteMagnitude(u32 controller, s32 count) const;

    // The history of a type, or null for another type or controller.
    const cVector* History(EControllerType type, u32 controller) const;

    Data mData[kControllers];
};

extern Motion gMotion;

bool AnalyseGraph(EControllerType type, u32 controller, const AnalysisInParams& in, AnalysisOutParams& out, bool offsetY);

}  // namespace Wii
