#include "support/AppFixture.h"
#include "support/TestMain.h"

#include "ExchangeFixture.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "exchange/ImportLog.h"
#include "exchange/frmInput.h"
#include "exchange/frmSheet.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QWindow>
#include <QtTest>

using namespace Qt::StringLiterals;

// The import window's preview (filter, order, reasons), its choice of sheet and its log.

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(HV_EXCHANGE_DATA) + u'/' + name;
}

struct PreviewFixture : AppFixture {
    PreviewFixture()
    {
        own.open(dir.connectionString());
        addDepartment(own, 1, u"销售部"_s);
        connect();
        gUserName = u"admin"_s;
        gIsSuper = true;
        // Each case starts without the logs of the cases before it.
        QDir(frmInput::logFolder()).removeRecursively();
    }
    int employees()
    {
        Recordset rs;
        rs.open(u"select count(*) from 员工详细资料"_s, own, CursorType::Static, LockType::ReadOnly);
        return rs.field(0).value().toInt();
    }
    /// A copy of a fixture in the program directory: the import writes its refused rows beside it.
    QString copied(const QString &name)
    {
        const QString path = dir.path() + u'/' + name;
        QFile::copy(fixture(name), path);
        return path;
    }
    frmInput *open()
    {
        auto *w = new frmInput;
        w->showForm();
        return w;
    }
    /// The 行 and 结果 of each row the grid shows, top to bottom.
    static QStringList shown(const frmInput *w)
    {
        const QAbstractItemModel *grid = w->grdPreview->model();
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->index(r, 0).data().toString() + u' ' + grid->index(r, 1).data().toString();
        return out;
    }
    Connection own;
};

/// Answers the sheet dialog, once it is shown, with the row given (-1: 取消), after recording
/// the names it lists, the row it offers and the window it belongs to.
void answerSheetDialog(int row, QStringList &listed, int &offered, QWindow **owner = nullptr)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, row, &listed, &offered, owner] {
        auto *dialog = qobject_cast<frmSheet *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        for (int i = 0; i < dialog->lstSheet->count(); ++i)
            listed << dialog->lstSheet->item(i)->text();
        offered = dialog->lstSheet->currentRow();
        if (owner)
            *owner = dialog->windowHandle()->transientParent();
        if (row < 0) {
            dialog->cmdCancel->click();
            return;
        }
        dialog->lstSheet->setCurrentRow(row);
        dialog->cmdOK->click();
    });
    timer->start();
}

} // namespace

class tst_frmInputPreview : public QObject {
    Q_OBJECT

private slots:
    void filterAndOrder_data();
    void filterAndOrder();
    void reasonInFull();
    void severalSheets_data();
    void severalSheets();
    void nothingWrittenUntilImport();
    void logKeptAndListed();
};

void tst_frmInputPreview::filterAndOrder_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("全部") << 0 << QStringList{u"3 新增"_s, u"4 新增"_s, u"5 拒绝"_s, u"6 新增"_s};
    QTest::newRow("拒绝") << 1 << QStringList{u"5 拒绝"_s};
    QTest::newRow("新增") << 2 << QStringList{u"3 新增"_s, u"4 新增"_s, u"6 新增"_s};
    QTest::newRow("更新") << 3 << QStringList{};
    QTest::newRow("未改变") << 4 << QStringList{};
    QTest::newRow("存疑") << 5 << QStringList{u"3 新增"_s, u"5 拒绝"_s};
}

void tst_frmInputPreview::filterAndOrder()
{
    QFETCH(int, filter);
    QFETCH(QStringList, rows);
    PreviewFixture fx;
    frmInput *w = fx.open();
    w->loadFile(fx.copied(u"roster.xls"_s));
    w->cboFilter->setCurrentIndex(filter);
    emit w->cboFilter->activated(filter);
    QCOMPARE(PreviewFixture::shown(w), rows);

    // A click on 行 turns the order round, a second click back.
    QHeaderView *header = w->grdPreview->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 5, 5));
    QStringList reversed = rows;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(PreviewFixture::shown(w), reversed);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 5, 5));
    QCOMPARE(PreviewFixture::shown(w), rows);
}

void tst_frmInputPreview::reasonInFull()
{
    PreviewFixture fx;
    frmInput *w = fx.open();
    w->loadFile(fx.copied(u"roster.xlsx"_s));
    // Headers taken by synonyms show the mapping first; the preview is one tab away.
    QCOMPARE(w->stbIn->currentIndex(), 1);
    w->stbIn->setCurrentIndex(0);
    w->cboFilter->setCurrentIndex(1);
    emit w->cboFilter->activated(1);
    QCOMPARE(PreviewFixture::shown(w), QStringList{u"5 拒绝"_s});

    // The refused row says its whole reason, and the doubt beside it; a row taken its doubts.
    fx.desktop.messages.clear();
    const QModelIndex refused = w->grdPreview->model()->index(0, 0);
    emit w->grdPreview->doubleClicked(refused);
    QCOMPARE(fx.desktop.messages.size(), 1);
    QCOMPARE(fx.desktop.lastMessage().text,
             u"第5行未导入：\r\n隶属部门“后勤部”不存在；身份证号“110105195003150000”在表格中存为数字，已被舍入（超过15位有效数字），请把该列设为文本格式后重新填写\r\n"
               u"身份证号中的出生日期1950-3-15与出生日期1962-1-31不符"_s);
    QCOMPARE(fx.desktop.lastMessage().icon, MsgIcon::Information);

    w->cboFilter->setCurrentIndex(2);
    emit w->cboFilter->activated(2);
    const QModelIndex taken = w->grdPreview->model()->index(0, 0);
    emit w->grdPreview->doubleClicked(taken);
    QCOMPARE(fx.desktop.messages.size(), 2);
    QCOMPARE(fx.desktop.lastMessage().text, u"第3行：\r\n身份证号校验位不正确"_s);
    const QModelIndex plain = w->grdPreview->model()->index(1, 0);
    emit w->grdPreview->doubleClicked(plain);
    QCOMPARE(fx.desktop.messages.size(), 2);
}

