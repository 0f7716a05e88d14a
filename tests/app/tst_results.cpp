/*
 * Exercises the result table's export, copy and history paths, both as plain functions over a
 * model and through the live window. ResultModel builds a two-column model for ModelAsCsv and
 * RowsAsTabSeparatedText. Window builds a shown, active Colvane fed with canned replies so that
 * key presses and clicks reach it, and WithModals handlers inspect and dismiss each dialog an
 * action opens. initTestCase points HOME at a temporary folder holding Documents so exports
 * propose a path there, and cleanupTestCase restores the value kept in realHome.
 */
#include "app/colvane.h"
#include "app/historydialog.h"
#include "app/tableexport.h"
#include "tests/app/modalwatch.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// Copies the literal's bytes unchanged, so Chinese text keeps the source file's UTF-8 bytes for
// byte-wise comparison.
QByteArray Utf8(const char* text) { return QByteArray(text); }

std::unique_ptr<QStandardItemModel> ResultModel(const QVector<QStringList>& rows)
{
    auto model = std::make_unique<QStandardItemModel>(0, 2);
    model->setHorizontalHeaderLabels({QStringLiteral("id"), QStringLiteral("信息")});
    // Each row must have at least two cells, and only the first two are used.
    for (const QStringList& cells : rows)
        model->appendRow({new QStandardItem(cells.at(0)), new QStandardItem(cells.at(1))});
    return model;
}

// The window, active, with one row per reply fed straight to its result slot.
struct Window {
    // Fields are built in declaration order, so colvane exists before table and numbers search
    // inside it; moving it below them would search an unbuilt window.
    Colvane colvane;
    QTableView* table = colvane.findChild<QTableView*>(QStringLiteral("tableView"));
    QTextEdit* numbers = colvane.findChild<QTextEdit*>(QStringLiteral("textEdit"));

    // Three rows by default, the third holding a comma so that copy and CSV output show how it is
    // handled.
    explicit Window(const QVector<const char*>& replies = {
                        R"({"nu":"SF1","data":[{"context":"a"}]})",
                        R"({"nu":"SF2","data":[{"context":"b"}]})",
                        R"({"nu":"SF3","data":[{"context":"c, d"}]})"})
    {
        for (const char* reply : replies)
            colvane.HandleCatchResult(QString::fromUtf8(reply));
        // Shown and made active so that shortcuts such as Ctrl+S and Ctrl+Return are delivered.
        colvane.show();
        QApplication::setActiveWindow(&colvane);
    }
};

} // namespace

class TestResults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { qputenv("HOME", realHome); }
    void csvFields_data();
    void csvFields();
    void tabSeparatedRows();
    void csvReadsAsTwoColumns();
    void copySelectedRows();
    void exportThroughDialog_data();
    void exportThroughDialog();
    void history_data();
    void history();
    void ctrlReturnStarts_data();
    void ctrlReturnStarts();

private:
    // The export proposes the documents folder; a test must not write into the real one.
    QTemporaryDir home;
    // Read when the test object is constructed, before initTestCase changes HOME, so that
    // cleanupTestCase can put it back.
    QByteArray realHome = qgetenv("HOME");
};

void TestResults::initTestCase()
{
    // The Documents folder must exist in the new HOME for the export to propose it.
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    qputenv("HOME", QFile::encodeName(home.path()));
}

