/*
 * Builds the dialog that edits one employee and handles its loading, closing and field events.
 * Cell descriptions drive the layout: addRow turns them into label and field pairs, and makeField
 * keeps each control in a member under the cell's index, by which the event handlers find it
 * again. Form_Load fills the department list and then snapshots the shown texts in mBaseline. One
 * record set, mrsEdit, serves the department list and the list refills, so each query takes the
 * place of the one before. A chosen picture waits in mChosenPhoto until the record is saved.
 */
#include "frmEdit.h"
#include "frmHistory.h"

#include "data/Connection.h"
#include "core/RuntimeError.h"
#include "core/Value.h"
#include "platform/CommonDialog.h"
#include "platform/DatePicker.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/PictureBox.h"
#include "platform/Twips.h"
#include "platform/UnsavedChanges.h"
#include "shell/ChildWindow.h"
#include "shell/MainServices.h"
#include "shell/Reopen.h"
#include "shell/modManage.h"

#include <QAction>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Sizes of the form, in twips.
constexpr int FormWidth = 9975;
constexpr int FormHeight = 6720;
// Height of the single-line boxes and of the date picker's button. At 96 dpi, where 15 twips make
// a pixel, 315 twips are 21 px.
constexpr int BoxHeight = 315;
constexpr int ButtonHeight = Twips::EditorButtonHeight;
using Twips::ButtonWidth;
constexpr int PickerWidth = 270;   // the picker's button shows beyond the date box by this much
constexpr int PhotoWidth = 975;
// Width given by resetPhoto, 5 twips more than the width the box is built with: a third of a pixel
// at 96 dpi.
constexpr int PhotoResetWidth = 980;
constexpr int PhotoHeight = 1275;


/// "Empty or blank": nothing but blanks.
bool isBlank(const QString &text)
{
    // A null string trims to an empty one, so it counts as blank too; trimmed() also strips the
    // full-width space of Chinese text.
    return text.trimmed().isEmpty();
}

} // namespace

// Shows a text in a combo box whether or not the list has it. The index is set first because
// changing it overwrites the edit line; setting the text afterwards lets a value missing from the
// list survive.
void frmEdit::setComboText(QComboBox *box, const QString &text)
{
    // An empty text selects nothing, even if the list holds an empty entry that findText would
    // match.
    const int entry = text.isEmpty() ? -1 : box->findText(text);
    box->setCurrentIndex(entry);
    box->setEditText(text);
    // Show a long value from its beginning, not scrolled to its end.
    if (QLineEdit *line = box->lineEdit())
        line->setCursorPosition(0);
}

// One label and field of a grid. The kind decides both which control is made and which member
// array the index counts in, so Text 0 and List 0 are different controls, while Text and Memo
// share TxtPersonal.
struct frmEdit::Cell {
    enum Kind { Department, Text, Memo, List, Date, Number };
    Kind kind;
    int index;
    const char16_t *caption;
    int span = 1; ///< places wide
};

frmEdit::frmEdit(QWidget *parent) : Form(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(u"员工资料-编辑"_s);
    setFont(Fonts::song(9));
    buildControls();
    installPrintShortcut();
    // makeField watches the List, Date and Number boxes but no Text box. This one, 身份证号, is also
    // checked when it is left, so it is watched here, once buildControls has created it.
    TxtPersonal[0]->editor()->installEventFilter(this);
    // The size is set first and then frozen as it came out, so the window cannot be resized.
    setOuterSizeTwips(FormWidth, FormHeight);
    setFixedSize(size());
}

frmEdit::~frmEdit() = default;

// ---------------------------------------------------------------------------------------------
// Controls

