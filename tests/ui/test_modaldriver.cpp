// The test helper that answers modal dialogs: what it types and clicks, and that it gives up
// instead of letting a test hang.
#include "askpassword.h"
#include "modaldriver.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

using Answer = ModalDriver::Answer;

// Two edits and two buttons; the buttons are marked by "forUse", by a button box, or not at all.
struct PlainDialog {
    QDialog dialog;
    QLineEdit* first = new QLineEdit(QStringLiteral("first"), &dialog);
    QLineEdit* second = new QLineEdit(QStringLiteral("second"), &dialog);
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;

    explicit PlainDialog(const QString& marking)
    {
        auto* layout = new QHBoxLayout(&dialog);
        layout->addWidget(first);
        layout->addWidget(second);
        if (marking == QLatin1String("button box")) {
            // Reject first, so that order alone would pick the wrong buttons.
            auto* box = new QDialogButtonBox(&dialog);
            no = box->addButton(QStringLiteral("No"), QDialogButtonBox::RejectRole);
            yes = box->addButton(QStringLiteral("Yes"), QDialogButtonBox::AcceptRole);
            layout->addWidget(box);
        } else {
            yes = new QPushButton(QStringLiteral("Yes"), &dialog);
            no = new QPushButton(QStringLiteral("No"), &dialog);
            layout->addWidget(yes);
            layout->addWidget(no);
            if (marking == QLatin1String("forUse")) {
                // Swapped against their order, so that only the property picks them.
                yes->setProperty("forUse", QStringLiteral("no"));
                no->setProperty("forUse", QStringLiteral("yes"));
                std::swap(yes, no);
            }
        }
        QObject::connect(yes, &QPushButton::clicked, &dialog, &QDialog::accept);
        QObject::connect(no, &QPushButton::clicked, &dialog, &QDialog::reject);
    }
};

} // namespace

class TestModalDriver : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void typesInOrder();
    void givesUpWithoutDialog();
    void givesUpOnDialogThatStaysOpen();
};

void TestModalDriver::answers_data()
{
    QTest::addColumn<QString>("marking");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("result");
    for (const char* marking : {"forUse", "button box", "order"}) {
        QTest::addRow("%s, confirm", marking) << marking << int(Answer::Confirm) << int(QDialog::Accepted);
        QTest::addRow("%s, decline", marking) << marking << int(Answer::Decline) << int(QDialog::Rejected);
    }
    QTest::newRow("Escape") << "order" << int(Answer::Escape) << int(QDialog::Rejected);
}

void TestModalDriver::answers()
{
    QFETCH(QString, marking);
    QFETCH(int, answer);
    QFETCH(int, result);
    PlainDialog plain(marking);
    QCOMPARE(ModalDriver::confirmButton(&plain.dialog), plain.yes);
    QCOMPARE(ModalDriver::declineButton(&plain.dialog), plain.no);
    ModalDriver driver;
    driver.answer(Answer(answer));
    QCOMPARE(plain.dialog.exec(), result);
    QVERIFY2(driver.isDone(), qPrintable(driver.failure()));
    QCOMPARE(driver.dialog(), &plain.dialog);
}

void TestModalDriver::typesInOrder()
{
    PlainDialog plain(QStringLiteral("forUse"));
    ModalDriver driver;
    driver.answer(Answer::Confirm, {QStringLiteral("typed"), QString()});
    plain.dialog.exec();
    QVERIFY2(driver.isDone(), qPrintable(driver.failure()));
    QCOMPARE(plain.first->text(), QStringLiteral("typed"));
    QCOMPARE(plain.second->text(), QStringLiteral("second"));
}

void TestModalDriver::givesUpWithoutDialog()
{
    ModalDriver driver;
    driver.answer(Answer::Confirm, {}, 100);
    QTRY_COMPARE(driver.failure(), QStringLiteral("no modal dialog appeared"));
    QVERIFY(!driver.isDone());
}

// A refused password keeps the dialog open: the driver rejects it after its bound.
void TestModalDriver::givesUpOnDialogThatStaysOpen()
{
    AskPassword dialog(QStringLiteral("DRIVER_PASSWORD"), QString(), nullptr);
    ModalDriver driver;
    driver.answer(Answer::Confirm, {QStringLiteral("weak")}, 300);
    dialog.show();
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(driver.failure(), QStringLiteral("the answered dialog stayed open"));
    QVERIFY(!driver.isDone());
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestModalDriver)
#include "test_modaldriver.moc"
