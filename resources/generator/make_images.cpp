// make_images: draws Nimbrel's side picture and application icon and writes
// them byte-exact, with no library beyond the C++ standard library.
//
//   make_images <resources-dir>
//
// writes <dir>/images/side.bmp, <dir>/images/nimbrel.ico (16 colours, 32 and
// 16 pixels, for the windows), and the desktop icon set
// <dir>/icons/NxN/org.nimbrel.nimbrel.png for N = 16, 24, 32, 48, 64, 128, 256
// with <dir>/icons/scalable/org.nimbrel.nimbrel.svg: 16 to 32 pixels are
// placed by hand pixel by pixel, 48 and up are drawn smooth from the same
// shapes at their own size.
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

constexpr CartonShape kCarton32{{3, 15}, {18, 20}, {28, 14}, {13, 10}, 11, {1, -9}, {-3, -6}, {3, -6}, 5};

Canvas carton24() {
    return drawCarton(24, {{2, 11}, {13, 15}, {21, 10}, {10, 7}, 8, {1, -7}, {-2, -4}, {2, -4}, 4});
}

// ------------------------------------------------------ the carton as shapes

// The 32-pixel carton as filled, outlined shapes in continuous coordinates
// (a pixel x covers [x, x + 1]), for the sizes that are drawn smooth (48
// pixels and up) and for the scalable SVG. Same shapes, same order and same
// colours as drawCarton(); the dithered face becomes the dither's mean.
struct V {
    double x, y;
};

struct Layer {
    std::vector<V> poly;  // two points: a line only
    int fill;             // a kVga index, kDither for the lit face, kClear for none
    bool outline;
    std::vector<V> clip;  // the fill is kept inside it, when given
};

constexpr Rgb kLitFace{255, 255, 128};

Rgb colourOf(int index) {
    return index == kDither ? kLitFace : kVga[static_cast<std::size_t>(index)];
}

std::vector<Layer> cartonLayers(const CartonShape& s) {
    auto at = [](Pt p) { return V{p.x + 0.5, p.y + 0.5}; };
    const Pt down{0, s.depth};
    const Pt corner = s.tbl + Pt{0, s.innerDepth};
    const std::vector<V> opening{at(s.tfl), at(s.tfr), at(s.tbr), at(s.tbl)};
    auto quad = [&](Pt a, Pt b, Pt lift) { return std::vector<V>{at(a), at(b), at(b + lift), at(a + lift)}; };
    return {
        {quad(s.tbl, s.tbr, s.backLift), kYellow, true, {}},
        {quad(s.tfl, s.tbl, s.leftLift), kDither, true, {}},
        {opening, kOlive, false, {}},
        {{at(s.tbl), at(corner), at(s.tfl + Pt{0, s.innerDepth}), at(s.tfl)}, kGray, false, opening},
        {{at(s.tbl), at(corner)}, kClear, true, {}},
        {opening, kClear, true, {}},
        {quad(s.tfr, s.tbr, s.rightLift), kYellow, true, {}},
        {quad(s.tfl, s.tfr, down), kDither, true, {}},
        {quad(s.tfr, s.tbr, down), kYellow, true, {}},
    };
}

// The outline width, in pixels, of the carton drawn at `size` pixels.
double outlineWidth(int size) { return std::max(1.0, std::round(size * 0.75 / 32.0)); }

bool insideConvex(const std::vector<V>& poly, double x, double y) {
    bool pos = false, neg = false;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const V a = poly[i], b = poly[(i + 1) % poly.size()];
        const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        if (cross > 0) pos = true;
        if (cross < 0) neg = true;
    }
    return !(pos && neg);
}

double distanceToSegment(V a, V b, double x, double y) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double px = a.x + t * dx - x, py = a.y + t * dy - y;
    return std::sqrt(px * px + py * py);
}

// An RGBA image, rows top to bottom.
struct Rgba {
    int size;
    std::vector<std::uint8_t> px;  // 4 bytes a pixel
};

