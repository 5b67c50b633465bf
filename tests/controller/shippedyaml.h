// Reading the shipped tree's YAML files in tests, without the subscript operator's
// traps: a missing key gives an undefined node instead of a throwing one.
#pragma once

#include <QString>
#include <QStringList>

#include <yaml-cpp/yaml.h>

#include <initializer_list>

// The sources of the shipped tree, ending with "/".
QString treePath(const QString& relative = QString());

// The document, or an undefined node (with a warning naming the file) when it cannot be read.
YAML::Node loadYaml(const QString& path);

// The node below a path of map keys; an undefined node when any step is missing.
YAML::Node at(const YAML::Node& node, std::initializer_list<const char*> path);

// A scalar's text; empty for anything else.
QString text(const YAML::Node& node);

// A sequence's texts, or a single text as a list of one, as the panel reads list keys.
QStringList textList(const YAML::Node& node);

// The whole file as UTF-8; empty when it cannot be read.
QString readText(const QString& path);
