/*
 * Lets the user browse, add, change and delete departments, with the grid on the shared
 * gRecordset2 and the detail reads on the private m_rs. A row change loads the fields and rebuilds
 * the parent list; saving and deleting go through DepartmentRules, which checks and writes, and
 * writeThenRequery then refreshes the grid's rows. Three pieces of state hold this together:
 * blnAdding keeps row changes from overwriting a new entry, m_quiet silences the grid while code
 * moves it, and m_shownId names the department the fields describe. After a write the fields are
 * reloaded by an explicit call, since the grid was silent meanwhile.
 */
#include "frmManage.h"

#include "DepartmentRules.h"
#include "DutiesBox.h"

#include "data/Connection.h"
#include "core/Value.h"
#include "platform/DataGrid.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/TextBox.h"
#include "platform/Twips.h"
#include "platform/UnsavedChanges.h"
#include "shell/ChildWindow.h"
#include "shell/EditorActions.h"
#include "shell/LabelBinding.h"
#include "shell/MainServices.h"
#include "shell/Reopen.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace {

constexpr int FormWidth = 5310;
constexpr int FormHeight = 6075;
constexpr int NameLength = 16;
constexpr int DutiesLength = 60;
using Twips::ButtonWidth;
constexpr int ButtonHeight = Twips::EditorButtonHeight;

// The grid and the parent list read the departments in the same order, so that entry i of the
// list (i >= 1) is row i + 1 of the grid while the grid stands on its first row.
const QString AllDepartments = u"select * from 隶属部门 order by id"_s;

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
    // The record set is shared with other windows and may outlive this grid; this also covers a
    // window destroyed without Form_Unload.
    dgdFind->setDataSource(nullptr);
}

