/*
 * Hands damaged, oversized and non-capture files to nam::get_dsp and checks that the load is
 * refused with an exception whose text names the problem. The fixture gives each test a scratch
 * directory; the tables write their cases there under one reused name, and expectLoadError does
 * the loading and the text matching. The larger table starts from real captures and changes only
 * what a case needs, so the expected message can be traced to that edit. The second test covers
 * content that is no capture at all, and paths that are missing, not regular files or too large.
 */
#include "support/NamTestSupport.h"

#include "nam/GetDsp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace nam_load_test
{
namespace
{

using json = nlohmann::json;

class NamLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // directory. Within one process the tests share the name, which works because TearDown
        // removes the directory before the next SetUp creates it again.
        dir = std::filesystem::temp_directory_path() / ("vorn-nam-load-" + std::to_string (::getpid()));
        std::filesystem::create_directories (dir);
    }
    void TearDown() override { std::filesystem::remove_all (dir); }

    std::filesystem::path write (const std::string& name, const std::string& text)
    {
        const auto path = dir / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned. Opening also truncates, so a rewritten case.nam
        // holds nothing of the case before it.
        std::ofstream (path, std::ios::binary) << text;
        return path;
    }

    // Parses the file anew on each call, so the edits of one case can't reach the next.
    static json readModel (const char* file)
    {
        std::ifstream in (namtest::modelPath (file));
        return json::parse (in);
    }

    /** The load must fail with a std::exception whose text holds `expected`. */
    static void expectLoadError (const std::filesystem::path& path, const std::string& expected)
    {
        try
        {
            auto model = nam::get_dsp (path, nam::DspLoadOptions { false });
            // ADD_FAILURE notes the failure without leaving the function, so one file that loads
            // by mistake doesn't stop the cases after it.
            ADD_FAILURE() << "loaded; expected an error containing: " << expected;
        }
        catch (const std::exception& e)
        {
            // A substring is enough, so a case can give just the telling part of a message, such
            // as "FiLM stages", and leave the rest of the wording free.
            EXPECT_NE (std::string (e.what()).find (expected), std::string::npos) << "got: " << e.what();
        }
    }

    std::filesystem::path dir;
};

