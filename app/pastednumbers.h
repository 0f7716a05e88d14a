#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Why a line holds something for the user to see to, beside its numbers.
enum class LineNote {
    None,               // numbers, a blank line, or a shop export's header
    NoNumber,           // not blank, yet no number in it
    ScientificNotation, // a spreadsheet showed a number as 4.3E+12: its digits are gone
};

// Where a part read as a number stands in the line as pasted.
struct NumberSpan {
    int start = 0;
    int length = 0;
};

// One line, read.
struct LineReading {
    QStringList numbers;       // each once, in the order they stand
    QVector<NumberSpan> spans; // every part read as a number, repeats included
    LineNote note = LineNote::None;
};

// Reads tracking numbers out of text as people paste it: a chat message with blanks around the
// number, a spreadsheet row, a labelled number ("单号：…"), several numbers to a line, full-width
// characters from a Chinese input method, a shop's order export with its header row.
//
// A line is read in its compatibility-decomposed form (Unicode NFKC), so full-width letters,
// digits and hyphens read as ASCII. It falls into parts at whitespace and at , ; 、 | and :, and
// a part of at least six ASCII letters, digits and '-', with a digit among them, is a number.
// Dates (2026-12-01, with or without a time after them) and times of day (10:23:45, read whole
// before ':' splits them) are no numbers. Invisible characters (zero-width spaces, byte-order
// marks) count as nothing at all.
//
// A line split at tabs (or, without tabs, at commas) that names the tracking-number column
// ("快递单号", "Tracking Number", ...) and holds no number starts a table: the lines after it
// are read only in that column, until a blank line or a line of another number of cells.
//
// The reader goes line by line and carries the table between lines, so a text is read the
// same whether whole or a line at a time, as a syntax highlighter reads it.
class NumberReader {
public:
    LineReading Read(const QString& line);

    // The table being read, as one number (-1 for none), to resume reading at a later line.
    int State() const;
    void SetState(int state);

private:
    struct Table {
        QChar delimiter;
        int cells = 0;
        int column = 0;
    };
    bool inTable = false;
    Table table;
};

// The numbers of a whole text, for a batch.
struct PastedNumbers {
    QStringList numbers;          // each number once, in the order it first appears
    QVector<QVector<int>> onLine; // for each line, its numbers (indexes into numbers), once each
    QVector<LineNote> notes;      // for each line
};

PastedNumbers ReadPastedNumbers(const QStringList& lines);
