#include "configitems.h"

#include "layeredyaml.h"
#include "locks.h"
#include "yamlfile.h"
#include "yamlnodes.h"

#include <QDebug>
#include <QMap>
#include <QStringList>

#include <mutex>

namespace {

struct Layer {
    const YamlFile* document;
    QString name;
};

QList<Layer> layersOf(const LayeredYaml& config)
{
    return {{config.primary(), layerName(config, true)}, {config.fallback(), layerName(config, false)}};
}

// The node at the key in one layer; a key that cannot be walked (a path through a text) counts
// as absent.
YAML::Node walkLayer(const Layer& layer, const QString& key)
{
    try {
        return layer.document->walk(key);
    } catch (const YAML::Exception& error) {
        qDebug().noquote() << "Configuration" << layer.name << "- section" << key << "ignored:" << error.what();
        return YAML::Node();
    }
}

// The items of a list section; a map where a list belongs is an error, a text or a null is
// simply no list.
QList<YAML::Node> sectionItems(const Layer& layer, const QString& key)
{
    const YAML::Node section = walkLayer(layer, key);
    QList<YAML::Node> items;
    if (section.IsMap())
        qDebug().noquote() << "Configuration" << layer.name << "- section" << key << "ignored: a map, not a list";
    if (!section.IsSequence())
        return items;
    for (const YAML::Node& item : section)
        items.append(item);
    return items;
}

void skipItem(const Layer& layer, const QString& section, int position, const QString& why)
{
    qDebug().noquote() << "Configuration" << layer.name << "-" << section << "item" << position << "skipped:" << why;
}

// The id of a service item: its first key in lower case; empty (reported) when the item is no
// map with a key.
QString serviceId(const Layer& layer, const YAML::Node& item, int position)
{
    const QString section = QStringLiteral("service");
    QStringList keys;
    try {
        keys = yamlMapKeys(item);
    } catch (const YAML::Exception& error) {
        skipItem(layer, section, position, QString::fromUtf8(error.what()));
        return QString();
    }
    if (keys.isEmpty()) {
        skipItem(layer, section, position, QStringLiteral("not a map with at least one key"));
        return QString();
    }
    return keys.constFirst().toLower();
}

// The code of an entry item; false (reported) when it has no code that is a text.
bool entryCode(const Layer& layer, const YAML::Node& item, int position, QString* code)
{
    const QString section = QStringLiteral("app.entries");
    if (!item.IsMap()) {
        skipItem(layer, section, position, QStringLiteral("not a map"));
        return false;
    }
    const YAML::Node value = item["code"];
    if (!value.IsDefined() || !value.IsScalar()) {
        skipItem(layer, section, position, QStringLiteral("its \"code\" is missing or not a text"));
        return false;
    }
    *code = fromStd(value.Scalar());
    return true;
}

} // namespace

QString layerName(const LayeredYaml& config, bool installation)
{
    const YamlFile* document = installation ? config.primary() : config.fallback();
    const QString name = installation ? QStringLiteral("installation") : QStringLiteral("shipped");
    return document->path().isEmpty() ? name : name + QStringLiteral(" (") + document->path() + QLatin1Char(')');
}

QList<LayeredItem> serviceItems(const LayeredYaml& config)
{
    const std::lock_guard lock(yamlMutex());
    const QList<Layer> layers = layersOf(config);
    QMap<QString, LayeredItem> byId;
    QStringList order;
    // The shipped layer first, so that the installation copy's order leads.
    for (int index : {1, 0}) {
        const Layer& layer = layers.at(index);
        const QList<YAML::Node> items = sectionItems(layer, QStringLiteral("service"));
        for (int i = 0; i < items.size(); ++i) {
            const QString id = serviceId(layer, items.at(i), i + 1);
            if (id.isEmpty())
                continue;
            LayeredItem& entry = byId[id];
            entry.key = id;
            (index == 0 ? entry.installation : entry.shipped) = items.at(i);
            if (index == 0 && !order.contains(id))
                order.append(id);
        }
    }
    for (const QString& id : byId.keys()) {
        if (!order.contains(id))
            order.append(id);
    }
    QList<LayeredItem> result;
    for (const QString& id : order)
        result.append(byId.value(id));
    return result;
}

QList<LayeredItem> entryItems(const LayeredYaml& config)
{
    const std::lock_guard lock(yamlMutex());
    const QList<Layer> layers = layersOf(config);
    QMap<QString, LayeredItem> byCode;
    for (int index : {1, 0}) {
        const Layer& layer = layers.at(index);
        const QList<YAML::Node> items = sectionItems(layer, QStringLiteral("app.entries"));
        for (int i = 0; i < items.size(); ++i) {
            QString code;
            if (!entryCode(layer, items.at(i), i + 1, &code))
                continue;
            LayeredItem& entry = byCode[code];
            entry.key = code;
            (index == 0 ? entry.installation : entry.shipped) = items.at(i);
        }
    }
    return byCode.values();
}

LayeredItem productItem(const LayeredYaml& config)
{
    const std::lock_guard lock(yamlMutex());
    const QList<Layer> layers = layersOf(config);
    LayeredItem item;
    item.installation = walkLayer(layers.at(0), QStringLiteral("app"));
    item.shipped = walkLayer(layers.at(1), QStringLiteral("app"));
    return item;
}
