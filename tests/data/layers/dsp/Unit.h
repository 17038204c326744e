#pragma once

#include "engine/Stage.h"