void tst_frmInputPreview::severalSheets_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("rows"); ///< "row outcome number" of the sheet read; none when cancelled
    QTest::newRow("xls, the offered sheet") << u"sheets.xls"_s << 1 << QStringList{u"2 新增 B001"_s};
    QTest::newRow("xlsx, the offered sheet") << u"sheets.xlsx"_s << 1 << QStringList{u"2 新增 B001"_s};
    QTest::newRow("xlsx, another sheet") << u"sheets.xlsx"_s << 2 << QStringList{u"2 新增 C001"_s};
    QTest::newRow("xls, cancelled") << u"sheets.xls"_s << -1 << QStringList{};
}

void tst_frmInputPreview::severalSheets()
{
    QFETCH(QString, file);
    QFETCH(int, answer);
    QFETCH(QStringList, rows);
    PreviewFixture fx;
    frmInput *w = fx.open();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QStringList listed;
    int offered = -2;
    QWindow *owner = nullptr;
    answerSheetDialog(answer, listed, offered, &owner);
    w->loadFile(fx.copied(file));
    QCOMPARE(listed, (QStringList{u"说明"_s, u"在职"_s, u"退休"_s}));
    // The chooser belongs to the import window, which has the focus again once it closes.
    QCOMPARE(owner, w->windowHandle());
    QTRY_COMPARE(QGuiApplication::focusWindow(), w->windowHandle());
    QCOMPARE(offered, 1); // 说明 has no header row
    QStringList seen;
    if (w->import())
        for (const ImportRow &row : w->import()->rows())
            seen << u"%1 %2 %3"_s.arg(row.sheetRow).arg(ImportPreview::outcomeText(row.outcome), row.number);
    QCOMPARE(seen, rows);
    // Cancelling the choice reads nothing and says nothing.
    QCOMPARE(fx.desktop.messages.size(), 0);
    QCOMPARE(w->cmdIn->isEnabled(), answer >= 0);
}

void tst_frmInputPreview::nothingWrittenUntilImport()
{
    // The preview is the test run: reading, filtering and changing a column's mapping write nothing.
    PreviewFixture fx;
    frmInput *w = fx.open();
    w->loadFile(fx.copied(u"roster.xls"_s));
    QVERIFY(w->import());
    emit w->cboFilter->activated(1);
    QCOMPARE(fx.employees(), 0);
    QVERIFY(QDir(frmInput::logFolder()).isEmpty());
    w->cmdIn->click();
    QCOMPARE(fx.employees(), 3);
}

void tst_frmInputPreview::logKeptAndListed()
{
    PreviewFixture fx;
    frmInput *w = fx.open();
    // An empty list says what it will hold.
    QCOMPARE(w->lstLog->count(), 1);
    QCOMPARE(w->lstLog->item(0)->text(), u"尚无导入记录"_s);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    w->loadFile(fx.copied(u"roster.xls"_s));
    w->cmdIn->click();
    const QDateTime after = QDateTime::currentDateTime();

    const QStringList logs = ImportLog::recent(frmInput::logFolder());
    QCOMPARE(logs.size(), 1);
    QFile file(logs.front());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QVERIFY(lines.size() > 2);
    // The time is the import's own: the file's name and the first two lines carry it.
    const QDateTime at = QDateTime::fromString(lines[1].mid(3), u"yyyy-MM-dd HH:mm:ss"_s);
    QVERIFY(at >= before && at <= after);
    QCOMPARE(QFileInfo(logs.front()).fileName(), u"导入-%1.txt"_s.arg(at.toString(u"yyyyMMdd-HHmmss"_s)));
    const QString stamp = at.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    QCOMPARE(lines, (QStringList{
        stamp + u" roster.xls：新增3人，更新0人，未导入1行，存疑2行"_s,
        u"时间："_s + stamp,
        u"操作员：admin"_s,
        u"文件："_s + QDir::toNativeSeparators(fx.dir.path() + u"/roster.xls"_s),
        u"工作表：名册"_s,
        u"列名所在行：第2行"_s,
        u"列对应："_s,
        u"  工号 → 员工编号"_s, u"  名字 → 姓名"_s, u"  部门 → 隶属部门"_s, u"  出生年月 → 出生日期"_s,
        u"  身份证号码 → 身份证号"_s, u"  电话 → 联系电话"_s, u"  银行卡号 → 银行帐号"_s, u"  备注 → 备注"_s,
        u"新增3人，更新0人，未导入1行，存疑2行。"_s,
        u"未导入的行："_s,
        u"  第5行：隶属部门“后勤部”不存在；身份证号“110105195003150000”在表格中存为数字，已被舍入（超过15位有效数字），请把该列设为文本格式后重新填写"_s,
        u"存疑的行："_s,
        u"  第3行：身份证号校验位不正确"_s,
        u"  第5行：身份证号中的出生日期1950-3-15与出生日期1962-1-31不符"_s,
        u""_s}));

    // The window lists the log at once; a double click opens it through the desktop.
    QCOMPARE(w->lstLog->count(), 1);
    QCOMPARE(w->lstLog->item(0)->text(), stamp + u" roster.xls：新增3人，更新0人，未导入1行，存疑2行"_s);
    emit w->lstLog->itemDoubleClicked(w->lstLog->item(0));
    QCOMPARE(fx.desktop.openedDocuments, QStringList{logs.front()});
}

HV_TEST_MAIN(tst_frmInputPreview)
#include "tst_frmInputPreview.moc"
