#include "frmInput.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "core/RuntimeError.h"
#include "core/Value.h"
#include "platform/CommonDialog.h"
#include "platform/ImageList.h"
#include "platform/Desktop.h"
#include "platform/DialogButtons.h"
#include "platform/Fonts.h"
#include "platform/Settings.h"

#include "ColumnMatch.h"
#include "ImportLog.h"
#include "frmSheet.h"
#include "platform/Twips.h"
#include "shell/ChildWindow.h"
#include "shell/DataLocation.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QBrush>
#include <QCloseEvent>
#include <QComboBox>
#include <QTableWidget>
#include <QDir>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int FormWidth = 6270;
constexpr int FormHeight = 3945;
// The first size: the column mapping and 15 rows of the preview in view.
constexpr int FirstWidth = 11400;
constexpr int FirstHeight = 8700;
constexpr int Margin = 120; // around the tab, inside it and between the buttons, as the export window has
constexpr int TabPicture = 12; // iltPic: the picture of the exchange windows
// Once the rows are in there is nothing left to cancel: 取消 reads 关闭 until the next workbook.
const QString Close = u"关闭(&C)"_s;
const QString Cancel = u"取消(&C)"_s;
const QString Hint = u"    选择一个Excel工作簿：第1行为列名（员工编号、隶属部门、姓名必须有），其余各列与导出的列相同。"_s;
/// Names the counts show of a list (unknown columns, unknown departments), and the characters
/// each name shows at most; the whole list is in the tooltip.
constexpr int ListedNames = 5;
constexpr int NameCharacters = 16;

/// The names as the counts show them: the first few, each cut with "…" when long, and how many
/// there are in all when some are left out. Sets elided when anything was shortened.
QString listed(const QStringList &names, bool &elided)
{
    // elided is only ever set here, never cleared, so a caller can pass one flag through several
    // lists and learn whether any was shortened.
    QStringList shown;
    for (qsizetype i = 0; i < names.size() && i < ListedNames; ++i) {
        // A name of 16 characters stays whole; one of 17 is cut to 15 plus the "…", so what is
        // shown never exceeds the limit.
        if (Value::characterCount(names[i]) > NameCharacters) {
            shown << Value::leftWhole(names[i], NameCharacters - 1) + u"…"_s;
            elided = true;
        } else {
            shown << names[i];
        }
    }
    QString text = shown.join(u"、"_s);
    // With seven names the first five are followed by 等7个; the number is the total, not the count
    // left out.
    if (names.size() > ListedNames) {
        text += u"等%1个"_s.arg(names.size());
        elided = true;
    }
    return text;
}

/// The choices of the mapping step, remembered by header text in the settings.
const QString MappingSection = u"ImportMapping"_s;
// This text is both the first entry of each drop-down and the value stored for it.
// rememberedChoices() compares with it, so changing it would make choices saved earlier read as
// column names.
const QString NotImported = u"(不导入)"_s;
/// A settings key holds no "/" (the store's group separator) nor "\\".
QString mappingKey(const QString &normalisedHeader)
{
    // Look-alike characters replace the two separators, so a header such as "A/B" stays one key;
    // rememberedChoices() turns them back.
    return QString(normalisedHeader).replace(u'/', u'\x2215').replace(u'\\', u'\x29F5');
}

} // namespace

// ---- the window ------------------------------------------------------------------------------

frmInput::frmInput(QWidget *parent) : FixedDialog(FormWidth, FormHeight, parent)
{
    setObjectName(u"frmInput"_s);
    letGrow(objectName(), FirstWidth, FirstHeight);
    setWindowTitle(u"导入"_s);
    setFont(Fonts::song(9));
    buildControls();
}

