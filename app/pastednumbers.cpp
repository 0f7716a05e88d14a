#include "app/pastednumbers.h"

#include <QHash>
#include <QPair>
#include <QSet>

#include <algorithm>

namespace {

// Between the parts of a line, beside whitespace and ':' (which a time of day keeps). The
// full-width forms of , ; : | read as these already; quotation marks only ever wrap a number.
const QString kSeparators = QStringLiteral(",;、|\"“”");

// Shorter parts are counters, times, house numbers: no courier's numbers are that short.
constexpr int kMinNumberLength = 6;

// A table's column and cell count share the highlighter's one number per line.
constexpr int kMaxTableCells = 2048;

// How people head the tracking-number column of an export, as CellName gives them.
const QSet<QString>& TrackingColumnNames()
{
    static const QSet<QString> names = {
        QStringLiteral("快递单号"),   QStringLiteral("运单号"),     QStringLiteral("物流单号"),
        QStringLiteral("运单编号"),   QStringLiteral("快递单号码"), QStringLiteral("物流单号码"),
        QStringLiteral("单号"),       QStringLiteral("tracking number"),
        QStringLiteral("tracking no"), QStringLiteral("tracking no."), QStringLiteral("waybill")};
    return names;
}

bool IsInvisible(QChar c)
{
    // Chat programs put zero-width spaces into long numbers so that they can wrap.
    return c.category() == QChar::Other_Format;
}

bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool IsAsciiLetter(QChar c)
{
    const ushort code = c.unicode();
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

// Reads `count` digits at `at`, between `least` and `most` of them; false if there are not.
bool SkipDigits(const QString& text, int& at, int least, int most)
{
    int count = 0;
    while (at < text.size() && count < most && IsAsciiDigit(text.at(at))) {
        ++at;
        ++count;
    }
    return count >= least;
}

bool SkipChar(const QString& text, int& at, QChar expected)
{
    if (at >= text.size() || text.at(at) != expected)
        return false;
    ++at;
    return true;
}

// 10:23 or 10:23:45, from `at` on.
bool SkipTimeOfDay(const QString& text, int& at)
{
    if (!SkipDigits(text, at, 1, 2) || !SkipChar(text, at, QLatin1Char(':'))
        || !SkipDigits(text, at, 2, 2))
        return false;
    int seconds = at;
    if (SkipChar(text, seconds, QLatin1Char(':')) && SkipDigits(text, seconds, 2, 2))
        at = seconds;
    return true;
}

// 2026-12-01, 2026/12/01 or 2026.12.01, from `at` on.
bool SkipDate(const QString& text, int& at)
{
    if (!SkipDigits(text, at, 4, 4) || at >= text.size())
        return false;
    const QChar separator = text.at(at);
    if (separator != QLatin1Char('-') && separator != QLatin1Char('/')
        && separator != QLatin1Char('.'))
        return false;
    return SkipChar(text, at, separator) && SkipDigits(text, at, 1, 2)
        && SkipChar(text, at, separator) && SkipDigits(text, at, 1, 2);
}

// A date, a time of day, or a date with its time joined by 'T', and nothing else.
bool IsDateOrTime(const QString& text)
{
    int at = 0;
    if (SkipTimeOfDay(text, at))
        return at == text.size();
    at = 0;
    if (!SkipDate(text, at))
        return false;
    if (at < text.size() && (text.at(at) == QLatin1Char('T') || text.at(at) == QLatin1Char('t'))) {
        ++at;
        return SkipTimeOfDay(text, at) && at == text.size();
    }
    return at == text.size();
}

// 4.30100000001E+12 or 4.3e12: what a spreadsheet shows of a long number in a number cell.
// A point or a sign is needed, so that a number such as 3E12345678 still reads as one.
bool IsScientific(const QString& part)
{
    int at = 0;
    if (!SkipDigits(part, at, 1, part.size()))
        return false;
    const bool point = SkipChar(part, at, QLatin1Char('.'));
    if (point && !SkipDigits(part, at, 1, part.size()))
        return false;
    if (!SkipChar(part, at, QLatin1Char('E')) && !SkipChar(part, at, QLatin1Char('e')))
        return false;
    const bool sign = SkipChar(part, at, QLatin1Char('+')) || SkipChar(part, at, QLatin1Char('-'));
    return (point || sign) && SkipDigits(part, at, 1, part.size()) && at == part.size();
}

bool IsNumber(const QString& part)
{
    if (part.size() < kMinNumberLength)
        return false;
    bool digit = false;
    for (const QChar c : part) {
        if (IsAsciiDigit(c))
            digit = true;
        else if (!IsAsciiLetter(c) && c != QLatin1Char('-'))
            return false;
    }
    return digit && !IsDateOrTime(part);
}

// A line in its NFKC form, with where each of its characters came from in the line as pasted.
class NormalizedLine {
public:
    explicit NormalizedLine(const QString& pasted)
    {
        text = pasted.normalized(QString::NormalizationForm_KC);
        if (text == pasted)
            return;
        // Character by character, to keep the way back: a full-width letter stays one
        // character, a ligature or a circled number may become several.
        text.clear();
        for (int at = 0; at < pasted.size();) {
            const int length = pasted.at(at).isHighSurrogate() && at + 1 < pasted.size()
                                       && pasted.at(at + 1).isLowSurrogate()
                                   ? 2
                                   : 1;
            const QString plain = pasted.mid(at, length).normalized(QString::NormalizationForm_KC);
            for (int i = 0; i < plain.size(); ++i) {
                begins << at;
                ends << at + length;
            }
            text += plain;
            at += length;
        }
    }

    // The span in the pasted line of the characters [from, to) of the normalized one.
    NumberSpan Pasted(int from, int to) const
    {
        if (begins.isEmpty())
            return {from, to - from};
        return {begins.at(from), ends.at(to - 1) - begins.at(from)};
    }

    QString text;

private:
    QVector<int> begins;
    QVector<int> ends;
};

// The characters [from, to) of the text, the invisible ones left out.
QString Visible(const QString& text, int from, int to)
{
    QString visible;
    visible.reserve(to - from);
    for (int at = from; at < to; ++at) {
        if (!IsInvisible(text.at(at)))
            visible += text.at(at);
    }
    return visible;
}

void ReadPart(const NormalizedLine& line, int from, int to, LineReading& read)
{
    const QString part = Visible(line.text, from, to);
    if (part.isEmpty())
        return;
    if (IsScientific(part)) {
        read.note = LineNote::ScientificNotation;
    } else if (IsNumber(part)) {
        read.spans << line.Pasted(from, to);
        if (!read.numbers.contains(part))
            read.numbers << part;
    }
}

// A chunk lies between blanks and separators; a time of day is read whole before ':' parts it.
void ReadChunk(const NormalizedLine& line, int from, int to, LineReading& read)
{
    if (IsDateOrTime(Visible(line.text, from, to)))
        return;
    int partFrom = from;
    for (int at = from; at <= to; ++at) {
        if (at < to && line.text.at(at) != QLatin1Char(':'))
            continue;
        ReadPart(line, partFrom, at, read);
        partFrom = at + 1;
    }
}

void ReadStretch(const NormalizedLine& line, int from, int to, LineReading& read)
{
    int chunkFrom = from;
    for (int at = from; at <= to; ++at) {
        if (at < to && !line.text.at(at).isSpace() && !kSeparators.contains(line.text.at(at)))
            continue;
        if (at > chunkFrom)
            ReadChunk(line, chunkFrom, at, read);
        chunkFrom = at + 1;
    }
}

// The cells of a line: [begin, end) of each, in the normalized line.
QVector<QPair<int, int>> Cells(const QString& text, QChar delimiter)
{
    QVector<QPair<int, int>> cells;
    int from = 0;
    for (int at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text.at(at) != delimiter)
            continue;
        cells.append({from, at});
        from = at + 1;
    }
    return cells;
}

QString CellName(const QString& cell)
{
    return Visible(cell, 0, cell.size()).remove(QLatin1Char('"')).simplified().toLower();
}

QChar CellDelimiter(const QString& text)
{
    if (text.contains(QLatin1Char('\t')))
        return QLatin1Char('\t');
    if (text.contains(QLatin1Char(',')))
        return QLatin1Char(',');
    return QChar();
}

} // namespace

