// The committed side picture and icon: their file layout, what they show,
// that Qt can load them from the linked resource library, and that the
// generator still reproduces them exactly.

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Root of the committed files, supplied by the build as a macro. Paths are joined to it with "/",
// and the generator test strips it off again to look up the same relative names in its own output
// folder.
const fs::path kResources = NIMBREL_RESOURCES_DIR;

// Reads in binary so that no byte is translated. A file that cannot be opened gives an empty
// vector rather than an error, so callers check the size or emptiness before they trust a
// comparison.
Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads two bytes, low byte first; the shift binds tighter than the "or", so only the second byte
// moves up. Bytes 13 01 (hex) give 0x0113 = 275. Reading past the end throws from at() instead of
// returning rubbish.
std::uint32_t le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at) | b.at(at + 1) << 8);
}
// Joins two le16 halves, low half first: bytes 36 04 00 00 (hex) give 0x0436 = 1078.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

// ------------------------------------------------------------ side picture

constexpr std::uint32_t kSideW = 124, kSideH = 275;

TEST(SidePicture, HeaderDescribesAn8BitUncompressed124x275BitmapAt72Dpi) {
    const Bytes b = readBytes(kResources / "images/side.bmp");
    // 54 bytes are the 14-byte file header and the 40-byte info header. The test must stop here on
    // a shorter or missing file, because b[0] and b[1] below are read without a bounds check.
    ASSERT_GE(b.size(), 54u);
    // Rows of a bitmap are padded to a multiple of 4 bytes. At 8 bits per pixel, 124 + 3 = 127
    // with its low two bits cleared is 124, so this width needs no padding.
    const std::uint32_t stride = (kSideW + 3) & ~3u;

    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b, 2), b.size()) << "file size field";
    // 14 + 40 + 1024 = 1078: the palette has all 256 entries of 4 bytes, even if the picture uses
    // fewer colours.
    EXPECT_EQ(le32(b, 10), 14u + 40u + 256u * 4u) << "pixels follow the header and a full palette";
    EXPECT_EQ(le32(b, 14), 40u) << "BITMAPINFOHEADER";
    EXPECT_EQ(le32(b, 18), kSideW);
    // The height must be stored as a positive number, which means bottom-up rows. A top-down
    // bitmap stores it negative, which would read here as a huge unsigned value and fail.
    EXPECT_EQ(le32(b, 22), kSideH);
    EXPECT_EQ(le16(b, 26), 1u) << "planes";
    EXPECT_EQ(le16(b, 28), 8u) << "bits per pixel";
    EXPECT_EQ(le32(b, 30), 0u) << "BI_RGB";
    // 124 * 275 = 34100. The format lets an uncompressed bitmap leave this field 0, but this test
    // demands the real size.
    EXPECT_EQ(le32(b, 34), stride * kSideH) << "image size";
    // Resolution is stored in pixels per metre: 72 / 0.0254 = 2834.6, rounded to 2835.
    EXPECT_EQ(le32(b, 38), 2835u);
    EXPECT_EQ(le32(b, 42), 2835u);
    // A count of 0 stands for the full 256 colours of an 8-bit bitmap, so both values describe the
    // same palette.
    const std::uint32_t used = le32(b, 46);
    EXPECT_TRUE(used == 0 || used == 256) << used;
    EXPECT_EQ(le32(b, 10) + stride * kSideH, b.size()) << "pixel rows end the file";
}

// Hue in degrees of the mean colour of rows [from, to) of the picture.
double meanHue(const QImage& img, int from, int to) {
    // The channels are averaged first and the hue is taken once at the end. Averaging hues
    // directly would go wrong for reds, where 350 and 10 degrees would give 180.
    double r = 0, g = 0, b = 0;
    for (int y = from; y < to; ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            r += c.redF();
            g += c.greenF();
            b += c.blueF();
        }
    const double n = static_cast<double>((to - from) * img.width());
    // A mean with no hue (pure grey) makes hsvHueF return -1, so the result is -360, which falls
    // outside all the ranges tested below.
    return QColor::fromRgbF(static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n))
        .hsvHueF() * 360.0;
}

