// Copying, extruding and resampling sprite pixels for atlas pages.

#include "sprites/atlas/atlas_pixels.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// Rounds half up through floor(v + 0.5) and saturates to 0..255, so 254.6 gives 255 and -0.3 gives
// 0.
uint8_t Nearest(double v) {
    double r = std::floor(v + 0.5);
    return uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

}  // namespace

void AtlasPixels_Blit(uint8_t* dest, int32_t dest_width, int32_t dest_height, const uint8_t* source,
                      int32_t source_width, int32_t source_height, int32_t source_x, int32_t source_y, int32_t width,
                      int32_t height, int32_t dest_x, int32_t dest_y, int32_t extrude) {
    if (!dest || !source || width <= 0 || height <= 0) return;
    // Offsets run from -extrude to height + extrude - 1, and Clamp maps those outside the
    // rectangle onto its first or last row; with extrude 2 and height 3, i = -2 reads row 0 and i
    // = 4 reads row 2, which is how the edges repeat.
    for (int32_t i = -extrude; i < height + extrude; i++) {
        // The sums are widened to 64 bits so an offset near the int32 limits cannot overflow
        // before the bounds test.
        int64_t dy = int64_t(dest_y) + i;
        int64_t sy = int64_t(source_y) + Clamp(i, 0, height - 1);
        // A row outside either image is skipped whole, and the destination keeps whatever it held
        // there.
        if (dy < 0 || dy >= dest_height || sy < 0 || sy >= source_height) continue;
        for (int32_t j = -extrude; j < width + extrude; j++) {
            int64_t dx = int64_t(dest_x) + j;
            int64_t sx = int64_t(source_x) + Clamp(j, 0, width - 1);
            if (dx < 0 || dx >= dest_width || sx < 0 || sx >= source_width) continue;
            // Pixels are 4 bytes, row-major, so the offset is (row * image width + column) * 4.
            memcpy(dest + (size_t(dy) * size_t(dest_width) + size_t(dx)) * 4,
                   source + (size_t(sy) * size_t(source_width) + size_t(sx)) * 4, 4);
        }
    }
}

uint8_t* AtlasPixels_Downscale(const uint8_t* source, int32_t source_width, int32_t source_height, int32_t source_x,
                               int32_t source_y, int32_t width, int32_t height, int32_t out_width, int32_t out_height,
                               float scale) {
    if (!source || out_width <= 0 || out_height <= 0 || !(scale > 0)) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(malloc(size_t(out_width) * size_t(out_height) * 4));
    if (!out) return nullptr;
    // step is the count of source pixels per output pixel; scale 0.5 gives step 2, so output
    // column j covers source columns [2j, 2j + 2).
    const double step = 1.0 / double(scale);
    for (int32_t i = 0; i < out_height; i++) {
        const double y0 = i * step, y1 = (i + 1) * step;
        for (int32_t j = 0; j < out_width; j++) {
            const double x0 = j * step, x1 = (j + 1) * step;
            double colour[3] = {0, 0, 0}, alpha_sum = 0, weight_sum = 0;
            // Every source row overlapping [y0, y1) is visited, capped at the rectangle's height;
            // wy weights partial rows, so with step 1.5 and i = 1 row 1 counts 0.5 and row 2
            // counts 1.
            for (int32_t r = int32_t(std::floor(y0)); r < y1 && r < height; r++) {
                const int32_t row = source_y + r;
                if (r < 0 || row < 0 || row >= source_height) continue;
                const double wy = std::fmin(y1, r + 1.0) - std::fmax(y0, double(r));
                if (wy <= 0) continue;
                for (int32_t c = int32_t(std::floor(x0)); c < x1 && c < width; c++) {
                    const int32_t column = source_x + c;
                    if (c < 0 || column < 0 || column >= source_width) continue;
                    const double wx = std::fmin(x1, c + 1.0) - std::fmax(x0, double(c));
                    if (wx <= 0) continue;
                    const uint8_t* p = source + (size_t(row) * size_t(source_width) + size_t(column)) * 4;
                    // Colour is weighted by alpha as well as area, so fully transparent pixels add
                    // no colour to the average.
                    const double w = wx * wy, a = p[3] / 255.0;
                    for (int k = 0; k < 3; k++) colour[k] += p[k] * a * w;
                    alpha_sum += a * w;
                    weight_sum += w;
                }
            }
            uint8_t* o = out + (size_t(i) * size_t(out_width) + size_t(j)) * 4;
            // Dividing by alpha_sum undoes the alpha weighting; a box with no alpha at all comes
            // out black.
            for (int k = 0; k < 3; k++) o[k] = alpha_sum > 0 ? Nearest(colour[k] / alpha_sum) : 0;
            // Alpha is the area-weighted mean over the in-bounds pixels only, since clipped pixels
            // add nothing to weight_sum.
            o[3] = weight_sum > 0 ? Nearest(alpha_sum / weight_sum * 255.0) : 0;
        }
    }
    return out;
}

