// SPDX-License-Identifier: GPL-3.0-or-later
// The window's background panel and the about box.
#include "app/form2.h"
#include "app/gradient_panel.h"
#include "support/app_test_main.h"

#include <QLabel>

#include <cmath>

using namespace ramkor;

namespace {

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

} // namespace

class PanelAndAboutTest : public QObject {
    Q_OBJECT

    // The main window's settings: cream at the top-left corner, medium grey one height below.
    static void configure(GradientPanel& panel)
    {
        panel.setStartColor(QColor(255, 251, 240));
        panel.setEndColor(QColor(160, 160, 164));
        panel.setPoint1(QPointF(0, 0));
        panel.setPoint2(QPointF(0, 100));
    }

  private slots:
    void diamondCorners()
    {
        GradientPanel panel;
        configure(panel);
        const QImage image = panel.render(QSize(695, 469));
        QCOMPARE(image.size(), QSize(695, 469));
        const QRgb cream = qRgb(255, 251, 240);
        const QRgb grey = qRgb(160, 160, 164);
        QVERIFY(distance(image.pixel(0, 0), cream) <= 2);
        QCOMPARE(image.pixel(0, 468), grey);
        QCOMPARE(image.pixel(694, 468), grey);
        // Along and across the axis count alike: a pixel as far right as another is down has its colour.
        QCOMPARE(image.pixel(200, 0), image.pixel(0, 200));
        QCOMPARE(image.pixel(120, 100), image.pixel(100, 120));
    }

    // Colour changes steadily from the first point outwards, in both directions.
    void diamondIsMonotonic()
    {
        GradientPanel panel;
        configure(panel);
        const QImage image = panel.render(QSize(300, 200));
        for (int i = 1; i < 200; ++i) {
            QVERIFY(qRed(image.pixel(0, i)) <= qRed(image.pixel(0, i - 1)));
            QVERIFY(qRed(image.pixel(i, 0)) <= qRed(image.pixel(i - 1, 0)));
            QVERIFY(qRed(image.pixel(i, i)) <= qRed(image.pixel(i - 1, i - 1)));
        }
        // The lines of one colour are diamonds: (d, 0), (0, d) and (d/2, d/2) share a colour.
        QCOMPARE(image.pixel(80, 0), image.pixel(40, 40));
    }

    void panelPaintsItsGradient()
    {
        GradientPanel panel;
        configure(panel);
        panel.resize(120, 90);
        const QImage grabbed = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(grabbed, panel.render(QSize(120, 90)));
    }

    void aboutBox()
    {
        Form2 about;
        QCOMPARE(about.windowTitle(), QStringLiteral("Про програму"));
        QCOMPARE(about.size(), QSize(350, 155));
        QCOMPARE(about.minimumSize(), about.maximumSize());
        QCOMPARE(about.windowIcon().availableSizes(), QList<QSize>{QSize(16, 16)});
        QVERIFY(!about.isModal());
        QStringList texts;
        for (QLabel* label : about.findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Ramkor")));
        QVERIFY(texts.contains(QStringLiteral("Версія " RAMKOR_TEST_VERSION)));
        // What the program does, in one line that the box shows whole.
        auto* what = about.findChild<QLabel*>(QStringLiteral("Label3"));
        QVERIFY(what);
        QVERIFY(!what->text().contains(QLatin1Char('\n')));
        QVERIFY2(what->fontMetrics().horizontalAdvance(what->text()) <= what->contentsRect().width(),
                 qPrintable(what->text()));
        QVERIFY(what->fontMetrics().height() <= what->contentsRect().height());
        QVERIFY(QRect(QPoint(0, 0), about.size()).contains(what->geometry()));
        // The program must not end while only the about box is left open after the main window closed.
        QVERIFY(!about.testAttribute(Qt::WA_QuitOnClose));
        about.show();
        about.close();
        QVERIFY(!about.isVisible());
        about.show();
        QVERIFY(about.isVisible());
    }
};

RAMKOR_APP_TEST_MAIN(PanelAndAboutTest)
#include "panel_and_about_test.moc"
