// The frameless dialogs and the message window: their answers, the password checks, where they
// are placed, their rounded mask and their scaled frame.
#include "uitestharness.h"

#include "askconfirm.h"
#include "askpassword.h"
#include "closedialog.h"
#include "gcontext.h"
#include "glang.h"
#include "infomessage.h"
#include "modaldriver.h"
#include "rvwidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <memory>

// Opens the dialogs one at a time, answers them with simulated clicks and keys, and checks their
// answers, the context variable, their place and their frame. Where a test blocks in exec(), the
// answer is arranged beforehand, by a ModalDriver or a timer; other tests show the dialog and
// click it directly. The context, the anchor window and the language are shared by the whole
// program, so init() resets the first two before each data row and infoMessageTexts() returns to
// English itself. Qt Test needs the metatype to carry QMargins in a data column.
Q_DECLARE_METATYPE(QMargins)

namespace {

// The context variable that AskPassword writes when a new password is accepted.
const QString kVariable = QStringLiteral("MYSQL_PASSWORD");
// Stands in the variable before each test. It has no upper-case letter and no digit, so it cannot
// be mistaken for a password that the dialog accepted.
const QString kUntouched = QStringLiteral("untouched");

using Answer = ModalDriver::Answer;

// A frame of a given size, to place without depending on text metrics.
class SizedDialog final : public RvWidget {
public:
    explicit SizedDialog(const QSize& size)
        : RvWidget(nullptr)
    {
        setupFrame();
        setTitle(QStringLiteral("sized"));
        // Must come before showRounded(), which works out the position from the dialog's size.
        setFixedSize(size);
        showRounded();
    }
};

// Recognises the label by its style sheet, which must equal kErrorLineStyle exactly. Gives null
// when no label has it.
QLabel* errorLine(QWidget* dialog)
{
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->styleSheet() == kErrorLineStyle)
            return label;
    }
    return nullptr;
}

// The row of buttons is a widget with its own layout, so the way leads from the confirm button to
// its parent and not to the dialog's layout.
QMargins buttonRowMargins(QWidget* dialog)
{
    return ModalDriver::confirmButton(dialog)->parentWidget()->layout()->contentsMargins();
}

// The first opaque column of the mask's top row: where the rounded corner ends.
int cornerWidth(const QWidget* dialog)
{
    const QRegion mask = dialog->mask();
    for (int x = 0; x < dialog->width(); ++x) {
        if (mask.contains(QPoint(x, 0)))
            return x;
    }
    // Nothing in the top row is opaque, which is also the case for a dialog without a mask.
    // frameLengths() rejects -1 through its lower bound.
    return -1;
}

// A kind that matches neither name gives a CloseDialog. The dialogs have no parent, so the
// returned pointer is their sole owner.
std::unique_ptr<RvWidget> makeDialog(const QString& kind)
{
    if (kind == QLatin1String("AskConfirm"))
        return std::make_unique<AskConfirm>(QStringLiteral("Title"), QStringLiteral("Question?"), nullptr);
    if (kind == QLatin1String("AskPassword"))
        return std::make_unique<AskPassword>(kVariable, QStringLiteral("Abc123"), nullptr);
    return std::make_unique<CloseDialog>(nullptr);
}

void addDialogRows()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"AskConfirm", "AskPassword", "CloseDialog"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// The checks return from this helper alone: after a failure the test counts as failed, but the
// caller runs on.
void activate(QWidget* window)
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Showing a window does not by itself make it the active one on every platform, and
    // showRounded() places the dialog by the active window.
    QApplication::setActiveWindow(window);
    QTRY_COMPARE(QApplication::activeWindow(), window);
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void askPassword_data();
    void askPassword();
    void askPasswordEditClearsError_data();
    void askPasswordEditClearsError();
    void askPasswordDeclined_data();
    void askPasswordDeclined();
    void askConfirm_data();
    void askConfirm();
    void closeDialog_data();
    void closeDialog();
    void hooksAndTexts_data();
    void hooksAndTexts();
    void infoMessageTexts_data();
    void infoMessageTexts();
    void infoMessageClosesLastWindow();
    void showRounded_data();
    void showRounded();
    void showRoundedWithoutActiveWindow_data();
    void showRoundedWithoutActiveWindow();
    void maskFollowsSize_data();
    void maskFollowsSize();
    void frameLengths_data();
    void frameLengths();

