#pragma once

// Where the editor background's random line pattern can reach: one segment per 10 × 10
// cell, either the cell's top edge or its top-left to bottom-right diagonal, drawn anew
// for every editor. A pixel clear of both choices in every nearby cell shows the same
// colour in any two editors.
#include <algorithm>
#include <cmath>

namespace backgroundPattern
{
// Distance from the unit pixel square at (px, py) to the segment (ax, ay)-(bx, by).
inline float distanceToSegment(int px, int py, float ax, float ay, float bx, float by)
{
    const auto left = static_cast<float>(px), top = static_cast<float>(py);
    auto nearest = 1.0e9f;
    for (int i = 0; i <= 100; ++i)
    {
        const auto t = static_cast<float>(i) / 100.0f;
        const auto x = ax + (bx - ax) * t, y = ay + (by - ay) * t;
        const auto dx = std::max({ left - x, 0.0f, x - (left + 1.0f) });
        const auto dy = std::max({ top - y, 0.0f, y - (top + 1.0f) });
        nearest = std::min(nearest, std::hypot(dx, dy));
    }
    return nearest;
}

// True when no segment the pattern may draw can touch the pixel.
inline bool clearOfPattern(int px, int py)
{
    const auto cellX = (px / 10) * 10;
    const auto cellY = (py / 10) * 10;
    for (int x = cellX - 10; x <= cellX + 10; x += 10)
        for (int y = cellY - 10; y <= cellY + 10; y += 10)
        {
            const auto left = static_cast<float>(x), top = static_cast<float>(y);
            if (distanceToSegment(px, py, left, top, left + 10.0f, top) < 0.9f ||
                distanceToSegment(px, py, left, top, left + 10.0f, top + 10.0f) < 0.9f)
                return false;
        }
    return true;
}
} // namespace backgroundPattern
