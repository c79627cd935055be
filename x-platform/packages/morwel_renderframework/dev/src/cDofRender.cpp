#include "cDofRender.h"

cDofRender gDofRender;
