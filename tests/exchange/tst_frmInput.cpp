#include "shell/AgeUpdate.h"
#include "support/AppFixture.h"
#include "support/FixedDialogCheck.h"
#include "support/TestMain.h"
#include "support/WorkbookWriter.h"

#include "Generator.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "exchange/frmInput.h"
#include "exchange/frmOutput.h"
#include "main/StatusPanels.h"
#include "main/frmInfo.h"
#include "notices/frmView.h"
#include "platform/Twips.h"
#include "formats/WorkbookReader.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QComboBox>
#include <QHeaderView>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QCheckBox>
#include <QtTest>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

using Rows = WorkbookRows;

/// Every cell of a workbook's first sheet, row by row, as the reader gives it (empty trailing
/// cells left out).
Rows readWorkbook(const QString &path)
{
    Rows out;
    const SheetData sheet = WorkbookReader::readFirstSheet(path);
    for (const SheetRow &row : sheet.rows) {
        QVariantList values;
        for (int c = 1; c <= row.lastColumn(); ++c)
            values << row.value(c);
        out << values;
    }
    return out;
}

/// Every stored value of 员工详细资料 with its storage class, ordered by number: what
/// "byte-identical" compares.
QStringList storedRows(Connection &connection)
{
    QStringList columns;
    for (const QString &column : Schema::employeeColumns())
        columns << u"typeof(\"%1\") || ':' || quote(\"%1\")"_s.arg(column);
    Recordset rs;
    rs.open(u"select "_s + columns.join(u" || '|' || "_s) + u" from 员工详细资料 order by 员工编号"_s, connection,
            CursorType::Static, LockType::ReadOnly);
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
        out << rs.field(0).text();
    return out;
}

struct ImportFixture : AppFixture {
    ImportFixture()
    {
        own.open(dir.connectionString());
        connect();
        gUserName = u"admin"_s;
        gIsSuper = true;
    }
    void seedDepartments()
    {
        const QList<std::pair<int, QString>> depts = {{1, u"销售部"_s}, {2, u"研发部"_s}, {3, u"财务部"_s}};
        for (const auto &[id, name] : depts)
            own.execute(u"insert into 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) values (?, ?, '', '', 1)"_s, {id, name});
    }
    int count(const QString &sql, const QVariantList &params = {})
    {
        Recordset rs;
        rs.open(sql, own, CursorType::Static, LockType::ReadOnly, params);
        return rs.field(0).value().toInt();
    }
    QString file(const QString &name) const { return QDir(dir.path()).filePath(name); }

    /// The main window, as the login opens it, once the notice viewer of its first activation
    /// has been closed.
    frmInfo *openMain()
    {
        closer.setInterval(1);
        QObject::connect(&closer, &QTimer::timeout, [] {
            for (Form *form : Form::forms())
                if (auto *view = qobject_cast<frmView *>(form); view && view->isVisible())
                    view->unload();
        });
        closer.start();
        auto *main = new frmInfo;
        main->showForm();
        (void)QTest::qWaitFor([main] { return main->tag.size() > 0 && QApplication::activeModalWidget() == nullptr; });
        return main;
    }

    frmInput *open()
    {
        auto *w = new frmInput;
        w->showForm();
        return w;
    }
    /// "row outcome reason" for each previewed row.
    static QStringList outcomes(const frmInput *w)
    {
        QStringList out;
        if (!w->import())
            return out;
        for (const ImportRow &row : w->import()->rows())
            out << u"%1 %2 %3"_s.arg(row.sheetRow).arg(ImportPreview::outcomeText(row.outcome), row.reason).trimmed();
        return out;
    }

    Connection own;
    QTimer closer;
};

const QVariant Empty;
const QStringList Required = {u"员工编号"_s, u"隶属部门"_s, u"姓名"_s};

QVariantList names(const QStringList &list)
{
    QVariantList out;
    for (const QString &name : list)
        out << name;
    return out;
}

} // namespace

class tst_frmInput : public QObject {
    Q_OBJECT

private slots:
    void window();
    void menuEntry_data();
    void menuEntry();
    void refusedRow_data();
    void refusedRow();
    void mixedFileThenTheFixedRefusals();
    void longUnknownNamesShortened_data();
    void longUnknownNamesShortened();
    void updateWritesOnlyThePresentColumns();
    void refusedWorkbook_data();
    void refusedWorkbook();
    void failureWhileWritingChangesNothing();
    void stopWhileWriting();
    void cancelWhileReading();
    void mappingStepRememberedForTheNextFile();
    void roundTripOfAnExport();
    void sizeRememberedForTheNextOpening();
    void importPastSixteenBits();
    void doubtfulValuesNotedAndListsOffered();
};

void tst_frmInput::sizeRememberedForTheNextOpening()
{
    ImportFixture fx;
    frmInput *w = fx.open();
    QVERIFY(QTest::qWaitForWindowActive(w));
    const QSize grown = w->size() + QSize(120, 80);
    w->resize(grown);
    QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
    QVERIFY(w->isUnloaded());
    w = fx.open();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QCOMPARE(w->size(), grown);
    // Never below the least size, whatever the settings hold.
    const QSize least = w->minimumSize();
    w->resize(10, 10);
    QCOMPARE(w->size(), least);
}

