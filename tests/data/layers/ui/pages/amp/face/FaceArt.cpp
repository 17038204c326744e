#include "FaceArt.h"
#include "../AmpPage.h"
#include "../../eq/EqCurve.h"
