#include "app/pastednumbers.h"

#include <QtTest>

// The reader over whole texts: which numbers a lookup asks for, and what each line is told.
class TestNumberReader : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void spansPointIntoPastedLine();
};

void TestNumberReader::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("notes"); // a letter a line: . none, n no number, s scientific

    QTest::newRow("full-width") << QStringLiteral("ＬＪ２４０５１７３００１９６\nＳＦ－１２３４５６")
                                << QStringList{"LJ240517300196", "SF-123456"} << "..";
    QTest::newRow("dates, times, short parts, words")
        << QStringLiteral("2026-12-01 10:23:45\n2026/12/01\n2026.12.01T10:23\n10:23 AB123\n"
                          "hello\n收件人：张三\n\n单号:ZT1234567890")
        << QStringList{"ZT1234567890"} << "nnnnnn..";
    QTest::newRow("scientific notation")
        << QStringLiteral("4.30100000001E+12\n4.3e12\t张三\n4E-3\n3E12345678")
        << QStringList{"3E12345678"} << "sss.";
    QTest::newRow("shop export, tabs")
        << QStringLiteral("订单号\t快递单号\t收件人\t电话\t下单时间\n"
                          "2026120112345678\tSF1234567890\t张三\t13800138000\t2026-12-01 10:23:45\n"
                          "2026120112345679\t\t李四\t13900139000\t2026-12-01 11:00:00\n"
                          "\n"
                          "13800138000 YT9876543210")
        << QStringList{"SF1234567890", "13800138000", "YT9876543210"} << ".Nn..";
    QTest::newRow("shop export, commas, quoted, ends at another shape")
        << QStringLiteral("订单号，Tracking No. ,姓名\n\"1001\",\"JT0001234567\",\"王五\"\nJT0001234568")
        << QStringList{"JT0001234567", "JT0001234568"} << "...";
    QTest::newRow("a header cell beside a number is no header")
        << QStringLiteral("单号\tSF1111111111\nSF1234567890\tZT1234567890")
        << QStringList{"SF1111111111", "SF1234567890", "ZT1234567890"} << "..";
}

void TestNumberReader::read()
{
    QFETCH(QString, text);
    QFETCH(QStringList, numbers);
    QFETCH(QString, notes);

    const PastedNumbers pasted = ReadPastedNumbers(text.split(QLatin1Char('\n')));
    QCOMPARE(pasted.numbers, numbers);
    QString told;
    for (const LineNote note : pasted.notes)
        told += note == LineNote::None ? '.' : note == LineNote::NoNumber ? 'n' : 's';
    // The header line of a table is neither looked up nor marked.
    QCOMPARE(told, notes.replace(QLatin1Char('N'), QLatin1Char('.')));

    // Read a line at a time, resuming from the state, as the highlighter reads.
    QStringList byLine;
    int state = -1;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        NumberReader reader;
        reader.SetState(state);
        for (const QString& number : reader.Read(line).numbers) {
            if (!byLine.contains(number))
                byLine << number;
        }
        state = reader.State();
    }
    QCOMPARE(byLine, numbers);
}

void TestNumberReader::spansPointIntoPastedLine()
{
    // A ligature grows in its plain form; what follows it must still be found where it stands.
    const QString line = QStringLiteral("ﬀ ＬＪ２４０５１７３００１９６ x");
    const QVector<NumberSpan> spans = NumberReader().Read(line).spans;
    QCOMPARE(spans.size(), 1);
    QCOMPARE(line.mid(spans.at(0).start, spans.at(0).length),
             QStringLiteral("ＬＪ２４０５１７３００１９６"));
}

int RunNumberReaderTests(int argc, char** argv)
{
    TestNumberReader test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_numberreader.moc"