void tst_frmInput::window()
{
    ImportFixture fx;
    frmInput *w = fx.open();
    QCOMPARE(w->windowTitle(), u"导入"_s);
    // A dialog that may grow and be maximised, never minimised, first opened large enough for
    // the mapping and 15 rows of the preview.
    QVERIFY(QTest::qWaitForWindowActive(w)); // framed and sized once, as the fixed dialogs are
    QCOMPARE(growingDialogFault(w, 6270, 3945), QString());
    // Every mapping row asks for more than this screen's height: the window takes all of it.
    QCOMPARE(w->frameGeometry().size(), QSize(Twips::toPx(11400), w->screen()->availableGeometry().height()));
    QVERIFY(w->grdPreview->viewport()->height() >= 15 * w->grdPreview->verticalHeader()->defaultSectionSize());
    // Grown, the preview grid takes the room.
    const int gridHeight = w->grdPreview->height();
    w->resize(w->width(), w->height() + 300);
    QCOMPARE(w->grdPreview->height(), gridHeight + 300);
    QTest::qWait(50);
    QCOMPARE(w->grdPreview->height(), gridHeight + 300);
    QCOMPARE(w->stbIn->count(), 3);
    QCOMPARE(w->stbIn->tabText(0), u"Excel 导入"_s);
    QCOMPARE(w->stbIn->tabText(1), u"列对应"_s);
    QCOMPARE(w->stbIn->tabText(2), u"导入记录"_s);
    QCOMPARE(w->lblFilter->text(), u"显示:"_s);
    QStringList filters;
    for (int i = 0; i < w->cboFilter->count(); ++i)
        filters << w->cboFilter->itemText(i);
    QCOMPARE(filters, (QStringList{u"全部"_s, u"拒绝"_s, u"新增"_s, u"更新"_s, u"未改变"_s, u"存疑"_s}));
    QCOMPARE(w->cmdIn->text(), u"导入(&I)"_s);
    QCOMPARE(w->cmdCancel->text(), u"取消(&C)"_s);
    QCOMPARE(w->cmdBrowse->text(), u"浏览(&B)..."_s);
    QVERIFY(w->cmdIn->isDefault());
    QVERIFY(!w->cmdIn->isEnabled());
    QVERIFY(!w->proBar->isVisible());
    QVERIFY(w->lblCount->text().isEmpty());
    // Everything inside the window, nothing cut off.
    for (QWidget *child : {static_cast<QWidget *>(w->stbIn), static_cast<QWidget *>(w->cmdIn),
                           static_cast<QWidget *>(w->cmdCancel)})
        QVERIFY2(w->rect().contains(child->geometry()), qPrintable(child->objectName()));
    QVERIFY(w->cmdCancel->geometry().left() > w->cmdIn->geometry().right());

    // The dialog: its title and filter; cancelled, nothing is loaded.
    w->cmdBrowse->click();
    QCOMPARE(fx.desktop.fileRequests.size(), 1);
    QCOMPARE(fx.desktop.fileRequests[0].kind, FileDialogRequest::Open);
    QCOMPARE(fx.desktop.fileRequests[0].filter, u"Excel文件(*.xlsx;*.xls)|*.xlsx;*.xls|"_s);
    QCOMPARE(fx.desktop.fileRequests[0].title, u"打开Excel文档"_s);
    QVERIFY(!w->import());
    QVERIFY(fx.desktop.messages.isEmpty());

    // Esc and 取消 close it.
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(!w->isLoaded());
}

void tst_frmInput::menuEntry_data()
{
    QTest::addColumn<bool>("super");
    QTest::newRow("super user") << true;
    QTest::newRow("ordinary user") << false;
}

void tst_frmInput::menuEntry()
{
    QFETCH(bool, super);
    ImportFixture fx;
    fx.seedDepartments();
    fx.own.execute(u"insert into 员工详细资料 (员工编号, 姓名, 隶属部门, 离职类别, 状态, 照片路径) values ('E001', '王一', 1, '', '', '')"_s);
    gIsSuper = super;
    frmInfo *main = fx.openMain();

    // After 导出资料..., under 系统数据管理; no toolbar button.
    const QList<QAction *> items = main->mnuManage->actions();
    QCOMPARE(items.indexOf(main->mnuIn), items.indexOf(main->mnuOut[1]) + 1);
    QCOMPARE(main->mnuIn->text(), u"导入资料..."_s);
    QCOMPARE(main->tbrMenu->actions().size(), 7);

    const QString path = fx.file(u"员工.xlsx"_s);
    writeWorkbook(path, {names(Required), {u"E002"_s, u"研发部"_s, u"李二"_s}});
    fx.desktop.fileAnswers << path;
    main->mnuIn->trigger();
    frmInput *w = nullptr;
    for (Form *form : Form::forms())
        if (auto *input = qobject_cast<frmInput *>(form))
            w = input;
    if (!super) {
        // Disabled with its reason; even called, it opens nothing.
        QVERIFY(!main->mnuIn->isEnabled());
        QCOMPARE(main->mnuIn->toolTip(), u"只有超级用户可以导入资料"_s);
        QVERIFY(!w);
        QVERIFY(fx.desktop.messages.isEmpty());
        QVERIFY(fx.desktop.fileRequests.isEmpty());
        QVERIFY(main->isEnabled());
        return;
    }
    // The window opens with the file dialog at once, and the main window is disabled meanwhile.
    QVERIFY(w);
    QVERIFY(!main->isEnabled());
    QCOMPARE(fx.desktop.fileRequests.size(), 1);
    QCOMPARE(ImportFixture::outcomes(w), QStringList{u"2 新增"_s});
    w->cmdIn->click();
    QCOMPARE(fx.desktop.lastMessage().text, u"导入完成：新增1人，更新0人，未导入0行。"_s);
    QCOMPARE(fx.desktop.lastMessage().icon, MsgIcon::Information);
    // The tree, the totals and the grid are rebuilt.
    QCOMPARE(gTotals[1], qint64(2));
    QCOMPARE(main->mrsList->recordCount(), 2);
    QVERIFY(!QFileInfo::exists(fx.file(u"员工-未导入.xlsx"_s)));
    w->cmdCancel->click();
    QVERIFY(main->isEnabled());
}

