#pragma once
// The question asked when the main window is closed by its title button: hide it to the tray,
// optionally never asking again. Left by any way but its two buttons (Escape), it reports
// neither a cancel nor the check box.

#include "rvwidget.h"

class QCheckBox;
class QPushButton;

class CloseDialog : public RvWidget {
    Q_OBJECT

public:
    explicit CloseDialog(QWidget* parent);

    // Confirmed with the check box ticked.
    bool dontAskAgain() const { return m_dontAskAgainChecked; }
    bool isCanceled() const { return m_canceled; }

private slots:
    void on_yesButton_clicked();
    void on_noButton_clicked();

private:
    bool m_dontAskAgainChecked = false;
    bool m_canceled = false;
    QPushButton* m_yesButton = nullptr;
    QPushButton* m_noButton = nullptr;
    QCheckBox* m_checkBox = nullptr;
};
