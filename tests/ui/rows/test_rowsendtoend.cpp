// The web server end to end from its row and the web-server panel: Debian's apache2 of the
// installed tree, run by the stand-in service manager, installed, stopped and started from its
// row; the product page served; login protection switched on (after the account dialog, as
// there is no password yet), enforced, and kept when the user declines to turn it off.
// Each step builds on the one before.

#include "apachesetting.h"
#include "controller.h"
#include "dialoganswers.h"
#include "preinstallchecks.h"
#include "rowspanel.h"
#include "service.h"
#include "servicecontrol.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDirIterator>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

const QString kWebName = QStringLiteral("RigdockApache");
// protection() searches the widgets and files for this text, so it must be one that does not occur
// there for another reason.
const QString kPassword = QStringLiteral("Web12345");
// An upper bound only: the waits end as soon as their condition holds.
constexpr int kOperationMs = 60000;

// The status stays 0 when no answer came in time, which matches none of the expected codes.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

} // namespace

class TestRowsEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test goes on after a failed function, so when this one fails the later ones are likely to
    // fail as a consequence.
    void install();
    void stopThenStart();
    void productPage();
    void switchOnWithoutPassword();
    void protection();
    void declineKeepsProtection();

private:
    HttpAnswer get(const QString& path, const QString& user = QString(), const QString& password = QString());
    ServiceControl* row() const { return m_panel->row(QStringLiteral("apache")); }
    // Looks a widget of the web-server panel up by object name and type; null when there is none
    // of that name with that type.
    template <typename T>
    T* part(const char* name) const { return m_panel->apachePanel()->findChild<T*>(QString::fromLatin1(name)); }

    std::unique_ptr<RowsPanel> m_panel;
    QNetworkAccessManager m_network;
    quint16 m_port = 0;
    // Set by the password prompt put in place in initTestCase; it must stay false through the
    // whole run.
    bool m_prompted = false;
};

HttpAnswer TestRowsEndToEnd::get(const QString& path, const QString& user, const QString& password)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
    // Tests for null and not for empty: leaving the user out sends no Authorization header at all.
    // Otherwise "user:password" goes out in Base64, as Basic authentication wants it.
    if (!user.isNull())
        request.setRawHeader("Authorization", "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64());
    std::unique_ptr<QNetworkReply> reply(m_network.get(request));
    // The reply can finish only once events are processed, so a spy created before the wait does
    // not miss the signal.
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(20000))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

void TestRowsEndToEnd::initTestCase()
{
    m_panel = std::make_unique<RowsPanel>();
    QVERIFY2(m_panel->error().isEmpty(), qPrintable(m_panel->error()));
    QVERIFY2(QFile::exists(QStringLiteral("/usr/sbin/apache2")), "apache2 is missing (./dev setup installs it)");
    m_port = RowsPanel::freePort();
    const QByteArray port = QByteArray::number(m_port);
    // Both entries of autoPorts are the port itself, so an automatic choice has no other port to
    // take and m_port stays valid for the requests.
    QVERIFY(m_panel->start("- apache: ~\n  port: '" + port + "'\n  autoPorts: [" + port + ", " + port + "]\n"));
    // Replaces the password prompt with one that only notes the call and returns a default answer,
    // so an unexpected prompt fails a check and does not block the run.
    setPasswordPrompt([this](const QString&, const QString&) {
        m_prompted = true;
        return PasswordAnswer{};
    });
}

void TestRowsEndToEnd::install()
{
    QVERIFY(triggerAction(row(), QStringLiteral("installAction")));
    QTRY_COMPARE_WITH_TIMEOUT(row()->progress(), QStringLiteral("install_success"), kOperationMs);
    QCOMPARE(row()->findChild<QLabel*>(QStringLiteral("statusText"))->text(),
             QString::number(m_port) + QStringLiteral(" Installed"));
    QCOMPARE(m_panel->scState(kWebName), QStringLiteral("RUNNING"));
    // Installing must work without asking the user for a password.
    QVERIFY(!m_prompted);
}

void TestRowsEndToEnd::stopThenStart()
{
    // The controller's view of the service is awaited separately from the row's progress, so that
    // the stop is triggered only once the service is known to run.
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->controller()->apacheService()->state(), QStringLiteral("RUNNING"), kOperationMs);
    QVERIFY(triggerAction(row(), QStringLiteral("stopAction")));
    QTRY_COMPARE_WITH_TIMEOUT(row()->progress(), QStringLiteral("stop_success"), kOperationMs);
    // The same before the start: stop_success on the row is not taken as proof that the controller
    // already sees STOPPED.
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->controller()->apacheService()->state(), QStringLiteral("STOPPED"), kOperationMs);
    QVERIFY(triggerAction(row(), QStringLiteral("startAction")));
    QTRY_COMPARE_WITH_TIMEOUT(row()->progress(), QStringLiteral("start_success"), kOperationMs);
    QCOMPARE(row()->findChild<QLabel*>(QStringLiteral("statusText"))->text(),
             QString::number(m_port) + QStringLiteral(" Running"));
}

