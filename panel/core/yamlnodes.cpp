/*
 * Turns yaml-cpp nodes into Qt texts and lists, holding the lock for the whole walk because a node
 * shares its tree with whoever else holds it.
 */
#include "yamlnodes.h"

#include "locks.h"

QString fromStd(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

QStringList yamlMapKeys(const YAML::Node& node)
{
    const std::lock_guard lock(yamlMutex());
    QStringList keys;
    if (!node.IsMap())
        return keys;
    for (auto entry = node.begin(); entry != node.end(); ++entry) {
        // Not as<std::string>(): yaml-cpp 0.7 turns a null key into the text "null".
        if (!entry->first.IsScalar())
            throw YAML::TypedBadConversion<std::string>(entry->first.Mark());
        keys.append(fromStd(entry->first.Scalar()));
    }
    return keys;
}

QList<YAML::Node> yamlNodeList(const YAML::Node& node)
{
    const std::lock_guard lock(yamlMutex());
    QList<YAML::Node> items;
    // A missing setting and an explicit null both give no items, so only a scalar or a map reaches
    // the one-item case below.
    if (!node.IsDefined() || node.IsNull())
        return items;
    if (!node.IsSequence()) {
        items.append(node);
        return items;
    }
    for (const YAML::Node& item : node)
        items.append(item);
    return items;
}
