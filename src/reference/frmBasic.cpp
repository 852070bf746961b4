#include "frmBasic.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "platform/DataGrid.h"
#include "platform/Desktop.h"
#include "platform/EditorLayout.h"
#include "platform/Fonts.h"
#include "platform/UnsavedChanges.h"
#include "shell/ChildWindow.h"
#include "shell/EditorActions.h"
#include "shell/MainServices.h"
#include "shell/Reopen.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>

#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// Sizes of the window, in twips.
constexpr int FormWidth = 5310;
constexpr int FormHeight = 6075;

constexpr int TabPicture = 8;

} // namespace

frmBasic::frmBasic(QWidget *parent) : FixedDialog(FormWidth, FormHeight, parent)
{
    setObjectName(u"frmBasic"_s);
    setWindowTitle(u"基本数据"_s);
    setFont(Fonts::song(9));
    buildControls();
}

frmBasic::~frmBasic() = default;

void frmBasic::buildControls()
{
    dgdFind = new DataGrid(this);
    dgdFind->setAccessibleName(u"基本数据列表"_s);
    // The last column takes the grid's spare width.
    dgdFind->horizontalHeader()->setStretchLastSection(true);
    connect(dgdFind, &DataGrid::RowColChange, this, &frmBasic::dgdFind_RowColChange);
    const EditorLayout parts = buildEditorLayout(this, u" 基本数据"_s, dgdFind, [this](int index) { cmdEdit_Click(index); });
    stbBasic = parts.tab;
    FraButtom = parts.frame;
    cmdEdit = parts.buttons;
    setCloseButton(cmdEdit[4]);

    lblFind[2] = new QLabel(u"基本数据"_s, FraButtom);
    cboFind = new QComboBox(FraButtom);
    cboFind->setEditable(false);
    lblFind[0] = new QLabel(u"名称"_s, FraButtom);
    txtFind = new QLineEdit(FraButtom);
    for (const auto &[row, label, box] : {std::tuple<int, QLabel *, QWidget *>{0, lblFind[2], cboFind},
                                          std::tuple<int, QLabel *, QWidget *>{1, lblFind[0], txtFind}}) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(box);
        parts.fields->addWidget(label, row, 0);
        parts.fields->addWidget(box, row, 1);
    }
    // The value's label takes the name of each table chosen: room for the longer names.
    parts.fields->setColumnMinimumWidth(0, lblFind[2]->sizeHint().width());
    parts.orderTabs({cboFind, txtFind});
    // Choosing a table, also the one already chosen, returns to browsing it.
    connect(cboFind, &QComboBox::activated, this, [this](int) { cboFind_Click(); });

    m_buttons = EditorButtons({.grid = dgdFind,
                               .add = cmdEdit[0],
                               .remove = cmdEdit[1],
                               .save = cmdEdit[2],
                               .cancel = cmdEdit[3],
                               .field = txtFind});
}

// ---------------------------------------------------------------------------------------------
// Load and unload

void frmBasic::Form_Load()
{
    enableMainWindow(false, this);
    setTabPicture(stbBasic, TabPicture);
    blnAdding = false;

    skipOnError([this] {
        Recordset &rs = reopen(*gRecordset2, u"select TableName from 可查询列表清单"_s);
        for (; !rs.eof(); rs.moveNext())
            cboFind->addItem(rs.field(u"TableName"_s).text().trimmed());
    });
    skipOnError([this] {
        if (cboFind->count() > 0) {
            cboFind->setCurrentIndex(0);
            cboFind_Click();
        }
    });

    keepAboveMainWindow(this);
}

void frmBasic::Form_QueryUnload(bool &cancel, UnloadMode)
{
    cancel = !mayCloseWithChanges(hasChanges(), [this] { return EditorActions::saveReported([this] { return cmdSave(); }); });
}

bool frmBasic::hasChanges() const
{
    // While adding, something typed; otherwise a value that differs from the one stored.
    if (!m_tableOpen || !txtFind->isEnabled())
        return false;
    return blnAdding ? !txtFind->text().isEmpty() : hasCurrentRecord() && txtFind->text() != currentValue();
}

void frmBasic::Form_Unload(bool &)
{
    // gRecordset2 stays open on the table last chosen; the grid lets go of it.
    dgdFind->setDataSource(nullptr);
    enableMainWindow(true, this);
}

