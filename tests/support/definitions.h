#pragma once
// Service definitions written as YAML text, the way the configuration's items read.

#include <QByteArray>

#include <memory>

class LayeredYaml;

// A definition over the installation item and the shipped item; an empty text is an absent side.
std::unique_ptr<LayeredYaml> definitionFrom(const QByteArray& installation, const QByteArray& shipped = QByteArray());
