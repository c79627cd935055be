#include "cBloomRender.h"

cBloomRender gBloomRender;
