#include "Models/cModelSkinManager.h"

cModelSkinManager cModelSkinManager::mSingleton;
