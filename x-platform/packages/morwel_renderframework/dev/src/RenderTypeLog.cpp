/*
 * Defines the render-type log, constant-initialised so no constructor order matters.
 */
#include "RenderTypeLog.h"

constinit cRenderTypeLog gRenderTypeLog;
