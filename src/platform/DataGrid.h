#pragma once

#include "data/Recordset.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <QTableView>

#include <functional>

/// The rows of a record set as a table model: one column per field (or per defined column),
/// headers are the field names, no widget per cell.
class RecordsetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString caption;
        QString field;
        /// How the cell shows the value; empty: the value as text (NULL as "").
        std::function<QString(const QVariant &)> format = {};
    };

    explicit RecordsetModel(QObject *parent = nullptr);
    void setRecordset(Recordset *recordset);
    Recordset *recordset() const { return m_rs; }
    /// Columns of the grid's own; empty means every field of the record set.
    void setColumns(QList<Column> columns);
    /// Overrides the caption of column col until the columns change (another set of fields).
    void setCaption(int col, const QString &caption);
    QString caption(int col) const { return m_captions.value(col); }
    /// The field names behind the grid's columns, in order (tells a requery from a new layout).
    QStringList fieldNames() const;
    /// True while rows or columns are being announced to the views: the current index a view
    /// moves meanwhile is not a move of the user's.
    bool isChanging() const { return m_changing; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void rebuildColumns();
    void resetFromRecordset();
    void onRowChanged(int row);
    void onRowAboutToBeInserted(int row);
    void onRowInserted(int row);
    void onRowAboutToBeRemoved(int row);
    void onRowRemoved(int row);
    QPointer<Recordset> m_rs;
    QList<Column> m_defined;
    QList<int> m_fieldOf; ///< field index for each grid column
    QList<QString> m_captions;
    QStringList m_fieldNames;
    QList<bool> m_numeric;
    /// An employee list shows 年龄 as 出生日期 gives it today: the field of each, -1 without.
    int m_ageField = -1;
    int m_birthField = -1;
    int m_rows = 0; ///< rows as last announced to the views
    bool m_changing = false;
    bool m_announced = false; ///< the views were told of the row being inserted or removed
    QList<QMetaObject::Connection> m_connections;
};

/// A grid bound to a record set: its current row and the record set's stay the same in both
/// directions. Read-only cells; a header click is reported, never sorted by the view. Column
/// widths and hidden columns stay while the record set comes back with the same columns.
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
    void setColumnCaption(int col, const QString &caption) { m_model->setCaption(col, caption); }

signals:
    void HeadClick(int column);
    void DblClick();
    /// A typed character's code; Enter and Return 13, Escape 27, Backspace 8.
    void KeyPress(int keyAscii);
    /// The current row changed (by the user or by the record set), also to BOF or EOF. Not raised
    /// while the record set is closed or stands on the row it just deleted.
    void RowColChange();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void syncFromRecordset();
    void syncToRecordset(const QModelIndex &current);
    void reportRowChange(int row);
    void saveLayout();
    void restoreLayout();
    void sizeColumns();
    void applyRowHeight();
    RecordsetModel *m_model;
    bool m_syncing = false;
    bool m_scrollPending = false;
    int m_reportedRow = -2;        ///< the row RowColChange last reported (-1 none)
    bool m_rowsChanged = false;    ///< rows came or went since: the same row number is another record
    QStringList m_layoutFields;    ///< the columns the saved widths belong to
    QList<int> m_layoutWidths;
    QList<bool> m_layoutHidden;
    QMetaObject::Connection m_moveConnection;
};
