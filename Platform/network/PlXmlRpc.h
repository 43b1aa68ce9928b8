#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// XML-RPC messages (as xmlrpc.com describes them): a method call written from QVariants, a method
// response read back into them.
//
// Values: QString <-> string (also an untyped value), bool <-> boolean, integers <-> int / i4
// (read also i8; written as int when they fit 32 bits, else as double, since 32 bits is all the
// standard allows), double <-> double, QDateTime <-> dateTime.iso8601 (UTC,
// "yyyyMMddTHH:mm:ss"), QByteArray <-> base64, QVariantList and QStringList <-> array,
// QVariantMap <-> struct. Reading never trusts the input: malformed or too deeply nested
// messages are refused.
namespace PlXmlRpc {

QByteArray methodCall(const QString& methodName, const QVariantList& parameters);

struct Response
{
    bool isFault = false;
    // A fault's members.
    int faultCode = 0;
    QString faultString;
    // The one parameter of a normal answer.
    QVariant value;
};

// The response, or nothing when `data` is not an XML-RPC method response.
std::optional<Response> parseResponse(const QByteArray& data);

} // namespace PlXmlRpc