QWidget *frmEdit::makeField(QWidget *parent, const Cell &cell, QLabel *&label)
{
    // Returns the widget to put in the grid and hands the label back through the reference. The
    // widget placed and the one taking the focus differ for a TextBox, whose editor has the focus,
    // and for a date, where a holder wraps the line edit and its picker.
    label = new QLabel(QString::fromUtf16(cell.caption), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int height = Twips::toPx(BoxHeight);
    QWidget *placed = nullptr;
    QWidget *focus = nullptr;

    switch (cell.kind) {
    case Cell::Department: {
        // Left non-editable, unlike the List boxes: a department must be one of the entries,
        // because its id is looked up by position in intDeptId. The cell's index is not used.
        auto *box = new QComboBox(parent);
        cboManage = box;
        lblCboManage = label;
        box->setFixedHeight(height);
        placed = focus = box;
        break;
    }
    case Cell::Text:
    case Cell::Memo: {
        auto *box = new TextBox(cell.kind == Cell::Memo ? TextBox::Lines::Multi : TextBox::Lines::Single, parent);
        TxtPersonal[cell.index] = box;
        lblTxtPersonal[cell.index] = label;
        // A memo gets no fixed height, so that it can grow with its row; its label then stays at
        // the top beside the first line.
        if (cell.kind == Cell::Text)
            box->setFixedHeight(height);
        else
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        placed = box;
        focus = box->editor();
        break;
    }
    case Cell::List: {
        auto *box = new QComboBox(parent);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        // What is stored is what was typed or chosen: no completion from the list.
        box->setCompleter(nullptr);
        box->setFixedHeight(height);
        // The filter refills the list when the focus enters the box.
        box->installEventFilter(this);
        cboPersonal[cell.index] = box;
        lblCboPersonal[cell.index] = label;
        placed = focus = box;
        break;
    }
    case Cell::Date: {
        auto *holder = new QWidget(parent);
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *box = new QLineEdit(holder);
        box->setFixedHeight(height);
        box->installEventFilter(this);
        auto *picker = new DatePicker(holder);
        picker->setFixedSize(Twips::toPx(PickerWidth), height);
        // The picker stays out of the tab order; the line edit beside it is the field, and the
        // picker merely writes into it.
        picker->setFocusPolicy(Qt::NoFocus);
        picker->setToolTip(label->text());
        row->addWidget(box, 1);
        row->addWidget(picker);
        // The lambda needs its own copy: cell refers to an element of the caller's initializer
        // list, which is gone when the signal fires.
        const int i = cell.index;
        connect(picker, &DatePicker::Change, this, [this, i](QDate value) { DTPDate_Change(i, value); });
        txtDate[i] = box;
        lblDate[i] = label;
        DTPDate[i] = picker;
        placed = holder;
        focus = box;
        break;
    }
    case Cell::Number: {
        auto *box = new QLineEdit(parent);
        setMaxCharacters(box, NumberLength);
        box->setFixedHeight(height);
        box->installEventFilter(this);
        txtCorp[cell.index] = box;
        lblCorp[cell.index] = label;
        placed = focus = box;
        break;
    }
    }

    label->setBuddy(focus);
    focus->setAccessibleName(label->text());
    return placed;
}

void frmEdit::addRow(QGridLayout *grid, int row, QWidget *parent, std::initializer_list<Cell> cells)
{
    // A place is two grid columns, label then field, and a wider cell stretches its field over the
    // columns it swallows. For 邮编 and 地址 (span 2): 邮编 takes columns 0 and 1, the label 地址 goes to
    // 2, its field covers 2 * 2 - 1 = 3 columns, 3 to 5, and column ends at 6. The spans of a row
    // must therefore not add up to more than 3.
    int column = 0;
    for (const Cell &cell : cells) {
        QLabel *label = nullptr;
        QWidget *field = makeField(parent, cell, label);
        grid->addWidget(label, row, column);
        grid->addWidget(field, row, column + 1, 1, 2 * cell.span - 1);
        // Rows with a memo take up the spare height of the page.
        if (cell.kind == Cell::Memo)
            grid->setRowStretch(row, 1);
        column += 2 * cell.span;
    }
}

void frmEdit::addSeparator(QGridLayout *grid, int row, QWidget *parent, int index)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    linEdit[index] = line;
    grid->addWidget(line, row, 0, 1, 6);
}

