/*
 * Runs the lookup window. As the user types, the highlighter counts the numbers. A click reads the
 * document's lines into a batch and hands its numbers to the worker thread. The worker's signals
 * then fill the result table and the per-line marks. For each number, the handlers expect
 * numberLookedUp and any notifyResult to arrive before that number's numberDone, since they pass
 * lastNoRowReason and lastResultMadeRow along. The busy flag covers a batch from the click until
 * batchFinished.
 */
#include "app/colvane.h"

#include "app/linemarks.h"
#include "app/numberhighlighter.h"
#include "app/resultreader.h"
#include "app/resulttableactions.h"
#include "app/themeicon.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QKeySequence>
#include <QLatin1Char>
#include <QMap>
#include <QMessageBox>
#include <QLabel>
#include <QShortcut>
#include <QSize>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

namespace {
void ShowNotice(const QString& text)
{
    // A box with no parent, titled with WindowTitle, with a single Yes button, blocking until it
    // is dismissed.
    QMessageBox::information(nullptr, Colvane::WindowTitle(), text, QMessageBox::Yes,
                             QMessageBox::NoButton);
}
} // namespace

// The images live in the static library; naming them here links them into every program
// that shows the window.
static void RegisterImages()
{
    Q_INIT_RESOURCE(colvane);
}

Colvane::Colvane(QWidget* parent) : QMainWindow(parent), catchThread(nullptr)
{
    RegisterImages();
    ui.setupUi(this);
    marks = new LineMarks(ui.textEdit);
    highlighter = new NumberHighlighter(ui.textEdit->document());
    ShowCount(0);

    SetButtonThemeIcon(ui.pushButton, QStringLiteral("start"),
                       QStringLiteral(":/Colvane/images/btn.png"));
    ui.pushButton->setIconSize(QSize(24, 24));

    QStandardItemModel* model = new QStandardItemModel();
    // The translated header text must keep exactly one comma, since splitting it at the comma
    // gives the table's two column labels.
    model->setHorizontalHeaderLabels(tr("id,信息").simplified().split(QLatin1Char(',')));

    ui.tableView->setShowGrid(true);
    ui.tableView->setGridStyle(Qt::DotLine);
    ui.tableView->setModel(model);
    ui.tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui.tableView->show();
    // The returned object is not kept here.
    new ResultTableActions(ui.tableView, this, WindowTitle());

    // Starts the lookup from the keyboard through the button, so both behave the same.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return),
                                     QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        QShortcut* start = new QShortcut(keys, ui.textEdit);
        // Fires only while the numbers box has focus, so Ctrl+Enter elsewhere stays with the
        // focused widget.
        start->setContext(Qt::WidgetShortcut);
        connect(start, &QShortcut::activated, ui.pushButton, &QPushButton::click);
    }

    connect(ui.textEdit, &QTextEdit::textChanged, this, &Colvane::OnTextEdited);
    // After the highlighter, connected first, has read the changed lines.
    connect(ui.textEdit->document(), &QTextDocument::contentsChange, this,
            [this] { ShowCount(highlighter->NumbersFound()); });

    // Esc belongs to the stop only while there is a batch to stop; otherwise to the widgets.
    stopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // OnPushBClick enables it when a batch starts, and ShowIdle disables it again.
    stopShortcut->setEnabled(false);
    connect(stopShortcut, &QShortcut::activated, ui.stopButton, &QPushButton::click);
    connect(ui.stopButton, &QPushButton::clicked, this, &Colvane::OnStopClick);

    // These connections go by signature strings, which is why HandleCatchResult and OnPushBClick
    // are declared as slots; the other handlers are connected by pointer.
    connect(ui.pushButton, SIGNAL(clicked()), this, SLOT(OnPushBClick()));
    catchThread.Launch();
    connect(&catchThread, SIGNAL(notifyResult(QString)), this, SLOT(HandleCatchResult(QString)));
    connect(&catchThread, &CCatchThread::batchStarted, this, &Colvane::OnBatchStarted);
    connect(&catchThread, &CCatchThread::numberLookedUp, this, &Colvane::OnNumberLookedUp);
    connect(&catchThread, &CCatchThread::numberDone, this, &Colvane::OnNumberDone);
    connect(&catchThread, &CCatchThread::batchFinished, this, &Colvane::OnBatchFinished);
}

QString Colvane::WindowTitle()
{
    return tr("Lunvo快递单号批量查询1.0");
}

