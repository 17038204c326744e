#include "support/NamTestSupport.h"

#include "nam/GetDsp.h"
#include "nam/JsonRead.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <sstream>

namespace json_read_test
{
namespace
{

using json = nlohmann::json;

/** What read_weights makes of a document, or the text it throws. */
std::string weightsOrError (const json& doc, std::vector<float>& weights)
{
    try
    {
        weights = nam::json_read::read_weights (doc);
        return {};
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
}

TEST (JsonRead, ACaptureParseReadsTheWeightsAsTheLibrarysDocumentDoes)
{
    // Every kind of number the library tells apart (integers beyond a float's exact range, the
    // extremes of both integer types, exponents past a float's range), lists that hold something
    // else, lists under other keys and nested ones: the weights read, or the error given, must be
    // those of the library's own document, to the bit.
    const char* const texts[] = {
        R"({"weights": [1, 2.5, -3e2, 16777217, 18446744073709551615, -9223372036854775808, 1e300, -1e-300, 0.1]})",
        R"({"weights": []})",
        R"({"weights": [1, "x", 2]})",
        R"({"weights": [1, [2]]})",
        R"({"weights": [{"a": 1}]})",
        R"({"weights": [null]})",
        R"({"weights": 5})",
        R"({"weights": {"weights": [1]}})",
        R"({"weights": [3], "weights": [4, 5]})",
        R"({"config": {"weights": [1, 2]}, "weights": [0.25]})",
        R"({"other": [1, 2]})",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE (text);
        std::vector<float> expected, read;
        const auto expectedError = weightsOrError (json::parse (text), expected);
        const auto doc = nam::json_read::parse_capture (text);
        EXPECT_EQ (weightsOrError (doc, read), expectedError);
        EXPECT_TRUE (sameBits (read, expected));
        if (doc.contains ("config"))
        {
            std::vector<float> inner;
            EXPECT_EQ (weightsOrError (doc["config"], inner), "");
            EXPECT_TRUE (sameBits (inner, { 1.0f, 2.0f }));
        }
        if (doc.contains ("other"))
            EXPECT_EQ (doc["other"], json::parse ("[1, 2]")) << "only the weights are held as floats";
    }

    for (const char* broken : { R"({"weights": [1, 2)", R"({"weights": [1,]})", R"({"weights": [1]} x)", "" })
        EXPECT_THROW (nam::json_read::parse_capture (broken), json::parse_error) << broken;
}

TEST (JsonRead, EveryConformanceCaptureBuildsAndPlaysAsFromTheLibrarysDocument)
{
    // A container's submodels carry weights of their own, deeper in the document.
    const auto input = namtest::readWav (namtest::namDataDir() / "input.wav");
    const std::vector<float> head (input.begin(), input.begin() + 4096);
    for (const char* file : { "wavenet.nam", "lstm.nam", "slimmable_container.nam", "slimmable_wavenet.nam", "A2.nam" })
    {
        SCOPED_TRACE (file);
        std::ifstream in (namtest::modelPath (file), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto fromLibrary = nam::create_dsp (json::parse (text.str()), nam::DspLoadOptions { false });
        auto fromCapture = nam::create_dsp (nam::json_read::parse_capture (text.str()), nam::DspLoadOptions { false });
        ASSERT_NE (fromLibrary, nullptr);
        ASSERT_NE (fromCapture, nullptr);
        EXPECT_EQ (namtest::renderLikeReference (*fromCapture, head), namtest::renderLikeReference (*fromLibrary, head));
    }
}

} // namespace
} // namespace json_read_test
