/*
 * Loads YAML and text files for tests and turns failures into undefined nodes or empty values, so
 * callers can chain loadYaml(), at() and text() and check only the end result.
 */
#include "shippedyaml.h"

#include <QFile>

namespace {

// Recursive, since assigning a YAML::Node would overwrite the node it refers to.
YAML::Node walk(const YAML::Node& node, const char* const* key, const char* const* end)
{
    if (key == end)
        return node;
    // The map check comes before the subscript, which may throw on a scalar. A key whose value is
    // null counts as present.
    if (!node.IsDefined() || !node.IsMap() || !node[*key])
        return YAML::Node(YAML::NodeType::Undefined);
    return walk(node[*key], key + 1, end);
}

} // namespace

QString treePath(const QString& relative)
{
    return QStringLiteral(RIGDOCK_TREE_SOURCE "/") + relative;
}

YAML::Node loadYaml(const QString& path)
{
    try {
        return YAML::LoadFile(path.toStdString());
    } catch (const YAML::Exception& e) {
        qWarning("%s: %s", qPrintable(path), e.what());
        return YAML::Node(YAML::NodeType::Undefined);
    }
}

YAML::Node at(const YAML::Node& node, std::initializer_list<const char*> path)
{
    return walk(node, path.begin(), path.end());
}

QString text(const YAML::Node& node)
{
    return node.IsDefined() && node.IsScalar() ? QString::fromStdString(node.Scalar()) : QString();
}

QStringList textList(const YAML::Node& node)
{
    QStringList items;
    if (!node.IsDefined())
        return items;
    if (node.IsScalar())
        items << text(node);
    if (node.IsSequence()) {
        // An item that is no scalar adds an empty text, so the list keeps the sequence's length. A
        // null node gives an empty list.
        for (const auto& item : node)
            items << text(item);
    }
    return items;
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
