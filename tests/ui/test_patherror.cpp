// An installation path the rule refuses: the panel's ControllerUi shows only the message
// window, with the texts exactly as fixed, makes no main window, and closing the message ends
// the event loop.

#include "controller.h"
#include "infomessage.h"
#include "panelui.h"
#include "paths.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

// Needs a process of its own state: it sets the root path itself and runs the application's event
// loop to its end.
class TestPathError : public QObject {
    Q_OBJECT

private slots:
    void messageInsteadOfWindow();
};

void TestPathError::messageInsteadOfWindow()
{
    QTemporaryDir tree(QStringLiteral("/tmp/tessaly-ui-XXXXXX"));
    QVERIFY(tree.isValid());
    // Set before the controller is constructed, since the message is already expected once the
    // constructor returns.
    setRootPath(tree.path() + QLatin1Char('/'));
    PanelUi ui;
    Controller controller(&ui);
    QVERIFY(!controller.mainWindow());

    InfoMessage* message = nullptr;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* found = qobject_cast<InfoMessage*>(window); found && found->isVisible())
            message = found;
    }
    QVERIFY(message);
    QCOMPARE(message->windowTitle(), Controller::pathErrorTitle());
    QCOMPARE(message->windowTitle(), QStringLiteral("错误提示"));
    QStringList texts;
    for (QLabel* label : message->findChildren<QLabel*>())
        texts.append(label->text());
    QVERIFY2(texts.contains(Controller::pathErrorText()), qPrintable(texts.join(QLatin1Char('|'))));
    // A refused path must leave no settings file behind.
    QVERIFY(!QFile::exists(tree.filePath(QStringLiteral("tmp/rigdock.yml"))));

    bool watchdogFired = false;
    // Ends a loop that would otherwise hang; exit code 7 makes the comparison with 0 fail.
    QTimer::singleShot(30000, qApp, [&watchdogFired] {
        watchdogFired = true;
        qApp->exit(7);
    });
    QPointer<InfoMessage> watch(message);
    // The close is queued and runs inside exec(), so it is the loop already running that has to
    // end.
    QTimer::singleShot(0, message, &QWidget::close);
    QCOMPARE(qApp->exec(), 0);
    QVERIFY(!watchdogFired);
    // Polled, because the message may be deleted only after the loop has ended; the QPointer turns
    // null then.
    QTRY_VERIFY(watch.isNull());
}

QTEST_MAIN(TestPathError)
#include "test_patherror.moc"