QGroupBox *frmEdit::buildPhotoFrame(QWidget *parent)
{
    auto *frame = new QGroupBox(u"一寸照片"_s, parent);
    fraEdit[3] = frame;
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 4, 8, 6);
    row->setSpacing(10);

    imgPersonal = new PictureBox(frame);
    imgPersonal->setFixedSize(Twips::toPx(PhotoWidth), Twips::toPx(PhotoHeight));
    imgPersonal->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    imgPersonal->setAccessibleName(u"照片"_s);
    // A one-inch photo (295 x 413 px) is far larger than the box: shown whole, made smaller.
    imgPersonal->setFit(PictureBox::Fit::KeepProportions);
    // An empty photo slot reads as a white card in its frame.
    imgPersonal->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    imgPersonal->setBackgroundRole(QPalette::Base);
    imgPersonal->setAutoFillBackground(true);
    row->addWidget(imgPersonal, 0, Qt::AlignTop);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    const QString captions[] = {u"添加照片"_s, u"清除照片"_s};
    for (int i = 0; i < 2; ++i) {
        auto *button = new QPushButton(captions[i], frame);
        button->setAutoDefault(true);
        button->setFixedHeight(Twips::toPx(ButtonHeight));
        // Index 0 chooses a picture, 1 clears it; cmdPersonal_Click tells them apart by this
        // number.
        connect(button, &QPushButton::clicked, this, [this, i] { cmdPersonal_Click(i); });
        cmdPersonal[i] = button;
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    row->addLayout(buttons, 1);
    return frame;
}

