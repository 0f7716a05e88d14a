/*
 * Runs the lookup worker CCatchThread against local HTTP servers and checks both the requests it
 * sends and the signals it emits. Each test starts a server, makes a thread with NewThread
 * pointing at it, calls Launch, feeds text through RunOneBatch or StartCatch, and ends with Stop,
 * which sends kCatchQuit and waits. ScriptedSite answers the home page with cookies, the detection
 * request with a courier and the courier-info request with a reply naming the number, and the
 * server keeps each request for the checks. Slots connected with DirectConnection run on the
 * worker's thread, so what they write is atomic or guarded by a mutex.
 */
#include "site/parcelset.h"
#include "site/trackingsite.h"
#include "tests/net/testserver.h"
#include "tests/worker/workerharness.h"
#include "worker/catchthread.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QRegularExpression>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Request = CTestServer::Request;
using Response = CTestServer::Response;

// Counts header lines equal to line byte for byte, so spacing and case matter; e.g.
// Accept-Language:zh-CN,zh;q=0.8 has no space after the colon.
int CountLines(const Request& request, const std::string& line)
{
    int count = 0;
    for (const std::string& sent : request.headerLines)
        count += sent == line ? 1 : 0;
    return count;
}

// Counts header lines that start with name plus a colon, ignoring case, so referer: counts for
// Referer but Referer-Policy: does not.
int CountNamed(const Request& request, const char* name)
{
    int count = 0;
    const std::string prefix = std::string(name) + ":";
    for (const std::string& sent : request.headerLines)
        count += QByteArray::fromStdString(sent).toLower().startsWith(
                     QByteArray(prefix.c_str()).toLower())
            ? 1
            : 0;
    return count;
}

// The site's cookies as one request carries them, sorted; none without a Cookie line.
QStringList SentCookies(const Request& request)
{
    QStringList cookies =
        QString::fromStdString(request.HeaderValue("Cookie")).split(QStringLiteral("; "));
    cookies.removeAll(QString());
    // Sorted so that the order of sending does not matter: b=2; a=1; e= gives a=1, b=2, e=, and
    // the empty-valued e= stays as a cookie.
    cookies.sort();
    return cookies;
}

// A site with three cookies set out of order (one of them empty), one courier for every
// number, and a reply that names the number; tests swap the detection or courier-info reply
// where they need another, and can have the home page fail a number of times first.
struct ScriptedSite {
    CTestServer server;
    // A detection reply naming one courier, kd.
    std::string detectionBody = "[{\"exname\":\"kd\"}]";
    std::string infoBody; // empty: a reply with one event
    // Set by tests and counted down by the server's handler, hence atomic.
    std::atomic<int> homeFailuresLeft{0};
    Response failedHome;

    ScriptedSite()
    {
        server.SetHandler([this](const Request& request) {
            if (request.target == "/") {
                // fetch_sub returns the value before the decrement: starting from 2, the first two
                // home requests get failedHome and the third, seeing 0, gets the real page.
                if (homeFailuresLeft.fetch_sub(1) > 0)
                    return failedHome;
                Response home;
                // Cookies are set in the order b, a, e with e empty, so a client that reorders,
                // drops empty values or keeps only one shows up in SentCookies.
                home.headerLines = {"Set-Cookie: b=2; path=/", "Set-Cookie: a=1; path=/",
                                    "Set-Cookie: e=; path=/"};
                home.body = "<html>home</html>";
                return home;
            }
            if (StartsWith(request.target, kDetectionPrefix))
                return Json(detectionBody);
            if (StartsWith(request.target, kInfoPrefix)) {
                // The number is the text after kInfoPrefix up to the next '-', so a rest of
                // N1-kd-… answers for N1; with no '-', find returns npos and the whole rest is
                // used.
                const std::string rest = request.target.substr(std::strlen(kInfoPrefix));
                return Json(infoBody.empty() ? InfoReply(rest.substr(0, rest.find('-')))
                                             : infoBody);
            }
            // Any other target gets 404.
            Response missing;
            missing.status = 404;
            return missing;
        });
    }

    bool Start() { return server.Start(); }
    std::string Base() const { return server.Url("/"); }
};

using ThreadPtr = OwnedThread<CCatchThread>;
using Outcome = CCatchThread::LookupOutcome;

} // namespace

// Lets Response serve as a QTest data column in failedHomePageIsAskedForAgain.
Q_DECLARE_METATYPE(CTestServer::Response)

