/*
 * Keeps three arrays in step: each panel's slot from before a drag, its drop slot, and the cell
 * table built from the drop slots, from which the displayed order is read. During a drag
 * updateDropSlot follows the panel, then reorderAfterDrag runs once to shift the other panels and
 * rebuild the table. targetBounds turns drop slots into pixel rectangles.
 */
#include "ModuleSlots.h"

#include <cmath>

ModuleSlots::ModuleSlots()
{
    placeFromOrder ({ 0, 1, 2, 3, 4, 5 });
}

bool ModuleSlots::isPermutation (const Order& order) noexcept
{
    // One bit per id. Six entries, each in 0..5 and none repeated, must be all six ids.
    unsigned seen = 0;
    for (int id : order)
    {
        if (id < 0 || id >= numModules || (seen & (1u << id)) != 0)
            return false;
        seen |= 1u << id;
    }
    return true;
}

void ModuleSlots::slotsFromOrder (const Order& order) noexcept
{
    bool vinylBefore = false;
    for (int k = 0; k < numModules; ++k)
    {
        const int id = order[(std::size_t) k];
        // The vinyl panel fills two cells, so every panel after it lands one further:
        // {4,0,1,2,3,5} puts vinyl at 0 and the others at 2 to 6.
        setSlot (id, vinylBefore ? k + 1 : k);
        vinylBefore = vinylBefore || id == vinylId;
    }
}

bool ModuleSlots::placeFromOrder (const Order& order)
{
    if (! isPermutation (order))
        return false;

    slotsFromOrder (order);
    rebuildTable();
    return true;
}

bool ModuleSlots::followOrder (const Order& order)
{
    if (! isPermutation (order))
        return false;

    slotsFromOrder (order);
    return true;
}

void ModuleSlots::updateDropSlot (int id, int x)
{
    // x / 104 in single precision, rounded with halves away from zero.
    const double q = (double) ((float) x / (float) slotWidth);
    // Example: a panel in slot 2 with its left edge at x 340 gives 3.27, which rounds to 3 = c +
    // 1, so it stays at 2. At x 364 it gives 3.5, which rounds to 4.
    const double r = q < 0.0 ? std::ceil (q - 0.5) : std::floor (q + 0.5);
    const int t = r < 0.0 ? 0 : (r > (double) numSlots ? numSlots : (int) r);

    const int c = slot[(std::size_t) id];
    int drop = t;
    if (t == c + 1 || (id == vinylId && t == c + 2))
        drop = c;

    dropSlot[(std::size_t) id] = drop;
}

void ModuleSlots::reorderAfterDrag (int movedId)
{
    if (movedId >= 0 && movedId < numModules)
    {
        const int w = widthInSlots (movedId);
        const int c = slot[(std::size_t) movedId];   // read before the boundary correction below
        int i = dropSlot[(std::size_t) movedId];

        if (i != c)
        {
            // A boundary inside the vinyl panel counts as the one in front of it.
            if (movedId != vinylId && i == dropSlot[vinylId] + 1)
            {
                i -= 1;
                setSlot (movedId, i);
            }

            if (i < c)
            {
                int p = i;
                // Moving left: each panel from cell i up to the moved one's old cell shifts right
                // by its width. Moving tilt from slot 3 to 1 puts distortion at 2 and reverb at 3.
                for (int cell = i; cell < c && cell < numSlots;)
                {
                    // slotTable still holds the layout from before this drag; it is rebuilt only
                    // at the end.
                    const int other = slotTable[(std::size_t) cell];
                    if (other < 0 || other == movedId)
                        break;
                    setSlot (other, p + w);
                    p += widthInSlots (other);
                    cell += widthInSlots (other);
                }
            }
            else if (i > c)
            {
                // Moving right: the panel lands just before boundary i, and the panels between
                // shift left one cell at a time. Compressor dragged from 0 to boundary 3 goes to
                // slot 2, reverb to 1 and distortion to 0.
                setSlot (movedId, i - w);
                int p = i - 1 - w;
                for (int cell = i - 1; cell >= c + 1; --cell, --p)
                {
                    const int other = slotTable[(std::size_t) cell];
                    if (other < 0 || other == movedId)
                        continue;
                    setSlot (other, p);
                }
            }
        }

        slot[(std::size_t) movedId] = dropSlot[(std::size_t) movedId];
    }

    rebuildTable();
}

void ModuleSlots::rebuildTable()
{
    slotTable.fill (-1);

    const auto put = [this] (int cell, int id)
    {
        if (cell >= 0 && cell < numSlots)
            slotTable[(std::size_t) cell] = id;
    };

    // A later put wins a shared cell; drop slots outside 0..6 are left out.
    for (int id : { 0, 1, 2, 3 })
        put (dropSlot[(std::size_t) id], id);
    put (dropSlot[vinylId], vinylId);
    put (dropSlot[vinylId] + 1, vinylId);
    put (dropSlot[5], 5);

    int k = 0;
    for (int cell = 0; cell < numSlots && k < numModules; ++cell)
    {
        // Skipping vinyl's second cell gives it a single entry in the order.
        if (cell > 0 && slotTable[(std::size_t) cell] == vinylId && slotTable[(std::size_t) cell - 1] == vinylId)
            continue;
        displayedOrder[(std::size_t) k++] = slotTable[(std::size_t) cell];
    }
}

ModuleSlots::Bounds ModuleSlots::targetBounds (int id) const noexcept
{
    const int d = dropSlot[(std::size_t) id];

    if (id == vinylId)
        return { rowX + slotWidth * d, rowY, vinylWidth, panelHeight };

    // Panels right of vinyl get 2 px more. With vinyl at slot 4 (x 441, 210 wide), the sampler at
    // slot 6 starts at 651, exactly where vinyl ends.
    const int x = slotWidth * d + (d < dropSlot[vinylId] ? rowX : rowX + 2);
    return { x, rowY, panelWidth, panelHeight };
}