private:
    // Made once in initTestCase() and kept for the whole run, because infoMessageTexts() loads
    // further languages from it.
    std::unique_ptr<UiTestTree> m_tree;
};

void TestDialogs::initTestCase()
{
    m_tree = std::make_unique<UiTestTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    QVERIFY(m_tree->loadLanguage(QStringLiteral("en")));
}

// Qt Test calls this before each data row, not just once per function, so a password accepted in
// one row cannot show up in the next.
void TestDialogs::init()
{
    QVERIFY(!setUpUiApplication().isEmpty());
    GContext::instance()->setVar(kVariable, kUntouched);
    // Drops an anchor registered by an earlier row, which would otherwise move dialogs that are
    // meant to have none.
    RvWidget::setAnchorWindow(nullptr);
}

// Together the rows fix the rules: 6 to 12 characters with an upper-case letter, a lower-case
// letter and a digit, without blanks, double quotes or percent signs, after blanks at both ends
// are cut. Error and acceptance are separate columns because an unchanged valid password gives
// neither: the dialog closes, but nothing is stored.
void TestDialogs::askPassword_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("variable");

    const QString empty = QStringLiteral("common.errorUseEmpty");
    const QString weak = QStringLiteral("common.errorPassword");
    const QString none;
    // A null input leaves the field as the dialog filled it.
    const QString untyped;
    // An empty literal gives an empty string that is not null, so askPassword() does clear the
    // field here, unlike in the rows with untyped.
    QTest::newRow("empty") << "" << "" << empty << false << kUntouched;
    // The blanks are cut first, so nothing is left and the message is the one for an empty field,
    // not the one for a weak password.
    QTest::newRow("blanks only") << "Abc123" << "   " << empty << false << kUntouched;
    QTest::newRow("no upper-case letter") << "" << "abcdef1" << weak << false << kUntouched;
    QTest::newRow("no lower-case letter") << "" << "ABCDEF1" << weak << false << kUntouched;
    QTest::newRow("no digit") << "" << "Abcdefg" << weak << false << kUntouched;
    // One character below the lower limit, as the 13 characters in the next row are one above the
    // upper limit. The accepted rows further down sit on the limits, 6 and 12.
    QTest::newRow("5 characters") << "" << "Abc12" << weak << false << kUntouched;
    QTest::newRow("13 characters") << "" << "Abcdefgh1234X" << weak << false << kUntouched;
    QTest::newRow("inner blank") << "" << "Abc 123" << weak << false << kUntouched;
    // Differs from the row above in the kind of blank alone. Both stand inside the text, where
    // trimming does not reach.
    QTest::newRow("inner no-break space") << "" << QString::fromUtf8("Abc\u00a0123") << weak << false << kUntouched;
    // Seven characters with both cases and digits, so the quote is the one thing to object to. The
    // same holds for the percent sign below.
    QTest::newRow("double quote") << "" << "Abc\"123" << weak << false << kUntouched;
    QTest::newRow("percent sign") << "" << "Abc%123" << weak << false << kUntouched;
    QTest::newRow("6 characters") << "" << "Abc123" << none << true << "Abc123";
    QTest::newRow("12 characters") << "" << "Abcdefgh1234" << none << true << "Abcdefgh1234";
    // What is stored is the trimmed text, not what was typed.
    QTest::newRow("blanks around") << "" << "  Abc123  " << none << true << "Abc123";
    QTest::newRow("changed from a valid one") << "Xyz789" << "Abc123" << none << true << "Abc123";
    QTest::newRow("valid current, unchanged") << "Abc123" << untyped << none << false << kUntouched;
    // The comparison with the current password uses the trimmed text, so added blanks do not count
    // as a change.
    QTest::newRow("valid current, blanks added") << "Abc123" << " Abc123  " << none << false << kUntouched;
    // Being unchanged does not excuse a weak password: the rules win over the comparison with the
    // current one.
    QTest::newRow("weak current, unchanged") << "abcdef1" << untyped << weak << false << kUntouched;
}