class TestBatch : public QObject {
    Q_OBJECT

private slots:
    void requestSequenceOverThreeBatches();
    void detectionReplies_data();
    void detectionReplies();
    void allEmptyLinesStillBootstrap();
    void batchProgress_data();
    void batchProgress();
    void failedHomePageIsAskedForAgain_data();
    void failedHomePageIsAskedForAgain();
    void quitAbandonsSilentSite();
    void stopAbandonsBatchAndKeepsSession();
    void awkwardNumbersDoNotStopTheBatch_data();
    void awkwardNumbersDoNotStopTheBatch();
    void misbehavingSiteDropsOnlyItsNumber_data();
    void misbehavingSiteDropsOnlyItsNumber();

private:
    ThreadPtr NewThread(const std::string& base)
    {
        // Parentless, and the base address is set before the tests call Launch, so every request
        // goes to the test server.
        ThreadPtr thread(new CCatchThread(nullptr));
        thread->SetSiteBaseAddress(base);
        return thread;
    }

    static void Stop(CCatchThread& thread)
    {
        thread.SetCommand(kCatchQuit);
        QVERIFY(thread.wait(10000));
    }
};

void TestBatch::requestSequenceOverThreeBatches()
{
    ScriptedSite site;
    QVERIFY(site.Start());
    auto thread = NewThread(site.Base());
    ResultCollector results(*thread);
    thread->Launch();

    // Every request after the home page must name the site's root as its Referer.
    const std::string referer = "Referer: " + site.Base();
    const QStringList siteCookies = {QStringLiteral("a=1"), QStringLiteral("b=2"),
                                     QStringLiteral("e=")};
    // Courier-info path: the number, the detected courier kd, then OXCAO and thirteen digits.
    const QRegularExpression infoPath(
        QStringLiteral("^/index-ajaxselectcourierinfo-N1-kd-OXCAO\\d{13}\\.html$"));

    for (int batch = 1; batch <= 3; ++batch) {
        // Requests are cleared before each batch, so each batch's sequence is checked on its own.
        site.server.ClearRequests();
        // N1, an empty line and N2; the empty line sends nothing.
        QVERIFY(RunOneBatch(*thread, QStringLiteral("N1\n\nN2")));
        const std::vector<Request> requests = site.server.Requests();

        size_t at = 0;
        // Only the first batch fetches the home page, with no Referer and one exact
        // Accept-Language line; later batches reuse its session.
        if (batch == 1) {
            QCOMPARE(requests[0].method, std::string("GET"));
            QCOMPARE(requests[0].target, std::string("/"));
            QCOMPARE(CountNamed(requests[0], "Referer"), 0);
            QCOMPARE(CountLines(requests[0], "Accept-Language:zh-CN,zh;q=0.8"), 1);
            at = 1;
        }
        // Four requests per batch: detection and info for N1, then the same for N2.
        QCOMPARE(requests.size(), at + 4);
        QCOMPARE(requests[at].method, std::string("GET"));
        QCOMPARE(requests[at].target, std::string("/index-ajaxselectinfo-N1.html"));
        QCOMPARE(requests[at + 1].method, std::string("POST"));
        QVERIFY2(infoPath.match(QString::fromStdString(requests[at + 1].target)).hasMatch(),
                 requests[at + 1].target.c_str());
        // The info POST has no body but still states Content-Length 0.
        QCOMPARE(requests[at + 1].body, std::string());
        QCOMPARE(requests[at + 1].HeaderValue("Content-Length"), std::string("0"));
        QCOMPARE(requests[at + 2].target, std::string("/index-ajaxselectinfo-N2.html"));

        // Every request after the home page: one Referer line and one Cookie line holding
        // every cookie the home page set, in every batch alike.
        for (size_t i = at; i < requests.size(); ++i) {
            QCOMPARE(CountNamed(requests[i], "Referer"), 1);
            QCOMPARE(CountLines(requests[i], referer), 1);
            QCOMPARE(CountNamed(requests[i], "Cookie"), 1);
            QCOMPARE(SentCookies(requests[i]), siteCookies);
        }
    }
    // Two results per batch over three batches make six; index 0 is N1 from the first batch and
    // index 5 is N2 from the last.
    QVERIFY(results.WaitFor(6, 5000));
    QCOMPARE(results.Texts().at(0), QString::fromStdString(InfoReply("N1")));
    QCOMPARE(results.Texts().at(5), QString::fromStdString(InfoReply("N2")));
    Stop(*thread);
}

