#include "frmInput.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/RuntimeError.h"
#include "data/Value.h"
#include "platform/CommonDialog.h"
#include "platform/ImageList.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"
#include "shell/ChildWindow.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QBrush>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int FormWidth = 6270;
constexpr int FormHeight = 3945;
constexpr int ButtonWidth = 1095;
constexpr int ButtonHeight = 375;
constexpr int Margin = 120; // around the tab, inside it and between the buttons, as the export window has
constexpr int TabPicture = 12; // iltPic: the picture of the exchange windows
const QString Hint = u"    选择一个Excel工作簿：第1行为列名（员工编号、隶属部门、姓名必须有），其余各列与导出的列相同。"_s;
/// Columns the preview puts before the workbook's own: 行, 结果, 原因.
constexpr int LeadColumns = 3;
} // namespace

// ---- the preview grid ------------------------------------------------------------------------

void ImportPreview::setImport(const EmployeeImport *import)
{
    beginResetModel();
    m_import = import;
    endResetModel();
}

int ImportPreview::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_import ? 0 : int(m_import->rows().size());
}

int ImportPreview::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_import ? 0 : LeadColumns + int(m_import->headers().size());
}

QString ImportPreview::outcomeText(ImportOutcome outcome)
{
    switch (outcome) {
    case ImportOutcome::Add:
        return u"新增"_s;
    case ImportOutcome::Update:
        return u"更新"_s;
    case ImportOutcome::Refuse:
        break;
    }
    return u"拒绝"_s;
}

QVariant ImportPreview::data(const QModelIndex &index, int role) const
{
    if (!m_import || !index.isValid() || index.row() >= rowCount())
        return {};
    const ImportRow &row = m_import->rows()[std::size_t(index.row())];
    if (role == Qt::ForegroundRole && row.outcome == ImportOutcome::Refuse)
        return QBrush(Qt::darkRed);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case 0:
        return row.sheetRow;
    case 1:
        return outcomeText(row.outcome);
    case 2:
        // The reason of a refusal, and beside it (or alone) the doubts about the 身份证号.
        if (row.reason.isEmpty() || row.note.isEmpty())
            return row.reason.isEmpty() ? row.note : row.reason;
        return row.reason + u"；"_s + row.note;
    default:
        return row.source->text(index.column() - LeadColumns + 1);
    }
}

QVariant ImportPreview::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !m_import)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case 0:
        return u"行"_s;
    case 1:
        return u"结果"_s;
    case 2:
        return u"原因"_s;
    default:
        return m_import->headers().value(section - LeadColumns);
    }
}

// ---- the window ------------------------------------------------------------------------------

frmInput::frmInput(QWidget *parent) : FixedDialog(FormWidth, FormHeight, parent)
{
    setWindowTitle(u"导入"_s);
    setFont(Fonts::song(9));
    buildControls();
}

frmInput::~frmInput()
{
    grdPreview->setModel(nullptr);
}

