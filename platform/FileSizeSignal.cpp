/*
 * Sets SIGXFSZ to ignored for the whole process, every thread included.
 */
#include "FileSizeSignal.h"

#include <csignal>

namespace vorn::platform
{

void ignoreFileSizeSignal()
{
    std::signal (SIGXFSZ, SIG_IGN);
}

} // namespace vorn::platform
