// The module row's slot model: the drop rule, the re-slotting of the other panels and the order the
// row shows, without any component.
#include "editor/ModuleSlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace
{
using Order = ModuleSlots::Order;

// Ids in default row order; vinyl is the panel that takes two cells.
enum { comp, dist, reverb, tilt, vinyl, sampler };

std::string toString (const Order& order)
{
    std::ostringstream s;
    for (int id : order)
        s << id << ' ';
    return s.str();
}

// A second overload because the slot table has its own type, separate from Order.
std::string toString (const ModuleSlots::SlotTable& table)
{
    std::ostringstream s;
    for (int id : table)
        s << id << ' ';
    return s.str();
}

// A drop as the mouse makes it: the panel's left edge ends at x, then the row re-slots.
void drop (ModuleSlots& row, int id, int x)
{
    // The drop slot must be set before reorderAfterDrag, which re-slots the other panels around
    // it.
    row.updateDropSlot (id, x);
    row.reorderAfterDrag (id);
}

// Drop boundaries in the same x units the drop rule uses; the rounding cases below take slotWidth
// as 104, since 154 is written as 1.48 slots.
int slotX (int slot) { return ModuleSlots::slotWidth * slot; }

// Every panel once, the vinyl panel in two adjacent cells, the displayed order read off the table,
// and the panels' target bounds side by side without overlap.
::testing::AssertionResult rowIsConsistent (const ModuleSlots& row)
{
    const auto& table = row.getSlotTable();
    // Each id must fill exactly widthInSlots cells, so the default table "0 1 2 3 4 4 5" has seven
    // cells with the vinyl twice.
    int counts[ModuleSlots::numModules] = {};
    for (int id : table)
    {
        // Out-of-range ids are rejected before they are used to index counts.
        if (id < 0 || id >= ModuleSlots::numModules)
            return ::testing::AssertionFailure() << "bad cell in table " << toString (table);
        ++counts[id];
    }
    for (int id = 0; id < ModuleSlots::numModules; ++id)
        if (counts[id] != ModuleSlots::widthInSlots (id))
            return ::testing::AssertionFailure() << "panel " << id << " in table " << toString (table);

    // The vinyl's drop slot must be the first of its two cells, and v + 1 must still lie inside
    // the table.
    const int v = row.getDropSlot (vinyl);
    if (v < 0 || v + 1 >= ModuleSlots::numSlots || table[(size_t) v] != vinyl || table[(size_t) v + 1] != vinyl)
        return ::testing::AssertionFailure() << "vinyl cells in table " << toString (table);

    if (! ModuleSlots::isPermutation (row.getDisplayedOrder()))
        return ::testing::AssertionFailure() << "displayed " << toString (row.getDisplayedOrder());

    // Walking the displayed order from rowX, each panel must start where the previous one ends:
    // 25, 129, 233, 337, 441, then 441 + 210 = 651.
    int nextX = ModuleSlots::rowX;
    for (int id : row.getDisplayedOrder())
    {
        const auto b = row.targetBounds (id);
        if (b.x != nextX)
            return ::testing::AssertionFailure() << "panel " << id << " at x " << b.x << ", expected " << nextX
                                                 << " (table " << toString (table) << ")";
        nextX += b.width;
    }
    return ::testing::AssertionSuccess();
}

// next_permutation steps through the orders lexicographically from 0 1 2 3 4 5, so n from 0 to 719
// yields each of the 720 orders once.
Order nthPermutation (int n)
{
    Order order { 0, 1, 2, 3, 4, 5 };
    for (int i = 0; i < n; ++i)
        std::next_permutation (order.begin(), order.end());
    return order;
}
} // namespace

TEST (ModuleSlots, DefaultRowStandsAtItsBaseGeometry)
{
    ModuleSlots row;
    EXPECT_EQ (toString (row.getSlotTable()), "0 1 2 3 4 4 5 ");
    EXPECT_EQ (toString (row.getDisplayedOrder()), "0 1 2 3 4 5 ");

    // Panels up to the vinyl sit at 25 + 104 × slot; the vinyl is 210 wide, two more than two
    // slots, so the sampler is at 651 rather than 649.
    const int expectedX[] = { 25, 129, 233, 337, 441, 651 };
    for (int id = 0; id < 6; ++id)
    {
        const auto b = row.targetBounds (id);
        EXPECT_EQ (b.x, expectedX[id]) << "panel " << id;
        EXPECT_EQ (b.y, 45);
        EXPECT_EQ (b.height, 397);
        EXPECT_EQ (b.width, id == vinyl ? 210 : 104);
    }
}