// Draws the carton at `size` pixels: each corner placed on the pixel grid of
// this size (so the upright edges stay sharp), outlines `outlineWidth(size)`
// wide, edges smoothed from 8 x 8 samples a pixel.
Rgba drawSmoothCarton(int size) {
    const double scale = size / 32.0;
    const double width = outlineWidth(size);
    // An outline of odd width is sharp centred on a pixel, of even width on
    // the line between two pixels.
    const double offset = static_cast<int>(width) % 2 == 1 ? 0.5 : 0.0;
    std::vector<Layer> layers = cartonLayers(kCarton32);
    auto snap = [&](V& v) {
        v.x = std::round(v.x * scale - offset) + offset;
        v.y = std::round(v.y * scale - offset) + offset;
    };
    for (Layer& layer : layers) {
        for (V& v : layer.poly) snap(v);
        for (V& v : layer.clip) snap(v);
    }

    constexpr int kSamples = 8;
    Rgba image{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size * size * 4), 0)};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double px = x + (sx + 0.5) / kSamples, py = y + (sy + 0.5) / kSamples;
                    int colour = kClear;
                    for (const Layer& layer : layers) {
                        if (layer.fill != kClear && layer.poly.size() > 2 && insideConvex(layer.poly, px, py) &&
                            (layer.clip.empty() || insideConvex(layer.clip, px, py))) {
                            colour = layer.fill;
                        }
                        if (layer.outline) {
                            const std::size_t edges = layer.poly.size() == 2 ? 1 : layer.poly.size();
                            for (std::size_t i = 0; i < edges; ++i) {
                                if (distanceToSegment(layer.poly[i], layer.poly[(i + 1) % layer.poly.size()], px,
                                                      py) <= width / 2) {
                                    colour = kBlack;
                                }
                            }
                        }
                    }
                    if (colour == kClear) continue;
                    const Rgb c = colourOf(colour);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                    a += 1;
                }
            }
            const std::size_t i = static_cast<std::size_t>((y * size + x) * 4);
            if (a > 0) {
                image.px[i] = static_cast<std::uint8_t>(std::lround(r / a));
                image.px[i + 1] = static_cast<std::uint8_t>(std::lround(g / a));
                image.px[i + 2] = static_cast<std::uint8_t>(std::lround(b / a));
            }
            image.px[i + 3] = static_cast<std::uint8_t>(std::lround(255.0 * a / (kSamples * kSamples)));
        }
    }
    return image;
}

// The same carton as an SVG drawing on a 32-unit square.
std::string cartonSvg() {
    auto hex = [](Rgb c) {
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
        return std::string(text);
    };
    auto points = [](const std::vector<V>& poly) {
        std::string text;
        for (const V& v : poly) {
            char pair[32];
            std::snprintf(pair, sizeof pair, "%s%g,%g", text.empty() ? "" : " ", v.x, v.y);
            text += pair;
        }
        return text;
    };
    const std::vector<Layer> layers = cartonLayers(kCarton32);
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 32 32\">\n"
        "  <title>Nimbrel</title>\n";
    int clips = 0;
    for (const Layer& layer : layers) {
        if (!layer.clip.empty()) {
            svg += "  <clipPath id=\"clip" + std::to_string(++clips) + "\"><polygon points=\"" + points(layer.clip) +
                   "\"/></clipPath>\n";
        }
        const std::string stroke =
            layer.outline ? " stroke=\"#000000\" stroke-width=\"0.75\" stroke-linejoin=\"round\" stroke-linecap=\"round\"" : "";
        const std::string clip = layer.clip.empty() ? "" : " clip-path=\"url(#clip" + std::to_string(clips) + ")\"";
        if (layer.poly.size() == 2) {
            char line[128];
            std::snprintf(line, sizeof line, "  <line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\"", layer.poly[0].x,
                          layer.poly[0].y, layer.poly[1].x, layer.poly[1].y);
            svg += line + stroke + "/>\n";
            continue;
        }
        const std::string fill = layer.fill == kClear ? "none" : hex(colourOf(layer.fill));
        svg += "  <polygon points=\"" + points(layer.poly) + "\" fill=\"" + fill + "\"" + stroke + clip + "/>\n";
    }
    return svg + "</svg>\n";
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

Rgba toRgba(const Canvas& c) {
    const int n = c.size();
    Rgba image{n, {}};
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int v = c.at(x, y);
            const Rgb k = kVga[static_cast<std::size_t>(std::max(v, 0))];
            image.px.insert(image.px.end(), {k.r, k.g, k.b, static_cast<std::uint8_t>(v == kClear ? 0 : 255)});
        }
    }
    return image;
}

// Bits of a deflate stream: values least significant bit first, Huffman
// codes most significant bit first.
class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out_(out) {}
    void bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) put((value >> i) & 1u);
    }
    void code(std::uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i) put((value >> i) & 1u);
    }
    void flush() {
        if (used_ > 0) out_.push_back(acc_);
        acc_ = 0;
        used_ = 0;
    }

private:
    void put(std::uint32_t bit) {
        acc_ = static_cast<std::uint8_t>(acc_ | bit << used_);
        if (++used_ == 8) flush();
    }
    Bytes& out_;
    std::uint8_t acc_ = 0;
    int used_ = 0;
};

