#include "yamlfile.h"

#include "locks.h"
#include "qyaml.h"
#include "savefile.h"
#include "yamlnodes.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <sstream>

namespace {

// The node of a failed lookup: undefined but valid, so that callers may ask its type.
YAML::Node undefinedNode()
{
    YAML::Node map(YAML::NodeType::Map);
    return map["nulltest"];
}

// A root that lookups can step into: valid, with content, defined and not null.
bool isUsable(const YAML::Node& node)
{
    return node.IsDefined() && !node.IsNull();
}

// yaml-cpp has no query for a node without content (YAML::Node()); it is the only node that
// is not the same node as itself.
bool hasContent(const YAML::Node& node)
{
    return node.is(node);
}

QStringList keyParts(const QString& key)
{
    return key.split(QLatin1Char('.'), Qt::KeepEmptyParts);
}

// The item position that a key part names: decimal, without sign, blank or leading zero.
bool readPosition(const QString& part, std::size_t* position)
{
    if (part.isEmpty() || (part.size() > 1 && part.startsWith(QLatin1Char('0'))))
        return false;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    *position = std::size_t(part.toULongLong(&ok));
    return ok;
}

// One step down without changing anything: at a map the first entry whose key is that text, at a
// sequence the item at that position, at a null nothing; at a scalar yaml-cpp raises
// YAML::BadSubscript. A result that is not defined (possibly invalid) means "nothing there".
YAML::Node childOf(const YAML::Node& node, const QString& part)
{
    if (node.IsSequence()) {
        std::size_t position = 0;
        if (!readPosition(part, &position) || position >= node.size())
            return undefinedNode();
        return node[position];
    }
    return node[part.toStdString()];
}

// One step down in a document being changed, with yaml-cpp's non-const subscript: a missing key
// gets a new entry, a null becomes a map, a sequence a map keyed by position.
YAML::Node makeChild(YAML::Node node, const QString& part)
{
    return node[part.toStdString()];
}

} // namespace

YamlFile::YamlFile(const QString& path)
    : m_path(path)
{
    setRoot(YAML::Node());
    reload();
}

YamlFile::YamlFile()
{
    setRoot(YAML::Node());
}

YamlFile::YamlFile(YAML::Node node)
{
    const std::lock_guard lock(yamlMutex());
    node.Type(); // raises YAML::InvalidNode for an invalid node
    setRoot(node);
}

void YamlFile::setRoot(const YAML::Node& root)
{
    // A root without content would not share the maps that setString makes in it with anyone,
    // and cannot be stepped into in place; a null node can.
    m_root.reset(hasContent(root) ? root : YAML::Node(YAML::NodeType::Null));
}

void YamlFile::reload()
{
    if (!QFileInfo(m_path).isFile())
        return;
    QYaml loader;
    const YAML::Node root = loader.load(m_path);
    const std::lock_guard lock(yamlMutex());
    setRoot(root);
    m_loadFailed = loader.failed();
    m_loadError = loader.errorString();
    if (m_loadFailed)
        qWarning().noquote() << "YAML file not loaded, its settings are ignored:" << m_loadError;
}

bool YamlFile::loadFailed() const
{
    const std::lock_guard lock(yamlMutex());
    return m_loadFailed;
}

QString YamlFile::loadError() const
{
    const std::lock_guard lock(yamlMutex());
    return m_loadError;
}

bool YamlFile::save()
{
    std::ostringstream out;
    {
        const std::lock_guard lock(yamlMutex());
        out << m_root;
    }
    QString error;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (m_path.isEmpty())
        error = QStringLiteral("the document has no file");
    else if (!QDir().mkpath(folder))
        error = QStringLiteral("cannot create the folder %1").arg(folder);
    else if (saveWholeFile(m_path, QByteArray::fromStdString(out.str()), &error))
        return true;
    qWarning().noquote() << "YAML file not saved:" << m_path << error;
    return false;
}

YAML::Node YamlFile::find(const QString& key) const
{
    if (!isUsable(m_root))
        return undefinedNode();
    YAML::Node node = m_root;
    for (const QString& part : keyParts(key)) {
        const YAML::Node next = childOf(node, part);
        if (!next.IsDefined())
            return undefinedNode();
        node.reset(next);
    }
    return node;
}

YAML::Node YamlFile::walk(const QString& key) const
{
    const std::lock_guard lock(yamlMutex());
    const YAML::Node node = find(key);
    // A copy of what was found: the caller may change it or read it on another thread, and
    // neither may reach this document.
    return node.IsDefined() ? YAML::Clone(node) : node;
}

bool YamlFile::hasKey(const QString& key) const
{
    const std::lock_guard lock(yamlMutex());
    return find(key).IsDefined();
}

QString YamlFile::getString(const QString& key, const QString& defaultValue) const
{
    const std::lock_guard lock(yamlMutex());
    const YAML::Node node = find(key);
    if (node.IsDefined() && node.IsScalar())
        return fromStd(node.Scalar());
    return defaultValue;
}

bool YamlFile::getBool(const QString& key, bool defaultValue) const
{
    const std::lock_guard lock(yamlMutex());
    const YAML::Node node = find(key);
    if (node.IsDefined() && node.IsScalar())
        return node.as<bool>();
    return defaultValue;
}

QList<uint> YamlFile::intList(const QString& key) const
{
    const std::lock_guard lock(yamlMutex());
    QList<uint> numbers;
    const YAML::Node node = find(key);
    if (!node.IsDefined() || !node.IsSequence())
        return numbers;
    // Read as a signed number and then as unsigned text, so a negative item becomes 0.
    for (const YAML::Node& item : node)
        numbers.append(QString::number(item.as<int>()).toUInt());
    return numbers;
}

void YamlFile::setString(const QString& key, const QString& value)
{
    setScalar(key, value.toStdString());
}

void YamlFile::setBool(const QString& key, bool value)
{
    setScalar(key, value ? "true" : "false");
}

void YamlFile::setScalar(const QString& key, const std::string& value)
{
    const std::lock_guard lock(yamlMutex());
    // The lookup raises the subscript error of a path through a scalar before anything changes;
    // below its first missing level the setter only makes new maps, which cannot raise.
    find(key);
    const QStringList parts = keyParts(key);
    YAML::Node level = m_root;
    for (int i = 0; i + 1 < parts.size(); ++i)
        level.reset(makeChild(level, parts.at(i)));
    level[parts.last().toStdString()] = value;
}
