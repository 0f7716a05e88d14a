// What reading the numbers box costs as the user works in it. For a paste of 200 and of 5,000
// lines: the reader's own share (every line read and highlighted, the count line's count made)
// and the whole paste into the window's box (Qt's own layout of the text included); then one
// character typed at the end of the 5,000 lines. Prints one figure per line, the median of the
// rounds (an argument sets them, default 20).
#include "app/colvane.h"
#include "app/numberhighlighter.h"
#include "bench/median.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Lines as people paste them: a shop export with its header, chat lines, bare numbers.
QString PastedText(int lines)
{
    QStringList text{QStringLiteral("订单号\t快递单号\t收件人\t电话\t下单时间")};
    for (int line = 1; text.size() < lines; ++line) {
        switch (line % 4) {
        case 0:
            text << QStringLiteral("单号：ＳＦ%1 请查收").arg(1000000000 + line);
            break;
        case 1:
            text << QStringLiteral("2026120%1\tYT%2\t张三\t13800138000\t2026-12-01 10:23:45")
                        .arg(line)
                        .arg(9800000000LL + line);
            break;
        default:
            text << QStringLiteral("JT%1, ZT%2").arg(5000000000LL + line).arg(6000000000LL + line);
        }
    }
    return text.join(QLatin1Char('\n'));
}

double ReaderMs(const QString& text)
{
    QTextDocument document(text);
    NumberHighlighter highlighter(&document);
    QElapsedTimer timer;
    timer.start();
    highlighter.rehighlight();
    if (highlighter.NumbersFound() == 0)
        std::abort(); // a reader that finds nothing has measured nothing
    return timer.nsecsElapsed() / 1e6;
}

double PasteMs(QTextEdit* box, const QString& text)
{
    box->clear();
    QElapsedTimer timer;
    timer.start();
    box->insertPlainText(text);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    Colvane window;
    window.show();
    QTextEdit* box = window.findChild<QTextEdit*>(QStringLiteral("textEdit"));

    for (const int lines : {200, 5000}) {
        const QString text = PastedText(lines);
        std::vector<double> reader, paste;
        for (int round = 0; round < rounds; ++round) {
            reader.push_back(ReaderMs(text));
            paste.push_back(PasteMs(box, text));
        }
        std::printf("reader on a paste of %d lines: %.2f ms\n", lines, Median(reader));
        std::printf("paste of %d lines into the box, Qt's layout included: %.2f ms\n", lines,
                    Median(paste));
    }

    std::vector<double> keystrokes;
    box->moveCursor(QTextCursor::End);
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(box, Qt::Key_A);
        keystrokes.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("reader keystroke in 5000 lines: %.2f ms\n", Median(keystrokes));
    return 0;
}
