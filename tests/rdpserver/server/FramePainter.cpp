/*
 * Draws a test picture whose content follows from its size and a frame number. resize() must come
 * first: it allocates the buffer and paints the still quadrants, after which paint() redraws just
 * the bottom band.
 */
#include "FramePainter.h"

#include <cstring>

namespace {

// Stores blue first, so red, 0xff0000, becomes the bytes 00 00 ff ff.
void store(uint8_t *p, uint32_t rgb)
{
    p[0] = uint8_t(rgb);
    p[1] = uint8_t(rgb >> 8);
    p[2] = uint8_t(rgb >> 16);
    p[3] = 0xff;
}

// Moves eight pixels per frame and wraps before the block would leave the picture. At width 1024
// the modulus is 992, so frame 124 is back at 0. The width must be greater than blockWidth.
int blockPosition(int width, uint32_t sequence)
{
    return int((uint64_t(sequence) * 8) % uint64_t(width - FramePainter::blockWidth));
}

} // namespace

// The quadrants split the full height, and the band then covers the foot of the lower two: at
// height 100 they start at row 50 and the band at row 84.
uint32_t FramePainter::pixel(int x, int y, int width, int height, uint32_t sequence)
{
    if (y >= height - bandHeight) {
        const int position = blockPosition(width, sequence);
        return x >= position && x < position + blockWidth ? 0xffff00 : 0x000000;
    }
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    if (!bottom)
        return right ? 0x00ff00 : 0xff0000;
    return right ? 0xffffff : 0x0000ff;
}

void FramePainter::resize(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    m_pixels.assign(size_t(width) * size_t(height) * 4, 0);
    // The quadrants never change, so they are painted once per size.
    for (int y = 0; y < height - bandHeight; ++y) {
        uint8_t *row = m_pixels.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x)
            store(row + size_t(x) * 4, pixel(x, y, width, height, 0));
    }
}

void FramePainter::paintBand(uint32_t sequence)
{
    const int position = blockPosition(m_width, sequence);
    for (int y = m_height - bandHeight; y < m_height; ++y) {
        uint8_t *row = m_pixels.data() + size_t(y) * size_t(m_width) * 4;
        std::memset(row, 0, size_t(m_width) * 4);
        for (int x = position; x < position + blockWidth; ++x)
            store(row + size_t(x) * 4, 0xffff00);
        // The memset also cleared the fourth byte of the black pixels, so it is set again across
        // the row.
        for (int x = 0; x < m_width; ++x)
            row[size_t(x) * 4 + 3] = 0xff;
    }
}

// Returns the internal buffer, which the next paint() or resize() overwrites.
const std::vector<uint8_t> &FramePainter::paint(uint32_t sequence)
{
    paintBand(sequence);
    return m_pixels;
}
