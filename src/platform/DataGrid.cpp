/*
 * Shows a Recordset in a table view and keeps the current row of both in step. RecordsetModel
 * turns the record set's signals into model resets, row insertions and row removals, and reads
 * cells from it on demand. DataGrid passes a row chosen by the user to the record set in
 * syncToRecordset and follows the record set's own moves in syncFromRecordset; both end in
 * reportRowChange, which emits RowColChange. Two flags stop these paths from feeding each other:
 * m_changing while the model's structure changes, and m_syncing while one side is being set from
 * the other.
 */
#include "DataGrid.h"

#include "text/Age.h"

#include "Desktop.h"
#include "ErrorReport.h"
#include "data/Recordset.h"
#include "core/RuntimeError.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

// --- RecordsetModel -------------------------------------------------------------------------

RecordsetModel::RecordsetModel(QObject *parent) : QAbstractTableModel(parent) {}

namespace {
/// Sets a flag for the life of the scope.
struct Changing {
    // The destructor clears the flag even when an exception leaves the scope. It sets false rather
    // than the earlier value, so two of these on the same flag must not be nested.
    bool &flag;
    explicit Changing(bool &f) : flag(f) { flag = true; }
    ~Changing() { flag = false; }
};
} // namespace

// Replaces the source within a single reset. The old connections go first, so the previous record
// set can no longer drive this model. The flag outlives endResetModel, so current-row changes the
// view makes during the reset are not taken for a user's choice.
void RecordsetModel::setRecordset(Recordset *recordset)
{
    Changing changing(m_changing);
    beginResetModel();
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_rs = recordset;
    if (recordset) {
        m_connections << connect(recordset, &Recordset::reset, this, &RecordsetModel::resetFromRecordset);
        m_connections << connect(recordset, &Recordset::rowChanged, this, &RecordsetModel::onRowChanged);
        m_connections << connect(recordset, &Recordset::rowAboutToBeInserted, this,
                                 &RecordsetModel::onRowAboutToBeInserted);
        m_connections << connect(recordset, &Recordset::rowInserted, this, &RecordsetModel::onRowInserted);
        m_connections << connect(recordset, &Recordset::rowAboutToBeRemoved, this,
                                 &RecordsetModel::onRowAboutToBeRemoved);
        m_connections << connect(recordset, &Recordset::rowRemoved, this, &RecordsetModel::onRowRemoved);
        m_connections << connect(recordset, &QObject::destroyed, this, [this] {
            Changing changing(m_changing);
            beginResetModel();
            m_rs = nullptr; // the record set is half gone: read nothing more from it
            rebuildColumns();
            m_rows = 0;
            endResetModel();
        });
    }
    rebuildColumns();
    // The model keeps its own row count instead of asking the record set each time: views need a
    // count that changes only between the begin and end calls.
    m_rows = (m_rs && m_rs->isOpen()) ? m_rs->recordCount() : 0;
    endResetModel();
}

void RecordsetModel::setColumns(QList<Column> columns)
{
    Changing changing(m_changing);
    // Must come before m_fieldNames is cleared: it emits modelAboutToBeReset, on which the grid
    // saves its layout under the old field names.
    beginResetModel();
    m_defined = std::move(columns);
    m_fieldNames.clear(); // a new layout: captions set by hand do not carry over
    rebuildColumns();
    endResetModel();
}

// The caption lives in m_captions only, not in the defined columns, and rebuildColumns carries it
// over while the field names stay the same. A column that does not exist, as when no record set is
// open, raises an error.
void RecordsetModel::setCaption(int col, const QString &caption)
{
    if (col < 0 || col >= m_captions.size())
        throw RuntimeError(ErrIndexOutOfBounds, u"索引越界"_s);
    m_captions[col] = caption;
    emit headerDataChanged(Qt::Horizontal, col, col);
}

QStringList RecordsetModel::fieldNames() const
{
    return m_fieldNames;
}

