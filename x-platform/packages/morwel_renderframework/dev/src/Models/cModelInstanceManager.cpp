#include "Models/cModelInstanceManager.h"

cModelInstanceManager cModelInstanceManager::mSingleton;
