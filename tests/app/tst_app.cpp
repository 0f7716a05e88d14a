/*
 * Unit tests for the Colvane window, each building its own window on the stack. They cover the
 * form's layout and widget names, the icons before and after the window is first drawn, and the
 * compiled-in images. They also cover how ReadResultRow parses the site's replies, how
 * HandleCatchResult turns replies into table rows, and what a click on the start button does with
 * refused or accepted text. Widgets are found by object name throughout, so renaming one in the
 * form breaks every test that looks it up. ClickStart wraps the click in WithModals so that any
 * message box it raises is recorded and then dismissed, letting the click return.
 */
#include "app/colvane.h"
#include "app/resultreader.h"
#include "app/themeicon.h"
#include "tests/app/modalwatch.h"
#include "tests/net/testserver.h"
#include "worker/catchthread.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// Expected title of every message box the window shows; refusedInputShowsMessage compares it with
// the box seen.
const char* const kTitle = "Lunvo快递单号批量查询1.0";

QString Reply(const char* json) { return QString::fromUtf8(json); }

// The table is looked up by object name; if the form lacked it, this would dereference null
// instead of failing a check.
QAbstractItemModel* ModelOf(Colvane& window)
{
    return window.findChild<QTableView*>(QStringLiteral("tableView"))->model();
}

// Display text of the number column and the information column of one row, in that order.
QStringList Row(QAbstractItemModel* model, int row)
{
    return {model->index(row, 0).data().toString(), model->index(row, 1).data().toString()};
}

// What a message box showed while the test's click was running.
struct SeenBox {
    // Counts every message box seen; the fields below hold only the last one's details, since each
    // box overwrites them.
    int count = 0;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The refused-input tests expect false: the box is shown without a parent widget.
    bool hasParent = false;
};

// Clicks the start button and closes any modal box that opens meanwhile, noting what it was.
SeenBox ClickStart(Colvane& window)
{
    SeenBox seen;
    QPushButton* start = window.findChild<QPushButton*>(QStringLiteral("pushButton"));
    // The first callable performs the click; the second is given each modal widget that opens
    // while the click runs.
    WithModals([start] { start->click(); }, [&seen](QWidget* modal) {
        if (QMessageBox* box = qobject_cast<QMessageBox*>(modal)) {
            ++seen.count;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.buttons = box->standardButtons();
            seen.icon = box->icon();
            seen.hasParent = box->parentWidget() != nullptr;
            // A box offering Yes is answered by clicking it; any other modal, message box or not,
            // is closed instead.
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                Later(yes, "click");
                return;
            }
        }
        Later(modal, "close");
    });
    return seen;
}

} // namespace

class TestApp : public QObject {
    Q_OBJECT

private slots:
    void form();
    void startButtonIcon();
    void themeIconsOnceDrawn_data();
    void themeIconsOnceDrawn();
    void images_data();
    void images();
    void readResultRow_data();
    void readResultRow();
    void resultsAppendRows();
    void refusedInputShowsMessage_data();
    void refusedInputShowsMessage();
    void startEmptiesTable_data();
    void startEmptiesTable();
};

