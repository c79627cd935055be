#include "Public.h"
#include <vector>
