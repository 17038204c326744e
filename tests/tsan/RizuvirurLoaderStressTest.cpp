/*
 * Fills an amp's slots from 25 small capture files on a loader's thread while a second thread
 * plays blocks through the same amp. Each slot gets a fake model factory, so the files only have
 * to be found, not hold a usable network. The audio thread compares the sum of the slots' live
 * serials before and after each block, and counts a difference in a block that may not swap. The
 * factories are set before the load is requested, and the audio thread is joined before the
 * counters are judged and the slots cleaned up.
 */
#include "engine/RizuvirurLoader.h"
#include "support/FakeModels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// The loader fills the ladder amp's 30 slots on its thread while the audio thread plays blocks with
// a moving knob, adopting queued captures only in every fourth block (its swap window). Under
// ThreadSanitizer: no race; and a capture never changes outside the swap window.
TEST (RizuvirurLoaderStress, LoadWhileBlocksPlayAndTheKnobMoves)
{
    auto extra = juce::File::createTempFile ("rizuvirur-stress");
    ASSERT_TRUE (extra.createDirectory());
    for (auto bank : { "clean1", "clean2", "crunch", "blast1", "blast2" })
        for (auto step : { "g010", "g025", "g050", "g075", "g100" })
            extra.getChildFile (juce::String (bank) + "_" + step + ".nam")
                .replaceWithText (R"({"architecture":"WaveNet","config":{},"weights":[]})");
    extra.getChildFile ("level-meta.json").replaceWithText (R"({"g010": 1.0, "g050": -2.0})");

    // The inner scope ends the loader and the amp before the folder they read from is deleted.
    auto log = std::make_shared<vorn::test::ModelLog>();
    {
        vorn::RizuvirurAmp amp;
        for (auto& bank : amp.slots)
            for (auto& slot : bank)
            {
                slot.hissLimit = false;
                slot.modelLoader = [log] (const juce::File&) { return std::make_unique<vorn::test::FakeModel> (log, 0.5f); };
            }
        amp.prepare (48000.0, 64);

        std::atomic<int> events { 0 };
        // Declared after the amp and the counter it refers to, so it is destroyed before them.
        vorn::RizuvirurLoader loader (amp, [&events] (const juce::String&) { ++events; });
        // No copy folder: the embedded captures cannot be written, so the extra folder supplies all 25.
        loader.findPlaces = [extra] { return vorn::RizuvirurLoadPlaces { juce::File(), extra }; };

        std::atomic<bool> stop { false };
        std::atomic<long> changesOutsideWindow { 0 }, swapWindows { 0 };
        std::thread audio ([&]
        {
            std::vector<float> buf (64);
            vorn::dsp::AmpSettings settings;
            float phase = 0.0f;
            auto serials = [&amp]
            {
                long sum = 0;
                for (auto& bank : amp.slots)
                    for (auto& slot : bank)
                        sum += slot.liveSerial;
                return sum;
            };
            for (long block = 0; ! stop.load(); ++block)
            {
                const bool swap = block % 4 == 0;
                swapWindows += swap ? 1 : 0;
                for (auto& s : buf)
                    s = 0.1f * std::sin (phase += 0.05f);
                // The gain climbs from 0 to 9.95 in steps of 0.05, then starts again.
                settings.gain = (float) (block % 200) / 20.0f;
                const long before = serials();
                (void) amp.anyPending();
                amp.applyPending (swap);
                // The first argument changes every 50 blocks and the second every 150, so all six
                // pairs come round in 300 blocks. A negative result is no index, so bank 0 plays
                // instead.
                const int bank = amp.resolveBank ((int) (block / 50) % 3, (int) (block / 150) % 2);
                amp.process (buf.data(), (int) buf.size(), settings, bank < 0 ? 0 : bank, swap);
                (void) amp.loadedCount.load();
                if (! swap && serials() != before)
                    ++changesOutsideWindow;
            }
        });

        loader.request();
        // Gives up after 60000 naps of at least 1 ms, so a stuck load fails the state check below
        // instead of hanging.
        for (int i = 0; i < 60000 && loader.state() != 2; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        // More blocks play after the load ends, leaving swap windows for the captures queued last.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        stop = true;
        audio.join();

        EXPECT_EQ (loader.state(), 2);
        EXPECT_TRUE (loader.statusText().startsWith ("RIZUVIRUR: 25 models")) << loader.statusText();
        EXPECT_EQ (events.load(), 2);
        EXPECT_EQ (changesOutsideWindow.load(), 0);
        // Shows that the audio thread really played blocks.
        EXPECT_GT (swapWindows.load(), 0);

        for (auto& bank : amp.slots)
            for (auto& slot : bank)
                slot.collectGarbage();
    }
    extra.deleteRecursively();
}