TEST (ModuleSlots, DropExamples)
{
    struct Case
    {
        const char* what;
        int moved;
        int x;
        Order expected;
    };

    // Dist starts at slot 1, so 154 is 1.48 slots and rounds back to slot 1, 52 is exactly half
    // and rounds up to 1, and 51 rounds down to 0 and goes before the compressor.
    const Case cases[] = {
        { "compressor at slot 3", comp, slotX (3), { 1, 2, 0, 3, 4, 5 } },
        { "sampler at slot 0", sampler, slotX (0), { 5, 0, 1, 2, 3, 4 } },
        { "tilt at slot 5, inside the vinyl", tilt, slotX (5), { 0, 1, 2, 3, 4, 5 } },
        { "tilt at slot 6, behind the vinyl", tilt, slotX (6), { 0, 1, 2, 4, 3, 5 } },
        { "vinyl at slot 1", vinyl, slotX (1), { 0, 4, 1, 2, 3, 5 } },
        { "vinyl at slot 7", vinyl, slotX (7), { 0, 1, 2, 3, 5, 4 } },
        { "reverb past the left edge", reverb, -300, { 2, 0, 1, 3, 4, 5 } },
        { "compressor past the right edge", comp, 5000, { 1, 2, 3, 4, 5, 0 } },
        { "compressor one slot right", comp, slotX (1), { 0, 1, 2, 3, 4, 5 } },
        { "vinyl one slot right", vinyl, slotX (5), { 0, 1, 2, 3, 4, 5 } },
        { "vinyl two slots right", vinyl, slotX (6), { 0, 1, 2, 3, 4, 5 } },
        { "sampler onto itself", sampler, slotX (6) + 27, { 0, 1, 2, 3, 4, 5 } },
        { "rounding: 1.48 slots stays", dist, 104 + 50, { 0, 1, 2, 3, 4, 5 } },
        { "rounding: half a slot rounds up", dist, 52, { 0, 1, 2, 3, 4, 5 } },
        { "rounding: just below half a slot", dist, 51, { 1, 0, 2, 3, 4, 5 } },
    };

    for (const auto& c : cases)
    {
        ModuleSlots row;
        // Each case starts from a fresh default row, so no drop depends on the one before.
        drop (row, c.moved, c.x);
        EXPECT_EQ (toString (row.getDisplayedOrder()), toString (c.expected)) << c.what;
        EXPECT_TRUE (rowIsConsistent (row)) << c.what;
    }
}

TEST (ModuleSlots, PanelPositionsAfterADrop)
{
    ModuleSlots sampler0;
    // Moving the sampler to the front pushes every panel one cell right, so the vinyl takes cells
    // 5 and 6 and sits at 25 + 520 = 545.
    drop (sampler0, sampler, 0);
    EXPECT_EQ (sampler0.getDropSlot (vinyl), 5);
    EXPECT_EQ (toString (sampler0.getSlotTable()), "5 0 1 2 3 4 4 ");
    EXPECT_EQ (sampler0.targetBounds (vinyl).x, 25 + 104 * 5);

    ModuleSlots vinyl1;
    drop (vinyl1, vinyl, slotX (1));
    EXPECT_EQ (vinyl1.targetBounds (dist).x, 339);
    EXPECT_EQ (vinyl1.targetBounds (vinyl).x, 129);
    EXPECT_EQ (vinyl1.targetBounds (comp).x, 25);
}

TEST (ModuleSlots, DragThroughTheRowEndsWhereAJumpEnds)
{
    // A drag passes every boundary on its way; the row re-slots at each move.
    ModuleSlots dragged;
    // Steps of 13 px from the sampler's own x down to -40 cross every boundary on the way, with a
    // re-slot at each step.
    for (int x = 651; x >= -40; x -= 13)
        drop (dragged, sampler, x);

    ModuleSlots jumped;
    drop (jumped, sampler, -40);

    EXPECT_EQ (toString (dragged.getDisplayedOrder()), toString (jumped.getDisplayedOrder()));
    EXPECT_EQ (toString (dragged.getDisplayedOrder()), "5 0 1 2 3 4 ");
}

