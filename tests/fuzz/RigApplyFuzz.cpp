// libFuzzer target for opening a rig file: the input is written as the player's rig file, read by
// RigStore::load and applied with loadUserRigTree to one processor (with its chain B), made once
// per fuzzing process and prepared for 48 kHz blocks of 32. After every input each parameter of
// both chains must be finite and inside 0..1, every file the processor records must be a regular
// file or none, and one block of a test signal played through it must come out finite. A crash,
// a sanitizer report, an input slower than -timeout or a broken check is a finding.

#include "EngineFuzzer.h"
#include "store/RigStore.h"

#include <cstdint>

VORN_ENGINE_FUZZER ("rig-apply")

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& f = fuzzer();
    auto& p = *f.processor;
    const auto rigs = f.root.getChildFile ("user/Rigs");
    if (! rigs.getChildFile ("Input.vornrig").replaceWithData (data, size))
        vornfuzz::finding ("could not write the input file");

    const auto rig = vorn::RigStore::load (rigs, "Input", ".vornrig");
    if (rig.isValid())
        p.loadUserRigTree (rig);

    if (const auto problem = vorntest::appliedRigProblem (p); problem.isNotEmpty())
        vornfuzz::finding (problem.toStdString());
    if (const auto problem = vorntest::playedBlockProblem (p, f.buffer, vornfuzz::kRate, f.phase); problem.isNotEmpty())
        vornfuzz::finding (problem.toStdString());
    f.countInput();
    return 0;
}
