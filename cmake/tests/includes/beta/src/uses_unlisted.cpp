#include "Thing.h"
