// The pedal board page: its order source, capture slots, state stamp and refresh.
#include "ui/pages/prefx/PreFxPage.h"

#include "ui/UiClock.h"
#include "ui/pages/prefx/BoardGeometry.h"
#include "ui/pages/prefx/PreFxPageGrip.h"
#include "ui/pages/prefx/PreFxPageLiftTimer.h"

namespace vorn::ui
{

using namespace prefxpage;

// Connects the page to the processor's state. Small helpers read switches, capture slots and lamp
// values, stateStamp() folds what they report into one number, and refresh() brings the child
// controls in line with the current orders and slots. Board and post-cab orders and the LITE
// choices come from orderSource(), which can be another processor, whereas slots, files and lights
// are read from the page's own.
PreFxPage::~PreFxPage()
{
    for (auto* knob : singKnobs)
        if (knob != nullptr)
            knob->setLookAndFeel (nullptr);
}

bool PreFxPage::lit (const juce::String& id) const
{
    // getParam reads 0 for an ID that names no parameter: such a switch is dark.
    return getParam (id) > 0.5f;
}

void PreFxPage::flip (const juce::String& id)
{
    // Exactly 0.5 counts as off and so becomes 1, the same threshold lit() uses.
    setParam (id, processor.apvts.getParameter (id) != nullptr && getParam (id) > 0.5f ? 0.0f : 1.0f);
}

//==============================================================================
VornProcessor& PreFxPage::orderSource() const
{
    // The owner is tested as well, so a chain B processor without one falls back to its own orders
    // instead of following a null pointer.
    return processor.isChainB && processor.owner != nullptr ? *processor.owner : processor;
}

bool PreFxPage::slotLoaded (int slot) const
{
    return processor.frontSlots[(size_t) (VornProcessor::firstPedalSlot + slot)].loaded.load (std::memory_order_relaxed);
}

const juce::Array<juce::File>& PreFxPage::siblingsOf (int slot)
{
    auto& cache = siblingCache[(size_t) slot];
    const auto path = processor.pedalCaptureFiles[(size_t) slot].getFullPathName();
    const double now = UiClock::nowMs();
    // Lists again when the file changed, the list is a second old or the clock went backwards. A
    // list made at 5000 ms still serves at 5999 and is renewed at 6000. The initial listedMs lies
    // far in the past, so the first call lists too.
    if (path != cache.path || now - cache.listedMs >= 1000.0 || now < cache.listedMs)
    {
        cache.path = path;
        cache.listedMs = now;
        cache.files = processor.pedalCaptureSiblings (slot);
    }
    // The reference points into the cache, and a later call for the same slot may replace its
    // contents; copy the array if it must last.
    return cache.files;
}

float PreFxPage::cepheidLamp() const
{
    // In the FX loop the board's CEPHEID is bypassed and the loop's unit lights the lamp.
    return getParam ("fxLoop") > 0.5f ? processor.cepheidLoopLamp.load (std::memory_order_relaxed) : processor.cepheid.light();
}

//==============================================================================
juce::int64 PreFxPage::stateStamp()
{
    constexpr std::uint64_t prime = 1099511628211ull, basis = 14695981039346656037ull;
    // Constant tables, so that their parameters are looked up once.
    auto fold = [this] (const auto& ids) {
        std::uint64_t h = basis;
        // Values count in thousandths, so 0.5 enters as 500, and a missing parameter enters as 0.
        // Multiplying after each XOR makes the result depend on position: one switch going off
        // while another goes on still alters the hash.
        for (const auto* value : rawValuesOf (ids, std::size (ids)))
            h = (h ^ (std::uint64_t) std::llround ((double) (value != nullptr ? value->load() : 0.0f) * 1000.0)) * prime;
        return h;
    };
    static const char* const kHA[] { "fxLoop", "bassOn", "hzOn", "ncOn", "puOn", "quOn", "orOn", "cpOn", "ecOn", "ecBlock", "ecStereo",
                            "orVoice", "miOn", "miMode", "miSync", "miDiv", "miStereo", "sgOn", "sgFast", "sdOn", "sdAA", "wmOn",
                            "wmInterval", "wmHarmony", "wmMode", "wmTrig", "ncClassic", "fzOn", "fzBass", "fzStarve", "syOn",
                            "syCircuit", "pcap1On", "pcap2On", "pcap3On", "pcap4On" };
    const auto HA = fold (kHA);
    static const char* const kHB[] { "mgOn", "mgSync", "mgRegenNeg", "mgMode", "mgShape", "cpChorus", "orShimOn", "cpDeep", "ecScoop" };
    const auto HB = fold (kHB);
    static const char* const kHC[] { "auOn", "auVoice" };
    const auto HC = fold (kHC);

    auto& source = orderSource();
    std::uint64_t P = 0, Q = 0;
    const auto order = source.getPedalOrder();
    // Four bits per place hold units up to 15, and thirteen places fill 52 bits. An order starting
    // 11, 12 gives 11 + 12 * 16 = 203 in the lowest byte.
    for (size_t i = 0; i < 13; ++i)
        P |= (std::uint64_t) (order[i] & 15) << (4 * i);
    const auto post = source.getPostOrder();
    for (size_t i = 0; i < 4; ++i)
        Q |= (std::uint64_t) (post[i] & 3) << (2 * i);

    // Rounding goes through a signed integer, so a negative value wraps to unsigned in a defined
    // way.
    auto q = [] (double v) { return (std::uint64_t) (std::int64_t) std::llround (v); };
    // The moving values are cut into coarse steps, here sixtieths, so movement within one step
    // leaves the stamp alone. The meter below stops at 24 for the same reason: higher readings all
    // count as 48.
    const std::uint64_t a = q (cepheidLamp() * 60.0);
    const std::uint64_t b = q (juce::jmin (processor.neutron[0].meter.load (std::memory_order_relaxed), 24.0f) * 2.0);
    const std::uint64_t c = q (processor.crescent.position() * 20.0);
    const std::uint64_t d = q (processor.magnetar.position() * 40.0);
    const std::uint64_t e = q (row1Scroll);

    // XOR ignores order, so the differing shifts and factors keep equal values in two fields from
    // simply cancelling. The fields overlap, which makes this a fingerprint to compare, not
    // something to unpack.
    std::uint64_t stamp = (a << 52) ^ (HC * 131) ^ (c << 28) ^ (P * 7919) ^ (b << 34) ^ (Q * 1327) ^ (d << 40) ^ e ^ HA ^ (HB * 31);
    for (int n = 0; n < 4; ++n)
    {
        const std::uint64_t L = slotLoaded (n) ? 1 : 0, T = source.pedalCaptureLite (n) ? 1 : 0;
        std::uint64_t N = 0;
        // Swapping one capture for another leaves the loaded bit at 1, so the name has to carry
        // that change. "AB" folds to 65 * 101 + 66 = 6631.
        if (L != 0)
        {
            const auto name = processor.frontSlots[(size_t) (VornProcessor::firstPedalSlot + n)].getInfo().name;
            for (auto p = name.getCharPointer(); ! p.isEmpty();)
                N = N * 101 + (std::uint64_t) p.getAndAdvance();
        }
        stamp ^= (L << (44 + n)) ^ (T << (20 + n)) ^ N;
    }
    return (juce::int64) stamp;
}

void PreFxPage::refresh()
{
    auto& source = orderSource();
    std::array<int, 7> stock {};
    size_t j = 0;
    // Filters the thirteen board units down to the stock ones in their relative order; 11, 12, 0,
    // 1, ... 10 yields 0 to 6.
    for (int u : source.getPedalOrder())
        if (u >= 0 && u <= 6 && j < 7)
            stock[j++] = u;
    // An order without seven stock units keeps the previous layout. The grip tests let the first
    // layout happen even when the order equals the 0 to 6 that displayOrder starts with.
    if (j == 7 && (stock != displayOrder || grips.empty() || grips[0]->getWidth() == 0))
    {
        displayOrder = stock;
        layoutBoard();
    }
    const auto post = source.getPostOrder();
    if (post != shownPostOrder)
        shownPostOrder = post;
    clampRow1Scroll();
    for (int n = 0; n < 4; ++n)
    {
        const bool loaded = slotLoaded (n);
        for (auto* c : captureControls[(size_t) n])
            c->setVisible (loaded);
        const bool lite = loaded && processor.frontSlots[(size_t) (VornProcessor::firstPedalSlot + n)].getInfo().isA2;
        // Set after the loop above, so this stricter condition wins should the FULL and LITE zones
        // also be among captureControls.
        captureZones[(size_t) n][3]->setVisible (lite);
        captureZones[(size_t) n][4]->setVisible (lite);
    }
    bool anyFree = false;
    for (int n = 0; n < 4 && ! anyFree; ++n)
        if (! slotLoaded (n))
        {
            // Ends the search, so the add area covers the same slot that firstFreeSlot() returns.
            // With all four loaded it is hidden and its old bounds no longer matter.
            anyFree = true;
            const auto T = tile (n);
            addCaptureArea->setBounds (rectOf (T.getX(), T.getY(), T.getWidth(), T.getHeight()));
        }
    addCaptureArea->setVisible (anyFree);
    layoutRow1();
}

} // namespace vorn::ui
