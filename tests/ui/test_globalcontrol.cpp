// The one-click panel over two services that run fakesvc: which buttons each aggregate state
// shows, what each click emits, its size and place, and the setup click's checks (a taken port
// moves, a weak database password is asked about, the setup runs when the question is
// cancelled).

#include "controller.h"
#include "gcontext.h"
#include "globalcontrol.h"
#include "gscale.h"
#include "windowtree.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "panelfixture.h"

#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// A pointer stays null when no button of the panel carries the matching text.
struct Buttons {
    QPushButton* install = nullptr;
    QPushButton* installing = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* visit = nullptr;
};

} // namespace

// The slots run in the order declared and share one running panel. Its state goes from
// notInstalled through installing to installed and back to notInstalled, so each slot starts from
// what the one before left, and moving or skipping one breaks those after it.
class TestGlobalControl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void notInstalledOffersSetup();
    void setupClick();
    void installingShowsTheIndicator();
    void installedOffersStopAndVisit();
    void sizeAndPlace();
    void languageSwitchCentresAgain();
    void stopClick();

private:
    // The panel's buttons by their texts in the current language.
    Buttons buttons() const;
    QList<QPushButton*> visibleButtons() const;
    void checkSizeAndPlace();

    std::unique_ptr<WindowTree> m_tree;
    // Keeps listening for the whole run, so the configured web port stays taken while setup looks
    // for another.
    QTcpServer m_blocker;
    quint16 m_webPort = 0;
    // This and the two pointers below are set in initTestCase and are not deleted here.
    Controller* m_controller = nullptr;
    MainWindow* m_window = nullptr;
    GlobalControl* m_panel = nullptr;
};

void TestGlobalControl::initTestCase()
{
    m_tree = std::make_unique<WindowTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    // The web service's own port is taken; its candidates follow it.
    QVERIFY(m_blocker.listen(QHostAddress::LocalHost, 0));
    // Listening on port 0 lets the system pick a free port, which is read back here for the
    // configuration.
    m_webPort = m_blocker.serverPort();
    const quint16 mysqlPort = WindowTree::freePort();
    QVERIFY(m_tree->addFakeService(QStringLiteral("web")) && m_tree->addFakeService(QStringLiteral("mysql")));
    // The first automatic port is the taken one, so setup has to go on to the second: with the
    // blocker on 40000 the list is [40000, 40040]. The short database password is there to raise
    // the question that setupClick declines.
    const QByteArray config = "common:\n  envPath: [\"%ROOT_PATH%bin\"]\nservice:\n"
                              "  - apache: ~\n    enabled: false\n"
        + WindowTree::fakeServiceItem(QStringLiteral("web"), QStringLiteral("RvGcWeb"), m_webPort,
                                         "title: Web\nautoPorts: [" + QByteArray::number(m_webPort) + ", "
                                             + QByteArray::number(m_webPort + 40) + "]")
        + WindowTree::fakeServiceItem(QStringLiteral("mysql"), QStringLiteral("RvGcMysql"), mysqlPort,
                                         "title: Store\naccount: root\npassword: weak1");
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/rigdock/config.yml"), config));
    // Both files have to be in place before startPanel. English is pinned because the tests start
    // from that language.
    QVERIFY(m_tree->writeFile(QStringLiteral("tmp/rigdock.yml"), "lang: en\n"));
    setUpPanelApplication();
    m_controller = startPanel();
    m_window = panelWindow();
    QVERIFY(m_window);
    m_panel = m_window->findChild<GlobalControl*>();
    QVERIFY(m_panel);
}

// Buttons are recognised by their current text, hidden ones included, so a lookup finds them only
// under the language now loaded. If two shared a text, the later child would win.
Buttons TestGlobalControl::buttons() const
{
    Buttons found;
    const QList<QPushButton*> all = m_panel->findChildren<QPushButton*>();
    for (QPushButton* button : all) {
        if (button->text() == GLang::text(QStringLiteral("window.notInstalled")))
            found.install = button;
        else if (button->text() == GLang::text(QStringLiteral("window.installing")))
            found.installing = button;
        else if (button->text() == GLang::text(QStringLiteral("window.installed.stop")))
            found.stop = button;
        else if (button->text() == GLang::text(QStringLiteral("window.installed.visit")))
            found.visit = button;
    }
    return found;
}

