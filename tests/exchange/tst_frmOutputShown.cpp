// 当前列表: the export writes the main window's list, its rows in the grid's order.
#include "main/MainFixture.h"
#include "support/TestMain.h"
#include "support/WorkbookReader.h"

#include "exchange/frmOutput.h"

#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// Opens the export through its menu entry, then looks it up among the registered forms, because
// trigger() hands nothing back. Returns null when no frmOutput is visible, which listAsShown
// checks before it goes on.
frmOutput *openExport(frmInfo *w)
{
    w->mnuOut[1]->trigger();
    for (Form *form : Form::forms())
        if (auto *out = qobject_cast<frmOutput *>(form); out && out->isVisible())
            return out;
    return nullptr;
}

} // namespace

class tst_frmOutputShown : public QObject {
    Q_OBJECT

private slots:
    // An expected row ends at its last filled cell: E007 and E006 have no 职务, so they carry three
    // texts under a header of four.
    void listAsShown_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<int>("range");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QList<QStringList>>("rows");
        const QStringList three = {u"员工编号"_s, u"隶属部门"_s, u"姓名"_s};
        // By pinyin the surnames run qian, wang, zhang, zhao, which puts E007 first and E006 last.
        // Sorting by number would start with E004 instead.
        QTest::newRow("department sorted by 姓名, pinyin")
            << 0 << 0 << QStringList{u"职务"_s} << (three + QStringList{u"职务"_s})
            << QList<QStringList>{{u"E007"_s, u"研发(北京)"_s, u"钱七"_s},
                                  {u"E005"_s, u"研发(北京)"_s, u"王五"_s, u"工程师"_s},
                                  {u"E004"_s, u"研发(北京)"_s, u"张三"_s, u"工程师"_s},
                                  {u"E006"_s, u"研发(北京)"_s, u"赵六"_s}};
        QTest::newRow("a query by number") << 1 << 0 << QStringList{} << three
                                           << QList<QStringList>{{u"E001"_s, u"销售部"_s, u"王小明"_s},
                                                                 {u"E003"_s, u"销售部"_s, u"王芳"_s},
                                                                 {u"E005"_s, u"研发(北京)"_s, u"王五"_s}};
        QTest::newRow("an advanced query sorted by 隶属部门, ties by number")
            << 2 << 0 << QStringList{u"职务"_s} << (three + QStringList{u"职务"_s})
            << QList<QStringList>{{u"E001"_s, u"销售部"_s, u"王小明"_s, u"经理"_s},
                                  {u"E004"_s, u"研发(北京)"_s, u"张三"_s, u"工程师"_s},
                                  {u"E005"_s, u"研发(北京)"_s, u"王五"_s, u"工程师"_s}};
        // The query leaves three people in the grid, yet range 1 must write all eight, so this
        // choice may not depend on the list.
        QTest::newRow("全部员工 after a query: everybody by department and number")
            << 1 << 1 << QStringList{} << three
            << QList<QStringList>{{u"E008"_s, u"测试组"_s, u"孙八"_s},    {u"E001"_s, u"销售部"_s, u"王小明"_s},
                                  {u"E002"_s, u"销售部"_s, u"李四"_s},    {u"E003"_s, u"销售部"_s, u"王芳"_s},
                                  {u"E004"_s, u"研发(北京)"_s, u"张三"_s}, {u"E005"_s, u"研发(北京)"_s, u"王五"_s},
                                  {u"E006"_s, u"研发(北京)"_s, u"赵六"_s}, {u"E007"_s, u"研发(北京)"_s, u"钱七"_s}};
    }

    void listAsShown()
    {
        QFETCH(int, list);
        QFETCH(int, range);
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, header);
        QFETCH(QList<QStringList>, rows);
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        if (list == 0) {
            clickNode(w, node(w, u"C2"_s));
            w->dgdmain_HeadClick(int(Schema::employeeColumns().indexOf(u"姓名"_s)));
        } else if (list == 1) {
            chooseColumn(w, u"姓名"_s);
            typeText(w->txtFind, u"王"_s);
        } else {
            // The condition leaves out whoever has no 职务, and the click on column 1 then sorts by
            // 隶属部门. E004 and E005 share a department and stay in number order.
            w->listQuery(u"高级查询"_s, {u"职务"_s}, u"职务 is not null"_s, {});
            w->dgdmain_HeadClick(1);
        }
        // Read before the export opens, so that the comparison at the end uses the order the grid
        // had at that moment.
        const QStringList shown = gridNumbers(w);

        frmOutput *out = openExport(w);
        QVERIFY(out);
        QVERIFY(out->optRange[1]->isChecked());
        QVERIFY(out->optRange[0]->isEnabled());
        out->optRange[range]->click();
        // Calling first() needs a match, so a ticked name must stand in litName exactly as
        // written.
        for (const QString &name : ticked)
            out->litName->findItems(name, Qt::MatchExactly).first()->setCheckState(Qt::Checked);
        QTemporaryDir folder;
        const QString file = folder.filePath(u"列表.xlsx"_s);
        fx.desktop.fileAnswers = {file};
        QTest::mouseClick(out->cmdOut, Qt::LeftButton);
        QCOMPARE(fx.desktop.messages.size(), 0);

        const ReadWorkbook book = readWorkbook(file);
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        QCOMPARE(book.rowTexts(1), header);
        QCOMPARE(bodyRows(book), rows);
        // For range 1 the grid still holds the query's rows, so only range 0 can be compared with
        // it. The file's body already equals rows, so matching the first column of rows against
        // the grid ties the file to the grid.
        if (range == 0) {
            QStringList written;
            for (const QStringList &row : rows)
                written << row.first();
            QCOMPARE(written, shown);
        }
    }

    void anEmptyListWritesNothing()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        clickNode(w, node(w, u"C3"_s)); // 空部门
        frmOutput *out = openExport(w);
        out->optRange[0]->click();
        QTemporaryDir folder;
        const QString file = folder.filePath(u"空.xlsx"_s);
        fx.desktop.fileAnswers = {file};
        // Queued before the click, because the message comes up while the click is being handled.
        fx.desktop.answers = {MsgResult::Ok};
        QTest::mouseClick(out->cmdOut, Qt::LeftButton);
        QCOMPARE(fx.desktop.messages.size(), 1);
        expectMessage(fx.desktop.messages[0], u"未找到记录,保存失败!"_s, MsgButtons::Ok, MsgIcon::Critical);
        // The refusal must not leave an empty workbook behind.
        QVERIFY(!QFile::exists(file));
    }
};

HV_TEST_MAIN(tst_frmOutputShown)
#include "tst_frmOutputShown.moc"
