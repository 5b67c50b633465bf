/*
 * Builds a one-field form whose entry passes two checks on Confirm: acceptedPort reads the field
 * as a number, then portFree is asked about that port. port() goes through acceptedPort again, so
 * the check and the caller get the same digits. No edit clears an error here; it stays until the
 * next Confirm replaces or hides it.
 */
#include "modifyport.h"

#include "serviceprobes.h"
#include "service.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// The port dialog's error text has a colour only: it sits beside the buttons.
const QString kPortErrorStyle = QStringLiteral("color:#DD7920;");

} // namespace

ModifyPort::ModifyPort(Service* service, QWidget* parent)
    : RvWidget(parent)
    , m_service(service)
{
    setupFrame();
    setTitle(text(QStringLiteral("common.modifyPort")) + QLatin1Char('(') + service->title() + QLatin1Char(')'));

    frameLayout()->addWidget(new QLabel(text(QStringLiteral("common.setPort")), this));
    m_portLineEdit = new QLineEdit(service->port(), this);
    // Blocks letters and other impossible input during typing, but is not the final check;
    // acceptedPort applies it again to the trimmed text.
    m_portLineEdit->setValidator(new QIntValidator(0, 65535, m_portLineEdit));
    frameLayout()->addWidget(m_portLineEdit);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setStyleSheet(kPortErrorStyle);
    m_errorLabel->hide();
    const ButtonRow buttons = addButtonRow(m_errorLabel);
    buttons.layout->setContentsMargins(0, 8, 0, 5);
    buttons.layout->setAlignment(Qt::AlignRight);
    connect(buttons.cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(buttons.confirm, &QPushButton::clicked, this, &ModifyPort::confirm);

    m_confirmed = false;
    showRounded();
}

QString ModifyPort::port() const
{
    if (const std::optional<int> value = acceptedPort())
        return QString::number(*value);
    return m_portLineEdit->text().trimmed();
}

// The validator lets "65536" and "99999" stand while typing (intermediate) and accepts "0";
// only a whole port from 1 up may reach the configuration files.
std::optional<int> ModifyPort::acceptedPort() const
{
    // A local copy that can be modified, because validate takes its text by reference and may
    // change it.
    QString text = m_portLineEdit->text().trimmed();
    const QValidator* validator = m_portLineEdit->validator();
    int position = 0;
    if (text.isEmpty() || validator->validate(text, position) != QValidator::Acceptable)
        return std::nullopt;
    bool ok = false;
    // Read with the validator's own locale, so that the conversion follows the same number format
    // as the check above.
    const int value = validator->locale().toInt(text, &ok);
    if (!ok || value < 1)
        return std::nullopt;
    return value;
}

void ModifyPort::confirm()
{
    if (!acceptedPort()) {
        showError(QStringLiteral("common.errorPortEmpty"));
        return;
    }
    if (!portFree(port())) {
        showError(QStringLiteral("common.errorPortUsed"));
        return;
    }
    m_errorLabel->hide();
    m_confirmed = true;
    close();
}

void ModifyPort::showError(const QString& key)
{
    m_errorLabel->setText(text(key));
    // Shown before growToFit, because a layout leaves a hidden label out of the size hint.
    m_errorLabel->show();
    growToFit();
}
