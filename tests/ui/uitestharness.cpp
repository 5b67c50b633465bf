/*
 * Builds a throwaway panel folder for a user-interface test and gives the application the panel's
 * font, scale and icon font. The tree's constructor stops at the first step that fails and leaves
 * its message in m_error, so the base path and the key file are switched over only once the whole
 * layout stands. Languages are looked up below the base path, so loadLanguage needs a tree without
 * an error. The tree object owns the loaded language while GContext holds a bare pointer to it.
 */
#include "uitestharness.h"

#include "gcontext.h"
#include "layeredyaml.h"
#include "paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>

const QStringList kThemeNames = {QStringLiteral("blue"), QStringLiteral("green"), QStringLiteral("pink")};
const QStringList kLanguageCodes = {QStringLiteral("zh-cn"), QStringLiteral("zh-tw"), QStringLiteral("en")};

namespace {

const QString kTreeSource = QStringLiteral(RIGDOCK_TREE_SOURCE);
const QString kResDir = QStringLiteral(RIGDOCK_RES_DIR);
const QString kStandinsBin = QStringLiteral(RIGDOCK_STANDINS_BIN);

// A function-local static, so it is constructed on first use. It stays empty until
// setUpUiApplication has registered the font.
QString& iconFamily()
{
    static QString family;
    return family;
}

} // namespace

UiTestTree::UiTestTree()
    : m_dir(QDir::tempPath() + QStringLiteral("/rvtXXXXXX"))
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder: ") + m_dir.errorString();
        return;
    }
    QDir root(m_dir.path());
    if (!root.mkpath(QStringLiteral("tmp")) || !root.mkpath(QStringLiteral("rigdock/lang"))
        || !root.mkpath(QStringLiteral("rigdock/platform")) || !root.mkpath(QStringLiteral("etc/rigdock/lang"))) {
        m_error = QStringLiteral("cannot lay out ") + m_dir.path();
        return;
    }
    for (const QString& code : kLanguageCodes) {
        const QString name = QStringLiteral("rigdock/lang/") + code + QStringLiteral(".yml");
        if (!QFile::copy(kTreeSource + QLatin1Char('/') + name, root.filePath(name))) {
            m_error = QStringLiteral("cannot copy ") + name;
            return;
        }
    }
    if (!QFile::link(kResDir, root.filePath(QStringLiteral("rigdock/res")))) {
        m_error = QStringLiteral("cannot link rigdock/res to ") + kResDir;
        return;
    }
    // The process runner finds the stand-ins for the Windows tools there.
    if (!QFile::link(kStandinsBin, root.filePath(QStringLiteral("rigdock/platform/bin")))) {
        m_error = QStringLiteral("cannot link rigdock/platform/bin to ") + kStandinsBin;
        return;
    }
    // Passwords protected in this tree use a key of its own, never the user's.
    qputenv("RIGDOCK_KEY_FILE", QFile::encodeName(root.filePath(QStringLiteral("key/secret.key"))));
    setRootPath(m_dir.path() + QLatin1Char('/'));
}

UiTestTree::~UiTestTree()
{
    // The members are destroyed after this body, so the context lets go of m_language before it is
    // freed.
    GContext::instance()->setLanguageYaml(nullptr);
}

bool UiTestTree::loadLanguage(const QString& code)
{
    const QString shipped = appPath(QStringLiteral("rigdock/lang/") + code + QStringLiteral(".yml"));
    if (!QFile::exists(shipped))
        return false;
    auto language = std::make_unique<LayeredYaml>(
        appPath(QStringLiteral("etc/rigdock/lang/") + code + QStringLiteral(".yml")), shipped);
    // The context gets the new language first; the assignment below then frees the previous one,
    // which the context no longer points to.
    GContext::instance()->setLanguageYaml(language.get());
    GContext::instance()->setLanguageCode(code);
    m_language = std::move(language);
    return true;
}

QString setUpUiApplication()
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(14);
    QApplication::setFont(font);

    // An unset or non-numeric variable reads as 0 and gives scale 1.0.
    const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
    GContext::instance()->setScale(dpi > 0 ? dpi / 96.0f : 1.0f);

    // Registers the font once per process. A failed registration yields no families, so the name
    // stays empty and the next call tries again.
    if (iconFamily().isEmpty()) {
        const int id = QFontDatabase::addApplicationFont(kResDir + QStringLiteral("/iconfont.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            iconFamily() = families.first();
    }
    return iconFamily();
}

QString iconFontFamily()
{
    return iconFamily();
}
