/*
 * Lets the user pick a workbook of certifications, checks its rows, previews the result of each
 * one and writes the new ones to the database. Browsing leads to loadFile, which builds m_import
 * from the first sheet, and showPreview draws the grid, the counts and the state of the import
 * button from it. The import button then writes that same m_import, so what is stored is what was
 * previewed. m_import is null until a workbook has been read and checked, and m_path is set only
 * along with it.
 */
#include "frmCertifyImport.h"

#include "EmployeeImport.h"
#include "ImportLog.h"
#include "frmInput.h"

#include "core/RuntimeError.h"
#include "core/Value.h"
#include "data/Connection.h"
#include "platform/CommonDialog.h"
#include "platform/Desktop.h"
#include "platform/DialogButtons.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Twips::px;

namespace {

constexpr int FormWidth = 10200;
constexpr int FormHeight = 6600;
constexpr int Margin = 120;

} // namespace

frmCertifyImport::frmCertifyImport(QWidget *parent) : FixedDialog(FormWidth, FormHeight, parent)
{
    setObjectName(u"frmCertifyImport"_s);
    setWindowTitle(u"导入资格认证"_s);
    // The object name must be set before this call, which passes it on.
    letGrow(objectName());
    setFont(Fonts::song(9));

    auto *lblFile = new QLabel(u"工作簿(&F):"_s, this);
    txtFile = new QLineEdit(this);
    txtFile->setObjectName(u"txtFile"_s);
    // Read-only, so a path gets in only through loadFile, which reads the workbook at once.
    txtFile->setReadOnly(true);
    lblFile->setBuddy(txtFile);
    cmdBrowse = new QPushButton(u"浏览(&B)..."_s, this);
    cmdBrowse->setObjectName(u"cmdBrowse"_s);
    cmdBrowse->setAutoDefault(false);
    cmdBrowse->setMinimumSize(px(Twips::ButtonWidth), px(Twips::ButtonHeight));
    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(px(Margin));
    fileRow->addWidget(lblFile);
    fileRow->addWidget(txtFile, 1);
    fileRow->addWidget(cmdBrowse);

    auto *lblHint = new QLabel(u"工作簿的标题行应有“身份证号”或“员工编号”、“认证日期”和“认证方式”（本人到场、视频认证、"
                               "上门认证或其他），可另有“备注”。本年度已认证的人员不重复记录。"_s,
                               this);
    lblHint->setWordWrap(true);

    grdPreview = new QTableWidget(this);
    grdPreview->setObjectName(u"grdPreview"_s);
    grdPreview->setAccessibleName(u"导入预览"_s);
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPreview->verticalHeader()->hide();
    grdPreview->verticalHeader()->setDefaultSectionSize(px(285));
    // The order here must match the cells built in showPreview, which fills the columns by
    // position; the column count follows from this list.
    const QStringList headers{u"行"_s, u"结果"_s, u"原因"_s, u"员工编号"_s, u"姓名"_s, u"认证日期"_s, u"认证方式"_s};
    grdPreview->setColumnCount(int(headers.size()));
    grdPreview->setHorizontalHeaderLabels(headers);

    lblCount = new QLabel(this);
    lblCount->setObjectName(u"lblCount"_s);
    auto *buttons = new DialogButtons(this);
    cmdIn = buttons->add(u"导入(&I)"_s, DialogButtons::AcceptRole);
    cmdCancel = buttons->add(u"取消(&C)"_s, DialogButtons::RejectRole);
    cmdIn->setObjectName(u"cmdIn"_s);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    for (QPushButton *button : {cmdIn, cmdCancel})
        button->setAutoDefault(false);
    setDefaultButton(cmdIn);
    setCancelButton(cmdCancel);
    auto *foot = new QHBoxLayout;
    foot->addWidget(lblCount, 1);
    foot->addWidget(buttons);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(px(Margin), px(Margin), px(Margin), px(Margin));
    outer->setSpacing(px(Margin));
    outer->addLayout(fileRow);
    outer->addWidget(lblHint);
    outer->addWidget(grdPreview, 1);
    outer->addLayout(foot);

    connect(cmdBrowse, &QPushButton::clicked, this, &frmCertifyImport::cmdBrowse_Click);
    connect(cmdIn, &QPushButton::clicked, this, &frmCertifyImport::cmdIn_Click);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { unload(UnloadMode::Code); });
}

frmCertifyImport::~frmCertifyImport() = default;

// Nothing can be imported until a workbook is loaded, so the button starts disabled. The main
// window is disabled here and enabled again in Form_Unload.
void frmCertifyImport::Form_Load()
{
    enableMainWindow(false, this);
    cmdIn->setEnabled(false);
    centre();
}