void tst_frmInput::refusedRow_data()
{
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QVariantList>("row");
    QTest::addColumn<QString>("reason");

    const QStringList withAge = Required + QStringList{u"年龄"_s};
    const QStringList withBirth = Required + QStringList{u"出生日期"_s};
    QTest::newRow("number missing") << Required << QVariantList{u"  "_s, u"销售部"_s, u"张三"_s} << u"员工编号为空"_s;
    QTest::newRow("name missing") << Required << QVariantList{u"E100"_s, u"销售部"_s, Empty} << u"姓名为空"_s;
    QTest::newRow("number and name missing") << Required << QVariantList{Empty, u"销售部"_s, u" "_s}
                                             << u"员工编号为空；姓名为空"_s;
    QTest::newRow("department missing") << Required << QVariantList{u"E100"_s, Empty, u"张三"_s} << u"隶属部门为空"_s;
    QTest::newRow("unknown department") << Required << QVariantList{u"E100"_s, u"后勤部"_s, u"张三"_s}
                                        << u"隶属部门“后勤部”不存在"_s;
    QTest::newRow("date the form refuses") << withBirth << QVariantList{u"E100"_s, u"销售部"_s, u"张三"_s, u"2008-13-45"_s}
                                           << u"出生日期“2008-13-45”不是有效日期"_s;
    QTest::newRow("plain number as date") << withBirth << QVariantList{u"E100"_s, u"销售部"_s, u"张三"_s, 39569.0}
                                          << u"出生日期“39569”不是有效日期"_s;
    QTest::newRow("number too large") << withAge << QVariantList{u"E100"_s, u"销售部"_s, u"张三"_s, 1000.0}
                                      << u"年龄“1000”超出范围"_s;
    QTest::newRow("number not whole") << withAge << QVariantList{u"E100"_s, u"销售部"_s, u"张三"_s, 45.5}
                                      << u"年龄“45.5”不是整数"_s;
    QTest::newRow("no number") << withAge << QVariantList{u"E100"_s, u"销售部"_s, u"张三"_s, u"四十"_s}
                               << u"年龄“四十”不是整数"_s;
    QTest::newRow("text too long") << Required << QVariantList{u"E100"_s, u"销售部"_s, QString(21, u'长')}
                                   << u"姓名超过20个字符"_s;
    QTest::newRow("number too long") << Required << QVariantList{QString(21, u'9'), u"销售部"_s, u"张三"_s}
                                     << u"员工编号超过20个字符"_s;
    QTest::newRow("several faults, in column order")
        << (Required + QStringList{u"邮编"_s, u"离职日期"_s})
        << QVariantList{u"E100"_s, u"后勤部"_s, u"张三"_s, u"12345678901"_s, u"明天"_s}
        << u"隶属部门“后勤部”不存在；邮编超过10个字符；离职日期“明天”不是有效日期"_s;
    // Case of ASCII letters and surrounding blanks do not make another number.
    QTest::newRow("duplicate in the file") << Required << QVariantList{u" e001 "_s, u"销售部"_s, u"张三"_s}
                                           << u"员工编号“e001”与第2行重复"_s;
}

void tst_frmInput::refusedRow()
{
    QFETCH(QStringList, header);
    QFETCH(QVariantList, row);
    QFETCH(QString, reason);
    ImportFixture fx;
    fx.seedDepartments();
    QVariantList good{u"E001"_s, u"研发部"_s, u"好人"_s};
    while (good.size() < header.size())
        good << Empty;
    const QString path = fx.file(u"名单.xlsx"_s);
    writeWorkbook(path, {names(header), good, row});

    frmInput *w = fx.open();
    w->loadFile(path);
    QVERIFY(fx.desktop.messages.isEmpty());
    QCOMPARE(ImportFixture::outcomes(w), (QStringList{u"2 新增"_s, u"3 拒绝 "_s + reason}));
    QCOMPARE(w->lblInfo->text().section(u'\n', 0, 0), u"新增 1 行，更新 0 行，拒绝 1 行。"_s);
    if (reason.contains(u"后勤部"))
        QCOMPARE(w->import()->unknownDepartments(), QStringList{u"后勤部"_s});
    // The grid shows the outcome and reason beside the workbook's own columns.
    const QAbstractItemModel *grid = w->grdPreview->model();
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->columnCount(), 3 + header.size());
    QCOMPARE(grid->headerData(3, Qt::Horizontal).toString(), u"员工编号"_s);
    QCOMPARE(grid->index(1, 1).data().toString(), u"拒绝"_s);
    QCOMPARE(grid->index(1, 2).data().toString(), reason);

    w->cmdIn->click();
    const QString refused = fx.file(u"名单-未导入.xlsx"_s);
    QCOMPARE(fx.desktop.lastMessage().text, u"导入完成：新增1人，更新0人，未导入1行。\r\n未导入的行已写入“"_s
                                                 + QDir::toNativeSeparators(refused) + u"”。"_s);
    QCOMPARE(fx.count(u"select count(*) from 员工详细资料"_s), 1);
    QCOMPARE(fx.count(u"select count(*) from 员工详细资料 where 员工编号 = 'E001' and 姓名 = '好人' and 隶属部门 = 2"_s), 1);
    // The window is ready for the next workbook, with its hint back.
    QCOMPARE(w->txtFile->text(), QString());
    QVERIFY(w->lblInfo->text().startsWith(u"    选择一个Excel工作簿：第1行为列名"_s));
    QVERIFY(!w->cmdIn->isEnabled());
    // The refused row, with its reason in front, in the workbook's layout.
    QVariantList expected = QVariantList{reason} + row;
    while (!expected.isEmpty() && (!expected.back().isValid()))
        expected.removeLast();
    const Rows back = readWorkbook(refused);
    QCOMPARE(back.size(), 2);
    QCOMPARE(back[0], names(QStringList{u"未导入原因"_s} + header));
    QCOMPARE(back[1], expected);
}

