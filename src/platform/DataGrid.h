#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

class Recordset;

/// The rows of a record set as a table model: one column per field (or per defined column),
/// headers are the field names, no widget per cell.
class RecordsetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString caption;
        QString field;
    };

    explicit RecordsetModel(QObject *parent = nullptr);
    void setRecordset(Recordset *recordset);
    Recordset *recordset() const { return m_rs; }
    /// Columns of the grid's own; empty means every field of the record set.
    void setColumns(QList<Column> columns);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void rebuildColumns();
    QPointer<Recordset> m_rs;
    QList<Column> m_defined;
    QList<int> m_fieldOf; ///< field index for each grid column
    QList<QString> m_captions;
};

/// A grid bound to a record set: its current row and the record set's stay the same in both
/// directions. Read-only cells.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);

    /// Binds the grid to a record set (nullptr unbinds). The grid keeps following it across
    /// requery and reopen until it is bound elsewhere.
    void setDataSource(Recordset *recordset);
    Recordset *dataSource() const { return m_model->recordset(); }
    void setColumns(QList<RecordsetModel::Column> columns) { m_model->setColumns(std::move(columns)); }
    RecordsetModel *recordsetModel() const { return m_model; }
    /// The caption of grid column col.
    QString columnCaption(int col) const;

signals:
    void HeadClick(int column);
    void DblClick();
    void KeyPress(int keyAscii);
    /// The current row changed (by the user or by the record set).
    void RowColChange();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void syncFromRecordset();
    void syncToRecordset(const QModelIndex &current);
    RecordsetModel *m_model;
    bool m_syncing = false;
};