void frmCertifyImport::Form_Unload(bool &)
{
    enableMainWindow(true, this);
}

void frmCertifyImport::cmdBrowse_Click()
{
    MainServices *main = mainWindow();
    CommonDialog own;
    // Uses the main window's dialog when there is one, otherwise a local one that lasts for this
    // call.
    CommonDialog &dialog = main ? main->cdgMain() : own;
    dialog.DialogTitle = u"打开Excel文档"_s;
    dialog.Filter = u"Excel文件(*.xlsx;*.xls)|*.xlsx;*.xls|"_s;
    dialog.FilterIndex = 1;
    // The dialog is shared with other windows, so a name left from an earlier use is cleared
    // first.
    dialog.FileName.clear();
    if (!dialog.showOpen() || dialog.FileName.trimmed().isEmpty())
        return;
    loadFile(dialog.FileName);
}

void frmCertifyImport::loadFile(const QString &path)
{
    // Dropped before reading, so that a workbook that fails leaves no earlier import behind to be
    // written by mistake.
    m_import.reset();
    m_path.clear();
    txtFile->setText(QDir::toNativeSeparators(path));
    try {
        m_import = std::make_unique<CertificationImport>(WorkbookReader::readFirstSheet(path), *gConnection);
        // Reached only when reading and checking both succeeded; after a failure the path stays
        // empty, though txtFile still shows the file tried.
        m_path = path;
    } catch (const std::exception &error) {
        MsgBox(errorOf(error).description(), MsgButtons::Ok, MsgIcon::Critical);
    }
    // Runs after a failure too: with no import it empties the grid and the counts and disables the
    // button.
    showPreview();
}

void frmCertifyImport::showPreview()
{
    grdPreview->setRowCount(0);
    // With 0 new, 3 already certified and 2 refused rows the button stays disabled, so no workbook
    // of refused rows is written either.
    cmdIn->setEnabled(m_import && m_import->count(CertificationRow::Outcome::Add) > 0);
    if (!m_import) {
        lblCount->clear();
        return;
    }
    const auto &rows = m_import->rows();
    grdPreview->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const CertificationRow &row = rows[std::size_t(r)];
        const QStringList cells{QString::number(row.sheetRow), CertificationImport::outcomeText(row.outcome), row.reason,
                                row.number, row.name, Value::formatDate(row.date), row.way};
        // The grid takes ownership of each item and deletes it when the rows are cleared.
        for (int c = 0; c < cells.size(); ++c)
            grdPreview->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    grdPreview->resizeColumnsToContents();
    lblCount->setText(u"新增%1条，已认证%2条，拒绝%3条"_s.arg(m_import->count(CertificationRow::Outcome::Add))
                          .arg(m_import->count(CertificationRow::Outcome::Already))
                          .arg(m_import->count(CertificationRow::Outcome::Refuse)));
}

void frmCertifyImport::cmdIn_Click()
{
    // Repeats the button's condition, because this method is public and can be called without the
    // button.
    if (!m_import || m_import->count(CertificationRow::Outcome::Add) == 0)
        return;
    try {
        m_import->write(*gConnection);
    } catch (const std::exception &error) {
        // A failed write leaves the window open with its preview, and neither the refused rows nor
        // a log is saved.
        ReportError(error);
        return;
    }
    const int added = m_import->count(CertificationRow::Outcome::Add);
    const int refused = m_import->count(CertificationRow::Outcome::Refuse);
    QString text = u"导入成功! 新增%1条资格认证。"_s.arg(added);
    if (const int already = m_import->count(CertificationRow::Outcome::Already); already > 0)
        text += u"\r\n%1条已认证，未重复记录。"_s.arg(already);
    if (refused > 0) {
        const QString refusedFile = EmployeeImport::refusedPath(m_path);
        // The certifications are already written by now, so a failure here only adds a line to the
        // final message instead of ending the import.
        try {
            m_import->writeRefused(refusedFile);
            text += u"\r\n%1条未导入，已保存到“%2”。"_s.arg(refused).arg(QDir::toNativeSeparators(refusedFile));
        } catch (const std::exception &error) {
            text += u"\r\n%1条未导入；未能保存：%2"_s.arg(refused).arg(errorOf(error).description());
        }
    }
    try {
        // One time is taken for both the log's text and its file, so the two agree.
        const QDateTime now = QDateTime::currentDateTime();
        ImportLog::write(frmInput::logFolder(), m_import->logText(m_path, now, gUserName), now);
    } catch (const std::exception &error) {
        text += u"\r\n导入记录未能保存：%1"_s.arg(errorOf(error).description());
    }
    MsgBox(text, MsgButtons::Ok, MsgIcon::Information);
    // Closing after the message means this import cannot be started a second time from the same
    // preview.
    unload(UnloadMode::Code);
}