// The casts in these three accessors hold only while buildControls fills txtUser in the order
// name, level, duties.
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
    // Code that requeries or repositions the record set sets m_quiet, so the fields are not
    // reloaded halfway through; it calls dgdFind_RowColChange itself where a reload is wanted.
    connect(dgdFind, &DataGrid::RowColChange, this, [this] {
        if (!m_quiet)
            dgdFind_RowColChange();
    });

    FraBottom = new QGroupBox(u"编辑"_s, page);

    auto *name = new QLineEdit(FraBottom);
    setMaxCharacters(name, NameLength);
    auto *level = new QLineEdit(FraBottom);
    setMaxCharacters(level, NameLength);
    // The level is never typed: cboUser_Click derives it from the chosen parent.
    level->setEnabled(false);
    auto *duties = new DutiesBox(FraBottom);
    duties->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    duties->setTabChangesFocus(true);
    // At most 60 characters, as a text box's MaxLength would allow.
    connect(duties, &QPlainTextEdit::textChanged, this, [duties] {
        const QString text = duties->toPlainText();
        if (Value::characterCount(text) <= DutiesLength)
            return;
        // setPlainText would raise textChanged again from within this handler. Pasting 10
        // characters at the end of 55 leaves the first 60, with the cursor behind them.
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
    // activated comes only from a choice by the user, not from setCurrentIndex, so code that
    // rebuilds the list calls cboUser_Click afterwards to bring the level up to date.
    connect(cboUser, &QComboBox::activated, this, [this] { cboUser_Click(); });
    for (int i = 0; i < 3; ++i) {
        lblUser[i]->setBuddy(txtUser[i]);
        txtUser[i]->setAccessibleName(lblUser[i]->text());
    }
    lblCboUser->setBuddy(cboUser);
    cboUser->setAccessibleName(lblCboUser->text());

    // Entry 0 is a placeholder: buttons are numbered from 1, and these numbers are the cases of
    // cmdEdit_Click.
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
    // The first button starts 120 from the left edge of the frame and the gaps take up what the
    // four widths leave, so the last one ends about 120 from the right edge.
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
    // Attaching the data source may move the grid's row; the first department is loaded once, by
    // the explicit call below, after the id column is hidden and the buttons are set.
    m_quiet = true;
    skipOnError([this] {
        reopen(*gRecordset2, AllDepartments);
        dgdFind->setDataSource(&*gRecordset2);
        const int id = gRecordset2->fieldIndex(u"id"_s);
        if (id >= 0)
            dgdFind->setColumnHidden(id, true);
    });
    m_quiet = false;
    skipOnError([this] { m_buttons.followRecord(gRecordset2->hasCurrent()); });
    skipOnError([this] { dgdFind_RowColChange(); });
    markUnchanged();
    keepAboveMainWindow(this);
    centre();
}

void frmManage::Form_QueryUnload(bool &cancel, UnloadMode)
{
    // cmdSave may refuse by returning false or fail by throwing; saveReported stands between it
    // and the close check, which needs a plain yes or no.
    cancel = !mayCloseWithChanges(hasChanges(), [this] { return EditorActions::saveReported([this] { return cmdSave(); }); });
}

void frmManage::keyPressEvent(QKeyEvent *event)
{
    // The duties are one line: Enter there, too, presses the default button.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The Enter key of the number pad carries KeypadModifier, which is masked out so that both
    // keys act alike. Enter with Shift, Ctrl or Alt goes on to the base class.
    if (enter && focusWidget() == dutiesBox() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (QPushButton *button = defaultButton(); button && button->isVisible() && button->isEnabled())
            button->click();
        event->accept();
        return;
    }
    FixedDialog::keyPressEvent(event);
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

Recordset &frmManage::openPrivate(const QString &sql, const QVariantList &params)
{
    // All private reads share m_rs, so each call replaces the rows of the one before: copy what is
    // needed first. The grid's own position is not touched.
    return reopen(*m_rs, sql, params);
}

void frmManage::startParentList()
{
    cboUser->clear();
    cboUser->addItem(DepartmentRules::NoParent);
    cboUser->setCurrentIndex(0);
    // intLevel runs parallel to the list: element i is the stored level of entry i, with 0 for
    // 无上层. Entries and levels must be added together.
    intLevel.assign(1, 0);
}

std::vector<frmManage::ParentEntry> frmManage::readParents()
{
    std::vector<ParentEntry> entries;
    for (Recordset &rs = *m_rs; !rs.eof(); rs.moveNext())
        entries.push_back({rs.field(u"隶属部门"_s).text(), Value::toInt16(rs.field(u"层次"_s).value())});
    return entries;
}

// Expects startParentList to have run. The stored parent is compared with trimmed names, while the
// entry shows its name as stored; without a match the choice stays on 无上层.
void frmManage::appendParents(const std::vector<ParentEntry> &entries, const QString &parent)
{
    for (const ParentEntry &entry : entries) {
        cboUser->addItem(entry.name);
        intLevel.push_back(entry.level);
        if (!parent.isEmpty() && parent == entry.name.trimmed())
            cboUser->setCurrentIndex(cboUser->count() - 1);
    }
}

QStringList frmManage::fieldsShown() const
{
    // The level is left out because it follows from the parent and is no change of its own.
    return {nameBox()->text(), cboUser->currentText(), dutiesBox()->toPlainText()};
}

void frmManage::markUnchanged()
{
    m_unchanged = fieldsShown();
}

bool frmManage::hasChanges() const
{
    return fieldsShown() != m_unchanged;
}

// Does nothing for a closed record set or a negative id, and leaves the position alone when the id
// is gone. Rows count from 0 but positions from 1: a match in row 2 sets position 3.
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

// Runs a write and rereads the grid's rows in silence. keep matters only on failure: the grid then
// returns to that department and the exception goes on to the caller. The fields are not reloaded
// here, so what was typed survives a failed write.
void frmManage::writeThenRequery(const std::function<void()> &write, int keep)
{
    const QScopedValueRollback<bool> quiet(m_quiet, true);
    try {
        write();
        gRecordset2->requery();
    } catch (...) {
        // Rolled back by now: the record set shows the table as it is again.
        skipOnError([] {
            if (gRecordset2->isOpen())
                gRecordset2->requery();
        });
        skipOnError([this, keep] { positionOn(keep); });
        throw;
    }
}

void frmManage::refuse(const QString &text, QWidget *focus)
{
    EditorActions::refuse(text, MsgIcon::None, focus);
}

// ---- row change and parent choice --------------------------------------------------------------

void frmManage::dgdFind_RowColChange()
{
    // While adding, the fields belong to a department that is not stored yet; without a current
    // row there is nothing to load.
    if (blnAdding || !gRecordset2->hasCurrent())
        return;
    try {
        // Everything is read before anything is shown: a read that fails leaves the fields, the
        // old name and the parent list as they were, all of one department.
        Recordset &grid = *gRecordset2;
        const QString oldName = grid.field(u"隶属部门"_s).text().trimmed();
        const qint16 id = grid.field(u"id"_s).toInt16();

        Recordset &rs = openPrivate(u"select * from 隶属部门 where id = ?"_s, {id});
        std::array<QString, 3> values;
        QString parent;
        if (!rs.eof()) {
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] = rs.field(LabelBinding::columnOf(lblUser[i])).text().trimmed();
            parent = rs.field(u"上层部门"_s).text();
        }
        // The department itself is left out, so it cannot be chosen as its own parent. Those below
        // it stay in the list, and DepartmentRules::plan refuses them.
        openPrivate(u"select id, 隶属部门, 上层部门, 层次 from 隶属部门 where id <> ? order by id"_s, {id});
        const std::vector<ParentEntry> others = readParents();
        m_rs->close();

        strOldName = oldName;
        m_shownId = id;
        for (std::size_t i = 0; i < values.size(); ++i)
            LabelBinding::setControlText(txtUser[i], values[i]);
        strParent = parent;
        cboUser->hide();
        startParentList();
        appendParents(others, strParent.trimmed());
        cboUser->show();
        // Replaces the stored level just put into the box by the one derived from the parent:
        // under a parent of level 2 the box shows 3, whatever the row holds.
        cboUser_Click();
        // Must come last, once the parent is chosen, or the freshly loaded department would count
        // as changed.
        markUnchanged();
    } catch (const std::exception &error) {
        cboUser->show();
        // The grid goes back to the department the fields still show.
        skipOnError([this] {
            const QScopedValueRollback<bool> quiet(m_quiet, true);
            positionOn(m_shownId);
        });
        ReportError(error);
    }
}

void frmManage::cboUser_Click()
{
    const int index = cboUser->currentIndex();
    // Entry 0, no choice, or an index beyond intLevel means top level, shown as 1. With intLevel
    // {0, 1, 2}, entry 2 gives 3.
    if (index <= 0 || index >= int(intLevel.size()))
        levelBox()->setText(u"1"_s);
    else
        levelBox()->setText(QString::number(DepartmentRules::levelBelow(intLevel[std::size_t(index)])));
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
        // cmdDelete hides the grid while it works; a failure there would otherwise leave it
        // hidden.
        dgdFind->show();
        ReportError(error);
    }
}

