#include "Frontend/Flows/InGameFlow.h"

InGameFlow gInGameFlow;