// Works without exec(): the simulated click is handled before mouseClick() returns, so the results
// can be read at once.
void TestDialogs::askPassword()
{
    QFETCH(QString, current);
    QFETCH(QString, input);
    QFETCH(QString, error);
    QFETCH(bool, accepted);
    QFETCH(QString, variable);

    AskPassword dialog(kVariable, current, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* edit = dialog.findChild<QLineEdit*>();
    QVERIFY(edit);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QCOMPARE(edit->text(), current);
    if (!input.isNull()) {
        // The dialog has filled the field with the current password, and typed keys would be added
        // to it.
        edit->clear();
        QTest::keyClicks(edit, input);
    }

    QTest::mouseClick(ModalDriver::confirmButton(&dialog), Qt::LeftButton);

    QLabel* errorLabel = errorLine(&dialog);
    QVERIFY(errorLabel);
    QCOMPARE(errorLabel->text(), error.isEmpty() ? QString() : GLang::text(error));
    // An error keeps the dialog open for another try. Without one it closes, whether or not the
    // password was accepted.
    QCOMPARE(dialog.isVisible(), !error.isEmpty());
    QCOMPARE(dialog.isAccepted(), accepted);
    // A rejected or unchanged password is not handed out, although the field still holds it.
    QCOMPARE(dialog.password(), accepted ? variable : QString());
    QCOMPARE(GContext::instance()->var(kVariable), variable);
}

// One key adds a character and the other removes one, so both ways of changing the text are
// covered.
void TestDialogs::askPasswordEditClearsError_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("a typed letter") << int(Qt::Key_A);
    QTest::newRow("backspace") << int(Qt::Key_Backspace);
}

void TestDialogs::askPasswordEditClearsError()
{
    QFETCH(int, key);
    // Too short and without a digit. With one letter more or less it is still weak, so the error
    // cannot vanish because the text became valid.
    AskPassword dialog(kVariable, QStringLiteral("abc"), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(ModalDriver::confirmButton(&dialog), Qt::LeftButton);
    // Makes sure that an error is there to be cleared. Otherwise the empty text below would prove
    // nothing.
    QCOMPARE(errorLine(&dialog)->text(), GLang::text(QStringLiteral("common.errorPassword")));

    QTest::keyClick(dialog.findChild<QLineEdit*>(), Qt::Key(key));

    QCOMPARE(errorLine(&dialog)->text(), QString());
    // Clearing the error is no answer, so the dialog stays open.
    QVERIFY(dialog.isVisible());
}

// The answer travels as an int and is cast back in the test, so the enum needs no metatype.
void TestDialogs::askPasswordDeclined_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("typed");
    QTest::newRow("cancel") << int(Answer::Decline) << QString();
    QTest::newRow("cancel after a valid password") << int(Answer::Decline) << "Abc123";
    QTest::newRow("Escape") << int(Answer::Escape) << QString();
    QTest::newRow("Escape after a valid password") << int(Answer::Escape) << "Abc123";
}