void tst_frmInput::longUnknownNamesShortened_data()
{
    QTest::addColumn<QStringList>("departments");
    QTest::addColumn<QString>("counts");   // the last line of the counts
    QTest::addColumn<QString>("toolTip");
    const QString longName = u"后勤保障与物业管理及安全生产监督部门第二分部"_s; // 22 characters
    QTest::newRow("short name, no tooltip") << QStringList{u"后勤部"_s} << u"不存在的部门：后勤部"_s << QString();
    QTest::newRow("long name elided") << QStringList{longName}
                                      << u"不存在的部门：后勤保障与物业管理及安全生产监…"_s
                                      << u"不存在的部门：\n"_s + longName;
    QTest::newRow("Extension B kept whole") << QStringList{u"𠮷"_s.repeated(17)}
                                            << u"不存在的部门："_s + u"𠮷"_s.repeated(15) + u"…"_s
                                            << u"不存在的部门：\n"_s + u"𠮷"_s.repeated(17);
    QTest::newRow("many names") << QStringList{u"甲部"_s, u"乙部"_s, u"丙部"_s, u"丁部"_s, u"戊部"_s, u"己部"_s}
                                << u"不存在的部门：甲部、乙部、丙部、丁部、戊部等6个"_s
                                << u"不存在的部门：\n甲部\n乙部\n丙部\n丁部\n戊部\n己部"_s;
}

void tst_frmInput::longUnknownNamesShortened()
{
    QFETCH(QStringList, departments);
    QFETCH(QString, counts);
    QFETCH(QString, toolTip);
    ImportFixture fx;
    fx.seedDepartments();
    Rows rows{names(Required)};
    for (int i = 0; i < departments.size(); ++i)
        rows << QVariantList{u"B%1"_s.arg(i), departments[i], u"甲"_s};
    const QString path = fx.file(u"unknown.xlsx"_s);
    writeWorkbook(path, rows);
    frmInput *w = fx.open();
    w->loadFile(path);
    QCOMPARE(w->import()->unknownDepartments(), departments);
    QCOMPARE(w->lblInfo->text().section(u'\n', -1), counts);
    QCOMPARE(w->lblInfo->toolTip(), toolTip);
    // The next workbook starts without the tooltip.
    w->loadFile(fx.file(u"missing.xlsx"_s));
    QVERIFY(w->lblInfo->toolTip().isEmpty());
}

void tst_frmInput::mixedFileThenTheFixedRefusals()
{
    ImportFixture fx;
    fx.seedDepartments();
    const QStringList header = Required + QStringList{u"出生日期"_s, u"备注"_s, u"未知列"_s};
    const QString path = fx.file(u"mixed.xlsx"_s);
    writeWorkbook(path, {
                            names(header),
                            {u"A1"_s, u"销售部"_s, u"甲"_s, QDate(1960, 3, 4), u"好"_s, u"x"_s},
                            {u"A2"_s, u"后勤部"_s, u"乙"_s, u"1961-2-30"_s},
                            {},
                            {u"A3"_s, u"财务部"_s, u"丙"_s, u"1962/7/8"_s},
                            {u"A4"_s, u"后勤部"_s, Empty},
                        });
    QDir(frmInput::logFolder()).removeRecursively();
    frmInput *w = fx.open();
    QCOMPARE(w->lstLog->count(), 1);
    QCOMPARE(w->lstLog->item(0)->text(), u"尚无导入记录"_s);
    QCOMPARE(w->lstLog->item(0)->flags(), Qt::NoItemFlags);
    w->loadFile(path);
    QCOMPARE(ImportFixture::outcomes(w), (QStringList{
                                             u"2 新增"_s,
                                             u"3 拒绝 隶属部门“后勤部”不存在；出生日期“1961-2-30”不是有效日期"_s,
                                             u"5 新增"_s,
                                             u"6 拒绝 姓名为空；隶属部门“后勤部”不存在"_s,
                                         }));
    QCOMPARE(w->lblInfo->text(), u"新增 2 行，更新 0 行，拒绝 2 行。\n不存在的部门：后勤部"_s);
    QCOMPARE(w->lblUnmatched->text(), u"以下各列没有导入：未知列"_s);
    QVERIFY(!w->lblUnmatched->isHidden());
    w->cmdIn->click();
    QCOMPARE(fx.count(u"select count(*) from 员工详细资料"_s), 2);
    QCOMPARE(fx.count(u"select count(*) from 员工详细资料 where 员工编号 = 'A3' and 出生日期 = '1962-07-08'"_s), 1);
    QCOMPARE(fx.count(u"select count(*) from 员工详细资料 where 员工编号 = 'A1' and 出生日期 = '1960-03-04' and 备注 = '好'"_s), 1);
    // The window is ready for the next file; nothing is left to cancel.
    QVERIFY(!w->import());
    QVERIFY(!w->cmdIn->isEnabled());
    QCOMPARE(w->cmdCancel->text(), u"关闭(&C)"_s);
    QCOMPARE(w->lstLog->count(), 1);
    QVERIFY(w->lstLog->item(0)->text() != u"尚无导入记录"_s);

    const QString refused = fx.file(u"mixed-未导入.xlsx"_s);
    Rows rows = readWorkbook(refused);
    QCOMPARE(rows, (Rows{
                       names(QStringList{u"未导入原因"_s} + header),
                       {u"隶属部门“后勤部”不存在；出生日期“1961-2-30”不是有效日期"_s, u"A2"_s, u"后勤部"_s, u"乙"_s, u"1961-2-30"_s},
                       {u"姓名为空；隶属部门“后勤部”不存在"_s, u"A4"_s, u"后勤部"_s},
                   }));

    // Fixed by hand, the reasons left standing: it loads cleanly and leaves no new refusals.
    rows[1][2] = u"研发部"_s;
    rows[1][4] = QDate(1961, 2, 28);
    rows[2][2] = u"研发部"_s;
    rows[2] << u"丁"_s;
    writeWorkbook(refused, rows);
    w->loadFile(refused);
    QCOMPARE(w->cmdCancel->text(), u"取消(&C)"_s);
    QCOMPARE(ImportFixture::outcomes(w), (QStringList{u"2 新增"_s, u"3 新增"_s}));
    QVERIFY(w->import()->unknownHeaders() == QStringList{u"未知列"_s});
    w->cmdIn->click();
    QCOMPARE(fx.desktop.lastMessage().text, u"导入完成：新增2人，更新0人，未导入0行。"_s);
    QCOMPARE(fx.count(u"select count(*) from 员工详细资料"_s), 4);
    QCOMPARE(fx.count(u"select count(*) from 员工详细资料 where 员工编号 = 'A2' and 出生日期 = '1961-02-28' and 隶属部门 = 2"_s), 1);
    QVERIFY(!QFileInfo::exists(fx.file(u"mixed-未导入-未导入.xlsx"_s)));
}

