/*
 * Keeps the scale, the language and the substitution variables for the whole process in one object
 * made on first use. Each getter and setter takes the same mutex for its single access, so a read
 * followed by a write is two steps between which another thread may come.
 */
#include "gcontext.h"

GContext* GContext::instance()
{
    // A function-local static is made once, safely, by whichever thread comes first; the
    // context itself is never deleted, so workers still running at exit can use it.
    static GContext* const context = new GContext;
    return context;
}

float GContext::scale() const
{
    const std::lock_guard lock(m_mutex);
    return m_scale;
}

void GContext::setScale(float scale)
{
    const std::lock_guard lock(m_mutex);
    m_scale = scale;
}

LayeredYaml* GContext::languageYaml() const
{
    const std::lock_guard lock(m_mutex);
    // The lock covers the pointer alone, not the document behind it.
    return m_languageYaml;
}

void GContext::setLanguageYaml(LayeredYaml* dictionary)
{
    const std::lock_guard lock(m_mutex);
    m_languageYaml = dictionary;
}

QString GContext::languageCode() const
{
    const std::lock_guard lock(m_mutex);
    return m_languageCode;
}

void GContext::setLanguageCode(const QString& code)
{
    const std::lock_guard lock(m_mutex);
    m_languageCode = code;
}

QMap<QString, QString> GContext::vars() const
{
    const std::lock_guard lock(m_mutex);
    return m_vars;
}

QString GContext::var(const QString& name) const
{
    const std::lock_guard lock(m_mutex);
    return m_vars.value(name);
}

void GContext::setVar(const QString& name, const QString& value)
{
    const std::lock_guard lock(m_mutex);
    m_vars.insert(name, value);
}

bool GContext::hasVarWithValue(const QString& suffix, const QString& value) const
{
    const std::lock_guard lock(m_mutex);
    // The underscore is part of the match: for "PORT", "MYSQL_PORT" fits, while "PORT" and
    // "SUPPORT" do not.
    const QString ending = QLatin1Char('_') + suffix;
    for (auto it = m_vars.cbegin(); it != m_vars.cend(); ++it) {
        if (it.key().endsWith(ending) && it.value() == value)
            return true;
    }
    return false;
}