QList<QPushButton*> TestGlobalControl::visibleButtons() const
{
    QList<QPushButton*> visible;
    const QList<QPushButton*> all = m_panel->findChildren<QPushButton*>();
    for (QPushButton* button : all) {
        // Asks whether the button would show if the panel did, so the answer does not depend on
        // the window itself being on screen.
        if (button->isVisibleTo(m_panel))
            visible.append(button);
    }
    // Child order need not be screen order. Sorting by x lets the callers compare against a list
    // written from left to right.
    std::sort(visible.begin(), visible.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    return visible;
}

// A failed check returns only from this helper. The calling slot is marked failed but carries on
// with its next line.
void TestGlobalControl::checkSizeAndPlace()
{
    const int height = m_window->height();
    QCOMPARE(m_panel->y(), height / 3);
    // Both coordinates come from the window's height, its width plays no part. With a height of
    // 570 and a panel 200 wide, y is 190 and x is 285 - 100 = 185.
    QCOMPARE(m_panel->x(), height / 2 - m_panel->width() / 2);
    // Only two scales are provided for: whatever is not 1.0 takes the larger minimum.
    const int minimum = testScale() == 1.0f ? 176 : 265;
    for (QPushButton* button : visibleButtons())
        QVERIFY2(button->width() >= minimum, qPrintable(objectPath(button) + " " + QString::number(button->width())));
}

void TestGlobalControl::notInstalledOffersSetup()
{
    QCOMPARE(m_controller->state(), QStringLiteral("notInstalled"));
    const Buttons found = buttons();
    // The visible list holds no null pointers, so this also proves that the install button was
    // found before it is used below.
    QCOMPARE(visibleButtons(), QList<QPushButton*> {found.install});
    QVERIFY(found.install->property("forUse") == QStringLiteral("installBtn"));
    QCOMPARE(found.install->cursor().shape(), Qt::PointingHandCursor);
    checkSizeAndPlace();
}

void TestGlobalControl::setupClick()
{
    // The spies have to exist before the click, since they record only what is emitted after they
    // are attached.
    QSignalSpy setup(m_panel, &GlobalControl::oneClickSetup);
    QSignalSpy stop(m_panel, &GlobalControl::oneClickStop);
    QSignalSpy visit(m_panel, &GlobalControl::clickVisit);
    ModalDriver driver;
    // The weak password is asked about; the answer is a cancel.
    driver.answer(ModalDriver::Answer::Decline);
    clickAt(buttons().install);
    // Read straight after the click without waiting, so the question must have been put and
    // answered while the click was being handled. That is why the answer is given to the driver
    // beforehand.
    QVERIFY2(driver.isDone(), qPrintable(driver.failure()));
    QVERIFY(driver.dialog() == nullptr || !driver.dialog()->isVisible());
    QCOMPARE(setup.count(), 1);
    // Counts cannot be negative, so a sum of zero means that neither signal came.
    QCOMPARE(stop.count() + visit.count(), 0);

    const QString moved = m_controller->userValue(QStringLiteral("web.port"));
    // An empty value would mean that no new port was stored, and an equal one that setup kept the
    // taken port. The lines below expect the same new port in the context variable and in the
    // user's file.
    QVERIFY2(!moved.isEmpty() && moved != QString::number(m_webPort), qPrintable(moved));
    QCOMPARE(GContext::instance()->var(QStringLiteral("WEB_PORT")), moved);
    QVERIFY(m_tree->readFile(QStringLiteral("tmp/rigdock.yml")).contains(moved.toUtf8()));
    // Cancelled: nothing stored, and the setup started all the same.
    QCOMPARE(m_controller->userValue(QStringLiteral("mysql.password")), QString());
    // The next slot relies on this state, and on no refresh coming in between.
    QCOMPARE(m_controller->state(), QStringLiteral("installing"));
}

void TestGlobalControl::installingShowsTheIndicator()
{
    const Buttons found = buttons();
    QCOMPARE(visibleButtons(), QList<QPushButton*> {found.installing});
    QCOMPARE(found.installing->cursor().shape(), Qt::ArrowCursor);
    QSignalSpy setup(m_panel, &GlobalControl::oneClickSetup);
    QSignalSpy stop(m_panel, &GlobalControl::oneClickStop);
    QSignalSpy visit(m_panel, &GlobalControl::clickVisit);
    clickAt(found.installing);
    // The indicator is a button too, so a click on it must be shown to emit none of the panel's
    // signals.
    QCOMPARE(setup.count() + stop.count() + visit.count(), 0);
    checkSizeAndPlace();

    // Kept as written: "installing" lasts only until the next refresh, which the end of a row's
    // operation brings while the setup still runs.
    m_controller->refreshState(true);
    m_window->refreshGlobalControl();
    QVERIFY(m_controller->state() != QLatin1String("installing"));
    // The pointer was taken before the refresh, so the button is expected to be hidden and not
    // deleted.
    QVERIFY(!found.installing->isVisibleTo(m_panel));
}

void TestGlobalControl::installedOffersStopAndVisit()
{
    // Setup goes on in the background. This polls with the event loop running, for up to 60
    // seconds, whatever state the refresh in the slot before left.
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->state(), QStringLiteral("installed"), 60000);
    const Buttons found = buttons();
    // The order matters: stop stands to the left of visit.
    QCOMPARE(visibleButtons(), (QList<QPushButton*> {found.stop, found.visit}));
    for (QPushButton* button : {found.stop, found.visit}) {
        QCOMPARE(button->property("forUse").toString(), QStringLiteral("uninstallBtn"));
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    }
    UrlRecorder recorder;
    QSignalSpy visit(m_panel, &GlobalControl::clickVisit);
    QSignalSpy stop(m_panel, &GlobalControl::oneClickStop);
    clickAt(found.visit);
    QCOMPARE(visit.count(), 1);
    QCOMPARE(stop.count(), 0);
    QCOMPARE(recorder.urls.size(), 1);
    // Only the start is compared, because setupClick moved the web port and the rest of the
    // address is not fixed.
    QVERIFY(recorder.urls.first().toString().startsWith(QStringLiteral("http://127.0.0.1")));
}

