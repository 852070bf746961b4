#include "support/AppFixture.h"
#include "support/ChildWindowCase.h"
#include "support/NoticeCloser.h"
#include "support/EmployeeRows.h"
#include "support/MainStandIn.h"
#include "support/TestMain.h"
#include "support/Typing.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "core/Value.h"
#include "employee/frmEdit.h"
#include "text/IdCard.h"
#include "employee/frmHistory.h"
#include "printing/CardSource.h"
#include "main/frmInfo.h"
#include "main/StatusPanels.h"
#include "notices/frmView.h"
#include "platform/DataGrid.h"
#include "platform/DatePicker.h"
#include "platform/Fonts.h"
#include "platform/PictureBox.h"
#include "platform/TreeView.h"
#include "platform/Twips.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// closeWithChanges_data has a column of type QList<MsgResult>. Test data columns travel through
// Qt's meta-type system, which has to know the element type.
Q_DECLARE_METATYPE(MsgResult)

namespace {

// The order decides both the position and the key of the tree nodes. With the rows of init() it
// gives 销售部 (level 1, id 1), 研发部 (level 1, id 2), 测试组 (level 2, id 3), although 测试组 is inserted
// first.
const QString SelectDepartments = u"select * from 隶属部门 order by 层次,id"_s;

/// Employees of a department, through the view, on the given connection.
int headCount(Connection &db, const QString &department)
{
    Recordset rs;
    // The view is asked by department name; the employee table itself holds the department's id in
    // 隶属部门, so the same condition on the table would not match a name.
    rs.open(u"select 员工编号 from v员工详细资料 where 隶属部门 = ?"_s, db, CursorType::Dynamic, LockType::ReadOnly,
            {department});
    return rs.recordCount();
}

/// The main window as the form sees it: the company node "A" and one node per department in
/// the order of the department query, status panel 3, the file dialog, a record of ManageLoad,
/// and whether the nodes carry head counts.
class FakeMain : public MainStandIn {
public:
    explicit FakeMain(Connection &db)
    {
        tree.addNode({}, u"A"_s, u"公司"_s, 0);
        Recordset rs;
        rs.open(SelectDepartments, db, CursorType::Dynamic, LockType::ReadOnly);
        // Counting starts at 1, so the keys are C1, C2, C3. The company node takes position 1,
        // which puts 销售部 (C1) at position 2, 研发部 (C2) at 3 and 测试组 (C3) at 4; the tests pass these
        // positions to nodeText().
        for (int n = 1; !rs.eof(); ++n, rs.moveNext()) {
            const QString name = rs.field(u"隶属部门"_s).text();
            tree.addNode(u"A"_s, u"C"_s + QString::number(n), name + u'(' + QString::number(headCount(db, name)) + u')', 0);
        }
        // A fixed starting text, independent of gTotals. A test that still finds it after a save
        // knows that the form did not write the panel.
        panel3 = u"公司员工数:0个"_s;
    }

    // Asked through the base class, so a test can switch the counts off by clearing the member
    // before the form saves or deletes.
    bool showsHeadCounts() override { return counts; }

    QString nodeText(int position) const { return TreeView::text(tree.nodeAt(position)); }

    bool counts = true;
};

/// Every label of the form that names a column, in array order.
QList<QLabel *> columnLabels(const frmEdit &f)
{
    // The last two entries of lblCorp, 工龄 and 本单位工龄, are left out because no column of the
    // employee table belongs to them. windowAndControls() compares the result with the table's
    // columns, so a label added here needs a column and the reverse.
    QList<QLabel *> labels{f.lblCboManage};
    labels += QList<QLabel *>(f.lblTxtPersonal.begin(), f.lblTxtPersonal.end());
    labels += QList<QLabel *>(f.lblCboPersonal.begin(), f.lblCboPersonal.end());
    labels += QList<QLabel *>(f.lblDate.begin(), f.lblDate.end());
    labels << f.lblCorp[0] << f.lblCorp[1];
    return labels;
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and around each row of its _data
// function, so rows do not build on one another. The tests address controls by array index:
// cmdEdit 0 adds, 1 saves, 2 cancels, 3 deletes and 4 closes; TxtPersonal 21 is the employee
// number, 18 the name and 4 the telephone. Renumbering one of these arrays in the form means going
// through the indexes here.
class tst_frmEdit : public QObject, public ChildWindowCase<FakeMain> {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAndControls();
    void historyOfTheEmployee();
    void layoutFitsWithoutOverlap();
    void loadListsDepartmentsAndSelectsCurrent_data();
    void loadListsDepartmentsAndSelectsCurrent();
    void writeRule_data();
    void writeRule();
    void validationOrder_data();
    void validationOrder();
    void duplicateNumber_data();
    void duplicateNumber();
    void renumberToFreeNumber();
    void renumberInOtherLetterCase();
    void unchangedSaveKeepsRowByteForByte_data();
    void unchangedSaveKeepsRowByteForByte();
    void typedTextStoredAsTyped_data();
    void typedTextStoredAsTyped();
    void yearsBelow1000_data();
    void yearsBelow1000();
    void saveOfRowDeletedMeanwhile_data();
    void saveOfRowDeletedMeanwhile();
    void numberStoredAsItIsLookedUp_data();
    void numberStoredAsItIsLookedUp();
    void addUpdatesTotalsAndNode();
    void moveUpdatesBothDepartmentNodes();
    void nodeWithoutCountWhileCountsHidden();
    void deleteEmployee_data();
    void deleteEmployee();
    void cancelAfterAdd_data();
    void cancelAfterAdd();
    void dropDownRefillKeepsText_data();
    void dropDownRefillKeepsText();
    void dropDownOfMissingTable();
    void dateAndNumberBoxesOnLeaving_data();
    void dateAndNumberBoxesOnLeaving();
    void pickerFillsDateBox();
    void badDateIsReportedAndNothingStored();
    void recordRoundTrip();
    void photoButtons();
    void missingPhotoFileKeepsPath();
    void photoKeptInTheData();
    void oversizedPhotoRefused();
    void loadOfUnknownNumber();
    void enterPressesClose_data();
    void enterPressesClose();
    void closeWithChanges_data();
    void closeWithChanges();
    void photoFitsTheBox();
    void charactersCountedInTheBoxes_data();
    void charactersCountedInTheBoxes();
    void withTheMainWindow();

private:
    frmEdit *open();
    frmEdit *openFor(const QString &number);
    frmEdit *openActive();
    void insertEmployee(const QString &number, const QString &name, int departmentId);
    /// The stored value of column for the employee; nullopt when there is no such employee.
    std::optional<QVariant> stored(const QString &number, const QString &column);
    int employeeRows();
    /// Every column of the employee's row as the file holds it: kind and exact value.
    QStringList rowBytes(const QString &number);
    void fillIdentity(frmEdit *f, int department, const QString &number, const QString &name);
};

void tst_frmEdit::init()
{
    // Has to come first: the inserts below need m_db.
    startCase();
    // Departments 销售部 (id 1), 研发部 (id 2) and 测试组 (id 3, under 研发部), inserted so that
    // the department order (by level, then id) differs from the order of insertion.
    const QString insert = u"insert into 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) values (?, ?, ?, '', ?)"_s;
    // The third value is the parent department, given by its name and not its id; an empty text
    // marks a department at the top level.
    m_db->execute(insert, {3, u"测试组"_s, u"研发部"_s, 2});
    m_db->execute(insert, {1, u"销售部"_s, u""_s, 1});
    m_db->execute(insert, {2, u"研发部"_s, u""_s, 1});
    // Created after the departments, because its constructor builds the tree from them. A
    // department inserted later would have no node.
    m_main = std::make_unique<FakeMain>(*m_db);
}

void tst_frmEdit::cleanup()
{
    endCase();
}

// Makes one insert and one change to an employee, then opens the history from the form's menu and
// reads what it lists. The values are gathered while the history window is open and compared after
// it has closed.
void tst_frmEdit::historyOfTheEmployee()
{
    m_db->execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E001', 2, '张三')"_s);
    gConnection->execute(u"update 员工详细资料 set 姓名 = '张三丰' where 员工编号 = 'E001'"_s);
    frmEdit *f = openFor(u"E001"_s);
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f));
    QCOMPARE(f->mnuHistory->text(), u"变更记录(&H)..."_s);
    QString title;
    QStringList fields;
    QWidget *owner = nullptr;
    // Queued before trigger() because the results are read straight after it: the lambda has to
    // run while trigger() is still busy showing the history window. It copies what it needs into
    // the captured locals and sends Escape, which lets trigger() return.
    QTimer::singleShot(0, this, [&] {
        // The history window is created inside the form's code, so no pointer to it reaches the
        // test; it is looked up among the open forms. Visibility is checked too, so that a hidden
        // instance is not taken for the one just opened.
        for (Form *form : Form::forms())
            if (auto *history = qobject_cast<frmHistory *>(form); history && history->isVisible()) {
                title = history->windowTitle();
                owner = history->parentWidget();
                for (int r = 0; r < history->grdHistory->rowCount(); ++r)
                    fields << history->grdHistory->item(r, 2)->text();
                QTest::keyClick(history, Qt::Key_Escape);
            }
    });
    f->mnuHistory->trigger();
    QCOMPARE(title, u"变更记录－张三丰（E001）"_s);
    QCOMPARE(owner, f); // transient for the form that opened it
    QCOMPARE(fields, QStringList({u"姓名"_s, u"(整行)"_s})); // the change, then the row as it was added
    // The focus is back in the form.
    QTRY_COMPARE(QGuiApplication::focusWindow(), f->windowHandle());
}

// Shows the form without loading an employee. Which department it selects depends on gCurDept at
// this moment.
frmEdit *tst_frmEdit::open()
{
    auto *f = new frmEdit;
    f->showForm();
    return f;
}

// The number goes into gCurEmpNo first because subLoad() takes no argument and reads it from
// there. An empty number is allowed and gives a form with no employee shown.
frmEdit *tst_frmEdit::openFor(const QString &number)
{
    gCurEmpNo = number;
    frmEdit *f = open();
    f->subLoad();
    return f;
}

// For tests that send keys or depend on focus events: a widget gets real focus only in the active
// window. A window that fails to activate is merely warned about here, so the focus checks of the
// test itself are what fail then.
frmEdit *tst_frmEdit::openActive()
{
    frmEdit *f = open();
    f->activateWindow();
    if (!QTest::qWaitForWindowActive(f))
        qWarning("the form did not become active");
    return f;
}

void tst_frmEdit::insertEmployee(const QString &number, const QString &name, int departmentId)
{
    // Written straight to the table, past the form's checks. The three text columns get empty text
    // while columns not named here, such as 联系电话, stay NULL; tests that compare whole rows rely on
    // that difference.
    m_db->execute(u"insert into 员工详细资料 (员工编号, 姓名, 隶属部门, 离职类别, 状态, 照片路径) values (?, ?, ?, '', '', '')"_s,
                  {number, name, departmentId});
}

std::optional<QVariant> tst_frmEdit::stored(const QString &number, const QString &column)
{
    return storedEmployeeValue(*m_db, number, column);
}

int tst_frmEdit::employeeRows()
{
    // The leading :: is needed. Without it the name would resolve to this member, which takes no
    // argument, and the call would not compile.
    return ::employeeRows(*m_db);
}

QStringList tst_frmEdit::rowBytes(const QString &number)
{
    return employeeRowBytes(*m_db, number);
}

void tst_frmEdit::fillIdentity(frmEdit *f, int department, const QString &number, const QString &name)
{
    // The department is a position in the list, not an id: 0 selects 销售部, whose id is 1. With -1
    // nothing is selected, which validationOrder() uses for the missing department.
    f->cboManage->setCurrentIndex(department);
    f->TxtPersonal[21]->setText(number);
    f->TxtPersonal[18]->setText(name);
}

// ---------------------------------------------------------------------------------------------

