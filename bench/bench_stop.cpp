// How soon a stop takes: from the click on "停止" to the window idle again (the worker has
// abandoned its transfer and said the batch is over), against a site that accepts connections
// and never answers. Prints "stop latency: X ms (median of N), slowest Y ms". An argument sets
// the number of rounds (default 20).
#include "app/colvane.h"
#include "bench/median.h"
#include "worker/catchthread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStringList>
#include <QTextEdit>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A listening socket that is never answered: the kernel takes the connections into its
// backlog, the requests arrive, and no reply ever comes.
int silentSite = -1;

std::string OpenSilentSite()
{
    silentSite = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (silentSite < 0 || bind(silentSite, reinterpret_cast<sockaddr*>(&address), length) != 0
        || listen(silentSite, 64) != 0
        || getsockname(silentSite, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("silent site");
        std::exit(1);
    }
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
}

const std::string siteAddress = OpenSilentSite();

// True once a connection waits on the silent site. The connections are held open, unanswered,
// until the round's end: closing one would answer it.
std::vector<int> connections;

bool TakeConnections()
{
    const size_t before = connections.size();
    pollfd waiting = {silentSite, POLLIN, 0};
    while (poll(&waiting, 1, 0) > 0) {
        const int connection = accept(silentSite, nullptr, nullptr);
        if (connection < 0)
            break;
        connections.push_back(connection);
    }
    return connections.size() > before;
}

void DropConnections()
{
    for (const int connection : connections)
        close(connection);
    connections.clear();
}

} // namespace

// The window asks the silent site instead of the configured one.
const char* const kSiteBaseAddress = siteAddress.c_str();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    QStringList numbers;
    for (int i = 0; i < kMaxNumbers; ++i)
        numbers << QStringLiteral("SN%1").arg(100000 + i);

    std::vector<double> latencies;
    for (int round = 0; round < rounds; ++round) {
        Colvane window;
        window.findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(numbers.join('\n'));
        QPushButton* start = window.findChild<QPushButton*>(QStringLiteral("pushButton"));
        QPushButton* stop = window.findChild<QPushButton*>(QStringLiteral("stopButton"));
        start->click();
        // The worker's first request has reached the site: it now waits for a reply.
        QElapsedTimer waited;
        waited.start();
        while (!TakeConnections()) {
            if (waited.elapsed() > 10000) {
                std::fprintf(stderr, "the worker never reached the silent site\n");
                return 1;
            }
            app.processEvents(QEventLoop::AllEvents, 5);
        }
        QElapsedTimer stopping;
        stopping.start();
        stop->click();
        while (!start->isEnabled()) {
            if (stopping.elapsed() > 60000) {
                std::fprintf(stderr, "the stop was not taken up within a minute\n");
                return 1;
            }
            app.processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        latencies.push_back(stopping.nsecsElapsed() / 1e6);
        // Nothing more may reach the site after the stop.
        app.processEvents(QEventLoop::AllEvents, 50);
        if (TakeConnections()) {
            std::fprintf(stderr, "a request reached the site after the stop\n");
            return 1;
        }
        DropConnections();
    }
    std::printf("stop latency: %.1f ms (median of %zu), slowest %.1f ms\n", Median(latencies),
                latencies.size(), *std::max_element(latencies.begin(), latencies.end()));
    return 0;
}