void frmManage::cmdAdd()
{
    // The departments are read first: a failed read leaves the window browsing as it was.
    openPrivate(AllDepartments);
    const std::vector<ParentEntry> all = readParents();
    m_rs->close();

    // The row must not change while the fields hold a new entry.
    dgdFind->setEnabled(false);
    m_shownId = -1; // the fields no longer describe a stored department
    for (QWidget *box : txtUser)
        LabelBinding::setControlText(box, QString());
    startParentList();
    cboUser_Click();
    // The empty parent matches no entry, so a new department starts on 无上层 with level 1.
    appendParents(all, {});

    blnAdding = true;
    m_buttons.adding();
    // The blank form is the new baseline: closing before anything is typed finds no changes.
    markUnchanged();
    nameBox()->setFocus(Qt::OtherFocusReason);
}

bool frmManage::cmdSave()
{
    DepartmentRules::Edit edit;
    edit.adding = blnAdding;
    if (!blnAdding) {
        // The fields must describe the grid's department: never one department's values
        // written over another's.
        if (!gRecordset2->hasCurrent() || gRecordset2->field(u"id"_s).toInt16() != m_shownId) {
            refuse(u"未能读出所选部门的资料,请重新选择部门后再保存!"_s);
            return false;
        }
        edit.id = m_shownId;
    }
    edit.oldName = strOldName;
    edit.name = nameBox()->text();
    // Decided by position and not by text; having no choice at all counts as top level too.
    edit.topLevel = cboUser->currentIndex() <= 0;
    edit.parent = cboUser->currentText();
    edit.level = levelBox()->text();
    edit.duties = dutiesBox()->toPlainText();

    const DepartmentRules rules(*gConnection);
    // plan only reads, so a refusal or a declined question below leaves the table and the typed
    // fields alone, apart from a name it asks to clear.
    const DepartmentRules::Plan plan = rules.plan(edit);
    if (!plan.refusal.isEmpty()) {
        if (plan.clearName)
            nameBox()->clear();
        using Focus = DepartmentRules::Plan::Focus;
        QWidget *focus = plan.focus == Focus::Name ? static_cast<QWidget *>(nameBox())
                        : plan.focus == Focus::Parent ? static_cast<QWidget *>(cboUser)
                                                      : nullptr;
        refuse(plan.refusal, focus);
        return false;
    }
    // A rename is confirmed before anything is written. Employees refer to their department by id,
    // so save only has to carry the new name to the direct sub-departments, which name their
    // parent by text.
    if (plan.renames
        && MsgBox(u"如果修改部门名称,则所有属于此部门的员工的隶属"_s + u"\r\n"_s + u"部门都将同时被更改,确认要修改吗(Y/N)?"_s,
                  MsgButtons::OkCancel, MsgIcon::Information)
               == MsgResult::Cancel)
        return false;

    // For a new department plan.id is -1, so a failed write looks for no row to return to. The
    // exception also skips the lines below: blnAdding stays set and the entry can be saved again.
    writeThenRequery([&] { rules.save(plan); }, plan.id);

    // Cleared before the reload, because dgdFind_RowColChange returns at once while blnAdding is
    // set.
    blnAdding = false;
    m_buttons.browse(gRecordset2->hasCurrent());
    dgdFind_RowColChange();
    // Repeated here because the reload marks the fields only when it succeeds. The values are
    // stored by now, so even after a failed reread they must not count as unsaved.
    markUnchanged();
    MsgBox(u"保存成功!"_s, MsgButtons::Ok, MsgIcon::Information);
    // The main window's tree lists the departments too and is rebuilt after a save or a delete.
    if (MainServices *main = mainWindow())
        main->AddTreeView();
    m_buttons.followRecord(gRecordset2->hasCurrent());
    return true;
}