void TestRowsEndToEnd::productPage()
{
    const HttpAnswer page = get(QStringLiteral("/kit/index.html"));
    QCOMPARE(page.status, 200);
    QCOMPARE(page.body, m_panel->readFile(QStringLiteral("app/kit/index.html")));
    // Two empty contents would also compare equal, so the page must have some.
    QVERIFY(!page.body.isEmpty());
}

// The shipped definition has an account and no password.
void TestRowsEndToEnd::switchOnWithoutPassword()
{
    QCheckBox* authSwitch = part<QCheckBox>("authCheckBox");
    {
        // The first click brings up the account dialog. Its first entry is empty, and the account
        // is still admin afterwards. The block ends the helper's life before the next one is
        // created.
        DialogAnswers dialogs({{ModalDriver::Answer::Confirm, {QString(), kPassword}}});
        authSwitch->click();
        QVERIFY2(dialogs.isDone(), qPrintable(dialogs.failure()));
    }
    // The first click only stored the account and password; the switch stays off until it is
    // clicked again.
    QVERIFY(!authSwitch->isChecked());
    QVERIFY(part<QLabel>("accountLabel")->text().endsWith(QLatin1String("admin")));
    QVERIFY(part<QLabel>("passwordLabel")->text().endsWith(QLatin1String("******")));

    {
        DialogAnswers dialogs({{ModalDriver::Answer::Confirm, {}}});
        // Clears the progress left by earlier steps before the click, so the install_success
        // awaited below can come only from this reinstall.
        row()->setProgress(QStringLiteral("init_self"));
        authSwitch->click();
        QVERIFY2(dialogs.isDone(), qPrintable(dialogs.failure()));
    }
    QVERIFY(authSwitch->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(row()->progress(), QStringLiteral("install_success"), kOperationMs);
    QCOMPARE(m_panel->scState(kWebName), QStringLiteral("RUNNING"));
}

void TestRowsEndToEnd::protection()
{
    // Each poll sends a new request, as the server may still be restarting with its new
    // configuration.
    QTRY_COMPARE_WITH_TIMEOUT(get(QStringLiteral("/kit/index.html")).status, 401, kOperationMs);
    // A wrong password must be refused as well; otherwise sending just any header would be enough.
    QCOMPARE(get(QStringLiteral("/kit/index.html"), QStringLiteral("admin"), QStringLiteral("Wrong123")).status, 401);
    QCOMPARE(get(QStringLiteral("/kit/index.html"), QStringLiteral("admin"), kPassword).status, 200);

    part<QPushButton>("copyPasswordButton")->click();
    // The panel shows only stars, but the button must copy the real password.
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), kPassword);

    // Includes hidden widgets. Window titles, labels and button texts are searched; the contents
    // of input fields are not.
    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        QVERIFY(!widget->windowTitle().contains(kPassword));
        if (auto* label = qobject_cast<QLabel*>(widget))
            QVERIFY(!label->text().contains(kPassword));
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QVERIFY(!button->text().contains(kPassword));
    }
    // Covers the whole tree, hidden files too, and leaves out symbolic links so the search does
    // not read files elsewhere through them.
    QDirIterator files(m_panel->root(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Looks for the password as plain UTF-8 text; a hash made from it does not match.
        QVERIFY2(!file.readAll().contains(kPassword.toUtf8()), qPrintable(file.fileName()));
    }
}

void TestRowsEndToEnd::declineKeepsProtection()
{
    QCheckBox* authSwitch = part<QCheckBox>("authCheckBox");
    DialogAnswers dialogs({{ModalDriver::Answer::Decline, {}}});
    // A check box changes its state before it reports the click, so declining has to set it back
    // to checked.
    authSwitch->click();
    QVERIFY2(dialogs.isDone(), qPrintable(dialogs.failure()));
    QVERIFY(authSwitch->isChecked());
    // The default is false, so a setting that was lost fails here just as one that was switched
    // off.
    QVERIFY(m_panel->controller()->userBool(QStringLiteral("apache.enableAuth"), false));
    // Asked once, without polling: declining starts no reinstall, so the server should be
    // answering as before.
    QCOMPARE(get(QStringLiteral("/kit/index.html")).status, 401);
    QVERIFY(!m_prompted);
}

QTEST_MAIN(TestRowsEndToEnd)
#include "test_rowsendtoend.moc"
