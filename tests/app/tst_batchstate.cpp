/*
 * Tests the window's state while a batch of lookups runs against a local CTestServer, whose
 * handler plays a scripted site. They cover the start button's busy text and progress, stopping by
 * button or Escape, the marks and accessible description on lines that gave no row, and the count
 * label and highlight that follow the text. BatchSite answers detection requests by the number in
 * the path and sends other paths to InfoReplyFor. SLOW001 blocks its server thread until gateOpen
 * is set, which holds a batch midway for as long as a test needs. Detections counts only detection
 * requests, so info requests do not affect the expected totals.
 */
#include "app/colvane.h"
#include "tests/net/testserver.h"
#include "tests/worker/workerharness.h"
#include "worker/catchthread.h"

#include <QtTest>
#include <QtWidgets>

#include <atomic>
#include <cstring>
#include <string>

namespace {

using Request = CTestServer::Request;
using Response = CTestServer::Response;

// The tests' site: UNKNOWN01 is unknown, ERR0001 fails, EMPTY01 has no events, SLOW001 answers (as
// unknown) only once the test opens the gate, and every other number gets one event.
struct BatchSite {
    CTestServer server;
    // Atomic because the handler polls it on the server's thread while the test sets it on the
    // main thread.
    std::atomic<bool> gateOpen{false};

    BatchSite()
    {
        server.SetHandler([this](const Request& request) {
            const std::string& target = request.target;
            // "/" gets an empty object; every other path outside the detection prefix gets an info
            // reply.
            if (!StartsWith(target, kDetectionPrefix))
                return target == "/" ? Json("{}") : Json(InfoReplyFor(target));
            // The number is what lies between the detection prefix and the path's last five
            // characters.
            const std::string number = target.substr(std::strlen(kDetectionPrefix),
                                                     target.size() - std::strlen(kDetectionPrefix) - 5);
            if (number == "SLOW001") {
                // Holds this connection, polling every 5 ms, until the test opens the gate.
                while (!gateOpen)
                    QThread::msleep(5);
            }
            // An empty detection list is how the site says it does not know a number.
            if (number == "UNKNOWN01" || number == "SLOW001")
                return Json("[]");
            if (number == "ERR0001") {
                Response failed;
                failed.status = 500;
                return failed;
            }
            // Any other number is detected as one carrier, so its info request follows.
            return Json("[{\"exname\":\"kd\"}]");
        });
    }

    // A test that fails early must not leave a connection waiting at the gate.
    ~BatchSite()
    {
        // The gate is opened before Stop, so a handler still waiting on it returns and Stop does
        // not wait on it forever.
        gateOpen = true;
        server.Stop();
    }

    static std::string InfoReplyFor(const std::string& target)
    {
        const std::string rest = target.substr(std::strlen(kInfoPrefix));
        // The number runs from the info prefix up to the first '-'; only EMPTY01 gets an empty
        // event list.
        const std::string number = rest.substr(0, rest.find('-'));
        return number == "EMPTY01" ? "{\"nu\":\"EMPTY01\",\"data\":[]}" : InfoReply(number);
    }

    bool Start()
    {
        return server.Start(false, QUrl(QString::fromUtf8(kSiteBaseAddress)).port());
    }

