#include "Good.h"
#include "platform/Folders.h"
#include "../platform/Trash.h"