void TestBatch::detectionReplies_data()
{
    QTest::addColumn<QByteArray>("detection");
    QTest::addColumn<bool>("infoRequested");
    QTest::addColumn<QString>("emitted"); // null: nothing emitted; else the info reply sent
    QTest::addColumn<Outcome>("outcome");

    const QString info = QString::fromStdString(InfoReply("N1"));
    // A courier is taken from the first array element or from the object under key 0; further
    // elements are ignored.
    QTest::newRow("array of courier objects") << QByteArray("[{\"exname\":\"kd\"},{}]") << true
                                              << info << Outcome::Found;
    QTest::newRow("object under key 0") << QByteArray("{\"0\":{\"exname\":\"kd\"}}") << true
                                        << info << Outcome::Found;
    // Replies naming no courier end the number as NumberUnknown, with nothing emitted and no info
    // request.
    QTest::newRow("empty array") << QByteArray("[]") << false << QString() << Outcome::NumberUnknown;
    QTest::newRow("empty object") << QByteArray("{}") << false << QString() << Outcome::NumberUnknown;
    QTest::newRow("object without key 0") << QByteArray("{\"1\":{\"exname\":\"kd\"}}") << false
                                          << QString() << Outcome::NumberUnknown;
    // A detection reply that is not JSON gives ReplyUnreadable.
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << false << QString()
                              << Outcome::ReplyUnreadable;
    // When the first entry exists but holds no usable exname, the detection reply itself is
    // emitted as the result, still with NumberUnknown.
    QTest::newRow("empty exname emits the detection reply")
        << QByteArray("[{\"exname\":\"\"}]") << false << QStringLiteral("[{\"exname\":\"\"}]")
        << Outcome::NumberUnknown;
    QTest::newRow("exname not a string emits the detection reply")
        << QByteArray("[{\"exname\":7}]") << false << QStringLiteral("[{\"exname\":7}]")
        << Outcome::NumberUnknown;
    QTest::newRow("first element a number emits the detection reply")
        << QByteArray("[5]") << false << QStringLiteral("[5]") << Outcome::NumberUnknown;
    // Info replies are emitted as sent, whatever their shape; objects (no events, a status only,
    // data as an object) give NoEvents and an array or HTML gives ReplyUnreadable, told apart here
    // by the first character.
    for (const char* reply : {R"({"nu":"N1","data":[]})", R"({"nu":"N1","status":"201"})",
                              R"({"nu":"N1","data":{"0":{"context":"c"}}})",
                              R"([{"nu":"N1","data":[{"context":"c"}]}])", "<html>验证</html>"})
        QTest::addRow("courier info %s", reply)
            << QByteArray("[{\"exname\":\"kd\"}]") << true << QString::fromUtf8(reply)
            << (reply[0] == '{' ? Outcome::NoEvents : Outcome::ReplyUnreadable);
}

void TestBatch::detectionReplies()
{
    QFETCH(QByteArray, detection);
    QFETCH(bool, infoRequested);
    QFETCH(QString, emitted);
    QFETCH(Outcome, outcome);

    ScriptedSite site;
    site.detectionBody = detection.toStdString();
    // For these rows the site sends back exactly the text that is expected to be emitted.
    if (infoRequested)
        site.infoBody = emitted.toStdString();
    QVERIFY(site.Start());
    auto thread = NewThread(site.Base());
    ResultCollector results(*thread);
    // Stays -1 until the slot runs; DirectConnection runs the slot on the worker thread, hence
    // atomic.
    std::atomic<int> lookedUp{-1};
    QObject::connect(thread.get(), &CCatchThread::numberLookedUp, thread.get(),
                     [&](int, Outcome told, TransferFailure, const QString&) { lookedUp = int(told); },
                     Qt::DirectConnection);
    thread->Launch();
    QVERIFY(RunOneBatch(*thread, QStringLiteral("N1")));
    Stop(*thread);

    // Each POST is a courier-info request, so the count tells whether one was made.
    int posts = 0;
    for (const Request& request : site.server.Requests())
        posts += request.method == "POST" ? 1 : 0;
    QCOMPARE(posts, infoRequested ? 1 : 0);
    QCOMPARE(results.Texts(), emitted.isNull() ? QStringList() : QStringList{emitted});
    QCOMPARE(Outcome(lookedUp.load()), outcome);
}

