// SPDX-License-Identifier: GPL-3.0-or-later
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
//   e2e_check make-large IN.bmp W H   a W x H reddish picture, every pixel told apart from
//                                     its neighbours within 64 by the low bits of red and green
//   e2e_check part OUT IN X Y W H     OUT holds the part of IN at (X, Y), W x H, pixel for pixel
//   e2e_check reddish SHOT X Y        SHOT shows the reddish picture at (X, Y)
//   e2e_check make-fine IN.png        a 3000 x 2000 picture of one-pixel lines and small
//                                     text, with a red square in its top-left corner
//   e2e_check sharp SHOT IN W H [BASELINE]
//                                     finds IN shown W x H device pixels large in SHOT and
//                                     prints how far SHOT differs there from IN shrunk
//                                     straight to W x H (mean over the channels); with
//                                     BASELINE (that figure at scale 1), also checks that it
//                                     is about as close, closer than the copy at half the
//                                     size blown up, and shows no 2 x 2 blocks
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTransform>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// Red and green count the column and row within 64, blue the block of 64 within 256: a part
// moved by any number of pixels below 64 shows other values.
QImage makeLargePicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb(192 | (x & 63), y & 63, 32 | ((x >> 6) & 3) | (((y >> 6) & 3) << 2));
    }
    return image;
}

int part(const char* out, const char* in, const QRect& r)
{
    QImage result(QString::fromLocal8Bit(out));
    QImage source(QString::fromLocal8Bit(in));
    if (result.isNull() || source.isNull())
        return fail("cannot read the pictures");
    if (r.isEmpty() || !source.rect().contains(r))
        return fail("the expected part is not inside the picture");
    const QImage expected = source.convertToFormat(QImage::Format_ARGB32).copy(r);
    if (!samePixels(result.convertToFormat(QImage::Format_ARGB32), expected))
        return 1;
    std::printf("part: %dx%d from (%d, %d), every pixel as expected\n", r.width(), r.height(), r.x(), r.y());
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
            m.sx[q] /= static_cast<double>(m.count[q]);
            m.sy[q] /= static_cast<double>(m.count[q]);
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

// Lines one picture pixel wide at uneven spacings, diagonals and small text: detail that
// shows at a screen's device resolution and is lost in a copy of half that size.
QImage makeFinePicture()
{
    QImage image(3000, 2000, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (x % 9 == 0 || y % 11 == 0 || (x + 2 * y) % 37 == 0)
                row[x] = qRgb(10, 10, 10);
    }
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int y = 340; y < image.height(); y += 60)
        painter.drawText(QPoint(320, y), QStringLiteral("Ramkor: fine text, 0123456789 — тонкий текст"));
    painter.fillRect(QRect(0, 0, 300, 300), QColor(230, 20, 20));
    return image;
}

bool reddish(QRgb p)
{
    return qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90;
}

// Mean difference per channel between `shot` at `at` and `reference` over `inner` (in the
// reference's coordinates).
double difference(const QImage& shot, QPoint at, const QImage& reference, const QRect& inner)
{
    double sum = 0;
    long count = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QPoint s(at.x() + x, at.y() + y);
            if (!shot.rect().contains(s))
                return 1e9;
            const QRgb a = shot.pixel(s), b = reference.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            count += 3;
        }
    return count ? sum / static_cast<double>(count) : 1e9;
}

// The share of 2 x 2 blocks of one colour on even offsets from `at` over `inner`.
double blocked(const QImage& shot, QPoint at, const QRect& inner)
{
    long blocks = 0, uniform = 0;
    for (int y = inner.top(); y + 1 <= inner.bottom(); y += 2)
        for (int x = inner.left(); x + 1 <= inner.right(); x += 2) {
            const QPoint s(at.x() + x, at.y() + y);
            const QRgb p = shot.pixel(s);
            ++blocks;
            if (shot.pixel(s.x() + 1, s.y()) == p && shot.pixel(s.x(), s.y() + 1) == p &&
                shot.pixel(s.x() + 1, s.y() + 1) == p)
                ++uniform;
        }
    return blocks ? static_cast<double>(uniform) / static_cast<double>(blocks) : 1;
}

int reddishAt(const char* shot, int x, int y)
{
    const QImage image(QString::fromLocal8Bit(shot));
    if (image.isNull() || !image.rect().contains(x, y))
        return fail("cannot read the screenshot");
    return reddish(image.pixel(x, y)) ? 0 : 1;
}