frmInput::~frmInput()
{
    // The view is a child widget, deleted by the base class after the member m_filter is gone.
    // Detaching it here spares it a model that is being destroyed.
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

    // The filter stands on the file's row, leaving the grid every line below it.
    lblFilter = new QLabel(u"显示:"_s, page);
    cboFilter = new QComboBox(page);
    cboFilter->addItems({u"全部"_s, u"拒绝"_s, u"新增"_s, u"更新"_s}); // in the order of ImportFilter::Show
    lblFilter->setBuddy(cboFilter);
    grid->addWidget(lblFilter, 0, 3);
    grid->addWidget(cboFilter, 0, 4);

    grdPreview = new QTableView(page);
    grdPreview->setModel(&m_filter);
    grdPreview->setSortingEnabled(true);
    grdPreview->sortByColumn(0, Qt::AscendingOrder);
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPreview->setWordWrap(false);
    grdPreview->verticalHeader()->hide();
    grdPreview->verticalHeader()->setDefaultSectionSize(grdPreview->fontMetrics().height() + 4);
    grdPreview->horizontalHeader()->setDefaultSectionSize(72);
    grdPreview->setAccessibleName(u"预览"_s);
    grid->addWidget(grdPreview, 1, 0, 1, 5);
    grid->setRowStretch(1, 1);

    lblInfo = new QLabel(page);
    lblInfo->setWordWrap(true);
    lblInfo->setText(Hint);
    grid->addWidget(lblInfo, 2, 0, 1, 5);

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
    grid->addLayout(status, 3, 0, 1, 5);
    stbIn->addTab(page, u"Excel 导入"_s);

    // The mapping step: a page of its own, one row per header of the workbook.
    auto *mappingPage = new QWidget;
    auto *mappingLayout = new QVBoxLayout(mappingPage);
    mappingLayout->setContentsMargins(margin, margin, margin, margin);
    grdMapping = new QTableWidget(0, 2, mappingPage);
    grdMapping->setHorizontalHeaderLabels({u"工作簿的列"_s, u"导入为"_s});
    grdMapping->horizontalHeader()->setStretchLastSection(true);
    grdMapping->verticalHeader()->hide();
    grdMapping->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdMapping->setAccessibleName(u"列对应"_s);
    mappingLayout->addWidget(grdMapping);
    stbIn->addTab(mappingPage, u"列对应"_s);

    // The last imports, each kept as a small text file.
    auto *logPage = new QWidget;
    auto *logLayout = new QVBoxLayout(logPage);
    logLayout->setContentsMargins(margin, margin, margin, margin);
    lstLog = new QListWidget(logPage);
    lstLog->setAccessibleName(u"最近的导入"_s);
    lstLog->setToolTip(u"双击查看导入记录"_s);
    logLayout->addWidget(lstLog);
    stbIn->addTab(logPage, u"导入记录"_s);
    skipOnError([this] {
        if (MainServices *main = mainWindow())
            stbIn->setTabIcon(0, main->iltPic().icon(TabPicture));
    });
    outer->addWidget(stbIn, 1);

    auto *buttons = new DialogButtons(this, DialogButtons::Sizing::Exactly);
    cmdIn = buttons->add(u"导入(&I)"_s, DialogButtons::AcceptRole);
    cmdCancel = buttons->add(Cancel, DialogButtons::RejectRole);
    cmdCancel->setAutoDefault(false);
    setDefaultButton(cmdIn);
    setCancelButton(cmdCancel);
    cmdIn->setEnabled(false);
    outer->addWidget(buttons);

    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
    connect(cmdIn, &QPushButton::clicked, this, [this] { cmdIn_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cboFilter, &QComboBox::activated, this, [this](int index) { cboFilter_Click(index); });
    connect(grdPreview, &QTableView::doubleClicked, this, [this](const QModelIndex &index) { grdPreview_DblClick(index); });
    connect(lstLog, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { lstLog_DblClick(lstLog->row(item)); });
}

void frmInput::Form_Load()
{
    blnRunning = false;
    // Paired with the call in Form_Unload(), which gives the main window back.
    enableMainWindow(false, this);
    keepAboveMainWindow(this);
    showLogs();
}

void frmInput::Form_QueryUnload(bool &cancel, [[maybe_unused]] UnloadMode mode)
{
    // Closing while rows are written asks to stop first, as 取消 does.
    if (blnRunning) {
        cancel = true;
        blnRunning = false;
    }
}

void frmInput::Form_Unload([[maybe_unused]] bool &cancel)
{
    m_preview.setImport(nullptr);
    m_import.reset();
    enableMainWindow(true, this);
}

// Clicks are handled inside this call, in the middle of a read or write. That is why
// cmdIn_Click(), cmdCancel_Click() and cboMapping_Change() look at blnRunning, and why 浏览 is
// disabled during a run.
void frmInput::pumpEvents()
{
    QApplication::processEvents();
}

void frmInput::clearPreview()
{
    m_preview.setImport(nullptr);
    m_import.reset();
    m_sheet.reset();
    grdMapping->setRowCount(0);
    m_written = false;
    m_path.clear();
    txtFile->clear();
    lblInfo->setText(Hint); // ready for the next workbook
    lblInfo->setToolTip(QString());
    cmdIn->setEnabled(false);
}

void frmInput::endRun()
{
    blnRunning = false;
    lblCount->clear();
    proBar->hide();
    cmdBrowse->setEnabled(true);
    cmdIn->setEnabled(m_import && !m_written && !m_import->rows().empty());
    if (m_written)
        cmdCancel->setText(Close);
}

// Needs a checked import; checkSheet() calls it once m_import is set.
void frmInput::showCounts()
{
    QString text = u"新增 %1 行，更新 %2 行，拒绝 %3 行。"_s.arg(m_import->count(ImportOutcome::Add))
                       .arg(m_import->count(ImportOutcome::Update))
                       .arg(m_import->count(ImportOutcome::Refuse));
    if (const int doubtful = m_import->doubtful(); doubtful > 0)
        text += u"\n身份证号存疑 %1 行（见“原因”列，不影响导入）。"_s.arg(doubtful);
    // Long or many names are shortened here; the tooltip lists them whole.
    bool elided = false;
    QString full;
    if (!m_import->aboveHeader().isEmpty())
        text += u"\n列名在第%1行，其上各行未导入："_s.arg(m_import->headerRow()) + m_import->aboveHeader().join(u"、"_s);
    if (const QStringList &headers = m_import->unknownHeaders(); !headers.isEmpty()) {
        text += u"\n未识别的列（已忽略）："_s + listed(headers, elided);
        full += u"未识别的列（已忽略）：\n"_s + headers.join(u'\n');
    }
    if (const QStringList &repeated = m_import->repeatedHeaders(); !repeated.isEmpty()) {
        text += u"\n重复的列（已忽略）："_s + listed(repeated, elided);
        // The line break goes in only when an earlier list is present, so the tooltip never starts
        // with an empty line.
        full += (full.isEmpty() ? u""_s : u"\n"_s) + u"重复的列（已忽略）：\n"_s + repeated.join(u'\n');
    }
    if (const QStringList &departments = m_import->unknownDepartments(); !departments.isEmpty()) {
        text += u"\n不存在的部门："_s + listed(departments, elided);
        full += (full.isEmpty() ? u""_s : u"\n"_s) + u"不存在的部门：\n"_s + departments.join(u'\n');
    }
    lblInfo->setText(text);
    // When every name fits, the label already says it all and an old tooltip is removed.
    lblInfo->setToolTip(elided ? full : QString());
}

void frmInput::cmdBrowse_Click()
{
    MainServices *main = mainWindow();
    CommonDialog own;
    // The main window's dialog is shared, so title, filter and file name are set on every use; the
    // local one serves when there is no main window.
    CommonDialog &dialog = main ? main->cdgMain() : own;
    dialog.DialogTitle = u"打开Excel文档"_s;
    dialog.Filter = u"Excel文件(*.xlsx;*.xls)|*.xlsx;*.xls|"_s;
    dialog.FilterIndex = 1;
    dialog.FileName.clear();
    const bool chosen = dialog.showOpen();
    // Returning here keeps the workbook already loaded, because clearing happens in loadFile().
    if (!chosen || dialog.FileName.trimmed().isEmpty())
        return;
    loadFile(dialog.FileName);
}

void frmInput::loadFile(const QString &path)
{
    clearPreview();
    cmdCancel->setText(Cancel);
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
        // A workbook of several sheets asks which one, the first with a header row offered.
        const auto chooseSheet = [](const std::vector<SheetData> &tops) {
            QStringList names;
            for (const SheetData &top : tops)
                names << top.name;
            return frmSheet::choose(names, ColumnMatch::firstTable(tops));
        };
        SheetData sheet = WorkbookReader::readChosenSheet(
            path, chooseSheet,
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
        m_sheet = std::make_shared<const SheetData>(std::move(sheet));
        checkSheet();
        m_path = path;
        // One look at the mapping when a header was taken by anything but its own name.
        bool byName = true;
        for (const EmployeeImport::HeaderMatch &match : m_import->headerMatches())
            byName = byName && match.column == match.header;
        stbIn->setCurrentIndex(byName ? 0 : 1);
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

EmployeeImport::Choices frmInput::rememberedChoices() const
{
    EmployeeImport::Choices chosen;
    for (const QString &key : GetSettingKeys(appTitle(), MappingSection)) {
        const QString column = GetSetting(appTitle(), MappingSection, key);
        // An empty column records the decision not to import the header. That differs from a
        // header with no entry at all, for which nothing was ever chosen.
        chosen.insert(key, column == NotImported ? QString() : column);
    }
    // Keys are stored with their separators replaced; the import looks them up by the header.
    EmployeeImport::Choices byHeader;
    for (auto it = chosen.cbegin(); it != chosen.cend(); ++it)
        byHeader.insert(QString(it.key()).replace(u'\x2215', u'/').replace(u'\x29F5', u'\\'), it.value());
    return byHeader;
}

void frmInput::checkSheet()
{
    m_preview.setImport(nullptr);
    m_import.reset();
    m_import = std::make_unique<EmployeeImport>(m_sheet, *gConnection, rememberedChoices());
    m_preview.setImport(m_import.get());
    // 行 and 结果 as wide as they need; 原因 too, within reason (its tooltip has it whole).
    for (int column = 0; column < 3; ++column)
        grdPreview->resizeColumnToContents(column);
    grdPreview->setColumnWidth(2, std::min(grdPreview->columnWidth(2), grdPreview->width() / 2));
    showMapping();
    showCounts();
}

void frmInput::showMapping()
{
    // Dropping the rows also removes the drop-downs of the previous check, whose row numbers
    // belonged to the old import.
    grdMapping->setRowCount(0);
    if (!m_import)
        return;
    const auto &matches = m_import->headerMatches();
    grdMapping->setRowCount(int(matches.size()));
    for (int r = 0; r < int(matches.size()); ++r) {
        const EmployeeImport::HeaderMatch &match = matches[std::size_t(r)];
        grdMapping->setItem(r, 0, new QTableWidgetItem(match.header));
        auto *box = new QComboBox;
        box->addItem(NotImported);
        box->addItems(m_import->viewColumns());
        // Set before the signal is connected below, so filling the table does not count as a
        // choice by the user.
        box->setCurrentIndex(match.column.isEmpty() ? 0 : box->findText(match.column));
        box->setAccessibleName(match.header);
        // r is the position in headerMatches(); it stays right because the table is rebuilt with
        // each new import.
        connect(box, &QComboBox::currentTextChanged, this, [this, r](const QString &column) { cboMapping_Change(r, column); });
        grdMapping->setCellWidget(r, 1, box);
    }
    grdMapping->resizeColumnToContents(0);
}

void frmInput::cboMapping_Change(int row, const QString &column)
{
    // Ignored during a run, when a new check would destroy the import being written.
    if (!m_import || row >= int(m_import->headerMatches().size()) || blnRunning)
        return;
    const QString header = m_import->headerMatches()[std::size_t(row)].header;
    // Saved before the check, because the choice reaches the import only through the settings, by
    // way of rememberedChoices(). It therefore also applies to later workbooks with the same
    // header.
    SaveSetting(appTitle(), MappingSection, mappingKey(ColumnMatch::normalised(header)), column);
    // Checked again on the next turn: the drop-down that called is replaced meanwhile.
    QMetaObject::invokeMethod(this, [this] {
        try {
            checkSheet();
        } catch (const std::exception &error) {
            // A required column chosen away: the rows cannot be checked until it is given back.
            m_preview.setImport(nullptr);
            m_import.reset();
            cmdIn->setEnabled(false);
            MsgBox(errorOf(error).description(), MsgButtons::Ok, MsgIcon::Critical);
            return;
        }
        cmdIn->setEnabled(!m_written && !m_import->rows().empty());
    }, Qt::QueuedConnection);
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
    keepLog();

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
    cmdCancel->setText(Close);
    MsgBox(text, MsgButtons::Ok, icon);
}

void frmInput::cmdCancel_Click()
{
    // The first click during a run only asks to stop and leaves the window open. The reader obeys
    // without a question.
    if (blnRunning) {
        blnRunning = false; // the write asks whether to stop
        return;
    }
    unload();
}

void frmInput::cboFilter_Click(int index)
{
    // The index is cast to the enum, so it is first held to the four choices; -1 for no selection
    // becomes 0, 全部.
    m_filter.setShow(ImportFilter::Show(std::clamp(index, 0, 3)));
}

void frmInput::grdPreview_DblClick(const QModelIndex &index)
{
    // Sorting and filtering move rows about, so the clicked position is translated to the model's
    // own row first.
    const ImportRow *row = m_preview.importRow(m_filter.mapToSource(index).row());
    if (!row || row->outcome != ImportOutcome::Refuse)
        return;
    QString text = u"第%1行未导入：\r\n"_s.arg(row->sheetRow) + row->reason;
    // Doubts about the 身份证号 do not cause a refusal, so they follow the reason as a separate line.
    if (!row->note.isEmpty())
        text += u"\r\n"_s + row->note;
    MsgBox(text, MsgButtons::Ok, MsgIcon::Information);
}

QString frmInput::logFolder()
{
    // The package's build keeps them with the user's data; the tree's beside its settings.
    if (DataLocation::userFolders())
        return QDir(DataLocation::dataFolder()).filePath(u"导入记录"_s);
    return settingsFolder(appTitle()) + u"/导入记录"_s;
}

void frmInput::keepLog()
{
    try {
        const QDateTime now = QDateTime::currentDateTime();
        ImportLog::write(logFolder(), ImportLog::text(*m_import, m_path, m_sheet->name, now, gUserName), now);
    } catch (const std::exception &error) {
        MsgBox(u"导入记录未能保存：%1"_s.arg(errorOf(error).description()), MsgButtons::Ok, MsgIcon::Exclamation);
    }
    showLogs();
}

void frmInput::showLogs()
{
    lstLog->clear();
    for (const QString &path : ImportLog::recent(logFolder())) {
        auto *item = new QListWidgetItem(ImportLog::summary(path), lstLog);
        item->setData(Qt::UserRole, path);
        item->setToolTip(QDir::toNativeSeparators(path));
    }
    // An empty list says what it will hold.
    if (lstLog->count() == 0) {
        auto *none = new QListWidgetItem(u"尚无导入记录"_s, lstLog);
        none->setFlags(Qt::NoItemFlags);
    }
}

void frmInput::lstLog_DblClick(int row)
{
    const QListWidgetItem *item = lstLog->item(row);
    if (!item)
        return;
    const QString path = item->data(Qt::UserRole).toString();
    if (path.isEmpty())
        return;
    if (desktop().openDocument(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        MsgBox(u"无法读取文件“%1”。"_s.arg(QDir::toNativeSeparators(path)), MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    MsgBox(QString::fromUtf8(file.read(64 * 1024)), MsgButtons::Ok, MsgIcon::Information);
}
