#pragma once

/** The build's version as the player sees it: drawn in the window's header and status strip,
    written into shared rigs and the cab log, compared with the published latest version. */
namespace vorn
{
inline constexpr const char* kBuildVersion = "v1.76.51";
}