LineReading NumberReader::Read(const QString& pasted)
{
    const NormalizedLine line(pasted);
    const QString& text = line.text;
    const bool blank = std::all_of(text.cbegin(), text.cend(),
                                   [](QChar c) { return c.isSpace() || IsInvisible(c); });
    if (blank) {
        inTable = false;
        return LineReading();
    }

    LineReading read;
    if (inTable) {
        const QVector<QPair<int, int>> cells = Cells(text, table.delimiter);
        if (cells.size() == table.cells) {
            const QPair<int, int> cell = cells.at(table.column);
            ReadStretch(line, cell.first, cell.second, read);
            if (read.numbers.isEmpty() && read.note == LineNote::None)
                read.note = LineNote::NoNumber;
            return read;
        }
        // A line of another shape ends the table, and is read as any other line.
        inTable = false;
    }

    ReadStretch(line, 0, text.size(), read);
    if (!read.numbers.isEmpty())
        return read;
    const QChar delimiter = CellDelimiter(text);
    const QVector<QPair<int, int>> cells =
        delimiter.isNull() ? QVector<QPair<int, int>>{{0, static_cast<int>(text.size())}}
                           : Cells(text, delimiter);
    for (int cell = 0; cell < cells.size() && cells.size() < kMaxTableCells; ++cell) {
        const QPair<int, int> at = cells.at(cell);
        if (TrackingColumnNames().contains(CellName(text.mid(at.first, at.second - at.first)))) {
            inTable = true;
            table = {delimiter, static_cast<int>(cells.size()), cell};
            return LineReading();
        }
    }
    if (read.note == LineNote::None)
        read.note = LineNote::NoNumber;
    return read;
}

int NumberReader::State() const
{
    if (!inTable)
        return -1;
    return (table.cells << 12) | (table.column << 1)
        | (table.delimiter == QLatin1Char(',') ? 1 : 0);
}

void NumberReader::SetState(int state)
{
    inTable = state >= 0;
    if (!inTable)
        return;
    table.cells = state >> 12;
    table.column = (state >> 1) & (kMaxTableCells - 1);
    table.delimiter = (state & 1) ? QLatin1Char(',') : QLatin1Char('\t');
}

PastedNumbers ReadPastedNumbers(const QStringList& lines)
{
    PastedNumbers pasted;
    QHash<QString, int> indexOf;
    NumberReader reader;
    for (const QString& line : lines) {
        const LineReading reading = reader.Read(line);
        QVector<int> onLine;
        for (const QString& number : reading.numbers) {
            auto found = indexOf.constFind(number);
            if (found == indexOf.constEnd()) {
                found = indexOf.insert(number, pasted.numbers.size());
                pasted.numbers << number;
            }
            onLine << *found;
        }
        pasted.onLine << onLine;
        pasted.notes << reading.note;
    }
    return pasted;
}