void frmInput::buildControls()
{
    const int margin = Twips::toPx(Margin);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->setSpacing(margin);

    stbIn = new QTabWidget(this);
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(margin, margin, margin, margin);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);

    lblFile = new QLabel(u"文件:"_s, page);
    txtFile = new QLineEdit(page);
    txtFile->setReadOnly(true);
    lblFile->setBuddy(txtFile);
    txtFile->setAccessibleName(u"文件"_s);
    cmdBrowse = new QPushButton(u"浏览(&B)..."_s, page);
    cmdBrowse->setAutoDefault(false);
    grid->addWidget(lblFile, 0, 0);
    grid->addWidget(txtFile, 0, 1);
    grid->addWidget(cmdBrowse, 0, 2);

    grdPreview = new QTableView(page);
    grdPreview->setModel(&m_preview);
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPreview->setWordWrap(false);
    grdPreview->verticalHeader()->hide();
    grdPreview->verticalHeader()->setDefaultSectionSize(grdPreview->fontMetrics().height() + 4);
    grdPreview->horizontalHeader()->setDefaultSectionSize(72);
    grdPreview->setAccessibleName(u"预览"_s);
    grid->addWidget(grdPreview, 1, 0, 1, 3);
    grid->setRowStretch(1, 1);

    lblInfo = new QLabel(page);
    lblInfo->setWordWrap(true);
    lblInfo->setText(Hint);
    grid->addWidget(lblInfo, 2, 0, 1, 3);

    auto *status = new QHBoxLayout;
    lblCount = new QLabel(page);
    proBar = new QProgressBar(page);
    proBar->setTextVisible(false);
    proBar->setFixedHeight(lblCount->sizeHint().height());
    proBar->hide();
    // The bar keeps its place while hidden, so the status text does not jump.
    QSizePolicy keep = proBar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    proBar->setSizePolicy(keep);
    status->addWidget(lblCount, 1);
    status->addWidget(proBar, 1);
    grid->addLayout(status, 3, 0, 1, 3);
    stbIn->addTab(page, u"Excel 导入"_s);
    skipOnError([this] {
        if (MainServices *main = mainWindow())
            stbIn->setTabIcon(0, main->iltPic().icon(TabPicture));
    });
    outer->addWidget(stbIn, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(margin);
    buttons->addStretch(1);
    cmdIn = new QPushButton(u"导入(&I)"_s, this);
    cmdCancel = new QPushButton(u"取消(&C)"_s, this);
    for (QPushButton *button : {cmdIn, cmdCancel}) {
        button->setFixedSize(Twips::toPx(ButtonWidth), Twips::toPx(ButtonHeight));
        buttons->addWidget(button);
    }
    cmdCancel->setAutoDefault(false);
    setDefaultButton(cmdIn);
    setCancelButton(cmdCancel);
    cmdIn->setEnabled(false);
    outer->addLayout(buttons);

    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
    connect(cmdIn, &QPushButton::clicked, this, [this] { cmdIn_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

void frmInput::Form_Load()
{
    blnRunning = false;
    enableMainWindow(false, this);
    keepAboveMainWindow(this);
}

void frmInput::Form_QueryUnload(bool &cancel, UnloadMode mode)
{
    // Closing while rows are written asks to stop first, as 取消 does.
    if (blnRunning) {
        cancel = true;
        blnRunning = false;
    }
}

void frmInput::Form_Unload(bool &cancel)
{
    m_preview.setImport(nullptr);
    m_import.reset();
    enableMainWindow(true, this);
}

void frmInput::pumpEvents()
{
    QApplication::processEvents();
}

void frmInput::clearPreview()
{
    m_preview.setImport(nullptr);
    m_import.reset();
    m_written = false;
    m_path.clear();
    txtFile->clear();
    lblInfo->setText(Hint); // ready for the next workbook
    cmdIn->setEnabled(false);
}

void frmInput::endRun()
{
    blnRunning = false;
    lblCount->clear();
    proBar->hide();
    cmdBrowse->setEnabled(true);
    cmdIn->setEnabled(m_import && !m_written && !m_import->rows().empty());
}

void frmInput::showCounts()
{
    QString text = u"新增 %1 行，更新 %2 行，拒绝 %3 行。"_s.arg(m_import->count(ImportOutcome::Add))
                       .arg(m_import->count(ImportOutcome::Update))
                       .arg(m_import->count(ImportOutcome::Refuse));
    if (const int doubtful = m_import->doubtful(); doubtful > 0)
        text += u"\n身份证号存疑 %1 行（见“原因”列，不影响导入）。"_s.arg(doubtful);
    if (!m_import->unknownHeaders().isEmpty())
        text += u"\n未识别的列（已忽略）："_s + m_import->unknownHeaders().join(u"、"_s);
    if (!m_import->unknownDepartments().isEmpty())
        text += u"\n不存在的部门："_s + m_import->unknownDepartments().join(u"、"_s);
    lblInfo->setText(text);
}

void frmInput::cmdBrowse_Click()
{
    MainServices *main = mainWindow();
    CommonDialog own;
    CommonDialog &dialog = main ? main->cdgMain() : own;
    dialog.DialogTitle = u"打开Excel文档"_s;
    dialog.Filter = u"Excel文件(*.xlsx)|*.xlsx|"_s;
    dialog.FilterIndex = 1;
    dialog.FileName.clear();
    const bool chosen = dialog.showOpen();
    if (!chosen || dialog.FileName.trimmed().isEmpty())
        return;
    loadFile(dialog.FileName);
}

void frmInput::loadFile(const QString &path)
{
    clearPreview();
    blnRunning = true;
    cmdBrowse->setEnabled(false);
    txtFile->setText(QDir::toNativeSeparators(path));
    txtFile->setCursorPosition(0);
    proBar->setRange(0, 1000);
    proBar->setValue(0);
    proBar->show();
    lblCount->setText(u" 读取工作簿..."_s);
    pumpEvents();
    try {
        QElapsedTimer sincePump;
        sincePump.start();
        // 取消 (or the close box) clears blnRunning, and the reader stops at its next chunk.
        SheetData sheet = WorkbookReader::readFirstSheet(
            path,
            [this, &sincePump](qint64 done, qint64 total) {
                proBar->setValue(total > 0 ? int(done * 1000 / total) : 0);
                if (sincePump.elapsed() > 50) {
                    pumpEvents();
                    sincePump.restart();
                }
                return blnRunning;
            },
            {}, WorkbookReader::Columns::UpToHeader);
        lblCount->setText(u" 检查记录..."_s);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_import = std::make_unique<EmployeeImport>(std::move(sheet), *gConnection);
        m_path = path;
        m_preview.setImport(m_import.get());
        // 行 and 结果 as wide as they need; 原因 too, within reason (its tooltip has it whole).
        for (int column = 0; column < 3; ++column)
            grdPreview->resizeColumnToContents(column);
        grdPreview->setColumnWidth(2, std::min(grdPreview->columnWidth(2), grdPreview->width() / 2));
        showCounts();
    } catch (const std::exception &error) {
        clearPreview();
        endRun();
        const RuntimeError failure = errorOf(error);
        if (failure.number() != ErrWorkbookCancelled)
            MsgBox(failure.description(), MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    endRun();
}

void frmInput::cmdIn_Click()
{
    if (!m_import || blnRunning || m_written)
        return;
    blnRunning = true;
    cmdIn->setEnabled(false);
    cmdBrowse->setEnabled(false);
    const int total = m_import->count(ImportOutcome::Add) + m_import->count(ImportOutcome::Update);
    proBar->setRange(0, std::max(total, 1));
    proBar->setValue(0);
    proBar->show();

    bool written = false;
    try {
        // The rows of one import are one event of the change log, named by their workbook.
        const ChangeLog::Note note(*gConnection, u"导入"_s + QDir::toNativeSeparators(m_path));
        written = m_import->write(*gConnection, [this](int done, int all) {
            proBar->setValue(done);
            lblCount->setText(u"写入记录中: %1/%2"_s.arg(done).arg(all));
            pumpEvents();
            if (!blnRunning) {
                if (MsgBox(u"确认要中止导入吗?"_s, MsgButtons::OkCancel) == MsgResult::Ok)
                    return false;
                blnRunning = true;
            }
            return true;
        });
    } catch (const std::exception &error) {
        endRun();
        MsgBox(u"导入失败，数据库未作任何改动。\r\n"_s + errorOf(error).description(), MsgButtons::Ok,
               MsgIcon::Critical);
        return;
    }
    if (!written) {
        endRun();
        MsgBox(u"已中止导入，数据库未作任何改动。"_s, MsgButtons::Ok, MsgIcon::Information);
        return;
    }

    // The rows are in; the tree, the totals and the grid show them.
    const int added = m_import->count(ImportOutcome::Add);
    const int updated = m_import->count(ImportOutcome::Update);
    const int refused = m_import->count(ImportOutcome::Refuse);
    if (MainServices *main = mainWindow())
        skipOnError([main] { main->AddTreeView(); });

    QString text = u"导入完成：新增%1人，更新%2人，未导入%3行。"_s.arg(added).arg(updated).arg(refused);
    MsgIcon icon = MsgIcon::Information;
    if (refused > 0) {
        lblCount->setText(u" 保存未导入的行..."_s);
        pumpEvents();
        const QString refusedFile = EmployeeImport::refusedPath(m_path);
        try {
            m_import->writeRefused(refusedFile);
            text += u"\r\n未导入的行已写入“%1”。"_s.arg(QDir::toNativeSeparators(refusedFile));
        } catch (const std::exception &error) {
            text += u"\r\n未导入的行无法写入“%1”：%2"_s.arg(QDir::toNativeSeparators(refusedFile),
                                                          errorOf(error).description());
            text += u"\r\n未导入的行及其原因仍显示在预览中。"_s;
            icon = MsgIcon::Exclamation;
            // The preview keeps the reasons on screen; its rows are written and not again.
            m_written = true;
            endRun();
            MsgBox(text, MsgButtons::Ok, icon);
            return;
        }
    }
    clearPreview();
    endRun();
    MsgBox(text, MsgButtons::Ok, icon);
}

void frmInput::cmdCancel_Click()
{
    if (blnRunning) {
        blnRunning = false; // the write asks whether to stop
        return;
    }
    unload();
}