void TestBatch::allEmptyLinesStillBootstrap()
{
    ScriptedSite site;
    QVERIFY(site.Start());
    auto thread = NewThread(site.Base());
    thread->Launch();
    // Only empty lines, then empty text: the first batch still opens the session, neither sends a
    // lookup, and a single home-page request results.
    QVERIFY(RunOneBatch(*thread, QStringLiteral("\n\n")));
    QVERIFY(RunOneBatch(*thread, QString()));
    Stop(*thread);

    const std::vector<Request> requests = site.server.Requests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].target, std::string("/"));
}

void TestBatch::batchProgress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("results, a number without one, an empty line")
        << QStringLiteral("N1\n\nUNKNOWN\nN2\n")
        << QStringList{"started 3", "result",   "done 0 true", "done 2 false",
                       "result",    "done 3 true", "finished"};
    // 21 numbers are refused outright: only finished is reported, with no start and no result.
    QStringList many;
    for (int i = 0; i < 21; ++i)
        many << QStringLiteral("N%1").arg(i);
    QTest::newRow("refused") << many.join(QLatin1Char('\n')) << QStringList{"finished"};
}

void TestBatch::batchProgress()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    ScriptedSite site;
    QVERIFY(site.Start());
    // Replaces ScriptedSite's handler: UNKNOWN's detection gets [], other detections courier kd,
    // and every other target, the home page included, an info reply.
    site.server.SetHandler([](const Request& request) {
        if (request.target == "/index-ajaxselectinfo-UNKNOWN.html")
            return Json("[]");
        if (StartsWith(request.target, kDetectionPrefix))
            return Json("[{\"exname\":\"kd\"}]");
        return Json(InfoReply("N"));
    });
    auto thread = NewThread(site.Base());
    // The slots run on the worker thread, so seen is guarded; it is read only after Stop, still
    // under the lock.
    std::mutex mutex;
    QStringList seen;
    auto note = [&](const QString& what) {
        std::lock_guard<std::mutex> lock(mutex);
        seen << what;
    };
    QObject::connect(thread.get(), &CCatchThread::batchStarted, thread.get(),
                     [&](int numbers) { note(QStringLiteral("started %1").arg(numbers)); },
                     Qt::DirectConnection);
    QObject::connect(thread.get(), &CCatchThread::notifyResult, thread.get(),
                     [&](const QString&) { note(QStringLiteral("result")); },
                     Qt::DirectConnection);
    QObject::connect(thread.get(), &CCatchThread::numberDone, thread.get(),
                     [&](int line, bool emitted) {
                         note(QStringLiteral("done %1 %2").arg(line).arg(
                             emitted ? QStringLiteral("true") : QStringLiteral("false")));
                     },
                     Qt::DirectConnection);
    QObject::connect(thread.get(), &CCatchThread::batchFinished, thread.get(),
                     [&] { note(QStringLiteral("finished")); }, Qt::DirectConnection);
    thread->Launch();
    QVERIFY(RunOneBatch(*thread, text));
    Stop(*thread);

    std::lock_guard<std::mutex> lock(mutex);
    QCOMPARE(seen, expected);
}

void TestBatch::failedHomePageIsAskedForAgain_data()
{
    QTest::addColumn<Response>("failedHome");

    // A reset before any byte of the reply is sent.
    Response reset;
    reset.cut = CTestServer::Cut::Reset;
    reset.cutAfterBytes = 0;
    QTest::newRow("connection reset") << reset;
    // An error page that also sets a cookie.
    Response unavailable;
    unavailable.status = 503;
    unavailable.headerLines = {"Set-Cookie: stale=1; path=/"};
    unavailable.body = "<html>Service unavailable</html>";
    QTest::newRow("error page") << unavailable;
}

