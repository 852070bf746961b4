/*
 * Drives the yearly menu of the main window end to end: reminders, certification, registering and
 * undoing a death, and importing certifications from a workbook. Before a case runs, init builds a
 * fresh fixture with three departments and five people whose birth dates are counted from today,
 * then opens the main window. The cases act through menus, grids and buttons, and read results
 * back from widgets, recorded desktop messages and the database. Modal windows block the caller,
 * so their handling is armed before the menu entry is triggered.
 */
#include "support/LoggedInFixture.h"
#include "support/MainWindowShown.h"
#include "support/NoticeCloser.h"
#include "support/OpenWindow.h"
#include "support/TestMain.h"

#include "core/Value.h"
#include "data/RowReader.h"
#include "employee/frmEdit.h"
#include "exchange/frmCertifyImport.h"
#include "exchange/frmInput.h"
#include "formats/Workbook.h"
#include "main/frmInfo.h"
#include "platform/DataGrid.h"
#include "platform/Settings.h"
#include "platform/TreeView.h"
#include "yearly/YearRecords.h"
#include "yearly/frmCertify.h"
#include "yearly/frmDeath.h"
#include "yearly/frmRemind.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

/// The window of kind W on the screen, or nullptr.
template <class W>
W *shown()
{
    // A window that exists but is hidden counts as absent.
    W *window = openWindow<W>();
    return window && window->isVisible() ? window : nullptr;
}

/// Runs act on the modal window of kind W once it shows (a window opened modal blocks the test).
template <class W>
void whenShown(QObject *context, std::function<void(W *)> act)
{
    // Polls every 10 ms, because the blocked caller can only be served from the event loop the
    // modal window runs. Call this before the action that opens the window.
    auto *timer = new QTimer(context);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
        if (W *window = shown<W>()) {
            // Stopped before act runs: act may enter another event loop, where a further tick
            // would find the window still visible and run act again. deleteLater is used because
            // this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            act(window);
        }
    });
    timer->start();
}

// Column 0 must hold an item in every row, since the item is dereferenced unchecked. The order is
// kept, so comparisons also test the sorting.
QStringList column0(const QTableWidget *grid)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->item(r, 0)->text();
    return out;
}

// Gives a null string when no employee has the number.
QString statusOf(Connection &c, const QString &number)
{
    RowReader rows(c, u"select 状态 from 员工详细资料 where 员工编号 = ?"_s, {number});
    return rows.next() ? rows.text(0) : QString();
}

} // namespace

class tst_frmYear : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void remindersFollowTheTree();
    void deathFromTheGridUndoneFromTheForm();
    void certifyTheSelection();
    void importCertifications();
    void remindersAtLogin_data();
    void remindersAtLogin();

private:
    void selectRows(const QStringList &numbers);
    // Holds the fixture for one case, or one data row of a case; init creates it and cleanup
    // destroys it.
    std::unique_ptr<LoggedInFixture> m_app;
    frmInfo *m_main = nullptr;
    // Read once, so birth dates and expected dates are derived from the same day.
    QDate m_today = QDate::currentDate();
};

void tst_frmYear::init()
{
    m_app = std::make_unique<LoggedInFixture>();
    Connection &db = m_app->own;
    // The people below refer to departments as 1, 2 and 3, in the order of these inserts;
    // reordering them would move people to other departments.
    db.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values ('离退休办', '', '', 1)"_s);
    db.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values ('第一支部', '离退休办', '', 2)"_s);
    db.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values ('其他', '', '', 1)"_s);
    // Turning 80, 90 and 100 within the next 30 days; one in another department; one far off.
    const QList<std::tuple<QString, int, QDate>> people = {
        {u"Y01"_s, 2, m_today.addDays(3).addYears(-80)},   {u"Y02"_s, 2, m_today.addDays(10).addYears(-90)},
        {u"Y03"_s, 1, m_today.addDays(29).addYears(-100)}, {u"Y04"_s, 3, m_today.addDays(5).addYears(-70)},
        {u"Y05"_s, 2, m_today.addDays(60).addYears(-75)}};
    for (const auto &[number, department, birth] : people)
        db.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 出生日期, 状态) values (?, ?, ?, ?, '退休')"_s,
                   {number, department, u"姓名"_s + number, birth});
    m_main = showMainWindow();
    // The first activation shows the notices: over before the windows of the cases.
    const NoticeCloser notices;
    m_main->activateWindow();
    QTRY_COMPARE(notices.shows(), 1);
}

