/*
 * Lets the user put together a query from rows of join, field, operator and value. The controls
 * sit in four parallel lists in which one index means one row, so rows are added and removed in
 * all four together and then laid out again by placeRows(). conditions() turns the rows into a
 * ConditionSet and setConditions() does the reverse for a remembered query. On OK the set is built
 * into a filter, stored among the recent ones and handed to the main window, which is disabled
 * from Form_Load() to Form_Unload().
 */
#include "frmQuery.h"

#include "data/Connection.h"
#include "core/RuntimeError.h"
#include "platform/Desktop.h"
#include "platform/DialogButtons.h"
#include "platform/Fonts.h"
#include "platform/Settings.h"
#include "platform/Twips.h"
#include "shell/ChildWindow.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Twips::px;

namespace {

constexpr int FormWidth = 8100;
constexpr int FormHeight = 4800;

const QString RecentSection = u"AdvancedQuery"_s;

// Stored names count from 1: index 0 is Recent1.
QString recentKey(int i)
{
    return u"Recent"_s + QString::number(i + 1);
}

} // namespace

frmQuery::frmQuery(QWidget *parent) : FixedDialog(FormWidth, FormHeight, parent)
{
    setObjectName(u"frmQuery"_s);
    setWindowTitle(u"高级查询"_s);
    // Passes on the object name, so the name must be set before this line.
    letGrow(objectName());
    setFont(Fonts::song(9));

    auto *recentLabel = new QLabel(u"最近的查询(&R):"_s, this);
    cboRecent = new QComboBox(this);
    cboRecent->setObjectName(u"cboRecent"_s);
    cboRecent->setAccessibleName(u"最近的查询"_s);
    // The box does not size itself to its entries, so a long remembered query cannot widen the
    // window.
    cboRecent->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    recentLabel->setBuddy(cboRecent);
    lblInfo = new QLabel(u"多个条件先按“且”组合，再按“或”组合：A 且 B 或 C 即 (A 且 B) 或 C。"_s, this);
    lblInfo->setObjectName(u"lblInfo"_s);
    lblInfo->setWordWrap(true);

    picRows = new QWidget;
    picRows->setObjectName(u"picRows"_s);
    m_grid = new QGridLayout(picRows);
    m_grid->setContentsMargins(px(60), px(60), px(60), px(60));
    m_grid->setHorizontalSpacing(px(90));
    m_grid->setVerticalSpacing(px(60));
    m_grid->setColumnStretch(3, 1);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(picRows);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from the rows straight to the buttons

    cmdAdd = new QPushButton(u"添加条件(&A)"_s, this);
    cmdDelete = new QPushButton(u"删除条件(&D)"_s, this);
    auto *answers = new DialogButtons(this);
    cmdOK = answers->add(u"确定(&O)"_s, DialogButtons::AcceptRole);
    cmdCancel = answers->add(u"取消(&C)"_s, DialogButtons::RejectRole);
    for (QPushButton *b : {cmdAdd, cmdDelete, cmdCancel})
        b->setAutoDefault(true);
    cmdAdd->setObjectName(u"cmdAdd"_s);
    cmdDelete->setObjectName(u"cmdDelete"_s);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    setDefaultButton(cmdOK);
    setCancelButton(cmdCancel);

    auto *top = new QHBoxLayout;
    top->setSpacing(px(90));
    top->addWidget(recentLabel);
    top->addWidget(cboRecent, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(px(120));
    for (QPushButton *b : {cmdAdd, cmdDelete}) {
        b->setMinimumSize(px(Twips::ButtonWidth), px(Twips::ButtonHeight));
        buttons->addWidget(b);
    }
    buttons->addWidget(answers);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(px(120), px(120), px(120), px(120));
    outer->setSpacing(px(120));
    outer->addLayout(top);
    outer->addWidget(m_scroll, 1);
    outer->addWidget(lblInfo);
    outer->addLayout(buttons);

    connect(cmdAdd, &QPushButton::clicked, this, &frmQuery::cmdAdd_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmQuery::cmdDelete_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmQuery::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmQuery::cmdCancel_Click);
    // activated comes only from the user's choice, even of the entry already shown; filling the
    // list in Form_Load() does not raise it.
    connect(cboRecent, &QComboBox::activated, this, &frmQuery::cboRecent_Click);
    // 删除条件 takes the row that had the focus before it (the click itself moves the focus to
    // the button); the focus anywhere else in the window selects no row.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // The remembered row also survives when the focus leaves for another window, such as a
        // message box or an open list.
        if (!now || now->window() != this || now == cmdDelete)
            return;
        m_focusRow = -1;
        for (int r = 0; r < cboField.size(); ++r)
            if (now == cboJoin.at(r) || now == cboField.at(r) || now == cboOp.at(r) || now == txtValue.at(r))
                m_focusRow = r;
    });
}

