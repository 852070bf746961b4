#include "frmManage.h"

#include "data/Connection.h"
#include "data/RuntimeError.h"
#include "data/Value.h"
#include "platform/DataGrid.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"
#include "shell/ChildWindow.h"
#include "shell/LabelBinding.h"
#include "shell/MainServices.h"
#include "shell/Reopen.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace {

constexpr int FormWidth = 5310;
constexpr int FormHeight = 6075;
constexpr int NameLength = 16;
constexpr int DutiesLength = 60;
constexpr int MaxLevel = 5;
constexpr int ButtonWidth = 1095;
constexpr int ButtonHeight = 360;

const QString NoParent = u"无上层"_s;
// The grid and the parent list read the departments in the same order, so that entry i of the
// list (i >= 1) is row i + 1 of the grid while the grid stands on its first row.
const QString AllDepartments = u"select * from 隶属部门 order by id"_s;

/// One department as the hierarchy checks see it: names trimmed.
struct Department {
    int id;
    QString name;
    QString parent;
    int level;
};

std::vector<Department> readDepartments(Recordset &rs)
{
    std::vector<Department> all;
    for (; !rs.eof(); rs.moveNext())
        all.push_back({rs.field(u"id"_s).toInt16(), rs.field(u"隶属部门"_s).text().trimmed(),
                       rs.field(u"上层部门"_s).text().trimmed(), Value::toInt16(rs.field(u"层次"_s).value())});
    return all;
}

/// The descendants of the department named root, each with its distance below it (children 1).
/// A department already met is not followed again, so a stored cycle cannot loop.
QHash<int, int> descendantsOf(const std::vector<Department> &all, const QString &root, int rootId)
{
    QHash<int, int> depth;
    QSet<int> seen{rootId};
    QList<std::pair<QString, int>> todo{{root, 0}};
    while (!todo.isEmpty()) {
        const auto [name, d] = todo.takeFirst();
        for (const Department &dept : all) {
            if (dept.parent != name || seen.contains(dept.id))
                continue;
            seen.insert(dept.id);
            depth.insert(dept.id, d + 1);
            todo.append({dept.name, d + 1});
        }
    }
    return depth;
}