void tst_frmYear::cleanup()
{
    // A plain pointer that deletes nothing; cleared before the fixture goes, so it cannot be used
    // afterwards.
    m_main = nullptr;
    m_app.reset();
}

// Replaces the grid's selection with the rows whose first column is in numbers. Numbers not in the
// grid are skipped silently. Select without Clear lets the rows add up, and Rows widens the single
// index to the whole row.
void tst_frmYear::selectRows(const QStringList &numbers)
{
    DataGrid *grid = m_main->dgdmain;
    grid->clearSelection();
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (numbers.contains(grid->model()->index(r, 0).data().toString()))
            grid->selectionModel()->select(grid->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void tst_frmYear::remindersFollowTheTree()
{
    m_main->mnuYear[0]->trigger();
    frmRemind *w = shown<frmRemind>();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"提醒"_s);
    QCOMPARE(w->spnDays->value(), 30);
    // Sorted by the coming birthday, not by number: 3, 5, 10 and 29 days ahead. Y05, at 60 days,
    // falls outside the 30.
    QCOMPARE(column0(w->grdList[frmRemind::Birthdays]), (QStringList{u"Y01"_s, u"Y04"_s, u"Y02"_s, u"Y03"_s}));
    QCOMPARE(w->grdList[frmRemind::Birthdays]->item(0, 6)->text(), u"整寿"_s);
    QCOMPARE(w->grdList[frmRemind::Birthdays]->item(3, 6)->text(), u"百岁"_s);
    QCOMPARE(w->tabList->tabText(frmRemind::Elderly), u"高龄(2)"_s); // Y01 and Y03 turn 80 and 100 later
    QCOMPARE(w->lblScope->text(), u"范围: 全公司"_s);

    // 离退休办 with 含下属部门: its own people and those of 第一支部.
    m_main->chkSub->setChecked(true);
    // The reminder window stays open while the tree is clicked, so this checks that it follows a
    // change of department.
    TreeView *tree = &m_main->tvwManage();
    QTreeWidgetItem *node = tree->nodeAt(2);
    QVERIFY(TreeView::text(node).startsWith(u"离退休办"_s));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    QCOMPARE(w->lblScope->text(), u"范围: 离退休办及下属部门"_s);
    QCOMPARE(column0(w->grdList[frmRemind::Birthdays]), (QStringList{u"Y01"_s, u"Y02"_s, u"Y03"_s}));
    // Y03 comes first as the only one directly in the upper department; the others follow by
    // number. Y05 appears here because this list is not bound to the 30 days.
    QCOMPARE(column0(w->grdList[frmRemind::Uncertified]), (QStringList{u"Y03"_s, u"Y01"_s, u"Y02"_s, u"Y05"_s}));

    // A double click opens the person in the employee form.
    w->tabList->setCurrentIndex(frmRemind::Birthdays);
    // Row 1 is Y02 only in the narrowed list; for the whole company it would be Y04.
    w->grdList_DblClick(1);
    frmEdit *form = shown<frmEdit>();
    QVERIFY(form);
    QCOMPARE(form->TxtPersonal[21]->text(), u"Y02"_s);
}

void tst_frmYear::deathFromTheGridUndoneFromTheForm()
{
    selectRows({u"Y02"_s});
    QString who;
    // The lambda runs while trigger below is blocked, so capturing who by reference is sound and
    // its value is ready once trigger returns.
    whenShown<frmDeath>(this, [&](frmDeath *d) {
        who = d->lblWho->text();
        QCOMPARE(d->cmdUndo->isEnabled(), false);
        d->dtpDate->setDate(m_today.addDays(-2));
        d->txtNote->setText(u"病故"_s);
        d->cmdOK->click();
    });
    m_main->mnuYear[2]->trigger();
    QCOMPARE(who, u"Y02 姓名Y02"_s);
    // The confirmation is the last message but one, followed by the result.
    QCOMPARE(m_app->desktop.messages.at(m_app->desktop.messages.size() - 2).text, u"确认要登记去世吗?"_s);
    QCOMPARE(m_app->desktop.lastMessage().text, u"登记成功!"_s);
    QCOMPARE(statusOf(m_app->own, u"Y02"_s), u"去世"_s);
    const auto entry = DeathRegister::of(m_app->own, u"Y02"_s);
    QVERIFY(entry);
    QCOMPARE(entry->date, m_today.addDays(-2));

    // The employee form's context menu shows the registration and undoes it.
    m_main->openEmployee(u"Y02"_s);
    frmEdit *form = shown<frmEdit>();
    QVERIFY(form);
    QCOMPARE(form->cboPersonal[14]->currentText(), u"去世"_s);
    QString state;
    // The same window now opens in its other state: OK is disabled and undo is available.
    whenShown<frmDeath>(this, [&](frmDeath *d) {
        state = d->lblState->text();
        QCOMPARE(d->cmdOK->isEnabled(), false);
        QCOMPARE(d->txtNote->text(), u"病故"_s);
        d->cmdUndo->click();
    });
    form->mnuDeath->trigger();
    QCOMPARE(state, u"已登记去世。恢复将撤销这次登记，状态恢复为登记前的“退休”。"_s);
    QCOMPARE(m_app->desktop.lastMessage().text, u"恢复成功!"_s);
    QCOMPARE(statusOf(m_app->own, u"Y02"_s), u"退休"_s);
    // The form stayed open during the undo and must show the restored status without being
    // reopened.
    QCOMPARE(form->cboPersonal[14]->currentText(), u"退休"_s);
}

void tst_frmYear::certifyTheSelection()
{
    // Y01 is certified beforehand, so selecting Y01 and Y03 yields one new record and one skipped.
    Certification::record(m_app->own, {u"Y01"_s}, m_today, u"本人到场"_s, QString());
    selectRows({u"Y01"_s, u"Y03"_s});
    QString who;
    whenShown<frmCertify>(this, [&](frmCertify *c) {
        who = c->lblWho->text();
        QCOMPARE(c->cboWay->count(), 4);
        c->cboWay->setCurrentIndex(2);
        c->cmdOK->click();
    });
    m_main->mnuYear[1]->trigger();
    QCOMPARE(who, u"姓名Y01、姓名Y03 共 2 人"_s);
    QCOMPARE(m_app->desktop.lastMessage().text,
             u"已记录 1 人的资格认证；1 人%1年度已认证，未重复记录。"_s.arg(m_today.year()));
    RowReader rows(m_app->own, u"select 员工编号, 认证方式, 登记人 from 资格认证 order by 员工编号"_s);
    QStringList stored;
    while (rows.next())
        stored << rows.text(0) + u' ' + rows.text(1) + u' ' + rows.text(2);
    // Y01 keeps its first way of certifying; the one chosen in the window is stored for Y03 only.
    QCOMPARE(stored, (QStringList{u"Y01 本人到场 admin"_s, u"Y03 上门认证 admin"_s}));
}

void tst_frmYear::importCertifications()
{
    // With Y02 already certified, the three data rows cover the three outcomes: Y01 is new, Y02
    // already certified and Y99 unknown.
    Certification::record(m_app->own, {u"Y02"_s}, m_today, u"本人到场"_s, QString());
    const QString path = m_app->dir.path() + u"/认证.xlsx"_s;
    {
        // The inner scope destroys the workbook before the import opens the file.
        Workbook book;
        Worksheet &sheet = book.worksheet(1);
        const QList<QStringList> rows = {{u"员工编号"_s, u"认证日期"_s, u"认证方式"_s},
                                         {u"Y01"_s, Value::formatDate(m_today), u"视频认证"_s},
                                         {u"Y02"_s, Value::formatDate(m_today), u"视频认证"_s},
                                         {u"Y99"_s, Value::formatDate(m_today), u"视频认证"_s}};
        // Worksheet cells count from 1, the lists from 0.
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                sheet.setText(r + 1, c + 1, rows[r][c]);
        book.saveAs(path);
    }
    // Queued before the menu entry is triggered, as the answer to its file prompt.
    m_app->desktop.fileAnswers << path;
    m_main->mnuYear[3]->trigger();
    frmCertifyImport *w = shown<frmCertifyImport>();
    QVERIFY(w);
    QCOMPARE(w->lblCount->text(), u"新增1条，已认证1条，拒绝1条"_s);
    QCOMPARE(w->grdPreview->item(1, 1)->text(), u"已认证"_s);
    QCOMPARE(w->grdPreview->item(2, 2)->text(), u"找不到员工编号为“Y99”的员工"_s);
    // Counted beforehand because the folder may already hold logs; the import must add exactly
    // one.
    const int logs = int(QDir(frmInput::logFolder()).entryList(QDir::Files).size());
    QTest::mouseClick(w->cmdIn, Qt::LeftButton);
    const QString refused = m_app->dir.path() + u"/认证-未导入.xlsx"_s;
    QCOMPARE(m_app->desktop.lastMessage().text,
             u"导入成功! 新增1条资格认证。\r\n1条已认证，未重复记录。\r\n1条未导入，已保存到“%1”。"_s.arg(
                 QDir::toNativeSeparators(refused)));
    QVERIFY(QFileInfo::exists(refused));
    QCOMPARE(int(QDir(frmInput::logFolder()).entryList(QDir::Files).size()), logs + 1);
    RowReader rows(m_app->own, u"select 员工编号, 认证方式 from 资格认证 order by 员工编号"_s);
    QStringList stored;
    while (rows.next())
        stored << rows.text(0) + u' ' + rows.text(1);
    QCOMPARE(stored, (QStringList{u"Y01 视频认证"_s, u"Y02 本人到场"_s}));
}

// Both rows have admin tick the box; they differ in who logs in afterwards.
void tst_frmYear::remindersAtLogin_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("shownAfter");
    QTest::newRow("the account that asked") << u"admin"_s << true;
    QTest::newRow("another account") << u"clerk"_s << false;
}