void TestResults::csvFields_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain Chinese") << QStringLiteral("已签收") << Utf8("已签收");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("comma") << "a,b" << Utf8("\"a,b\"");
    QTest::newRow("quotes doubled") << "say \"hi\"" << Utf8("\"say \"\"hi\"\"\"");
    QTest::newRow("LF inside") << "a\nb" << Utf8("\"a\nb\"");
    QTest::newRow("CR inside") << "a\rb" << Utf8("\"a\rb\"");
    // A leading =, +, -, @, tab or CR gains a ' prefix, and the field is then quoted only if it
    // holds a comma, quote, LF or CR, with its quotes doubled: =HYPERLINK("x") first becomes
    // '=HYPERLINK("x"), and its quotes then force quoting and doubling.
    QTest::newRow("formula") << "=HYPERLINK(\"x\")" << Utf8("\"'=HYPERLINK(\"\"x\"\")\"");
    QTest::newRow("plus") << "+1" << Utf8("'+1");
    QTest::newRow("minus") << "-1+2" << Utf8("'-1+2");
    QTest::newRow("at") << "@SUM(A1)" << Utf8("'@SUM(A1)");
    // A leading tab needs the prefix but no quoting, while a leading CR needs both.
    QTest::newRow("leading tab") << "\t=1" << Utf8("'\t=1");
    QTest::newRow("leading CR") << "\r=1" << Utf8("\"'\r=1\"");
    // Only the first character decides the prefix.
    QTest::newRow("sign later") << "a=1-2" << Utf8("a=1-2");
}

void TestResults::csvFields()
{
    QFETCH(QString, cell);
    QFETCH(QByteArray, field);

    // The cell fills the last column of one row and the first column of the next, so both field
    // positions are checked; every line, the header's included, ends in CRLF.
    const auto model = ResultModel({{QStringLiteral("SF1"), cell}, {cell, QStringLiteral("x")}});
    QCOMPARE(ModelAsCsv(*model), Utf8("\xEF\xBB\xBFid,信息\r\nSF1,") + field + "\r\n" + field
                                     + ",x\r\n");
}

void TestResults::tabSeparatedRows()
{
    const auto model = ResultModel({{"SF1", "a\tb\r\nc"}, {"SF2", "已签收"}, {"=x", "\"q\","}});
    // The duplicate 2 and the out-of-range 7 and -1 drop out, and the rest come in table order,
    // rows 0 then 2. Tab, CR and LF inside a cell each become a space, so a\tb\r\nc gives "a b
    // c", and no prefix or quoting is added.
    QCOMPARE(RowsAsTabSeparatedText(*model, {2, 0, 2, 7, -1}),
             Utf8("SF1\ta b  c\n=x\t\"q\",\n"));
    QCOMPARE(RowsAsTabSeparatedText(*model, {}), QByteArray());
}

void TestResults::csvReadsAsTwoColumns()
{
    // Python's csv module serves as an independent reader of the exported bytes.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    QVector<QStringList> rows = {{"SF1", QStringLiteral("【上海市】已签收，签收人：本人")},
                                 {"SF2", "line one\r\nline \"two\", end"},
                                 {"-SF3", "=1+1"},
                                 {"SF4", ""}};
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.csv"));
    // SaveWholeFile reports success with an empty error string.
    QCOMPARE(SaveWholeFile(path, ModelAsCsv(*ResultModel(rows))), QString());

    QProcess reader;
    reader.start(python, {QStringLiteral("-c"),
                          QStringLiteral("import csv, json, sys\n"
                                         "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                         "    print(json.dumps(list(csv.reader(f))))\n"),
                          path});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitCode(), 0);
    QVector<QStringList> read;
    for (const QJsonValue& row : QJsonDocument::fromJson(reader.readAllStandardOutput()).array())
        read.append(row.toVariant().toStringList());
    // What python must read: the header row first, then the row now at index 3 with its leading
    // minus and equals sign each prefixed by '.
    rows.prepend({"id", QStringLiteral("信息")});
    rows[3] = QStringList({"'-SF3", "'=1+1"});
    QCOMPARE(read, rows);
}

