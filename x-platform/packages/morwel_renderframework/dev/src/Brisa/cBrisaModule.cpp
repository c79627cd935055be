#include "Brisa/cBrisaModule.h"

cBrisaModule cBrisaModule::mSingleton;
