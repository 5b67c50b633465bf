/*
 * Lays out a text above a centred button, fits the window to them, and closes it on a click.
 */
#include "infomessage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

InfoMessage::InfoMessage(const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent)
{
    setProperty("forUse", QStringLiteral("window"));
    // Only these three hints are removed from the current flags; the others stay as they were.
    setWindowFlags(windowFlags()
                   & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                       | Qt::WindowContextHelpButtonHint));

    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(int(scaled(20)), int(scaled(10)), int(scaled(20)), int(scaled(10)));
    layout->setSpacing(int(scaled(10)));
    setWindowTitle(title);

    layout->addWidget(new QLabel(text, this));
    auto* row = new QWidget(this);
    // The row has its own layout without margins, so the button is centred in it and adds no space
    // beyond the outer margins.
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setAlignment(Qt::AlignHCenter);
    // Fixed, not a language key: no language is loaded when this window is needed.
    auto* button = new QPushButton(QStringLiteral("确定"), row);
    button->setProperty("forUse", QStringLiteral("yes"));
    rowLayout->addWidget(button);
    layout->addWidget(row);

    // Called once the label and button are in the layout, so that the size takes in the whole
    // text.
    adjustSize();
    connect(button, &QPushButton::clicked, this, &InfoMessage::confirm);
}

void InfoMessage::confirm()
{
    close();
}