void tst_frmEdit::windowAndControls()
{
    // Asking for the window id makes Qt create the native window. Without it windowHandle() of the
    // frame could still be null, and the comparison of the transient parent below would have
    // nothing to compare with.
    m_main->frame.winId();
    frmEdit *f = open();
    QVERIFY(!m_main->frame.isEnabled());
    QVERIFY(f->windowHandle());
    QCOMPARE(f->windowHandle()->transientParent(), m_main->frame.windowHandle());

    QCOMPARE(f->windowTitle(), u"员工资料-编辑"_s);
    QVERIFY(f->windowFlags() & Qt::Dialog);
    QVERIFY(!(f->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(f->minimumSize(), f->maximumSize());
    // Measures are given in twips, 1/1440 of an inch, and converted with Twips::toPx(), so the
    // expectation follows the conversion rather than a fixed number of pixels.
    QCOMPARE(f->outerGeometry().size(), QSize(Twips::toPx(9975), Twips::toPx(6720)));
    QCOMPARE(f->font().families(), Fonts::song(9).families());
    QCOMPARE(f->font().pointSize(), 9);

    QCOMPARE(f->fraEdit[2]->title(), u"当前记录"_s);
    QCOMPARE(f->fraEdit[3]->title(), u"一寸照片"_s);
    QCOMPARE(f->stbEdit->count(), 2);
    QCOMPARE(f->stbEdit->tabText(0), u"基本档案"_s);
    QCOMPARE(f->stbEdit->tabText(1), u"职员信息"_s);
    QCOMPARE(f->stbEdit->currentIndex(), 1);

    // The five buttons, left to right, 关闭 the default and 取消 off.
    QList<QPushButton *> buttons(f->cmdEdit.begin(), f->cmdEdit.end());
    // The array order is not the order on screen: 删除 is cmdEdit[3] and stands left of 取消,
    // cmdEdit[2]. Sorting by x gives the order a user sees, and the two checks after the captions
    // tie positions back to indexes.
    std::sort(buttons.begin(), buttons.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
    QStringList captions;
    for (auto *b : buttons)
        captions << b->text();
    QCOMPARE(captions, QStringList({u"添加(&A)"_s, u"保存(&S)"_s, u"删除(&D)"_s, u"取消(&C)"_s, u"关闭(&C)"_s}));
    QCOMPARE(buttons[1], f->cmdEdit[1]);
    QCOMPARE(buttons[2], f->cmdEdit[3]);
    QVERIFY(f->cmdEdit[4]->isDefault());
    QVERIFY(!f->cmdEdit[2]->isEnabled());
    for (int i : {0, 1, 3, 4})
        QVERIFY(f->cmdEdit[i]->isEnabled());
    QCOMPARE(f->cmdPersonal[0]->text(), u"添加照片"_s);
    QCOMPARE(f->cmdPersonal[1]->text(), u"清除照片"_s);
    QCOMPARE(f->imgPersonal->size(), QSize(Twips::toPx(975), Twips::toPx(1275)));
    QVERIFY(f->fraEdit[3]->isAncestorOf(f->imgPersonal));

    // The captions are the columns: every column of the employee table exactly once, the
    // photo path aside, which has no label.
    QStringList bound;
    for (QLabel *label : columnLabels(*f))
        bound << label->text();
    bound << u"照片路径"_s;
    // Both lists are sorted and compared as lists, not as sets, so a missing column, an unknown
    // caption and a caption used twice each make the comparison fail.
    QStringList columns = Schema::employeeColumns();
    bound.sort();
    columns.sort();
    QCOMPARE(bound, columns);
    QCOMPARE(f->lblCorp[2]->text(), u"工龄"_s);
    QCOMPARE(f->lblCorp[3]->text(), u"本单位工龄"_s);
    for (QComboBox *box : f->cboPersonal)
        QVERIFY(box->isEditable());
    QVERIFY(!f->cboManage->isEditable());
    for (QLineEdit *box : f->txtCorp)
        QCOMPARE(maxCharacters(box), 3);

    // Each box announced by its label, multi-line boxes where the text is long.
    for (size_t i = 0; i < f->TxtPersonal.size(); ++i) {
        // TextBox wraps either a line edit or a multi-line edit. The buddy has to be that inner
        // editor, since it is the widget that takes the focus when the label's shortcut is
        // pressed.
        QCOMPARE(f->lblTxtPersonal[i]->buddy(), f->TxtPersonal[i]->editor());
        // Box 11 is 备注, 17 is 个人简历 and 20 is 职责.
        const bool multi = i == 11 || i == 17 || i == 20;
        QCOMPARE(f->TxtPersonal[i]->isMultiLine(), multi);
        if (multi)
            QCOMPARE(f->TxtPersonal[i]->plainTextEdit()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    for (size_t i = 0; i < f->cboPersonal.size(); ++i)
        QCOMPARE(f->lblCboPersonal[i]->buddy(), f->cboPersonal[i]);
    for (size_t i = 0; i < f->txtDate.size(); ++i)
        QCOMPARE(f->lblDate[i]->buddy(), f->txtDate[i]);
    for (size_t i = 0; i < f->txtCorp.size(); ++i)
        QCOMPARE(f->lblCorp[i]->buddy(), f->txtCorp[i]);
    QCOMPARE(f->lblCboManage->buddy(), f->cboManage);

    // Each field on its page, in the reading order of that page.
    const QList<QStringList> pages = {
        {u"隶属部门"_s, u"员工编号"_s, u"姓名"_s},
        {u"性别"_s, u"民族"_s, u"出生日期"_s, u"年龄"_s, u"政治面貌"_s, u"身份证号"_s, u"籍贯"_s, u"户口性质"_s,
         u"户口"_s, u"邮编"_s, u"地址"_s, u"联系电话"_s, u"电子邮件"_s, u"学历"_s, u"专业"_s, u"毕业院校"_s,
         u"外语水平"_s, u"外语语种"_s, u"电脑水平"_s, u"特长"_s, u"个人简历"_s, u"备注"_s, u"配偶姓名"_s,
         u"配偶年龄"_s, u"配偶单位"_s},
        {u"入本单位日期"_s, u"离职日期"_s, u"离职类别"_s, u"合同号"_s, u"合同终止日期"_s, u"合同签订日期"_s, u"职务"_s,
         u"状态"_s, u"职责"_s, u"行政级别"_s, u"何时工作"_s, u"工龄"_s, u"银行名称"_s, u"银行帐号"_s, u"工资等级"_s,
         u"社保证号"_s, u"暂住证号"_s, u"就业证号"_s, u"医保证号"_s, u"养老保险号"_s, u"本单位工龄"_s}};
    const QList<QWidget *> containers = {f->fraEdit[2], f->stbEdit->widget(0), f->stbEdit->widget(1)};
    for (int page = 0; page < pages.size(); ++page) {
        // Entry 0 of the list is the frame above the tabs, 1 and 2 are the two tab pages, hence
        // the shift by one. For the frame the chosen tab makes no difference.
        f->stbEdit->setCurrentIndex(page == 2 ? 1 : 0);
        // Forces the layout to place its children now, so that the geometries read below are final
        // without waiting for the event loop.
        containers[page]->layout()->activate();
        const QList<QLabel *> labels = containers[page]->findChildren<QLabel *>();
        // Holds the x of the last label and the height of the line it is on. The start value lies
        // above and left of the container, so the first label passes as a new line.
        QPoint previous(-1, -1);
        for (const QString &caption : pages[page]) {
            auto found = std::find_if(labels.begin(), labels.end(), [&](QLabel *l) { return l->text() == caption; });
            QVERIFY2(found != labels.end(), qPrintable(caption));
            const QPoint at = (*found)->geometry().center();
            // Labels on one line may differ a little in height, so centres less than 4 pixels
            // apart count as the same line. A new line has to lie more than 4 pixels lower; on the
            // same line the label has to be further right.
            const bool sameLine = (*found)->geometry().top() == previous.y() || qAbs(at.y() - previous.y()) < 4;
            QVERIFY2(at.y() > previous.y() + 4 || (sameLine && at.x() > previous.x()), qPrintable(caption));
            // On the same line the old y is kept, so small differences do not add up. With centres
            // at 100, 102 and 103 the third is compared with 100, not with 102.
            previous = QPoint(at.x(), sameLine ? previous.y() : at.y());
        }
    }

    // The separators: above 配偶姓名 on page 0, above 行政级别 and 社保证号 on page 1.
    auto lineAbove = [f](QFrame *line, QLabel *label) {
        // Geometry is relative to the parent, so the two can be compared only when they share one.
        // The line has to end above the label with a gap of less than 12 pixels.
        return line->parentWidget() == label->parentWidget() && line->geometry().bottom() < label->geometry().top()
            && label->geometry().top() - line->geometry().bottom() < 12;
    };
    QVERIFY(lineAbove(f->linEdit[0], f->lblTxtPersonal[7]));
    QVERIFY(lineAbove(f->linEdit[1], f->lblCboPersonal[10]));
    QVERIFY(lineAbove(f->linEdit[2], f->lblTxtPersonal[12]));

    // Only the picker's button shows, right of its date box.
    for (size_t i = 0; i < f->txtDate.size(); ++i) {
        QCOMPARE(f->DTPDate[i]->parentWidget(), f->txtDate[i]->parentWidget());
        // QRect::right() is the last pixel inside the rectangle, so the neighbour starts at
        // right() + 1. Starting there and ending 270 twips further right, the visible part of the
        // picker is exactly 270 twips wide.
        QCOMPARE(f->DTPDate[i]->geometry().right() - f->txtDate[i]->geometry().right(), Twips::toPx(270));
        QCOMPARE(f->DTPDate[i]->geometry().left(), f->txtDate[i]->geometry().right() + 1);
    }
    // The photo frame stands to the right of 特长.
    const QRect special = f->TxtPersonal[10]->geometry();
    const QRect photo = f->fraEdit[3]->geometry();
    QVERIFY(photo.left() > special.right());
    QVERIFY(photo.top() <= special.top() && photo.bottom() >= special.bottom());
}

// Checks both tab pages for widgets that stick out of the page, lie over one another or cut off
// their caption. The sizes are measured with the fonts of the running machine, so a change of font
// or caption can make it fail as well as a change of layout.
void tst_frmEdit::layoutFitsWithoutOverlap()
{
    frmEdit *f = open();
    const int line = f->fontMetrics().height();
    for (int page = 0; page < 2; ++page) {
        f->stbEdit->setCurrentIndex(page);
        QWidget *container = f->stbEdit->widget(page);
        container->layout()->activate();
        QList<QWidget *> placed;
        // Takes direct children alone, since deeper ones have geometry relative to another parent.
        // The cast drops objects that are not widgets, such as the layout, and the window check
        // drops pop-ups that merely belong to the page.
        for (QObject *child : container->children())
            if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
                placed << w;
        // Guards the loops below: with an empty or nearly empty page they would pass without
        // having compared anything.
        QVERIFY(placed.size() > 20);
        for (int i = 0; i < placed.size(); ++i) {
            const QRect r = placed[i]->geometry();
            QVERIFY2(container->rect().contains(r), placed[i]->metaObject()->className());
            // Starting at i + 1 compares each pair once and keeps a widget from being compared
            // with itself.
            for (int j = i + 1; j < placed.size(); ++j)
                QVERIFY2(!r.intersects(placed[j]->geometry()),
                         qPrintable(QString::number(page) + u' ' + QString::number(i) + u'/' + QString::number(j)));
            if (auto *label = qobject_cast<QLabel *>(placed[i]))
                QVERIFY2(r.width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
    }
    // Single-line boxes show a whole line of text; multi-line boxes at least two.
    for (TextBox *box : f->TxtPersonal)
        QVERIFY(box->height() >= (box->isMultiLine() ? 2 * line + 4 : line + 4));
    // Columns line up across the frame and both pages.
    const int frameX = f->TxtPersonal[21]->mapTo(f, QPoint()).x();
    // The three boxes have different parents, so their own x values cannot be compared; mapTo()
    // brings them to the form's coordinates first.
    QCOMPARE(f->cboPersonal[1]->mapTo(f, QPoint()).x(), frameX);
    QCOMPARE(f->txtDate[3]->mapTo(f, QPoint()).x(), frameX);
}

void tst_frmEdit::loadListsDepartmentsAndSelectsCurrent_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("selected");
    QTest::newRow("department of the tree") << u"研发部"_s << 1;
    QTest::newRow("no department") << QString() << -1;
    QTest::newRow("unknown department") << u"财务部"_s << -1;
}

// Opens the form with different values of gCurDept and checks the department list, the selection
// and then a plain close. Closing without a save has to free the main window, show no message and
// ask for no reload.
void tst_frmEdit::loadListsDepartmentsAndSelectsCurrent()
{
    QFETCH(QString, current);
    QFETCH(int, selected);
    // Has to be set before open(), because the form chooses its department while it loads. A name
    // that is not in the list leaves the selection at -1, just like no name.
    gCurDept = current;
    frmEdit *f = open();
    QCOMPARE(itemsOf(f->cboManage), QStringList({u"销售部"_s, u"研发部"_s, u"测试组"_s}));
    // Runs parallel to the entries of the list: the entry at position i has the id intDeptId[i]. A
    // change in the order of one has to be made in the other, or employees are stored under the
    // wrong department.
    QCOMPARE(f->intDeptId, std::vector<qint16>({1, 2, 3}));
    QCOMPARE(f->cboManage->currentIndex(), selected);
    QVERIFY(!f->blnAdding);
    QVERIFY(!m_main->frame.isEnabled());

    QTest::mouseClick(f->cmdEdit[4], Qt::LeftButton);
    QVERIFY(f->isUnloaded());
    QVERIFY(m_main->frame.isEnabled());
    QVERIFY(desk().messages.isEmpty());
    QVERIFY(m_main->loads.isEmpty());
}

void tst_frmEdit::writeRule_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("expected"); // invalid: NULL
    QTest::addColumn<bool>("cut");          // expected: typed cut to the column's width

    // One row per kind of control; the rules themselves are EmployeeSave's and tested there.
    const QVariant null;
    // The expected value stays empty here and is worked out in the test from the column's real
    // width, so the row keeps working when the schema changes.
    QTest::newRow("text cut to width") << u"txt"_s << 2 << u"1000832008-5-1"_s << u"邮编"_s << null << true;
    QTest::newRow("blank list text is NULL") << u"cbo"_s << 1 << u"  "_s << u"民族"_s << null << false;
    // Blank text becomes NULL in 民族 above but stays empty text in 离职类别, so the two rows together
    // show both treatments.
    QTest::newRow("empty kind of leaving is empty text") << u"cbo"_s << 13 << u""_s << u"离职类别"_s << QVariant(u""_s) << false;
    QTest::newRow("number trimmed") << u"corp"_s << 0 << u" 45 "_s << u"年龄"_s << QVariant(45) << false;
    QTest::newRow("date as typed") << u"date"_s << 0 << u"2008-5-1"_s << u"出生日期"_s << QVariant(QDate(2008, 5, 1)) << false;
}

// Types one value into one box of a new employee, saves it and reads the column back through m_db.
// The kind picks the array of controls and the index the box in it.
void tst_frmEdit::writeRule()
{
    QFETCH(QString, kind);
    QFETCH(int, index);
    QFETCH(QString, typed);
    QFETCH(QString, column);
    QFETCH(QVariant, expected);
    QFETCH(bool, cut);

    frmEdit *f = open();
    QTest::mouseClick(f->cmdEdit[0], Qt::LeftButton);
    fillIdentity(f, 0, u"E100"_s, u"张三"_s);
    if (kind == u"txt")
        f->TxtPersonal[index]->setText(typed);
    else if (kind == u"cbo")
        f->cboPersonal[index]->setEditText(typed);
    else if (kind == u"corp")
        f->txtCorp[index]->setText(typed);
    else
        f->txtDate[index]->setText(typed);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);

    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    // The width comes from the column definition. The check that the typed text is longer makes
    // sure something is really cut; otherwise the row would pass without testing the limit.
    if (cut) {
        Recordset rs;
        rs.open(u"select * from 员工详细资料"_s, *m_db, CursorType::Dynamic, LockType::ReadOnly);
        const int width = rs.field(column).definedSize();
        QVERIFY(typed.size() > width);
        expected = typed.left(width);
    }
    const std::optional<QVariant> value = stored(u"E100"_s, column);
    // Two different things can be absent: an empty optional means that there is no such employee,
    // while a null QVariant inside it means that the row exists and the column is NULL. The first
    // is ruled out here before the second is tested.
    QVERIFY(value);
    if (!expected.isValid()) {
        QVERIFY2(value->isNull(), qPrintable(value->toString()));
    } else {
        QVERIFY(!value->isNull());
        // Compared in the type of the expected value, because the file may hold another kind: a
        // birth date is stored as text, and toDate() turns it back into a date.
        if (expected.typeId() == QMetaType::QDate)
            QCOMPARE(value->toDate(), expected.toDate());
        else if (expected.typeId() == QMetaType::Int)
            QCOMPARE(value->toInt(), expected.toInt());
        else
            QCOMPARE(value->toString(), expected.toString());
    }
    // Without a photo the path is empty text, never NULL; 离职类别 and 状态 likewise.
    for (const QString &never : {u"照片路径"_s, u"离职类别"_s, u"状态"_s}) {
        const QVariant v = *stored(u"E100"_s, never);
        QVERIFY2(!v.isNull(), qPrintable(never));
    }
    QVERIFY(stored(u"E100"_s, u"照片路径"_s)->toString().isEmpty());
    // The list position 0 chosen by fillIdentity() has become the id 1 in the row.
    QCOMPARE(stored(u"E100"_s, u"隶属部门"_s)->toInt(), 1);
}

void tst_frmEdit::validationOrder_data()
{
    QTest::addColumn<int>("department");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("focus"); // -1 cboManage, else the index of TxtPersonal

    const QString noDepartment = u"隶属部门不能为空,请重新输入!"_s;
    const QString noNumber = u"员工编号不能为空,请重新输入!"_s;
    const QString noName = u"员工姓名不能为空,请重新输入!"_s;
    QTest::newRow("no department") << -1 << u"E1"_s << u"张三"_s << noDepartment << -1;
    QTest::newRow("no number") << 0 << u""_s << u"张三"_s << noNumber << 21;
    QTest::newRow("no name") << 0 << u"E1"_s << u""_s << noName << 18;
}

// Leaves out one required entry per data row and expects a single message that names it. After the
// refusal the form has to be as it was: still adding, 取消 still available, nothing stored and no
// reload asked for.
void tst_frmEdit::validationOrder()
{
    QFETCH(int, department);
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(int, focus);

    frmEdit *f = open();
    QTest::mouseClick(f->cmdEdit[0], Qt::LeftButton);
    fillIdentity(f, department, number, name);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);

    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, message);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Critical);
    QCOMPARE(desk().lastMessage().buttons, MsgButtons::Ok);
    QCOMPARE(desk().lastMessage().title, u"Halvenor"_s);
    // -1 stands for the department list. For a text box the inner editor is expected, since the
    // wrapper itself does not hold the focus.
    QWidget *expected = focus < 0 ? static_cast<QWidget *>(f->cboManage) : f->TxtPersonal[focus]->editor();
    // The form's own focusWidget() is asked, not the application's, because open() does not wait
    // for the window to become active.
    QCOMPARE(f->focusWidget(), expected);
    QCOMPARE(employeeRows(), 0);
    QVERIFY(f->blnAdding);
    QVERIFY(f->cmdEdit[2]->isEnabled());
    QVERIFY(m_main->loads.isEmpty());
}

void tst_frmEdit::duplicateNumber_data()
{
    QTest::addColumn<QString>("shown"); // the employee shown before; empty: opened for adding
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("typed"); // the number typed for the new or changed employee
    QTest::newRow("new employee, form opened for adding") << QString() << true << u"E002"_s;
    QTest::newRow("new employee after another was shown") << u"E001"_s << true << u"E002"_s;
    // The blanks around the number are deliberate: the check has to find E002 although the text
    // typed differs from the stored number.
    QTest::newRow("changed number") << u"E001"_s << false << u" E002 "_s;
}

// Tries to save a number another employee already has, both for a new employee and for a changed
// one. Neither stored row may change, and the form has to stay in the mode it was in.
void tst_frmEdit::duplicateNumber()
{
    QFETCH(QString, shown);
    QFETCH(bool, adding);
    QFETCH(QString, typed);
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    insertEmployee(u"E002"_s, u"李四"_s, 2);

    frmEdit *f = openFor(shown);
    if (adding) {
        QTest::mouseClick(f->cmdEdit[0], Qt::LeftButton);
        fillIdentity(f, 0, typed, u"王五"_s);
    } else {
        f->TxtPersonal[21]->setText(typed);
        f->TxtPersonal[18]->setText(u"张三丰"_s);
    }
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);

    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"此员工编号已在存在,请输入新的编号!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Critical);
    QCOMPARE(desk().lastMessage().buttons, MsgButtons::Ok);
    // The refused number is replaced by the one the form was opened with: empty when it was opened
    // for adding, E001 otherwise, even while a new employee is being entered.
    QCOMPARE(f->TxtPersonal[21]->text(), shown);
    QCOMPARE(f->focusWidget(), f->TxtPersonal[21]->editor());
    QCOMPARE(employeeRows(), 2);
    QCOMPARE(stored(u"E001"_s, u"姓名"_s)->toString(), u"张三"_s);
    QCOMPARE(stored(u"E002"_s, u"姓名"_s)->toString(), u"李四"_s);
    QCOMPARE(f->blnAdding, adding);
    QCOMPARE(gCurEmpNo, shown);
    QVERIFY(m_main->loads.isEmpty());
}