// Works out the parallel lists that describe each column. m_fieldOf maps a column to its field in
// the record set; a negative entry means the field is not there, and the column then stays but
// shows empty cells. Captions set by hand carry over only from one open state straight to the
// next, because a rebuild on a closed record set leaves the name list empty and the later
// comparison fails.
void RecordsetModel::rebuildColumns()
{
    const QStringList oldNames = m_fieldNames;
    const QList<QString> oldCaptions = m_captions;
    m_fieldOf.clear();
    m_captions.clear();
    m_fieldNames.clear();
    m_numeric.clear();
    m_ageField = m_birthField = -1;
    if (!m_rs || !m_rs->isOpen())
        return;
    for (int i = 0; i < m_rs->fieldCount(); ++i) {
        if (m_rs->fieldName(i) == u"年龄")
            m_ageField = i;
        else if (m_rs->fieldName(i) == u"出生日期")
            m_birthField = i;
    }
    // The age is worked out from the birth date, so without that field an age column is treated
    // like any other and shows its stored text.
    if (m_birthField < 0)
        m_ageField = -1;
    if (m_defined.isEmpty()) {
        for (int i = 0; i < m_rs->fieldCount(); ++i) {
            m_fieldOf << i;
            m_fieldNames << m_rs->fieldName(i);
            m_captions << m_rs->fieldName(i);
        }
    } else {
        for (const Column &column : std::as_const(m_defined)) {
            m_fieldOf << m_rs->fieldIndex(column.field);
            m_fieldNames << column.field;
            m_captions << column.caption;
        }
    }
    // Numeric columns are right-aligned in data(); a missing field counts as Other and so stays
    // left-aligned.
    for (int field : std::as_const(m_fieldOf)) {
        const FieldKind kind = field >= 0 ? m_rs->columnType(field).kind : FieldKind::Other;
        m_numeric << (kind == FieldKind::Integer16 || kind == FieldKind::Integer32 || kind == FieldKind::Real);
    }
    // The same columns again (a requery): captions given by hand stay.
    if (m_fieldNames == oldNames)
        m_captions = oldCaptions;
}

void RecordsetModel::resetFromRecordset()
{
    Changing changing(m_changing);
    beginResetModel();
    rebuildColumns();
    m_rows = (m_rs && m_rs->isOpen()) ? m_rs->recordCount() : 0;
    endResetModel();
}

void RecordsetModel::onRowChanged(int row)
{
    // The last test matters because without columns the right-hand index would be built from
    // column -1.
    if (row < 0 || row >= m_rows || m_fieldOf.isEmpty())
        return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::DisplayRole, Qt::EditRole});
}

void RecordsetModel::onRowAboutToBeInserted(int row)
{
    // Anything but the one-row step the views expect starts over once the row is in.
    m_announced = m_rs && row >= 0 && row <= m_rows && m_rs->recordCount() == m_rows;
    if (!m_announced)
        return;
    // Set by hand rather than with Changing, because it has to stay set until onRowInserted, a
    // separate call.
    m_changing = true;
    beginInsertRows({}, row, row);
}

void RecordsetModel::onRowInserted(int)
{
    // Reads the announcement and withdraws it in one go, so it cannot count for a later insertion.
    if (!std::exchange(m_announced, false)) {
        resetFromRecordset();
        return;
    }
    // The count goes up before endInsertRows because the handlers of rowsInserted already read
    // rowCount(). m_changing is cleared last, so it still covers those handlers.
    ++m_rows;
    endInsertRows();
    m_changing = false;
}

void RecordsetModel::onRowAboutToBeRemoved(int row)
{
    // As for insertion, but the row must exist already: with 10 rows, 9 is the last one accepted.
    m_announced = m_rs && row >= 0 && row < m_rows && m_rs->recordCount() == m_rows;
    if (!m_announced)
        return;
    // Set before beginRemoveRows, since the selection model moves the current index off a row
    // about to go; without the flag that move would reach the record set as if the user had made
    // it.
    m_changing = true;
    beginRemoveRows({}, row, row);
}