TEST (ModuleSlots, OrdersThatAreNoPermutationChangeNothing)
{
    const Order bad[] = {
        { 4, 4, 0, 1, 2, 3 },
        { 0, 1, 2, 3, 4, 7 },
        { -1, 1, 2, 3, 4, 5 },
        { 4, 0, 0, 0, 0, 4 },
    };

    for (const auto& order : bad)
    {
        ModuleSlots row;
        // The row is first moved away from its default, so an unchanged order shows the bad order
        // was refused and not just matched to the default.
        drop (row, sampler, 0);
        const auto before = row.getDisplayedOrder();

        EXPECT_FALSE (row.placeFromOrder (order)) << toString (order);
        EXPECT_FALSE (row.followOrder (order)) << toString (order);
        // The table is rebuilt after the refused calls, so any partial change they left in the
        // panel slots would show in the displayed order.
        row.rebuildTable();
        EXPECT_EQ (toString (row.getDisplayedOrder()), toString (before)) << toString (order);
        EXPECT_TRUE (rowIsConsistent (row));
    }
}

TEST (ModuleSlots, FollowingAnOrderPlacesEveryPanel)
{
    ModuleSlots row;
    ASSERT_TRUE (row.followOrder ({ 4, 5, 3, 2, 1, 0 }));
    // The table is read only after rebuildTable; followOrder alone is not relied on to refresh it.
    row.rebuildTable();
    EXPECT_EQ (toString (row.getSlotTable()), "4 4 5 3 2 1 0 ");
    EXPECT_EQ (toString (row.getDisplayedOrder()), "4 5 3 2 1 0 ");
    // With the vinyl first, the sampler starts at 25 + 210 = 235, written here as 27 + 104 × 2.
    EXPECT_EQ (row.targetBounds (sampler).x, 27 + 104 * 2);
}

// Every one of the 720 orders, every panel, every drop boundary (and beyond both ends), both as a
// single jump and as a drag that sweeps across the row: the row always holds each panel once.
TEST (ModuleSlots, EveryDropOnEveryOrderKeepsAPermutation)
{
    for (int n = 0; n < 720; ++n)
    {
        const auto order = nthPermutation (n);

        for (int moved = 0; moved < ModuleSlots::numModules; ++moved)
        {
            // Boundaries -1 and 8 give x of -104 and 832, one step past each end of the seven-cell
            // row.
            for (int boundary = -1; boundary <= 8; ++boundary)
            {
                ModuleSlots row;
                ASSERT_TRUE (row.placeFromOrder (order));
                ASSERT_TRUE (rowIsConsistent (row)) << toString (order);

                drop (row, moved, slotX (boundary));
                ASSERT_TRUE (rowIsConsistent (row))
                    << "order " << toString (order) << "panel " << moved << " to " << boundary;

                // Placing the result again reproduces the same row.
                ModuleSlots again;
                // Placing the resulting order on a fresh row must give the same table, so the
                // table depends on the order alone.
                ASSERT_TRUE (again.placeFromOrder (row.getDisplayedOrder()));
                ASSERT_EQ (toString (again.getSlotTable()), toString (row.getSlotTable()));
            }

            ModuleSlots swept;
            ASSERT_TRUE (swept.placeFromOrder (order));
            // The sweep starts at the panel's own x, runs right to 900 in 21 px steps, then left
            // to -60 in 17 px steps, and checks consistency at every leftward step.
            const int start = swept.targetBounds (moved).x;
            for (int x = start; x <= 900; x += 21)
                drop (swept, moved, x);
            for (int x = 900; x >= -60; x -= 17)
            {
                drop (swept, moved, x);
                ASSERT_TRUE (rowIsConsistent (swept)) << "order " << toString (order) << "panel " << moved
                                                      << " swept to " << x;
            }
            // The sweep ends at -60, left of the row, so the moved panel must end up first.
            ASSERT_EQ (swept.getDisplayedOrder()[0], moved) << toString (order);
        }
    }
}
