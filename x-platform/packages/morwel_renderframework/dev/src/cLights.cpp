#include "cLights.h"

cLights cLights::Singleton;