// Changing the number has to update the existing row: the count stays at two, the old number is
// gone and the name is found under the new one. An insert under the new number would leave three
// rows.
void tst_frmEdit::renumberToFreeNumber()
{
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    insertEmployee(u"E002"_s, u"李四"_s, 1);
    // Reads "销售部(0)", because the tree was built before the two employees were inserted. If the
    // save rewrote the node it would show 2, so an unchanged text proves that the node was left
    // alone.
    const QString node = m_main->nodeText(2);
    frmEdit *f = openFor(u"E001"_s);
    QCOMPARE(f->TxtPersonal[18]->text(), u"张三"_s);

    f->TxtPersonal[21]->setText(u"E009"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);

    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(employeeRows(), 2);
    QVERIFY(!stored(u"E001"_s, u"姓名"_s));
    QCOMPARE(stored(u"E009"_s, u"姓名"_s)->toString(), u"张三"_s);
    // The global follows the new number. With the old one left in it, the next load or save would
    // look for an employee that no longer exists.
    QCOMPARE(gCurEmpNo, u"E009"_s);
    // The same department: no node is rewritten, no total changes.
    QCOMPARE(m_main->nodeText(2), node);
    QCOMPARE(m_main->panel3, u"公司员工数:0个"_s);
    QCOMPARE(m_main->loads, QList<qint16>({0}));
}

void tst_frmEdit::renumberInOtherLetterCase()
{
    insertEmployee(u"a001"_s, u"张三"_s, 1);
    frmEdit *f = openFor(u"a001"_s);
    // The new number differs from the employee's own in letter case alone. The save must not take
    // the employee's own row for a duplicate, and it has to write the new spelling.
    f->TxtPersonal[21]->setText(u"A001"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(employeeRows(), 1);
    QCOMPARE(stored(u"A001"_s, u"姓名"_s)->toString(), u"张三"_s);
    QCOMPARE(gCurEmpNo, u"A001"_s);
}

void tst_frmEdit::unchangedSaveKeepsRowByteForByte_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("saved untouched") << u"untouched"_s;
    QTest::newRow("every date and number box tabbed through") << u"tabbed"_s;
    QTest::newRow("saved twice") << u"twice"_s;
    QTest::newRow("one other field changed") << u"changed"_s;
}

