/*
 * Turns a result text from the worker into a tracking number and its list of time and context
 * events, using the courier reply parser.
 */
#include "app/resultreader.h"

#include "worker/sitereplies.h"

#include <QJsonObject>
#include <QJsonValue>

bool ReadResultEvents(const QString& text, QString& number, ResultEvents& events)
{
    // The parser decodes "\u" escapes itself, surrogate pairs included.
    const CourierInfoDocument read = ReadCourierInfoDocument(text.toUtf8());
    // On false, number and events are left as they were.
    if (!read.json || read.events.isEmpty())
        return false;
    number = read.reply.value(QLatin1String("nu")).toString();
    events.clear();
    events.reserve(read.events.size());
    for (const QJsonValue& entry : read.events) {
        const QJsonObject event = entry.toObject();
        events.append({event.value(QLatin1String("time")).toString(),
                       event.value(QLatin1String("context")).toString()});
    }
    return true;
}

bool ReadResultRow(const QString& text, QString& number, QString& context)
{
    // The number goes through a local, so the caller's stays untouched on failure.
    QString readNumber;
    ResultEvents events;
    if (!ReadResultEvents(text, readNumber, events))
        return false;
    number = readNumber;
    // Success means at least one event, so first() is safe.
    context = events.first().context;
    return true;
}
