// The slot model of the module row: which panel stands in which of the seven slots, where a dragged
// panel would drop, how the other panels make room, and the order the row shows. No components here:
// GrainfoldPluginWindow animates the panels to the positions this model gives.
//
// Module ids: 0 compressor, 1 distortion, 2 reverb, 3 tilt, 4 vinyl, 5 sampler. The vinyl panel is
// two slots (plus 2 px) wide; panels to its right start 2 px further right.
#pragma once

#include <array>
#include <cstddef>

class ModuleSlots
{
public:
    static constexpr int numModules = 6;
    static constexpr int numSlots = 7;
    static constexpr int vinylId = 4;

    static constexpr int slotWidth = 104;
    static constexpr int rowX = 25;
    static constexpr int rowY = 45;
    static constexpr int panelWidth = 104;
    static constexpr int vinylWidth = 210;
    static constexpr int panelHeight = 397;

    using Order = std::array<int, numModules>;
    using SlotTable = std::array<int, numSlots>;

    struct Bounds { int x, y, width, height; };

    ModuleSlots();

    static bool isPermutation (const Order&) noexcept;
    static int widthInSlots (int id) noexcept { return id == vinylId ? 2 : 1; }

    /** Puts every panel straight where the order says (no re-slotting, no commit). Refuses, and
        changes nothing, when the order is not a permutation of 0..5. */
    bool placeFromOrder (const Order& order);

    /** Sets the panels' slots from an order that differs from the displayed one; the caller then
        lays the row out. Refuses non-permutations like placeFromOrder. */
    bool followOrder (const Order& order);

    /** The slot boundary a panel whose left edge is at x (window coordinates) would drop at. The
        boundaries right behind the panel leave it where it is. */
    void updateDropSlot (int id, int x);

    /** Re-slots the other panels around the moved one (after updateDropSlot), then rebuilds the
        table. A negative id only rebuilds the table. */
    void reorderAfterDrag (int movedId);

    /** Rebuilds the slot table and the displayed order from the panels' drop slots. */
    void rebuildTable();

    /** Where a panel stands when it has reached its drop slot. */
    Bounds targetBounds (int id) const noexcept;

    int getSlot (int id) const noexcept      { return slot[(std::size_t) id]; }
    int getDropSlot (int id) const noexcept  { return dropSlot[(std::size_t) id]; }
    const SlotTable& getSlotTable() const noexcept { return slotTable; }
    const Order& getDisplayedOrder() const noexcept { return displayedOrder; }

private:
    void setSlot (int id, int s) noexcept { slot[(std::size_t) id] = dropSlot[(std::size_t) id] = s; }
    void slotsFromOrder (const Order& order) noexcept;

    Order slot {};
    Order dropSlot {};
    SlotTable slotTable {};
    Order displayedOrder {};
};
