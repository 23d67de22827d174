// The whole-program test's picture maker and checker, independent of the program's own
// picture code (it reads and writes through Qt's image plugins).
//   e2e_check make IN.png             a 60 x 40 picture of four coloured quadrants, every
//                                     pixel told apart by the low bits of its channels
//   e2e_check saved OUT IN            OUT holds IN turned a quarter clockwise, pixel for pixel
//   e2e_check cropped OUT IN X0 Y0 X1 Y1
//                                     OUT holds the part [X0, X1) x [Y0, Y1) of IN turned a
//                                     quarter clockwise, pixel for pixel
//   e2e_check shown SHOT.png          SHOT shows IN turned clockwise: the quadrants' colours
//                                     stand where the turn puts them
//   e2e_check upright SHOT.png        SHOT shows IN as it is, not turned
//   e2e_check blank SHOT.png          SHOT shows none of IN's colours
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QTransform>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Quadrant { Red, Green, Blue, Yellow, None };
constexpr std::array<const char*, 4> names{"red", "green", "blue", "yellow"};

// Top-left red, top-right green, bottom-left blue, bottom-right yellow. The low four bits
// of each channel code the pixel's place, so that a cropped part shows where it came from.
QImage makePicture()
{
    QImage image(60, 40, QImage::Format_ARGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool right = x >= 30, bottom = y >= 20;
            const QRgb c = !bottom ? (right ? qRgb(30, 200, 40) : qRgb(220, 30, 30))
                                   : (right ? qRgb(230, 220, 20) : qRgb(30, 40, 210));
            const int r = (qRed(c) & 0xF0) | (x & 15);
            const int g = (qGreen(c) & 0xF0) | (x >> 4) | ((y & 3) << 2);
            const int b = (qBlue(c) & 0xF0) | (y >> 2);
            image.setPixel(x, y, qRgb(r, g, b));
        }
    return image;
}

// Which quadrant colour a screen pixel shows, also under the editor's shade.
Quadrant classify(QRgb p)
{
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    const int m = 40;
    if (r > g + m && r > b + m)
        return Red;
    if (g > r + m && g > b + m)
        return Green;
    if (b > r + m && b > g + m)
        return Blue;
    if (r > b + m && g > b + m && std::abs(r - g) < m)
        return Yellow;
    return None;
}

int fail(const char* what)
{
    std::fprintf(stderr, "e2e_check: %s\n", what);
    return 1;
}

// Both pictures ARGB32; says on standard error where they first differ.
bool samePixels(const QImage& result, const QImage& expected)
{
    if (result.size() != expected.size()) {
        std::fprintf(stderr, "e2e_check: saved %dx%d, expected %dx%d\n", result.width(), result.height(),
                     expected.width(), expected.height());
        return false;
    }
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
            if (result.pixel(x, y) != expected.pixel(x, y)) {
                std::fprintf(stderr, "e2e_check: pixel (%d, %d) is %08x, expected %08x\n", x, y, result.pixel(x, y),
                             expected.pixel(x, y));
                return false;
            }
    return true;
}

int saved(const char* out, const char* in)
{
    QImage result(QString::fromLocal8Bit(out));
    QImage source(QString::fromLocal8Bit(in));
    if (result.isNull() || source.isNull())
        return fail("cannot read the pictures");
    const QImage expected = source.convertToFormat(QImage::Format_ARGB32).transformed(QTransform().rotate(90));
    result = result.convertToFormat(QImage::Format_ARGB32);
    if (!samePixels(result, expected))
        return 1;
    std::printf("saved picture: %dx%d, every pixel as expected\n", result.width(), result.height());
    return 0;
}

int cropped(const char* out, const char* in, const QRect& part)
{
    QImage result(QString::fromLocal8Bit(out));
    QImage source(QString::fromLocal8Bit(in));
    if (result.isNull() || source.isNull())
        return fail("cannot read the pictures");
    const QImage turned = source.convertToFormat(QImage::Format_ARGB32).transformed(QTransform().rotate(90));
    if (part.isEmpty() || !turned.rect().contains(part))
        return fail("the expected part is not inside the turned picture");
    if (part == turned.rect())
        return fail("the expected part is the whole picture: nothing was cropped");
    const QImage expected = turned.copy(part);
    result = result.convertToFormat(QImage::Format_ARGB32);
    if (!samePixels(result, expected))
        return 1;
    std::printf("cropped picture: %dx%d from (%d, %d), every pixel as expected\n", result.width(), result.height(),
                part.x(), part.y());
    return 0;
}

