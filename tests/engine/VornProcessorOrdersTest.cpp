#include "engine/rig/PedalOrder.h"
#include "engine/rig/PostCabOrder.h"
#include "engine/rig/StateSync.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vorn_processor_orders_test
{
using vorn::VornProcessor;

namespace
{
/** Counts the pedal-order words the sync publishes: a word exchanged means a sync ran. */
struct SyncWatch
{
    explicit SyncWatch (VornProcessor& proc) : p (proc) { p.pedalOrderCode = 0; }
    bool synced() const { return p.pedalOrderCode.load() != 0; }
    VornProcessor& p;
};
} // namespace

TEST (VornProcessorOrders, SetPedalOrderStoresTheNormalFormOnceAndSyncs)
{
    auto& p = sharedProcessor();
    auto& state = p.apvts.state;
    state.removeProperty ("pedalOrder", nullptr);
    state.removeProperty ("rigEdited", nullptr);

    // The factory order against an absent property is a change: the property reads as "".
    const std::array<int, 13> factory { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    {
        SyncWatch watch (p);
        p.setPedalOrder (factory);
        EXPECT_EQ (state["pedalOrder"].toString(), "rs,fz,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3");
        EXPECT_TRUE ((bool) state["rigEdited"]);
        EXPECT_TRUE (watch.synced());
    }
    {
        state.setProperty ("rigEdited", false, nullptr);
        SyncWatch watch (p);
        p.setPedalOrder (factory);
        EXPECT_FALSE ((bool) state["rigEdited"]) << "the same order again is no edit";
        EXPECT_FALSE (watch.synced());
    }

    // Out-of-range entries vanish and the missing units fall into place.
    p.setPedalOrder ({ 99, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
    EXPECT_EQ (state["pedalOrder"].toString(), "nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3,rs,fz,hz");
    EXPECT_EQ (p.getPedalOrder(), (std::array<int, 13> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0 }));
    EXPECT_EQ (p.pedalOrderCode.load(), vorn::StateSync::packPedalOrder (p.getPedalOrder()));

    state.setProperty ("postOrder", "sd, mg", nullptr);
    EXPECT_EQ (p.getPostOrder(), (std::array<int, 4> { 3, 0, 1, 2 }));
}

TEST (VornProcessorOrders, EveryWayTheStoredOrdersChangeIsReadAtOnce)
{
    // Both orders are parsed again only after a change: each road a change can take must show in
    // the very next read, asked for over and over in between as the pages' ticks do.
    auto& p = sharedProcessor();
    auto& state = p.apvts.state;
    const std::array<int, 13> moved { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0 };
    const std::array<int, 4> post { 3, 0, 1, 2 };
    struct Case
    {
        const char* name;
        std::function<void()> change;
        std::array<int, 13> pedals;
        std::array<int, 4> postOrder;
    };
    const auto factoryPedals = vorn::pedalorder::parse ({});
    const auto factoryPost = vorn::postcaborder::parse ({});
    auto stored = p.apvts.copyState();
    stored.setProperty ("pedalOrder", vorn::pedalorder::toString (moved), nullptr);
    stored.setProperty ("postOrder", vorn::postcaborder::toString (post), nullptr);
    const Case cases[] = {
        { "the board's own call", [&] { p.setPedalOrder (moved); }, moved, factoryPost },
        { "a property written", [&] { state.setProperty ("postOrder", vorn::postcaborder::toString (post), nullptr); }, moved, post },
        { "a property removed", [&] { state.removeProperty ("pedalOrder", nullptr); }, factoryPedals, post },
        { "both removed", [&] { state.removeProperty ("postOrder", nullptr); }, factoryPedals, factoryPost },
        { "a replaced state", [&] { p.apvts.replaceState (stored.createCopy()); }, moved, post },
        { "a state replaced by assignment", [&] { p.apvts.state = p.apvts.state.createCopy(); p.apvts.state.removeProperty ("pedalOrder", nullptr); }, factoryPedals, post },
    };
    for (const auto& c : cases)
    {
        (void) p.getPedalOrder();
        (void) p.getPostOrder();
        c.change();
        EXPECT_EQ (p.getPedalOrder(), c.pedals) << c.name;
        EXPECT_EQ (p.getPostOrder(), c.postOrder) << c.name;
    }
}

TEST (VornProcessorOrders, AnAmpCaptureMovesItsPedalToTheFrontOnlyFromTheTrailingGroup)
{
    auto& p = sharedProcessor();
    auto& state = p.apvts.state;
    state.removeProperty ("pedalOrder", nullptr);

    p.placeAmpCaptureFirst (1);
    EXPECT_EQ (state["pedalOrder"].toString(), "rs,fz,pc1,hz,nc,pu,qu,ec,or,cp,pc0,pc2,pc3");

    state.setProperty ("rigEdited", false, nullptr);
    p.placeAmpCaptureFirst (1); // hz follows it now: the player's place stays
    EXPECT_EQ (state["pedalOrder"].toString(), "rs,fz,pc1,hz,nc,pu,qu,ec,or,cp,pc0,pc2,pc3");
    EXPECT_FALSE ((bool) state["rigEdited"]);

    p.placeAmpCaptureFirst (3); // only capture pedals behind it: to the front as well
    EXPECT_EQ (state["pedalOrder"].toString(), "rs,fz,pc3,pc1,hz,nc,pu,qu,ec,or,cp,pc0,pc2");

    for (int n : { -1, 4 })
    {
        p.placeAmpCaptureFirst (n);
        EXPECT_EQ (state["pedalOrder"].toString(), "rs,fz,pc3,pc1,hz,nc,pu,qu,ec,or,cp,pc0,pc2") << n;
    }
}
} // namespace vorn_processor_orders_test
