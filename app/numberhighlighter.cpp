#include "app/numberhighlighter.h"

#include "app/pastednumbers.h"

#include <QColor>
#include <QSet>
#include <QStringList>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextDocument>

namespace {

// Light enough to read any text colour through, and apart from a marked line's light red.
const QColor kNumberBackground(214, 234, 255);

struct LineNumbers : QTextBlockUserData {
    QStringList numbers;
};

} // namespace

NumberHighlighter::NumberHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
{
    numberFormat.setBackground(kNumberBackground);
}

int NumberHighlighter::NumbersFound() const
{
    QSet<QString> found;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (const LineNumbers* line = static_cast<const LineNumbers*>(block.userData())) {
            for (const QString& number : line->numbers)
                found.insert(number);
        }
    }
    return found.size();
}

void NumberHighlighter::highlightBlock(const QString& text)
{
    // A shop export's header turns the lines below it into rows of its table: the table in
    // force travels from block to block as the block state.
    NumberReader reader;
    reader.SetState(previousBlockState());
    const LineReading reading = reader.Read(text);
    for (const NumberSpan& span : reading.spans)
        setFormat(span.start, span.length, numberFormat);
    setCurrentBlockState(reader.State());

    LineNumbers* line = static_cast<LineNumbers*>(currentBlockUserData());
    if (!line) {
        line = new LineNumbers;
        setCurrentBlockUserData(line);
    }
    line->numbers = reading.numbers;
}