void frmManage::cmdDelete()
{
    if (!gRecordset2->hasCurrent())
        return refuse(u"未找到要删除的记录!"_s);
    // Two questions: a general one, then one that spells out the employees deleted and the
    // sub-departments lifted to the top level. Only OK to both leads to the delete.
    if (MsgBox(u"确认要删除此记录吗?"_s, MsgButtons::OkCancel, MsgIcon::Information) == MsgResult::Ok) {
        // The question names how many go, counted now; with people behind it 取消 is the default.
        const qint16 id = gRecordset2->field(u"id"_s).toInt16();
        const DepartmentRules rules(*gConnection);
        const int people = rules.headCount(id);
        if (MsgBox(rules.deleteQuestion(id), MsgButtons::OkCancel,
                   MsgIcon::Information, appTitle(), people > 0 ? std::optional(MsgResult::Cancel) : std::nullopt)
            != MsgResult::Ok)
            return;

        dgdFind->hide();
        // The id was copied before the questions, so the department removed is the one they were
        // about. remove runs in one transaction; after a failure the grid goes back to this
        // department.
        writeThenRequery([id] { DepartmentRules(*gConnection).remove(id); }, id);

        dgdFind_RowColChange();
        if (MainServices *main = mainWindow())
            main->AddTreeView();
        dgdFind->show();
    }
    // Also reached when the first question is declined. While an entry is being added, the buttons
    // keep the state cmdAdd gave them.
    if (!blnAdding)
        m_buttons.followRecord(gRecordset2->hasCurrent());
}

void frmManage::cmdCancel()
{
    // Cleared first so that the reload takes effect: it overwrites the abandoned entry with the
    // grid's current department and restores m_shownId, which cmdAdd had set to -1.
    blnAdding = false;
    m_buttons.browse(gRecordset2->hasCurrent());
    dgdFind_RowColChange();
    m_buttons.followRecord(gRecordset2->hasCurrent());
}