uint8_t* AtlasPixels_Resample(const uint8_t* secondary, int32_t secondary_width, int32_t secondary_height,
                              int32_t main_width, int32_t main_height, int32_t main_x, int32_t main_y, int32_t width,
                              int32_t height) {
    if (!secondary || secondary_width <= 0 || secondary_height <= 0 || main_width <= 0 || main_height <= 0 ||
        width <= 0 || height <= 0)
        return nullptr;
    uint8_t* out = static_cast<uint8_t*>(malloc(size_t(width) * size_t(height) * 4));
    if (!out) return nullptr;
    // fx and fy scale main coordinates into secondary ones; sy maps the centre of main row main_y
    // + r and subtracts 0.5 to index secondary pixels, so with secondary 2 and main 4 rows, row 1
    // gives 0.25, reading rows 0 and 1 with ty 0.25.
    const double fx = double(secondary_width) / main_width, fy = double(secondary_height) / main_height;
    for (int32_t r = 0; r < height; r++) {
        const double sy = fy * (main_y + r + 0.5) - 0.5;
        const double y_floor = std::floor(sy);
        const double ty = sy - y_floor;
        // Clamping repeats the border pixels for samples that fall outside the secondary texture;
        // a negative sy puts both y0 and y1 on row 0.
        const int32_t y0 = Clamp(int32_t(y_floor), 0, secondary_height - 1);
        const int32_t y1 = Clamp(int32_t(y_floor) + 1, 0, secondary_height - 1);
        for (int32_t c = 0; c < width; c++) {
            const double sx = fx * (main_x + c + 0.5) - 0.5;
            const double x_floor = std::floor(sx);
            const double tx = sx - x_floor;
            const int32_t x0 = Clamp(int32_t(x_floor), 0, secondary_width - 1);
            const int32_t x1 = Clamp(int32_t(x_floor) + 1, 0, secondary_width - 1);
            const uint8_t* p00 = secondary + (size_t(y0) * size_t(secondary_width) + size_t(x0)) * 4;
            const uint8_t* p01 = secondary + (size_t(y0) * size_t(secondary_width) + size_t(x1)) * 4;
            const uint8_t* p10 = secondary + (size_t(y1) * size_t(secondary_width) + size_t(x0)) * 4;
            const uint8_t* p11 = secondary + (size_t(y1) * size_t(secondary_width) + size_t(x1)) * 4;
            uint8_t* o = out + (size_t(r) * size_t(width) + size_t(c)) * 4;
            for (int k = 0; k < 4; k++) {
                // Interpolates along x on the two rows, then between them along y, for all four
                // channels alike.
                double top = p00[k] + (p01[k] - p00[k]) * tx;
                double bottom = p10[k] + (p11[k] - p10[k]) * tx;
                o[k] = Nearest(top + (bottom - top) * ty);
            }
        }
    }
    return out;
}
