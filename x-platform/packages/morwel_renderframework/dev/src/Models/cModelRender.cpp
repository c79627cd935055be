#include "Models/cModelRender.h"

// Models are queued for preparation only when model files are built, which nothing does yet: the
// preparing list stays empty, so an update has nothing to work through.
void cModelRender::Update() {}

bool cModelRender::IsPrepareComplete() { return true; }
