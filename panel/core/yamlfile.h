#pragma once
// One YAML document, usually backed by a file, read and written by dotted keys: "mysql.password"
// is the entry "password" of the map "mysql", one map level per dot-separated part (empty parts
// kept). Keys and values are UTF-8 inside the document.
//
// Errors: lookups and setters raise yaml-cpp's errors and do not catch them: YAML::BadSubscript
// for a path through a scalar, YAML::BadConversion ("bad conversion") for a value of the wrong
// kind, YAML::InvalidNode for an invalid node given to the node constructor. The operation that
// start-up, the user or a worker started catches them.
//
// Threads: every member takes yamlMutex(), so any thread may call any of them. A change followed
// by its save is not atomic by itself; the user-state document's callers hold userStateMutex()
// around it.

#include <QList>
#include <QString>

#include <yaml-cpp/yaml.h>

class YamlFile final {
public:
    // Loads the file at path when it is an existing regular file. A file that cannot be read or
    // parsed leaves the document empty, like a missing one, and sets loadFailed().
    explicit YamlFile(const QString& path);
    // An empty document without a file.
    YamlFile();
    // A document around the node itself, shared and not copied: the document and whoever else
    // holds the node see the same tree. Raises YAML::InvalidNode for an invalid node.
    explicit YamlFile(YAML::Node node);

    YamlFile(const YamlFile&) = delete;
    YamlFile& operator=(const YamlFile&) = delete;

    // Reads the file again when the path names an existing regular file; otherwise keeps the
    // document as it is.
    void reload();
    // Writes the document to its path with yaml-cpp's default emitter, atomically (a temporary
    // file, then a rename), creating the missing parent folder. A failure is reported on the
    // debug output and leaves both the file and the document in memory as they were.
    bool save();

    QString path() const { return m_path; }
    // True when the last load found the file but could not read or parse it (as opposed to a
    // missing file); loadError() then names the file, the line and column and the reason.
    bool loadFailed() const;
    QString loadError() const;

    // The node at a dotted key, as a deep copy that shares nothing with the document; undefined
    // (but valid) when the path leads nowhere. A sequence takes the parts "0", "1", ... as item
    // positions. Never changes the document. Costs in proportion to the node found.
    YAML::Node walk(const QString& key) const;
    // Whether the key leads to a defined node; a null value counts.
    bool hasKey(const QString& key) const;
    // The scalar text at the key; the default for anything but a scalar.
    QString getString(const QString& key, const QString& defaultValue = QString()) const;
    // yaml-cpp's boolean reading of the scalar at the key ("true", "yes", "off", ...); the
    // default for anything but a scalar; "bad conversion" for a scalar that is no boolean.
    bool getBool(const QString& key, bool defaultValue = false) const;
    // The items of a sequence at the key as unsigned numbers, a negative item as 0; empty when
    // the node is not a sequence; "bad conversion" for an item that is no 32-bit integer.
    QList<uint> intList(const QString& key) const;

    // Store a scalar at the key, creating maps on the way (a missing or null level becomes a map,
    // a sequence level a map keyed "0", "1", ...). New entries follow the existing keys of their
    // map. A path through a scalar raises YAML::BadSubscript and leaves the document unchanged.
    // Nothing is saved.
    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);

private:
    // The node at the key inside the document itself; callers hold yamlMutex() and let no node of
    // the document out.
    YAML::Node find(const QString& key) const;
    void setRoot(const YAML::Node& root);
    void setScalar(const QString& key, const std::string& value);

    QString m_path;
    YAML::Node m_root;
    bool m_loadFailed = false;
    QString m_loadError;
};
