#pragma once
// The items of the configuration's lists, "service" and "app.entries", matched across its two
// layers: each item of the installation copy with the shipped item of the same id or code, so
// that every service or entry gets a definition of its own over the pair.
//
// Faulty items are skipped, each with one debug line naming the layer and the item; nothing
// here raises. Any thread: the nodes are read under yamlMutex().

#include <QList>
#include <QString>

#include <yaml-cpp/yaml.h>

class LayeredYaml;

struct LayeredItem {
    // The service's id (the item's first key in lower case) or the entry's code as written.
    QString key;
    // The item of each layer; a node without content where that layer has none.
    YAML::Node installation;
    YAML::Node shipped;
};

// The services in their load order: the ids of the installation copy's list in its order,
// then the ids only the shipped file lists, ascending. When a layer lists an id twice, its last
// item is the one used, at the id's first place.
QList<LayeredItem> serviceItems(const LayeredYaml& config);

// The application entries, ascending by code (plain text order: upper case first). Codes that
// differ only in case are two entries.
QList<LayeredItem> entryItems(const LayeredYaml& config);

// The "app" map of both layers; a layer that cannot be read gives a node without content.
LayeredItem productItem(const LayeredYaml& config);

// "installation" or "shipped" with the layer's file, for debug lines about a layered value.
QString layerName(const LayeredYaml& config, bool installation);
