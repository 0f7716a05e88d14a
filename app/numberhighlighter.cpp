#include "app/numberhighlighter.h"

#include "app/pastednumbers.h"

#include <QColor>

namespace {
// Light enough to read any text colour through, and apart from a marked line's light red.
const QColor kNumberBackground(214, 234, 255);
} // namespace

NumberHighlighter::NumberHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
{
    numberFormat.setBackground(kNumberBackground);
}

void NumberHighlighter::highlightBlock(const QString& text)
{
    // A shop export's header turns the lines below it into rows of its table: the table in
    // force travels from block to block as the block state.
    NumberReader reader;
    reader.SetState(previousBlockState());
    for (const NumberSpan& span : reader.Read(text).spans)
        setFormat(span.start, span.length, numberFormat);
    setCurrentBlockState(reader.State());
}
