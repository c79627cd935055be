#include "ParticleLocator.h"

cParticleLocator::cParticleLocator() : mTime(0), mUpdateCount(0) { mMatrix.BuildIdentity(); }

void cParticleLocator::Update(const cMatrix& matrix, const cTime& time) {
    mMatrix = matrix;
    mTime = time;
    ++mUpdateCount;
}
