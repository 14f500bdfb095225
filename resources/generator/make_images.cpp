// make_images: draws Nimbrel's side picture and application icon and writes
// them byte-exact, with no library beyond the C++ standard library.
//
//   make_images <resources-dir>
//
// writes <dir>/images/side.bmp, <dir>/images/nimbrel.ico,
//        <dir>/icons/16x16/nimbrel.png and <dir>/icons/32x32/nimbrel.png.
//
// Output is deterministic: all randomness comes from a fixed-seed generator,
// and every floating-point value is quantised before it reaches a file.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------- byte output

void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFFu);
    put16(b, v >> 16);
}
void put32be(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

bool writeFile(const std::filesystem::path& path, const Bytes& data) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) {
        std::cerr << "make_images: cannot write " << path.string() << '\n';
        return false;
    }
    return true;
}

struct Rgb {
    std::uint8_t r, g, b;
};

// -------------------------------------------------------------- randomness

// splitmix64: tiny, well-mixed and identical on every platform.
struct Rng {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
};

// Smooth 1-D value noise in [0, 1] over a periodic table of random knots.
class Noise1 {
public:
    Noise1(Rng& rng, int knots) : values_(static_cast<std::size_t>(knots)) {
        for (double& v : values_) v = rng.unit();
    }
    double at(double x) const {
        const double fl = std::floor(x);
        const double f = x - fl;
        const auto n = static_cast<long>(values_.size());
        long i = static_cast<long>(fl) % n;
        if (i < 0) i += n;
        const double a = values_[static_cast<std::size_t>(i)];
        const double b = values_[static_cast<std::size_t>((i + 1) % n)];
        const double s = f * f * (3.0 - 2.0 * f);  // smoothstep: no visible kinks
        return a + (b - a) * s;
    }

private:
    std::vector<double> values_;
};

// -------------------------------------------------------------- side picture

constexpr int kSideW = 124;
constexpr int kSideH = 275;
constexpr int kHues = 32;    // palette = kHues hue steps x kLevels brightness steps
constexpr int kLevels = 8;
static_assert(kHues * kLevels == 256);

// Hue (degrees, may exceed 360) along the picture from top (0) to bottom (1):
// green, blue, violet, magenta, red, orange.
double hueAt(double t) {
    static constexpr std::array<std::array<double, 2>, 6> keys{{
        {0.00, 150.0}, {0.22, 215.0}, {0.45, 272.0}, {0.62, 308.0}, {0.82, 352.0}, {1.00, 392.0}}};
    t = std::clamp(t, 0.0, 1.0);
    for (std::size_t k = 1; k < keys.size(); ++k) {
        if (t <= keys[k][0]) {
            const double f = (t - keys[k - 1][0]) / (keys[k][0] - keys[k - 1][0]);
            return keys[k - 1][1] + f * (keys[k][1] - keys[k - 1][1]);
        }
    }
    return keys.back()[1];
}

Rgb hsv(double hDeg, double s, double v) {
    double h = std::fmod(hDeg, 360.0) / 60.0;
    const int sector = static_cast<int>(h);
    const double f = h - sector;
    const double p = v * (1 - s), q = v * (1 - s * f), u = v * (1 - s * (1 - f));
    double r = v, g = u, b = p;
    switch (sector) {
        case 0: r = v; g = u; b = p; break;
        case 1: r = q; g = v; b = p; break;
        case 2: r = p; g = v; b = u; break;
        case 3: r = p; g = q; b = v; break;
        case 4: r = u; g = p; b = v; break;
        default: r = v; g = p; b = q; break;
    }
    auto c = [](double x) { return static_cast<std::uint8_t>(std::lround(std::clamp(x, 0.0, 1.0) * 255.0)); };
    return {c(r), c(g), c(b)};
}

std::array<Rgb, 256> sidePalette() {
    std::array<Rgb, 256> pal{};
    for (int h = 0; h < kHues; ++h) {
        const double hue = hueAt((h + 0.5) / kHues);
        for (int l = 0; l < kLevels; ++l) {
            const double lv = static_cast<double>(l) / (kLevels - 1);
            const double value = 0.22 + 0.78 * lv;
            const double sat = 0.92 - 0.42 * lv * lv;  // brightest streaks bleach a little
            pal[static_cast<std::size_t>(h * kLevels + l)] = hsv(hue, sat, value);
        }
    }
    return pal;
}

