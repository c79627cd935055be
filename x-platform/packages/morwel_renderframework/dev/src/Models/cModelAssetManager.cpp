#include "Models/cModelAssetManager.h"

cModelAssetManager gModelAssetManager;
