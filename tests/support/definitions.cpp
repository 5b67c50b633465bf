/*
 * Parses two YAML texts into the layers of one LayeredYaml while holding the YAML lock; an empty
 * text becomes a null node.
 */
#include "definitions.h"

#include "layeredyaml.h"
#include "locks.h"

#include <mutex>

#include <yaml-cpp/yaml.h>

namespace {

YAML::Node parsed(const QByteArray& text)
{
    return text.isEmpty() ? YAML::Node(YAML::NodeType::Null) : YAML::Load(text.toStdString());
}

} // namespace

std::unique_ptr<LayeredYaml> definitionFrom(const QByteArray& installation, const QByteArray& shipped)
{
    const std::lock_guard lock(yamlMutex());
    return std::make_unique<LayeredYaml>(parsed(installation), parsed(shipped));
}
