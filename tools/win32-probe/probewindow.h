#pragma once

#include <QWidget>

class QPlainTextEdit;

// The probe's window: a line of Chinese text above the results of the checks.
class ProbeWindow final : public QWidget {
  Q_OBJECT
public:
  explicit ProbeWindow(QWidget* parent = nullptr);

  void addLine(const QString& line);

private:
  QPlainTextEdit* m_resultsTextEdit;
};