Colvane::~Colvane()
{
    // The worker is told to quit before its thread's event loop is stopped, and wait blocks until
    // the thread has ended, before the members it was connected to are destroyed.
    catchThread.SetCommand(kCatchQuit);
    catchThread.quit();
    catchThread.wait();

    // The model has no parent; without this it would outlive the window.
    QAbstractItemModel* model = ui.tableView->model();
    ui.tableView->setModel(nullptr);
    delete model;
}

void Colvane::HandleCatchResult(QString str)
{
    QString number;
    ResultEvents events;
    // Kept for the numberDone that follows: a result text that yields no row leaves this false, so
    // that number still gets a no-row reason.
    lastResultMadeRow = ReadResultEvents(str, number, events);
    if (!lastResultMadeRow)
        return;

    QStandardItemModel* model = static_cast<QStandardItemModel*>(ui.tableView->model());
    const int row = model->rowCount();
    model->setItem(row, 0, new QStandardItem(number));
    // first() cannot fail here, because ReadResultEvents returns true only with at least one
    // event; the whole event list is stored under kResultEventsRole.
    QStandardItem* contextItem = new QStandardItem(events.first().context);
    contextItem->setEditable(false);
    contextItem->setData(QVariant::fromValue(events), kResultEventsRole);
    model->setItem(row, 1, contextItem);
}

void Colvane::OnPushBClick()
{
    // The worker takes one batch at a time; a text handed over meanwhile would be lost.
    if (busy)
        return;
    if (ui.textEdit->toPlainText().isEmpty()) {
        ShowNotice(tr("请先输入快递单号"));
        return;
    }
    PastedNumbers pasted = ReadPastedNumbers(DocumentLines());
    if (pasted.numbers.isEmpty()) {
        // Each line says why it gave none, a spreadsheet's lost digits above all.
        batch = std::move(pasted);
        // With no reasons, ShowMarks shows only the line notes, and busy stays false.
        noRowReasons.clear();
        ShowMarks();
        ShowNotice(tr("没有找到快递单号"));
        return;
    }
    // The limit counts distinct numbers, since ReadPastedNumbers lists a number repeated on
    // several lines only once.
    if (pasted.numbers.size() > kMaxNumbers) {
        ShowNotice(tr("一次最多查询20个单号"));
        return;
    }

    QAbstractItemModel* model = ui.tableView->model();
    // Old rows and marks are cleared only here, once a batch really starts; each early return
    // above leaves the previous results on screen.
    model->removeRows(0, model->rowCount());
    marks->Clear();
    busy = true;
    stopAsked = false;
    numbersDone = 0;
    numbersInBatch = pasted.numbers.size();
    textEditedDuringBatch = false;
    batch = std::move(pasted);
    // Every number starts with an empty reason, meaning no mark, until its numberDone or a stop
    // gives it one.
    noRowReasons = QVector<QString>(numbersInBatch);
    answered = QVector<bool>(numbersInBatch, false);
    ShowMarks();
    ShowBusy();
    ui.stopButton->setEnabled(true);
    stopShortcut->setEnabled(true);
    catchThread.StartCatch(batch.numbers.join(QLatin1Char('\n')));
}

void Colvane::OnStopClick()
{
    // A second stop while one is pending, or an Esc after the batch has ended, does nothing.
    if (!busy || stopAsked)
        return;
    stopAsked = true;
    ui.stopButton->setEnabled(false);
    catchThread.StopCatch();
}

void Colvane::OnBatchStarted(int numbers)
{
    // From here, the button's progress counts against the worker's own total.
    numbersInBatch = numbers;
    ShowBusy();
}

void Colvane::OnNumberLookedUp(int, CCatchThread::LookupOutcome outcome, TransferFailure failure,
                               QString transferError)
{
    // Only remembered here: OnNumberDone decides whether the number got a row, and only then
    // records this reason.
    lastNoRowReason = NoRowReason(outcome, failure, transferError);
}

void Colvane::OnNumberDone(int index, bool resultEmitted)
{
    ++numbersDone;
    ShowBusy();
    if (index < answered.size())
        answered[index] = true;
    // For example, if number 2's reply was sent as text but ReadResultEvents found no events in
    // it, resultEmitted is true yet lastResultMadeRow is false, so number 2 gets lastNoRowReason.
    // Indexes past the vectors are ignored.
    if ((resultEmitted && lastResultMadeRow) || index >= noRowReasons.size())
        return;
    noRowReasons[index] = lastNoRowReason;
    // After an edit during the batch, batch.onLine may no longer match the text's lines, so the
    // marks stay cleared.
    if (!textEditedDuringBatch)
        ShowMarks();
}