// Saves an employee whose stored values the boxes would write in another form, and compares the
// kind and exact value of the columns before and after. It shows that a save may not write back
// what a box shows unless the user changed it.
void tst_frmEdit::unchangedSaveKeepsRowByteForByte()
{
    QFETCH(QString, how);
    // A row with values the form's own boxes would not write so, stored by another program.
    insertEmployee(u"E001"_s, u"张三"_s, 2);
    // The values are picked to be lost if they went through a box: 1234 has more than the three
    // characters an age box takes, 0198-05-01 has zeros the box does not show, the texts mix
    // several kinds of line break, and others carry blanks at their ends or exceed the usual
    // length.
    m_db->execute(u"update 员工详细资料 set 年龄 = 1234, 配偶年龄 = 45.5, 出生日期 = '0198-05-01', "
                  u"何时工作 = '2008-5-1', 入本单位日期 = '1999-12-31', 个人简历 = ?, 备注 = ?, 职责 = ?, "
                  u"特长 = ?, 地址 = ?, 邮编 = ?, 离职类别 = NULL, 状态 = NULL, 照片路径 = NULL, 民族 = ? "
                  u"where 员工编号 = 'E001'"_s,
                  {u"1990年入学\r\n1994年毕业\r\n"_s, u"甲\u00a0乙\u2028丙\u2029丁"_s, u"一\n二\r\n三\r四"_s,
                   u"书法\u00a0绘画"_s, u"  北京 朝阳  "_s, u"100083-1234567"_s, u" 汉族"_s});
    const QStringList before = rowBytes(u"E001"_s);
    // Checks the preparation itself: the age has to be an integer and the date a text in the file,
    // or the comparison after the save would prove less than it seems to.
    QVERIFY(before.contains(u"年龄=integer:1234"_s));
    QVERIFY(before.contains(u"出生日期=text:'0198-05-01'"_s));

    // Tabbing through the boxes needs an active window; the other rows do without the wait.
    frmEdit *f = how == u"tabbed" ? openActive() : open();
    gCurEmpNo = u"E001"_s;
    f->subLoad();
    // Shown whole, and in forms the boxes take back.
    QCOMPARE(f->txtCorp[0]->text(), u"1234"_s);
    // The box drops the zeros of month and day but keeps four digits in the year. The file holds
    // 0198-05-01, so writing the shown text back would change the row.
    QCOMPARE(f->txtDate[0]->text(), u"0198-5-1"_s);
    QCOMPARE(f->TxtPersonal[17]->text(), u"1990年入学\r\n1994年毕业\r\n"_s);
    QCOMPARE(f->TxtPersonal[11]->text(), u"甲\u00a0乙\u2028丙\u2029丁"_s);
    QCOMPARE(f->TxtPersonal[20]->text(), u"一\n二\r\n三\r四"_s);

    if (how == u"tabbed") {
        for (QLineEdit *box : f->txtDate) {
            // A box on the hidden tab page cannot take the focus, so its page is brought to the
            // front first.
            f->stbEdit->setCurrentIndex(f->stbEdit->widget(0)->isAncestorOf(box) ? 0 : 1);
            box->setFocus(Qt::TabFocusReason);
            QTest::keyClick(box, Qt::Key_Tab);
        }
        f->stbEdit->setCurrentIndex(0);
        // Stops at 2 because the first two number boxes, 年龄 and 配偶年龄, belong to columns of the
        // row.
        for (int i = 0; i < 2; ++i) {
            f->txtCorp[i]->setFocus(Qt::TabFocusReason);
            QTest::keyClick(f->txtCorp[i], Qt::Key_Tab);
        }
        QCOMPARE(f->txtDate[0]->text(), u"0198-5-1"_s);
        QCOMPARE(f->txtCorp[0]->text(), u"1234"_s);
        QCOMPARE(f->txtCorp[1]->text(), u"45.5"_s);
    }
    if (how == u"changed")
        f->TxtPersonal[4]->setText(u"010-12345678"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    if (how == u"twice")
        QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);

    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QStringList expected = before;
    if (how == u"changed")
        expected.replaceInStrings(u"联系电话=null:NULL"_s, u"联系电话=text:'010-12345678'"_s);
    QCOMPARE(rowBytes(u"E001"_s), expected);
}

void tst_frmEdit::typedTextStoredAsTyped_data()
{
    QTest::addColumn<int>("box");        // TxtPersonal index
    QTest::addColumn<QString>("column"); // its column
    QTest::addColumn<QString>("before"); // the stored value; null: none
    QTest::addColumn<int>("at");         // where the cursor is put before typing
    QTest::addColumn<QString>("keys");   // typed; "\n" Enter, U+2028 Shift+Enter, U+007F Delete
    QTest::addColumn<QString>("expected");
    QTest::newRow("no-break space in a line box")
        << 10 << u"特长"_s << QString() << 0 << u"书法\u00a0绘画"_s << u"书法\u00a0绘画"_s;
    QTest::newRow("no-break space in a multi-line box")
        << 11 << u"备注"_s << QString() << 0 << u"甲\u00a0乙"_s << u"甲\u00a0乙"_s;
    // Positions count a line break as one, as the editor does. Position 3 is the end of the first
    // line, and Enter there has to produce CR LF, because the text around it uses CR LF.
    QTest::newRow("line typed into CR LF text")
        << 17 << u"个人简历"_s << u"第一行\r\n第三行"_s << 3 << u"\n第二行"_s << u"第一行\r\n第二行\r\n第三行"_s;
    // The same step in a text with plain LF: the new break takes the kind already in use.
    QTest::newRow("line typed into LF text") << 20 << u"职责"_s << u"一\n三"_s << 1 << u"\n二"_s << u"一\n二\n三"_s;
    QTest::newRow("Shift+Enter is a line break") << 20 << u"职责"_s << u"一"_s << 1 << u"\u2028二"_s << u"一\n二"_s;
    // In the editor 甲, U+2028, 乙 and the CR LF take four positions, so 4 lies just before 丙. In
    // the stored string 丙 is at index 5, since CR and LF are two characters there.
    QTest::newRow("untouched separators around a typed word")
        << 11 << u"备注"_s << u"甲\u2028乙\r\n丙\u2029丁\r戊"_s << 4 << u"和"_s << u"甲\u2028乙\r\n和丙\u2029丁\r戊"_s;
    // Delete at position 1 removes the break after 一. The break after 二 has to stay CR LF.
    QTest::newRow("a line joined keeps the others")
        << 17 << u"个人简历"_s << u"一\r\n二\r\n三"_s << 1 << u"\u007f"_s << u"一二\r\n三"_s;
}

// Puts the cursor into a stored text, sends real key events and checks the saved column character
// by character. Setting the text from code would bypass the way the editor handles Enter,
// Shift+Enter and special spaces.
void tst_frmEdit::typedTextStoredAsTyped()
{
    QFETCH(int, box);
    QFETCH(QString, column);
    QFETCH(QString, before);
    QFETCH(int, at);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    // A column name cannot be bound as a parameter, so it is quoted and put into the statement;
    // the value is bound. A null text leaves the column as inserted, which is not the same as
    // storing an empty text.
    if (!before.isNull())
        m_db->execute(u"update 员工详细资料 set %1 = ? where 员工编号 = 'E001'"_s.arg(quoteIdentifier(column)), {before});

    frmEdit *f = openActive();
    gCurEmpNo = u"E001"_s;
    f->subLoad();
    TextBox *target = f->TxtPersonal[size_t(box)];
    // Makes sure that the index and the column name of the data row belong together, so that a
    // reordered array fails here and not with a puzzling text later.
    QCOMPARE(f->lblTxtPersonal[size_t(box)]->text(), column);
    f->stbEdit->setCurrentIndex(f->stbEdit->widget(0)->isAncestorOf(target) ? 0 : 1);
    QWidget *editor = target->editor();
    editor->setFocus(Qt::TabFocusReason);
    // plainTextEdit() gives null for a single-line box, which decides how the cursor is set.
    if (QPlainTextEdit *memo = target->plainTextEdit()) {
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(at);
        memo->setTextCursor(cursor);
    } else {
        target->lineEdit()->setCursorPosition(at);
    }
    // Three characters stand for keys, as noted in the data function. The rest is sent as a key
    // event that carries the character as its text, since a Chinese character or a no-break space
    // has no key code of its own to press.
    for (const QChar key : keys) {
        if (key == u'\n')
            QTest::keyClick(editor, Qt::Key_Return);
        else if (key == QChar(u'\u2028'))
            QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
        else if (key == QChar(u'\u007f'))
            QTest::keyClick(editor, Qt::Key_Delete);
        else
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(key), Qt::NoModifier);
    }
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(stored(u"E001"_s, column)->toString(), expected);
}

void tst_frmEdit::yearsBelow1000_data()
{
    QTest::addColumn<QString>("typed");  // typed into 出生日期; empty: picked
    QTest::addColumn<QDate>("picked");
    QTest::addColumn<QString>("shown");  // the box after typing or picking
    QTest::addColumn<QString>("stored"); // the stored text
    QTest::addColumn<QString>("reloaded");
    // The same date takes three forms: the box keeps what was typed, the file gets four, two and
    // two digits, and after a reload the box shows 0198-5-1.
    QTest::newRow("typed 0198-05-01") << u"0198-05-01"_s << QDate() << u"0198-05-01"_s << u"0198-05-01"_s << u"0198-5-1"_s;
    QTest::newRow("picked year 500") << QString() << QDate(500, 1, 1) << u"0500-1-1"_s << u"0500-01-01"_s << u"0500-1-1"_s;
    QTest::newRow("picked the first day") << QString() << QDate(1, 1, 1) << u"0001-1-1"_s << u"0001-01-01"_s << u"0001-1-1"_s;
    QTest::newRow("picked the last day") << QString() << QDate(9999, 12, 31) << u"9999-12-31"_s << u"9999-12-31"_s
                                         << u"9999-12-31"_s;
}

// Follows a date with a small year from the box to the file, back into a second form and through
// another save. The stored text has to be the same both times, so that repeated saves do not shift
// or lose the century.
void tst_frmEdit::yearsBelow1000()
{
    QFETCH(QString, typed);
    QFETCH(QDate, picked);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    QFETCH(QString, reloaded);
    frmEdit *f = openActive();
    f->cmdEdit_Click(0);
    fillIdentity(f, 0, u"E100"_s, u"张三"_s);
    f->stbEdit->setCurrentIndex(0);
    f->txtDate[0]->setFocus(Qt::TabFocusReason);
    // An empty text in the data row means that the date comes from the picker instead of the
    // keyboard.
    if (typed.isEmpty())
        f->DTPDate[0]->pick(picked);
    else
        QTest::keyClicks(f->txtDate[0], typed);
    // Leaving the box runs its date check, which has to accept the year and not clear the box.
    QTest::keyClick(f->txtDate[0], Qt::Key_Tab);
    QCOMPARE(f->txtDate[0]->text(), shown);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    // The name of the column with its equals sign picks one entry from the list. Comparing the raw
    // text shows the zeros, which a comparison of QDate values would hide. The local variable
    // stored hides the member function of that name here.
    QCOMPARE(rowBytes(u"E100"_s).filter(u"出生日期="_s), QStringList{u"出生日期=text:'%1'"_s.arg(stored)});
    QTest::mouseClick(f->cmdEdit[4], Qt::LeftButton);

    // Shown again, the date passes its own box's check and saves back unchanged.
    frmEdit *again = openFor(u"E100"_s);
    QCOMPARE(again->txtDate[0]->text(), reloaded);
    QVERIFY(Value::parseDate(again->txtDate[0]->text()));
    // Called directly because openFor() does not activate the window, so no real focus event can
    // be counted on.
    again->txtDate_LostFocus(0);
    QCOMPARE(again->txtDate[0]->text(), reloaded);
    // Another field is changed so that the second save has something to write and the date is part
    // of a row that is really saved.
    again->TxtPersonal[4]->setText(u"010-1"_s);
    QTest::mouseClick(again->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(rowBytes(u"E100"_s).filter(u"出生日期="_s), QStringList{u"出生日期=text:'%1'"_s.arg(stored)});

    // A pick outside the years the boxes accept is not taken.
    again->DTPDate[0]->pick(QDate(10000, 1, 1));
    // QDate has no year 0, so this is the day before 0001-01-01, as 10000-01-01 is the day after
    // 9999-12-31. The two picks stand directly outside the range whose ends the data rows use.
    again->DTPDate[0]->pick(QDate(-1, 12, 31));
    QCOMPARE(again->txtDate[0]->text(), reloaded);
}

void tst_frmEdit::saveOfRowDeletedMeanwhile_data()
{
    QTest::addColumn<bool>("changed");
    QTest::newRow("saved untouched") << false;
    QTest::newRow("saved with a change") << true;
}

// The save has to notice that the row is gone even when nothing was changed in the form. It must
// not insert the employee again, report success or have the main window reload.
void tst_frmEdit::saveOfRowDeletedMeanwhile()
{
    QFETCH(bool, changed);
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    frmEdit *f = openFor(u"E001"_s);
    // Another program deletes the employee while the form shows it.
    {
        // A connection of its own stands for the other program. The block ends its life before the
        // form saves, so that it does not hold the database open during the save.
        Connection other;
        other.open(m_app->dir.connectionString());
        other.execute(u"delete from 员工详细资料 where 员工编号 = 'E001'"_s);
    }
    if (changed)
        f->TxtPersonal[18]->setText(u"张三丰"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);

    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"记录已被其他用户删除。"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Exclamation);
    QCOMPARE(desk().lastMessage().title, appTitle());
    QCOMPARE(employeeRows(), 0);
    QVERIFY(m_main->loads.isEmpty());
    QCOMPARE(gCurEmpNo, u"E001"_s);
}

void tst_frmEdit::numberStoredAsItIsLookedUp_data()
{
    QTest::addColumn<bool>("overlong"); // false: the number typed with blanks around it
    QTest::addColumn<bool>("taken");    // an employee already holds the stored form
    QTest::newRow("blanks around") << false << false;
    QTest::newRow("longer than its column") << true << false;
    QTest::newRow("longer than its column, cut to a taken number") << true << true;
}

