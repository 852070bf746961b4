// The main window: the employee list, its query bar, the grid's events and the buttons.
#include "frmInfo.h"

#include "StatusPanels.h"
#include "frmInfoShared.h"

#include "data/Connection.h"
#include "text/Pinyin.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "core/Value.h"
#include "employee/frmEdit.h"
#include "platform/DataGrid.h"
#include "platform/Desktop.h"
#include "platform/TreeView.h"
#include "platform/Twips.h"
#include "query/ConditionQuery.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;
using namespace frmInfoShared;

namespace {

/// Column lists of the queries.
const QString NameColumns = u"员工编号,隶属部门,姓名"_s;
// Starts with the same three columns as NameColumns. openCurrentRecord and deleteCurrentRecord
// read 员工编号 and 隶属部门 from the list's current row, so each column list needs them.
const QString ContractColumns = u"员工编号,隶属部门,姓名,合同号,合同签订日期,合同终止日期"_s;

/// Height of the query bar, which the layout leaves as it is (twips).
constexpr int FindBarHeight = 600;

} // namespace

// Builds the bar in twips but leaves the field box, cboFind[1], empty: cboFind_Click(0) fills it,
// along with the column kinds that sorting and queries look up.
void frmInfo::createQueryBar()
{
    fraFind = new QGroupBox(picClient);
    fraFind->resize(fraFind->width(), Twips::toPx(FindBarHeight));
    imgPic[1] = makeImage(fraFind, 120, 230);

    const int lefts[3] = {360, 2220, 4080};
    const char16_t *names[3] = {u"查询类别", u"查询字段", u"比较方式"};
    for (int i = 0; i < 3; ++i) {
        cboFind[i] = new QComboBox(fraFind);
        cboFind[i]->setEditable(false);
        Twips::place(cboFind[i], lefts[i], 170, 1800, 330);
        cboFind[i]->setAccessibleName(QString::fromUtf16(names[i]));
        cboFind[i]->setMaxVisibleItems(20);
    }
    cboFind[0]->addItems({u"员工详细资料"_s, u"合同时间列表"_s});
    for (const QString &entry : ConditionQuery::operatorEntries())
        cboFind[2]->addItem(entry);

    txtFind = new QLineEdit(fraFind);
    Twips::place(txtFind, mFindGeom[0], 170, 2000, 330);
    txtFind->setAccessibleName(u"查询内容"_s);
    cmdFind = new QPushButton(u"查询"_s, fraFind);
    Twips::place(cmdFind, 0, 160, 800, 350);

    // The signals are connected only after the boxes are filled. Adding the first entries moves
    // the index of cboFind[0] from -1 to 0, and its handler uses txtFind, which does not exist at
    // that point.
    connect(cboFind[0], &QComboBox::currentIndexChanged, this, [this] { cboFind_Click(0); });
    connect(cboFind[1], &QComboBox::activated, this, [this] { cboFind_Click(1); });
    connect(cboFind[2], &QComboBox::activated, this, [this] { cboFind_Click(2); });
    connect(txtFind, &QLineEdit::textChanged, this, [this] { txtFind_Change(); });
    connect(txtFind, &QLineEdit::returnPressed, this, [this] { txtFind_KeyPress(13); });
    connect(cmdFind, &QPushButton::clicked, this, [this] { cmdFind_Click(); });
}

// ---- loading the list ---------------------------------------------------------------------------

