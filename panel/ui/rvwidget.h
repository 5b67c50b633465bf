#pragma once
// The frame of the panel's dialogs: frameless, application-modal, a title line over a rule, the
// subclass's content below, rounded corners, placed over the active window. A subclass
// constructor runs setupFrame, setTitle, its content and showRounded last; the caller shows
// it, runs exec(), reads the answer and deletes it. User-interface thread only.

#include "glang.h"
#include "gscale.h"

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The fixed style of a dialog's error line.
inline const QString kErrorLineStyle = QStringLiteral("color:#DD7920;font-size:14px;");

// Whether a trimmed password may be stored: it meets the password rule and holds no white
// space, '"' or '%', which the service model refuses in the commands it substitutes.
bool isAcceptablePassword(const QString& password);

class RvWidget : public QDialog, public GScale, public GLang {
    Q_OBJECT

public:
    explicit RvWidget(QWidget* parent);

    // Minimum width, hook, modality, frame flags, the layout with the title line and the rule.
    void setupFrame();
    // The title line and the window title.
    void setTitle(const QString& title);
    // Sizes the dialog to its hint, places it and rounds its corners; does not show it. Placed
    // over the active window, else over the anchor window, else on the primary screen.
    void showRounded();

    // The window to place dialogs over while the application has no active window (another
    // program has the focus, or a modal dialog has just closed); not owned, may be null.
    static void setAnchorWindow(QWidget* window);

protected:
    // The rounded mask follows the size: an error line that grows the dialog stays inside it.
    void resizeEvent(QResizeEvent* event) override;

    QVBoxLayout* frameLayout() const { return m_layout; }

    // Grows the dialog to its size hint where it is smaller, after an error line appeared. Qt
    // does not do it itself: the explicit minimum width keeps the layout from raising the
    // dialog's minimum size, and the new line would be squeezed or cut.
    void growToFit();

    // A row below the content: [leading], a stretch, the confirm button ("common.confirm",
    // "forUse" "yes"), a gap and the cancel button ("common.cancel", "forUse" "no").
    struct ButtonRow {
        QWidget* row = nullptr;
        QHBoxLayout* layout = nullptr;
        QPushButton* confirm = nullptr;
        QPushButton* cancel = nullptr;
    };
    ButtonRow addButtonRow(QWidget* leading = nullptr);

private:
    void setRoundedMask();

    QLabel* m_titleLabel = nullptr;
    QVBoxLayout* m_layout = nullptr;
};
