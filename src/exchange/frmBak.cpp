/*
 * The dialog that backs up the database and restores it from a chosen copy, with one tab for each.
 * Both buttons first check that nothing is being written, then go through copyFile(), which closes
 * the shared connection gConnection, copies, reopens the connection and refreshes the main window.
 * The list of copies carries each copy's path in its rows; a restore takes the path from the
 * current row. The list is filled when the form loads and again after every copy, successful or
 * not.
 */
#include "frmBak.h"

#include "data/Connection.h"
#include "core/RuntimeError.h"
#include "platform/Desktop.h"
#include "platform/DialogButtons.h"
#include "platform/Fonts.h"
#include "platform/ImageList.h"
#include "platform/Twips.h"
#include "shell/ChildWindow.h"
#include "shell/FixedDialog.h"
#include "shell/DatabaseBackup.h"
#include "shell/MainServices.h"
#include "shell/Rights.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;
using Twips::px;

namespace {
constexpr int RowPadding = 8; ///< px around a row's or a column's text in the list of copies

constexpr int FormWidth = 6270;
constexpr int FormHeight = 4800; // room for the list of copies
constexpr int TabPicture = 15; // iltPic: backup
const QString TakenFormat = u"yyyy-MM-dd HH:mm:ss"_s;

/// The hourglass while the scope lasts.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
    // does it on every way out of the scope, and copying is barred because a copy would restore
    // twice.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

/// One tab: its label and button, centred, or with list between them filling the page.
QWidget *tabPage(QTabWidget *tabs, const QString &caption, QLabel *&label, const QString &text,
                 QPushButton *&button, const QString &buttonText, QWidget *list = nullptr)
{
    // The page has no parent until addTab() gives it to the tab widget. The label and the button
    // are handed back through the reference parameters, so the form's members are unset until this
    // has run.
    auto *page = new QWidget;
    label = new QLabel(text, page);
    label->setAlignment(Qt::AlignCenter);
    button = new QPushButton(buttonText, page);
    button->setMinimumSize(px(Twips::ButtonWidth), px(Twips::ButtonHeight));
    button->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(button);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(page);
    if (list) {
        layout->setContentsMargins(px(120), px(120), px(120), px(120));
        layout->setSpacing(px(90));
        layout->addWidget(label);
        layout->addWidget(list, 1);
        layout->addLayout(row);
    } else {
        layout->setContentsMargins(px(240), px(240), px(240), px(240));
        layout->addStretch(2);
        layout->addWidget(label);
        layout->addSpacing(px(300));
        layout->addLayout(row);
        layout->addStretch(3);
    }
    tabs->addTab(page, caption);
    return page;
}

QString sizeText(qint64 bytes)
{
    // Kilobytes are rounded up, so a file of 1 byte shows as 1 KB and one of 1536 bytes as 2 KB.
    // From 1 MB on there is one decimal: 1572864 bytes show as 1.5 MB.
    if (bytes < 1024 * 1024)
        return QString::number((bytes + 1023) / 1024) + u" KB"_s;
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + u" MB"_s;
}

QString countText(int count)
{
    // A negative count stands for a copy whose rows could not be counted, which is different from
    // a copy with 0 rows.
    return count < 0 ? u"无法读取"_s : QString::number(count);
}

} // namespace

