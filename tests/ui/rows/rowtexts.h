#pragma once
// The English status texts the row tests expect, written over the shipped ones, so that the
// expectations are literal: "P Running" with a port P, "Running" without.

#include <QByteArray>

inline const QByteArray kStatusTexts = R"(serviceStatus:
  startIng: "<%${0} %>Starting"
  startSuccess: "<%${0} %>Running"
  startError: "<%${0} %>Start failed"
  installIng: "<%${0} %>Installing"
  installSuccess: "<%${0} %>Installed"
  installError: "<%${0} %>Install failed"
  uninstallIng: "<%${0} %>Uninstalling"
  uninstallSuccess: "<%${0} %>Uninstalled"
  uninstallError: "<%${0} %>Uninstall failed"
  stopIng: "<%${0} %>Stopping"
  stopSuccess: "<%${0} %>Stopped"
  stopError: "<%${0} %>Stop failed"
  running: "<%${0} %>Up"
  stopped: "<%${0} %>Down"
  unknown: "<%${0} %>Absent"
  paused: "<%${0} %>Paused"
  start_pending: "<%${0} %>Coming up"
  stop_pending: "<%${0} %>Going down"
)";
