#include "RigWatch.h"

#include "engine/VornProcessor.h"

namespace vorn
{

bool RigWatch::Side::operator== (const Side& other) const
{
    // A NaN is never equal to itself, so a number that reads NaN always counts as a change.
    return texts == other.texts && numbers == other.numbers && capTaper == other.capTaper;
}

RigWatch::Side RigWatch::sideOf (const VornProcessor& p)
{
    const auto& held = p.rigCaptureUnderAudition;
    Side s;
    s.texts = { p.ampCapturePath,
                p.pedalCaptureFiles[0].getFullPathName(),
                p.pedalCaptureFiles[1].getFullPathName(),
                p.pedalCaptureFiles[2].getFullPathName(),
                p.pedalCaptureFiles[3].getFullPathName(),
                p.irPaths[0],
                p.irPaths[1],
                p.irBPath,
                p.irB2Path,
                p.spaceIrPath,
                p.captureFolder,
                held.capturePath,
                held.captureFolder };
    s.numbers = { (double) p.captureFolderIndex,
                  p.captureFolderFiles.isEmpty() ? 0.0 : 1.0,
                  p.tempoBpm.load(),
                  (double) p.binaryVersion.requestedEngine(),
                  held.valid ? 1.0 : 0.0,
                  (double) held.ampModel,
                  held.hasCapTaper ? 1.0 : 0.0,
                  (double) held.captureFolderIndex };
    s.capTaper = held.capTaper;
    return s;
}

bool RigWatch::take (Side& kept, const VornProcessor& p)
{
    auto now = sideOf (p);
    if (now == kept)
        return false;
    kept = std::move (now);
    return true;
}

bool RigWatch::changed (const VornProcessor& p)
{
    // The count first: a change made after it is read shows in the next call's count.
    const auto count = p.rigRevision();
    bool moved = ! seen || count != revision;
    seen = true;
    revision = count;
    moved = take (sides[0], p) || moved;
    if (p.chainB != nullptr)
        moved = take (sides[1], *p.chainB) || moved;
    return moved;
}

} // namespace vorn