    int Detections() const
    {
        int count = 0;
        for (const Request& request : server.Requests())
            count += StartsWith(request.target, kDetectionPrefix) ? 1 : 0;
        return count;
    }
};

// Block numbers of the text edit's extra selections, sorted so that the order in which lines were
// marked does not matter.
QList<int> MarkedLines(QTextEdit* text)
{
    QList<int> lines;
    for (const QTextEdit::ExtraSelection& mark : text->extraSelections())
        lines << mark.cursor.blockNumber();
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

class TestBatchState : public QObject {
    Q_OBJECT

private slots:
    void busyWhileBatchRuns();
    void marksLinesWithoutRow();
    void stopEndsBatch();
    void countAndHighlightFollowText_data();
    void countAndHighlightFollowText();
};

void TestBatchState::busyWhileBatchRuns()
{
    BatchSite site;
    QVERIFY(site.Start());
    Colvane window;
    QTextEdit* text = window.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    QPushButton* start = window.findChild<QPushButton*>(QStringLiteral("pushButton"));
    // The cache key shows whether the icon is the same one after the batch, not merely a
    // look-alike.
    const qint64 icon = start->icon().cacheKey();
    text->setPlainText(QStringLiteral("UNKNOWN01\nSLOW001"));

    start->click();
    QVERIFY(!start->isEnabled());
    QCOMPARE(start->text(), QStringLiteral("查询中 0/2"));
    QTRY_COMPARE(start->text(), QStringLiteral("查询中 1/2"));
    QVERIFY(!start->isEnabled());
    QCOMPARE(MarkedLines(text), QList<int>{0});

    // A start from the keyboard while busy hands nothing over.
    QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(start->text(), QStringLiteral("查询中 1/2"));

    // An edit drops the marks, and the rest of this batch marks nothing.
    text->moveCursor(QTextCursor::End);
    text->insertPlainText(QStringLiteral("\nNUM003"));
    QCOMPARE(MarkedLines(text), QList<int>());
    site.gateOpen = true;
    QTRY_VERIFY(start->isEnabled());
    QCOMPARE(start->text(), QStringLiteral("查询"));
    QCOMPARE(start->icon().cacheKey(), icon);
    QCOMPARE(MarkedLines(text), QList<int>());
    // Two detections only: the number added during the batch is never asked for.
    QCOMPARE(site.Detections(), 2);
}

void TestBatchState::marksLinesWithoutRow()
{
    BatchSite site;
    site.gateOpen = true;
    QVERIFY(site.Start());
    Colvane window;
    QTextEdit* text = window.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    QPushButton* start = window.findChild<QPushButton*>(QStringLiteral("pushButton"));

    // Twenty numbers as pasted from a column: blank lines between, a line feed at the end.
    QStringList lines = {QStringLiteral("GOOD001"), QStringLiteral("UNKNOWN01"), QString(),
                         QStringLiteral("ERR0001"), QStringLiteral("EMPTY01"), QString()};
    // Six starting lines plus NUM000 through NUM0015 make 22; with GOOD001, UNKNOWN01, ERR0001 and
    // EMPTY01 that is 20 numbers, exactly the limit.
    for (int i = 0; lines.size() < 22; ++i)
        lines << QStringLiteral("NUM00%1").arg(i);
    lines << QString();
    text->setPlainText(lines.join(QLatin1Char('\n')));
    QCOMPARE(CountNumbers(lines), 20);

    start->click();
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 20000);
    QCOMPARE(site.Detections(), 20);
    QCOMPARE(window.findChild<QTableView*>()->model()->rowCount(), 17);
    QCOMPARE(MarkedLines(text), (QList<int>{1, 3, 4}));
    // Marking lines must not change the text itself.
    QCOMPARE(text->toPlainText(), lines.join(QLatin1Char('\n')));

    text->textCursor().insertText(QStringLiteral("x"));
    QCOMPARE(MarkedLines(text), QList<int>());
}

void TestBatchState::stopEndsBatch()
{
    BatchSite site;
    QVERIFY(site.Start());
    Colvane window;
    window.show();
    QTextEdit* text = window.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    QPushButton* start = window.findChild<QPushButton*>(QStringLiteral("pushButton"));
    QPushButton* stop = window.findChild<QPushButton*>(QStringLiteral("stopButton"));
    text->setPlainText(QStringLiteral("GOOD001\nSLOW001 NUM0001\nNUM0002\nUNKNOWN01"));

    start->click();
    QVERIFY(stop->isEnabled());
    // GOOD001 has answered and SLOW001 is held at the gate, so Escape stops the batch mid-way.
    QTRY_COMPARE(start->text(), QStringLiteral("查询中 1/5"));
    QTest::keyClick(&window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 5000);
    QCOMPARE(start->text(), QStringLiteral("查询"));
    QVERIFY(!stop->isEnabled());
    QCOMPARE(window.findChild<QTableView*>()->model()->rowCount(), 1);
    // Only GOOD001 and SLOW001 were ever asked for; the description lists each number on a line
    // that holds two, and the bare line otherwise.
    QCOMPARE(site.Detections(), 2);
    QCOMPARE(MarkedLines(text), (QList<int>{1, 2, 3}));
    QCOMPARE(text->accessibleDescription(),
             QStringLiteral("第2行：SLOW001：已停止，未查询\nNUM0001：已停止，未查询\n"
                            "第3行：已停止，未查询\n第4行：已停止，未查询"));

    // The next batch runs whole.
    site.gateOpen = true;
    start->click();
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 20000);
    QCOMPARE(site.Detections(), 7);
    QCOMPARE(window.findChild<QTableView*>()->model()->rowCount(), 3);
    QCOMPARE(MarkedLines(text), (QList<int>{1, 3}));
}

void TestBatchState::countAndHighlightFollowText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("count");
    // The text covered by all the format ranges in the first block, joined together.
    QTest::addColumn<QString>("highlighted"); // in the first line

    QTest::newRow("empty") << QString() << QStringLiteral("识别出 0 个单号") << QString();
    // The full-width number and its half-width repeat count as one number; the time counts as
    // none.
    QTest::newRow("full-width, a time, a repeat")
        << QStringLiteral("单号：ＬＪ２４０５１７３００１９６ 10:23:45\nLJ240517300196")
        << QStringLiteral("识别出 1 个单号") << QStringLiteral("ＬＪ２４０５１７３００１９６");
    QStringList many;
    for (int i = 0; i < 21; ++i)
        many << QStringLiteral("NUM%1").arg(1000 + i);
    QTest::newRow("past the limit") << many.join(QLatin1Char('\n'))
                                    << QStringLiteral("识别出 21 个单号，一次最多查询 20 个")
                                    << QStringLiteral("NUM1000");
}

void TestBatchState::countAndHighlightFollowText()
{
    QFETCH(QString, text);
    QFETCH(QString, count);
    QFETCH(QString, highlighted);

    Colvane window;
    QTextEdit* box = window.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    // Another text is set first, so the label and highlight must follow the replacement rather
    // than keep the earlier result.
    box->setPlainText(QStringLiteral("QN7301846259318"));
    box->setPlainText(text);
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("countLabel"))->text(), count);
    const QTextBlock first = box->document()->firstBlock();
    QString shown;
    for (const QTextLayout::FormatRange& range : first.layout()->formats())
        shown += first.text().mid(range.start, range.length);
    QCOMPARE(shown, highlighted);
    // The highlight is no part of the text: a copy carries no background.
    box->selectAll();
    QVERIFY(!box->textCursor().selection().toHtml().contains(QLatin1String("background")));
}

// Runs every TestBatchState slot and returns QTest's result for main to add up.
int RunBatchStateTests(int argc, char** argv)
{
    TestBatchState test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_batchstate.moc"
