// The reading of pasted text into tracking numbers: whatever is pasted, every number is one a
// site can be asked for, and the spans the highlight draws lie within their lines.
#include "app/pastednumbers.h"
#include "tests/fuzz/fuzzcheck.h"

#include <QSet>
#include <QString>
#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    const PastedNumbers pasted = ReadPastedNumbers(lines);

    FUZZ_CHECK(pasted.onLine.size() == lines.size() && pasted.notes.size() == lines.size());
    QSet<QString> seen;
    for (const QString& number : pasted.numbers) {
        FUZZ_CHECK(!seen.contains(number));
        seen.insert(number);
        FUZZ_CHECK(number.size() >= 6);
        bool digit = false;
        for (const QChar c : number) {
            const ushort code = c.unicode();
            digit = digit || (code >= '0' && code <= '9');
            FUZZ_CHECK((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')
                       || (code >= 'a' && code <= 'z') || code == '-');
        }
        FUZZ_CHECK(digit);
    }

    NumberReader reader;
    for (const QString& line : lines) {
        for (const NumberSpan& span : reader.Read(line).spans)
            FUZZ_CHECK(span.start >= 0 && span.length > 0 && span.start + span.length <= line.size());
    }
    return 0;
}