void tst_frmYear::remindersAtLogin()
{
    QFETCH(QString, account);
    QFETCH(bool, shownAfter);
    // Off by default; ticked by admin in the window.
    QVERIFY(!frmRemind::shownAtLogin(u"admin"_s));
    m_main->mnuYear[0]->trigger();
    frmRemind *w = shown<frmRemind>();
    QVERIFY(w);
    QVERIFY(!w->chkAtLogin->isChecked());
    w->chkAtLogin->click();
    QVERIFY(frmRemind::shownAtLogin(u"admin"_s));
    // Both windows are closed so that a new main window can go through its first activation again.
    w->unload();
    m_main->unload();
    m_main = nullptr;

    // Switches the account directly, without the login window.
    gUserName = account;
    // Must exist before the activation below, which brings up the notices.
    NoticeCloser notices;
    auto *main = new frmInfo;
    main->showForm();
    main->activateWindow();
    QTRY_COMPARE(notices.shows(), 1);
    if (shownAfter) {
        QTRY_VERIFY(shown<frmRemind>());
    } else {
        // Absence cannot be waited for as a condition, so events run for 50 ms to give the window
        // a chance to appear.
        QTest::qWait(50);
        QVERIFY(!shown<frmRemind>());
    }
    // The choice stays off for the others and can be taken back.
    QVERIFY(!frmRemind::shownAtLogin(u"clerk"_s));
    // The key ends in the account name, which keeps the choice separate per account. Writing 0
    // returns admin to the state this case requires at its start.
    SaveSetting(appTitle(), u"Reminders"_s, u"AtLogin_admin"_s, u"0"_s);
}

// The moc include that follows is needed because the Q_OBJECT class is declared in a source file,
// not a header.
HV_TEST_MAIN(tst_frmYear)
#include "tst_frmYear.moc"
