#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTextDocument;

// Shows, in the numbers box, the parts that a lookup will ask for, read by the same reader the
// lookup uses. A highlighter's formats belong to the layout, not to the text, so copying the
// text leaves them out. It keeps each line's numbers too, so that counting them as the user
// types reads only the lines that changed.
class NumberHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    explicit NumberHighlighter(QTextDocument* document);

    // How many different numbers the document's lines hold, as highlighted.
    int NumbersFound() const;

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat numberFormat;
};
