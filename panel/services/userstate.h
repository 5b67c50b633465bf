#pragma once
// Changing the user-state document: every writer goes through here, so that the change and the
// save that follows it happen under the user-state lock as one step.

#include <QList>
#include <QPair>
#include <QString>

class YamlFile;

// Stores each (dotted key, text) in order and saves the document, all under userStateMutex().
// Values are stored as given: a caller protects a password first (protectUserSecret). Returns
// false, with a debug line naming the key (never the value), when a key runs through a text or
// the save fails; the entries stored before a failing key stay in memory. Any thread.
bool storeUserValues(YamlFile* userState, const QList<QPair<QString, QString>>& values);