// Checks the generated form: names, default size, grid spacing and margins, each child's cell, and
// the table's model and header setup.
void TestApp::form()
{
    Colvane window;
    QCOMPARE(window.objectName(), QStringLiteral("ColvaneClass"));
    QCOMPARE(window.size(), QSize(902, 309));

    QWidget* central = window.centralWidget();
    QVERIFY(central);
    QCOMPARE(central->objectName(), QStringLiteral("centralWidget"));
    QGridLayout* grid = qobject_cast<QGridLayout*>(central->layout());
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QStringLiteral("gridLayout"));
    QCOMPARE(grid->horizontalSpacing(), 6);
    QCOMPARE(grid->verticalSpacing(), 6);
    QCOMPARE(grid->contentsMargins(), QMargins(11, 11, 11, 11));

    // A stretch of -1 skips the size policy check; the layout entry always carries -1, because it
    // has no size policy to read.
    struct Placement {
        const char* name;
        int row, column, rowSpan, columnSpan, stretch;
    };
    const Placement placements[] = {
        {"tableView", 0, 0, 3, 1, 8},
        {"textEdit", 0, 1, 1, 1, 2},
        {"countLabel", 1, 1, 1, 1, -1},
        {"buttonLayout", 2, 1, 1, 1, -1},
    };
    for (const Placement& expected : placements) {
        QObject* item = central->findChild<QObject*>(QLatin1String(expected.name));
        QVERIFY2(item, expected.name);
        QWidget* widget = qobject_cast<QWidget*>(item);
        if (widget)
            QCOMPARE(widget->parentWidget(), central);
        // A widget child is found with indexOf(QWidget*), the button layout with
        // indexOf(QLayout*); for the layout `widget` is null, which is safe only because its
        // stretch is -1.
        const int index = widget ? grid->indexOf(widget) : grid->indexOf(qobject_cast<QLayout*>(item));
        QVERIFY2(index >= 0, expected.name);
        // Starting at -1 makes an unfilled position show up as a mismatch instead of passing by
        // chance.
        int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(QVector<int>({row, column, rowSpan, columnSpan}),
                 QVector<int>({expected.row, expected.column, expected.rowSpan,
                               expected.columnSpan}));
        // Table and text edit have horizontal stretch 8 and 2 and no vertical stretch; the width
        // check after show() depends on this split.
        if (expected.stretch >= 0) {
            const QSizePolicy policy = widget->sizePolicy();
            QCOMPARE(policy.horizontalPolicy(), QSizePolicy::Expanding);
            QCOMPARE(policy.verticalPolicy(), QSizePolicy::Expanding);
            QCOMPARE(policy.horizontalStretch(), expected.stretch);
            QCOMPARE(policy.verticalStretch(), 0);
        }
    }

    // The stop sits beside the start button, and is there only for a running batch.
    QBoxLayout* buttons = central->findChild<QBoxLayout*>(QStringLiteral("buttonLayout"));
    QPushButton* button = window.findChild<QPushButton*>(QStringLiteral("pushButton"));
    QPushButton* stop = window.findChild<QPushButton*>(QStringLiteral("stopButton"));
    QCOMPARE(buttons->indexOf(button), 0);
    QCOMPARE(buttons->indexOf(stop), 1);
    QCOMPARE(stop->text(), QStringLiteral("停止"));
    // While no batch runs, the stop button is disabled.
    QVERIFY(!stop->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("查询"));
    QVERIFY(window.findChild<QTextEdit*>(QStringLiteral("textEdit"))->toPlainText().isEmpty());

    QTableView* table = window.findChild<QTableView*>(QStringLiteral("tableView"));
    QAbstractItemModel* model = table->model();
    // Rows are added through a QStandardItemModel, so the model must be exactly that type.
    QVERIFY(qobject_cast<QStandardItemModel*>(model));
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("id"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("信息"));
    QVERIFY(table->showGrid());
    QCOMPARE(table->gridStyle(), Qt::DotLine);
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(1), QHeaderView::ResizeToContents);

    // The table's column takes the larger share of the width once laid out.
    window.show();
    // Widget geometry is only final once the window is exposed; before that the width and position
    // checks would compare unset sizes.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(table->width() > 2 * window.findChild<QTextEdit*>()->width());
    // The buttons sit in grid row 2 and the text edit in row 0, so the start button must lie below
    // the edit.
    QVERIFY(button->y() > window.findChild<QTextEdit*>()->y());
}