void Colvane::OnBatchFinished()
{
    if (stopAsked) {
        // Only numbers whose lookup never ended get the stopped reason; finished numbers keep
        // theirs.
        for (int number = 0; number < answered.size(); ++number) {
            if (!answered.at(number))
                noRowReasons[number] = tr("已停止，未查询");
        }
        if (!textEditedDuringBatch)
            ShowMarks();
    }
    busy = false;
    stopAsked = false;
    ShowIdle();
}

void Colvane::OnTextEdited()
{
    // Marks point at lines; once the text changes they may point at the wrong ones.
    marks->Clear();
    // The flag stays set until the next batch's click resets it.
    if (busy)
        textEditedDuringBatch = true;
}

QStringList Colvane::DocumentLines() const
{
    // By the document's lines, which the marks and the highlight go by: the plain text would
    // break a line at a soft line break too.
    QStringList lines;
    for (QTextBlock block = ui.textEdit->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

void Colvane::ShowCount(int numbers)
{
    // Uses tr's %n plural form; past kMaxNumbers the label also names the limit, so the user sees
    // why a click would be refused.
    QString count = tr("识别出 %n 个单号", nullptr, numbers);
    if (numbers > kMaxNumbers)
        count += tr("，一次最多查询 %1 个").arg(kMaxNumbers);
    ui.countLabel->setText(count);
}

void Colvane::ShowBusy()
{
    ui.pushButton->setEnabled(false);
    ui.pushButton->setText(tr("查询中 %1/%2").arg(numbersDone).arg(numbersInBatch));
}

void Colvane::ShowIdle()
{
    ui.pushButton->setText(tr("查询"));
    ui.pushButton->setEnabled(true);
    ui.stopButton->setEnabled(false);
    stopShortcut->setEnabled(false);
}

void Colvane::ShowMarks()
{
    QMap<int, QString> notes;
    for (int line = 0; line < batch.onLine.size(); ++line) {
        const QVector<int>& numbers = batch.onLine.at(line);
        QStringList why;
        if (batch.notes.at(line) != LineNote::None)
            why << LineNoteText(batch.notes.at(line));
        for (const int number : numbers) {
            // value() gives an empty string for any index past the vector, as after a batch with
            // no numbers cleared it.
            const QString& reason = noRowReasons.value(number);
            if (reason.isEmpty())
                continue;
            // Beside other numbers or a note, a reason must say which number it is about.
            const bool alone = numbers.size() == 1 && why.isEmpty();
            // For example, a line holding numbers A and B where only B failed shows "B：reason",
            // while a lone number with no note shows just its reason.
            why << (alone ? reason : tr("%1：%2").arg(batch.numbers.at(number), reason));
        }
        if (!why.isEmpty())
            notes.insert(line, why.join(QLatin1Char('\n')));
    }
    marks->Show(notes);
}

QString Colvane::LineNoteText(LineNote note)
{
    // Any note other than ScientificNotation gets the no-number text; ShowMarks never passes None.
    return note == LineNote::ScientificNotation
        ? tr("表格软件把单号显示成了科学计数法，数字已丢失：请把该列设为文本后重新复制")
        : tr("此行没有单号");
}

QString Colvane::NoRowReason(CCatchThread::LookupOutcome outcome, TransferFailure failure,
                             const QString& transferError)
{
    switch (outcome) {
    case CCatchThread::LookupOutcome::SiteUnreachable:
        switch (failure) {
        case TransferFailure::HostNotFound:
            return tr("站点无法连接：找不到站点的主机名");
        case TransferFailure::ConnectionRefused:
            return tr("站点无法连接：站点拒绝了连接");
        case TransferFailure::TimedOut:
            return tr("站点无法连接：站点迟迟没有回复，已超时");
        case TransferFailure::ConnectionLost:
            return tr("站点无法连接：连接被重置，或站点未回复完就关闭了连接");
        case TransferFailure::SecureChannel:
            return tr("站点无法连接：加密连接（TLS）握手失败或站点证书无效");
        case TransferFailure::None:
        case TransferFailure::Other:
            break;
        }
        // For failures with no text of their own, the worker's error text follows the prefix.
        return tr("站点无法连接：") + transferError;
    case CCatchThread::LookupOutcome::NumberUnknown:
        return tr("站点不认识此单号");
    case CCatchThread::LookupOutcome::NoEvents:
        return tr("暂无物流信息");
    case CCatchThread::LookupOutcome::ReplyUnreadable:
    case CCatchThread::LookupOutcome::Found: // with events the worker read, but no row here
        break;
    }
    // Found ends up here when the notifyResult text for that number gave no row.
    return tr("站点回复无法读取");
}
