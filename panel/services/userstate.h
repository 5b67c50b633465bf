#pragma once
// The user-state document: every reader and writer goes through here, so that each read, and
// each change with the save that follows it, happens under the user-state lock as one step.

#include <QList>
#include <QPair>
#include <QString>

class YamlFile;

// Stores each (dotted key, text) in order and saves the document, all under userStateMutex().
// Values are stored as given: a caller protects a password first (protectUserSecret). Returns
// false, with a debug line naming the key (never the value), when a key runs through a text or
// the save fails; the entries stored before a failing key stay in memory. Any thread.
bool storeUserValues(YamlFile* userState, const QList<QPair<QString, QString>>& values);

// The text at a dotted key, with a password key revealed (revealUserSecret); empty when the key
// is absent, not a text, or the document is null. Under userStateMutex(); any thread.
QString readUserValue(const YamlFile* userState, const QString& dottedKey);

// The flag at a dotted key, or defaultValue when it is absent, not a flag, or the document is null.
bool readUserBool(const YamlFile* userState, const QString& dottedKey, bool defaultValue);