// With no theme icon named "start", the button must show exactly the compiled-in btn.png at 24 by
// 24.
void TestApp::startButtonIcon()
{
    Colvane window;
    QPushButton* button = window.findChild<QPushButton*>(QStringLiteral("pushButton"));
    QCOMPARE(button->iconSize(), QSize(24, 24));
    QVERIFY(!button->icon().isNull());
    if (QIcon::hasThemeIcon(QStringLiteral("start")))
        QSKIP("the icon theme has its own \"start\" icon");
    // Both images are converted to one format so that only pixel values, not storage formats, are
    // compared.
    const QImage shown = button->icon().pixmap(QSize(32, 32)).toImage();
    const QImage compiledIn = QImage(QStringLiteral(":/Colvane/images/btn.png"));
    QVERIFY(!compiledIn.isNull());
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             compiledIn.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TestApp::themeIconsOnceDrawn_data()
{
    // The icon name that the temporary theme provides; the other of the two is left missing from
    // it.
    QTest::addColumn<QString>("themed");
    QTest::newRow("the theme has the button's icon") << "start";
    QTest::newRow("the theme has the window's icon") << "select";
}

// Until the window is drawn it shows the compiled-in images; then the themes are asked, and
// an icon they have replaces its image while one they lack leaves the image in place.
void TestApp::themeIconsOnceDrawn()
{
    QFETCH(QString, themed);
    // Builds a minimal freedesktop icon theme in a temporary directory: one 32-pixel folder
    // holding a solid red PNG under the row's icon name.
    QTemporaryDir themes;
    QVERIFY(QDir().mkpath(themes.path() + QStringLiteral("/colvanetest/32")));
    QFile index(themes.path() + QStringLiteral("/colvanetest/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=colvanetest\nDirectories=32\n\n[32]\nSize=32\n");
    index.close();
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(themes.path() + QStringLiteral("/colvanetest/32/") + themed + ".png"));
    // The process-wide theme search paths and name are restored on every exit from the test, so
    // later tests see the desktop's own theme.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    const auto restoreTheme = qScopeGuard([&] {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
    });
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("colvanetest"));

    Colvane window;
    // Asks for the "select" theme icon on the window, falling back to the compiled-in exe.png.
    SetWindowThemeIcon(&window, QStringLiteral("select"),
                       QStringLiteral(":/Colvane/images/exe.png"));
    QPushButton* button = window.findChild<QPushButton*>(QStringLiteral("pushButton"));
    const auto shown = [](const QIcon& icon) {
        return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage buttonImage = shown(QIcon(QStringLiteral(":/Colvane/images/btn.png")));
    const QImage windowImage = shown(QIcon(QStringLiteral(":/Colvane/images/exe.png")));
    QCOMPARE(shown(button->icon()), buttonImage);
    QCOMPARE(shown(window.windowIcon()), windowImage);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const bool buttonThemed = themed == QLatin1String("start");
    // The theme lookup happens only after the window is drawn, so the themed icon is polled for
    // until it turns red.
    QTRY_COMPARE(shown(buttonThemed ? button->icon() : window.windowIcon()), red);
    // Flushes queued events, so that a late change to the other icon would already have happened
    // before it is checked as unchanged.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(shown(buttonThemed ? window.windowIcon() : button->icon()),
             buttonThemed ? windowImage : buttonImage);
}

void TestApp::images_data()
{
    // Expected pixel size of each bundled image and whether every pixel is grey; only exe.png is
    // grey.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("grey");
    QTest::newRow("btn.png") << ":/Colvane/images/btn.png" << QSize(32, 32) << false;
    QTest::newRow("exe.png") << ":/Colvane/images/exe.png" << QSize(49, 47) << true;
    QTest::newRow("exe.ico") << ":/Colvane/images/exe.ico" << QSize(64, 62) << false;
}

void TestApp::images()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(bool, grey);

    // This program links the window's library and nothing else of the images: the window
    // must bring them along.
    const Colvane window;
    // Reached for exe.ico when this Qt has no image reader for its suffix.
    if (!QImageReader::supportedImageFormats().contains(QFileInfo(path).suffix().toLatin1())) {
        // The Windows build's Qt has no icon reader: Windows takes the file icon from the
        // program's resources, not through Qt. The file must be there all the same.
        QVERIFY(QFile(path).size() > 0);
        QSKIP("this Qt cannot read the image's format");
    }
    const QImage image(path);
    QCOMPARE(image.size(), size);
    // Every bundled image must carry an alpha channel.
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(image.allGray(), grey);
}

