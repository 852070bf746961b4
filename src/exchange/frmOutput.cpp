/*
 * Writes the ticked employee columns to a new workbook, one record at a time, while the window
 * stays responsive. Form_Load fills the list from the fields of the view; cmdOut_Click asks for a
 * file name, runs exportTo and tidies up through endStep. The steps share blnRunning: exportTo
 * sets it, the cancel button or the close box clears it while events are processed, and the export
 * loop notices after the current record and asks whether to stop. A close asked for in the
 * meantime waits in m_closeAsked until cmdOut_Click can carry it out.
 */
#include "frmOutput.h"

#include "ExportQuery.h"

#include "data/Connection.h"
#include "data/RowReader.h"
#include "core/RuntimeError.h"
#include "platform/CommonDialog.h"
#include "platform/Desktop.h"
#include "platform/DialogButtons.h"
#include "platform/Fonts.h"
#include "platform/ImageList.h"
#include "platform/Twips.h"
#include "formats/Workbook.h"
#include "text/Age.h"
#include "shell/ChildWindow.h"
#include "shell/FixedDialog.h"
#include "shell/MainServices.h"
#include "shell/OverlongTexts.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using Twips::px;

namespace {

constexpr int FormWidth = 6270;
constexpr int FormHeight = 3945;
constexpr int TabPicture = 12; // iltPic: export

// The status text is shown at most this often; the event loop gets its turn after every record.
constexpr qint64 ProgressEveryMs = 40;

} // namespace

frmOutput::frmOutput(QWidget *parent) : FixedDialog(FormWidth, FormHeight, parent)
{
    setWindowTitle(u"输出"_s);
    setFont(Fonts::song(9));

    stbOut = new QTabWidget(this);
    stbOut->setObjectName(u"stbOut"_s);
    auto *page = new QWidget;
    stbOut->addTab(page, u"Excel 输出"_s);
    // The picture is optional: without a main window the tab shows its text alone.
    skipOnError([this] {
        if (MainServices *main = mainWindow())
            stbOut->setTabIcon(0, main->iltPic().icon(TabPicture));
    });

    litName = new QListWidget(page);
    litName->setObjectName(u"litName"_s);
    litName->setAccessibleName(u"输出的字段"_s);
    for (int i = 0; i < 2; ++i) {
        cmdselect[i] = new QPushButton(i == 0 ? u"全部选中"_s : u"都不选"_s, page);
        cmdselect[i]->setObjectName(u"cmdselect%1"_s.arg(i));
        cmdselect[i]->setAutoDefault(true);
    }
    lblInfo = new QLabel(
        u"    将员工资料输出到Excel文件中,默认输出为[员工编号,姓名,隶属部门],可选择输出其它的内容,如果系统未安装Excel,此功能将不可用! "_s,
        page);
    lblInfo->setObjectName(u"lblInfo"_s);
    lblInfo->setWordWrap(true);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    optRange[0] = new QRadioButton(u"当前列表"_s, page);
    optRange[0]->setObjectName(u"optRange0"_s);
    optRange[1] = new QRadioButton(u"全部员工"_s, page);
    optRange[1]->setObjectName(u"optRange1"_s);
    optRange[1]->setChecked(true);
    lblCount = new QLabel(page);
    lblCount->setObjectName(u"lblCount"_s);
    proBar = new QProgressBar(page);
    proBar->setObjectName(u"proBar"_s);
    proBar->setTextVisible(false);
    proBar->hide();
    // The bar keeps its place while hidden, so the status text does not jump.
    QSizePolicy keep = proBar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    proBar->setSizePolicy(keep);

    auto *buttons = new DialogButtons(this);
    cmdOut = buttons->add(u"输出(&O)"_s, DialogButtons::AcceptRole);
    cmdOut->setObjectName(u"cmdOut"_s);
    cmdCancel = buttons->add(u"取消(&C)"_s, DialogButtons::RejectRole);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    // Enter on a focused button presses that button, else 输出.
    cmdCancel->setAutoDefault(true);
    setDefaultButton(cmdOut);
    setCancelButton(cmdCancel);

    // The tab: the list with its two buttons on the left, the note and the progress on the right.
    auto *left = new QVBoxLayout;
    left->setSpacing(px(90));
    left->addWidget(litName, 1);
    auto *selectRow = new QHBoxLayout;
    selectRow->setSpacing(px(90));
    for (QPushButton *b : cmdselect) {
        b->setMinimumHeight(px(Twips::ButtonHeight));
        selectRow->addWidget(b);
    }
    left->addLayout(selectRow);
    auto *right = new QVBoxLayout;
    right->setSpacing(px(90));
    right->addWidget(lblInfo);
    auto *range = new QHBoxLayout;
    range->setSpacing(px(150));
    for (QRadioButton *option : optRange)
        range->addWidget(option);
    range->addStretch(1);
    right->addLayout(range);
    right->addStretch(1);
    right->addWidget(lblCount);
    right->addWidget(proBar);
    auto *tab = new QHBoxLayout(page);
    tab->setContentsMargins(px(120), px(120), px(120), px(120));
    tab->setSpacing(px(150));
    // Stretch factors 5 and 6: the list gets about 5/11 of the spare width, the note and progress
    // 6/11.
    tab->addLayout(left, 5);
    tab->addLayout(right, 6);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(px(120), px(120), px(120), px(120));
    outer->setSpacing(px(120));
    outer->addWidget(stbOut, 1);
    outer->addWidget(buttons);


    // The index is captured by value, since the loop variable is gone by the time a button is
    // clicked.
    for (int i = 0; i < 2; ++i)
        connect(cmdselect[i], &QPushButton::clicked, this, [this, i] { cmdselect_Click(i); });
    connect(cmdOut, &QPushButton::clicked, this, &frmOutput::cmdOut_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOutput::cmdCancel_Click);
}