// The number is stored trimmed and cut to its column. The duplicate check, the later save and the
// delete all have to use that stored form; with the typed one they would miss the row.
void tst_frmEdit::numberStoredAsItIsLookedUp()
{
    QFETCH(bool, overlong);
    QFETCH(bool, taken);
    int width = 0;
    {
        Recordset rs;
        rs.open(u"select * from 员工详细资料"_s, *m_db, CursorType::Dynamic, LockType::ReadOnly);
        width = rs.field(u"员工编号"_s).definedSize();
    }
    // The key fills the column exactly: E and width - 1 times 7. With 89 added the typed number is
    // two characters too long, and cutting it gives the key again. At a width of 5 the key would
    // be E7777 and the typed text E777789.
    const QString key = overlong ? u"E"_s + QString(width - 1, u'7') : u"E005"_s;
    const QString typed = overlong ? key + u"89"_s : u" E005 "_s;
    if (taken)
        insertEmployee(key, u"李四"_s, 1);

    frmEdit *f = open();
    f->cmdEdit_Click(0);
    fillIdentity(f, 0, typed, u"张三"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    // The typed number itself is free; it collides after the cut. A check on the uncut text would
    // let it pass and run into the row of 李四.
    if (taken) {
        QCOMPARE(desk().lastMessage().text, u"此员工编号已在存在,请输入新的编号!"_s);
        QCOMPARE(desk().lastMessage().icon, MsgIcon::Critical);
        QCOMPARE(employeeRows(), 1);
        QCOMPARE(stored(key, u"姓名"_s)->toString(), u"李四"_s);
        return;
    }
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(stored(key, u"姓名"_s)->toString(), u"张三"_s);
    // The global holds the stored form, not the typed one, and the steps below depend on it.
    QCOMPARE(gCurEmpNo, key);

    // Saved again and deleted, the record is found under the number it was stored with.
    f->TxtPersonal[4]->setText(u"010-1234"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 2);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(stored(key, u"联系电话"_s)->toString(), u"010-1234"_s);
    QCOMPARE(employeeRows(), 1);
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->cmdEdit[3], Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"删除成功!"_s);
    QCOMPARE(employeeRows(), 0);
}

// Adds an employee to a department that has two and follows the effects: the row, the total, the
// status panel, the tree node, the reload and the buttons. A second save of the same record has to
// change it in place.
void tst_frmEdit::addUpdatesTotalsAndNode()
{
    insertEmployee(u"E001"_s, u"张三"_s, 2);
    insertEmployee(u"E002"_s, u"李四"_s, 2);
    // Entry 1 is the number of employees. 11 does not match the two rows in the table on purpose:
    // the expected 12 shows that the form adds one to the total, while a fresh count would give 3.
    gTotals = {3, 11};
    gCurDept = u"研发部"_s;
    frmEdit *f = open();
    QTest::mouseClick(f->cmdEdit[0], Qt::LeftButton);
    QVERIFY(f->blnAdding);
    QVERIFY(!f->cmdEdit[0]->isEnabled());
    QVERIFY(!f->cmdEdit[3]->isEnabled());
    QVERIFY(f->cmdEdit[1]->isEnabled());
    QVERIFY(f->cmdEdit[2]->isEnabled());
    QCOMPARE(f->focusWidget(), f->cmdEdit[1]);

    // No department is chosen here; the new employee gets 研发部, the selection the form took from
    // gCurDept.
    f->TxtPersonal[21]->setText(u"E003"_s);
    f->TxtPersonal[18]->setText(u"王五"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);

    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Information);
    QCOMPARE(desk().lastMessage().buttons, MsgButtons::Ok);
    QCOMPARE(desk().lastMessage().title, u"Halvenor"_s);
    QCOMPARE(stored(u"E003"_s, u"隶属部门"_s)->toInt(), 2);
    QCOMPARE(gTotals[1], qint64(12));
    QCOMPARE(m_main->panel3, u"公司员工数:12个"_s);
    // The node goes from 0 to 3, so its number is counted anew from the database and not raised by
    // one. 销售部 still has the text from the start.
    QCOMPARE(m_main->nodeText(3), u"研发部(3)"_s);
    QCOMPARE(m_main->nodeText(2), u"销售部(0)"_s);
    QCOMPARE(m_main->loads, QList<qint16>({0}));
    QCOMPARE(gCurEmpNo, u"E003"_s);
    QVERIFY(!f->blnAdding);
    QVERIFY(f->cmdEdit[0]->isEnabled());
    QVERIFY(!f->cmdEdit[2]->isEnabled());
    QVERIFY(f->cmdEdit[3]->isEnabled());

    // Saved again, the record is changed in place: still one more employee than before.
    f->TxtPersonal[4]->setText(u"010-1234"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(employeeRows(), 3);
    QCOMPARE(stored(u"E003"_s, u"联系电话"_s)->toString(), u"010-1234"_s);
    QCOMPARE(gTotals[1], qint64(12));
}

// Moves an employee twice and checks the nodes of the department left and the one entered. The
// expected numbers come from a fresh count: 销售部 goes from the outdated 0 to 1, which subtracting
// one could not give.
void tst_frmEdit::moveUpdatesBothDepartmentNodes()
{
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    insertEmployee(u"E002"_s, u"李四"_s, 1);
    insertEmployee(u"E003"_s, u"王五"_s, 2);
    gTotals = {3, 3};
    frmEdit *f = openFor(u"E001"_s);
    QCOMPARE(f->cboManage->currentText(), u"销售部"_s);
    // The form remembers the department the employee was stored in, so that a save can tell which
    // node lost someone. It has to be renewed after each save, or the second move would refresh
    // 销售部 instead of 研发部.
    QCOMPARE(f->strLoadedDept, u"销售部"_s);

    f->cboManage->setCurrentIndex(1);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(stored(u"E001"_s, u"隶属部门"_s)->toInt(), 2);
    QCOMPARE(m_main->nodeText(3), u"研发部(2)"_s);
    QCOMPARE(m_main->nodeText(2), u"销售部(1)"_s);

    // Moved on once more: the department it left now is the one it came to before.
    f->cboManage->setCurrentIndex(2);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(m_main->nodeText(4), u"测试组(1)"_s);
    QCOMPARE(m_main->nodeText(3), u"研发部(1)"_s);
    QCOMPARE(m_main->nodeText(2), u"销售部(1)"_s);
    // A move changes neither the total nor the panel. The panel still shows the starting text
    // although gTotals says 3, so it was not even rewritten.
    QCOMPARE(gTotals[1], qint64(3));
    QCOMPARE(m_main->panel3, u"公司员工数:0个"_s);
}

// With the counts switched off, a save and a delete have to write the bare department name. The
// nodes start as "销售部(0)" and "研发部(0)", so the missing brackets show that both were rewritten.
void tst_frmEdit::nodeWithoutCountWhileCountsHidden()
{
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    m_main->counts = false;
    frmEdit *f = openFor(u"E001"_s);
    f->cboManage->setCurrentIndex(1);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(m_main->nodeText(2), u"销售部"_s);
    QCOMPARE(m_main->nodeText(3), u"研发部"_s);

    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->cmdEdit[3], Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"删除成功!"_s);
    QCOMPARE(m_main->nodeText(3), u"研发部"_s);
}

void tst_frmEdit::deleteEmployee_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("goneBefore");
    QTest::newRow("confirmed") << true << false;
    QTest::newRow("refused") << false << false;
    QTest::newRow("already gone") << true << true;
}

// Covers the three ways a delete can end: carried out, refused by the user, or impossible because
// the row has gone in the meantime. In the last two the form, the globals and the main window have
// to stay as they were.
void tst_frmEdit::deleteEmployee()
{
    QFETCH(bool, confirmed);
    QFETCH(bool, goneBefore);
    const MsgResult answer = confirmed ? MsgResult::Yes : MsgResult::No;
    insertEmployee(u"E001"_s, u"张三"_s, 2);
    insertEmployee(u"E002"_s, u"李四"_s, 2);
    gTotals = {3, 2};
    frmEdit *f = openFor(u"E001"_s);
    // Another department chosen in the list: the delete goes by the stored one.
    f->cboManage->setCurrentIndex(0);
    // Removed behind the form's back, after the employee was loaded. The user still confirms, and
    // the form finds out when it tries to delete.
    if (goneBefore)
        m_db->execute(u"delete from 员工详细资料 where 员工编号 = ?"_s, {u"E001"_s});

    // Queued before the click, since the question is asked and answered while the click is being
    // handled.
    desk().answers = {answer};
    QTest::mouseClick(f->cmdEdit[3], Qt::LeftButton);

    QCOMPARE(desk().messages.first().text, u"确认要删除吗?"_s);
    QCOMPARE(desk().messages.first().buttons, MsgButtons::YesNo);
    QCOMPARE(desk().messages.first().icon, MsgIcon::Information);
    QCOMPARE(desk().messages.first().title, u"Halvenor"_s);

    if (answer == MsgResult::No) {
        QCOMPARE(desk().messages.size(), 1);
        QVERIFY(stored(u"E001"_s, u"姓名"_s));
        QCOMPARE(f->TxtPersonal[18]->text(), u"张三"_s);
        QCOMPARE(gCurEmpNo, u"E001"_s);
        QVERIFY(f->cmdEdit[3]->isEnabled());
        QVERIFY(m_main->loads.isEmpty());
        return;
    }
    QCOMPARE(desk().messages.size(), 2);
    if (goneBefore) {
        QCOMPARE(desk().lastMessage().text, u"发生错误,在数据库中未找该编号的员工!"_s);
        QCOMPARE(desk().lastMessage().buttons, MsgButtons::YesNo);
        QCOMPARE(desk().lastMessage().icon, MsgIcon::Information);
        QCOMPARE(gCurEmpNo, u"E001"_s);
        QCOMPARE(f->TxtPersonal[18]->text(), u"张三"_s);
        // The total stays at 2: it may be lowered only after a row was really deleted by the form.
        QCOMPARE(gTotals[1], qint64(2));
        QVERIFY(m_main->loads.isEmpty());
        return;
    }
    QCOMPARE(desk().lastMessage().text, u"删除成功!"_s);
    QCOMPARE(desk().lastMessage().buttons, MsgButtons::Ok);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Information);
    QVERIFY(!stored(u"E001"_s, u"姓名"_s));
    QCOMPARE(employeeRows(), 1);
    // The form goes back to the employee's stored department although 销售部 was chosen in the list.
    // The node of 研发部 is counted again and 销售部 keeps its old text.
    QCOMPARE(f->cboManage->currentText(), u"研发部"_s);
    QCOMPARE(m_main->nodeText(3), u"研发部(1)"_s);
    QCOMPARE(m_main->nodeText(2), u"销售部(0)"_s);
    QCOMPARE(gTotals[1], qint64(1));
    QCOMPARE(m_main->panel3, u"公司员工数:1个"_s);
    QCOMPARE(m_main->loads, QList<qint16>({0}));
    // With no employee left in the form the number is cleared and 保存 and 删除 are off; 添加 is the way
    // on.
    QVERIFY(gCurEmpNo.isEmpty());
    QVERIFY(f->TxtPersonal[18]->text().isEmpty());
    QVERIFY(f->TxtPersonal[21]->text().isEmpty());
    QVERIFY(f->cmdEdit[0]->isEnabled());
    QVERIFY(!f->cmdEdit[1]->isEnabled());
    QVERIFY(!f->cmdEdit[3]->isEnabled());
}

void tst_frmEdit::cancelAfterAdd_data()
{
    QTest::addColumn<QString>("shown");
    QTest::newRow("after an employee was shown") << u"E001"_s;
    QTest::newRow("opened for adding") << QString();
}