QLabel *makeLabel(const QString &caption, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

frmManage::frmManage(QWidget *parent) : FixedDialog(FormWidth, FormHeight, parent)
{
    setObjectName(u"frmManage"_s);
    setWindowTitle(u"隶属部门"_s);
    setFont(Fonts::song(9));
    buildControls();
    placeControls();
}

frmManage::~frmManage()
{
    dgdFind->setDataSource(nullptr);
}

QLineEdit *frmManage::nameBox() const
{
    return static_cast<QLineEdit *>(txtUser[0]);
}

QLineEdit *frmManage::levelBox() const
{
    return static_cast<QLineEdit *>(txtUser[1]);
}

QPlainTextEdit *frmManage::dutiesBox() const
{
    return static_cast<QPlainTextEdit *>(txtUser[2]);
}

// ---- controls -----------------------------------------------------------------------------------

void frmManage::buildControls()
{
    stbManage = new QTabWidget(this);
    auto *page = new QWidget;
    stbManage->addTab(page, u" 隶属部门"_s);

    dgdFind = new DataGrid(page);
    dgdFind->setObjectName(u"dgdFind"_s);
    dgdFind->setAccessibleName(u"部门"_s);
    connect(dgdFind, &DataGrid::RowColChange, this, [this] {
        if (!m_quiet)
            dgdFind_RowColChange();
    });

    FraBottom = new QGroupBox(u"编辑"_s, page);

    auto *name = new QLineEdit(FraBottom);
    name->setMaxLength(NameLength);
    auto *level = new QLineEdit(FraBottom);
    level->setMaxLength(NameLength);
    level->setEnabled(false);
    auto *duties = new QPlainTextEdit(FraBottom);
    duties->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    duties->setTabChangesFocus(true);
    // At most 60 characters, as a text box's MaxLength would allow.
    connect(duties, &QPlainTextEdit::textChanged, this, [duties] {
        const QString text = duties->toPlainText();
        if (text.size() <= DutiesLength)
            return;
        const QSignalBlocker block(duties);
        duties->setPlainText(Value::leftWhole(text, DutiesLength));
        duties->moveCursor(QTextCursor::End);
    });
    txtUser = {name, level, duties};

    lblUser[0] = makeLabel(u"隶属部门"_s, FraBottom);
    lblUser[1] = makeLabel(u"层次"_s, FraBottom);
    lblUser[2] = makeLabel(u"部门职责"_s, FraBottom);
    lblUser[2]->setAlignment(Qt::AlignRight | Qt::AlignTop);
    cboUser = new QComboBox(FraBottom);
    cboUser->setEditable(false);
    cboUser->setMaxVisibleItems(15);
    lblCboUser = makeLabel(u"上层部门"_s, FraBottom);
    connect(cboUser, &QComboBox::activated, this, [this] { cboUser_Click(); });
    for (int i = 0; i < 3; ++i) {
        lblUser[i]->setBuddy(txtUser[i]);
        txtUser[i]->setAccessibleName(lblUser[i]->text());
    }
    lblCboUser->setBuddy(cboUser);
    cboUser->setAccessibleName(lblCboUser->text());

    const QString captions[5] = {{}, u"添加(&A)"_s, u"删除(&D)"_s, u"保存(&S)"_s, u"取消"_s};
    for (int i = 1; i <= 4; ++i) {
        cmdEdit[i] = new QPushButton(captions[i], FraBottom);
        connect(cmdEdit[i], &QPushButton::clicked, this, [this, i] { cmdEdit_Click(i); });
    }
    cmdEdit[4]->setEnabled(false);
    cmdEnd = new QPushButton(u"关闭(&C)"_s, this);
    setCloseButton(cmdEnd);
    connect(cmdEnd, &QPushButton::clicked, this, [this] { cmdEnd_Click(); });

    m_buttons = EditorButtons({dgdFind, cmdEdit[1], cmdEdit[2], cmdEdit[3], cmdEdit[4]});
}

void frmManage::placeControls()
{
    using Twips::toPx;
    const int W = Twips::fromPx(width());
    const int H = Twips::fromPx(height());
    cmdEnd->setGeometry(toPx(W - 60 - ButtonWidth), toPx(H - 90 - ButtonHeight), toPx(ButtonWidth), toPx(ButtonHeight));
    stbManage->setGeometry(toPx(60), toPx(60), toPx(W - 120), toPx(H - 240 - ButtonHeight));

    QWidget *page = stbManage->widget(0);
    const int pw = Twips::fromPx(stbManage->contentsRect().width()) - 60;
    const int frameHeight = 2580;
    const int ph = Twips::fromPx(stbManage->height() - stbManage->tabBar()->sizeHint().height()) - 90;
    Q_UNUSED(page);
    const int frameTop = ph - frameHeight - 60;
    dgdFind->setGeometry(Twips::rect(60, 60, pw - 120, frameTop - 120));
    FraBottom->setGeometry(Twips::rect(60, frameTop, pw - 120, frameHeight));

    const int fw = pw - 120;
    const int boxLeft = 960;
    const int levelLabel = fw - 1500;
    lblUser[0]->setGeometry(Twips::rect(60, 330, 840, 315));
    txtUser[0]->setGeometry(Twips::rect(boxLeft, 330, levelLabel - boxLeft - 60, 315));
    lblUser[1]->setGeometry(Twips::rect(levelLabel, 330, 480, 315));
    txtUser[1]->setGeometry(Twips::rect(levelLabel + 540, 330, fw - levelLabel - 540 - 120, 315));
    lblCboUser->setGeometry(Twips::rect(60, 750, 840, 315));
    cboUser->setGeometry(Twips::rect(boxLeft, 750, levelLabel - boxLeft - 60, 315));
    lblUser[2]->setGeometry(Twips::rect(60, 1200, 840, 315));
    txtUser[2]->setGeometry(Twips::rect(boxLeft, 1170, fw - boxLeft - 120, 780));

    // The four buttons spread along the bottom of the frame.
    const int gap = (fw - 240 - 4 * ButtonWidth) / 3;
    for (int i = 1; i <= 4; ++i)
        cmdEdit[i]->setGeometry(Twips::rect(120 + (i - 1) * (ButtonWidth + gap), 2070, ButtonWidth, ButtonHeight));
}

void frmManage::Form_Resize()
{
    placeControls();
}

// ---- load and unload ---------------------------------------------------------------------------

void frmManage::Form_Load()
{
    enableMainWindow(false, this);
    setTabPicture(stbManage, 7);
    blnAdding = false;
    m_quiet = true;
    skipOnError([this] {
        reopen(*gRecordset2, AllDepartments);
        dgdFind->setDataSource(&*gRecordset2);
        const int id = gRecordset2->fieldIndex(u"id"_s);
        if (id >= 0)
            dgdFind->setColumnHidden(id, true);
    });
    m_quiet = false;
    skipOnError([this] { m_buttons.followRecord(hasCurrentRecord()); });
    skipOnError([this] { dgdFind_RowColChange(); });
    keepAboveMainWindow(this);
    centre();
}

void frmManage::Form_Unload(bool &)
{
    dgdFind->setDataSource(nullptr);
    m_rs.release();
    enableMainWindow(true, this);
}

void frmManage::cmdEnd_Click()
{
    unload();
}

// ---- helpers ------------------------------------------------------------------------------------

bool frmManage::hasCurrentRecord() const
{
    Recordset &rs = *gRecordset2;
    return rs.isOpen() && !rs.eof() && !rs.bof() && rs.absolutePosition() >= 1;
}

Recordset &frmManage::openPrivate(const QString &sql, const QVariantList &params)
{
    return reopen(*m_rs, sql, params);
}

void frmManage::startParentList()
{
    cboUser->clear();
    cboUser->addItem(NoParent);
    cboUser->setCurrentIndex(0);
    intLevel.assign(1, 0);
}

void frmManage::appendParents(const QString &parent)
{
    Recordset &rs = *m_rs;
    for (; !rs.eof(); rs.moveNext()) {
        const QString name = rs.field(u"隶属部门"_s).text();
        const qint16 level = Value::toInt16(rs.field(u"层次"_s).value());
        cboUser->addItem(name);
        intLevel.push_back(level);
        if (!parent.isEmpty() && parent == name.trimmed())
            cboUser->setCurrentIndex(cboUser->count() - 1);
    }
}

void frmManage::positionOn(int id)
{
    Recordset &rs = *gRecordset2;
    if (!rs.isOpen() || id < 0)
        return;
    for (int row = 0; row < rs.recordCount(); ++row)
        if (rs.valueAt(row, rs.fieldIndex(u"id"_s)).toInt() == id) {
            rs.setAbsolutePosition(row + 1);
            return;
        }
}

void frmManage::inTransaction(const std::function<void()> &steps, int keep)
{
    const bool quiet = m_quiet;
    m_quiet = true;
    try {
        {
            Transaction transaction(*gConnection);
            steps();
            transaction.commit();
        }
        m_quiet = quiet;
    } catch (...) {
        // Rolled back by now: the record set shows the table as it is again.
        dropPendingChange(*gRecordset2);
        skipOnError([] {
            if (gRecordset2->isOpen())
                gRecordset2->requery();
        });
        skipOnError([this, keep] { positionOn(keep); });
        m_quiet = quiet;
        throw;
    }
}

void frmManage::refuse(const QString &text, QWidget *focus)
{
    MsgBox(text, MsgButtons::Ok, MsgIcon::None);
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}

// ---- row change and parent choice --------------------------------------------------------------

void frmManage::dgdFind_RowColChange()
{
    if (blnAdding || !hasCurrentRecord())
        return;
    try {
        Recordset &grid = *gRecordset2;
        strOldName = grid.field(u"隶属部门"_s).text().trimmed();
        const qint16 id = grid.field(u"id"_s).toInt16();

        Recordset &rs = openPrivate(u"select * from 隶属部门 where id = ?"_s, {id});
        strParent.clear();
        if (!rs.eof()) {
            LabelBinding::fill(rs, {{lblUser[0], txtUser[0]}, {lblUser[1], txtUser[1]}, {lblUser[2], txtUser[2]}},
                               LabelBinding::Read::Trimmed);
            strParent = rs.field(u"上层部门"_s).text();
        }

        cboUser->hide();
        startParentList();
        openPrivate(u"select id, 隶属部门, 上层部门, 层次 from 隶属部门 where id <> ? order by id"_s, {id});
        appendParents(strParent.trimmed());
        m_rs->close();
        cboUser->show();
        cboUser_Click();
    } catch (const std::exception &error) {
        cboUser->show();
        ReportError(error);
    }
}

void frmManage::cboUser_Click()
{
    const int index = cboUser->currentIndex();
    if (index <= 0 || index >= int(intLevel.size()))
        levelBox()->setText(u"1"_s);
    else
        levelBox()->setText(QString::number(intLevel[std::size_t(index)] + 1));
}

// ---- the buttons ---------------------------------------------------------------------------------

void frmManage::cmdEdit_Click(int index)
{
    try {
        switch (index) {
        case 1:
            cmdAdd();
            break;
        case 2:
            cmdDelete();
            break;
        case 3:
            cmdSave();
            break;
        case 4:
            cmdCancel();
            break;
        default:
            break;
        }
    } catch (const std::exception &error) {
        dgdFind->show();
        ReportError(error);
    }
}

void frmManage::cmdAdd()
{
    dgdFind->setEnabled(false);
    for (QWidget *box : txtUser)
        LabelBinding::setControlText(box, QString());

    startParentList();
    cboUser_Click();
    openPrivate(AllDepartments);
    appendParents({});
    m_rs->close();

    blnAdding = true;
    m_buttons.adding();
    nameBox()->setFocus(Qt::OtherFocusReason);
}

void frmManage::cmdSave()
{
    const QString name = nameBox()->text().trimmed();
    if (name.isEmpty())
        return refuse(u"未输入部门名称!"_s, nameBox());
    for (int i = 0; i < cboUser->count(); ++i) {
        if (cboUser->itemText(i).trimmed() == name) {
            nameBox()->clear();
            return refuse(name + u"已在隶属部门中存在,请重新输入!"_s, nameBox());
        }
    }

    const bool topLevel = cboUser->currentIndex() <= 0;
    const QString parent = topLevel ? QString(u""_s) : cboUser->currentText().trimmed();

    // The department as stored, and the ones below it.
    std::vector<Department> all = readDepartments(openPrivate(AllDepartments));
    m_rs->close();
    int id = -1;
    const Department *stored = nullptr;
    QHash<int, int> below;
    if (!blnAdding) {
        if (!hasCurrentRecord())
            throw RuntimeError(ErrNoCurrentRecord, u"BOF 或 EOF 中有一个是“真”，或者当前的记录已被删除，所需的操作要求一个当前的记录。"_s);
        id = gRecordset2->field(u"id"_s).toInt16();
        for (const Department &dept : all)
            if (dept.id == id)
                stored = &dept;
        if (stored)
            below = descendantsOf(all, stored->name, id);
        // A department cannot hang below itself or below one of its own sub-departments.
        if (!topLevel) {
            bool cycle = stored && parent == stored->name;
            for (auto it = below.cbegin(); it != below.cend() && !cycle; ++it)
                for (const Department &dept : all)
                    if (dept.id == it.key() && dept.name == parent)
                        cycle = true;
            if (cycle)
                return refuse(u"上层部门不能是本部门或它的下层部门,请重新选择!"_s, cboUser);
        }
    }

    const std::optional<double> shown = Value::parseNumber(levelBox()->text());
    if (shown && *shown > MaxLevel)
        return refuse(u"部门层次不能超过5层!"_s);
    const int level = topLevel ? 1 : int(shown.value_or(1));

    // A move takes the sub-departments along: each one level below its parent.
    const bool moved = stored && (stored->parent != parent || stored->level != level);
    QHash<int, int> newLevels;
    if (moved) {
        for (auto it = below.cbegin(); it != below.cend(); ++it) {
            if (level + it.value() > MaxLevel)
                return refuse(u"部门层次不能超过5层!"_s);
            newLevels.insert(it.key(), level + it.value());
        }
    }

    const bool renamed = !blnAdding && name != strOldName;
    if (renamed
        && MsgBox(u"如果修改部门名称,则所有属于此部门的员工的隶属"_s + u"\r\n"_s + u"部门都将同时被更改,确认要修改吗(Y/N)?"_s,
                  MsgButtons::OkCancel, MsgIcon::Information)
               == MsgResult::Cancel)
        return;

    const QString oldName = stored ? stored->name : strOldName;
    inTransaction(
        [&] {
            Recordset &grid = *gRecordset2;
            if (blnAdding)
                grid.addNew();
            LabelBinding::store(grid, {{lblUser[0], txtUser[0]}, {lblUser[2], txtUser[2]}});
            grid.field(u"上层部门"_s) = QVariant(parent);
            grid.field(u"层次"_s) = QVariant(topLevel ? u"1"_s : levelBox()->text().trimmed());
            grid.update();

            // The direct sub-departments name their parent by name; the levels below follow a move.
            if (renamed || !newLevels.isEmpty()) {
                Recordset &rs = openPrivate(u"select id, 上层部门, 层次 from 隶属部门 order by id"_s);
                for (; !rs.eof(); rs.moveNext()) {
                    const int row = rs.field(u"id"_s).toInt16();
                    if (renamed && below.value(row) == 1 && rs.field(u"上层部门"_s).text().trimmed() == oldName)
                        rs.field(u"上层部门"_s) = QVariant(name);
                    if (newLevels.contains(row) && Value::toInt16(rs.field(u"层次"_s).value()) != newLevels.value(row))
                        rs.field(u"层次"_s) = QVariant(QString::number(newLevels.value(row)));
                    rs.update();
                }
                rs.close();
            }
            grid.requery();
        },
        id);

    blnAdding = false;
    m_buttons.browse(hasCurrentRecord());
    dgdFind_RowColChange();
    MsgBox(u"保存成功!"_s, MsgButtons::Ok, MsgIcon::Information);
    if (MainServices *main = mainWindow())
        main->AddTreeView();
    m_buttons.followRecord(hasCurrentRecord());
}

void frmManage::cmdDelete()
{
    if (!hasCurrentRecord())
        return refuse(u"未找到要删除的记录!"_s);
    if (MsgBox(u"确认要删除此记录吗?"_s, MsgButtons::OkCancel, MsgIcon::Information) == MsgResult::Ok) {
        if (MsgBox(u"如果删除此部门,则隶属于此部门的所有人员都将同时被清除,确认吗?"_s, MsgButtons::OkCancel,
                   MsgIcon::Information)
            != MsgResult::Ok)
            return;

        dgdFind->hide();
        Recordset &grid = *gRecordset2;
        const QString name = grid.field(u"隶属部门"_s).text().trimmed();
        const qint16 id = grid.field(u"id"_s).toInt16();
        inTransaction(
            [&] {
                grid.deleteCurrent();
                grid.moveNext();
                // The direct sub-departments become top-level ones; theirs keep parent and level.
                Recordset &rs = openPrivate(u"select id, 上层部门, 层次 from 隶属部门 order by id"_s);
                for (; !rs.eof(); rs.moveNext()) {
                    if (rs.field(u"上层部门"_s).text().trimmed() != name)
                        continue;
                    rs.field(u"上层部门"_s) = QVariant(u""_s);
                    rs.field(u"层次"_s) = QVariant(u"1"_s);
                    rs.update();
                }
                // The department's own employees go with it.
                openPrivate(u"select 员工编号, 隶属部门 from 员工详细资料 where 隶属部门 = ?"_s, {id});
                while (!rs.eof()) {
                    rs.deleteCurrent();
                    rs.moveNext();
                }
                rs.close();
                grid.requery();
            },
            id);

        dgdFind_RowColChange();
        if (MainServices *main = mainWindow())
            main->AddTreeView();
        dgdFind->show();
    }
    if (!blnAdding)
        m_buttons.followRecord(hasCurrentRecord());
}

void frmManage::cmdCancel()
{
    blnAdding = false;
    m_buttons.browse(hasCurrentRecord());
    dgdFind_RowColChange();
    m_buttons.followRecord(hasCurrentRecord());
}
