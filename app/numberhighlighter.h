#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTextDocument;

// Shows, in the numbers box, the parts that a lookup will ask for, read by the same reader the
// lookup uses. A highlighter's formats belong to the layout, not to the text, so copying the
// text leaves them out.
class NumberHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    explicit NumberHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat numberFormat;
};