// 4x4 ordered-dither thresholds in (0, 1).
double bayer(int x, int y) {
    static constexpr int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (m[y & 3][x & 3] + 0.5) / 16.0;
}

// Palette indices, row 0 = top.
std::vector<std::uint8_t> sidePixels() {
    Rng rng{0x4E494D4252454C31ull};
    const Noise1 coarse(rng, 64), medium(rng, 128), fine(rng, 256), warp(rng, 32), tint(rng, 32);
    // Streaks run up and to the right at 58 degrees; v measures across them.
    const double a = 58.0 * 3.14159265358979323846 / 180.0;
    const double sa = std::sin(a), ca = std::cos(a);

    std::vector<std::uint8_t> px(static_cast<std::size_t>(kSideW * kSideH));
    for (int y = 0; y < kSideH; ++y) {
        for (int x = 0; x < kSideW; ++x) {
            const double v = x * sa + y * ca;       // across the streaks
            const double u = x * ca - y * sa;       // along the streaks
            const double w = 1.6 * (warp.at(u / 45.0) - 0.5);
            double s = 0.55 * coarse.at(v / 9.0 + w) + 0.30 * medium.at(v / 3.4 + 1.5 * w) +
                       0.15 * fine.at(v / 1.5 + 2.0 * w);
            s = std::clamp((s - 0.22) / 0.58, 0.0, 1.0);
            const double grain = (rng.unit() - 0.5) * 0.10;
            const double level = std::clamp(s + grain, 0.0, 1.0) * (kLevels - 1);

            double t = static_cast<double>(y) / (kSideH - 1);
            t += 0.10 * (tint.at(v / 14.0) - 0.5) + 0.06 * (s - 0.5);
            const double hue = std::clamp(t, 0.0, 1.0) * kHues - 0.5;

            const int hi = std::clamp(static_cast<int>(std::floor(hue + bayer(x, y))), 0, kHues - 1);
            const int li = std::clamp(static_cast<int>(std::floor(level + bayer(y + 1, x + 2))), 0, kLevels - 1);
            px[static_cast<std::size_t>(y * kSideW + x)] = static_cast<std::uint8_t>(hi * kLevels + li);
        }
    }
    return px;
}

Bytes sideBmp() {
    const auto pal = sidePalette();
    const auto px = sidePixels();
    const std::uint32_t stride = (kSideW + 3u) & ~3u;
    const std::uint32_t imageSize = stride * kSideH;
    const std::uint32_t offset = 14 + 40 + 256 * 4;

    Bytes b;
    b.push_back('B');
    b.push_back('M');
    put32(b, offset + imageSize);  // file size
    put32(b, 0);                   // reserved
    put32(b, offset);              // pixel data offset
    put32(b, 40);                  // BITMAPINFOHEADER
    put32(b, kSideW);
    put32(b, kSideH);              // positive: rows stored bottom-up
    put16(b, 1);                   // planes
    put16(b, 8);                   // bits per pixel
    put32(b, 0);                   // BI_RGB
    put32(b, imageSize);
    put32(b, 2835);                // 72 dpi
    put32(b, 2835);
    put32(b, 256);                 // colours used
    put32(b, 0);                   // all colours important
    for (const Rgb& c : pal) {
        b.push_back(c.b);
        b.push_back(c.g);
        b.push_back(c.r);
        b.push_back(0);
    }
    for (int y = kSideH - 1; y >= 0; --y) {
        for (std::uint32_t x = 0; x < stride; ++x)
            b.push_back(x < kSideW ? px[static_cast<std::size_t>(y * kSideW + static_cast<int>(x))] : 0);
    }
    return b;
}

// -------------------------------------------------------------------- icon

// The standard 16-colour VGA palette, in BMP index order.
constexpr std::array<Rgb, 16> kVga{{{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}}};
constexpr int kBlack = 0, kOlive = 3, kGray = 8, kYellow = 11, kWhite = 15;
constexpr int kClear = -1;
constexpr int kDither = -2;  // yellow/white checkerboard

struct Pt {
    int x, y;
};

class Canvas {
public:
    explicit Canvas(int size) : n_(size), px_(static_cast<std::size_t>(size * size), kClear) {}
    int size() const { return n_; }
    int at(int x, int y) const { return px_[static_cast<std::size_t>(y * n_ + x)]; }

