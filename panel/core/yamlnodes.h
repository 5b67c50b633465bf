#pragma once
// Small conversions between yaml-cpp nodes and Qt texts and lists. Any thread: the node
// functions hold yamlMutex() while they read the node.

#include <QList>
#include <QString>
#include <QStringList>

#include <string>

#include <yaml-cpp/yaml.h>

// The bytes decoded as UTF-8 (the text of a YAML scalar).
QString fromStd(const std::string& text);

// The keys of a map node in the map's order, each key's text decoded as UTF-8. A node that is
// not a defined map (no content, undefined, null, scalar, sequence) gives an empty list; map
// entries that exist only as undefined placeholders are not listed. Raises YAML::InvalidNode for
// an invalid node and YAML::BadConversion for a key that is not a scalar.
QStringList yamlMapKeys(const YAML::Node& node);

// The items of a sequence in order; a scalar or a map as a list of that one node; an invalid
// node, a node without content, an undefined node and a null as an empty list. So a setting
// may be written as one value or as a list of values. The nodes share the given node's tree.
QList<YAML::Node> yamlNodeList(const YAML::Node& node);
