/*
 * Each layered read asks both documents for the key and then chooses between the two answers. The
 * text and boolean getters go through lookup, which chooses by node, while the list getter chooses
 * by whether any items came back.
 */
#include "layeredyaml.h"

#include "locks.h"
#include "yamlfile.h"
#include "yamlnodes.h"

LayeredYaml::LayeredYaml(const QString& primaryPath, const QString& fallbackPath)
    : m_primary(std::make_unique<YamlFile>(primaryPath))
    , m_fallback(std::make_unique<YamlFile>(fallbackPath))
{
}

LayeredYaml::LayeredYaml(YAML::Node primaryNode, YAML::Node fallbackNode)
    : m_primary(std::make_unique<YamlFile>(primaryNode))
    , m_fallback(std::make_unique<YamlFile>(fallbackNode))
{
}

LayeredYaml::LayeredYaml(YAML::Node node)
    : m_primary(std::make_unique<YamlFile>(node))
    , m_fallback(std::make_unique<YamlFile>())
{
}

LayeredYaml::~LayeredYaml() = default;

bool LayeredYaml::hasKey(const QString& key) const
{
    const bool inPrimary = m_primary->hasKey(key);
    const bool inFallback = m_fallback->hasKey(key);
    return inPrimary || inFallback;
}

YAML::Node LayeredYaml::lookup(const QString& key) const
{
    // Held over both walks so that no change to either document falls between them; the getters
    // already hold this lock when they call in, which works because it is recursive.
    const std::lock_guard lock(yamlMutex());
    YAML::Node primaryNode = m_primary->walk(key);
    YAML::Node fallbackNode = m_fallback->walk(key);
    // A null counts as no value here, so a key left blank in the primary still shows the
    // fallback's setting.
    if (primaryNode.IsDefined() && !primaryNode.IsNull())
        return primaryNode;
    return fallbackNode;
}

QString LayeredYaml::getString(const QString& key, const QString& defaultValue) const
{
    const std::lock_guard lock(yamlMutex());
    const YAML::Node node = lookup(key);
    if (!node.IsDefined())
        return defaultValue;
    // Checked here rather than left to as<std::string>(): yaml-cpp 0.7 reads a null as "null".
    if (!node.IsScalar())
        throw YAML::TypedBadConversion<std::string>(node.Mark());
    return fromStd(node.Scalar());
}

bool LayeredYaml::getBool(const QString& key, bool defaultValue) const
{
    const std::lock_guard lock(yamlMutex());
    const YAML::Node node = lookup(key);
    if (!node.IsDefined())
        return defaultValue;
    // The default covers only an undefined node: a null in both documents arrives here and raises.
    return node.as<bool>();
}

QList<uint> LayeredYaml::getIntList(const QString& key) const
{
    // A missing key and an empty sequence both give an empty list, so a primary [] cannot hide a
    // fallback [80, 443].
    const QList<uint> primaryList = m_primary->intList(key);
    const QList<uint> fallbackList = m_fallback->intList(key);
    return primaryList.isEmpty() ? fallbackList : primaryList;
}