void tst_frmInput::updateWritesOnlyThePresentColumns()
{
    ImportFixture fx;
    fx.seedDepartments();
    fx.own.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 地址, 联系电话, 备注, 年龄, 出生日期, 离职类别, 状态, 照片路径) "
                   "values ('E001', 1, '王一', '北京', '123', '旧备注', 50, '1970-01-02', '退休', '离职', '/p.jpg')"_s);
    fx.own.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E002', 1, '王二')"_s);
    const QString before = storedRows(fx.own).at(1);

    const QString path = fx.file(u"update.xlsx"_s);
    writeWorkbook(path, {
                            names({u"姓名"_s, u"联系电话"_s, u"员工编号"_s, u"备注"_s, u"隶属部门"_s, u"状态"_s}),
                            {u"王一一"_s, u"  13800000000 "_s, u" e001"_s, Empty, u"研发部"_s, Empty},
                            {u"新人"_s, Empty, u"E003"_s, Empty, u"财务部"_s},
                        });
    frmInput *w = fx.open();
    w->loadFile(path);
    QCOMPARE(ImportFixture::outcomes(w), (QStringList{u"2 更新"_s, u"3 新增"_s}));
    w->cmdIn->click();
    QCOMPARE(fx.desktop.lastMessage().text, u"导入完成：新增1人，更新1人，未导入0行。"_s);

    const QStringList after = storedRows(fx.own);
    QCOMPARE(after.size(), 3);
    QCOMPARE(after.at(1), before); // E002 untouched
    // The present columns written as the form writes them (text as it stands, blank as NULL,
    // 状态 as ""), the number as stored, every other column as it was.
    Recordset rs;
    rs.open(u"select 员工编号, 隶属部门, 姓名, 地址, 联系电话, 备注, 年龄, 出生日期, 离职类别, 状态, 照片路径 from 员工详细资料 where 员工编号 = 'E001'"_s,
            fx.own, CursorType::Static, LockType::ReadOnly);
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.field(1).value(), QVariant(2));
    QCOMPARE(rs.field(2).value(), QVariant(u"王一一"_s));
    QCOMPARE(rs.field(3).value(), QVariant(u"北京"_s));
    QCOMPARE(rs.field(4).value(), QVariant(u"  13800000000 "_s));
    QVERIFY(rs.field(5).isNull());
    QCOMPARE(rs.field(6).value(), QVariant(50));
    QCOMPARE(rs.field(7).value(), QVariant(QDate(1970, 1, 2)));
    QCOMPARE(rs.field(8).value(), QVariant(u"退休"_s));
    QCOMPARE(rs.field(9).value(), QVariant(u""_s));
    QCOMPARE(rs.field(10).value(), QVariant(u"/p.jpg"_s));
    // A new employee gets what an empty form writes for the columns the workbook lacks.
    QCOMPARE(after.at(2).section(u'|', 0, 2), u"text:'E003'|integer:3|text:'新人'"_s);
    QCOMPARE(fx.count(u"select count(*) from 员工详细资料 where 员工编号 = 'E003' and 离职类别 = '' and 状态 = '' and 照片路径 = '' and 地址 is null and 联系电话 is null"_s), 1);
}

void tst_frmInput::refusedWorkbook_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a workbook") << u"text"_s << u"文件“bad.xlsx”不是Excel工作簿(*.xlsx;*.xls)，未读取任何数据。"_s;
    QTest::newRow("damaged") << u"damaged"_s << u"工作簿“bad.xlsx”已损坏（xl/worksheets/sheet1.xml），未读取任何数据。"_s;
    QTest::newRow("no header row") << u"noheader"_s << u"工作簿第1行缺少列名：员工编号、隶属部门、姓名。未导入任何数据。"_s;
    QTest::newRow("a required column missing") << u"noname"_s << u"工作簿第1行缺少列名：姓名。未导入任何数据。"_s;
    QTest::newRow("a column named twice") << u"twice"_s << u"工作簿第1行的列名重复：姓名。未导入任何数据。"_s;
    QTest::newRow("empty sheet") << u"empty"_s << u"工作簿第1行缺少列名：员工编号、隶属部门、姓名。未导入任何数据。"_s;
}