void frmEdit::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 4, 8, 6);
    outer->setSpacing(4);
    // Collects the three grids for the shared label width worked out below.
    QList<QGridLayout *> grids;

    auto makeGrid = [&grids](QWidget *owner) {
        auto *grid = new QGridLayout(owner);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(2);
        // The odd columns hold the fields and share the spare width equally; the labels in the
        // even ones do not stretch.
        for (int c = 1; c < 6; c += 2)
            grid->setColumnStretch(c, 1);
        grids.append(grid);
        return grid;
    };

    // The record's identity.
    auto *top = new QGroupBox(u"当前记录"_s, this);
    fraEdit[2] = top;
    QGridLayout *topGrid = makeGrid(top);
    topGrid->setContentsMargins(8, 0, 9, 4);
    addRow(topGrid, 0, top, {{Cell::Department, 0, u"隶属部门"}, {Cell::Text, 21, u"员工编号"}, {Cell::Text, 18, u"姓名"}});
    outer->addWidget(top);

    stbEdit = new QTabWidget(this);
    outer->addWidget(stbEdit, 1);

    // Page 0: personal record.
    auto *basic = new QWidget;
    QGridLayout *a = makeGrid(basic);
    a->setContentsMargins(8, 5, 8, 4);
    // The caption of a List cell is more than a label: cboPersonal_GotFocus uses it as the name of
    // the table and of the column to read, except for index 0. Changing such a caption changes the
    // query. Indexes count per array across the top frame and both pages, so a new cell needs one
    // not yet taken.
    addRow(a, 0, basic, {{Cell::List, 0, u"性别"}, {Cell::List, 1, u"民族"}, {Cell::Date, 0, u"出生日期"}});
    addRow(a, 1, basic, {{Cell::Number, 0, u"年龄"}, {Cell::List, 3, u"政治面貌"}, {Cell::Text, 0, u"身份证号"}});
    addRow(a, 2, basic, {{Cell::List, 2, u"籍贯"}, {Cell::List, 4, u"户口性质"}, {Cell::Text, 1, u"户口"}});
    addRow(a, 3, basic, {{Cell::Text, 2, u"邮编"}, {Cell::Text, 3, u"地址", 2}});
    addRow(a, 4, basic, {{Cell::Text, 4, u"联系电话"}, {Cell::Text, 5, u"电子邮件"}, {Cell::List, 6, u"学历"}});
    addRow(a, 5, basic, {{Cell::List, 5, u"专业"}, {Cell::Text, 6, u"毕业院校", 2}});
    addRow(a, 6, basic, {{Cell::List, 9, u"外语水平"}, {Cell::List, 8, u"外语语种"}, {Cell::List, 7, u"电脑水平"}});
    addRow(a, 7, basic, {{Cell::Text, 10, u"特长", 2}});
    // Covers columns 4 and 5 of rows 7 to 9. The cells of those rows have span 2 and end at column
    // 3, which keeps the place free.
    a->addWidget(buildPhotoFrame(basic), 7, 4, 3, 2);
    addRow(a, 8, basic, {{Cell::Memo, 17, u"个人简历", 2}});
    addRow(a, 9, basic, {{Cell::Memo, 11, u"备注", 2}});
    addSeparator(a, 10, basic, 0);
    addRow(a, 11, basic, {{Cell::Text, 7, u"配偶姓名"}, {Cell::Number, 1, u"配偶年龄"}, {Cell::Text, 9, u"配偶单位"}});
    stbEdit->addTab(basic, u"基本档案"_s);

    // Page 1: employment.
    auto *staff = new QWidget;
    QGridLayout *b = makeGrid(staff);
    b->setContentsMargins(8, 5, 8, 4);
    addRow(b, 0, staff, {{Cell::Date, 2, u"入本单位日期"}, {Cell::Date, 3, u"离职日期"}, {Cell::List, 13, u"离职类别"}});
    addRow(b, 1, staff, {{Cell::Text, 8, u"合同号"}, {Cell::Date, 5, u"合同终止日期"}, {Cell::Date, 4, u"合同签订日期"}});
    addRow(b, 2, staff, {{Cell::Text, 19, u"职务", 2}, {Cell::List, 14, u"状态"}});
    addRow(b, 3, staff, {{Cell::Memo, 20, u"职责", 3}});
    addSeparator(b, 4, staff, 1);
    addRow(b, 5, staff, {{Cell::List, 10, u"行政级别"}, {Cell::Date, 1, u"何时工作"}, {Cell::Number, 2, u"工龄"}});
    addRow(b, 6, staff, {{Cell::List, 11, u"银行名称"}, {Cell::Text, 16, u"银行帐号"}, {Cell::List, 12, u"工资等级"}});
    addSeparator(b, 7, staff, 2);
    addRow(b, 8, staff, {{Cell::Text, 12, u"社保证号"}, {Cell::Text, 13, u"暂住证号"}, {Cell::Text, 14, u"就业证号"}});
    addRow(b, 9, staff, {{Cell::Text, 15, u"医保证号"}, {Cell::Text, 22, u"养老保险号"}, {Cell::Number, 3, u"本单位工龄"}});
    stbEdit->addTab(staff, u"职员信息"_s);
    stbEdit->setCurrentIndex(1);

    // 性别 offers its two fixed entries and is never read from a table.
    cboPersonal[0]->addItems({u"男"_s, u"女"_s});
    // Adding entries to an empty combo box selects the first one; without this a new form would
    // show 男.
    cboPersonal[0]->setCurrentIndex(-1);

    // One label width for every grid, so the columns line up across the frame and both pages.
    int labelWidth = 0;
    // The cast picks out the labels and passes over fields, separators and the photo frame.
    for (QGridLayout *grid : grids)
        for (int i = 0; i < grid->count(); ++i)
            if (auto *label = qobject_cast<QLabel *>(grid->itemAt(i)->widget()))
                labelWidth = std::max(labelWidth, label->sizeHint().width());
    for (QGridLayout *grid : grids)
        for (int c = 0; c < 6; c += 2)
            grid->setColumnMinimumWidth(c, labelWidth);

    // The buttons, left to right.
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(8);
    buttonRow->addStretch(1);
    // Listed in the order shown; the number is the index in cmdEdit and the one cmdEdit_Click
    // receives, so 删除 (3) can stand before 取消 (2).
    const std::pair<int, QString> buttons[] = {
        {0, u"添加(&A)"_s}, {1, u"保存(&S)"_s}, {3, u"删除(&D)"_s}, {2, u"取消(&C)"_s}, {4, u"关闭(&C)"_s}};
    for (const auto &[index, caption] : buttons) {
        auto *button = new QPushButton(caption, this);
        button->setAutoDefault(true);
        button->setFixedSize(Twips::toPx(ButtonWidth), Twips::toPx(ButtonHeight));
        // Copied for the lambda, since index refers into the local array, which ends with this
        // function.
        const int i = index;
        connect(button, &QPushButton::clicked, this, [this, i] { cmdEdit_Click(i); });
        cmdEdit[index] = button;
        buttonRow->addWidget(button);
    }
    setDefaultButton(cmdEdit[4]); // Enter in a single-line box closes the window
    cmdEdit[2]->setEnabled(false);
    outer->addLayout(buttonRow);

    // The employee's history: Ctrl+H anywhere in the window, or the top frame's context menu,
    // so that the fixed layout keeps its places.
    mnuHistory = new QAction(u"变更记录(&H)..."_s, this);
    mnuHistory->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    mnuHistory->setShortcutContext(Qt::WindowShortcut);
    addAction(mnuHistory);
    fraEdit[2]->addAction(mnuHistory);
    fraEdit[2]->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(mnuHistory, &QAction::triggered, this, [this] { mnuHistory_Click(); });
    // Offered in the frame's context menu alone, without a shortcut.
    mnuDeath = new QAction(u"去世登记(&D)..."_s, this);
    fraEdit[2]->addAction(mnuDeath);
    connect(mnuDeath, &QAction::triggered, this, [this] { mnuDeath_Click(); });
}

