#include "support/NamTestSupport.h"

#include "nam/GetDsp.h"
#include "nam/SlimmableModel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace nam_slimmable_test
{
namespace
{

using json = nlohmann::json;

json readJson (const std::filesystem::path& path)
{
    std::ifstream in (path);
    return json::parse (in);
}

TEST (NamSlimmable, ContainerPlaysTheSubmodelWhoseRangeHoldsTheSize)
{
    // The container's first two submodels are the LSTM and tiny WaveNet captures, whose
    // standalone outputs are references of their own.
    auto model = nam::get_dsp (namtest::modelPath ("slimmable_container.nam"), nam::DspLoadOptions { false });
    auto* slim = dynamic_cast<nam::SwitchedModel*> (model.get());
    ASSERT_NE (slim, nullptr);
    EXPECT_EQ (slim->GetActiveIndex(), 2); // the full one until a size is set

    const struct { double size; int index; } sizes[] = { { 0.0, 0 }, { 0.33, 0 }, { 0.34, 1 }, { 0.66, 1 }, { 0.67, 2 }, { 1.0, 2 }, { 1.5, 2 } };
    for (const auto& s : sizes)
    {
        slim->SetSlimmableSize (s.size);
        EXPECT_EQ (slim->GetActiveIndex(), s.index) << "size " << s.size;
    }

    const auto input = namtest::readWav (namtest::namDataDir() / "input.wav");
    const struct { double size; const char* reference; } plays[] = { { 0.0, "lstm.wav" }, { 0.5, "wavenet.wav" } };
    for (const auto& p : plays)
    {
        SCOPED_TRACE (p.reference);
        slim->SetSlimmableSize (p.size);
        const auto out = namtest::renderLikeReference (*model, input);
        EXPECT_LT (namtest::esrDb (out, namtest::readWav (namtest::namDataDir() / "reference" / p.reference)), -80.0);
    }
}

TEST (NamSlimmable, SlicedWaveNetEqualsAPlainWaveNetOfTheFirstChannels)
{
    // The slimmable WaveNet offers 1, 2 and 3 channels; size s plays ceil(3 s) of them. Each
    // smaller size must sound like a plain WaveNet made of the first k channels' weights.
    const json full = readJson (namtest::modelPath ("slimmable_wavenet.nam"));
    const auto& la = full["config"]["layers"][0];
    const int C = la["channels"], K = la["kernel_size"], layers = (int) la["dilations"].size();
    const std::vector<float> w = full["weights"];

    auto slimModel = nam::get_dsp (namtest::modelPath ("slimmable_wavenet.nam"), nam::DspLoadOptions { false });
    auto* slim = dynamic_cast<nam::SlimmableModel*> (slimModel.get());
    ASSERT_NE (slim, nullptr);
    const auto input = namtest::readWav (namtest::namDataDir() / "input.wav");

    for (const auto& [size, k] : std::vector<std::pair<double, int>> { { 0.0, 1 }, { 0.5, 2 } })
    {
        SCOPED_TRACE (k);
        // Slice the weight list in the file's order: rechannel (C x 1), per layer conv (C x C x K),
        // bias, mixin, 1x1 (C x C), 1x1 bias; head (1 x C); head scale.
        std::vector<float> sliced;
        size_t p = 0;
        // take: a rows x cols x taps block of the list, keeping its first keepRows x keepCols.
        auto take = [&] (int rows, int cols, int taps, int keepRows, int keepCols)
        {
            for (int r = 0; r < keepRows; ++r)
                for (int c = 0; c < keepCols; ++c)
                    for (int t = 0; t < taps; ++t)
                        sliced.push_back (w[p + (size_t) ((r * cols + c) * taps + t)]);
            p += (size_t) (rows * cols * taps);
        };
        take (C, 1, 1, k, 1);
        for (int l = 0; l < layers; ++l)
        {
            take (C, C, K, k, k);
            take (C, 1, 1, k, 1);
            take (C, 1, 1, k, 1);
            take (C, C, 1, k, k);
            take (C, 1, 1, k, 1);
        }
        take (1, C, 1, 1, k);
        sliced.push_back (w[p]);

        json plain = full;
        plain["config"]["layers"][0].erase ("slimmable");
        plain["config"]["layers"][0]["channels"] = k;
        plain["weights"] = sliced;
        auto reference = nam::create_dsp (plain, nam::DspLoadOptions { false });
        const auto expected = namtest::renderLikeReference (*reference, input);

        slim->SetSlimmableSize (size);
        const auto out = namtest::renderLikeReference (*slimModel, input);
        EXPECT_LT (namtest::esrDb (out, expected), -120.0);
    }
}

TEST (NamSlimmable, ACopyPlaysOnAsItsOriginalAtEverySize)
{
    // A copy is taken of a capture that has played at one size: it must keep that size, every
    // size's history and nothing shared, so each plays on bit for bit as the other at any size.
    const auto input = namtest::readWav (namtest::namDataDir() / "input.wav");
    const std::vector<float> head (input.begin(), input.begin() + 2000), tail (input.begin() + 2000, input.begin() + 6000);
    for (const char* file : { "slimmable_container.nam", "slimmable_wavenet.nam" })
    {
        SCOPED_TRACE (file);
        auto model = nam::get_dsp (namtest::modelPath (file), nam::DspLoadOptions { false });
        auto* slim = dynamic_cast<nam::SwitchedModel*> (model.get());
        ASSERT_NE (slim, nullptr);
        model->ResetAndPrewarm (48000.0, 128);
        slim->SetSlimmableSize (0.0);
        (void) namtest::render (*model, head, 128);

        auto copy = model->clone();
        auto* slimCopy = dynamic_cast<nam::SwitchedModel*> (copy.get());
        ASSERT_NE (slimCopy, nullptr);
        EXPECT_EQ (slimCopy->GetActiveIndex(), slim->GetActiveIndex());
        for (const double size : { 0.0, 1.0, 0.0 })
        {
            SCOPED_TRACE (size);
            slim->SetSlimmableSize (size);
            slimCopy->SetSlimmableSize (size);
            const auto played = namtest::render (*model, tail, 128);
            EXPECT_EQ (namtest::render (*copy, tail, 128), played);
        }
    }
}

} // namespace
} // namespace nam_slimmable_test
