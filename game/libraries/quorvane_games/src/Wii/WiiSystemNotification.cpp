#include "Wii/WiiSystemNotification.h"

namespace FE {

WiiSystemNotification gWiiSystemNotification;

}  // namespace FE
