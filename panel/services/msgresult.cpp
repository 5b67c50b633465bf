/*
 * Packs the record into a QVariant and unpacks it, registering the meta-type first and comparing
 * type ids exactly, so that no other type is converted.
 */
#include "msgresult.h"

QVariant MsgResult::toVariant() const
{
    registerMsgResult();
    return QVariant::fromValue(*this);
}

MsgResult MsgResult::fromVariant(const QVariant& variant)
{
    registerMsgResult();
    if (variant.userType() != qMetaTypeId<MsgResult>())
        return MsgResult();
    return variant.value<MsgResult>();
}

void registerMsgResult()
{
    static const int id = qRegisterMetaType<MsgResult>("MsgResult");
    Q_UNUSED(id)
}