void RecordsetModel::onRowRemoved(int)
{
    if (!std::exchange(m_announced, false)) {
        resetFromRecordset();
        return;
    }
    --m_rows;
    endRemoveRows();
    m_changing = false;
}

int RecordsetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int RecordsetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_fieldOf.size());
}

// Model rows and record set rows are the same zero-based numbers. The value shown is chosen in
// this order: empty for a missing field, a computed age, the column's own format function, the
// record set's text.
QVariant RecordsetModel::data(const QModelIndex &index, int role) const
{
    if (!m_rs || !index.isValid() || index.row() >= m_rows || index.column() >= m_fieldOf.size())
        return {};
    const int field = m_fieldOf.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const int source = index.row();
        // Has to precede the age test: a missing field and an absent age field may both be -1 and
        // would otherwise match.
        if (field < 0)
            return QString{};
        // Cells are read while painting, where an error has nowhere to go: a row the record
        // set cannot read (deleted, not yet announced) shows empty.
        try {
            if (field == m_ageField)
                return Age::shown(m_rs->valueAt(source, m_birthField), m_rs->valueAt(source, field), QDate::currentDate());
            // Indexing m_defined by column is valid because m_fieldOf has one entry for each
            // defined column whenever any are defined.
            if (!m_defined.isEmpty() && m_defined.at(index.column()).format)
                return m_defined.at(index.column()).format(m_rs->valueAt(source, field));
            return m_rs->textAt(source, field);
        } catch (const RuntimeError &) {
            return QString{};
        }
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter
                                   | (m_numeric.value(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return {};
    }
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_captions.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_captions.at(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignLeft);
    return {};
}

// --- DataGrid -------------------------------------------------------------------------------

namespace {
/// Columns are sized from the header and the first rows only, so that a large record set binds
/// at once.
constexpr int SizingRows = 50;
// In pixels; one long text cannot take over the whole grid, and the user can still drag the column
// wider.
constexpr int MaxAutoWidth = 360;
} // namespace

DataGrid::DataGrid(QWidget *parent) : QTableView(parent), m_model(new RecordsetModel(this))
{
    // Comes before the connections below: setModel creates the selection model they attach to, and
    // calling it again would put a new, unconnected one in its place.
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    setWordWrap(false);
    // The grid never reorders rows, which would break the match between model rows and record set
    // positions; a header click is only passed on as HeadClick.
    setSortingEnabled(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    applyRowHeight();

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::HeadClick);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { syncToRecordset(current); });

    // After the rows changed the grid shows the record set's row again; a current index the view
    // moved by itself meanwhile never reached the record set (the model was changing).
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &DataGrid::saveLayout);
    // Connected after setModel, so it runs after the view's own handling of the reset. The layout
    // is restored before the row is synced because syncFromRecordset picks a visible column and
    // needs the hidden ones known.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_rowsChanged = true;
        restoreLayout();
        syncFromRecordset();
    });
    const auto structureEnd = [this] {
        m_rowsChanged = true;
        syncFromRecordset();
    };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, structureEnd);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, structureEnd);
}

void DataGrid::setDataSource(Recordset *recordset)
{
    if (m_moveConnection)
        disconnect(m_moveConnection);
    // -2 is neither a row nor the -1 that stands for no current row, so the first report for the
    // new source is not taken for a repeat. It is set before setRecordset, whose reset syncs and
    // may report at once.
    m_reportedRow = -2;
    if (recordset)
        m_moveConnection = connect(recordset, &Recordset::moveComplete, this, &DataGrid::syncFromRecordset);
    m_model->setRecordset(recordset);
}

QString DataGrid::columnCaption(int col) const
{
    if (col < 0 || col >= m_model->columnCount())
        throw RuntimeError(ErrIndexOutOfBounds, u"索引越界"_s);
    return m_model->caption(col);
}