void frmOutput::Form_Load()
{
    blnRunning = false;
    // Undone in Form_Unload; the two calls must stay paired, or the main window would remain
    // disabled after this one closes.
    enableMainWindow(false, this);
    skipOnError([] {
        if (gRecordset2->isOpen())
            gRecordset2->close();
        gRecordset2->open(u"select * from v员工详细资料"_s, *gConnection, CursorType::Dynamic, LockType::Pessimistic);
    });
    skipOnError([this] {
        // Fields before FixedColumns are not offered for ticking. The items take the order of the
        // view's fields, and exportQuery later collects the ticked ones in that same order.
        for (int i = ExportQuery::FixedColumns; i < gRecordset2->fieldCount(); ++i) {
            auto *item = new QListWidgetItem(gRecordset2->fieldName(i), litName);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // Qt draws a check box only for an item that has a check state, so the unticked state
            // has to be set as well.
            item->setCheckState(Qt::Unchecked);
        }
    });
    // The list as shown is offered once the main window has one.
    skipOnError([this] {
        MainServices *main = mainWindow();
        optRange[0]->setEnabled(main && main->shownList());
    });
    keepAboveMainWindow(this);
}

void frmOutput::Form_QueryUnload(bool &cancel, UnloadMode)
{
    // While rows are written, closing asks the abort question first (the export loop asks it);
    // the window closes once the export has ended.
    if (blnRunning) {
        cancel = true;
        // Only a request: the export loop sees the cleared flag after the current record, and
        // m_closeAsked tells cmdOut_Click to close the window afterwards.
        blnRunning = false;
        m_closeAsked = true;
    }
}

void frmOutput::Form_Unload(bool &)
{
    enableMainWindow(true, this);
}


void frmOutput::cmdselect_Click(int index)
{
    // Hidden while the states change, so that a long list is not repainted item by item.
    litName->hide();
    const Qt::CheckState state = index == 0 ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < litName->count(); ++i)
        litName->item(i)->setCheckState(state);
    if (litName->count() > 0)
        litName->setCurrentRow(0);
    litName->show();
}

QString frmOutput::columnList() const
{
    return exportQuery().columnList();
}

ExportQuery frmOutput::exportQuery() const
{
    QStringList chosen;
    for (int i = 0; i < litName->count(); ++i) {
        const QListWidgetItem *item = litName->item(i);
        if (item->checkState() == Qt::Checked)
            chosen << item->text();
    }
    return ExportQuery(chosen);
}

void frmOutput::cmdOut_Click()
{
    // The recordset that Form_Load opened has served its purpose once the list is filled; the
    // export reads through its own RowReader on the same connection.
    skipOnError([] {
        if (gRecordset2->isOpen())
            gRecordset2->close();
    });
    // The export loop processes events, so a second click would otherwise start another export
    // inside the running one. endStep enables the button again.
    cmdOut->setEnabled(false);
    try {
        MainServices *main = mainWindow();
        if (!main)
            throw RuntimeError(ErrObjectClosed, u"主窗口没有打开。"_s);
        CommonDialog &dialog = main->cdgMain();
        dialog.DialogTitle = u"另存为Excel文档"_s;
        dialog.Filter = u"Excel文件(*.xlsx)|*.xlsx|"_s;
        dialog.FilterIndex = 1;
        dialog.FileName.clear();
        // A cancelled dialog or a blank name skips the export and goes straight on to the tidying
        // up below.
        if (dialog.showSave() && !dialog.FileName.trimmed().isEmpty()) {
            QString fileName = dialog.FileName;
            // "staff" becomes "staff.xlsx", while "staff.XLSX" is left alone because case is
            // ignored.
            if (!fileName.endsWith(u".xlsx"_s, Qt::CaseInsensitive))
                fileName += u".xlsx"_s;
            exportTo(fileName);
        }
    } catch (const std::exception &failure) {
        MsgBox(errorOf(failure).description(), MsgButtons::Ok, MsgIcon::None);
    }
    // Placed after the catch, so a finished, aborted or failed export and a cancelled file dialog
    // all bring the controls back.
    endStep();
    // Must follow endStep: while blnRunning is still true, Form_QueryUnload would refuse this
    // unload and note another close request.
    if (m_closeAsked) {
        m_closeAsked = false;
        unload(UnloadMode::ControlMenu);
    }
}

