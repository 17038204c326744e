#pragma once

#include "ui/pages/SharedCombo.h"