    void set(int x, int y, int colour) {
        if (x < 0 || y < 0 || x >= n_ || y >= n_) return;
        if (colour == kDither) colour = ((x + y) & 1) ? kWhite : kYellow;
        px_[static_cast<std::size_t>(y * n_ + x)] = colour;
    }

    // Fills every pixel whose position lies inside or on the convex polygon.
    // With a clip polygon, only pixels inside both are filled.
    void fill(const std::vector<Pt>& poly, int colour, const std::vector<Pt>& clip = {}) {
        for (int y = 0; y < n_; ++y)
            for (int x = 0; x < n_; ++x)
                if (inside(poly, x, y) && (clip.empty() || inside(clip, x, y))) set(x, y, colour);
    }

    void line(Pt a, Pt b, int colour) {
        int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
        const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            set(a.x, a.y, colour);
            if (a.x == b.x && a.y == b.y) break;
            const int e2 = 2 * err;
            if (e2 >= dy) { err += dy; a.x += sx; }
            if (e2 <= dx) { err += dx; a.y += sy; }
        }
    }

    void shape(const std::vector<Pt>& poly, int colour) {
        fill(poly, colour);
        for (std::size_t i = 0; i < poly.size(); ++i) line(poly[i], poly[(i + 1) % poly.size()], kBlack);
    }

private:
    static bool inside(const std::vector<Pt>& poly, int x, int y) {
        bool pos = false, neg = false;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Pt a = poly[i], b = poly[(i + 1) % poly.size()];
            const long cross = static_cast<long>(b.x - a.x) * (y - a.y) - static_cast<long>(b.y - a.y) * (x - a.x);
            if (cross > 0) pos = true;
            if (cross < 0) neg = true;
        }
        return !(pos && neg);
    }

    int n_;
    std::vector<int> px_;
};

// The carton: an open box seen from the front left, its lit front face
// dithered yellow/white, its side face plain yellow, its inside dark, and
// its flaps folded up and out.  Each size has its own hand-placed corners so
// the small icon stays crisp instead of being a shrunken copy of the large one.
struct CartonShape {
    Pt tfl, tfr, tbr, tbl;  // rim corners: top front left/right, top back right/left
    int depth;              // height of the front and side faces
    Pt backLift;            // how far each flap's free edge sits from its hinge;
    Pt leftLift;            // {0, 0} leaves that flap out
    Pt rightLift;
    int innerDepth;         // how far down the inside's back corner shows; 0 = flat dark inside
};

Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }

Canvas drawCarton(int size, const CartonShape& s) {
    Canvas c(size);
    auto flap = [&](Pt a, Pt b, Pt lift, int colour) {
        if (lift.x != 0 || lift.y != 0) c.shape({a, b, b + lift, a + lift}, colour);
    };
    const Pt down{0, s.depth};
    const Pt corner = s.tbl + Pt{0, s.innerDepth};
    const std::vector<Pt> opening{s.tfl, s.tfr, s.tbr, s.tbl};

    flap(s.tbl, s.tbr, s.backLift, kYellow);
    flap(s.tfl, s.tbl, s.leftLift, kDither);
    c.fill(opening, kOlive);                                                  // inner back-right wall
    if (s.innerDepth > 0) {                                                   // inner left wall
        c.fill({s.tbl, corner, s.tfl + Pt{0, s.innerDepth}, s.tfl}, kGray, opening);
        c.line(s.tbl, corner, kBlack);
    }
    for (std::size_t i = 0; i < opening.size(); ++i) c.line(opening[i], opening[(i + 1) % 4], kBlack);
    flap(s.tfr, s.tbr, s.rightLift, kYellow);
    c.shape({s.tfl, s.tfr, s.tfr + down, s.tfl + down}, kDither);   // lit front face
    c.shape({s.tfr, s.tbr, s.tbr + down, s.tfr + down}, kYellow);   // side face
    return c;
}

Canvas carton32() {
    return drawCarton(32, {{3, 15}, {18, 20}, {28, 14}, {13, 10}, 11, {1, -9}, {-3, -6}, {3, -6}, 5});
}

Canvas carton16() {
    return drawCarton(16, {{1, 7}, {8, 9}, {14, 6}, {7, 4}, 6, {1, -4}, {-2, -3}, {0, 0}, 0});
}