TEST(SidePicture, ColoursRunFromBlueGreenThroughVioletToRedOrange) {
    QImage img(QString::fromStdString((kResources / "images/side.bmp").string()));
    ASSERT_FALSE(img.isNull());
    ASSERT_EQ(img.size(), QSize(kSideW, kSideH));
    const int h = img.height();

    // With h = 275 this covers rows 0 to 33.
    const double top = meanHue(img, 0, h / 8);
    EXPECT_GE(top, 90.0) << "top rows should be green to blue";
    EXPECT_LE(top, 250.0);

    // 137 - 17 to 137 + 17, so rows 120 to 153.
    const double middle = meanHue(img, h / 2 - h / 16, h / 2 + h / 16);
    EXPECT_GE(middle, 250.0) << "middle rows should be violet to magenta";
    EXPECT_LE(middle, 335.0);

    double bottom = meanHue(img, h - h / 8, h);
    // Hues just below 360 are moved below 0 so that one range can span red: 350 becomes -10 and
    // passes, while 200 becomes -160 and fails.
    if (bottom > 180.0) bottom -= 360.0;  // red wraps round 0
    EXPECT_GE(bottom, -25.0) << "bottom rows should be red to orange";
    EXPECT_LE(bottom, 45.0);
}

// -------------------------------------------------------------------- icon

TEST(AppIcon, DirectoryHoldsA32AndA16PixelSixteenColourImageWithMasks) {
    const Bytes b = readBytes(kResources / "images/nimbrel.ico");
    // A 6-byte header and two 16-byte entries, 38 bytes in all; the unchecked b[e] reads in the
    // loop rely on it.
    ASSERT_GE(b.size(), 6u + 2 * 16u);
    EXPECT_EQ(le16(b, 0), 0u);
    EXPECT_EQ(le16(b, 2), 1u) << "type: icon";
    ASSERT_EQ(le16(b, 4), 2u) << "image count";

    // Image data may start only after the directory, at byte 38. Each pass moves this on to the
    // end of its image, so a gap or an overlap shows up at the next entry or at the final size
    // check.
    std::uint32_t expectedOffset = 6 + 2 * 16;
    const std::array<std::uint32_t, 2> sizes{32, 16};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const std::size_t e = 6 + 16 * i;
        const std::uint32_t n = sizes[i];
        EXPECT_EQ(b[e], n) << "width";
        EXPECT_EQ(b[e + 1], n) << "height";
        EXPECT_EQ(b[e + 2], 16u) << "colour count";
        EXPECT_EQ(le16(b, e + 4), 1u) << "planes";
        EXPECT_EQ(le16(b, e + 6), 4u) << "bits per pixel";
        const std::uint32_t bytes = le32(b, e + 8), offset = le32(b, e + 12);
        EXPECT_EQ(offset, expectedOffset) << "images follow the directory back to back";
        // The offset is widened to size_t before the addition, so that with a 64-bit size_t a
        // corrupt entry cannot wrap round and seem to fit.
        ASSERT_LE(std::size_t{offset} + bytes, b.size());
        expectedOffset = offset + bytes;

        // The image: BITMAPINFOHEADER with doubled height, 16-entry palette,
        // 4-bit colour rows, then a 1-bit AND mask, rows padded to 4 bytes.
        const std::uint32_t colourRow = (n * 4 + 31) / 32 * 4, maskRow = (n + 31) / 32 * 4;
        // For 32 pixels the rows take 16 and 4 bytes: 40 + 64 + 20 * 32 = 744. For 16 pixels they
        // take 8 and 4, the mask's 2 bytes being padded: 40 + 64 + 12 * 16 = 296.
        EXPECT_EQ(bytes, 40 + 16 * 4 + (colourRow + maskRow) * n) << "colour data and mask both present";
        EXPECT_EQ(le32(b, offset), 40u);
        EXPECT_EQ(le32(b, offset + 4), n);
        EXPECT_EQ(le32(b, offset + 8), 2 * n);
        EXPECT_EQ(le16(b, offset + 14), 4u);
        EXPECT_EQ(le32(b, offset + 16), 0u) << "BI_RGB";

        // Standard VGA colours, stored B,G,R,0 so each reads as 0x00RRGGBB.
        const std::size_t pal = offset + 40;
        EXPECT_EQ(le32(b, pal + 0 * 4), 0x00000000u);
        EXPECT_EQ(le32(b, pal + 11 * 4), 0x00FFFF00u);
        EXPECT_EQ(le32(b, pal + 15 * 4), 0x00FFFFFFu);
        EXPECT_EQ(le32(b, pal + 1 * 4), 0x00800000u) << "dark red";
        EXPECT_EQ(le32(b, pal + 12 * 4), 0x000000FFu) << "blue";
    }
    // 38 + 744 + 296 = 1078 bytes when every entry is as expected.
    EXPECT_EQ(expectedOffset, b.size()) << "no trailing bytes";
}