void TestDialogs::askPasswordDeclined()
{
    QFETCH(int, answer);
    QFETCH(QString, typed);
    AskPassword dialog(kVariable, QStringLiteral("abcdef1"), nullptr);
    ModalDriver driver;
    // Must be arranged before exec(), which does not return until the dialog is closed.
    driver.answer(Answer(answer), {typed});
    dialog.show();
    dialog.exec();
    // Shows that the driver really gave its answer. A dialog that closed by itself would leave the
    // same empty results.
    QVERIFY2(driver.isDone(), qPrintable(driver.failure()));
    QVERIFY(!dialog.isAccepted());
    QCOMPARE(dialog.password(), QString());
    // A valid password typed before declining must not reach the variable.
    QCOMPARE(GContext::instance()->var(kVariable), kUntouched);
}

// Cancel and Escape give the same result here, unlike in closeDialog_data().
void TestDialogs::askConfirm_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirm") << int(Answer::Confirm) << true;
    QTest::newRow("cancel") << int(Answer::Decline) << false;
    QTest::newRow("Escape") << int(Answer::Escape) << false;
}

void TestDialogs::askConfirm()
{
    QFETCH(int, answer);
    QFETCH(bool, confirmed);
    AskConfirm dialog(QStringLiteral("Restart"), QStringLiteral("Restart it now?"), nullptr);
    // Not confirmed is the starting state, so a dialog that closes without an answer counts as a
    // no.
    QVERIFY(!dialog.isConfirmed());
    ModalDriver driver;
    driver.answer(Answer(answer));
    dialog.show();
    dialog.exec();
    QVERIFY2(driver.isDone(), qPrintable(driver.failure()));
    QCOMPARE(dialog.isConfirmed(), confirmed);
}

// The tick counts with a yes alone. Escape differs from a no: it drops the tick as well, but
// isCanceled() stays false, so a caller can tell the two apart.
void TestDialogs::closeDialog_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("dontAskAgain");
    QTest::addColumn<bool>("canceled");
    QTest::newRow("yes, box ticked") << true << int(Answer::Confirm) << true << false;
    QTest::newRow("yes, box not ticked") << false << int(Answer::Confirm) << false << false;
    QTest::newRow("no, box ticked") << true << int(Answer::Decline) << false << true;
    QTest::newRow("no, box not ticked") << false << int(Answer::Decline) << false << true;
    QTest::newRow("Escape, box ticked") << true << int(Answer::Escape) << false << false;
}

void TestDialogs::closeDialog()
{
    QFETCH(bool, ticked);
    QFETCH(int, answer);
    QFETCH(bool, dontAskAgain);
    QFETCH(bool, canceled);
    CloseDialog dialog(nullptr);
    // Set on the box directly, before the driver answers, because the answer closes the dialog.
    dialog.findChild<QCheckBox*>()->setChecked(ticked);
    ModalDriver driver;
    driver.answer(Answer(answer));
    dialog.show();
    dialog.exec();
    QVERIFY2(driver.isDone(), qPrintable(driver.failure()));
    QCOMPARE(dialog.dontAskAgain(), dontAskAgain);
    QCOMPARE(dialog.isCanceled(), canceled);
}

void TestDialogs::hooksAndTexts_data()
{
    addDialogRows();
}

// The dialogs are examined as their constructors leave them, with no click or key in between.
void TestDialogs::hooksAndTexts()
{
    QFETCH(QString, kind);
    const std::unique_ptr<RvWidget> dialog = makeDialog(kind);
    QCOMPARE(dialog->property("forUse").toString(), QStringLiteral("window"));
    QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QPushButton* confirm = ModalDriver::confirmButton(dialog.get());
    QPushButton* cancel = ModalDriver::declineButton(dialog.get());
    QCOMPARE(confirm->property("forUse").toString(), QStringLiteral("yes"));
    QCOMPARE(confirm->text(), GLang::text(QStringLiteral("common.confirm")));
    QCOMPARE(cancel->property("forUse").toString(), QStringLiteral("no"));
    QCOMPARE(cancel->text(), GLang::text(QStringLiteral("common.cancel")));
    // The title line comes first, the window title matches it.
    auto* title = qobject_cast<QLabel*>(dialog->layout()->itemAt(0)->widget());
    // The cast gives null when the first item of the layout is anything but a label.
    QVERIFY(title);
    QCOMPARE(title->text(), dialog->windowTitle());
    QVERIFY(!title->text().isEmpty());
}

