#pragma once

namespace vorn
{

class VornProcessor;

/** The four amp captures built into the application (VADUDA, DOZO, RIVAVOVORA and the DIVEZI DO
    drive channel), each loaded into the front slot its amp model plays. Message thread, while the
    processor is made. */
struct BuiltInCaptures
{
    /** Loads each embedded capture through a private copy on disk, removed at once; a capture
        that cannot be written or read back exactly leaves its slot empty, so its amp plays the
        parametric model. */
    static void load (VornProcessor& p);
};

} // namespace vorn