// Decoded through Qt, each icon image must be a carton: transparent corners,
// an opaque middle, a black outline and a yellow-and-white checkerboard.
TEST(AppIcon, EachImageShowsAnOutlinedDitheredCartonOnATransparentGround) {
    QImageReader reader(QString::fromStdString((kResources / "images/nimbrel.ico").string()));
    ASSERT_EQ(reader.imageCount(), 2) << reader.errorString().toStdString();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        ASSERT_TRUE(reader.jumpToImage(i));
        // Converting to ARGB32 turns palette and mask into one alpha and colour value per pixel.
        // Converting a null image gives a null image, so a failed read is still caught by the next
        // check.
        const QImage img = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
        const int n = img.width();
        EXPECT_EQ(n, i == 0 ? 32 : 16);

        EXPECT_EQ(qAlpha(img.pixel(0, n - 1)), 0) << "bottom-left corner is see-through";
        EXPECT_EQ(qAlpha(img.pixel(n - 1, 0)), 0) << "top-right corner is see-through";
        EXPECT_EQ(qAlpha(img.pixel(n / 2, n / 2)), 255) << "the carton is opaque";

        // qRgb sets alpha to 255, so the comparisons below match opaque pixels only; a clear pixel
        // with black beneath it does not count as outline.
        const QRgb yellow = qRgb(255, 255, 0), white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
        int checkers = 0, blacks = 0;
        // Both loops stop one short of the edge so that x + 1 and y + 1 stay inside the image.
        for (int y = 0; y + 1 < n; ++y)
            for (int x = 0; x + 1 < n; ++x) {
                const QRgb p = img.pixel(x, y);
                if (p == black) ++blacks;
                // Matches a 2 by 2 block with yellow on one diagonal and white on the other.
                // Blocks may overlap: a dithered area of 4 by 4 pixels has 9 positions, of which 4
                // or 5 begin on yellow.
                if (p == yellow && img.pixel(x + 1, y) == white && img.pixel(x, y + 1) == white &&
                    img.pixel(x + 1, y + 1) == yellow)
                    ++checkers;
            }
        EXPECT_GE(checkers, n / 2) << "a yellow/white dithered face";
        EXPECT_GE(blacks, 3 * n) << "a black outline";
    }
}

const std::string kAppId = "org.nimbrel.nimbrel";
constexpr std::array<int, 7> kThemeSizes{16, 24, 32, 48, 64, 128, 256};

// For 32 this gives icons/32x32/org.nimbrel.nimbrel.png below the resource folder.
fs::path themedIcon(int n) {
    return kResources / "icons" / (std::to_string(n) + "x" + std::to_string(n)) / (kAppId + ".png");
}

// The desktop's icon set: every size drawn at that size, one design. The
// sizes up to 32 pixels are pixel art like the window icon: every pixel
// opaque or clear. Larger ones are smooth, yet their upright edges lie on
// whole pixels: a long column of pure black outline with no blend beside
// it, which a scaled-up small image cannot have. The carton takes the same
// share of every square, as the same shapes do.
TEST(AppIcon, ThemeSetHasEverySizeDrawnAtItsSizeInOneDesign) {
    // Sums alpha as a fraction, so a half-clear edge pixel counts as half. That makes smooth sizes
    // comparable with pixel art.
    const auto opaqueShare = [](const QImage& image) {
        double opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) / 255.0;
        return opaque / (image.width() * image.height());
    };
    const QImage reference = QImage(QString::fromStdString(themedIcon(32).string())).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(reference.isNull());
    const double referenceShare = opaqueShare(reference);
    for (const int n : kThemeSizes) {
        SCOPED_TRACE(n);
        const QImage image = QImage(QString::fromStdString(themedIcon(n).string())).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.size(), QSize(n, n));
        EXPECT_NEAR(opaqueShare(image), referenceShare, 0.12) << "the carton fills as much of each size";
        // Beside a sharp upright edge: clear, or one of the drawing's colours.
        const auto plain = [](QRgb c) {
            static const std::array<QRgb, 5> kColours{qRgb(0, 0, 0), qRgb(255, 255, 0), qRgb(255, 255, 128),
                                                      qRgb(128, 128, 0), qRgb(128, 128, 128)};
            return qAlpha(c) == 0 ||
                   (qAlpha(c) == 255 && std::find(kColours.begin(), kColours.end(), c) != kColours.end());
        };
        int partlyClear = 0;
        bool sharpUprightEdge = false;
        // Columns 0 and n - 1 are left out because the check reads the neighbours on both sides.
        for (int x = 1; x + 1 < n; ++x) {
            for (int y = 0; y < n;) {
                int end = y;
                while (end < n && image.pixel(x, end) == qRgba(0, 0, 0, 255)) ++end;
                // Only runs of at least a quarter of the height count as an upright edge: 12
                // pixels at size 48, 64 at size 256.
                if (end - y >= n / 4) {
                    bool sharp = true;
                    // The middle half: its ends meet slanted lines.
                    const int margin = (end - y) / 4;
                    for (int k = y + margin; k < end - margin; ++k)
                        sharp = sharp && plain(image.pixel(x - 1, k)) && plain(image.pixel(x + 1, k));
                    sharpUprightEdge = sharpUprightEdge || sharp;
                }
                // Continues after the run. Where the pixel was not black, end equals y, and the y
                // + 1 keeps the loop moving.
                y = std::max(end, y + 1);
            }
        }
        // The remainder is 0 for alpha 0 and 255 alone, so this counts the blended pixels.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) partlyClear += (qAlpha(image.pixel(x, y)) % 255 != 0) ? 1 : 0;
        if (n <= 32) {
            EXPECT_EQ(partlyClear, 0) << "pixel art has no blended edge";
        } else {
            EXPECT_GT(partlyClear, 0) << "a smooth size has blended slanted edges";
            EXPECT_TRUE(sharpUprightEdge) << "an upright outline on whole pixels, no blur beside it";
        }
    }
    // The scalable icon: an SVG of the same drawing.
    const Bytes svg = readBytes(kResources / "icons" / "scalable" / (kAppId + ".svg"));
    const std::string text(svg.begin(), svg.end());
    // rfind with position 0 tries only the start of the text, so this is a "starts with" test. It
    // also fails for a missing file, whose text is empty.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(text.find("viewBox=\"0 0 32 32\""), std::string::npos);
}