void frmEdit::mnuDeath_Click()
{
    // The record as stored: its status changes, so nothing typed may be pending.
    if (blnAdding || gCurEmpNo.isEmpty())
        return;
    // Refuses instead of saving, because the reload after a registration would replace what was
    // typed.
    if (hasUnsavedChanges()) {
        MsgBox(u"请先保存或取消对当前记录的修改。"_s, MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    // Takes a list of numbers, here the one shown. The form is read again only when the call
    // reports true; without a main window nothing happens.
    if (MainServices *main = mainWindow(); main && main->registerDeath({gCurEmpNo}))
        subLoad();
}

void frmEdit::mnuHistory_Click()
{
    // The record as stored: nothing to show for one not saved yet.
    if (blnAdding || gCurEmpNo.isEmpty())
        return;
    (new frmHistory(gCurEmpNo, TxtPersonal[18]->text().trimmed(), this))->showForm(true);
}

// ---------------------------------------------------------------------------------------------
// Load and unload

void frmEdit::Form_Load()
{
    // Paired with the call in Form_Unload that enables the main window again.
    enableMainWindow(false, this);
    blnAdding = false;

    // The department list and, beside it, the id of each entry.
    cboManage->clear();
    intDeptId.clear();
    skipOnError([this] { openRecordset(u"select * from 隶属部门 order by 层次,id"_s); });
    skipOnError([this] {
        Recordset &rs = *mrsEdit;
        if (!rs.eof()) {
            // The count merely reserves space. Going back to the first row matters: the next step
            // reads from the current row on and would otherwise list the last department alone.
            rs.moveLast();
            intDeptId.reserve(static_cast<size_t>(rs.recordCount()));
            rs.moveFirst();
        }
    });
    skipOnError([this] {
        Recordset &rs = *mrsEdit;
        while (!rs.eof()) {
            // The id is read before the entry is added. If the conversion throws, neither list has
            // grown, and entry k of the box still belongs to intDeptId[k].
            const qint16 id = rs.field(u"id"_s).toInt16();
            cboManage->addItem(rs.field(u"隶属部门"_s).text());
            intDeptId.push_back(id);
            rs.moveNext();
        }
    });
    // Undoes the selection of the first entry made by filling the box, so that no department is
    // chosen unless gCurDept names one.
    cboManage->setCurrentIndex(-1);
    skipOnError([this] {
        if (!gCurDept.isEmpty())
            cboManage->setCurrentIndex(cboManage->findText(gCurDept));
    });
    skipOnError([this] { closeRecordset(); });
    // Taken after the department is preselected; an earlier snapshot would differ from the form
    // before the user had typed anything.
    mBaseline = EmployeeSave::shownOf(fields());

    keepAboveMainWindow(this);
    centre();
}

void frmEdit::Form_QueryUnload(bool &cancel, [[maybe_unused]] UnloadMode mode)
{
    // Enter, 关闭 and the close box: what was typed is not dropped without asking; 是 saves
    // through the usual checks, and a refused or failed save keeps the form open.
    cancel = !mayCloseWithChanges(hasUnsavedChanges(), [this] {
        // An exception from the save is reported here and turned into false, which counts as a
        // refused save.
        try {
            return cmdSave();
        } catch (const std::exception &error) {
            ReportError(error);
            return false;
        }
    });
}

void frmEdit::Form_Unload([[maybe_unused]] bool &cancel)
{
    skipOnError([this] { closeRecordset(); });
    mrsEdit.release();
    enableMainWindow(true, this);
}

// ---------------------------------------------------------------------------------------------
// Record set helpers

Recordset &frmEdit::openRecordset(const QString &sql, const QVariantList &params)
{
    return reopen(*mrsEdit, sql, params);
}

void frmEdit::closeRecordset()
{
    // Does nothing when there is no record set or it is already closed, so it can be called in
    // either state.
    if (!mrsEdit.isNothing() && mrsEdit->isOpen())
        mrsEdit->close();
}

void frmEdit::resetPhoto()
{
    // Resets the box alone; strPhotoPath and mChosenPhoto are left to the caller.
    imgPersonal->clearPicture();
    imgPersonal->setFixedSize(Twips::toPx(PhotoResetWidth), Twips::toPx(PhotoHeight));
}

// ---------------------------------------------------------------------------------------------
// Field events

bool frmEdit::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
        // Focus that comes back with the window (after a message box) or from a pop-up is not
        // a move between fields: the lists are not refilled and the boxes not checked then.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // With the focus returning after a message box, a check here would run although the user
        // never left the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            for (size_t i = 0; i < cboPersonal.size(); ++i)
                if (watched == cboPersonal[i] && type == QEvent::FocusIn)
                    cboPersonal_GotFocus(static_cast<int>(i));
            for (size_t i = 0; i < txtDate.size(); ++i)
                if (watched == txtDate[i] && type == QEvent::FocusOut)
                    txtDate_LostFocus(static_cast<int>(i));
            for (size_t i = 0; i < txtCorp.size(); ++i)
                if (watched == txtCorp[i] && type == QEvent::FocusOut)
                    txtCorp_LostFocus(static_cast<int>(i));
            // Compared with the inner editor, which is where the filter was installed, not with
            // the TextBox around it.
            if (watched == TxtPersonal[0]->editor() && type == QEvent::FocusOut)
                TxtPersonal_LostFocus(0);
        }
    }
    // The event is passed on in either case, so the control still does its own focus handling.
    return Form::eventFilter(watched, event);
}

