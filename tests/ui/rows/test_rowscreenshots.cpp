// Screenshots of the service rows in the main window, log hidden, on an X server of its own
// (with_xvfb.sh): six rows in the six Windows states, and the same six rows after progress
// texts, for every theme and language at 96 dpi and blue/en at 144 dpi. Saved below
// build/screens and checked for size and content, never against reference pictures.

#include "mainwindow.h"
#include "rowspanel.h"
#include "screenshotcheck.h"
#include "servicecontainer.h"
#include "servicecontrol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

const QString kScreensDir = QStringLiteral(RIGDOCK_SCREENS_DIR);
constexpr int kPaintBoundMs = 10000;

// The rows in order: the service id, the state the stand-in manager holds (empty: never
// registered), and the progress text of the second picture.
struct RowCase {
    const char* id;
    const char* state;
    const char* progress;
};
const RowCase kRows[] = {
    {"apache", "RUNNING", "install_ing"},      {"stopped", "STOPPED", "install_success"},
    {"absent", "", "install_error"},           {"paused", "PAUSED", "stop_success"},
    {"starting", "START_PENDING", "uninstall_success"}, {"stopping", "STOP_PENDING", "start_error"},
};

int dpi()
{
    const int value = qEnvironmentVariableIntValue("QT_FONT_DPI");
    return value > 0 ? value : 96;
}

QString windowsName(const char* id)
{
    return QStringLiteral("RvShot_") + QString::fromLatin1(id);
}

} // namespace

class TestRowScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void picture_data();
    void picture();

private:
    bool registerRow(const RowCase& row, QByteArray* items);
    // Grabs until the picture passes its checks (it is painted and flushed) or the bound passes;
    // empty when it passed, else the last failure.
    QString grabChecked(QImage* picture) const;

    std::unique_ptr<RowsPanel> m_panel;
    MainWindow* m_window = nullptr;
};

bool TestRowScreenshots::registerRow(const RowCase& row, QByteArray* items)
{
    const QString id = QString::fromLatin1(row.id);
    const QString state = QString::fromLatin1(row.state);
    const quint16 port = RowsPanel::freePort();
    // The web server shows its panel under the rows, with an account and a masked password.
    const QByteArray extra = id == QLatin1String("apache") ? "title: Apache\naccount: admin\npassword: Shot1234"
                                                           : "title: " + id.toUtf8();
    *items += RowsPanel::fakeServiceItem(id, windowsName(row.id), port, extra);
    if (!m_panel->addFakeService(id))
        return false;
    if (state.isEmpty())
        return true;
    if (!m_panel->registerService(windowsName(row.id), id, port))
        return false;
    if (state == QLatin1String("RUNNING"))
        return m_panel->startService(windowsName(row.id));
    return state == QLatin1String("STOPPED") || m_panel->forceState(windowsName(row.id), state);
}

void TestRowScreenshots::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(QDir().mkpath(kScreensDir));
    m_panel = std::make_unique<RowsPanel>();
    QVERIFY2(m_panel->error().isEmpty(), qPrintable(m_panel->error()));
    // The pictures show the shipped English texts, not the tests' literal ones.
    QVERIFY(QFile::remove(m_panel->path(QStringLiteral("etc/rigdock/lang/en.yml"))));
    QByteArray items;
    for (const RowCase& row : kRows)
        QVERIFY2(registerRow(row, &items), row.id);
    QVERIFY(m_panel->start(items));
    m_window = m_panel->window();
    QCOMPARE(m_panel->list()->rows().size(), 6);
    m_window->move(100, 100);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestRowScreenshots::picture_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("state");
    for (const char* theme : {"blue", "green", "pink"}) {
        for (const char* language : {"zh-cn", "zh-tw", "en"}) {
            const bool chosen = qstrcmp(theme, "blue") == 0 && qstrcmp(language, "en") == 0;
            if (dpi() != 96 && !chosen)
                continue;
            for (const char* state : {"rows-states", "rows-progress"})
                QTest::addRow("%s-%s-%s", theme, language, state) << theme << language << state;
        }
    }
}

QString TestRowScreenshots::grabChecked(QImage* picture) const
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const int side = int(570 * dpi() / 96);
    const QRect rows(m_panel->list()->mapToGlobal(QPoint(0, 0)), m_panel->list()->size());
    QElapsedTimer clock;
    clock.start();
    QString failure;
    do {
        QCoreApplication::processEvents();
        *picture = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        failure = checkScreenshot(*picture, screen, m_window->frameGeometry(), QSize(side, side), false);
        if (failure.isEmpty() && distinctColours(*picture, rows) < 2)
            failure = QStringLiteral("the rows' area is one flat colour");
    } while (!failure.isEmpty() && clock.elapsed() < kPaintBoundMs);
    return failure;
}

void TestRowScreenshots::picture()
{
    QFETCH(QString, theme);
    QFETCH(QString, language);
    QFETCH(QString, state);
    m_window->setTheme(theme);
    m_window->setLanguage(language);
    QVERIFY(!m_window->isLogVisible());
    // The first picture shows each row's Windows state, the second the progress texts that the
    // Controller's operations hand to the window.
    const QList<ServiceControl*> rows = m_panel->list()->rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (state == QLatin1String("rows-states"))
            rows.at(i)->setProgress(QStringLiteral("init_self"));
        else
            m_window->updateServiceStates(rows.at(i)->serviceId() + QLatin1Char('|') + QString::fromLatin1(kRows[i].progress));
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    QImage picture;
    const QString failure = grabChecked(&picture);
    const QString file = QStringLiteral("%1/%2-%3-%4-%5.png").arg(kScreensDir, theme, language).arg(dpi()).arg(state);
    QVERIFY2(picture.save(file), qPrintable(file));
    QVERIFY2(failure.isEmpty(), qPrintable(file + QStringLiteral(": ") + failure));
    QImage saved(file);
    QCOMPARE(saved.size(), QGuiApplication::primaryScreen()->size());
}

QTEST_MAIN(TestRowScreenshots)
#include "test_rowscreenshots.moc"