// The PNG copies must decode to the same pixels as the icon's images.
TEST(AppIcon, PngCopiesMatchTheIconImages) {
    QImageReader reader(QString::fromStdString((kResources / "images/nimbrel.ico").string()));
    for (int i = 0; i < 2; ++i) {
        const int n = i == 0 ? 32 : 16;
        SCOPED_TRACE(n);
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage ico = reader.read().convertToFormat(QImage::Format_ARGB32);
        const auto pngPath = themedIcon(n);
        const QImage png = QImage(QString::fromStdString(pngPath.string())).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(png.isNull()) << pngPath;
        ASSERT_EQ(png.size(), QSize(n, n));
        int differing = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const QRgb a = ico.pixel(x, y), b = png.pixel(x, y);
                // Where the icon is clear the PNG need only be clear too, since the colour under a
                // clear pixel is never seen. Elsewhere alpha and colour must both match.
                const bool same = qAlpha(a) == 0 ? qAlpha(b) == 0 : a == b;
                differing += same ? 0 : 1;
            }
        EXPECT_EQ(differing, 0);
    }
}

// ------------------------------------------------------- linked resources

// Linking nimbrel_resources alone (no Q_INIT_RESOURCE) must register the
// files under the paths the rest of the program uses.
TEST(ResourceLibrary, ServesTheCommittedFilesUnderTheirResourcePaths) {
    for (const char* name : {"images/side.bmp", "images/nimbrel.ico"}) {
        SCOPED_TRACE(name);
        QFile file(QStringLiteral(":/") + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "not registered";
        const QByteArray data = file.readAll();
        // Copied into unsigned bytes so that it can be compared with readBytes; a char of -1
        // becomes 255.
        const Bytes served(data.begin(), data.end());
        const Bytes onDisk = readBytes(kResources / name);
        // Without this, an unreadable file on disk would match an empty resource.
        ASSERT_FALSE(onDisk.empty());
        EXPECT_TRUE(served == onDisk);
    }
    EXPECT_EQ(QImage(QStringLiteral(":/images/side.bmp")).size(), QSize(kSideW, kSideH));
}

// -------------------------------------------------------------- generator

TEST(Generator, ReproducesTheCommittedFilesByteForByte) {
    // The process number keeps test processes running at the same time out of each other's folder.
    const fs::path out = fs::path(testing::TempDir()) / ("nimbrel_images_" + std::to_string(::getpid()));
    // Files left by an earlier run could otherwise pass for fresh output.
    fs::remove_all(out);
    // The quotes keep paths with spaces whole when the shell splits the command.
    const std::string command = std::string("\"") + NIMBREL_MAKE_IMAGES + "\" \"" + out.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::vector<fs::path> names{"images/side.bmp", "images/nimbrel.ico",
                                fs::path("icons") / "scalable" / (kAppId + ".svg")};
    // Gives names such as icons/16x16/org.nimbrel.nimbrel.png, valid under both the output and the
    // committed folder.
    for (const int n : kThemeSizes) names.push_back(themedIcon(n).lexically_relative(kResources));
    for (const fs::path& name : names) {
        SCOPED_TRACE(name.string());
        const Bytes made = readBytes(out / name), committed = readBytes(kResources / name);
        // Two missing files would both read as empty and compare equal, so emptiness is ruled out
        // first.
        ASSERT_FALSE(made.empty()) << "generator did not write it";
        EXPECT_TRUE(made == committed) << "regenerate with resources/generate and commit the result";
    }
    fs::remove_all(out);
}

}  // namespace
