#pragma once
#include "Private.h"
