/*
 * Turns the tracking site's JSON replies into plain flags, and builds the courier-info request
 * address. Courier detection takes the first element of an array reply, or else the object's key
 * "0". Courier-info replies are cut at the first zero byte. ReadCourierInfo then reduces
 * ReadCourierInfoDocument to two checks: the reply is an object, and its "data" array is
 * non-empty.
 */
#include "worker/sitereplies.h"

#include "util/stringutil.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

CourierDetection ReadCourierDetection(const std::string& reply)
{
    CourierDetection detection;
    QJsonParseError error;
    // Building the QByteArray from c_str stops at the first zero byte, so anything after it is
    // never parsed.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reply.c_str()), &error);
    if (error.error != QJsonParseError::NoError)
        return detection;
    detection.json = true;

    QJsonObject courier;
    const QJsonArray array = document.array();
    if (!array.isEmpty()) {
        courier = array.at(0).toObject();
    } else {
        // An empty array or a non-object document gives an empty object here, so "0" is missing
        // and usable stays false.
        const QJsonObject object = document.object();
        if (!object.contains(QLatin1String("0")))
            return detection;
        courier = object.value(QLatin1String("0")).toObject();
    }
    detection.usable = true;
    detection.exname = courier.value(QLatin1String("exname")).toString().toStdString();
    return detection;
}

CourierInfoDocument ReadCourierInfoDocument(QByteArray reply)
{
    // Callers passing a raw QByteArray may include zero bytes, which would otherwise break
    // parsing.
    const int zero = reply.indexOf('\0');
    if (zero >= 0)
        reply.truncate(zero);
    CourierInfoDocument read;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    read.json = error.error == QJsonParseError::NoError;
    read.object = document.isObject();
    read.reply = document.object();
    read.events = read.reply.value(QLatin1String("data")).toArray();
    return read;
}

CourierInfo ReadCourierInfo(const std::string& reply)
{
    const CourierInfoDocument read = ReadCourierInfoDocument(QByteArray(reply.c_str()));
    CourierInfo info;
    info.json = read.json && read.object;
    info.hasEvents = !read.events.isEmpty();
    return info;
}

std::string MakeCourierInfoAddress(const std::string& base, const std::string& number,
                                   const std::string& exname, const std::string& token)
{
    // With base "b/", number "123", exname "x" and token "t", this gives
    // "b/index-ajaxselectcourierinfo-123-x-OXCAOt.html".
    std::string address = base + "index-ajaxselectcourierinfo-{0}-{1}-OXCAO{2}.html";
    ReplaceAll(address, "{0}", number);
    ReplaceAll(address, "{1}", exname);
    ReplaceAll(address, "{2}", token);
    return address;
}
