#pragma once
// The YAML file loader of the panel.

#include <QString>

#include <yaml-cpp/yaml.h>

class QYaml final {
public:
    QYaml() = default;

    // The root node of the first document in the file at path; a valid node, without content
    // for an empty file. A file that cannot be read or parsed gives a node without content as
    // well, and failed() and errorString() then say why. Never throws. Any thread.
    YAML::Node load(const QString& path);

    bool failed() const { return m_failed; }
    // The reason of the last failed load: the file, and for a parse error its line and column
    // counted from 1, then yaml-cpp's own message.
    QString errorString() const { return m_error; }

private:
    YAML::Node fail(const QString& error);

    bool m_failed = false;
    QString m_error;
};
