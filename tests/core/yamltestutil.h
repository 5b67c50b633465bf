#pragma once
// Small helpers shared by the YAML tests.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <yaml-cpp/yaml.h>

// What a node is, as one comparable text: "undefined", "null", "map", "sequence" or
// "scalar:<text>".
inline QString describe(const YAML::Node& node)
{
    if (!node.IsDefined())
        return QStringLiteral("undefined");
    switch (node.Type()) {
    case YAML::NodeType::Null:
        return QStringLiteral("null");
    case YAML::NodeType::Map:
        return QStringLiteral("map");
    case YAML::NodeType::Sequence:
        return QStringLiteral("sequence");
    case YAML::NodeType::Scalar:
        return QStringLiteral("scalar:") + QString::fromStdString(node.Scalar());
    default:
        return QStringLiteral("undefined");
    }
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}
