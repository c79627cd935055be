#include "Models/cModelPropManager.h"

cModelPropManager cModelPropManager::mSingleton;
