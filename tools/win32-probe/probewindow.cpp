/*
 * Builds a window with a large greeting above a text area, to which addLine() appends one result
 * at a time.
 */
#include "probewindow.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

ProbeWindow::ProbeWindow(QWidget* parent)
    : QWidget(parent), m_resultsTextEdit(new QPlainTextEdit(this)) {
  setWindowTitle(QStringLiteral("win32probe"));
  resize(640, 360);
  auto* greetingLabel = new QLabel(QStringLiteral("服务面板：你好，世界"), this);
  QFont font = greetingLabel->font();
  font.setPointSize(20);
  greetingLabel->setFont(font);
  // Stops typing by the user only; addLine() can still append.
  m_resultsTextEdit->setReadOnly(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(greetingLabel);
  layout->addWidget(m_resultsTextEdit);
}

void ProbeWindow::addLine(const QString& line) {
  m_resultsTextEdit->appendPlainText(line);
}