void TestResults::copySelectedRows()
{
    Window window;
    QVERIFY(QTest::qWaitForWindowActive(&window.colvane));
    QAction* copy = window.colvane.findChild<QAction*>(QStringLiteral("actionCopy"));
    QAction* exportCsv = window.colvane.findChild<QAction*>(QStringLiteral("actionExportCsv"));
    // With rows present but nothing selected, copy is off and export is on.
    QVERIFY(!copy->isEnabled());
    QVERIFY(exportCsv->isEnabled());

    // The bottom row is selected first: the copy still follows the table's order.
    window.table->setFocus();
    window.table->selectRow(2);
    // Ctrl-click adds row 0 to the selected row 2 without dropping it.
    QTest::mouseClick(window.table->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      window.table->visualRect(window.table->model()->index(0, 1)).center());
    QVERIFY(copy->isEnabled());
    QTest::keySequence(window.table, QKeySequence::Copy);
    // Rows are joined by tabs and each ends in \n; the comma in "c, d" is copied as it stands.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("SF1\ta\nSF3\tc, d\n"));

    QTest::keySequence(window.table, QKeySequence::SelectAll);
    QCOMPARE(window.table->selectionModel()->selectedRows().size(), 3);
    // With no rows left, export goes off as well as copy.
    window.table->model()->removeRows(0, 3);
    QVERIFY(!copy->isEnabled());
    QVERIFY(!exportCsv->isEnabled());
}

void TestResults::exportThroughDialog_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("new file") << "results.csv";
    // A target inside a folder that does not exist must end in a message box and write nothing.
    QTest::newRow("missing folder") << "missing/results.csv";
    // An empty target makes the handler reject the dialog.
    QTest::newRow("cancelled") << "";
}

void TestResults::exportThroughDialog()
{
    QFETCH(QString, target);

    QTemporaryDir folder;
    Window window;
    QVERIFY(QTest::qWaitForWindowActive(&window.colvane));
    window.numbers->setFocus(); // Ctrl+S works from anywhere in the window

    QString proposed;
    QStringList boxes;
    WithModals([&window] { QTest::keyClick(window.numbers, Qt::Key_S, Qt::ControlModifier); },
               [&](QWidget* modal) {
                   // The file dialog: records the path it proposes, types the target into its
                   // file-name field, then accepts or rejects; message boxes are recorded and
                   // rejected, and anything else is closed.
                   if (QFileDialog* dialog = qobject_cast<QFileDialog*>(modal)) {
                       proposed = dialog->selectedFiles().value(0);
                       dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                           ->setText(folder.filePath(target));
                       Later(dialog, target.isEmpty() ? "reject" : "accept");
                   } else if (QMessageBox* box = qobject_cast<QMessageBox*>(modal)) {
                       boxes << box->windowTitle() << box->text();
                       Later(box, "reject");
                   } else {
                       Later(modal, "close");
                   }
               });

    // Windows keeps the documents folder's place to itself, away from HOME.
    const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // The proposal is the Chinese default name inside the documents folder, which is
    // HOME/Documents from initTestCase where that location follows HOME; proposing it must not
    // create the file.
    QCOMPARE(proposed, documents.filePath(QStringLiteral("快递查询结果.csv")));
    QVERIFY(!QFileInfo::exists(proposed));
    QFile written(folder.filePath(target));
    if (target == QLatin1String("results.csv")) {
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The saved bytes equal ModelAsCsv over the window's own table model, and no box is shown.
        QCOMPARE(written.readAll(), ModelAsCsv(*window.table->model()));
        QCOMPARE(boxes, QStringList());
        return;
    }
    // Both failure paths leave the temporary folder empty, so the missing subfolder is not created
    // either.
    QVERIFY(QDir(folder.path()).isEmpty());
    if (target.isEmpty()) {
        QCOMPARE(boxes, QStringList());
    } else {
        // The failure box carries the window title as its title, and its text names the file
        // followed by a full-width colon.
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(0), QStringLiteral("Lunvo快递单号批量查询1.0"));
        QVERIFY2(boxes.at(1).contains(QStringLiteral("results.csv：")), qPrintable(boxes.at(1)));
    }
}

void TestResults::history_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("enter");
    // Column 1 is the event text and column 0 the number; Enter opens the history from either,
    // while a double-click on the number starts editing instead.
    QTest::newRow("double-click on the event") << 1 << false;
    QTest::newRow("Enter") << 0 << true;
    QTest::newRow("double-click on the number edits") << 0 << false;
}

