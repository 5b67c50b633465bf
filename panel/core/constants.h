#pragma once
// The state texts and rules that the whole panel shares. Read-only.

#include <QString>

// Installation state of the whole environment.
inline const QString kStateNotInstalled = QStringLiteral("notInstalled");
inline const QString kStateInstalling = QStringLiteral("installing");
inline const QString kStateInstalled = QStringLiteral("installed");

// Windows service states; "UNKNOWN" means the Windows service does not exist.
inline const QString kServiceStartPending = QStringLiteral("START_PENDING");
inline const QString kServiceRunning = QStringLiteral("RUNNING");
inline const QString kServicePaused = QStringLiteral("PAUSED");
inline const QString kServiceStopPending = QStringLiteral("STOP_PENDING");
inline const QString kServiceStopped = QStringLiteral("STOPPED");
inline const QString kServiceUnknown = QStringLiteral("UNKNOWN");

// Progress states of an operation, reported as the service id, "|" and the state.
inline const QString kProgressInstallIng = QStringLiteral("install_ing");
inline const QString kProgressInstallSuccess = QStringLiteral("install_success");
inline const QString kProgressInstallError = QStringLiteral("install_error");
inline const QString kProgressUninstallIng = QStringLiteral("uninstall_ing");
inline const QString kProgressUninstallSuccess = QStringLiteral("uninstall_success");
inline const QString kProgressUninstallError = QStringLiteral("uninstall_error");
inline const QString kProgressStartIng = QStringLiteral("start_ing");
inline const QString kProgressStartSuccess = QStringLiteral("start_success");
inline const QString kProgressStartError = QStringLiteral("start_error");
inline const QString kProgressStopIng = QStringLiteral("stop_ing");
inline const QString kProgressStopSuccess = QStringLiteral("stop_success");
inline const QString kProgressStopError = QStringLiteral("stop_error");
inline const QString kProgressInitSelf = QStringLiteral("init_self");

// A password: 6 to 12 characters with a lower-case letter, an upper-case letter and a digit.
inline const QString kPasswordRule = QStringLiteral("^(?=.*[a-z])(?=.*[A-Z])(?=.*\\d)[\\s\\S]{6,12}$");

// Separates a command from its output in a message's detail, and the lines of the web server's
// authentication block.
inline const QString kLineBreak = QStringLiteral("\r\n");

// The progress report of a service: its id, "|" and the progress state.
inline QString progressText(const QString& serviceId, const QString& state)
{
    return serviceId + QLatin1Char('|') + state;
}
