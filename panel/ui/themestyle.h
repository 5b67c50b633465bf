#pragma once
// The application-wide style sheet of a theme, "rigdock/res/theme/<theme>/index.css" below the
// base path, ready to set.

#include <QString>

#include <optional>

// No value when the file does not exist (the caller keeps its sheet); an empty text when it
// exists but cannot be read. Otherwise its bytes as ISO 8859-1 up to the first zero byte, and,
// when scale is not exactly 1.0, every length written "<digits>px" (any letter case) scaled as
// GScale::scaled does: "12px" at 1.5 becomes "18px", "1px" "2px", "0px" stays.
std::optional<QString> themeStyleSheet(const QString& theme, float scale);