void tst_frmInput::refusedWorkbook()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    ImportFixture fx;
    fx.seedDepartments();
    fx.own.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E001', 1, '王一')"_s);
    const QStringList before = storedRows(fx.own);
    const QString path = fx.file(u"bad.xlsx"_s);
    if (kind == u"text") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("员工编号\t隶属部门\t姓名\r\nE002\t销售部\t张三\r\n");
    } else if (kind == u"damaged") {
        writeWorkbook(path, {names(Required), {u"E002"_s, u"销售部"_s, QString(3000, u'张')}});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const qsizetype at = bytes.indexOf("xl/worksheets/sheet1.xml");
        QVERIFY(at > 0);
        for (qsizetype i = at + 40; i < at + 80; ++i)
            bytes[i] = char(0x5A);
        f.seek(0);
        f.write(bytes);
    } else if (kind == u"noheader") {
        writeWorkbook(path, {{}, {u"E002"_s, u"销售部"_s, u"张三"_s}});
    } else if (kind == u"noname") {
        writeWorkbook(path, {{u"员工编号"_s, u"隶属部门"_s, u"称呼"_s}, {u"E002"_s, u"销售部"_s, u"张三"_s}});
    } else if (kind == u"twice") {
        writeWorkbook(path, {names(Required + QStringList{u"姓名"_s}), {u"E002"_s, u"销售部"_s, u"张三"_s, u"李四"_s}});
    } else {
        writeWorkbook(path, {});
    }
    frmInput *w = fx.open();
    fx.desktop.fileAnswers << path;
    w->cmdBrowse->click();
    QCOMPARE(fx.desktop.messages.size(), 1);
    QCOMPARE(fx.desktop.lastMessage().text, message);
    QCOMPARE(fx.desktop.lastMessage().icon, MsgIcon::Critical);
    QVERIFY(!w->import());
    QCOMPARE(w->grdPreview->model()->rowCount(), 0);
    QVERIFY(!w->cmdIn->isEnabled());
    QVERIFY(w->txtFile->text().isEmpty());
    QVERIFY(!w->proBar->isVisible());
    QCOMPARE(storedRows(fx.own), before);
    QVERIFY(!QFileInfo::exists(fx.file(u"bad-未导入.xlsx"_s)));
}

void tst_frmInput::failureWhileWritingChangesNothing()
{
    ImportFixture fx;
    fx.seedDepartments();
    fx.own.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 备注) values ('E001', 1, '王一', '原样')"_s);
    // The engine refuses the last row when it is written.
    fx.own.execute(u"create trigger refuse before insert on 员工详细资料 when new.姓名 = '坏' begin select raise(abort, '拒绝写入'); end"_s);
    const QStringList before = storedRows(fx.own);
    const QString path = fx.file(u"fail.xlsx"_s);
    writeWorkbook(path, {names(Required + QStringList{u"备注"_s}),
                         {u"E001"_s, u"研发部"_s, u"王一"_s, u"改了"_s},
                         {u"E002"_s, u"销售部"_s, u"好"_s},
                         {u"E003"_s, u"后勤部"_s, u"拒"_s},
                         {u"E004"_s, u"销售部"_s, u"坏"_s}});
    frmInput *w = fx.open();
    w->loadFile(path);
    QCOMPARE(ImportFixture::outcomes(w).size(), 4);
    w->cmdIn->click();
    QCOMPARE(fx.desktop.lastMessage().icon, MsgIcon::Critical);
    QVERIFY2(fx.desktop.lastMessage().text.startsWith(u"导入失败，数据库未作任何改动。\r\n"_s),
             qPrintable(fx.desktop.lastMessage().text));
    QVERIFY2(fx.desktop.lastMessage().text.endsWith(u"\r\n数据不符合数据库的规则，更改未能保存。"_s),
             qPrintable(fx.desktop.lastMessage().text));
    QCOMPARE(storedRows(fx.own), before);
    QVERIFY(!fx.own.inTransaction());
    QVERIFY(!gConnection->inTransaction());
    QVERIFY(!QFileInfo::exists(fx.file(u"fail-未导入.xlsx"_s)));
    // The preview stays, so that the import can be tried again.
    QVERIFY(w->import());
    QVERIFY(w->cmdIn->isEnabled());
    QVERIFY(!w->proBar->isVisible());
}

void tst_frmInput::stopWhileWriting()
{
    ImportFixture fx;
    fx.seedDepartments();
    Rows rows{names(Required)};
    for (int i = 0; i < 600; ++i)
        rows << QVariantList{u"N%1"_s.arg(i), u"销售部"_s, u"某人"_s};
    const QString path = fx.file(u"many.xlsx"_s);
    writeWorkbook(path, rows);
    frmInput *w = fx.open();
    w->loadFile(path);
    // 取消 while rows are written asks; Cancel goes on, then OK stops and takes nothing in.
    int asked = 0;
    fx.desktop.answers << MsgResult::Cancel << MsgResult::Ok;
    fx.desktop.onMessage = [&](const MessageRecord &box) {
        if (box.text == u"确认要中止导入吗?")
            ++asked;
    };
    QTimer::singleShot(0, w, [w] { w->cmdCancel->click(); });
    int progressSeen = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, w, [&] {
        if (w->blnRunning && w->proBar->isVisible() && ++progressSeen == 2)
            w->cmdCancel->click();
    });
    poll.start(0);
    w->cmdIn->click();
    poll.stop();
    QCOMPARE(asked, 2);
    QCOMPARE(fx.desktop.lastMessage().text, u"已中止导入，数据库未作任何改动。"_s);
    QCOMPARE(fx.count(u"select count(*) from 员工详细资料"_s), 0);
    QVERIFY(w->isLoaded());
}

