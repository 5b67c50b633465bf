#pragma once
// Two YAML documents read as one: the primary (the installation copy) wins over the fallback
// (the shipped default) wherever it holds a value that is defined and not null, the empty text
// included. Read-only; the two documents are owned and live as long as this object.
//
// Errors and threads as for YamlFile: lookups raise yaml-cpp's errors, any thread may call.

#include <QList>
#include <QString>

#include <memory>

#include <yaml-cpp/yaml.h>

class YamlFile;

class LayeredYaml final {
public:
    // Two documents over two files, each loaded when its file exists.
    LayeredYaml(const QString& primaryPath, const QString& fallbackPath);
    // Two documents around two nodes (shared, not copied); an absent side is an empty node.
    LayeredYaml(YAML::Node primaryNode, YAML::Node fallbackNode);
    // The primary around the node, the fallback empty.
    explicit LayeredYaml(YAML::Node node);
    ~LayeredYaml();

    LayeredYaml(const LayeredYaml&) = delete;
    LayeredYaml& operator=(const LayeredYaml&) = delete;

    YamlFile* primary() const { return m_primary.get(); }
    YamlFile* fallback() const { return m_fallback.get(); }

    // Whether either document has the key (both are asked, so an error of either is raised).
    bool hasKey(const QString& key) const;
    // The primary's node when it is defined and not null, else the fallback's, whatever it is.
    YAML::Node lookup(const QString& key) const;
    // The layered text: the default when neither document defines the key; "bad conversion"
    // for a defined node that is not a scalar (a null, a sequence, a map).
    QString getString(const QString& key, const QString& defaultValue = QString()) const;
    // The layered boolean: the default when not defined; "bad conversion" for anything but a
    // scalar that yaml-cpp reads as a boolean.
    bool getBool(const QString& key, bool defaultValue = false) const;
    // The primary's list when it has an item, else the fallback's.
    QList<uint> getIntList(const QString& key) const;

private:
    std::unique_ptr<YamlFile> m_primary;
    std::unique_ptr<YamlFile> m_fallback;
};