// Starts a new record and gives it up, once after an employee was shown and once in a form opened
// for adding. In the first case the employee has to come back as stored, in the second the form is
// simply empty.
void tst_frmEdit::cancelAfterAdd()
{
    QFETCH(QString, shown);
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    m_db->execute(u"update 员工详细资料 set 状态 = ?, 民族 = ? where 员工编号 = ?"_s, {u"在职"_s, u"汉族"_s, u"E001"_s});
    gCurEmpNo = shown;
    frmEdit *f = open();
    if (!shown.isEmpty())
        f->subLoad();
    else
        f->cmdEdit_Click(0); // as the main window's 添加 opens it

    if (!shown.isEmpty()) {
        QTest::mouseClick(f->cmdEdit[0], Qt::LeftButton);
        // The new record starts empty but keeps the department, 离职类别 and 状态.
        QVERIFY(f->TxtPersonal[18]->text().isEmpty());
        QVERIFY(f->cboPersonal[1]->currentText().isEmpty());
        QCOMPARE(f->cboPersonal[14]->currentText(), u"在职"_s);
        QCOMPARE(f->cboManage->currentText(), u"销售部"_s);
    }
    f->TxtPersonal[18]->setText(u"王五"_s);
    QTest::mouseClick(f->cmdEdit[2], Qt::LeftButton);

    QVERIFY(!f->blnAdding);
    QVERIFY(!f->cmdEdit[2]->isEnabled());
    QVERIFY(f->cmdEdit[0]->isEnabled());
    QCOMPARE(f->focusWidget(), f->cmdEdit[0]);
    // 王五 was typed into the new record and has to be gone. What appears instead is read from the
    // employee in gCurEmpNo, or blank when there is none.
    QCOMPARE(f->TxtPersonal[18]->text(), shown.isEmpty() ? QString() : u"张三"_s);
    QCOMPARE(f->cboPersonal[1]->currentText(), shown.isEmpty() ? QString() : u"汉族"_s);
    // 保存 and 删除 need an employee to work on, so after the cancel they are on only when one is
    // shown.
    QCOMPARE(f->cmdEdit[1]->isEnabled(), !shown.isEmpty());
    QCOMPARE(f->cmdEdit[3]->isEnabled(), !shown.isEmpty());
    QCOMPARE(employeeRows(), 1);
    QVERIFY(desk().messages.isEmpty());
}

void tst_frmEdit::dropDownRefillKeepsText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("text") << u"汉"_s << u"汉"_s;
    QTest::newRow("blank") << u"   "_s << QString();
    QTest::newRow("an entry of the list") << u"回族"_s << u"回族"_s;
}

// The lists are filled when their box gets the focus. Filling an editable list could replace its
// text, so the test checks that the typed text survives, while blanks become empty.
void tst_frmEdit::dropDownRefillKeepsText()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    // Read from the table and not written out here, so the test does not depend on which entries
    // the database starts with. The one entry it needs for a data row is checked below.
    QStringList expected;
    {
        Recordset rs;
        rs.open(u"select * from 民族"_s, *m_db, CursorType::Dynamic, LockType::ReadOnly);
        for (; !rs.eof(); rs.moveNext())
            expected << rs.field(u"民族"_s).text();
    }
    QVERIFY(expected.contains(u"回族"_s));

    frmEdit *f = openActive();
    f->stbEdit->setCurrentIndex(0);
    f->cboPersonal[1]->setEditText(typed);
    // Focus is put on the box before the one to test, so that Tab enters it as a user would and
    // triggers the filling.
    f->cboPersonal[0]->setFocus(Qt::MouseFocusReason);
    QCOMPARE(itemsOf(f->cboPersonal[0]), QStringList({u"男"_s, u"女"_s}));
    QTest::keyClick(f->cboPersonal[0], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f->cboPersonal[1]);
    QCOMPARE(itemsOf(f->cboPersonal[1]), expected);
    QCOMPARE(f->cboPersonal[1]->currentText(), kept);

    // Read afresh on every visit: a new entry shows at once, the text still stays.
    m_db->execute(u"insert into 民族 (民族) values (?)"_s, {u"新增族"_s});
    QTest::keyClick(f->cboPersonal[1], Qt::Key_Backtab);
    QCOMPARE(itemsOf(f->cboPersonal[0]), QStringList({u"男"_s, u"女"_s}));
    QTest::keyClick(f->cboPersonal[0], Qt::Key_Tab);
    // The stream operator appends to the list itself, so expected includes the new entry from here
    // on.
    QCOMPARE(itemsOf(f->cboPersonal[1]), expected << u"新增族"_s);
    QCOMPARE(f->cboPersonal[1]->currentText(), kept);
    QVERIFY(desk().messages.isEmpty());
}

// A list whose table cannot be read has to report the error once and leave the box usable: no
// entries, but the typed text kept.
void tst_frmEdit::dropDownOfMissingTable()
{
    m_db->execute(u"drop table 籍贯"_s);
    frmEdit *f = openActive();
    f->stbEdit->setCurrentIndex(0);
    f->cboPersonal[2]->setEditText(u"江苏"_s);
    f->cboPersonal[2]->setFocus(Qt::TabFocusReason);

    QCOMPARE(desk().messages.size(), 1);
    // The number and the wording come from the database layer, so only the frame of the message is
    // checked: its beginning and the line break between the two parts.
    QVERIFY(desk().lastMessage().text.startsWith(u"错误："_s));
    QVERIFY(desk().lastMessage().text.contains(u"\r\n"_s));
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Exclamation);
    QCOMPARE(desk().lastMessage().buttons, MsgButtons::Ok);
    QCOMPARE(desk().lastMessage().title, u"运行错误"_s);
    QCOMPARE(f->cboPersonal[2]->count(), 0);
    QCOMPARE(f->cboPersonal[2]->currentText(), u"江苏"_s);
}

void tst_frmEdit::dateAndNumberBoxesOnLeaving_data()
{
    QTest::addColumn<bool>("date");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left");
    QTest::newRow("impossible date") << true << 0 << u"2008-13-45"_s << QString();
    QTest::newRow("no such day") << true << 1 << u"2008-2-30"_s << QString();
    QTest::newRow("words") << true << 2 << u"明天"_s << QString();
    QTest::newRow("date") << true << 3 << u"2008-5-1"_s << u"2008-5-1"_s;
    QTest::newRow("date with zeros") << true << 4 << u"2008-05-01"_s << u"2008-05-01"_s;
    QTest::newRow("empty date") << true << 5 << QString() << QString();
    QTest::newRow("letters") << false << 0 << u"abc"_s << QString();
    QTest::newRow("number and letter") << false << 1 << u"4x"_s << QString();
    QTest::newRow("number") << false << 0 << u"45"_s << u"45"_s;
    // Box 3 is 本单位工龄, which has no column; its text is still checked when the box is left.
    QTest::newRow("unbound number") << false << 3 << u"7"_s << u"7"_s;
}

// A value that is no date or no number is cleared when the focus leaves the box, without a
// message. A valid one stays exactly as typed, zeros included.
void tst_frmEdit::dateAndNumberBoxesOnLeaving()
{
    QFETCH(bool, date);
    QFETCH(int, index);
    QFETCH(QString, typed);
    QFETCH(QString, left);

    frmEdit *f = openActive();
    QLineEdit *box = date ? f->txtDate[index] : f->txtCorp[index];
    f->stbEdit->setCurrentIndex(f->stbEdit->widget(0)->isAncestorOf(box) ? 0 : 1);
    box->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), box);
    box->setText(typed);
    // The text was set from code; the Tab key is what makes the box lose the focus and runs the
    // check.
    QTest::keyClick(box, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != box);
    QCOMPARE(box->text(), left);
    QVERIFY(desk().messages.isEmpty());
}

// A pick replaces the text of the box with the same index and leaves the others alone. Month and
// day are written without zeros, 2008-5-1.
void tst_frmEdit::pickerFillsDateBox()
{
    frmEdit *f = open();
    f->txtDate[3]->setText(u"2001-1-1"_s);
    f->DTPDate[3]->pick(QDate(2008, 5, 1));
    QCOMPARE(f->txtDate[3]->text(), u"2008-5-1"_s);
    f->DTPDate[0]->pick(QDate(1999, 12, 31));
    QCOMPARE(f->txtDate[0]->text(), u"1999-12-31"_s);
    QCOMPARE(f->txtDate[3]->text(), u"2008-5-1"_s);
}

// A save can reach a bad date that the check on leaving the box has not yet cleared. The error has
// to come before anything is stored or counted, and the form has to stay ready for a second try.
void tst_frmEdit::badDateIsReportedAndNothingStored()
{
    gTotals = {3, 0};
    frmEdit *f = open();
    f->cmdEdit_Click(0);
    fillIdentity(f, 1, u"E100"_s, u"张三"_s);
    f->txtDate[0]->setText(u"2008-13-45"_s);
    // Saved with the keyboard shortcut: the date box never loses the focus before the save.
    f->cmdEdit[1]->click();

    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"错误：13\r\n类型不匹配。"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Exclamation);
    QCOMPARE(desk().lastMessage().title, u"运行错误"_s);
    QCOMPARE(employeeRows(), 0);
    QVERIFY(f->blnAdding);
    QVERIFY(f->cmdEdit[2]->isEnabled());
    // These three would be wrong if the form updated them before the row was written: the current
    // number, the total and the node belong to a save that succeeded.
    QVERIFY(gCurEmpNo.isEmpty());
    QCOMPARE(gTotals[1], qint64(0));
    QVERIFY(m_main->loads.isEmpty());
    QCOMPARE(m_main->nodeText(3), u"研发部(0)"_s);

    // Corrected, the same new record saves.
    f->txtDate[0]->setText(u"2008-12-5"_s);
    f->cmdEdit[1]->click();
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(employeeRows(), 1);
    QCOMPARE(stored(u"E100"_s, u"出生日期"_s)->toDate(), QDate(2008, 12, 5));
    // The total rises by one for the two attempts together.
    QCOMPARE(gTotals[1], qint64(1));
}

// Fills the whole form, saves, opens a second form on the same employee and compares the contents.
// It is the test to look at first when a box is bound to another column.
void tst_frmEdit::recordRoundTrip()
{
    const QString photo = m_app->dir.path() + u"/照片.bmp"_s;
    QImage picture(40, 50, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(photo, "BMP"));

    frmEdit *f = open();
    f->cmdEdit_Click(0);
    f->cboManage->setCurrentIndex(1);
    // Each box gets a text with its own index, so two boxes mixed up on saving or loading show as
    // a difference. Equal texts would hide that.
    for (size_t i = 0; i < f->TxtPersonal.size(); ++i)
        f->TxtPersonal[i]->setText(f->TxtPersonal[i]->isMultiLine() ? u"第一行%1\n第二行"_s.arg(i) : u"甲%1"_s.arg(i));
    f->TxtPersonal[21]->setText(u"E777"_s);
    for (size_t i = 0; i < f->cboPersonal.size(); ++i)
        f->cboPersonal[i]->setEditText(i == 0 ? u"女"_s : u"项%1"_s.arg(i));
    // The dates differ in year, month and day, from 1960-1-10 for box 0 to 1965-6-15 for box 5, so
    // swapped boxes or swapped parts are noticed.
    for (int i = 0; i < 6; ++i)
        f->DTPDate[i]->pick(QDate(1960 + i, i + 1, i + 10));
    // The age the birth date gives today, which a save would store anyway.
    const int age = IdCard::ageOn(QDate(1960, 1, 10), QDate::currentDate());
    f->txtCorp[0]->setText(QString::number(age));
    f->txtCorp[1]->setText(u"43"_s);
    // Boxes 2 and 3 have no column. Their values are typed so that the second form can prove that
    // they are not stored.
    f->txtCorp[2]->setText(u"20"_s);
    f->txtCorp[3]->setText(u"8"_s);
    desk().fileAnswers = {photo};
    QTest::mouseClick(f->cmdPersonal[0], Qt::LeftButton);
    QCOMPARE(desk().fileRequests.size(), 1);
    QCOMPARE(desk().fileRequests[0].kind, FileDialogRequest::Open);
    QCOMPARE(desk().fileRequests[0].title, u"选择员工照片"_s);
    // Opened on every picture this machine reads (its Qt reads no WebP), so that PNG and jpg
    // photos show; then each kind alone.
    QCOMPARE(desk().fileRequests[0].filter,
             u"所有图片(*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.ico)|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.ico|"
             u"PNG图片(*.png)|*.png|JPEG图片(*.jpg;*.jpeg)|*.jpg;*.jpeg|bmp位图(*.bmp)|*.bmp|GIF图片(*.gif)|*.gif|"
             u"ico图标(*.ico)|*.ico|"_s);
    QCOMPARE(desk().fileRequests[0].filterIndex, 1);
    QVERIFY(desk().fileRequests[0].fileName.isEmpty());
    QVERIFY(f->imgPersonal->hasPicture());

    // Collects what a reload has to bring back, in a fixed order. The number boxes 2 and 3 are
    // left out, since they come back empty.
    const auto texts = [](frmEdit *form) {
        QStringList all{form->cboManage->currentText()};
        for (TextBox *box : form->TxtPersonal)
            all << box->text();
        for (QComboBox *box : form->cboPersonal)
            all << box->currentText();
        for (QLineEdit *box : form->txtDate)
            all << box->text();
        all << form->txtCorp[0]->text() << form->txtCorp[1]->text() << form->strPhotoPath;
        return all;
    };
    // Taken before the save, so the comparison is with what was entered and not with something the
    // save may have changed in the form.
    const QStringList typed = texts(f);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(stored(u"E777"_s, u"隶属部门"_s)->toInt(), 2);
    QCOMPARE(stored(u"E777"_s, u"出生日期"_s)->toDate(), QDate(1960, 1, 10));
    QCOMPARE(stored(u"E777"_s, u"年龄"_s)->toInt(), age);
    QCOMPARE(stored(u"E777"_s, u"照片路径"_s)->toString(), photo);
    // 个人简历 is box 17, hence the 17 in its text. The line break is stored as the LF it was set
    // with.
    QCOMPARE(stored(u"E777"_s, u"个人简历"_s)->toString(), u"第一行17\n第二行"_s);
    QTest::mouseClick(f->cmdEdit[4], Qt::LeftButton);

    frmEdit *again = openFor(u"E777"_s);
    QCOMPARE(texts(again), typed);
    QVERIFY(again->imgPersonal->hasPicture());
    QVERIFY(again->txtCorp[2]->text().isEmpty());
    QVERIFY(again->txtCorp[3]->text().isEmpty());
    QCOMPARE(again->strLoadedDept, u"研发部"_s);
    QVERIFY(again->cmdEdit[1]->isEnabled());
    QVERIFY(again->cmdEdit[3]->isEnabled());
}