void frmEdit::cboPersonal_GotFocus(int index)
{
    if (index == 0)
        return; // 性别: the fixed 男 and 女
    QComboBox *box = cboPersonal[index];
    // The text has to outlive the refill: clear() empties the edit line, and the first entry added
    // becomes the current one and overwrites it. Text of nothing but blanks is dropped.
    const QString kept = isBlank(box->currentText()) ? QString() : box->currentText();
    box->clear();
    box->setEditText(kept);
    try {
        // For the box labelled 民族 this reads column 民族 of table 民族. The name is quoted because a
        // placeholder cannot stand for a table.
        const QString table = lblCboPersonal[index]->text().trimmed();
        Recordset &rs = openRecordset(u"select * from "_s + quoteIdentifier(table));
        while (!rs.eof()) {
            const QVariant value = rs.field(table).value();
            // A NULL entry ends the refill as an error; the entries added before it stay in the
            // list.
            if (value.isNull())
                throw RuntimeError(ErrInvalidUseOfNull, u"无效使用 Null"_s);
            box->addItem(Value::toText(value));
            rs.moveNext();
        }
    } catch (const std::exception &error) {
        // The text is put back before the error is reported, so the box already shows its value
        // behind the message.
        setComboText(box, kept);
        ReportError(error);
        return;
    }
    setComboText(box, kept);
}

