// libFuzzer target for restoring a session: the input is a chunk as a host hands it back, given
// to the restore of one processor (with its chain B), made once per fuzzing process and prepared
// for 48 kHz blocks of 32, in a sandbox of its own; the loudness match's background
// re-measurement is stood in for, and the rebuilt files ("Recovered Files") are removed after each
// input. After every input each parameter of both chains must be finite and inside 0..1, one block
// of a test signal must come out finite, and the processor's own chunk must restore into it again
// with the same parameters (a round trip already made twice in a row on the same bytes is not made
// again; a chunk the reader refuses then must leave every parameter as it was). A crash, a
// sanitizer report, an input slower than -timeout or a broken check is a finding.

#include "EngineFuzzer.h"
#include "engine/rig/SessionReader.h"
#include "engine/rig/SessionRestore.h"
#include "support/RestoredSessionChecks.h"

#include <climits>
#include <cstdint>
#include <utility>

VORN_ENGINE_FUZZER ("session-restore")

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return 0;
    auto& f = fuzzer();
    // Most mutants are refused by the reader or leave the processor with the chunk it had, and for
    // those the full check would save, read and restore the same state again and again (nine
    // tenths of an input's time): the round trip is made until it gives the same chunk twice in a
    // row, and then again only for a state that saves other bytes (vorntest::RoundTripMemo).
    // The chunk is read once: what the reader made of it is what the restore takes.
    static vorntest::RoundTripMemo memo;
    auto read = vorn::SessionReader::read (data, (int) size);
    const auto problem = memo.settled() && ! read.has_value()
                             ? vorntest::refusedSessionProblem (*f.processor, data, (int) size, f.buffer, vornfuzz::kRate, f.phase)
                             : vorntest::restoredSessionProblem (*f.processor, data, (int) size, f.buffer, vornfuzz::kRate,
                                                                 f.phase, &memo, std::move (read));
    vorn::SessionRestore::recoveredFilesDir().deleteRecursively();
    if (problem.isNotEmpty())
        vornfuzz::finding (problem.toStdString());
    f.countInput();
    return 0;
}