void tst_frmInput::cancelWhileReading()
{
    ImportFixture fx;
    fx.seedDepartments();
    Rows rows{names(Required)};
    for (int i = 0; i < 50; ++i)
        rows << QVariantList{u"N%1"_s.arg(i), u"销售部"_s, u"某人"_s};
    const QString path = fx.file(u"many.xlsx"_s);
    writeWorkbook(path, rows);
    frmInput *w = fx.open();
    // 取消 is pressed at the first turn the reading gives the window: the reading stops, with
    // no message and nothing previewed; the window stays open for another file.
    bool wasReading = false;
    QTimer::singleShot(0, w, [w, &wasReading] {
        wasReading = w->blnRunning;
        w->cmdCancel->click();
    });
    w->loadFile(path);
    QVERIFY(wasReading);
    QCOMPARE(fx.desktop.messages.size(), 0);
    QVERIFY(!w->import());
    QCOMPARE(w->preview().rowCount(), 0);
    QVERIFY(!w->cmdIn->isEnabled());
    QVERIFY(w->cmdBrowse->isEnabled());
    QVERIFY(!w->blnRunning);
    QVERIFY(w->isLoaded());

    w->loadFile(path);
    QCOMPARE(w->preview().rowCount(), 50);
}

void tst_frmInput::mappingStepRememberedForTheNextFile()
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Halvenor"_s, u"Halvenor"_s).remove(u"ImportMapping"_s);
    ImportFixture fx;
    fx.seedDepartments();
    const QString first = fx.file(u"名单.xlsx"_s);
    writeWorkbook(first, {{u"人员名单"_s}, {u"工号"_s, u"部门"_s, u"姓名"_s, u"序号"_s}, {u"N1"_s, u"销售部"_s, u"张三"_s, u"甲1"_s}});
    frmInput *w = fx.open();
    w->loadFile(first);
    // Taken by synonyms: the window shows the mapping step; 序号 is not imported.
    QCOMPARE(w->stbIn->currentIndex(), 1);
    QCOMPARE(w->grdMapping->rowCount(), 4);
    QStringList shown;
    for (int r = 0; r < w->grdMapping->rowCount(); ++r)
        shown << w->grdMapping->item(r, 0)->text() + u"→"_s
                     + qobject_cast<QComboBox *>(w->grdMapping->cellWidget(r, 1))->currentText();
    QCOMPARE(shown, (QStringList{u"工号→员工编号"_s, u"部门→隶属部门"_s, u"姓名→姓名"_s, u"序号→(不导入)"_s}));
    auto *box = qobject_cast<QComboBox *>(w->grdMapping->cellWidget(3, 1));
    QCOMPARE(box->itemText(0), u"(不导入)"_s);
    QCOMPARE(box->count(), 1 + 48);
    QVERIFY(w->lblInfo->text().contains(u"列名在第2行，其上各行未导入：第1行“人员名单”"_s));

    // 序号 chosen as 备注: the rows are checked again at once.
    box->setCurrentText(u"备注"_s);
    QVERIFY(QTest::qWaitFor([w] { return w->import() && w->import()->headerMatches()[3].column == u"备注"; }));
    QCOMPARE(w->preview().rowCount(), 1);
    w->unload();

    // The next file with the same header text takes the choice.
    const QString second = fx.file(u"另一份.xlsx"_s);
    writeWorkbook(second, {{u"序号"_s, u"工号"_s, u"部门"_s, u"姓名"_s}, {u"乙2"_s, u"N2"_s, u"研发部"_s, u"李四"_s}});
    frmInput *next = fx.open();
    next->loadFile(second);
    QCOMPARE(next->import()->headerMatches()[0].column, u"备注"_s);
    QVERIFY(next->import()->headerMatches()[0].chosen);
    next->cmdIn->click();
    QCOMPARE(fx.count(u"select count(*) from 员工详细资料 where 员工编号 = 'N2' and 备注 = '乙2'"_s), 1);
}

