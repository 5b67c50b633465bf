#pragma once
// The callback interface through which every service operation reports its progress. The
// operation is given a pointer and never keeps or owns it. The base versions do nothing, so a
// plain SendProxy is a silent sink (a group uses one for a member's step that must stay silent).

#include <QString>

struct MsgResult;

class SendProxy {
public:
    SendProxy() = default;
    virtual ~SendProxy() = default;

    // One message for the log view.
    virtual void send(const MsgResult& msg);
    // One progress text: the service id, "|" and a progress state ("mysql|install_ing").
    virtual void sendState(const QString& text);
};
