#include "Memory/cHeapManager.h"

constinit cHeapManager cHeapManager::Singleton;