void frmInfo::ManageLoad(qint16 mode)
{
    try {
        // Mode 0 applies mWhere if it is set; another mode, or an unset filter, reads the whole
        // view. mColumns and mOrderBy must be set beforehand.
        mLoadMode = mode;
        ShownList shown;
        if (mode == 0 && mWhere.isSet()) {
            shown.where = mWhere.clause;
            shown.params = mWhere.params;
        }
        // Rows that sort alike keep the order of their numbers, so that a second reading of the
        // list (the export of the list as shown) gives them in the same order.
        shown.orderBy = orderTerm(mOrderBy);
        // The number is the tie-breaker, so it is not named twice when it is the sort column
        // itself. Sorting by 姓名 gives "order by", the pinyin term of 姓名, then the quoted 员工编号.
        if (mOrderBy != u"员工编号")
            shown.orderBy += u", "_s + quoteIdentifier(u"员工编号"_s);
        QString sql = u"select "_s + mColumns + u" from v员工详细资料"_s;
        const QVariantList params = shown.params;
        if (!shown.where.isEmpty())
            sql += u" where "_s + shown.where;
        sql += u" order by "_s + shown.orderBy;

        // The new rows go into a record set of their own: a failing query leaves the grid
        // with what it showed.
        auto list = std::make_unique<Recordset>();
        // The values are bound by position, so params must follow the order of the "?" marks in
        // the clause.
        list->open(sql, *gConnection, CursorType::Dynamic, LockType::Pessimistic, params);
        qint64 count = 0;
        if (!list->eof()) {
            // The set is run to its last row before its count is read, then put back on the first
            // row for the grid. An empty set skips the moves and keeps the count of 0.
            list->moveLast();
            count = list->recordCount();
            list->moveFirst();
        }

        // Nothing of the shown list is replaced until the query and the count have succeeded. The
        // count comes first because listStatusText reads it.
        mRowCount = count;
        cmdButton[1]->setEnabled(count > 0);
        cmdButton[2]->setEnabled(count > 0);
        // The grid is pointed at the new set before mrsList takes it over, since that assignment
        // destroys the old set. The raw pointer stays valid: the move changes the owner, not the
        // object.
        dgdmain->setDataSource(list.get());
        mrsList = std::move(list);
        m_shown = shown;
        staInfo->setText(1, listStatusText());
    } catch (const std::exception &error) {
        staInfo->setText(1, u"错误："_s + errorOf(error).description());
    }
}

// Replacing mWhere as a whole also empties its scope and puts its origin back to Other. The title
// makes listStatusText name the selection; the sort column stays as it was.
void frmInfo::listSelection(const QString &title, const QString &clause, const QVariantList &params)
{
    mColumns = AllColumns;
    mWhere = {clause, params, title};
    ManageLoad(0);
}

void frmInfo::listQuery(const QString &title, const QStringList &columns, const QString &clause,
                        const QVariantList &params, const QString &conditions)
{
    mQueryConditions = conditions;
    QStringList shown = NameColumns.split(u',');
    for (const QString &column : columns)
        if (!shown.contains(column) && m_viewColumns.types.contains(column))
            shown.append(column);
    mQueryTitle = title;
    mColumns = NameColumns;
    for (qsizetype i = 3; i < shown.size(); ++i)
        mColumns += u',' + quoteIdentifier(shown.at(i));
    mWhere = {clause, params};
    ManageLoad(0);
}

// The column list tells the kinds of list apart: anything other than AllColumns counts as a query.
// Five matches for a name within a scope read "[部门:行政中心及下属部门]查询 [员工详细资料-姓名] 找到符合条件的记录5条".
QString frmInfo::listStatusText() const
{
    const QString count = QString::number(mRowCount);
    if (mColumns == AllColumns && mLoadMode == 0 && mWhere.isSet() && !mWhere.title.isEmpty())
        return u"[统计:"_s + mWhere.title + u"]共有"_s + count + u"个人"_s;
    if (mColumns != AllColumns) {
        // A query within a department and those below it names them first.
        const QString within = mLoadMode == 0 && !mWhere.scope.isEmpty() ? u"[部门:"_s + mWhere.scope + u']' : QString();
        return within + u"查询 ["_s + mQueryTitle + u"] 找到符合条件的记录"_s + count + u'条';
    }
    QString what;
    // A filtered load without a filter (nothing clicked yet) lists the company, and says so.
    if (mLoadMode == 0 && mWhere.isSet()) {
        what = u"部门:"_s + departmentShown();
    } else {
        const QTreeWidgetItem *root = m_tvwManage->findNode(u"A"_s);
        what = u"公司:"_s + TreeView::text(root);
    }
    return u'[' + what + u"]共有"_s + count + u"个人"_s;
}

// ---- query bar ----------------------------------------------------------------------------------

