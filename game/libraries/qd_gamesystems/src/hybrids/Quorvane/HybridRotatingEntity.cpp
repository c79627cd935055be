#include "hybrids/Quorvane/HybridRotatingEntity.h"

void cHybridRotatingEntity::SetPositionAndReset(const cMatrix& matrix) {
    mPosition = matrix;
    mInitialMatrix = matrix;
    mRotation = cVector(0.0f, 0.0f, 0.0f, 0.0f);
}
