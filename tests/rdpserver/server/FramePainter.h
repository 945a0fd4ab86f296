#pragma once

#include <cstdint>
#include <vector>

// The desktop pattern: four coloured quadrants and a yellow block moving along a bottom band.
class FramePainter
{
public:
    static constexpr int bandHeight = 16;
    static constexpr int blockWidth = 32;

    void resize(int width, int height);
    // Paints frame number `sequence` as 32-bit BGRX rows, top row first.
    const std::vector<uint8_t> &paint(uint32_t sequence);

    int width() const { return m_width; }
    int height() const { return m_height; }
    static uint32_t pixel(int x, int y, int width, int height, uint32_t sequence);

private:
    void paintBand(uint32_t sequence);

    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pixels;
};