void tst_frmInput::roundTripOfAnExport()
{
    ImportFixture fx;
    // A generated company as Data.mdb; its own copy stays aside to compare with.
    QTemporaryDir source;
    const QString sourceDb = QDir(source.path()).filePath(u"Data.mdb"_s);
    generateCompany(sourceDb, 400, 40, 7);
    fx.own.close();
    gConnection->close();
    QVERIFY(QFile::remove(fx.dir.databasePath()));
    QVERIFY(QFile::copy(sourceDb, fx.dir.databasePath()));
    fx.own.open(fx.dir.connectionString());
    fx.connect();
    Connection company;
    company.open(u"Data Source="_s + sourceDb + u";"_s);
    // Text a workbook could take for its own escapes, and line breaks, come back as typed.
    for (Connection *db : {&company, &fx.own}) {
        db->execute(u"update 员工详细资料 set 备注 = ? where 员工编号 = 'E000001'"_s, {u"甲_x0041_乙_x000D_\r\n丙"_s});
        // The export writes today's ages: the stored ones are brought up to date first.
        updateStoredAges(*db, QDate::currentDate());
    }
    const QStringList original = storedRows(company);
    QCOMPARE(original.size(), 400);

    // Exported with every column.
    frmInfo *main = fx.openMain();
    const QString path = fx.file(u"export.xlsx"_s);
    auto *out = new frmOutput;
    out->showForm();
    out->cmdselect[0]->click();
    fx.desktop.fileAnswers << path;
    out->cmdOut->click();
    QVERIFY2(fx.desktop.messages.isEmpty(), qPrintable(fx.desktop.messages.value(0).text));
    QVERIFY(QFileInfo::exists(path));
    out->cmdCancel->click();
    QVERIFY(!out->isLoaded());

    // The same departments, no employees.
    fx.own.execute(u"delete from 员工详细资料"_s);
    frmInput *w = fx.open();
    w->loadFile(path);
    QCOMPARE(w->import()->count(ImportOutcome::Add), 400);
    QCOMPARE(w->import()->count(ImportOutcome::Refuse), 0);
    QVERIFY(w->import()->unknownHeaders().isEmpty());
    QCOMPARE(w->import()->columns().size(), std::size_t(Schema::employeeColumns().size()));
    w->cmdIn->click();
    QCOMPARE(fx.desktop.lastMessage().text, u"导入完成：新增400人，更新0人，未导入0行。"_s);
    QCOMPARE(gTotals[1], qint64(400));
    QCOMPARE(main->mrsList->recordCount(), 400);
    // Every row byte-identical to the source: each value with its storage class.
    const QStringList imported = storedRows(fx.own);
    QCOMPARE(imported.size(), 400);
    for (int i = 0; i < original.size(); ++i)
        QCOMPARE(imported[i], original[i]);

    // Imported again: every row equals its stored one, and nothing is written, not even a log entry.
    w->loadFile(path);
    QCOMPARE(w->import()->count(ImportOutcome::Same), 400);
    QCOMPARE(w->import()->count(ImportOutcome::Update), 0);
    const int entries = fx.count(u"select count(*) from 变更记录"_s);
    w->cmdIn->click();
    QCOMPARE(fx.desktop.lastMessage().text, u"导入完成：没有需要改变的记录（未改变400人），未导入0行。"_s);
    QCOMPARE(storedRows(fx.own), original);
    QCOMPARE(fx.count(u"select count(*) from 变更记录"_s), entries);
}

void tst_frmInput::importPastSixteenBits()
{
    // 32,760 employees already; 20 more take the company past what 16 bits count, all of them.
    ImportFixture fx;
    fx.seedDepartments();
    fx.own.execute(u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 32760) "
                   "insert into 员工详细资料 (员工编号, 姓名, 隶属部门) select printf('N%05d', i), '某', 1 from n"_s);
    frmInfo *main = fx.openMain();
    Rows rows = {names(Required)};
    for (int i = 1; i <= 20; ++i)
        rows << QVariantList{u"M%1"_s.arg(i, 2, 10, QChar(u'0')), u"研发部"_s, u"新人"_s};
    const QString path = fx.file(u"员工.xlsx"_s);
    writeWorkbook(path, rows);
    frmInput *w = fx.open();
    w->loadFile(path);
    QCOMPARE(w->import()->count(ImportOutcome::Add), 20);
    QCOMPARE(w->import()->count(ImportOutcome::Refuse), 0);
    w->cmdIn->click();
    QCOMPARE(fx.desktop.lastMessage().text, u"导入完成：新增20人，更新0人，未导入0行。"_s);
    QCOMPARE(fx.count(u"select count(*) from 员工详细资料"_s), 32780);
    QCOMPARE(gTotals[1], qint64(32780));
    QCOMPARE(main->staInfo->text(3), u"公司员工数:32780个"_s);
}

void tst_frmInput::doubtfulValuesNotedAndListsOffered()
{
    ImportFixture fx;
    fx.seedDepartments();
    const QString path = fx.file(u"名册.xlsx"_s);
    writeWorkbook(path, {names(Required + QStringList{u"性别"_s, u"离职类别"_s}),
                         {u"A1"_s, u"销售部"_s, u"甲"_s, u"M"_s, u"老死"_s},
                         {u"A2"_s, u"销售部"_s, u"乙"_s, u"女"_s, u"退休"_s}});
    frmInput *w = fx.open();
    w->loadFile(path);
    QCOMPARE(w->lblInfo->text(), u"新增 2 行，更新 0 行，拒绝 0 行。\n存疑 1 行（见“原因”列，照样导入）：性别 1 行，不在基础数据中 1 行。"_s);
    QVERIFY(!w->chkSex->isHidden());
    QCOMPARE(w->preview().importRow(0)->note,
             u"性别“M”不是男或女（可按“男”导入）；离职类别“老死”不在基础数据的“离职类别”列表中"_s);
    // Asked for, M goes in as 男, and says so.
    w->chkSex->setChecked(true);
    QCOMPARE(w->preview().importRow(0)->note, u"性别“M”按“男”导入；离职类别“老死”不在基础数据的“离职类别”列表中"_s);

    fx.desktop.answers << MsgResult::Yes;
    w->cmdIn->click();
    QCOMPARE(fx.desktop.messages.size(), 2);
    QCOMPARE(fx.desktop.messages[0].text, u"以下值不在基础数据的列表中：\r\n离职类别：老死\r\n是否把它们加入列表？"_s);
    QCOMPARE(fx.desktop.messages[1].text, u"导入完成：新增2人，更新0人，未导入0行。"_s);
    QCOMPARE(fx.count(u"select count(*) from 员工详细资料 where 员工编号 = 'A1' and 性别 = '男'"_s), 1);
    QCOMPARE(fx.count(u"select count(*) from 离职类别 where 离职类别 = '老死'"_s), 1);
}

HV_TEST_MAIN(tst_frmInput)
#include "tst_frmInput.moc"
