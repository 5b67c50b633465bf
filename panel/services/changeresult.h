#pragma once
// The result of a port or account change: the change was refused, and why (shown as the extra
// line of the failure message).

#include <QString>

struct ChangeResult {
    bool failed = false;
    QString message;
};
