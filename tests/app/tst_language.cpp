/*
 * Checks which language the window shows and where Qt's own translation files are found.
 * TestLanguage::windowLanguage starts this same test program again with its locale variables
 * cleared and rewritten, plus kLanguageVariable. IsWindowLanguageRun tells that child apart, and
 * RunWindowLanguageTests runs TestWindowLanguage in it. The child installs translations for the
 * locale it was given and gathers the texts of the window and its dialogs through WindowTexts and
 * VisibleTexts. It exits non-zero when those texts are not in the language the parent named, which
 * fails the parent's row.
 */
#include "app/colvane.h"
#include "app/resulttableactions.h"
#include "app/translation.h"
#include "tests/app/modalwatch.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

namespace {

// Set when the test program starts itself again to show the window in one language, "zh"
// or "en": the system locale is read once per process.
const char* const kLanguageVariable = "COLVANE_TEST_WINDOW_LANGUAGE";

// True when any character lies in U+3000–U+9FFF or U+FF00–U+FFEF; the second range holds
// full-width forms, so a full-width Latin letter also counts.
bool HasChinese(const QString& text)
{
    return text.contains(QRegularExpression(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]")));
}

// Every text shown, or told to accessibility tools, by root and the widgets inside it.
QStringList VisibleTexts(QWidget* root)
{
    QStringList texts{root->windowTitle()};
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // widgets << root appends root to the list before the loop starts, so root's own properties
    // are read as well as its children's.
    for (QWidget* widget : widgets << root) {
        // A property that a widget lacks gives an invalid QVariant and so an empty string; empty
        // entries are left in the list.
        for (const char* name : {"text", "placeholderText", "currentText"})
            texts << widget->property(name).toString();
        texts << widget->accessibleName() << widget->accessibleDescription()
              << widget->toolTip();
        for (const QAction* action : widget->actions())
            texts << action->text();
        // Column headers of item views count as shown text, such as the result table's id and 信息
        // columns.
        if (const auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
            for (int column = 0; column < view->model()->columnCount(); ++column)
                texts << view->model()->headerData(column, Qt::Horizontal).toString();
        }
    }
    return texts;
}

// The texts of the window with one row, its notice box, export dialog and history dialog,
// the text box's menu, the busy button and a line marked (no site answers in this process);
// Qt's own buttons and menu entries go to qtTexts.
QStringList WindowTexts(QStringList& qtTexts)
{
    Colvane window;
    window.setWindowTitle(Colvane::WindowTitle());
    // One result row, so the history dialog opened on row 0 below has something to show.
    window.HandleCatchResult(QStringLiteral(R"({"nu":"SF1","data":[{"context":"x"}]})"));
    QPushButton* start = window.findChild<QPushButton*>(QStringLiteral("pushButton"));
    QTextEdit* numbers = window.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    // createStandardContextMenu hands back a new menu that the caller owns; the unique_ptr deletes
    // it when WindowTexts returns.
    const std::unique_ptr<QMenu> menu(numbers->createStandardContextMenu());
    QStringList texts = VisibleTexts(&window) + VisibleTexts(menu.get());
    // The entries of this menu come from Qt itself, so they are checked against Qt's translation
    // rather than the program's.
    for (const QAction* action : menu->actions())
        qtTexts << action->text();

    // Handler for each modal shown during a WithModals call: keeps its texts, sends its button-box
    // texts to qtTexts, then has it dismissed with reject for a file dialog and close for any
    // other.
    const auto see = [&](QWidget* modal) {
        texts << VisibleTexts(modal);
        for (const QAbstractButton* button : modal->findChild<QDialogButtonBox*>()->buttons())
            qtTexts << button->text();
        Later(modal, qobject_cast<QFileDialog*>(modal) ? "reject" : "close");
    };
    ResultTableActions* actions = window.findChild<ResultTableActions*>();
    WithModals([start] { start->click(); }, see); // the text box is empty
    WithModals([actions] { actions->ExportCsv(); }, see);
    WithModals([actions] { actions->ShowHistory(0); }, see);
    // With a number in the box the click starts a lookup, and start's text is read while the batch
    // is busy, e.g. 查询中 0/1.
    numbers->setPlainText(QStringLiteral("SF100001"));
    start->click();
    texts << start->text();
    // Waits up to 20 seconds for the lookup to end; the text box's description of the marked line
    // is kept only if the wait succeeded.
    if (QTest::qWaitFor([start] { return start->isEnabled(); }, 20000))
        texts << numbers->accessibleDescription();
    // Menu separators have empty text; dropping them keeps the count of Qt texts checked later at
    // eleven.
    qtTexts.removeAll(QString());
    return texts;
}

} // namespace

class TestWindowLanguage : public QObject {
    Q_OBJECT

private slots:
    void texts();
};

void TestWindowLanguage::texts()
{
    // The language is chosen from the locale the parent put into this process's environment, and
    // it is installed before WindowTexts builds the window.
    InstallTranslations(*QCoreApplication::instance(),
                        ChooseWindowLanguage(QLocale::system().uiLanguages()));
    QStringList qtTexts;
    const QStringList texts = WindowTexts(qtTexts);
    // kLanguageVariable holds the language the parent expects, so this branch demands English
    // everywhere, Qt's own texts included.
    if (qgetenv(kLanguageVariable) == "en") {
        QVERIFY(texts.contains(QStringLiteral("Lunvo Batch Parcel Tracking 1.0")));
        for (const QString& text : texts + qtTexts)
            QVERIFY2(!HasChinese(text), qPrintable(text));
        return;
    }
    // Any other value demands Chinese: the title, the button in both states, the table and history
    // headers, the notice, the export name and the copy action.
    for (const char* text : {"Lunvo快递单号批量查询1.0", "查询", "查询中 0/1", "id", "信息",
                             "请先输入快递单号", "识别出 0 个单号", "快递查询结果.csv", "导出CSV", "时间", "复制"})
        QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
    const QString marked = QStringLiteral("第1行：站点无法连接：站点拒绝了连接");
    QVERIFY2(texts.contains(marked), qPrintable(marked));
    // Without Qt's Chinese file Qt's buttons stay English, so only the program's own texts can be
    // checked.
    if (QtTranslationFile(QStringLiteral("qtbase_zh_CN.qm")).isEmpty())
        QSKIP("no qtbase_zh_CN.qm (package qttranslations5-l10n): Qt's own texts stay English");
    QCOMPARE(qtTexts.size(), 11); // Yes, Save, Cancel, Close, the text box's seven entries
    for (const QString& text : qtTexts)
        QVERIFY2(HasChinese(text), qPrintable(text));
}

class TestLanguage : public QObject {
    Q_OBJECT

private slots:
    void windowLanguage_data();
    void windowLanguage();
    void qtTranslationBesideProgram();
};

// English is chosen only when it is the first choice: C and untranslated locales fall back to
// Chinese, LANGUAGE outranks LANG, a later entry in LANGUAGE is not used, and LC_ALL outranks
// LANG.
void TestLanguage::windowLanguage_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("language");
    QTest::newRow("Chinese") << QStringList{"LANG=zh_CN.UTF-8"} << "zh";
    QTest::newRow("C locale") << QStringList{"LANG=C.UTF-8"} << "zh";
    QTest::newRow("German, untranslated") << QStringList{"LANG=de_DE.UTF-8"} << "zh";
    QTest::newRow("English") << QStringList{"LANG=en_US.UTF-8"} << "en";
    QTest::newRow("LANGUAGE first") << QStringList{"LANG=zh_CN.UTF-8", "LANGUAGE=en"} << "en";
    QTest::newRow("English second") << QStringList{"LANG=C.UTF-8", "LANGUAGE=de:en"} << "zh";
    QTest::newRow("LC_ALL over LANG") << QStringList{"LANG=en_US.UTF-8", "LC_ALL=de_DE.UTF-8"}
                                      << "zh";
#ifdef Q_OS_WIN
    // On Windows the expected language follows the first display language of the machine that runs
    // the test.
    const bool english = QLocale::system().uiLanguages().value(0).startsWith(QLatin1String("en"));
    QTest::newRow("Windows display language") << QStringList() << (english ? "en" : "zh");
#endif
}