// A literal/length symbol (0..287) in the fixed Huffman code.
void fixedSymbol(BitWriter& w, int symbol) {
    if (symbol < 144) w.code(static_cast<std::uint32_t>(0x30 + symbol), 8);
    else if (symbol < 256) w.code(static_cast<std::uint32_t>(0x190 + symbol - 144), 9);
    else if (symbol < 280) w.code(static_cast<std::uint32_t>(symbol - 256), 7);
    else w.code(static_cast<std::uint32_t>(0xC0 + symbol - 280), 8);
}

void fixedMatch(BitWriter& w, int length, int distance) {
    static constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr int kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                              33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                              1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static constexpr int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    int l = 28;
    while (kLengthBase[l] > length) --l;
    fixedSymbol(w, 257 + l);
    w.bits(static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
    int d = 29;
    while (kDistanceBase[d] > distance) --d;
    w.code(static_cast<std::uint32_t>(d), 5);
    w.bits(static_cast<std::uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

// One final deflate block in the fixed Huffman code, with greedy LZ77
// matches: small, and the same bytes for the same input on every platform.
Bytes deflateFixed(const Bytes& data) {
    constexpr int kWindow = 32768, kMaxMatch = 258, kChain = 64;
    const std::size_t n = data.size();
    Bytes out;
    BitWriter w(out);
    w.bits(1, 1);  // final block
    w.bits(1, 2);  // fixed Huffman code
    std::vector<long> head(1u << 15, -1), prev(n, -1);
    auto hash = [&](std::size_t i) {
        return static_cast<std::size_t>((data[i] << 10 ^ data[i + 1] << 5 ^ data[i + 2]) & 0x7FFF);
    };
    auto insert = [&](std::size_t i) {
        if (i + 2 >= n) return;
        const std::size_t h = hash(i);
        prev[i] = head[h];
        head[h] = static_cast<long>(i);
    };
    for (std::size_t i = 0; i < n;) {
        int bestLength = 0, bestDistance = 0;
        if (i + 2 < n) {
            const int most = static_cast<int>(std::min<std::size_t>(kMaxMatch, n - i));
            int chain = kChain;
            for (long c = head[hash(i)]; c >= 0 && static_cast<long>(i) - c <= kWindow && chain-- > 0;
                 c = prev[static_cast<std::size_t>(c)]) {
                int length = 0;
                while (length < most && data[static_cast<std::size_t>(c) + static_cast<std::size_t>(length)] ==
                                            data[i + static_cast<std::size_t>(length)])
                    ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = static_cast<int>(static_cast<long>(i) - c);
                    if (length == most) break;
                }
            }
        }
        if (bestLength >= 3) {
            fixedMatch(w, bestLength, bestDistance);
            for (int k = 0; k < bestLength; ++k) insert(i + static_cast<std::size_t>(k));
            i += static_cast<std::size_t>(bestLength);
        } else {
            fixedSymbol(w, data[i]);
            insert(i);
            ++i;
        }
    }
    fixedSymbol(w, 256);  // end of block
    w.flush();
    return out;
}

// RGBA PNG, compressed with deflateFixed().
Bytes pngFile(const Rgba& image) {
    const int n = image.size;
    Bytes raw;
    for (int y = 0; y < n; ++y) {
        raw.push_back(0);  // filter: none
        const auto row = image.px.begin() + static_cast<long>(y) * n * 4;
        raw.insert(raw.end(), row, row + n * 4);
    }
    Bytes z{0x78, 0x01};
    const Bytes compressed = deflateFixed(raw);
    z.insert(z.end(), compressed.begin(), compressed.end());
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
    // The desktop's icon theme: every size drawn for itself, under the
    // application's ID.
    const std::string icon = "org.nimbrel.nimbrel";
    auto themed = [&](int size) { return dir / "icons" / (std::to_string(size) + "x" + std::to_string(size)) / (icon + ".png"); };
    ok = writeFile(themed(16), pngFile(toRgba(small))) && ok;
    ok = writeFile(themed(24), pngFile(toRgba(carton24()))) && ok;
    ok = writeFile(themed(32), pngFile(toRgba(big))) && ok;
    for (const int size : {48, 64, 128, 256}) ok = writeFile(themed(size), pngFile(drawSmoothCarton(size))) && ok;
    const std::string svg = cartonSvg();
    ok = writeFile(dir / "icons" / "scalable" / (icon + ".svg"), Bytes(svg.begin(), svg.end())) && ok;
    return ok ? 0 : 1;
}
