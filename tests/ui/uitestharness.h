#pragma once
// The set-up every user-interface test shares: a panel tree of its own and the application's
// fonts and scale as the panel sets them.

#include <QString>
#include <QTemporaryDir>

#include <memory>

class LayeredYaml;

// A dotless temporary folder (the panel refuses a base path with a dot) laid out as an installed
// panel: tmp/, the shipped language files, the built rigdock/res and rigdock/platform/bin (the
// stand-ins for the Windows tools). It becomes the base path, and the secret store's key file
// lies in it.
// Removed, and the language unset, when the object goes.
class UiTestTree final {
public:
    UiTestTree();
    ~UiTestTree();

    // Empty when the tree is ready, else what failed.
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }

    // Loads rigdock/lang/<code>.yml (with the installation copy below etc/ over it) into the
    // context, as the panel loads a language. False when the file is missing.
    bool loadLanguage(const QString& code);

private:
    QTemporaryDir m_dir;
    QString m_error;
    std::unique_ptr<LayeredYaml> m_language;
};

// "微软雅黑" at 14 px as the application font, the icon font registered, and the scale taken
// from QT_FONT_DPI (96 gives 1.0, 144 gives 1.5), as the panel computes it from the screen.
// Returns the icon font's family, empty when it did not register.
QString setUpUiApplication();

// The icon font's family, the first family the registered file holds.
QString iconFontFamily();

// The themes and languages the panel offers.
extern const QStringList kThemeNames;
extern const QStringList kLanguageCodes;