// The columns are read before addRow(), which copies their names into the new field box; a row
// made earlier would have nothing to choose.
void frmQuery::Form_Load()
{
    enableMainWindow(false, this);
    skipOnError([this] { m_columns = ViewColumns::read(*gConnection); });
    m_recent = recentSets();
    // The blank entry shifts the list by one: m_recent[0] is entry 1, which cboRecent_Click()
    // takes into account.
    cboRecent->addItem(QString());
    for (const ConditionSet &set : std::as_const(m_recent))
        cboRecent->addItem(ConditionQuery::describe(set));
    addRow();
    keepAboveMainWindow(this);
}

void frmQuery::Form_Unload(bool &)
{
    enableMainWindow(true, this);
}

// Slots that give no conditions are skipped, so a set's place in the result can be lower than its
// slot number.
QList<ConditionSet> frmQuery::recentSets()
{
    QList<ConditionSet> sets;
    for (int i = 0; i < RecentCount; ++i) {
        const ConditionSet set = ConditionQuery::fromText(GetSetting(appTitle(), RecentSection, recentKey(i)));
        if (!set.isEmpty())
            sets.append(set);
    }
    return sets;
}

void frmQuery::remember(const ConditionSet &set)
{
    // The newest first; the same set asked again moves to the front instead of appearing twice.
    QList<ConditionSet> sets = recentSets();
    // Sets are equal only when column, operator, value as typed and join all match, so a value
    // with an extra blank counts as another query.
    sets.removeAll(set);
    sets.prepend(set);
    // Every slot is rewritten: those past the end are cleared, and a set pushed beyond RecentCount
    // is dropped.
    for (int i = 0; i < RecentCount; ++i)
        SaveSetting(appTitle(), RecentSection, recentKey(i), i < sets.size() ? ConditionQuery::toText(sets.at(i)) : QString());
}

void frmQuery::addRow()
{
    auto *join = new QComboBox(picRows);
    join->addItems({u"且"_s, u"或"_s});
    join->setAccessibleName(u"条件的组合"_s);
    auto *field = new QComboBox(picRows);
    field->addItems(m_columns.names);
    field->setMaxVisibleItems(20);
    field->setAccessibleName(u"查询字段"_s);
    auto *op = new QComboBox(picRows);
    // Added in the order of ConditionQuery::Operator, so the box's index serves directly as
    // Condition::op.
    for (const QString &entry : ConditionQuery::operatorEntries())
        op->addItem(entry);
    op->setAccessibleName(u"比较方式"_s);
    auto *value = new QLineEdit(picRows);
    value->setAccessibleName(u"查询内容"_s);
    value->setToolTip(u"请输入查询内容"_s);
    for (QWidget *w : std::initializer_list<QWidget *>{join, field, op, value})
        w->setMinimumHeight(px(330));
    field->setMinimumWidth(px(1800));
    op->setMinimumWidth(px(900));
    cboJoin.append(join);
    cboField.append(field);
    cboOp.append(op);
    txtValue.append(value);
    placeRows();
}

// row must be a valid index. The later rows move up by one, so the remembered focus row is
// forgotten. The controls leave the lists at once but are deleted only when control is back in the
// event loop.
void frmQuery::removeRow(int row)
{
    m_focusRow = -1;
    for (QWidget *w : std::initializer_list<QWidget *>{cboJoin.takeAt(row), cboField.takeAt(row), cboOp.takeAt(row),
                                                      txtValue.takeAt(row)})
        w->deleteLater();
    placeRows();
}

void frmQuery::placeRows()
{
    for (int r = 0; r < cboField.size(); ++r) {
        // Adding a control that is already in the grid moves it, so the rows after a removed one
        // close up.
        m_grid->addWidget(cboJoin.at(r), r, 0);
        m_grid->addWidget(cboField.at(r), r, 1);
        m_grid->addWidget(cboOp.at(r), r, 2);
        m_grid->addWidget(txtValue.at(r), r, 3);
        // The first row has nothing before it to join to; its box keeps the column's width.
        QSizePolicy keep = cboJoin.at(r)->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        cboJoin.at(r)->setSizePolicy(keep);
        // Controls created while the window is open stay hidden until shown. This has to come
        // before the next line, which hides the first row's join box again.
        for (QWidget *w : std::initializer_list<QWidget *>{cboJoin.at(r), cboField.at(r), cboOp.at(r), txtValue.at(r)})
            w->show();
        cboJoin.at(r)->setVisible(r > 0);
    }
    m_grid->setRowStretch(int(cboField.size()), 1);
    cmdDelete->setEnabled(cboField.size() > 1);
    // Tab in reading order: the recent sets, the rows left to right, then the buttons.
    QWidget *previous = cboRecent;
    for (int r = 0; r < cboField.size(); ++r)
        for (QWidget *w : std::initializer_list<QWidget *>{cboJoin.at(r), cboField.at(r), cboOp.at(r), txtValue.at(r)}) {
            // New controls enter the focus chain at its end, after the buttons, so the whole chain
            // is linked again after each change.
            setTabOrder(previous, w);
            previous = w;
        }
    for (QWidget *w : std::initializer_list<QWidget *>{cmdAdd, cmdDelete, cmdOK, cmdCancel}) {
        setTabOrder(previous, w);
        previous = w;
    }
}