void frmOutput::exportTo(const QString &fileName)
{
    // Built once before any events are processed, so ticks changed during the export do not alter
    // the columns being written.
    ExportQuery query = exportQuery();
    lblCount->setText(u" 创建Excel对象..."_s);
    blnRunning = true;
    // Rows go to disk as they are written: the export keeps little in memory.
    Workbook book(Workbook::Rows::InOrder);

    // The whole company by department and number, or the main window's list with its filter
    // and in its order.
    if (optRange[0]->isChecked()) {
        MainServices *main = mainWindow();
        const std::optional<ShownList> shown = main ? main->shownList() : std::nullopt;
        if (!shown)
            throw RuntimeError(ErrObjectClosed, u"主窗口没有列表。"_s);
        query.restrictTo(shown->where, shown->params, shown->orderBy);
    }
    // The rows are read one at a time as they are written, never held all at once.
    RowReader rows(*gConnection, query.rows(), query.params());
    // The first record is fetched before anything is written, so an empty result ends here with a
    // message and no file is saved. The loop below therefore starts with a record in hand and
    // calls next at its end.
    if (!rows.next()) {
        MsgBox(u"未找到记录,保存失败!"_s, MsgButtons::Ok, MsgIcon::Critical);
        book.quit();
        return;
    }

    proBar->setValue(0);
    proBar->show();
    lblCount->setText(u" 将字段名添加到Excel表格中..."_s);
    Worksheet &sheet = book.worksheet(1);
    // 年龄 as 出生日期 gives it today; a birth date read only for it is not written.
    const int ageField = query.ageField();
    const int birthField = query.birthField();
    const QDate today = QDate::currentDate();
    const int fields = query.writtenFields();
    QStringList names;
    // Fields count from 0 and sheet columns from 1: field 0 goes to column 1. The names fill row
    // 1, which is why the records start at row 2.
    for (int c = 0; c < fields; ++c) {
        sheet.setText(1, c + 1, rows.fieldName(c));
        names << rows.fieldName(c);
    }

    // The reader above delivers records one by one and cannot tell their number in advance, so a
    // second statement with the same parameters counts them. The total serves only the progress
    // display; it does not limit the loop.
    RowReader count(*gConnection, query.count(), query.params());
    const int total = count.next() ? count.value(0).toInt() : 0;
    proBar->setMaximum(total);

    int row = 2;
    int written = 0;
    OverlongTexts texts(names);
    const int numberField = texts.numberField();
    // An invalid timer makes the first pass show 0 of the total at once, even if an earlier export
    // left the timer running.
    m_shown.invalidate();
    bool more = true;
    while (more) {
        if (!m_shown.isValid() || m_shown.elapsed() >= ProgressEveryMs)
            showProgress(written, total);
        // Without a number field among the written columns, texts.write gets an empty QVariant as
        // the number.
        const QVariant number = numberField >= 0 ? rows.value(numberField) : QVariant();
        for (int c = 0; c < fields; ++c) {
            // The value from the view stands unless Age::on yields an age for the birth date; then
            // that age replaces it.
            QVariant value = rows.value(c);
            if (c == ageField)
                if (const std::optional<int> age = Age::on(rows.value(birthField), today))
                    value = *age;
            // A false result ends the whole export: the workbook is quit before saveAs is reached.
            if (!texts.write(sheet, row, c, value, number)) {
                book.quit();
                return;
            }
        }
        // Clicks on the cancel button and the close box are delivered here, so blnRunning has to
        // be tested after this call. Without it neither would be noticed until the end.
        QApplication::processEvents();
        if (!blnRunning) {
            showProgress(written, total);
            if (MsgBox(u"确认要中止Excel输出吗?"_s, MsgButtons::OkCancel, MsgIcon::None) == MsgResult::Ok) {
                // m_closeAsked is left as it is: if the close box led here the window closes next,
                // after the cancel button it stays open.
                book.quit();
                return;
            }
            // The user chose to go on: the flag is set again so that a later request is noticed,
            // and a pending close is dropped so that the window does not vanish when the export
            // ends.
            blnRunning = true;
            m_closeAsked = false;
        }
        more = rows.next();
        ++row;
        ++written;
    }
    lblCount->setText(u" 保存文件..."_s);
    // Reached only when the records have run out; the aborted and refused paths return earlier and
    // never save under the chosen name.
    book.saveAs(fileName);
    texts.reportCuts();
}

void frmOutput::showProgress(int written, int total)
{
    lblCount->setText(u"写入记录中: "_s + QString::number(written) + u'/' + QString::number(total));
    proBar->setValue(written);
    // Restarts the clock the loop checks: after a display at 0 ms, a record that comes up at 30 ms
    // shows nothing new, one at 45 ms does.
    m_shown.start();
}

void frmOutput::endStep()
{
    blnRunning = false;
    cmdOut->setEnabled(true);
    lblCount->clear();
    proBar->hide();
}

void frmOutput::cmdCancel_Click()
{
    // During an export the first press only clears the flag and the loop asks the question; the
    // window is unloaded here only when nothing is running.
    if (blnRunning) {
        blnRunning = false;
        return;
    }
    unload(UnloadMode::Code);
}
