#pragma once

namespace vorn::dsp
{

/** The TEN 10-band EQ. */
class TenEq
{
public:
    /** Band centre frequencies in Hz, band 1 to band 10; also the defaults of the band frequency parameters. */
    static constexpr float kGraphicHz[10] = { 80.0f, 120.0f, 250.0f, 400.0f, 800.0f,
                                              1600.0f, 2500.0f, 3600.0f, 6000.0f, 10000.0f };
};

} // namespace vorn::dsp