void TestDialogs::infoMessageTexts_data()
{
    QTest::addColumn<QString>("language");
    for (const QString& code : kLanguageCodes)
        QTest::newRow(qPrintable(code)) << code;
}

// Shown before any language is loaded: its texts are never looked up, not even a key-like one.
void TestDialogs::infoMessageTexts()
{
    // The message is built in the language under test from texts that look like keys. A lookup
    // would replace them or cut them down.
    QFETCH(QString, language);
    QVERIFY(m_tree->loadLanguage(language));
    const QString title = QStringLiteral("window.title");
    const QString text = QStringLiteral("common.confirm: path a.b");
    InfoMessage message(title, text, nullptr);
    // Switched back before the comparisons, so English is in force for later functions even when
    // one of them fails. It also shows that an open message does not follow a language switch.
    QVERIFY(m_tree->loadLanguage(QStringLiteral("en")));

    QCOMPARE(message.windowTitle(), title);
    QCOMPARE(message.property("forUse").toString(), QStringLiteral("window"));
    QStringList labels;
    for (const QLabel* label : message.findChildren<QLabel*>())
        labels.append(label->text());
    // The whole list is compared, so there is exactly one label: the title appears as the window
    // title and not as a line in the message.
    QCOMPARE(labels, QStringList{text});
    const QList<QPushButton*> buttons = message.findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 1);
    // A fixed text, the same for every language in the table.
    QCOMPARE(buttons.first()->text(), QStringLiteral("确定"));
    QCOMPARE(buttons.first()->property("forUse").toString(), QStringLiteral("yes"));
    const Qt::WindowFlags buttonHints = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
        | Qt::WindowContextHelpButtonHint;
    // The three flags are masked out together, so a single one that is set makes the comparison
    // fail.
    QCOMPARE(message.windowFlags() & buttonHints, Qt::WindowFlags());
}

// As the only window, its closing ends the event loop: the install-path error ends the panel so.
void TestDialogs::infoMessageClosesLastWindow()
{
    // Qt reports the last window as closed when no other is visible. A window left open by an
    // earlier test would keep the loop running.
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY2(!window->isVisible(), qPrintable(window->metaObject()->className()));
    InfoMessage message(QStringLiteral("Error"), QStringLiteral("Cannot start here."), nullptr);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    message.show();
    QVERIFY(QTest::qWaitForWindowExposed(&message));
    auto* button = message.findChild<QPushButton*>();
    // Posted, so that the click happens inside the event loop. Clicking before exec() would close
    // the window while there is no loop to end.
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    // A bound, so that a window that does not close fails instead of hanging.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });

    // The two ways out are told apart by the code: 0 when the closed window ended the loop, 1 when
    // the time limit did.
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(lastClosed.count(), 1);
    QVERIFY(!message.isVisible());
}

void TestDialogs::showRounded_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QSize>("dialog");
    QTest::addColumn<QPoint>("expected");
    // Centred over the square of side H at the window's left, a quarter of the free height down.
    QTest::newRow("main window, log hidden") << QRect(100, 50, 570, 570) << QSize(320, 200) << QPoint(225, 142);
    // The height is 570 in both rows: x = 100 + (570 - 320) / 2 = 225 and y = 50 + (570 - 200) / 4
    // = 142, as 92.5 is cut to 92. Centring over the width of 1140 would give x = 510.
    QTest::newRow("main window, log shown: the width is ignored")
        << QRect(100, 50, 1140, 570) << QSize(320, 200) << QPoint(225, 142);
    // An odd width with an odd height: (855 - 481) / 2 = 187 exactly, while (855 - 300) / 4 =
    // 138.75 is cut to 138.
    QTest::newRow("wider dialog") << QRect(0, 0, 855, 855) << QSize(481, 300) << QPoint(187, 138);
    // (201 - 320) / 2 = -59.5 and (201 - 150) / 4 = 12.75, both cut toward zero.
    QTest::newRow("window lower than the dialog is wide")
        << QRect(300, 200, 400, 201) << QSize(320, 150) << QPoint(241, 212);
    // (100 - 181) / 4 = -20.25 gives -20, not -21.
    QTest::newRow("window lower than the dialog")
        << QRect(300, 200, 300, 100) << QSize(320, 181) << QPoint(190, 180);
}

