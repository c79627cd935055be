#include "presentation/frontend2D/Manager2D.h"

// The game's screens are not built yet: each table holds only its end row.
namespace FE {

const ScreenImplementation gScreenImplementationList[] = {{nullptr}};
const ScreenImplementationAssignment gScreenImplementationAssignment[] = {{nullptr, nullptr}};
const ScreenFlowData gScreenFlowData[] = {{nullptr}};

}  // namespace FE
