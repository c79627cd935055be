#include "tarncore/ErrorHandler.h"

namespace {
constinit SAS::ErrorHandler sErrorHandler;
}

SAS::ErrorHandler* SAS_geterrorhandler() { return &sErrorHandler; }