// Where each quadrant's colour stands on the screen: its centre and how many pixels show it.
struct Quadrants {
    std::array<double, 4> sx{}, sy{};
    std::array<long, 4> count{};
};

bool measure(const char* shot, Quadrants& m)
{
    const QImage image = QImage(QString::fromLocal8Bit(shot)).convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Quadrant q = classify(image.pixel(x, y));
            if (q == None)
                continue;
            m.sx[q] += x;
            m.sy[q] += y;
            ++m.count[q];
        }
    for (int q = 0; q < 4; ++q)
        if (m.count[q] > 0) {
            m.sx[q] /= m.count[q];
            m.sy[q] /= m.count[q];
            std::printf("%s centre (%.0f, %.0f) of %ld pixels\n", names[q], m.sx[q], m.sy[q], m.count[q]);
        }
    return true;
}

// The screenshot is read and shows every quadrant's colour widely enough to place it.
bool everyQuadrantShown(const char* shot, Quadrants& m)
{
    if (!measure(shot, m)) {
        fail("cannot read the screenshot");
        return false;
    }
    for (int q = 0; q < 4; ++q)
        if (m.count[q] < 2000) {
            std::fprintf(stderr, "e2e_check: only %ld %s pixels on the screen\n", m.count[q], names[q]);
            return false;
        }
    return true;
}

int upright(const char* shot)
{
    Quadrants m;
    if (!everyQuadrantShown(shot, m))
        return 1;
    const auto& sx = m.sx;
    const auto& sy = m.sy;
    // As made: red top-left, green top-right, blue bottom-left, yellow bottom-right.
    if (!(sx[Red] < sx[Green] && sx[Blue] < sx[Yellow] && sy[Red] < sy[Blue] && sy[Green] < sy[Yellow]))
        return fail("the quadrants are not where the picture has them");
    if (sx[Green] - sx[Red] <= sy[Blue] - sy[Red])
        return fail("the picture on the screen is not wider than tall");
    return 0;
}

int blank(const char* shot)
{
    Quadrants m;
    if (!measure(shot, m))
        return fail("cannot read the screenshot");
    for (int q = 0; q < 4; ++q)
        if (m.count[q] >= 200) {
            std::fprintf(stderr, "e2e_check: %ld %s pixels on a screen without the picture\n", m.count[q], names[q]);
            return 1;
        }
    return 0;
}

int shown(const char* shot)
{
    Quadrants m;
    if (!everyQuadrantShown(shot, m))
        return 1;
    const auto& sx = m.sx;
    const auto& sy = m.sy;
    // Turned clockwise: blue top-left, red top-right, yellow bottom-left, green bottom-right.
    const bool ok = sx[Blue] < sx[Red] && sx[Yellow] < sx[Green] && sy[Blue] < sy[Yellow] && sy[Red] < sy[Green];
    if (!ok)
        return fail("the quadrants are not where a clockwise turn puts them");
    // The turned picture is upright: taller than wide, so its quadrants lie farther apart vertically.
    if (sy[Yellow] - sy[Blue] <= sx[Red] - sx[Blue])
        return fail("the picture on the screen is not taller than wide");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "make") == 0)
        return makePicture().save(QString::fromLocal8Bit(argv[2])) ? 0 : fail("cannot write the picture");
    if (argc == 4 && std::strcmp(argv[1], "saved") == 0)
        return saved(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "shown") == 0)
        return shown(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "upright") == 0)
        return upright(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "blank") == 0)
        return blank(argv[2]);
    if (argc == 8 && std::strcmp(argv[1], "cropped") == 0) {
        const int x0 = std::atoi(argv[4]), y0 = std::atoi(argv[5]), x1 = std::atoi(argv[6]), y1 = std::atoi(argv[7]);
        return cropped(argv[2], argv[3], QRect(x0, y0, x1 - x0, y1 - y0));
    }
    std::fputs("usage: e2e_check make IN | saved OUT IN | cropped OUT IN X0 Y0 X1 Y1 | shown SHOT | upright SHOT | "
               "blank SHOT\n",
               stderr);
    return 2;
}