void frmEdit::txtDate_LostFocus(int index)
{
    // Text that is a date stays as typed and is not reformatted; anything else is emptied.
    if (!Value::parseDate(txtDate[index]->text()))
        txtDate[index]->clear();
}

void frmEdit::DTPDate_Change(int index, const QDate &value)
{
    // Replaces the typed text with the formatted date. The text is what gets saved; the picker's
    // own value is not read here.
    txtDate[index]->setText(Value::formatDate(value));
}

void frmEdit::txtCorp_LostFocus(int index)
{
    // As with the dates, what is not a number is emptied when the box is left, and a number keeps
    // its typed form.
    if (!Value::isNumeric(txtCorp[index]->text()))
        txtCorp[index]->clear();
}

void frmEdit::cmdPersonal_Click(int index)
{
    try {
        // Neither branch writes to the database; both just note what the save is to do with the
        // picture.
        if (index == 0) {
            MainServices *main = mainWindow();
            CommonDialog own;
            // The main window's dialog is shared, so title, filter and file name are set anew each
            // time; the local one stands in when there is no main window.
            CommonDialog &dialog = main ? main->cdgMain() : own;
            dialog.DialogTitle = u"选择员工照片"_s;
            // The dialog opens on every picture this machine reads, PNG and jpg photos included.
            dialog.Filter = pictureFilter();
            dialog.FilterIndex = 1;
            dialog.FileName.clear();
            if (!dialog.showOpen())
                return;
            const QString path = dialog.FileName;
            // The picture made smaller for the data; a file too large is refused with its reason,
            // one that is no picture as any other error; the box stays as it was.
            StoredPhoto photo;
            try {
                photo = Photos::fromFile(path);
            } catch (const RuntimeError &error) {
                // Only the overflow error gets the plain message; others go on to the outer
                // handler.
                if (error.number() != ErrOverflow)
                    throw;
                MsgBox(error.description(), MsgButtons::Ok, MsgIcon::Exclamation);
                return;
            }
            // Shows the picture decoded from the bytes to be stored, not the file itself. It comes
            // before the two assignments: if it throws, the earlier choice stays, and the bytes
            // are still there because photo is moved from last.
            imgPersonal->setPicture(Photos::decoded(photo.bytes));
            strPhotoPath = path;
            mChosenPhoto = std::move(photo);
        } else {
            strPhotoPath.clear();
            // A null picture, not an absent one: EmployeeSave::setPhoto takes it as the order to
            // remove the stored picture, while no picture set leaves the stored one alone.
            mChosenPhoto = StoredPhoto();
            resetPhoto();
        }
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