// Goes through the two photo buttons: a picture chosen, a dialog cancelled, a file that is no
// picture, and the photo cleared. Path and picture have to change together or not at all.
void tst_frmEdit::photoButtons()
{
    const QString photo = m_app->dir.path() + u"/a.gif"_s;
    const QString notPicture = m_app->dir.path() + u"/b.jpg"_s;
    QImage picture(200, 300, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // When Qt cannot write GIF, the same file gets PNG data. The test only needs a readable
    // picture under that name.
    QVERIFY(picture.save(photo, "GIF") || picture.save(photo, "PNG"));
    // Plain text under a picture's extension: the form has to judge the file by its contents, not
    // by its name.
    QFile text(notPicture);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("no picture here");
    text.close();

    frmEdit *f = open();
    desk().fileAnswers = {photo};
    QTest::mouseClick(f->cmdPersonal[0], Qt::LeftButton);
    QCOMPARE(f->strPhotoPath, photo);
    QVERIFY(f->imgPersonal->hasPicture());
    // The box does not grow to the picture.
    QCOMPARE(f->imgPersonal->size(), QSize(Twips::toPx(975), Twips::toPx(1275)));
    QVERIFY(!f->imgPersonal->hasScaledContents());

    // Cancelled, and a file that is no picture: nothing changes.
    desk().fileAnswers = {std::nullopt, notPicture};
    // The answers are used in order: the empty one stands for a cancelled dialog and gives no
    // message, the next one names the text file and gives the error.
    QTest::mouseClick(f->cmdPersonal[0], Qt::LeftButton);
    QVERIFY(desk().messages.isEmpty());
    QTest::mouseClick(f->cmdPersonal[0], Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"错误：481\r\n无效图片"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Exclamation);
    QCOMPARE(desk().lastMessage().title, u"运行错误"_s);
    QCOMPARE(f->strPhotoPath, photo);
    QVERIFY(f->imgPersonal->hasPicture());
    for (const FileDialogRequest &request : desk().fileRequests)
        QVERIFY(request.fileName.isEmpty());

    QTest::mouseClick(f->cmdPersonal[1], Qt::LeftButton);
    QVERIFY(f->strPhotoPath.isEmpty());
    QVERIFY(!f->imgPersonal->hasPicture());
    QCOMPARE(f->imgPersonal->size(), QSize(Twips::toPx(980), Twips::toPx(1275)));
}

void tst_frmEdit::missingPhotoFileKeepsPath()
{
    const QString gone = m_app->dir.path() + u"/不在了.jpg"_s;
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    // The blanks around the path are stored on purpose. The form works with the trimmed path,
    // while an untouched record has to keep them.
    m_db->execute(u"update 员工详细资料 set 照片路径 = ? where 员工编号 = ?"_s, {u"  "_s + gone + u" "_s, u"E001"_s});

    frmEdit *f = openFor(u"E001"_s);
    QVERIFY(!f->imgPersonal->hasPicture());
    QCOMPARE(f->strPhotoPath, gone);
    QCOMPARE(f->TxtPersonal[18]->text(), u"张三"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    // Untouched, the path stays as it was stored, blanks and all.
    QCOMPARE(stored(u"E001"_s, u"照片路径"_s)->toString(), u"  "_s + gone + u" "_s);
}

// Follows a photo whose bytes are kept in the database: reduced on saving, recorded in the change
// log, shown without its file, moved along with a new number and removed with the photo.
void tst_frmEdit::photoKeptInTheData()
{
    // A large PNG: stored smaller, as PNG (it has transparency), shown from the data once its
    // file is gone; the path is written as chosen; the log keeps the mark, not the bytes.
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    const QString file = m_app->dir.path() + u"/照片.png"_s;
    QImage picture(1200, 2000, QImage::Format_ARGB32);
    picture.fill(QColor(0, 128, 255, 200));
    QVERIFY(picture.save(file, "PNG"));

    frmEdit *f = openFor(u"E001"_s);
    desk().fileAnswers = {file};
    QTest::mouseClick(f->cmdPersonal[0], Qt::LeftButton);
    QVERIFY(desk().messages.isEmpty());
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(stored(u"E001"_s, u"照片路径"_s)->toString(), file);

    Recordset rs;
    rs.open(u"select 照片, 格式, 宽度, 高度 from 员工照片 where 员工编号 = 'E001'"_s, *m_db, CursorType::ForwardOnly,
            LockType::ReadOnly);
    QVERIFY(!rs.eof());
    const QByteArray bytes = rs.field(0).value().toByteArray();
    QCOMPARE(rs.field(1).text(), u"PNG"_s);
    // The picture of 1200×2000 was reduced by the factor 0.4 on both sides, to 480×800, so its
    // proportions are kept.
    QCOMPARE(rs.field(2).value().toInt(), 480);
    QCOMPARE(rs.field(3).value().toInt(), 800);
    QVERIFY(bytes.size() <= 1024 * 1024);
    // Decodes the stored bytes as well, because the width and height columns alone would not show
    // that the picture itself was reduced.
    QCOMPARE(QImage::fromData(bytes).size(), QSize(480, 800));
    rs.close();
    rs.open(u"select 类别, 字段, 新值 from 变更记录 where 表名 = '员工照片' and 字段 = '照片'"_s, *m_db,
            CursorType::ForwardOnly, LockType::ReadOnly);
    QVERIFY(!rs.eof());
    QCOMPARE(rs.field(0).text() + u'|' + rs.field(1).text() + u'|' + rs.field(2).text(), u"新增|照片|照片已修改"_s);
    rs.close();
    QTest::mouseClick(f->cmdEdit[4], Qt::LeftButton);

    // The file moved away: the form and the card still show the stored picture.
    QVERIFY(QFile::rename(file, m_app->dir.path() + u"/别处.png"_s));
    frmEdit *again = openFor(u"E001"_s);
    QVERIFY(again->imgPersonal->hasPicture());
    QCOMPARE(again->imgPersonal->picture().size(), QSize(480, 800));
    const QList<CardRecord> cards = readCards(*m_db, {u"E001"_s});
    QCOMPARE(cards.size(), 1);
    // The card gets the very bytes that were stored, not a copy encoded again.
    QCOMPARE(cards.first().photo, bytes);
    QVERIFY(!cardPhoto(cards.first(), QSizeF(25, 35)).isNull());

    // 删除照片 then save: the stored picture goes too, and a renamed number takes it along before.
    again->TxtPersonal[21]->setText(u"E002"_s);
    QTest::mouseClick(again->cmdEdit[1], Qt::LeftButton);
    // After the change of number the bytes are found under E002 and no longer under E001. Both
    // have to be checked, as a copy left behind would still pass the first check.
    QCOMPARE(EmployeeSave::storedPhoto(*m_db, u"E002"_s).bytes, bytes);
    QVERIFY(EmployeeSave::storedPhoto(*m_db, u"E001"_s).isNull());
    QTest::mouseClick(again->cmdPersonal[1], Qt::LeftButton);
    QTest::mouseClick(again->cmdEdit[1], Qt::LeftButton);
    QVERIFY(EmployeeSave::storedPhoto(*m_db, u"E002"_s).isNull());
}

// Builds a file that announces a huge picture but contains almost no pixel data, then one that is
// simply too long. Each has its own limit and its own message.
void tst_frmEdit::oversizedPhotoRefused()
{
    // A picture whose header claims more pixels than are taken is refused before it is decoded,
    // with the file and the limit named; the box and the path stay as they were.
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    const QString file = m_app->dir.path() + u"/巨大.bmp"_s;
    QByteArray bmp(54, '\0');
    // Writes a number with its lowest byte first, as the BMP format requires: 10000 is 0x2710 and
    // becomes the bytes 10 27 00 00.
    const auto put32 = [&bmp](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char((value >> (8 * i)) & 0xff);
    };
    bmp[0] = 'B', bmp[1] = 'M';
    // The fields are the file size, the start of the pixel data, the length of the info header,
    // the width and the height. 54 is the file header of 14 bytes plus the info header of 40.
    // 10000 × 6000 gives 60 million pixels, above the limit of 50 million named in the message.
    put32(2, 54 + 64), put32(10, 54), put32(14, 40), put32(18, 10000), put32(22, 6000);
    // One colour plane and 24 bits per pixel, which completes a header that a BMP reader accepts.
    bmp[26] = 1, bmp[28] = 24;
    bmp += QByteArray(64, '\0');
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bmp);
    out.close();

    frmEdit *f = openFor(u"E001"_s);
    desk().fileAnswers = {file};
    QTest::mouseClick(f->cmdPersonal[0], Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text,
             u"图片“%1”有 10000×6000 像素，超过了 5000 万像素的上限，不能作为照片。"_s.arg(QDir::toNativeSeparators(file)));
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Exclamation);
    QVERIFY(f->strPhotoPath.isEmpty());
    QVERIFY(!f->imgPersonal->hasPicture());

    // A file of more bytes than are taken is refused by its size alone.
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Opening for writing has emptied the file, so the BMP header is gone and only the length
    // counts. 31 × 1024 × 1024 bytes appear as 31.0 MB in the message, just above the limit of 30.
    QVERIFY(out.resize(31 * 1024 * 1024));
    out.close();
    desk().fileAnswers = {file};
    QTest::mouseClick(f->cmdPersonal[0], Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text,
             u"图片“%1”有 31.0 MB，超过了 30 MB 的上限，不能作为照片。"_s.arg(QDir::toNativeSeparators(file)));
}

// A load that finds no employee leaves the boxes alone, unsaved text included, and shows no
// message. 保存 and 删除 go off, so the old contents cannot be stored under the unknown number.
void tst_frmEdit::loadOfUnknownNumber()
{
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    frmEdit *f = openFor(u"E001"_s);
    f->TxtPersonal[4]->setText(u"未保存"_s);
    gCurEmpNo = u"E404"_s;
    f->subLoad();
    QCOMPARE(f->TxtPersonal[18]->text(), u"张三"_s);
    QCOMPARE(f->TxtPersonal[4]->text(), u"未保存"_s);
    QVERIFY(f->cmdEdit[0]->isEnabled());
    QVERIFY(!f->cmdEdit[1]->isEnabled());
    QVERIFY(!f->cmdEdit[3]->isEnabled());
    QVERIFY(desk().messages.isEmpty());
}

void tst_frmEdit::enterPressesClose_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<bool>("closes");
    QTest::newRow("text box") << u"txt"_s << false << true;
    QTest::newRow("keypad Enter in a text box") << u"txt"_s << true << true;
    QTest::newRow("date box") << u"date"_s << false << true;
    QTest::newRow("drop-down") << u"cbo"_s << false << true;
    QTest::newRow("multi-line box") << u"memo"_s << false << false;
}

