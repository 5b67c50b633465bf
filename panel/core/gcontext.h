#pragma once
// The process-wide context: the DPI scale, the current language dictionary and code, and the
// substitution variables (upper-case names to texts, written "%NAME%" in commands and templates).
//
// Created on first use by any thread and never destroyed. Every member may be called from any
// thread: the fields sit behind one mutex, and vars() hands out a copy, so a substitution never
// sees a half-made change.

#include <QMap>
#include <QString>

#include <mutex>

class LayeredYaml;

class GContext final {
public:
    static GContext* instance();

    // 1.0 until the panel computes it from the screen.
    float scale() const;
    void setScale(float scale);

    // The current language dictionary, not owned; null until the first language is loaded.
    LayeredYaml* languageYaml() const;
    void setLanguageYaml(LayeredYaml* dictionary);

    // "zh-cn", "zh-tw" or "en"; empty until set.
    QString languageCode() const;
    void setLanguageCode(const QString& code);

    // A copy of all variables, ordered by name (case-sensitive).
    QMap<QString, QString> vars() const;
    // The value, or an empty text when no variable has that name.
    QString var(const QString& name) const;
    // Inserts the variable or replaces its value. Variables are never removed.
    void setVar(const QString& name, const QString& value);
    // Whether a variable whose name ends with "_" + suffix (case-sensitive) holds exactly value;
    // for the suffix "PORT": whether the port is already some service's port.
    bool hasVarWithValue(const QString& suffix, const QString& value) const;

private:
    GContext() = default;

    // A standard mutex, which the thread sanitizer understands (see locks.h).
    mutable std::mutex m_mutex;
    float m_scale = 1.0f;
    LayeredYaml* m_languageYaml = nullptr;
    QString m_languageCode;
    QMap<QString, QString> m_vars;
};
