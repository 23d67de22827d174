// SPDX-License-Identifier: GPL-3.0-or-later
// The program's pictures on a screen at 200 % (QT_SCALE_FACTOR=2, offscreen): the editor
// shows the picture at device resolution, one to one, and the icons, the about box's
// picture and the dialogs' preview are drawn at their device size.
#include "app/application.h"
#include "app/form1.h"
#include "app/form2.h"
#include "app/picture_preview.h"
#include "app/resources.h"
#include "editor/widget/crop_editor.h"
#include "picture_io/picture_file.h"
#include "support/fake_dialogs.h"

#include "raster/core/bitmap.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace ramkor {

namespace {

// Lines one pixel wide, every other column and every third row, with a few dots: detail
// that a picture blown up from logical pixels loses.
std::unique_ptr<ScreenBitmap> finePicture(int w, int h)
{
    auto picture = std::make_unique<ScreenBitmap>(w, h, Pixel{255, 255, 255, 255});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x % 2 == 0 || y % 3 == 0 || (x * 7 + y * 13) % 29 == 0)
                picture->setPixel(x, y, Pixel{20, 30, 40, 255});
    return picture;
}

// The share of 2 x 2 blocks, on even coordinates within `r`, whose four pixels are one
// colour: 1 for a picture blown up to twice its size.
double blockedShare(const QImage& image, QRect r)
{
    int blocks = 0;
    int uniform = 0;
    for (int y = r.top() & ~1; y + 1 <= r.bottom(); y += 2)
        for (int x = r.left() & ~1; x + 1 <= r.right(); x += 2) {
            const QRgb p = image.pixel(x, y);
            ++blocks;
            if (image.pixel(x + 1, y) == p && image.pixel(x, y + 1) == p && image.pixel(x + 1, y + 1) == p)
                ++uniform;
        }
    return blocks ? static_cast<double>(uniform) / blocks : 1;
}

QImage asImage(const CustomBitmap& b)
{
    QImage image(b.width(), b.height(), QImage::Format_RGB32);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const Pixel p = b.getPixel(x, y);
            image.setPixel(x, y, qRgb(p.red, p.green, p.blue));
        }
    return image;
}

} // namespace

class HidpiTest : public QObject {
    Q_OBJECT

  private slots:
    void theScreenIsAt200Percent() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }

    void editorShowsThePictureAtDeviceResolution()
    {
        CropEditor editor;
        editor.resize(446, 458);
        QCOMPARE(editor.compositionRatio(), 2.0);
        editor.setKeepAspectRatio(false); // the first frame is then the whole display
        const auto picture = finePicture(1200, 900);
        editor.setBitmap(*picture);
        QImage shown = editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(892, 916));
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        shown.setDevicePixelRatio(1);
        // Presented one to one: the grabbed pixels are the composition's.
        QCOMPARE(shown, asImage(editor.core().screen()));
        // Inside the frame, away from its lines, the picture shrunk straight to the device
        // size shows, without the blocks of the logical copy blown up.
        const Rect display = editor.core().displayRect();
        const auto straight = picture->resample(2 * display.width(), 2 * display.height(), rmFineResample);
        const QRect inside(4 + 40, 4 + 40, 2 * display.width() - 80, 2 * display.height() - 80);
        for (int y = inside.top(); y <= inside.bottom(); y += 7)
            for (int x = inside.left(); x <= inside.right(); x += 5) {
                const Pixel p = straight->getPixel(x - 4, y - 4);
                QCOMPARE(shown.pixel(x, y), qRgb(p.red, p.green, p.blue));
            }
        qInfo("2 x 2 blocks of one colour: %.3f", blockedShare(shown, inside));
        QVERIFY(blockedShare(shown, inside) < 0.5);
    }

    void iconsAreDrawnAtTheDeviceSize()
    {
        const QIcon icon = exactIcon(QStringLiteral(":/icons/about.svg"), QSize(16, 16));
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
        const QPixmap shown = icon.pixmap(QSize(16, 16), 2.0);
        QCOMPARE(shown.size(), QSize(32, 32));
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        QCOMPARE(shown.toImage(), exactPixmap(QStringLiteral(":/icons/about.svg"), QSize(16, 16), 2).toImage());
        // Not the 16-pixel drawing enlarged.
        const QImage small = exactPixmap(QStringLiteral(":/icons/about.svg"), QSize(16, 16), 1).toImage();
        QVERIFY(shown.toImage() != small.scaled(32, 32));
        test::FakeDialogs dialogs;
        Form1 window(dialogs);
        QVERIFY(window.windowIcon().availableSizes().contains(QSize(96, 96)));
    }

    void aboutBoxPictureAtTheDeviceSize()
    {
        Form2 about;
        about.show();
        const auto* image = about.findChild<QLabel*>(QStringLiteral("Image1"));
        QVERIFY(image);
        QCOMPARE(image->pixmap().size(), image->size() * 2);
        QCOMPARE(image->pixmap().devicePixelRatio(), 2.0);
    }

    void previewAtTheDeviceSize()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fine.png"));
        const auto picture = finePicture(1000, 800);
        saveToFile(*picture, path.toStdString());
        PicturePreview preview;
        preview.show();
        preview.showFile(path);
        const QImage shown = preview.shownPicture();
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        // Twice the logical fit, and the engine's straight shrink to that size.
        QVERIFY2(shown.width() > 300 && shown.width() <= 400, qPrintable(QString::number(shown.width())));
        const auto straight = picture->resample(shown.width(), shown.height(), rmFineResample);
        for (int y = 0; y < shown.height(); y += 9)
            for (int x = 0; x < shown.width(); x += 7) {
                const Pixel p = straight->getPixel(x, y);
                QCOMPARE(shown.pixel(x, y), qRgba(p.red, p.green, p.blue, p.alpha));
            }
    }
};

} // namespace ramkor

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    ramkor::Application app(argc, argv);
    ramkor::HidpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "hidpi_test.moc"