// Puts the view on the record set's current row, or on none when it has no readable one. Runs
// after each completed move and after model changes; the check of m_syncing ignores moves that the
// grid itself caused.
void DataGrid::syncFromRecordset()
{
    if (m_syncing)
        return;
    Recordset *rs = dataSource();
    if (!rs || !rs->isOpen()) {
        m_syncing = true;
        selectionModel()->clearSelection();
        selectionModel()->clearCurrentIndex();
        m_syncing = false;
        m_reportedRow = -2; // nothing to report on a closed record set; the next open reports
        return;
    }
    // Right after a delete the record set stands on the gone row until its next move: nothing
    // is current then and nothing is reported (a handler could not read the row).
    const bool onDeleted = !rs->eof() && !rs->bof() && rs->absolutePosition() == PosUnknown;
    const int current = rs->currentRow();
    // A row the model does not yet count is treated as no row, so the view is never sent to an
    // index it does not have.
    const int row = (!onDeleted && current >= 0 && current < m_model->rowCount()) ? current : -1;

    m_syncing = true;
    if (row >= 0) {
        // Keeps the column the user was in; if there is none or it is hidden, takes the first
        // visible one. With columns 0 and 1 of 4 hidden, the loop stops at 2.
        int column = currentIndex().isValid() ? currentIndex().column() : -1;
        if (column < 0 || isColumnHidden(column)) {
            column = 0;
            while (column < m_model->columnCount() - 1 && isColumnHidden(column))
                ++column;
        }
        const QModelIndex index = m_model->index(row, column);
        if (index.isValid()) {
            // The view would scroll at once on each move; a loop over many rows would then
            // scroll (and repaint) the grid for every row.
            const bool autoScrolling = hasAutoScroll();
            setAutoScroll(false);
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            setAutoScroll(autoScrolling);
            // Scrolling waits for the event loop, so such a loop scrolls once.
            if (!m_scrollPending) {
                m_scrollPending = true;
                // The current index is read when the timer fires, so the view goes to the last row
                // reached, not the one that started the timer. Passing this as context cancels the
                // call if the grid is destroyed first.
                QTimer::singleShot(0, this, [this] {
                    m_scrollPending = false;
                    if (currentIndex().isValid())
                        scrollTo(currentIndex());
                });
            }
        }
    } else {
        selectionModel()->clearSelection();
        selectionModel()->clearCurrentIndex();
    }
    // Cleared before the report, so that a handler of RowColChange may move the record set and the
    // grid will follow.
    m_syncing = false;
    if (!onDeleted)
        reportRowChange(row);
}

// The way from the user to the record set, called for every change of the current row. It returns
// at once for changes that come from syncFromRecordset, from a model change, or from clearing the
// current index.
void DataGrid::syncToRecordset(const QModelIndex &current)
{
    if (m_syncing || m_model->isChanging() || !current.isValid())
        return;
    Recordset *rs = dataSource();
    if (!rs || !rs->isOpen())
        return;
    const int row = current.row();
    if (rs->currentRow() != row) {
        m_syncing = true;
        try {
            // Positions count from 1 and model rows from 0, so clicking row 4 asks for position 5.
            // m_syncing keeps the resulting moveComplete from coming back through
            // syncFromRecordset; the row is reported once, at the end.
            rs->setAbsolutePosition(row + 1);
        } catch (const RuntimeError &error) {
            // The record set refused the move: once the click or key has been handled, say why
            // and show the row where it still stands.
            m_syncing = false;
            // The error is captured by value, as the caught object is gone by the time the timer
            // fires. The refused row is not reported.
            QTimer::singleShot(0, this, [this, error] {
                showErrorReport(error);
                syncFromRecordset();
            });
            return;
        }
        m_syncing = false;
    }
    reportRowChange(row);
}