void TestResults::history()
{
    QFETCH(int, column);
    QFETCH(bool, enter);

    // Row 1 holds JP7 with three events, the middle one without a time.
    Window window({R"({"nu":"SF1","data":[{"context":"a"}]})",
                   R"({"nu":"JP7","data":[{"time":"05-18 09:12","context":"派件中"},)"
                   R"({"context":"已到达, 北京"},{"time":"05-16 20:02","context":"已收件"}]})"});
    QVERIFY(QTest::qWaitForWindowActive(&window.colvane));
    const QModelIndex cell = window.table->model()->index(1, column);
    window.table->setFocus();
    window.table->setCurrentIndex(cell);

    QString title;
    QVector<QStringList> shown;
    auto open = [&] {
        const QPoint centre = window.table->visualRect(cell).center();
        if (enter) {
            QTest::keyClick(window.table, Qt::Key_Return);
        } else { // a widget's double-click comes after a click, as from a real mouse
            QTest::mouseClick(window.table->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(window.table->viewport(), Qt::LeftButton, {}, centre);
        }
    };
    WithModals(open, [&](QWidget* modal) {
        if (HistoryDialog* dialog = qobject_cast<HistoryDialog*>(modal)) {
            title = dialog->windowTitle();
            const QAbstractItemModel* events = dialog->findChild<QTableView*>()->model();
            shown.append({events->headerData(0, Qt::Horizontal).toString(),
                          events->headerData(1, Qt::Horizontal).toString()});
            for (int row = 0; row < events->rowCount(); ++row) {
                shown.append({events->index(row, 0).data().toString(),
                              events->index(row, 1).data().toString()});
                // The events in the history dialog cannot be edited.
                QVERIFY(!(events->flags(events->index(row, 1)) & Qt::ItemIsEditable));
            }
            // The dialog is closed through its own Close button rather than a direct call.
            Later(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close),
                  "click");
        } else {
            Later(modal, "close");
        }
    });

    // A double-click on the number column opens an editor in the table and no dialog.
    if (column == 0 && !enter) {
        QCOMPARE(shown, QVector<QStringList>());
        QVERIFY(window.table->findChild<QLineEdit*>());
        return;
    }
    QCOMPARE(title, QStringLiteral("JP7"));
    // Header first, then the events in reply order; a missing time shows as an empty cell.
    QCOMPARE(shown, QVector<QStringList>({{QStringLiteral("时间"), QStringLiteral("信息")},
                                          {"05-18 09:12", QStringLiteral("派件中")},
                                          {"", QStringLiteral("已到达, 北京")},
                                          {"05-16 20:02", QStringLiteral("已收件")}}));
}

void TestResults::ctrlReturnStarts_data()
{
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("rowsLeft");
    // With an empty box Ctrl+Return only shows the notice and the three rows stay; with a number
    // it starts a lookup, which empties the table.
    QTest::newRow("empty box asks for numbers") << "" << QStringList(QStringLiteral("请先输入快递单号")) << 3;
    QTest::newRow("numbers start a lookup") << "SF100001" << QStringList() << 0;
}

void TestResults::ctrlReturnStarts()
{
    QFETCH(QString, numbers);
    QFETCH(QStringList, boxes);
    QFETCH(int, rowsLeft);

    Window window;
    QVERIFY(QTest::qWaitForWindowActive(&window.colvane));
    window.numbers->setPlainText(numbers);
    window.numbers->setFocus();
    QStringList seen;
    WithModals([&window] { QTest::keyClick(window.numbers, Qt::Key_Return, Qt::ControlModifier); },
               [&seen](QWidget* modal) {
                   if (QMessageBox* box = qobject_cast<QMessageBox*>(modal))
                       seen << box->text();
                   Later(modal, "close");
               });
    QCOMPARE(seen, boxes);
    QCOMPARE(window.table->model()->rowCount(), rowsLeft);
    // Either way Ctrl+Return leaves the text box's content as it was.
    QCOMPARE(window.numbers->toPlainText(), numbers);
}

int RunResultTests(int argc, char** argv)
{
    TestResults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_results.moc"