// One BMP-in-ICO image: BITMAPINFOHEADER (double height), palette, 4-bit
// colour rows, then the 1-bit AND mask (1 = transparent), both bottom-up.
Bytes iconImage(const Canvas& c) {
    const int n = c.size();
    const int colourStride = ((n * 4 + 31) / 32) * 4;
    const int maskStride = ((n + 31) / 32) * 4;
    Bytes b;
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(n));
    put32(b, static_cast<std::uint32_t>(2 * n));
    put16(b, 1);
    put16(b, 4);
    put32(b, 0);
    put32(b, static_cast<std::uint32_t>((colourStride + maskStride) * n));
    for (int i = 0; i < 4; ++i) put32(b, 0);
    for (const Rgb& k : kVga) {
        b.push_back(k.b);
        b.push_back(k.g);
        b.push_back(k.r);
        b.push_back(0);
    }
    for (int y = n - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(colourStride), 0);
        for (int x = 0; x < n; ++x) {
            const int v = std::max(c.at(x, y), 0);
            row[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>((x % 2) ? v : v << 4);
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    for (int y = n - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(maskStride), 0);
        for (int x = 0; x < n; ++x)
            if (c.at(x, y) == kClear) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

Bytes icoFile(const std::vector<Canvas>& images) {
    std::vector<Bytes> bodies;
    for (const Canvas& c : images) bodies.push_back(iconImage(c));
    Bytes b;
    put16(b, 0);
    put16(b, 1);  // icon
    put16(b, static_cast<std::uint32_t>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        b.push_back(static_cast<std::uint8_t>(images[i].size()));
        b.push_back(static_cast<std::uint8_t>(images[i].size()));
        b.push_back(16);  // colours
        b.push_back(0);
        put16(b, 1);      // planes
        put16(b, 4);      // bits per pixel
        put32(b, static_cast<std::uint32_t>(bodies[i].size()));
        put32(b, offset);
        offset += static_cast<std::uint32_t>(bodies[i].size());
    }
    for (const Bytes& body : bodies) b.insert(b.end(), body.begin(), body.end());
    return b;
}

// --------------------------------------------------------------------- PNG

std::uint32_t crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

void pngChunk(Bytes& out, const char* type, const Bytes& data) {
    put32be(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32be(out, crc32(body.data(), body.size()));
}

// RGBA PNG; the zlib stream uses stored (uncompressed) deflate blocks.
Bytes pngFile(const Canvas& c) {
    const int n = c.size();
    Bytes raw;
    for (int y = 0; y < n; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < n; ++x) {
            const int v = c.at(x, y);
            const Rgb k = kVga[static_cast<std::size_t>(std::max(v, 0))];
            raw.insert(raw.end(), {k.r, k.g, k.b, static_cast<std::uint8_t>(v == kClear ? 0 : 255)});
        }
    }
    Bytes z{0x78, 0x01};
    for (std::size_t pos = 0;;) {
        const std::size_t len = std::min<std::size_t>(raw.size() - pos, 65535);
        const bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0);
        put16(z, static_cast<std::uint32_t>(len));
        put16(z, static_cast<std::uint32_t>(~len & 0xFFFFu));
        z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + len));
        pos += len;
        if (last) break;
    }
    std::uint32_t s1 = 1, s2 = 0;  // Adler-32
    for (std::uint8_t byte : raw) {
        s1 = (s1 + byte) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    put32be(z, (s2 << 16) | s1);

    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32be(ihdr, static_cast<std::uint32_t>(n));
    put32be(ihdr, static_cast<std::uint32_t>(n));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter, no interlace
    pngChunk(out, "IHDR", ihdr);
    pngChunk(out, "IDAT", z);
    pngChunk(out, "IEND", {});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_images <resources-dir>\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const Canvas big = carton32(), small = carton16();
    bool ok = writeFile(dir / "images" / "side.bmp", sideBmp());
    ok = writeFile(dir / "images" / "nimbrel.ico", icoFile({big, small})) && ok;
    ok = writeFile(dir / "icons" / "32x32" / "nimbrel.png", pngFile(big)) && ok;
    ok = writeFile(dir / "icons" / "16x16" / "nimbrel.png", pngFile(small)) && ok;
    return ok ? 0 : 1;
}
