#include "engine/rig/PedalOrder.h"
#include "engine/rig/StateSync.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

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