frmBak::frmBak(QWidget *parent) : FixedDialog(FormWidth, FormHeight, parent)
{
    setWindowTitle(u"备份与恢复"_s);
    setFont(Fonts::song(9));

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(u"SSTab1"_s);
    tabPage(SSTab1, u"备份"_s, Label1, u"请点击下面按钮，以备份数据库"_s, cmdBak, u"备份"_s);
    lvwBak = new QTreeWidget;
    lvwBak->setObjectName(u"lvwBak"_s);
    lvwBak->setRootIsDecorated(false);
    lvwBak->setUniformRowHeights(true);
    lvwBak->setAllColumnsShowFocus(true);
    lvwBak->setHeaderLabels({u"备份时间"_s, u"大小"_s, u"员工数"_s, u"部门数"_s});
    lvwBak->header()->setStretchLastSection(false);
    lvwBak->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call for all columns, which would otherwise set this one back to its
    // contents. The time column takes the width left over.
    lvwBak->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvwBak->header()->setSectionsMovable(false);
    // Columns no narrower than their captions with room on both sides.
    lvwBak->header()->setMinimumSectionSize(lvwBak->fontMetrics().horizontalAdvance(u"员工数"_s) + 2 * RowPadding);
    tabPage(SSTab1, u"恢复"_s, Label2, u"请点击下面按钮，以恢复数据库"_s, Command1, u"恢复"_s, lvwBak);
    Label2->setBuddy(lvwBak);
    // The names can be set only now, since both tabPage() calls create these widgets.
    Label1->setObjectName(u"Label1"_s);
    Label2->setObjectName(u"Label2"_s);
    cmdBak->setObjectName(u"cmdBak"_s);
    Command1->setObjectName(u"Command1"_s);
    skipOnError([this] {
        if (MainServices *main = mainWindow()) {
            SSTab1->setTabIcon(0, main->iltPic().icon(TabPicture));
            SSTab1->setTabIcon(1, main->iltPic().icon(TabPicture));
        }
    });

    auto *buttons = new DialogButtons(this);
    cmdCancel = buttons->add(u"关闭(&C)"_s, DialogButtons::RejectRole);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setAutoDefault(false);
    setCancelButton(cmdCancel);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(px(120), px(120), px(120), px(120));
    outer->setSpacing(px(120));
    outer->addWidget(SSTab1, 1);
    outer->addWidget(buttons);


    connect(cmdBak, &QPushButton::clicked, this, &frmBak::cmdBak_Click);
    connect(Command1, &QPushButton::clicked, this, &frmBak::Command1_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmBak::cmdCancel_Click);
}

void frmBak::Form_Load()
{
    keepAboveMainWindow(this);
    // The reason a restore is refused stands in the tab, where its instruction would be.
    Rights::apply(Command1, SuperUse::Restore);
    if (!mayRestore())
        Label2->setText(Rights::reason(SuperUse::Restore));
    subLoadBackups();
}

void frmBak::subLoadBackups()
{
    lvwBak->clear();
    for (const BackupCopy &copy : backupCopies()) {
        auto *item = new QTreeWidgetItem(lvwBak, {copy.taken.toString(TakenFormat), sizeText(copy.size),
                                                  countText(copy.employees), countText(copy.departments)});
        // The path and the time travel with the row, so Command1_Click needs no second look at the
        // list of copies, and sorting or reloading cannot mismatch them.
        item->setData(0, Qt::UserRole, copy.path);
        item->setData(0, Qt::UserRole + 1, copy.taken);
        for (int column = 1; column < 4; ++column)
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        // Rows as high as a line of their text and some room.
        item->setSizeHint(0, QSize(0, lvwBak->fontMetrics().height() + RowPadding));
    }
    if (lvwBak->topLevelItemCount() > 0) {
        // The first copy is preselected, so the restore button has a row to work on without a
        // click in the list.
        lvwBak->setCurrentItem(lvwBak->topLevelItem(0));
        return;
    }
    // An empty list says what it will hold.
    auto *none = new QTreeWidgetItem(lvwBak, {u"尚无备份"_s});
    // Without flags the row can be neither selected nor enabled. It also holds no path, and
    // Command1_Click turns away a row without one.
    none->setFlags(Qt::NoItemFlags);
    none->setFirstColumnSpanned(true);
    none->setSizeHint(0, QSize(0, lvwBak->fontMetrics().height() + RowPadding));
}

