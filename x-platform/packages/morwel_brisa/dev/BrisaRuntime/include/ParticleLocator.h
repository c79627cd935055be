#pragma once
// Where an effect instance sits: the matrix game code places it at, with the time of the placement.
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"

class cParticleLocator {
public:
    cParticleLocator();

    // Places the locator at `matrix` at game time `time`.
    void Update(const cMatrix& matrix, const cTime& time);

    cMatrix mMatrix;
    cTime mTime;
    u32 mUpdateCount;  // placements so far
};