void frmInfo::cboFind_Click(int index)
{
    // Only the category box changes what the other controls offer; the field and operator are read
    // when the query runs.
    if (index != 0)
        return;
    try {
        cboFind[1]->clear();
        if (cboFind[0]->currentIndex() == 1) {
            cboFind[2]->hide();
            mFindGeom = {4080, 5020};
            txtFind->setToolTip(u"请输入终止年份"_s);
            cboFind[1]->addItems({u"到期"_s, u"所有"_s});
            // This fires txtFind_Change, which runs no query while the contract category is
            // chosen.
            txtFind->setText(Value::formatDate(QDate::currentDate()));
        } else {
            cboFind[2]->show();
            txtFind->setToolTip(u"请输入查询内容"_s);
            mFindGeom = {5820, 6760};
            // Read anew from the database with each switch to this category. orderTerm and
            // listQuery look up their columns in the same copy.
            m_viewColumns = ViewColumns::read(*gConnection);
            cboFind[1]->addItems(m_viewColumns.names);
        }
        cboFind[1]->setCurrentIndex(0);
        cboFind[2]->setCurrentIndex(0);
        const int W = Twips::fromPx(fraFind->width());
        // mFindGeom holds the left edge and the amount taken off the bar's width, both in twips.
        // With a bar of 10000, the contract layout starts at 4080 and is 10000 - 5020 = 4980 wide;
        // the other starts at 5820 and is 3240 wide. Both end at 9060, so the button's place suits
        // either.
        txtFind->setGeometry(Twips::toPx(mFindGeom[0]), txtFind->y(), Twips::toPx(W - mFindGeom[1]), txtFind->height());
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void frmInfo::cmdFind_Click()
{
    try {
        const QString text = txtFind->text().trimmed();
        if (cboFind[0]->currentIndex() != 1) {
            // The condition first: a refused one (pinyin with other than letters, a value of
            // another kind) leaves the grid and its query as they were.
            const QString column = cboFind[1]->currentText();
            const ConditionQuery::Filter filter =
                ConditionQuery(*gConnection, m_viewColumns).single(column, cboFind[2]->currentIndex(), text);
            mQueryTitle = u"员工详细资料-"_s + column;
            mQueryConditions.clear();
            mColumns = NameColumns;
            if (column != u"隶属部门" && column != u"姓名" && column != u"员工编号")
                mColumns += u',' + quoteIdentifier(column);
            mWhere = {filter.clause, filter.params};
        } else {
            mQueryTitle = u"合同-"_s + cboFind[1]->currentText();
            mQueryConditions.clear();
            mColumns = ContractColumns;
            std::optional<QDate> due = text.isEmpty() ? std::nullopt : Value::parseDate(text);
            if (!due) {
                due = QDate::currentDate();
                txtFind->setText(Value::formatDate(*due));
            }
            if (cboFind[1]->currentIndex() == 0)
                mWhere = {u"合同终止日期 <= ?"_s, {QVariant(*due)}};
            else
                mWhere = {};
        }
        // With 含下属部门 a query looks only into the selected department and those below it.
        if (QTreeWidgetItem *scope = queryScopeNode()) {
            const ListFilter within = departmentFilter(scope, m_deptNames.value(TreeView::key(scope)));
            if (mWhere.isSet()) {
                mWhere.clause = u'(' + mWhere.clause + u") and "_s + within.clause;
                mWhere.params += within.params;
            } else {
                mWhere = within;
            }
            mWhere.scope = within.scope;
        }
        mWhere.origin = ListFilter::Origin::QueryBar;
        ManageLoad(0);
    } catch (const std::exception &error) {
        staInfo->setText(1, u"错误："_s + errorOf(error).description());
    }
}

QString frmInfo::orderTerm(const QString &column) const
{
    const QString quoted = quoteIdentifier(column);
    // Text reads in pinyin order; numbers and dates keep their own. Where the plain order of the
    // values is their pinyin order, the plain one lets an index give the first screen at once.
    if (gConnection->plainOrderIsPinyin(column))
        return quoted;
    const FieldKind kind = m_viewColumns.types.value(column).kind;
    return kind == FieldKind::Text || kind == FieldKind::Memo ? Pinyin::orderTerm(quoted) : quoted;
}

// Employee queries run at each change of the text. Contract queries wait for Enter or the button:
// cmdFind_Click would replace a date that cannot be parsed yet with today's while it is being
// typed.
void frmInfo::txtFind_Change()
{
    if (cboFind[0]->currentIndex() == 0)
        cmdFind_Click();
}

void frmInfo::txtFind_KeyPress(int keyAscii)
{
    if (keyAscii == 13)
        cmdFind_Click();
}

// ---- grid and buttons ---------------------------------------------------------------------------

void frmInfo::dgdmain_DblClick()
{
    openCurrentRecord();
}

void frmInfo::dgdmain_KeyPress(int keyAscii)
{
    if (keyAscii == 13)
        openCurrentRecord();
}

// The caption serves as the column name in the SQL. Reloading in the last mode keeps the filter,
// and the column stays in force for later loads. A second click on the same heading gives the same
// order, not the reverse.
void frmInfo::dgdmain_HeadClick(int column)
{
    try {
        mOrderBy = dgdmain->columnCaption(column);
    } catch (const std::exception &error) {
        staInfo->setText(1, u"错误："_s + errorOf(error).description());
        return;
    }
    ManageLoad(mLoadMode);
}

void frmInfo::cmdButton_Click(int index)
{
    switch (index) {
    case 0:
        try {
            frmEdit *form = openWindow<frmEdit>();
            form->showForm();
            // The form may be unloaded by the time showForm returns, and then it must not be
            // called.
            if (form->isLoaded())
                form->cmdEdit_Click(0);
        } catch (const std::exception &error) {
            ReportError(error);
        }
        break;
    case 1:
        openCurrentRecord();
        break;
    case 2:
        deleteCurrentRecord();
        break;
    case 3:
        unload(UnloadMode::Code);
        break;
    default:
        break;
    }
}

void frmInfo::openCurrentRecord()
{
    if (!mrsList || !mrsList->isOpen() || mrsList->eof() || mrsList->bof())
        return;
    QString number;
    try {
        number = mrsList->field(u"员工编号"_s).text();
    } catch (const std::exception &error) {
        ReportError(error);
        return;
    }
    openEmployee(number);
}

void frmInfo::deleteCurrentRecord()
{
    try {
        if (MsgBox(u"确认要删除吗?"_s, MsgButtons::YesNo, MsgIcon::Information) != MsgResult::Yes)
            return;
        if (!mrsList || !mrsList->isOpen() || mrsList->eof() || mrsList->bof())
            return;
        const QString number = mrsList->field(u"员工编号"_s).text().trimmed();

        if (mrsTemp->isOpen())
            mrsTemp->close();
        mrsTemp->open(u"select 员工编号, 隶属部门 from 员工详细资料 where 员工编号 = ?"_s, *gConnection, CursorType::Dynamic,
                      LockType::Pessimistic, {number});
        if (mrsTemp->eof()) {
            MsgBox(u"发生错误,在数据库中未找该编号的员工!"_s, MsgButtons::YesNo, MsgIcon::Information);
            return;
        }
        // The department as stored, by its id: the list's name may be older or newer than the tree's.
        const QVariant departmentId = mrsTemp->field(u"隶属部门"_s).value();
        {
            // The employee and the picture go together.
            Transaction transaction(*gConnection);
            mrsTemp->deleteCurrent();
            gConnection->execute(u"delete from %1 where 员工编号 = ?"_s.arg(Schema::photoTable().name), {number});
            transaction.commit();
        }
        mrsTemp->moveNext();

        // The list without the row; the grid goes back to its first row.
        mrsList->requery();
        mRowCount = mrsList->recordCount();
        if (mRowCount == 0) {
            cmdButton[1]->setEnabled(false);
            cmdButton[2]->setEnabled(false);
        }

        // The node of the employee's department shows its true head count, whatever list
        // the grid shows.
        if (mShowCount && !departmentId.isNull())
            setDepartmentNode(departmentId.toLongLong());
        // A department list reads "[name]共有n个人" after a delete; any other list keeps its own text.
        const bool departmentList = mColumns == AllColumns && mLoadMode == 0;
        staInfo->setText(1, departmentList ? u'[' + departmentShown() + u"]共有"_s + QString::number(mRowCount) + u"个人"_s
                                           : listStatusText());

        --gTotals[1];
        setStatusPanel3(u"公司员工数:"_s + QString::number(gTotals[1]) + u'个');
        MsgBox(u"删除成功!"_s, MsgButtons::Ok, MsgIcon::Information);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