void TestApp::readResultRow_data()
{
    QTest::addColumn<QString>("text");
    // `row` is ReadResultRow's expected return; `number` and `context` are checked only when it is
    // true.
    QTest::addColumn<bool>("row");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("context");

    const QString signedFor = QStringLiteral("已签收");
    QTest::newRow("plain UTF-8")
        << Reply(R"({"nu":"SF1","data":[{"time":"t","context":"已签收"}]})") << true << "SF1"
        << signedFor;
    QTest::newRow("escaped non-ASCII")
        << Reply(R"({"nu":"SF1","data":[{"context":"\u5df2\u7B7E\u6536"}]})") << true << "SF1"
        << signedFor;
    QTest::newRow("escaped quotation mark")
        << Reply(R"({"nu":"SF1","data":[{"context":"say \u0022hi\u0022"}]})") << true << "SF1"
        << "say \"hi\"";
    QTest::newRow("escaped backslash")
        << Reply(R"({"nu":"SF1","data":[{"context":"a\u005cu0041b"}]})") << true << "SF1"
        << "a\\u0041b";
    QTest::newRow("surrogate pair")
        << Reply(R"({"nu":"SF1","data":[{"context":"\ud83d\udce6 ok"}]})") << true << "SF1"
        << QString::fromUtf8("\xF0\x9F\x93\xA6 ok");
    QTest::newRow("escaped number")
        << Reply(R"({"nu":"\u0053F2","data":[{"context":"x"}]})") << true << "SF2" << "x";
    QTest::newRow("two events show the first")
        << Reply(R"({"nu":"SF1","data":[{"context":"newest"},{"context":"older"}]})") << true
        << "SF1" << "newest";
    QTest::newRow("blanks around the document")
        << Reply(" \r\n{\"nu\":\"SF1\",\"data\":[{\"context\":\"x\"}]}\n ") << true << "SF1"
        << "x";
    QTest::newRow("missing nu") << Reply(R"({"data":[{"context":"x"}]})") << true << "" << "x";
    QTest::newRow("first event not an object")
        << Reply(R"({"nu":"SF1","data":["x",{"context":"y"}]})") << true << "SF1" << "";
    QTest::newRow("first event without context")
        << Reply(R"({"nu":"SF1","data":[{"time":"t"}]})") << true << "SF1" << "";
    // A zero character after a complete document ends the input; compare the "zero character
    // inside" row, where one inside the document makes it fail.
    QTest::newRow("ends at a zero character")
        << Reply(R"({"nu":"SF1","data":[{"context":"x"}]})") + QChar(0) + "garbage" << true
        << "SF1" << "x";

    // No row unless the top level is an object whose data is a non-empty array; broken escapes,
    // cut-off text, plain failure text and empty text also give no row.
    QTest::newRow("empty data") << Reply(R"({"nu":"SF1","data":[]})") << false << "" << "";
    QTest::newRow("missing data") << Reply(R"({"nu":"SF1","message":"ok"})") << false << ""
                                  << "";
    QTest::newRow("data an object")
        << Reply(R"({"nu":"SF1","data":{"0":{"context":"x"}}})") << false << "" << "";
    QTest::newRow("top-level array")
        << Reply(R"([{"nu":"SF1","data":[{"context":"x"}]}])") << false << "" << "";
    QTest::newRow("failure text") << Reply("Couldn't connect to server") << false << "" << "";
    QTest::newRow("empty text") << QString() << false << "" << "";
    QTest::newRow("escape not hexadecimal")
        << Reply(R"({"nu":"SF1","data":[{"context":"\uZZZZ"}]})") << false << "" << "";
    QTest::newRow("cut short") << Reply(R"({"nu":"SF1","data":[{"context":"x"})") << false
                               << "" << "";
    QTest::newRow("zero character inside")
        << Reply(R"({"nu":"SF)") + QChar(0) + Reply(R"(1","data":[{"context":"x"}]})")
        << false << "" << "";
}

void TestApp::readResultRow()
{
    QFETCH(QString, text);
    QFETCH(bool, row);
    QFETCH(QString, number);
    QFETCH(QString, context);

    // Both outputs start non-empty, so an expected empty number or context proves the reader wrote
    // to them.
    QString gotNumber = QStringLiteral("unchanged");
    QString gotContext = QStringLiteral("unchanged");
    QCOMPARE(ReadResultRow(text, gotNumber, gotContext), row);
    // On a false return the outputs are not checked, so whether the reader leaves them alone is
    // not part of the contract tested here.
    if (row) {
        QCOMPARE(gotNumber, number);
        QCOMPARE(gotContext, context);
    }
}

