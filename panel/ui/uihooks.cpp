/*
 * Registers a function that shows the password dialog and returns its result, so the pre-install
 * checks need no knowledge of the dialog class.
 */
#include "uihooks.h"

#include "askpassword.h"
#include "preinstallchecks.h"

#include <memory>

namespace {

PasswordAnswer askPassword(const QString& variable, const QString& current)
{
    const auto dialog = std::make_unique<AskPassword>(variable, current, nullptr);
    dialog->show();
    dialog->exec();
    return PasswordAnswer{dialog->isAccepted(), dialog->password()};
}

} // namespace

void installUiHooks()
{
    setPasswordPrompt(askPassword);
}
