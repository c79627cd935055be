#include "cFogMapRender.h"

cFogMapRender gFogMapRender;
