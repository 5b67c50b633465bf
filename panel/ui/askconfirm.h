#pragma once
// A yes/no question with the caller's title and text. Answers false unless its confirm button
// closed it (cancel, Escape and closing otherwise answer false).

#include "rvwidget.h"

class AskConfirm : public RvWidget {
    Q_OBJECT

public:
    AskConfirm(const QString& title, const QString& text, QWidget* parent);

    bool isConfirmed() const { return m_confirmed; }

private slots:
    void cancel();
    void confirm();

private:
    bool m_confirmed = false;
};