void frmBak::cmdBak_Click()
{
    // A write in progress is reported by an exception, whose text is shown to the user; the
    // connection has not been touched at that point.
    try {
        refuseWhileWriting(*gConnection, u"备份"_s);
    } catch (const RuntimeError &error) {
        MsgBox(error.description(), MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    copyFile(Copy::Backup);
}

void frmBak::Command1_Click()
{
    // The right is checked here again, so the restore does not depend on the button's state alone.
    if (!mayRestore())
        return;
    try {
        refuseWhileWriting(*gConnection, u"恢复"_s);
    } catch (const RuntimeError &error) {
        MsgBox(error.description(), MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    const QTreeWidgetItem *item = lvwBak->currentItem();
    // Covers both an empty selection and the placeholder row of an empty list.
    if (!item || item->data(0, Qt::UserRole).toString().isEmpty()) {
        MsgBox(u"没有可以恢复的备份。"_s, MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    const QString taken = item->data(0, Qt::UserRole + 1).toDateTime().toString(TakenFormat);
    if (MsgBox(u"确认要用%1的备份替换当前数据吗?当前数据将先另存为一个备份。"_s.arg(taken), MsgButtons::YesNo,
               MsgIcon::Information)
        != MsgResult::Yes)
        return;
    // The path is read from the same row whose time the user has just confirmed.
    copyFile(Copy::Restore, item->data(0, Qt::UserRole).toString());
}

void frmBak::cmdCancel_Click()
{
    unload(UnloadMode::Code);
}

void frmBak::copyFile(Copy copy, const QString &chosen)
{
    std::optional<RuntimeError> failure;
    std::optional<RuntimeError> reopenFailure;
    // Looked up before the copy, because afterwards the file's presence would no longer tell
    // whether an earlier backup existed. The failure message below depends on it.
    const bool hadBackup = QFileInfo::exists(backupFile());
    {
        // The inner scope ends before any message box opens, so the boxes appear with the normal
        // cursor.
        WaitCursor wait;
        // The file is copied while no connection holds it.
        skipOnError([] { gConnection->close(); });
        try {
            if (copy == Copy::Backup)
                backupDatabase();
            else
                restoreDatabase(chosen);
        } catch (const std::exception &error) {
            // Kept for later instead of being shown at once: the connection must be reopened
            // first, whatever happened to the copy.
            failure = errorOf(error);
        }
        // Whatever the copy did, the program goes on with its connection.
        try {
            // The connection can still be open here, for instance when the close above failed, so
            // it is closed before its settings are applied and it is opened again.
            if (gConnection->isOpen())
                gConnection->close();
            gConnection->setCursorLocation(CursorLocation::Client);
            gConnection->open(gConnString);
        } catch (const std::exception &error) {
            // Held apart from failure, since a copy can succeed and the reopening still fail; the
            // user is then told of both.
            reopenFailure = errorOf(error);
        }
        // The grid reads the file now in use; a restored file may hold other departments, so
        // the tree is built again too (which reloads the grid).
        if (MainServices *main = mainWindow()) {
            // The tree is rebuilt only after a restore that worked and with a connection to read
            // from. In the other cases the departments are the same as before, and reloading the
            // grid is enough.
            if (copy == Copy::Restore && !failure && !reopenFailure)
                main->AddTreeView();
            else
                main->ManageLoad(1);
        }
    }

    subLoadBackups();
    if (failure) {
        QString text = (copy == Copy::Backup ? u"备份失败!"_s : u"恢复失败!"_s) + u"\r\n"_s + failure->description();
        // Added only when there was an earlier backup to speak of; a failed first backup gets the
        // plain error.
        if (copy == Copy::Backup && hadBackup)
            text += u"\r\n原有的备份文件没有改变。"_s;
        if (copy == Copy::Restore)
            text += Connection::namesOneFile(gConnString) ? u"\r\n数据库文件没有改变。"_s
                                                                  : u"\r\n服务器上的数据没有改变。"_s;
        MsgBox(text, MsgButtons::Ok, MsgIcon::Exclamation);
    } else {
        MsgBox(copy == Copy::Backup ? u"备份成功!"_s : u"恢复成功!"_s, MsgButtons::Ok, MsgIcon::Information);
    }
    // Comes last, so the result of the copy itself is reported before the trouble with the
    // connection.
    if (reopenFailure)
        ReportError(*reopenFailure);
}