void TestDialogs::showRounded()
{
    QFETCH(QRect, window);
    QFETCH(QSize, dialog);
    QFETCH(QPoint, expected);
    QWidget backdrop;
    // Without a frame the geometry set below is the whole window, so no title bar shifts the
    // expected positions.
    backdrop.setWindowFlags(Qt::FramelessWindowHint);
    backdrop.setGeometry(window);
    activate(&backdrop);

    // The constructor also places and shows the dialog, so its position can be read right away.
    SizedDialog sized(dialog);

    QCOMPARE(sized.size(), dialog);
    QCOMPARE(sized.pos(), expected);
}

void TestDialogs::showRoundedWithoutActiveWindow_data()
{
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QPoint>("expected");
    // The dialog is 320 x 200; the offscreen screen 800 x 600.
    QTest::newRow("over the registered anchor") << "registered" << QPoint(225, 172);
    // On the screen the width counts and not a square of the height: (800 - 320) / 2 = 240, where
    // the height would give 140. Down it is again a quarter of the free space, (600 - 200) / 4 =
    // 100.
    QTest::newRow("anchor gone: on the screen") << "deleted" << QPoint(240, 100);
    QTest::newRow("no anchor: on the screen") << "none" << QPoint(240, 100);
}

void TestDialogs::showRoundedWithoutActiveWindow()
{
    QFETCH(QString, anchor);
    QFETCH(QPoint, expected);
    // The expected positions are worked out for this screen. On another one the test stops here
    // instead of failing on a puzzling position.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
    // Owned by a pointer so that it can be deleted in the middle of the test. In the "none" case
    // it stays visible, which shows that a window is not used merely because it is there.
    auto window = std::make_unique<QWidget>();
    window->setWindowFlags(Qt::FramelessWindowHint);
    window->setGeometry(100, 80, 1140, 570);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    if (anchor != QLatin1String("none"))
        RvWidget::setAnchorWindow(window.get());
    // Deleted after it was registered, so the dialog must notice that its anchor is gone and not
    // use the old pointer.
    if (anchor == QLatin1String("deleted"))
        window.reset();
    // The active window would take part in the placing, so there must be none for the anchor or
    // the screen to decide.
    QApplication::setActiveWindow(nullptr);
    QCOMPARE(QApplication::activeWindow(), nullptr);

    SizedDialog sized(QSize(320, 200));

    QCOMPARE(sized.pos(), expected);
}

void TestDialogs::maskFollowsSize_data()
{
    QTest::addColumn<bool>("byError");
    QTest::newRow("resized") << false;
    QTest::newRow("grown by its error line") << true;
}

