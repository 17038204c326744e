// The guard that sets the page's label scale for a stretch of painting and puts it back.
#pragma once

#include "ui/PageBase.h"

namespace vorn::ui
{

/** Sets `PageBase::sLabelScale` for its lifetime and restores the previous value on every way
    out of the painting code that holds it. */
struct LabelScaleScope
{
    explicit LabelScaleScope (float s) : saved (PageBase::sLabelScale) { PageBase::sLabelScale = s; }
    ~LabelScaleScope() { PageBase::sLabelScale = saved; }
    float saved;
};

} // namespace vorn::ui
