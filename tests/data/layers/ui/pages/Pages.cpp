#include "amp/AmpPage.h"
#include "ui/pages/eq/EqPage.h"