int sharp(const char* shotPath, const char* in, int w, int h, const char* baseline)
{
    const QImage shot = QImage(QString::fromLocal8Bit(shotPath)).convertToFormat(QImage::Format_RGB32);
    const QImage source = QImage(QString::fromLocal8Bit(in)).convertToFormat(QImage::Format_RGB32);
    if (shot.isNull() || source.isNull() || w < 40 || h < 40)
        return fail("cannot read the pictures");
    const QImage straight = source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The red square ends 300 / 3000 of the way across: its right and bottom edges on the
    // screen place the picture.
    const int redEnd = static_cast<int>(std::lround(300.0 * w / source.width()));
    const int redBottom = static_cast<int>(std::lround(300.0 * h / source.height()));
    QPoint estimate(-1, -1);
    for (int y = 0; y < shot.height() && estimate.x() < 0; ++y)
        for (int x = 0; x + 1 < shot.width(); ++x)
            if (reddish(shot.pixel(x, y)) && !reddish(shot.pixel(x + 1, y)) && x >= redEnd &&
                reddish(shot.pixel(x - redEnd / 2, y)) && y + redBottom / 2 < shot.height() &&
                reddish(shot.pixel(x - redEnd / 2, y + redBottom / 2))) {
                int bottom = y;
                while (bottom + 1 < shot.height() && reddish(shot.pixel(x - redEnd / 2, bottom + 1)))
                    ++bottom;
                estimate = QPoint(x + 1 - redEnd, bottom + 1 - redBottom);
                break;
            }
    if (estimate.x() < 0)
        return fail("the picture's red corner is not on the screen");
    // Away from the frame's lines and anchors on the display's edges.
    const int margin = std::max(w, h) / 40 + 4;
    const QRect inner(margin, margin, w - 2 * margin, h - 2 * margin);
    QPoint at;
    double best = 1e9;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const QPoint p = estimate + QPoint(dx, dy);
            const double d = difference(shot, p, straight, inner);
            if (d < best) {
                best = d;
                at = p;
            }
        }
    std::printf("%.3f\n", best);
    if (!baseline)
        return 0;
    // The copy at half the size, blown up as a screen at 200 % did before.
    const QImage half = source.scaled(w / 2, h / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .scaled(w / 2 * 2, h / 2 * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const double blownUp = difference(half, QPoint(0, 0), straight, inner.intersected(half.rect()));
    const double blocks = blocked(shot, at, inner);
    const double before = std::atof(baseline);
    std::fprintf(stderr, "e2e_check: difference %.3f, at scale 1 %.3f, blown up %.3f; 2 x 2 blocks %.3f\n", best,
                 before, blownUp, blocks);
    if (best > 1.5 * before + 2)
        return fail("the picture is not as close to the straight shrink as at scale 1");
    if (best * 2 > blownUp)
        return fail("the picture is no closer to the straight shrink than the half-size copy blown up");
    if (blocks > 0.5)
        return fail("the picture is shown in blocks of 2 x 2 pixels");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Only the text of the fine picture needs fonts, and so a platform.
    const bool drawsText = argc >= 2 && std::strcmp(argv[1], "make-fine") == 0;
    if (drawsText)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app =
        drawsText ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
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
    if (argc == 3 && std::strcmp(argv[1], "make-fine") == 0)
        return makeFinePicture().save(QString::fromLocal8Bit(argv[2])) ? 0 : fail("cannot write the picture");
    if (argc == 5 && std::strcmp(argv[1], "make-large") == 0)
        return makeLargePicture(std::atoi(argv[3]), std::atoi(argv[4])).save(QString::fromLocal8Bit(argv[2]))
                   ? 0
                   : fail("cannot write the picture");
    if (argc == 8 && std::strcmp(argv[1], "part") == 0)
        return part(argv[2], argv[3],
                    QRect(std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])));
    if (argc == 5 && std::strcmp(argv[1], "reddish") == 0)
        return reddishAt(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if ((argc == 6 || argc == 7) && std::strcmp(argv[1], "sharp") == 0)
        return sharp(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), argc == 7 ? argv[6] : nullptr);
    if (argc == 8 && std::strcmp(argv[1], "cropped") == 0) {
        const int x0 = std::atoi(argv[4]), y0 = std::atoi(argv[5]), x1 = std::atoi(argv[6]), y1 = std::atoi(argv[7]);
        return cropped(argv[2], argv[3], QRect(x0, y0, x1 - x0, y1 - y0));
    }
    std::fputs("usage: e2e_check make IN | saved OUT IN | cropped OUT IN X0 Y0 X1 Y1 | shown SHOT | upright SHOT | "
               "blank SHOT | make-fine IN | sharp SHOT IN W H [BASELINE] | make-large IN W H | part OUT IN X Y W H | "
               "reddish SHOT X Y\n",
               stderr);
    return 2;
}
