// Shared helpers of the table art generator: pictures, blending, writing,
// and deterministic noise and trigonometry.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/table_art/table_art.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

ArtResim TableArt_Yeni(int en, int boy) {
    ArtResim r;
    r.en = en;
    r.boy = boy;
    r.piksel.assign((size_t)en * boy * 4, 0);
    return r;
}

// Clamps to 0..1, then rounds to the nearest byte: 0.5 becomes 0.5*255+0.5 = 128.0, so byte 128.
static uint8_t bayt(float v) {
    v = TableArt_Kirp(v, 0.0f, 1.0f);
    return (uint8_t)(v * 255.0f + 0.5f);
}

void TableArt_Koy(ArtResim* resim, int x, int y, ArtRenk renk) {
    if (x < 0 || y < 0 || x >= resim->en || y >= resim->boy) return;
    // Pixels are stored row by row: pixel (x, y) starts at byte (y*en + x)*4. In a picture 10
    // wide, (3, 2) starts at byte 92.
    uint8_t* p = &resim->piksel[((size_t)y * resim->en + x) * 4];
    p[0] = bayt(renk.r);
    p[1] = bayt(renk.g);
    p[2] = bayt(renk.b);
    p[3] = bayt(renk.a);
}

ArtRenk TableArt_Al(const ArtResim* resim, int x, int y) {
    if (x < 0 || y < 0 || x >= resim->en || y >= resim->boy) return {0, 0, 0, 0};
    const uint8_t* p = &resim->piksel[((size_t)y * resim->en + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void TableArt_Karistir(ArtResim* resim, int x, int y, ArtRenk renk, float kapsama) {
    float a = TableArt_Kirp(renk.a * kapsama, 0.0f, 1.0f);
    // Zero or negative coverage leaves the pixel untouched.
    if (a <= 0.0f) return;
    ArtRenk alt = TableArt_Al(resim, x, y);
    float oa = a + alt.a * (1.0f - a);
    if (oa <= 0.0f) return;
    ArtRenk s;
    s.r = (renk.r * a + alt.r * alt.a * (1.0f - a)) / oa;
    s.g = (renk.g * a + alt.g * alt.a * (1.0f - a)) / oa;
    s.b = (renk.b * a + alt.b * alt.a * (1.0f - a)) / oa;
    s.a = oa;
    TableArt_Koy(resim, x, y, s);
}

void TableArt_Yapistir(ArtResim* hedef, const ArtResim* kaynak, int x, int y) {
    for (int j = 0; j < kaynak->boy; ++j)
        for (int i = 0; i < kaynak->en; ++i) {
            // Fully transparent source pixels are skipped. Destination pixels outside the picture
            // are dropped by TableArt_Koy, so a paste that hangs over the edge is clipped.
            ArtRenk r = TableArt_Al(kaynak, i, j);
            if (r.a > 0.0f) TableArt_Karistir(hedef, x + i, y + j, r, 1.0f);
        }
}

// Makes every folder of the path's directory part; 1 when they exist.
static int klasorleri_yap(const std::string& dosya) {
    // Starts at 1 so that a leading '/' does not make an empty path. Each '/' marks a prefix
    // folder, and these are made from the outermost in. A folder that already exists (EEXIST)
    // counts as made. The last component, the file name, is never made because no '/' follows it.
    for (size_t i = 1; i < dosya.size(); ++i) {
        if (dosya[i] != '/') continue;
        std::string k = dosya.substr(0, i);
        if (mkdir(k.c_str(), 0755) != 0 && errno != EEXIST) {
            fprintf(stderr, "table_art: %s: %s\n", k.c_str(), strerror(errno));
            return 0;
        }
    }
    return 1;
}

int TableArt_PngYaz(const char* kok, const char* yol, const ArtResim* resim) {
    std::string dosya = std::string(kok) + "/" + yol;
    if (!klasorleri_yap(dosya)) return 0;
    // Rows are packed tightly, so the stride is en*4 bytes.
    if (!stbi_write_png(dosya.c_str(), resim->en, resim->boy, 4, resim->piksel.data(), resim->en * 4)) {
        fprintf(stderr, "table_art: %s yazilamadi\n", dosya.c_str());
        return 0;
    }
    return 1;
}

int TableArt_JpgYaz(const char* kok, const char* yol, const ArtResim* resim, int kalite) {
    std::string dosya = std::string(kok) + "/" + yol;
    if (!klasorleri_yap(dosya)) return 0;
    // `kalite` goes to stb as the JPEG quality. The alpha bytes are not stored, since JPEG has no
    // alpha channel.
    if (!stbi_write_jpg(dosya.c_str(), resim->en, resim->boy, 4, resim->piksel.data(), kalite)) {
        fprintf(stderr, "table_art: %s yazilamadi\n", dosya.c_str());
        return 0;
    }
    return 1;
}

// Mixes the three inputs with multiplication and xor, then runs xor-shift and multiply rounds so
// that neighbouring inputs give unrelated outputs. Unsigned arithmetic wraps modulo 2^32, so every
// build gives the same result.
uint32_t TableArt_Hash(uint32_t x, uint32_t y, uint32_t tohum) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ tohum * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

float TableArt_Rastgele(uint32_t x, uint32_t y, uint32_t tohum) {
    // Keeps the top 24 bits, which a float holds exactly, and divides by 2^24. Results lie in [0,
    // 1) and never reach 1.
    return (float)(TableArt_Hash(x, y, tohum) >> 8) / 16777216.0f;
}

// Modulo that never goes negative: kalan(-1, 4) gives 3, where % would give -1. A period of zero
// or less turns wrapping off and returns `a` unchanged.
static int kalan(int a, int m) {
    if (m <= 0) return a;
    int r = a % m;
    return r < 0 ? r + m : r;
}

// Bilinear value noise on the integer lattice. Lattice coordinates wrap by the periods, so the
// field tiles. With x = 3.5 and period 4: ix = 3 and x1 = kalan(4, 4) = 0, so this cell blends
// lattice columns 3 and 0, exactly as at x = -0.5.
float TableArt_Gurultu(float x, float y, int donem_x, int donem_y, uint32_t tohum) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = (int)fx, iy = (int)fy;
    float tx = x - fx, ty = y - fy;
    // The fade t*t*(3-2t) has zero slope at 0 and 1, so cell edges show no creases. 0.5 stays 0.5,
    // and 0.25 becomes 0.15625.
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    int x0 = kalan(ix, donem_x), x1 = kalan(ix + 1, donem_x);
    int y0 = kalan(iy, donem_y), y1 = kalan(iy + 1, donem_y);
    float a = TableArt_Rastgele(x0, y0, tohum), b = TableArt_Rastgele(x1, y0, tohum);
    float c = TableArt_Rastgele(x0, y1, tohum), d = TableArt_Rastgele(x1, y1, tohum);
    float u = a + (b - a) * tx, v = c + (d - c) * tx;
    return u + (v - u) * ty;
}

float TableArt_Sin(float x) {
    // Reduce to [-pi, pi], then fold to [-pi/2, pi/2] and use a Taylor
    // polynomial; the error is far below one byte of colour.
    const float pi = 3.14159265358979f;
    // k is the nearest whole number of turns, which puts t in [-pi, pi]. x = 7 gives k =
    // floor(1.114 + 0.5) = 1 and t ≈ 0.717.
    float k = std::floor(x / (2.0f * pi) + 0.5f);
    float t = x - k * 2.0f * pi;
    // Uses sin(pi - t) = sin(t) to fold [pi/2, pi] onto [0, pi/2], where the polynomial is
    // accurate. The next line mirrors this for negative t.
    if (t > pi * 0.5f) t = pi - t;
    if (t < -pi * 0.5f) t = -pi - t;
    float t2 = t * t;
    // Horner form of t - t^3/3! + t^5/5! - t^7/7! + t^9/9!. The divisors 6, 20, 42 and 72 are 2*3,
    // 4*5, 6*7 and 8*9.
    return t * (1.0f - t2 / 6.0f * (1.0f - t2 / 20.0f * (1.0f - t2 / 42.0f * (1.0f - t2 / 72.0f))));
}

float TableArt_Cos(float x) {
    return TableArt_Sin(x + 1.57079632679490f);
}

float TableArt_Kirp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

float TableArt_Yumusak(float e0, float e1, float v) {
    // With e0 = 0 and e1 = 2, v = 1 gives t = 0.5 and returns 0.5. If e0 > e1 the curve falls
    // instead of rising.
    float t = TableArt_Kirp((v - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

ArtRenk TableArt_Karisim(ArtRenk a, ArtRenk b, float t) {
    // Interpolates all four channels, alpha included. t is not clamped, so values outside 0..1
    // extrapolate.
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

ArtRenk TableArt_Hex(uint32_t rgb) {
    // 0x804020 gives r = 128/255, g = 64/255 and b = 32/255.
    return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, 1.0f};
}
