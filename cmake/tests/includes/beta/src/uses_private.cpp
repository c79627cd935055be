#include "Public.h"
#include "Private.h"