// Emits RowColChange once for each row arrived at, though several signals may lead here.
// m_rowsChanged lets the same number through again: when row 3 is deleted, the next record takes
// number 3 and must still be reported.
void DataGrid::reportRowChange(int row)
{
    if (row == m_reportedRow && !m_rowsChanged)
        return;
    // Both fields are updated before the signal, because a handler may move the record set and
    // re-enter this method.
    m_reportedRow = row;
    m_rowsChanged = false;
    emit RowColChange();
}

// Remembers widths and hidden columns together with the field names they belong to. It runs before
// a reset, while the old columns still exist.
void DataGrid::saveLayout()
{
    if (m_model->columnCount() == 0)
        return; // keep the layout of the columns last shown (a close before a reopen)
    m_layoutFields = m_model->fieldNames();
    m_layoutWidths.clear();
    m_layoutHidden.clear();
    for (int col = 0; col < m_model->columnCount(); ++col) {
        m_layoutWidths << columnWidth(col);
        m_layoutHidden << isColumnHidden(col);
    }
}

void DataGrid::restoreLayout()
{
    const int columns = m_model->columnCount();
    if (columns == 0)
        return;
    // The layout is reused only for the same fields in the same order. For other fields it could
    // hide or squeeze the wrong column, so they all become visible and are sized afresh.
    if (m_model->fieldNames() == m_layoutFields && m_layoutWidths.size() == columns) {
        for (int col = 0; col < columns; ++col) {
            setColumnWidth(col, m_layoutWidths.at(col));
            setColumnHidden(col, m_layoutHidden.at(col));
        }
        return;
    }
    for (int col = 0; col < columns; ++col)
        setColumnHidden(col, false);
    sizeColumns();
}

// Takes the widest of the caption and the first rows, plus padding, within 40 to 360 pixels. A
// caption of 60 gives 80, a cell of 100 raises it to 114, and a cell of 500 would be cut from 514
// to 360. Cells are read through the model, so formatted text is measured as shown.
void DataGrid::sizeColumns()
{
    const QFontMetrics cells = fontMetrics();
    const QFontMetrics heads = horizontalHeader()->fontMetrics();
    const int rows = qMin(SizingRows, m_model->rowCount());
    for (int col = 0; col < m_model->columnCount(); ++col) {
        int width = heads.horizontalAdvance(m_model->caption(col)) + 20;
        for (int row = 0; row < rows; ++row)
            width = qMax(width, cells.horizontalAdvance(m_model->index(row, col).data().toString()) + 14);
        setColumnWidth(col, qBound(40, width, MaxAutoWidth));
    }
}

void DataGrid::applyRowHeight()
{
    const int height = fontMetrics().height() + 6;
    // The header does not allow sections below its minimum, so the minimum is lowered first where
    // needed: a font height of 14 gives rows of 20 even if the minimum was 23. It is never raised
    // here.
    verticalHeader()->setMinimumSectionSize(qMin(height, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(height);
}

// Reports keys as character codes through KeyPress. Enter and printable characters end here;
// Escape and Backspace are reported and still go on to the view, and keys without text, such as
// the arrows, only go to the view, which moves the current row.
void DataGrid::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit KeyPress(13);
        // Accepting the key stops it from travelling on to the parent, where Enter could press a
        // dialog's default button.
        event->accept();
        return;
    case Qt::Key_Escape:
        emit KeyPress(27);
        break;
    case Qt::Key_Backspace:
        emit KeyPress(8);
        break;
    default: {
        const QString text = event->text();
        // Codes below 32 and 127 are control characters, such as the 3 that Ctrl+C produces or the
        // 127 of Delete; these are left to the view.
        if (!text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127) {
            // A typed character is reported, not used to jump to a matching row.
            emit KeyPress(text.at(0).unicode());
            event->accept();
            return;
        }
        break;
    }
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    // A double click on the empty area beside or below the cells has no valid index and is not
    // reported.
    if (indexAt(event->position().toPoint()).isValid())
        emit DblClick();
}

void DataGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // Row height derives from the font and has to be worked out again; column widths are left as
    // they are.
    if (event->type() == QEvent::FontChange)
        applyRowHeight();
}
