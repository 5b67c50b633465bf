#pragma once
// The message record of every operation: what the log view shows and the service rows' status
// texts are made of (rendered by GLang::message). A plain value, copied freely; it travels
// between threads inside a QVariant as the registered meta-type "MsgResult".

#include <QMetaType>
#include <QString>
#include <QVariant>

struct MsgResult {
    bool isError = false;
    // A plain text or a language key beginning "message." (such as "message.installSuccess").
    QString message;
    // The id of the service the message is about; empty for messages of no service.
    QString serviceId;
    // The service's port when the record was built; chooses between the alternatives of a text.
    QString port;
    // Fill "${0}" and "${1}" of the text; a leading "~" asks for the translation of the rest.
    QString param0;
    QString param1;
    // A detail shown on a line of its own (the command that failed and its output, a path).
    QString extra;

    // A record about a service: serviceId is service->name() and port is service->port(), each
    // read once, now; a null service gives both empty. Service is ServiceBase or one of its kinds:
    // a template, so that the record does not depend on the service model built on top of it.
    template <typename Service>
    static MsgResult info(Service* service, const QString& message, const QString& param0 = QString(),
                          const QString& param1 = QString(), const QString& extra = QString())
    {
        return make(false, service, message, param0, param1, extra);
    }

    // The same record with isError set.
    template <typename Service>
    static MsgResult error(Service* service, const QString& message, const QString& param0 = QString(),
                           const QString& param1 = QString(), const QString& extra = QString())
    {
        return make(true, service, message, param0, param1, extra);
    }

    // The record inside a QVariant of the meta-type "MsgResult", and back; a variant that holds
    // no record gives the default one (no error, six empty texts).
    QVariant toVariant() const;
    static MsgResult fromVariant(const QVariant& variant);

private:
    template <typename Service>
    static MsgResult make(bool isError, Service* service, const QString& message, const QString& param0,
                          const QString& param1, const QString& extra)
    {
        MsgResult result;
        result.isError = isError;
        result.message = message;
        if (service) {
            result.serviceId = service->name();
            result.port = service->port();
        }
        result.param0 = param0;
        result.param1 = param1;
        result.extra = extra;
        return result;
    }
};

Q_DECLARE_METATYPE(MsgResult)

// Registers the meta-type "MsgResult" for queued connections; once per process, safe to call
// from any thread and as often as wanted. Every sender and receiver calls it before first use.
void registerMsgResult();