void frmQuery::cmdAdd_Click()
{
    addRow();
    QWidget *value = txtValue.last();
    // Lets the grid lay out the new row first; ensureWidgetVisible() would otherwise scroll by its
    // old geometry.
    QApplication::processEvents();
    m_scroll->ensureWidgetVisible(value);
    cboField.last()->setFocus();
}

void frmQuery::cmdDelete_Click()
{
    if (cboField.size() <= 1)
        return;
    // The row last in the focus, else the last one nothing was typed in.
    int row = m_focusRow >= 0 && m_focusRow < cboField.size() ? m_focusRow : -1;
    // Runs only when no row had the focus. With the values "a", "" and "" it picks the third row,
    // since it searches from the bottom.
    for (int r = int(cboField.size()) - 1; row < 0 && r >= 0; --r)
        if (txtValue.at(r)->text().trimmed().isEmpty())
            row = r;
    if (row < 0) {
        MsgBox(u"请先选择要删除的条件!"_s, MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    removeRow(row);
    // The row that moved up gets the focus, or the new last one: removing index 2 of three rows
    // focuses index 1. The focus also marks that row for the next deletion.
    cboField.at(std::min<qsizetype>(row, cboField.size() - 1))->setFocus();
}

// Blank rows are kept, so that build() refuses them and the place it names matches the row on
// screen. The first row never carries 或: after a deletion its hidden join box may still be set to
// it from when it stood lower.
ConditionSet frmQuery::conditions() const
{
    ConditionSet set;
    for (int r = 0; r < cboField.size(); ++r)
        set.append({cboField.at(r)->currentText(), cboOp.at(r)->currentIndex(), txtValue.at(r)->text(),
                    r > 0 && cboJoin.at(r)->currentIndex() == 1});
    return set;
}

// Replaces all rows. The list is empty for a moment, so one blank row is added at the end if no
// condition was taken over.
void frmQuery::setConditions(const ConditionSet &set)
{
    while (cboField.size() > 0)
        removeRow(int(cboField.size()) - 1);
    for (const Condition &c : set) {
        // A remembered column may no longer be in the view; the field box would have no entry for
        // it.
        if (!m_columns.types.contains(c.column))
            continue;
        addRow();
        cboField.last()->setCurrentText(c.column);
        cboOp.last()->setCurrentIndex(c.op);
        txtValue.last()->setText(c.value);
        cboJoin.last()->setCurrentIndex(c.orBefore ? 1 : 0);
    }
    if (cboField.isEmpty())
        addRow();
}

void frmQuery::cboRecent_Click()
{
    const int entry = cboRecent->currentIndex();
    // The blank entry 0 leaves the rows as they are.
    if (entry >= 1 && entry <= m_recent.size())
        setConditions(m_recent.at(entry - 1));
}

// build() comes first, so a set it refuses is neither remembered nor run. The set is stored before
// listQuery(), and so stays among the recent ones even if the query itself fails. The window
// closes only when nothing has thrown.
void frmQuery::cmdOK_Click()
{
    const ConditionSet set = conditions();
    try {
        const ConditionQuery::Filter filter = ConditionQuery(*gConnection, m_columns).build(set);
        MainServices *main = mainWindow();
        if (!main)
            throw RuntimeError(ErrObjectClosed, u"主窗口没有打开。"_s);
        QStringList columns;
        for (const Condition &c : set)
            columns.append(c.column);
        skipOnError([this, &set] { remember(set); });
        main->listQuery(u"高级查询"_s, columns, filter.clause, filter.params, ConditionQuery::describe(set));
    } catch (const std::exception &error) {
        // The window stays open with the rows as they are, for the condition to be put right.
        MsgBox(errorOf(error).description(), MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    unload(UnloadMode::Code);
}

// The typed rows are lost, as only cmdOK_Click() stores a set.
void frmQuery::cmdCancel_Click()
{
    unload(UnloadMode::Code);
}
