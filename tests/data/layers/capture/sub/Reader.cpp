#include "../../ui/Page.h"
#include "Reader.h"
