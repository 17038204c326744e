// The entry of one store reader's fuzz target: VORN_STORE_FUZZ names the reader (1..5, see
// StoreFuzz.cpp, compiled once for all of them).

#include <cstddef>
#include <cstdint>

#ifndef VORN_STORE_FUZZ
 #error "VORN_STORE_FUZZ names the reader to fuzz (1..5)"
#endif

int vornStoreFuzz (int reader, const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    return vornStoreFuzz (VORN_STORE_FUZZ, data, size);
}