// ---------------------------------------------------------------------------------------------
// The current record

bool frmBasic::hasCurrentRecord() const
{
    return m_tableOpen && gRecordset2->hasCurrent();
}

QString frmBasic::currentValue() const
{
    return hasCurrentRecord() ? gRecordset2->field(0).text() : QString();
}

void frmBasic::dgdFind_RowColChange()
{
    if (m_saving || !m_tableOpen)
        return;
    skipOnError([this] {
        txtFind->setText(currentValue());
        // Browsing a record makes it editable, as the state of browsing has it; a row that the
        // grid leaves behind (a delete at the end of the list) no longer is.
        if (!blnAdding)
            m_buttons.followRecord(hasCurrentRecord());
    });
}

// ---------------------------------------------------------------------------------------------
// The table choice

void frmBasic::cboFind_Click()
{
    m_tableOpen = false;
    try {
        strTableName = cboFind->currentText();
        // The name comes from 可查询列表清单 only and goes in as a quoted identifier.
        Recordset &rs = reopen(*gRecordset2, u"select * from "_s + quoteIdentifier(strTableName));
        m_tableOpen = true;
        dgdFind->setDataSource(&rs);
        if (rs.fieldCount() > 0)
            dgdFind->setColumnCaption(0, strTableName);
        lblFind[0]->setText(strTableName);
        cmdCancel();
        const bool found = hasCurrentRecord();
        txtFind->setText(currentValue());
        m_buttons.followRecord(found);
    } catch (const std::exception &error) {
        // Nothing to edit: the buttons must not act on what gRecordset2 held before.
        m_tableOpen = false;
        blnAdding = false;
        dgdFind->setDataSource(nullptr);
        dgdFind->setEnabled(true);
        txtFind->clear();
        txtFind->setEnabled(false);
        for (int i = 0; i < 4; ++i)
            cmdEdit[i]->setEnabled(false);
        ReportError(error);
    }
}

// ---------------------------------------------------------------------------------------------
// The buttons

void frmBasic::cmdEdit_Click(int index)
{
    // With no table open (an empty list of tables) there is nothing these buttons may touch.
    if (!m_tableOpen && index != 4)
        return;
    EditorActions::dispatch(index, {[this] { cmdAdd(); }, [this] { cmdDelete(); }, [this] { cmdSave(); },
                                    [this] { cmdCancel(); }},
                            [this] { unload(); });
}

void frmBasic::closingStep()
{
    EditorActions::closingStep(m_buttons, blnAdding);
}

void frmBasic::cmdAdd()
{
    blnAdding = true;
    txtFind->clear();
    m_buttons.adding();
    closingStep();
    txtFind->setFocus(Qt::OtherFocusReason);
}

void frmBasic::cmdDelete()
{
    EditorActions::deleteWithConfirm(*gRecordset2, u"确认要删除吗?"_s, m_buttons, blnAdding);
}

bool frmBasic::cmdSave()
{
    const QString value = txtFind->text().trimmed();
    if (value.isEmpty()) {
        MsgBox(u"修改的"_s + cboFind->currentText() + u"不能保存为空值."_s, MsgButtons::Ok, MsgIcon::Critical);
        if (hasCurrentRecord())
            txtFind->setText(currentValue());
        closingStep();
        return false;
    }

    Recordset &rs = *gRecordset2;
    {
        const QScopedValueRollback<bool> saving(m_saving, true);
        try {
            if (blnAdding)
                rs.addNew();
            Field first = rs.field(0);
            first = first.fitted(value);
            rs.update();
        } catch (...) {
            // Nothing half-written stays behind: a new row goes, a changed one reads as stored.
            dropPendingChange(rs);
            throw;
        }
    }
    txtFind->setText(rs.field(0).text().trimmed());
    blnAdding = false;
    MsgBox(u"保存成功!"_s, MsgButtons::Ok, MsgIcon::Information);
    cmdEdit[1]->setEnabled(true);
    closingStep();
    return true;
}

void frmBasic::cmdCancel()
{
    blnAdding = false;
    txtFind->setText(currentValue());
    m_buttons.browse(hasCurrentRecord());
    dgdFind_RowColChange();
    closingStep();
}