void TestLanguage::windowLanguage()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, language);
#ifdef Q_OS_WIN
    if (!environment.isEmpty())
        QSKIP("Windows programs take their language from the Windows display language, not "
              "from LANG, LANGUAGE or LC_*");
#endif

    // The four locale variables are removed first so the caller's own settings cannot leak into a
    // row; each NAME=VALUE entry is then split at its first '=', e.g. LANGUAGE=de:en gives
    // LANGUAGE and de:en.
    QProcessEnvironment settings = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        settings.remove(QLatin1String(name));
    for (const QString& setting : environment)
        settings.insert(setting.section('=', 0, 0), setting.section('=', 1));
    // The child reads this both to know that it is the window run and to learn which language to
    // demand.
    settings.insert(QLatin1String(kLanguageVariable), language);
    QProcess child;
    child.setProcessEnvironment(settings);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The program starts itself with no arguments; its merged output becomes the failure message
    // when it exits abnormally or with a non-zero code.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAll().constData());
}

void TestLanguage::qtTranslationBesideProgram()
{
    // A name Qt's own folder does not have: only the folder beside the program can.
    const QString name = QStringLiteral("qtbase_colvane_test.qm");
    // The name must not resolve before the file exists, or the later match would prove nothing.
    QCOMPARE(QtTranslationFile(name), QString());
    const QDir beside(QCoreApplication::applicationDirPath() + QStringLiteral("/translations"));
    QFile file(beside.filePath(name));
    QVERIFY(beside.mkpath(QStringLiteral(".")) && file.open(QIODevice::WriteOnly));
    const QString found = QtTranslationFile(name);
    // The file is removed before the comparison, so a failing comparison still leaves no file
    // behind.
    file.remove();
    QCOMPARE(found, file.fileName());
}

bool IsWindowLanguageRun() { return qEnvironmentVariableIsSet(kLanguageVariable); }

int RunWindowLanguageTests(int argc, char** argv)
{
    TestWindowLanguage test;
    return QTest::qExec(&test, argc, argv);
}

int RunLanguageTests(int argc, char** argv)
{
    TestLanguage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_language.moc"
