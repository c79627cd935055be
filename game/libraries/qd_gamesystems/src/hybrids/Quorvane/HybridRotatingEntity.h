#pragma once
// A prop that turns at a set speed from a rest placement. Only the placement is built: the turn itself
// (speed, clock hands) is not, so the entity stands at its rest placement. Main thread only.
#include "Maths/cMatrix.h"
#include "hybrid_system/Hybrid.h"

class cHybridRotatingEntity : public Hybrid {
public:
    // Moves the entity to `matrix`, which becomes its rest placement, and starts its turn afresh.
    void SetPositionAndReset(const cMatrix& matrix);

    cVector mRotation = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cMatrix mInitialMatrix = cMatrix(cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f),
                                     cVector(0.0f, 0.0f, 1.0f, 0.0f), cVector(0.0f, 0.0f, 0.0f, 1.0f));
};