void TestApp::resultsAppendRows()
{
    Colvane window;
    QAbstractItemModel* model = ModelOf(window);
    // Of these four replies, only the first and the last have events. The empty data array and the
    // plain failure text add no row, so two rows are expected, in arrival order.
    window.HandleCatchResult(Reply(R"({"nu":"SF1","data":[{"context":"\u5df2\u7b7e\u6536"}]})"));
    window.HandleCatchResult(Reply(R"({"nu":"SF2","data":[]})"));
    window.HandleCatchResult(Reply("Operation timed out"));
    window.HandleCatchResult(Reply(R"({"nu":"SF3","data":[{"context":"say \u0022hi\u0022"}]})"));

    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(Row(model, 0), QStringList({"SF1", QStringLiteral("已签收")}));
    QCOMPARE(Row(model, 1), QStringList({"SF3", "say \"hi\""}));
    // Every row's number cell is editable, while its information cell is read-only.
    for (int row = 0; row < model->rowCount(); ++row) {
        QVERIFY(model->flags(model->index(row, 0)) & Qt::ItemIsEditable);
        QVERIFY(!(model->flags(model->index(row, 1)) & Qt::ItemIsEditable));
    }
}

void TestApp::refusedInputShowsMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty") << QString() << QStringLiteral("请先输入快递单号");
    QStringList numbers;
    // Each number is followed by an empty entry, so the joined text has a blank line after every
    // number; blank lines do not count, leaving 21 numbers, one over the limit of 20.
    for (int i = 0; i < 21; ++i)
        numbers << QStringLiteral("SF1000%1").arg(i) << QString();
    QTest::newRow("twenty-one numbers") << numbers.join(QLatin1Char('\n'))
                                        << QStringLiteral("一次最多查询20个单号");
    const QString none = QStringLiteral("没有找到快递单号");
    QTest::newRow("only line breaks") << "\n\n" << none;
    QTest::newRow("only a blank") << " " << none;
    // Plain words, a label line, a date and time, and a number a spreadsheet turned into
    // scientific notation: none yields a number, so the "none found" message is expected.
    QTest::newRow("words, a date and time, a lost number")
        << QStringLiteral("hello\n收件人：张三\n2026-12-01 10:23:45\n4.3E+12") << none;
}

void TestApp::refusedInputShowsMessage()
{
    QFETCH(QString, text);
    QFETCH(QString, message);

    CTestServer site;
    // A site listens at the real lookup address so that any request the refused click sent would
    // be recorded.
    QVERIFY(site.Start(false, QUrl(QString::fromUtf8(kSiteBaseAddress)).port()));
    Colvane window;
    QAbstractItemModel* model = ModelOf(window);
    // An earlier row must survive a refused start: the table is emptied only when a batch begins.
    window.HandleCatchResult(Reply(R"({"nu":"SF1","data":[{"context":"x"}]})"));
    window.findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(text);

    const SeenBox seen = ClickStart(window);
    QCOMPARE(seen.count, 1);
    QCOMPARE(seen.title, QString::fromUtf8(kTitle));
    QCOMPARE(seen.text, message);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
    QCOMPARE(seen.icon, QMessageBox::Information);
    QVERIFY(!seen.hasParent);
    QCOMPARE(model->rowCount(), 1);
    QPushButton* start = window.findChild<QPushButton*>(QStringLiteral("pushButton"));
    // A refused start leaves the button enabled and its idle text unchanged.
    QVERIFY(start->isEnabled());
    QCOMPARE(start->text(), QStringLiteral("查询"));
    // Gives a background lookup time to reach the site before the check that no request arrived.
    QTest::qWait(50);
    QVERIFY(site.Requests().empty());
}

void TestApp::startEmptiesTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("numbers") << "SF1000001\nSF1000002";
}

// An accepted start shows no box and empties the table at once, keeping its two columns and
// headers.
void TestApp::startEmptiesTable()
{
    QFETCH(QString, text);

    Colvane window;
    QAbstractItemModel* model = ModelOf(window);
    window.HandleCatchResult(Reply(R"({"nu":"SF1","data":[{"context":"x"}]})"));
    window.HandleCatchResult(Reply(R"({"nu":"SF2","data":[{"context":"y"}]})"));
    window.findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(text);

    const SeenBox seen = ClickStart(window);
    QCOMPARE(seen.count, 0);
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("信息"));

    // Results that arrive afterwards fill the emptied table from its first row.
    window.HandleCatchResult(Reply(R"({"nu":"SF9","data":[{"context":"z"}]})"));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(Row(model, 0), QStringList({"SF9", "z"}));
}

// Runs every TestApp slot; main adds the result to the other suites' results, so any nonzero value
// marks a failing run.
int RunAppTests(int argc, char** argv)
{
    TestApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app.moc"