TEST_F (NamLoad, DamagedOrHostileFilesGiveClearErrors)
{
    using Edit = std::function<void (json&)>;
    // The written-out json& return type is needed: without it the lambda would return a copy, and
    // the edits would change that copy instead of the model. The edits that use layer0 capture it
    // by reference, so it must be declared before the table and outlive it.
    auto layer0 = [] (json& m) -> json& { return m["config"]["layers"][0]; };
    const struct
    {
        const char* name;
        const char* base;  // capture to start from
        Edit edit;
        const char* error;
    } cases[] = {
        { "unknown architecture", "wavenet.nam", [] (json& m) { m["architecture"] = "ConvNet"; }, "Unsupported capture architecture \"ConvNet\"" },
        { "no config", "wavenet.nam", [] (json& m) { m.erase ("config"); }, "no architecture/config" },
        { "one weight short", "wavenet.nam", [] (json& m) { m["weights"].erase (m["weights"].size() - 1); }, "needs 131 weights but the file holds 130" },
        { "one weight too many", "wavenet.nam", [] (json& m) { m["weights"].push_back (0.5); }, "needs 131 weights but the file holds 132" },
        { "text among the weights", "wavenet.nam", [] (json& m) { m["weights"][3] = "x"; }, "\"weights\" must be a list of numbers" },
        { "huge dilation", "wavenet.nam", [&] (json& m) { layer0 (m)["dilations"][1] = 2000000000; }, "each dilation must be a whole number from 1 to 8192" },
        { "zero dilation", "wavenet.nam", [&] (json& m) { layer0 (m)["dilations"][1] = 0; }, "each dilation must be a whole number" },
        { "receptive field of gigabytes", "wavenet.nam",
          [&] (json& m) { layer0 (m)["channels"] = 512; layer0 (m)["dilations"] = std::vector<int> (200, 8192); },
          "the receptive field is too large" },
        { "million channels", "wavenet.nam", [&] (json& m) { layer0 (m)["channels"] = 1000000; }, "\"channels\" must be a whole number from 1 to 512" },
        { "wide layers with few weights", "wavenet.nam",
          [&] (json& m)
          {
              // With the second array gone, layer 0 can change its width without breaking the
              // chain between arrays. The expected count then follows from a kernel of 3: each of
              // the 256 layers needs 512 * 512 * 3 + 512 * 512 + 3 * 512 = 1050112 weights, and
              // the rechannel (512), head (512) and head scale (1) bring the total to 268829697.
              // The list keeps its 131 entries, so the refusal has to come from the arithmetic.
              m["config"]["layers"].erase (1);
              layer0 (m)["channels"] = 512;
              layer0 (m)["head_size"] = 1;
              layer0 (m)["dilations"] = std::vector<int> (256, 1);
          },
          "needs 268829697 weights but the file holds 131" },
        { "zero kernel", "wavenet.nam", [&] (json& m) { layer0 (m)["kernel_size"] = 0; }, "\"kernel_size\" must be a whole number" },
        { "channels as text", "wavenet.nam", [&] (json& m) { layer0 (m)["channels"] = "three"; }, "\"channels\" must be a whole number" },
        { "no dilations", "wavenet.nam", [&] (json& m) { layer0 (m).erase ("dilations"); }, "\"dilations\" must be a list" },
        { "unknown activation", "wavenet.nam", [&] (json& m) { layer0 (m)["activation"] = "Swish"; }, "unsupported activation \"Swish\"" },
        { "array chain broken", "wavenet.nam", [] (json& m) { m["config"]["layers"][1]["input_size"] = 4; }, "must equal the previous layer array's channels" },
        { "post-stack head", "wavenet.nam", [] (json& m) { m["config"]["head"] = json::object(); }, "a head after the layer arrays is not supported" },
        { "conditioning model", "wavenet.nam", [] (json& m) { m["config"]["condition_dsp"] = json::object(); }, "\"condition_dsp\") is not supported" },
        { "active FiLM", "A2.nam", [] (json& m) { m["config"]["submodels"][1]["model"]["config"]["layers"][0]["conv_pre_film"]["active"] = true; }, "FiLM stages" },
        { "blended gating", "A2.nam", [] (json& m) { m["config"]["submodels"][1]["model"]["config"]["layers"][0]["gating_mode"][4] = "blended"; }, "unsupported gating mode \"blended\"" },
        { "huge LSTM", "lstm.nam", [] (json& m) { m["config"]["hidden_size"] = 100000000; }, "\"hidden_size\" must be a whole number from 1 to 1024" },
        { "LSTM weights short", "lstm.nam", [] (json& m) { m["weights"].erase (0); }, "needs 70 weights but the file holds 69" },
        { "empty container", "slimmable_container.nam", [] (json& m) { m["config"]["submodels"] = json::array(); }, "\"submodels\" must hold 1 to 16 captures" },
        { "container without max_value", "slimmable_container.nam", [] (json& m) { m["config"]["submodels"][1].erase ("max_value"); }, "submodel 2: needs a numeric \"max_value\"" },
        { "container in a container", "slimmable_container.nam",
          [] (json& m) { json inner = m; m["config"]["submodels"][0]["model"] = inner; }, "a container cannot hold another container" },
        { "broken submodel", "slimmable_container.nam",
          [] (json& m) { m["config"]["submodels"][2]["model"]["weights"].erase (0); }, "needs 842 weights but the file holds 841" },
        { "unknown slimming method", "slimmable_wavenet.nam", [&] (json& m) { layer0 (m)["slimmable"]["method"] = "prune"; }, "unsupported slimmable method \"prune\"" },
        { "sample rate as text", "wavenet.nam", [] (json& m) { m["sample_rate"] = "48000"; }, "\"sample_rate\" must be a number of Hz from 8000 to 384000" },
        { "sample rate of a terahertz", "wavenet.nam", [] (json& m) { m["sample_rate"] = 1e12; }, "\"sample_rate\" must be a number of Hz" },
        { "sample rate in a submodel", "slimmable_container.nam",
          [] (json& m) { m["config"]["submodels"][1]["model"]["sample_rate"] = 0; }, "\"sample_rate\" must be a number of Hz" },
        { "receptive field past the warm-up limit", "wavenet.nam",
          [&] (json& m)
          {
              // A kernel of 2 reaches back one dilation per layer, so the field is 1 + 256 * 8192
              // = 2097153 samples.
              m["config"]["layers"].erase (1);
              layer0 (m)["channels"] = 1;
              layer0 (m)["head_size"] = 1;
              layer0 (m)["kernel_size"] = 2;
              layer0 (m)["dilations"] = std::vector<int> (256, 8192);
              // One rechannel weight, six per layer (two conv taps, bias, mixin, 1x1 and its
              // bias), one head weight and the head scale: 1539 in all. The count has to be right,
              // or the load could fail over the weights instead of the receptive field.
              m["weights"] = std::vector<float> (1 + 256 * 6 + 1 + 1, 0.1f);
          },
          "its receptive field of 2097153 samples is longer than the 262144 this player supports" },
        { "too much work per warm-up", "wavenet.nam",
          [&] (json& m)
          {
              // This field, 1 + 64 * 4000 = 256001 samples, stays under the limit of 262144 that
              // the case above exceeds, so here it is weights and field together that are too
              // much.
              m["config"]["layers"].erase (1);
              layer0 (m)["channels"] = 32;
              layer0 (m)["head_size"] = 1;
              layer0 (m)["kernel_size"] = 2;
              layer0 (m)["dilations"] = std::vector<int> (64, 4000);
              // Each layer takes 2048 + 32 + 32 + 1024 + 32 = 3168 weights; 64 of them make
              // 202752, and the rechannel (32), head (32) and scale (1) give the 202817 of the
              // message.
              m["weights"] = std::vector<float> (32 + 64 * (2 * 32 * 32 + 32 + 32 + 32 * 32 + 32) + 32 + 1, 0.0f);
          },
          "the model is too large to play in real time (202817 weights over a receptive field of 256001 samples)" },
        { "slimmable size out of range", "slimmable_wavenet.nam",
          [&] (json& m) { layer0 (m)["slimmable"]["kwargs"]["allowed_channels"] = { 1, 9 }; }, "each allowed channel count must be a whole number from 1 to 3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        json model = readModel (c.base);
        c.edit (model);
        expectLoadError (write ("case.nam", model.dump()), c.error);
    }
}

TEST_F (NamLoad, FilesThatAreNotCapturesAreRefused)
{
    // In order: an object cut off in the middle, no text at all, valid JSON that is not an object,
    // and an architecture of the wrong type.
    const struct { const char* text; const char* error; } cases[] = {
        { "{ \"architecture\": \"WaveNet\", ", "not valid JSON" },
        { "", "not valid JSON" },
        { "[1, 2, 3]", "no architecture/config" },
        { "{ \"architecture\": 5, \"config\": {} }", "\"architecture\" must be a name" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        expectLoadError (write ("case.nam", c.text), c.error);
    }

    // Nothing has written this name, and SetUp starts from an empty directory, so the path does
    // not exist.
    expectLoadError (dir / "missing.nam", "Can't read capture file");

    // A FIFO would block the reader for good: refused before it is opened.
    ASSERT_EQ (::mkfifo ((dir / "pipe.nam").c_str(), 0600), 0);
    expectLoadError (dir / "pipe.nam", "not a regular file");

    // Far larger than any capture: refused before anything is read.
    const auto big = write ("big.nam", "{}");
    // Stretches the two-byte file to 104857600 bytes without writing that much data; the added
    // part reads as zeros. The start is still "{}", so the expected text shows that size, not
    // content, decided the refusal.
    std::filesystem::resize_file (big, 100u * 1024u * 1024u);
    expectLoadError (big, "Capture file is too large");
}

} // namespace
} // namespace nam_load_test
