#pragma once
// "HybridRotatingEntity": a prop that turns by a fixed amount each update, or shows the console's
// wall clock as a minute or hour hand (one turn about its X axis per hour or per twelve hours, kept
// going on the front-end timeline).
#include "Maths/cMatrix.h"
#include "hybrid_system/Hybrid.h"
#include "plugins/render/PluginRender.h"

struct HybridSeedRotatingEntity : HybridSeed {
    Zeph::Endian::BigF32 mRotationSpeed[4];
    Zeph::Endian::BigU32 mType;
};

class cHybridRotatingEntity : public Hybrid {
public:
    enum ERotEntType : u32 { NORMAL = 0, MINUTE_HAND = 1, HOUR_HAND = 2 };

    static constexpr s32 kMinuteHandWrapMs = 3600000;
    static constexpr s32 kHourHandWrapMs = 43200000;

    void Init(HybridSeed* seed) override;
    void DeInit() override {}
    void SimUpdate(const cTime& now) override;
    // Moves the entity to `m`, which becomes its rest placement, and starts again as Init does.
    void SetPositionAndReset(const cMatrix& m);

    cVector mRotationSpeed = cVector(0.0f, 0.0f, 0.0f, 0.0f);  // radians per update about X, Y and Z
    cVector mRotation = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    PluginRender mRender;
    ERotEntType mRotEntType = NORMAL;
    cMatrix mInitialMatrix;
    s32 mWrapTime = 0;  // milliseconds of one turn
    cTime mTime{0};     // into the turn
    cTime mLastFrameTime{0};

    static inline u32 mBaseID = 0;

private:
    bool IsHand() const { return mRotEntType == MINUTE_HAND || mRotEntType == HOUR_HAND; }
    void Restart();
    void SetInitialTime();
    void UpdateInternalTime(const cTime& now);
    void SetNewRotation();
};

extern constinit HybridInfo gHybridRotatingEntityInfo;