void TestBatch::failedHomePageIsAskedForAgain()
{
    QFETCH(Response, failedHome);

    ScriptedSite site;
    site.failedHome = failedHome;
    // The first two home requests fail.
    site.homeFailuresLeft = 2;
    QVERIFY(site.Start());
    auto thread = NewThread(site.Base());
    thread->Launch();

    auto homeRequests = [&] {
        int count = 0;
        for (const Request& request : site.server.Requests())
            count += request.target == "/" ? 1 : 0;
        return count;
    };
    // Each batch asks for the home page again because no session has begun; two requests in all
    // show that a failure is neither kept nor retried within its batch.
    QVERIFY(RunOneBatch(*thread, QStringLiteral("N1")));
    QVERIFY(RunOneBatch(*thread, QStringLiteral("N1")));
    QCOMPARE(homeRequests(), 2);

    // The site is back: its session begins, and only once.
    site.server.ClearRequests();
    QVERIFY(RunOneBatch(*thread, QStringLiteral("N1")));
    QVERIFY(RunOneBatch(*thread, QStringLiteral("N2")));
    Stop(*thread);
    const std::vector<Request> requests = site.server.Requests();
    // homeRequests reads the list after ClearRequests, so it counts only the last two batches.
    QCOMPARE(homeRequests(), 1);
    // The home page, then detection and info for N1 and for N2; every request after the first
    // carries one Cookie and one Referer line and the cookie a=1 from the good home page.
    QCOMPARE(requests.size(), size_t(5));
    for (size_t i = 1; i < requests.size(); ++i) {
        QCOMPARE(CountNamed(requests[i], "Cookie"), 1);
        QCOMPARE(CountNamed(requests[i], "Referer"), 1);
        QVERIFY(SentCookies(requests[i]).contains(QStringLiteral("a=1")));
    }
}

void TestBatch::quitAbandonsSilentSite()
{
    CTestServer silent;
    silent.SetHandler([](const Request&) {
        Response response;
        response.cut = CTestServer::Cut::Stall; // headers never come
        return response;
    });
    QVERIFY(silent.Start());
    auto thread = NewThread(silent.Url("/"));
    thread->Launch();
    // StartCatch returns at once, unlike RunOneBatch, so the test can act while the worker waits
    // on the site.
    thread->StartCatch(QStringLiteral("N1\nN2\nN3"));
    QTRY_VERIFY_WITH_TIMEOUT(!silent.Requests().empty(), 5000);

    // The site's 60-second time-out must not hold up the owner's unbounded wait.
    thread->SetCommand(kCatchQuit);
    QVERIFY(thread->wait(5000));
    // Only the first request was ever sent; quitting does not move on to the remaining numbers.
    QCOMPARE(silent.Requests().size(), size_t(1));
    silent.Stop();
}

void TestBatch::stopAbandonsBatchAndKeepsSession()
{
    CTestServer site;
    // The home page sets two cookies, info replies name x, SILENT1's detection never answers, and
    // every other detection names courier kd.
    site.SetHandler([](const Request& request) {
        Response response = Json("[{\"exname\":\"kd\"}]");
        if (request.target == "/")
            response.headerLines = {"Set-Cookie: a=1; path=/", "Set-Cookie: b=2; path=/"};
        else if (StartsWith(request.target, kInfoPrefix))
            response = Json(InfoReply("x"));
        else if (request.target == std::string(kDetectionPrefix) + "SILENT1.html")
            response.cut = CTestServer::Cut::Stall;
        return response;
    });
    QVERIFY(site.Start());
    auto thread = NewThread(site.Url("/"));
    std::atomic<int> done{0}, finished{0};
    QObject::connect(thread.get(), &CCatchThread::numberDone, thread.get(),
                     [&](int line, bool) { done += 1 << line; }, Qt::DirectConnection);
    QObject::connect(thread.get(), &CCatchThread::batchFinished, thread.get(),
                     [&] { ++finished; }, Qt::DirectConnection);
    thread->Launch();
    thread->StartCatch(QStringLiteral("FIRST1\nSILENT1\nNEVER1"));
    QTRY_VERIFY_WITH_TIMEOUT(site.Requests().size() == 4, 5000); // home, FIRST1 twice, SILENT1

    // The stop arrives while SILENT1's detection is still in flight.
    thread->StopCatch();
    QTRY_COMPARE_WITH_TIMEOUT(finished.load(), 1, 5000);
    // The batch ends with one batchFinished and the command back at kCatchIdle, and NEVER1 is
    // never asked for.
    QCOMPARE(thread->Command(), kCatchIdle);
    QCOMPARE(done.load(), 1); // FIRST1 alone
    QCOMPARE(site.Requests().size(), size_t(4));

    // A stop ends with its batch: the next one runs whole, in the session the first opened.
    thread->StopCatch();
    // The second StopCatch, sent while idle, must not cancel this batch: detection and info for
    // NEVER1 make six requests in all.
    QVERIFY(RunOneBatch(*thread, QStringLiteral("NEVER1")));
    const std::vector<Request> requests = site.Requests();
    QCOMPARE(requests.size(), size_t(6));
    QCOMPARE(requests[4].target, std::string(kDetectionPrefix) + "NEVER1.html");
    QCOMPARE(CountNamed(requests[4], "Cookie"), 1);
    // The same cookies as FIRST1's detection, so no new home page was fetched.
    QCOMPARE(SentCookies(requests[4]), SentCookies(requests[1]));
    Stop(*thread);
}