// 关闭 is the default button, so Enter in a single-line box, a date box or a list closes the form. A
// multi-line box keeps Enter for itself.
void tst_frmEdit::enterPressesClose()
{
    QFETCH(QString, box);
    QFETCH(bool, keypad);
    QFETCH(bool, closes);
    frmEdit *f = openActive();
    QWidget *target = box == u"txt"  ? f->TxtPersonal[19]->editor()
                    : box == u"date" ? static_cast<QWidget *>(f->txtDate[2])
                    : box == u"cbo"  ? static_cast<QWidget *>(f->cboPersonal[13])
                                     : f->TxtPersonal[20]->editor();
    target->setFocus(Qt::TabFocusReason);
    if (keypad)
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
    else
        QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(f->isUnloaded(), closes);
    QCOMPARE(m_main->frame.isEnabled(), closes);
    // The box was empty, so the one line break in it shows that the key arrived there and was not
    // simply lost.
    if (!closes)
        QCOMPARE(f->TxtPersonal[20]->text(), u"\n"_s);
}

void tst_frmEdit::closeWithChanges_data()
{
    QTest::addColumn<QString>("typed");  // into 姓名; a null text types nothing
    QTest::addColumn<QString>("how");    // enter, button, box or esc
    QTest::addColumn<QList<MsgResult>>("answers");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("storedName");

    const QString ask = u"数据已修改,是否保存?"_s;
    const QList<MsgResult> none;
    QTest::newRow("unchanged, Enter") << QString() << u"enter"_s << none << QStringList{} << true << u"张三"_s;
    QTest::newRow("unchanged, 关闭") << QString() << u"button"_s << none << QStringList{} << true << u"张三"_s;
    QTest::newRow("unchanged, close box") << QString() << u"box"_s << none << QStringList{} << true << u"张三"_s;
    // What counts is the difference from the stored value, not whether keys were pressed: the same
    // name typed again closes without a question.
    QTest::newRow("typed back as it was") << u"张三"_s << u"enter"_s << none << QStringList{} << true << u"张三"_s;
    QTest::newRow("Enter, 是") << u"李四"_s << u"enter"_s << QList<MsgResult>{MsgResult::Yes}
                               << QStringList{ask, u"保存成功!"_s} << true << u"李四"_s;
    QTest::newRow("关闭, 否") << u"李四"_s << u"button"_s << QList<MsgResult>{MsgResult::No} << QStringList{ask}
                              << true << u"张三"_s;
    QTest::newRow("close box, 取消") << u"李四"_s << u"box"_s << QList<MsgResult>{MsgResult::Cancel}
                                     << QStringList{ask} << false << u"张三"_s;
    QTest::newRow("close box, 是") << u"李四"_s << u"box"_s << QList<MsgResult>{MsgResult::Yes}
                                   << QStringList{ask, u"保存成功!"_s} << true << u"李四"_s;
    // 是 goes through the save's checks: a refused save keeps the form and what was typed.
    QTest::newRow("Enter, 是, name blank") << u" "_s << u"enter"_s << QList<MsgResult>{MsgResult::Yes}
                                           << QStringList{ask, u"员工姓名不能为空,请重新输入!"_s} << false
                                           << u"张三"_s;
    // The form has no cancel button: Esc closes nothing, with changes or without.
    QTest::newRow("Esc") << u"李四"_s << u"esc"_s << none << QStringList{} << false << u"张三"_s;
}

// Closes the form in different ways, with and without changes, and compares the messages in their
// order, whether the form is gone and what the row holds. An unexpected question fails as well,
// since the whole list of messages is compared.
void tst_frmEdit::closeWithChanges()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(QList<MsgResult>, answers);
    QFETCH(QStringList, messages);
    QFETCH(bool, closes);
    QFETCH(QString, storedName);

    insertEmployee(u"E001"_s, u"张三"_s, 1);
    gCurEmpNo = u"E001"_s;
    frmEdit *f = openActive();
    f->subLoad();
    QLineEdit *name = f->TxtPersonal[18]->lineEdit();
    // A null text means that nothing is typed, while a text of blanks is typed like any other;
    // isEmpty() would not say which of the two is meant.
    if (!typed.isNull())
        retype(name, typed);
    name->setFocus(Qt::TabFocusReason);
    desk().answers = answers;

    if (how == u"enter")
        QTest::keyClick(name, Qt::Key_Return);
    else if (how == u"esc")
        QTest::keyClick(name, Qt::Key_Escape);
    else if (how == u"button")
        QTest::mouseClick(f->cmdEdit[4], Qt::LeftButton);
    else
        f->close();

    QStringList shown;
    for (const MessageRecord &m : desk().messages)
        shown << m.text;
    QCOMPARE(shown, messages);
    if (!messages.isEmpty()) {
        QCOMPARE(desk().messages[0].buttons, MsgButtons::YesNoCancel);
        QCOMPARE(desk().messages[0].icon, MsgIcon::Information);
        QCOMPARE(desk().messages[0].title, u"Halvenor"_s);
    }
    QCOMPARE(f->isUnloaded(), closes);
    QCOMPARE(m_main->frame.isEnabled(), closes);
    // A form that stays open has to keep what the user typed, whether closing was cancelled or the
    // save was refused.
    if (!closes)
        QCOMPARE(f->TxtPersonal[18]->text(), typed.isNull() ? u"张三"_s : typed);
    QCOMPARE(stored(u"E001"_s, u"姓名"_s)->toString(), storedName);
}

// Loads a photo larger than its box and checks that it is shrunk as a whole and not cropped.
void tst_frmEdit::photoFitsTheBox()
{
    // A one-inch photo: a white card with a red face in its middle.
    const QString photo = m_app->dir.path() + u"/一寸照片.jpg"_s;
    QImage picture(295, 413, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The red area covers x 100 to 194 and y 150 to 259, around the centre at about 147, 206. A
    // picture drawn from its upper left corner without being reduced would show white in the
    // middle of the small box.
    for (int y = 150; y < 260; ++y)
        for (int x = 100; x < 195; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    QVERIFY(picture.save(photo, "JPG", 95));

    frmEdit *f = open();
    desk().fileAnswers = {photo};
    QTest::mouseClick(f->cmdPersonal[0], Qt::LeftButton);
    PictureBox *box = f->imgPersonal;
    QCOMPARE(box->picture().size(), QSize(295, 413));
    // Whole, made smaller with its proportions kept, inside the frame.
    const QSize room = box->contentsRect().size();
    // The expected size is computed from the box's inner rectangle, with the proportions kept.
    // Device-independent units are used because on a high-resolution screen the pixmap may hold
    // more pixels than it covers.
    QCOMPARE(box->pixmap().deviceIndependentSize().toSize(), QSize(295, 413).scaled(room, Qt::KeepAspectRatio));
    const QImage drawn = box->grab().toImage();
    const QRgb middle = drawn.pixel(drawn.width() / 2, drawn.height() / 2);
    // The limits are wide because JPEG compression and scaling alter the pure red a little.
    QVERIFY2(qRed(middle) > 200 && qGreen(middle) < 80, "the face in the middle of the photo is shown");

    // The box keeps the picture fitted after 清除照片 and a new photo.
    QTest::mouseClick(f->cmdPersonal[1], Qt::LeftButton);
    desk().fileAnswers = {photo};
    QTest::mouseClick(f->cmdPersonal[0], Qt::LeftButton);
    QCOMPARE(box->pixmap().deviceIndependentSize().toSize(),
             QSize(295, 413).scaled(box->contentsRect().size(), Qt::KeepAspectRatio));
}

void tst_frmEdit::charactersCountedInTheBoxes_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Both characters lie outside the range a single QChar can hold, so each takes two. Twenty of
    // them have a size() of 40, and a width of 20 counted in QChars would cut them to ten.
    const QString emoji = u"😀"_s;
    const QString rare = u"𠮷"_s;
    // 民族 (20 wide, a drop-down), 姓名 (20 wide), 籍贯 (50 wide, a drop-down).
    QTest::newRow("15 emoji in 民族") << u"民族"_s << emoji.repeated(15) << emoji.repeated(15);
    QTest::newRow("20 emoji in 民族") << u"民族"_s << emoji.repeated(20) << emoji.repeated(20);
    QTest::newRow("21 emoji in 民族") << u"民族"_s << emoji.repeated(21) << emoji.repeated(20);
    QTest::newRow("Extension B name") << u"姓名"_s << rare + u"野家"_s << rare + u"野家"_s;
    QTest::newRow("Extension B name past the width") << u"姓名"_s << rare.repeated(21) << rare.repeated(20);
    // 四川 and 49 others make 51 characters, one more than the 50 of the column, so the last one is
    // dropped and 48 remain.
    QTest::newRow("mixed place") << u"籍贯"_s << u"四川"_s + rare.repeated(49) << u"四川"_s + rare.repeated(48);
}

// Types characters that take two QChars and expects the width of a column to count them as one
// each. A cut may not fall between the two halves either, which would store a broken character.
void tst_frmEdit::charactersCountedInTheBoxes()
{
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    frmEdit *f = openFor(u"E001"_s);
    QWidget *box = nullptr;
    // The box is found by its caption, first among the text boxes and then among the lists,
    // because the data rows name columns of both kinds.
    for (size_t i = 0; i < f->lblTxtPersonal.size(); ++i)
        if (f->lblTxtPersonal[i]->text() == column)
            box = f->TxtPersonal[i]->lineEdit();
    for (size_t i = 0; i < f->lblCboPersonal.size(); ++i)
        if (f->lblCboPersonal[i]->text() == column)
            box = f->cboPersonal[i]->lineEdit();
    QVERIFY(box);
    box->setFocus(Qt::MouseFocusReason);
    // With the old contents selected, the typed text replaces them; otherwise 张三 would stay in the
    // name box and use up part of its width.
    if (auto *line = qobject_cast<QLineEdit *>(box))
        line->selectAll();
    // Typed and not set from code, so that the box's own limit on input takes part as well as the
    // cut on saving.
    typeText(box, typed);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    // this-> is needed because the local text stored hides the member function of the same name.
    QCOMPARE(this->stored(u"E001"_s, column)->toString(), stored);
}

void tst_frmEdit::withTheMainWindow()
{
    m_main.reset();
    // Inserted before the main window is created, so the counts it shows from the start include
    // this employee.
    insertEmployee(u"E001"_s, u"张三"_s, 2);
    // The notices shown at the main window's first activation are closed as they come.
    NoticeCloser closer;
    auto *w = new frmInfo;
    w->showForm();
    // A notice still open would be modal and keep the click on the button below from reaching the
    // main window.
    QVERIFY(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    QCOMPARE(TreeView::text(w->tvwManage().findNode(u"C2"_s)), u"研发部(1)"_s);
    QCOMPARE(w->staInfo->text(3), u"公司员工数:1个"_s);

    QTest::mouseClick(w->cmdButton[0], Qt::LeftButton);
    // The main window creates the form itself, so the test has to look it up among the open forms.
    frmEdit *f = nullptr;
    for (Form *form : Form::forms())
        if (auto *edit = qobject_cast<frmEdit *>(form))
            f = edit;
    QVERIFY(f && f->isVisible());
    QVERIFY(f->blnAdding);
    QVERIFY(!w->isEnabled());
    fillIdentity(f, 1, u"E002"_s, u"李四"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(TreeView::text(w->tvwManage().findNode(u"C2"_s)), u"研发部(2)"_s);
    QCOMPARE(w->staInfo->text(3), u"公司员工数:2个"_s);
    // The grid shows both employees without any further action, so the save has made the main
    // window load again.
    QCOMPARE(w->dgdmain->model()->rowCount(), 2);
    QTest::mouseClick(f->cmdEdit[4], Qt::LeftButton);
    QVERIFY(w->isEnabled());

    // 修改 on the first row opens the form on that employee.
    w->dgdmain->setCurrentIndex(w->dgdmain->model()->index(0, 0));
    QTest::mouseClick(w->cmdButton[1], Qt::LeftButton);
    // Reset before the search, so the check below proves that a form was found this time and not
    // the one closed before.
    f = nullptr;
    for (Form *form : Form::forms())
        if (auto *edit = qobject_cast<frmEdit *>(form))
            f = edit;
    QVERIFY(f);
    QCOMPARE(f->TxtPersonal[21]->text(), u"E001"_s);
    QCOMPARE(f->TxtPersonal[18]->text(), u"张三"_s);
    QCOMPARE(f->cboManage->currentText(), u"研发部"_s);
    QVERIFY(!w->isEnabled());
    closer.stop();
}

// The test class is declared in a source file and uses Q_OBJECT, so the code moc generates for it
// has to be included below, after the class.
HV_TEST_MAIN(tst_frmEdit)
#include "tst_frmEdit.moc"
