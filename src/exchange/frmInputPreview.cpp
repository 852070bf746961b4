/*
 * Feeds the rows of a checked import to a Qt view. The table model turns an import row into cells
 * on request, and the proxy on top of it passes on the rows that fit the chosen outcome. Both read
 * the same import: the model keeps a bare pointer to it and the proxy looks rows up through the
 * model's importRow, so nothing is copied and setImport is the one place where the data changes.
 */
#include "frmInput.h"

#include <QBrush>

using namespace Qt::StringLiterals;

namespace {
/// Columns the preview puts before the workbook's own: 行, 结果, 原因.
constexpr int LeadColumns = 3;
} // namespace

void ImportPreview::setImport(const EmployeeImport *import)
{
    // The pointer changes inside a reset because the new import may have other rows and other
    // columns; the view and the proxy then drop the indexes they hold into the old one.
    beginResetModel();
    m_import = import;
    endResetModel();
}

int ImportPreview::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, so a valid parent gets 0, as Qt expects of a table model.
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
    case ImportOutcome::Same:
        return u"未改变"_s;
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
    // An update says what it changes when the pointer rests on its outcome.
    if (role == Qt::ToolTipRole && index.column() == 1 && !row.changes.empty())
        return changesText(row);
    switch (index.column()) {
    // Handed out unformatted, so that sorting goes by number: row 9 comes before row 10.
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
        // Sheet columns count from 1: model column 3 gives 3 - 3 + 1 = 1, the first column of the
        // workbook.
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
        // Headers count from 0, unlike the cell texts: section 3 reads header 0.
        return m_import->headers().value(section - LeadColumns);
    }
}

QString ImportPreview::changesText(const ImportRow &row)
{
    QStringList lines;
    // One arg call fills in all three texts, so a %1 or %2 inside a cell's value stays as it is.
    for (const ImportChange &change : row.changes)
        lines << u"%1：%2 → %3"_s.arg(change.column, change.before.isEmpty() ? u"(空)"_s : change.before,
                                      change.after.isEmpty() ? u"(空)"_s : change.after);
    return lines.join(u'\n');
}

const ImportRow *ImportPreview::importRow(int row) const
{
    return m_import && row >= 0 && row < rowCount() ? &m_import->rows()[std::size_t(row)] : nullptr;
}

// ---- the filter ------------------------------------------------------------------------------

ImportFilter::ImportFilter(ImportPreview &preview, QObject *parent) : QSortFilterProxyModel(parent), m_preview(preview)
{
    setSourceModel(&preview);
}

void ImportFilter::setShow(Show show)
{
    if (show == m_show)
        return;
    m_show = show;
    // Makes the proxy ask filterAcceptsRow again for the source rows.
    invalidateFilter();
}

bool ImportFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const ImportRow *row = m_preview.importRow(sourceRow);
    if (!row)
        return false;
    switch (m_show) {
    case Show::All:
        return true;
    case Show::Refuse:
        return row->outcome == ImportOutcome::Refuse;
    case Show::Add:
        return row->outcome == ImportOutcome::Add;
    case Show::Update:
        return row->outcome == ImportOutcome::Update;
    case Show::Same:
        return row->outcome == ImportOutcome::Same;
    case Show::Noted:
        // Goes by the note alone, so rows of different outcomes can appear together here.
        return !row->note.isEmpty();
    }
    return true;
}
