// The roster's columns: the usual ones, each account's remembered choice, and the choice in the
// print window refusing what cannot be printed legibly.
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include "printing/RosterColumns.h"
#include "printing/RosterColumnsDialog.h"
#include "printing/RosterReport.h"

#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

// The tests cover which columns an account gets, how names become model positions, and how the
// dialog hands its choice to a check before it closes.
class tst_RosterColumns : public QObject {
    Q_OBJECT
private slots:
    void rememberedPerAccount()
    {
        AppFixture fx(false);
        const QStringList usual{u"序号"_s, u"员工编号"_s, u"姓名"_s, u"性别"_s, u"出生日期"_s, u"年龄"_s,
                                u"隶属部门"_s, u"职务"_s, u"离职类别"_s, u"离职日期"_s, u"联系电话"_s, u"身份证号"_s};
        QCOMPARE(RosterColumns::defaults(), usual);
        QCOMPARE(RosterColumns::remembered(u"admin"_s), usual);
        // Only this account's choice changes. The order is kept as given, 姓名 before 序号, and admin,
        // with nothing remembered, still gets the defaults.
        RosterColumns::remember(u"张会计"_s, {u"姓名"_s, u"序号"_s});
        QCOMPARE(RosterColumns::remembered(u"张会计"_s), (QStringList{u"姓名"_s, u"序号"_s}));
        QCOMPARE(RosterColumns::remembered(u"admin"_s), usual);
    }

    void positions_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("positions");
        // RowNumber stands where a model column index would, because 序号 is counted by the report
        // and not read from the model.
        const int n = RosterReport::RowNumber;
        // The field list in positions() has 员工编号 at 0, 隶属部门 at 1 and 姓名 at 2, so these two names
        // give 2, 0.
        QTest::newRow("in the order chosen") << QStringList{u"姓名"_s, u"员工编号"_s} << QList<int>{2, 0};
        QTest::newRow("序号 is no field") << QStringList{u"序号"_s, u"姓名"_s} << QList<int>{n, 2};
        QTest::newRow("a column the list lacks is left out") << QStringList{u"职务"_s, u"姓名"_s} << QList<int>{2};
    }
    void positions()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<int>, positions);
        QCOMPARE(RosterColumns::positions(names, {u"员工编号"_s, u"隶属部门"_s, u"姓名"_s}), positions);
    }

    void chooserRefusesWhatCannotBePrinted()
    {
        AppFixture fx(false);
        const QStringList fields{u"员工编号"_s, u"姓名"_s, u"备注"_s};
        QStringList checked;
        // The callback gets the ticked names and returns the reason for refusing them, or an empty
        // string to accept. It also records the names, so the test can see whether it ran and with
        // what.
        RosterColumnsDialog dialog(fields, {u"姓名"_s, u"序号"_s}, [&](const QStringList &names) {
            checked = names;
            return names.contains(u"备注"_s) ? u"太宽"_s : QString();
        });
        // The chosen ones first, in their order, then the rest.
        QStringList items;
        for (int i = 0; i < dialog.lstColumns->count(); ++i)
            items << dialog.lstColumns->item(i)->text();
        QCOMPARE(items, (QStringList{u"姓名"_s, u"序号"_s, u"员工编号"_s, u"备注"_s}));
        QCOMPARE(dialog.chosen(), (QStringList{u"姓名"_s, u"序号"_s}));

        // Item 3 is 备注, the one column the callback refuses.
        dialog.lstColumns->item(3)->setCheckState(Qt::Checked);
        dialog.cmdOK->click();
        QCOMPARE(fx.desktop.lastMessage().text, u"太宽"_s);
        QCOMPARE(fx.desktop.lastMessage().icon, MsgIcon::Critical);
        // Rejected is also the result a new QDialog starts with, so this shows that accept was not
        // reached.
        QCOMPARE(dialog.result(), int(QDialog::Rejected)); // still open

        // Nothing ticked is refused before the check.
        for (int i = 0; i < dialog.lstColumns->count(); ++i)
            dialog.lstColumns->item(i)->setCheckState(Qt::Unchecked);
        // The names from the first click are still here; without clearing them the emptiness check
        // below could not show that the callback was skipped.
        checked.clear();
        dialog.cmdOK->click();
        QCOMPARE(fx.desktop.lastMessage().text, u"请至少选择一列!"_s);
        QVERIFY(checked.isEmpty());

        // 默认 ticks the usual columns the list holds.
        dialog.cmdDefault->click();
        // 备注 is not a usual column and stays unticked. The order is the list's own, not that of
        // defaults(), which would put 序号 first.
        QCOMPARE(dialog.chosen(), (QStringList{u"姓名"_s, u"序号"_s, u"员工编号"_s}));
        dialog.cmdOK->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(checked, (QStringList{u"姓名"_s, u"序号"_s, u"员工编号"_s}));
    }
};

HV_TEST_MAIN(tst_RosterColumns)
#include "tst_RosterColumns.moc"
