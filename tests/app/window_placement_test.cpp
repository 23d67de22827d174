// SPDX-License-Identifier: GPL-3.0-or-later
// The windows keep their stored positions where the screen has room and are moved just
// enough where it has not: on a small screen, and on the same screen scaled by two. Each
// screen is its own run of this program on the offscreen platform, which reports where
// the windows ended up.
#include "app/form1.h"
#include "app/form2.h"
#include "app/window_placement.h"
#include "support/app_test_main.h"
#include "support/fake_dialogs.h"

#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace ramkor;

namespace {

const char* const reportVariable = "RAMKOR_TEST_REPORT_PLACEMENT";

QString rectText(const QRect& r)
{
    return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The child's part: show both windows as the program does and print where they are.
int reportPlacement(int argc, char** argv)
{
    Application app(argc, argv);
    test::FakeDialogs dialogs;
    Form1 form1(dialogs);
    Form2 form2;
    form1.setAboutBox(&form2);
    form1.show();
    if (!QTest::qWaitForWindowExposed(&form1))
        return 1;
    form1.MenuItem14Click();
    if (!QTest::qWaitForWindowExposed(&form2))
        return 1;
    QTextStream out(stdout);
    out << "screen " << rectText(form1.screen()->availableGeometry()) << '\n';
    out << "form1 " << rectText(form1.frameGeometry()) << '\n';
    out << "form2 " << rectText(form2.frameGeometry()) << '\n';
    return 0;
}

struct Placement {
    QRect screen, form1, form2;
    bool ok = false;
};

QRect parseRect(const QStringList& words)
{
    return QRect(words.value(1).toInt(), words.value(2).toInt(), words.value(3).toInt(), words.value(4).toInt());
}

// Runs this program on an offscreen screen of the given size and scale factor.
Placement placementOn(const QSize& screen, const QString& scale)
{
    Placement p;
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return p;
    file.write(QStringLiteral(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": %1, "height": %2,
                                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(screen.width())
                   .arg(screen.height())
                   .toUtf8());
    file.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(reportVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    if (!scale.isEmpty())
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return p;
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.first() == QLatin1String("screen"))
            p.screen = parseRect(words);
        else if (words.first() == QLatin1String("form1"))
            p.form1 = parseRect(words);
        else if (words.first() == QLatin1String("form2"))
            p.form2 = parseRect(words);
    }
    p.ok = p.screen.isValid() && p.form1.isValid() && p.form2.isValid();
    return p;
}

} // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT

    // A window at `stored` that ended at `frame` on `screen`: inside, or with its top-left
    // corner at the screen's where it is too big; and moved no further than needed.
    static void checkPlaced(const QRect& frame, const QPoint& stored, const QRect& screen)
    {
        const QString where = rectText(frame) + QStringLiteral(" on ") + rectText(screen);
        if (frame.width() <= screen.width())
            QVERIFY2(frame.left() >= screen.left() && frame.right() <= screen.right(), qPrintable(where));
        else
            QVERIFY2(frame.left() == screen.left(), qPrintable(where));
        if (frame.height() <= screen.height())
            QVERIFY2(frame.top() >= screen.top() && frame.bottom() <= screen.bottom(), qPrintable(where));
        else
            QVERIFY2(frame.top() == screen.top(), qPrintable(where));
        // Each coordinate is the stored one, or as close to it as the screen allows.
        QVERIFY2(frame.left() == stored.x() || frame.right() == screen.right() || frame.left() == screen.left(),
                 qPrintable(where));
        QVERIFY2(frame.top() == stored.y() || frame.bottom() == screen.bottom() || frame.top() == screen.top(),
                 qPrintable(where));
    }

  private slots:
    void placedInside_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("placed");
        const QRect screen(0, 0, 1024, 768);
        QTest::newRow("fits") << QRect(518, 231, 400, 300) << screen << QPoint(518, 231);
        QTest::newRow("touches the corner") << QRect(624, 468, 400, 300) << screen << QPoint(624, 468);
        QTest::newRow("past the right") << QRect(700, 100, 400, 300) << screen << QPoint(624, 100);
        QTest::newRow("past the bottom") << QRect(100, 600, 400, 300) << screen << QPoint(100, 468);
        QTest::newRow("past both") << QRect(900, 700, 400, 300) << screen << QPoint(624, 468);
        QTest::newRow("above and left") << QRect(-50, -20, 400, 300) << screen << QPoint(0, 0);
        QTest::newRow("wider than the screen") << QRect(518, 231, 1200, 300) << screen << QPoint(0, 231);
        QTest::newRow("larger than the screen") << QRect(518, 231, 1200, 900) << screen << QPoint(0, 0);
        // A screen whose free area does not start at 0 (a panel on the left and on top).
        QTest::newRow("panel") << QRect(10, 5, 400, 300) << QRect(48, 30, 976, 738) << QPoint(48, 30);
        QTest::newRow("second screen") << QRect(1900, 231, 400, 300) << QRect(1024, 0, 1280, 1024) << QPoint(1900, 231);
        QTest::newRow("past the second screen")
            << QRect(2200, 900, 400, 300) << QRect(1024, 0, 1280, 1024) << QPoint(1904, 724);
    }
    void placedInside()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QPoint, placed);
        QCOMPARE(ramkor::placedInside(frame, available), placed);
    }

    void screens_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QRect>("logical");
        QTest::addColumn<bool>("form1Stays");
        QTest::addColumn<bool>("form2Stays");
        QTest::newRow("large") << QSize(1920, 1080) << "" << QRect(0, 0, 1920, 1080) << true << true;
        QTest::newRow("1024 x 768") << QSize(1024, 768) << "" << QRect(0, 0, 1024, 768) << false << true;
        QTest::newRow("1024 x 768 scaled by 2") << QSize(1024, 768) << "2" << QRect(0, 0, 512, 384) << false << false;
    }
    void screens()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, scale);
        QFETCH(QRect, logical);
        QFETCH(bool, form1Stays);
        QFETCH(bool, form2Stays);
        const Placement p = placementOn(screen, scale);
        QVERIFY(p.ok);
        QCOMPARE(p.screen, logical);
        const QPoint form1Stored(518, 231), form2Stored(557, 277);
        checkPlaced(p.form1, form1Stored, p.screen);
        checkPlaced(p.form2, form2Stored, p.screen);
        QCOMPARE(p.form1.topLeft() == form1Stored, form1Stays);
        QCOMPARE(p.form2.topLeft() == form2Stored, form2Stays);
        // The main window is larger than the scaled screen: its top-left corner shows.
        if (!scale.isEmpty())
            QCOMPARE(p.form1.topLeft(), logical.topLeft());
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(reportVariable))
        return reportPlacement(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    WindowPlacementTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_placement_test.moc"