void TestGlobalControl::sizeAndPlace()
{
    checkSizeAndPlace();
    // checkSizeAndPlace measures against the window's own height and would accept a window of the
    // wrong size. The literals pin it down: 570 / 3 = 190, and 855 / 3 = 285 at the larger scale.
    QCOMPARE(m_panel->y(), testScale() == 1.0f ? 190 : 285);
    QCOMPARE(m_panel->layout()->spacing(), testScale() == 1.0f ? 16 : 24);
}

void TestGlobalControl::languageSwitchCentresAgain()
{
    // Texts of different length can change the panel's width, so x has to follow: 300 wide gives
    // 285 - 150 = 135, 340 wide gives 115. English comes last, so that stopClick runs in the
    // language the test began with.
    for (const QString& code : {QStringLiteral("zh-cn"), QStringLiteral("zh-tw"), QStringLiteral("en")}) {
        m_window->setLanguage(code);
        QCOMPARE(buttons().stop->text(), GLang::text(QStringLiteral("window.installed.stop")));
        checkSizeAndPlace();
    }
}

void TestGlobalControl::stopClick()
{
    QSignalSpy stop(m_panel, &GlobalControl::oneClickStop);
    clickAt(buttons().stop);
    QCOMPARE(stop.count(), 1);
    // Both sides are evaluated again on each poll, so the comparison follows the buttons while the
    // services stop in the background.
    QTRY_COMPARE_WITH_TIMEOUT(visibleButtons(), QList<QPushButton*> {buttons().install}, 60000);
    QCOMPARE(m_controller->state(), QStringLiteral("notInstalled"));
}

QTEST_MAIN(TestGlobalControl)
#include "test_globalcontrol.moc"