void TestBatch::awkwardNumbersDoNotStopTheBatch_data()
{
    QTest::addColumn<QString>("number");

    // Numbers with blanks, URL syntax, percent escapes, non-ASCII text, great length or a trailing
    // CR, each followed by a good number on the next line.
    QTest::newRow("blanks") << QStringLiteral(" QN 1 ");
    QTest::newRow("placeholder") << QStringLiteral("{1}{2}");
    QTest::newRow("slash") << QStringLiteral("../../etc/passwd");
    QTest::newRow("query") << QStringLiteral("1?x=2");
    QTest::newRow("fragment") << QStringLiteral("1#2");
    QTest::newRow("percent") << QStringLiteral("%00%zz");
    QTest::newRow("non-ASCII") << QStringLiteral("快递单号😊");
    QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('7'));
    QTest::newRow("CR at line end") << QStringLiteral("QN7301846259318\r");
}

void TestBatch::awkwardNumbersDoNotStopTheBatch()
{
    QFETCH(QString, number);

    const CParcelSet parcels = BuiltInParcelSet();
    // A site built from the built-in parcel set; a positive value from Start counts as success.
    CSiteServer site(parcels);
    QVERIFY(site.Start() > 0);
    auto thread = NewThread(site.BaseAddress());
    ResultCollector results(*thread);
    thread->Launch();

    // The awkward number comes first, so trouble with it must not stop the good one after it.
    QVERIFY(RunOneBatch(*thread, number + QStringLiteral("\nJP0082457613")));
    Stop(*thread);
    site.Stop();

    // The awkward number is unknown to the site, so only the good one gives a result.
    const QStringList texts = results.Texts();
    QCOMPARE(texts.size(), 1);
    // Only the first 200 characters are printed on failure.
    QVERIFY2(texts.at(0).contains(QStringLiteral("\"nu\":\"JP0082457613\"")),
             qPrintable(texts.at(0).left(200)));
}

void TestBatch::misbehavingSiteDropsOnlyItsNumber_data()
{
    QTest::addColumn<int>("fault");

    // Fault codes for the handler below; each one breaks only the detection reply for BAD.
    QTest::newRow("HTML") << 0;
    QTest::newRow("garbage instead of HTTP") << 1;
    QTest::newRow("empty body, 200") << 2;
    QTest::newRow("empty body, 503") << 3;
    QTest::newRow("connection reset") << 4;
    QTest::newRow("body past the cap") << 5;
}

void TestBatch::misbehavingSiteDropsOnlyItsNumber()
{
    QFETCH(int, fault);

    ScriptedSite site;
    QVERIFY(site.Start());
    site.server.SetHandler([fault](const Request& request) {
        if (request.target == "/index-ajaxselectinfo-BAD.html") {
            Response response;
            switch (fault) {
            case 0: response.body = "<html><body>Service busy</body></html>"; break;
            // Bytes that are not an HTTP reply at all.
            case 1: response.raw = "\x16\x03garbage"; break;
            case 2: break;
            case 3: response.status = 503; break;
            case 4:
                // 4096 bytes of [ cut off by a reset after 1000 bytes.
                response.body = std::string(4096, '[');
                response.cut = CTestServer::Cut::Reset;
                response.cutAfterBytes = 1000;
                break;
            // 17u << 20 is 17,825,792 spaces, a body that the row name places past the cap.
            default: response.body = std::string(17u << 20, ' '); break;
            }
            return response;
        }
        if (StartsWith(request.target, kDetectionPrefix))
            return Json("[{\"exname\":\"kd\"}]");
        if (StartsWith(request.target, kInfoPrefix))
            return Json(InfoReply("GOOD"));
        // The home page and any other target get a default Response.
        return Response();
    });
    auto thread = NewThread(site.Base());
    ResultCollector results(*thread);
    thread->Launch();
    QVERIFY(RunOneBatch(*thread, QStringLiteral("BAD\nGOOD")));
    Stop(*thread);

    // Whatever BAD's fault, only GOOD yields a result.
    QCOMPARE(results.Texts(), QStringList{QString::fromStdString(InfoReply("GOOD"))});
}

int RunBatchTests(int argc, char** argv)
{
    TestBatch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_batch.moc"
