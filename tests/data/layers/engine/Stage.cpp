#include "dsp/Unit.h"
#include "store/Good.h"
#include "GeneratedTable.inc"
