#pragma once
// A small message window with one button, shown when the panel cannot start from its
// installation path, before any language is loaded: its texts are shown as given and its button
// reads "确定". The caller shows it; it closes itself on the button, and as the only window its
// closing ends the event loop.

#include "gscale.h"

#include <QWidget>

class InfoMessage : public QWidget, public GScale {
    Q_OBJECT

public:
    InfoMessage(const QString& title, const QString& text, QWidget* parent);

private slots:
    void confirm();
};
