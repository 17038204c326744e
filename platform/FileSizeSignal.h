#pragma once

namespace vorn::platform
{

/** Makes a write past the process's file-size limit fail with EFBIG instead of ending the
    program: by default the system sends SIGXFSZ, which kills the process with its temporary
    file left beside the target and the player's unsaved work gone. Called once at start. */
void ignoreFileSizeSignal();

} // namespace vorn::platform