// The mask is remade at every size, so that a dialog grown by an error stays whole.
void TestDialogs::maskFollowsSize()
{
    QFETCH(bool, byError);
    AskPassword dialog(kVariable, QString(), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QSize before = dialog.size();
    // The starting point: the mask covers the dialog before it changes size.
    QCOMPARE(dialog.mask().boundingRect(), dialog.rect());

    // The field is empty, so the click brings up the error line, which needs more height than the
    // dialog has. The other case resizes from outside.
    if (byError)
        QTest::mouseClick(ModalDriver::confirmButton(&dialog), Qt::LeftButton);
    else
        dialog.resize(dialog.width() + 60, dialog.height() + 40);

    // The layout may enlarge the dialog later, from the event loop, so the size is waited for and
    // not read once.
    QTRY_VERIFY(dialog.height() > before.height());
    QVERIFY(dialog.height() >= dialog.sizeHint().height());
    QTRY_COMPARE(dialog.mask().boundingRect(), dialog.rect());
    const QRegion mask = dialog.mask();
    // The middle of the last row is opaque and both its corners are cut, so the rounding has moved
    // down to the new edge. A mask kept from before would end at the old height.
    QVERIFY(mask.contains(QPoint(dialog.width() / 2, dialog.height() - 1)));
    QVERIFY(!mask.contains(QPoint(0, dialog.height() - 1)));
    QVERIFY(!mask.contains(QPoint(dialog.width() - 1, dialog.height() - 1)));
}

// Scaled by 1.5, the width 320 becomes 480, the margins 30 and 20 become 45 and 30, and the gap 10
// becomes 15. The margins of the button row are the same at both scales.
void TestDialogs::frameLengths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("minimumWidth");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<int>("titleGap");
    QTest::addColumn<QMargins>("buttonRow");
    const QMargins unscaledRow(0, 8, 0, 5);
    for (const char* kind : {"AskConfirm", "AskPassword"}) {
        QTest::addRow("%s at 1.0", kind) << QString::fromLatin1(kind) << 1.0f << 320
                                         << QMargins(30, 20, 30, 20) << 10 << unscaledRow;
        QTest::addRow("%s at 1.5", kind) << QString::fromLatin1(kind) << 1.5f << 480
                                         << QMargins(45, 30, 45, 30) << 15 << unscaledRow;
    }
    // Null margins stand for "whatever the style gives", which frameLengths() finds out when it
    // runs.
    QTest::newRow("CloseDialog at 1.5: its row keeps the layout's own margins")
        << "CloseDialog" << 1.5f << 480 << QMargins(45, 30, 45, 30) << 15 << QMargins();
}

void TestDialogs::frameLengths()
{
    QFETCH(QString, kind);
    QFETCH(float, scale);
    QFETCH(int, minimumWidth);
    QFETCH(QMargins, margins);
    QFETCH(int, titleGap);
    QFETCH(QMargins, buttonRow);
    // Set before the dialog is built, since its lengths are checked as they stand after
    // construction.
    GContext::instance()->setScale(scale);
    const std::unique_ptr<RvWidget> dialog = makeDialog(kind);

    QCOMPARE(dialog->minimumWidth(), minimumWidth);
    QCOMPARE(dialog->layout()->contentsMargins(), margins);
    QLayoutItem* gap = dialog->layout()->itemAt(2);
    // Item 0 is the title line and item 2 must be the gap. spacerItem() gives null for a widget or
    // a nested layout.
    QVERIFY(gap->spacerItem());
    QCOMPARE(gap->sizeHint().height(), titleGap);
    if (buttonRow.isNull()) {
        QWidget window;
        // The layout sits on a child widget because a style may give a top-level window other
        // margins than a child. The window on the stack owns both.
        buttonRow = (new QHBoxLayout(new QWidget(&window)))->contentsMargins();
    }
    QCOMPARE(buttonRowMargins(dialog.get()), buttonRow);

    // Radius 8 at every scale: the corner of the top row ends within 8 pixels.
    const QRegion mask = dialog->mask();
    QVERIFY(!mask.contains(QPoint(0, 0)));
    QVERIFY(mask.contains(dialog->rect().center()));
    // Half a pixel below the edge, a circle of radius 8 begins at 8 - sqrt(64 - 56.25), about 5.2.
    // A radius scaled to 12 would begin near 8.6 and fail, as would a square corner at 0.
    const int corner = cornerWidth(dialog.get());
    QVERIFY2(corner >= 3 && corner <= 7, qPrintable(QString::number(corner)));
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
