#pragma once

#include "ConditionQuery.h"

#include "shell/FixedDialog.h"

#include <QList>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

/// 高级查询: several conditions at once, joined by 且 and 或, loaded into the main window's grid.
/// The last ten condition sets are offered again. Controls are public for the tests.
class frmQuery : public FixedDialog {
    Q_OBJECT
public:
    explicit frmQuery(QWidget *parent = nullptr);

    /// The most recent condition sets, newest first, as stored in the user's settings.
    static QList<ConditionSet> recentSets();
    static constexpr int RecentCount = 10;

    QComboBox *cboRecent;           ///< the last ten sets by their description; entry 0 empty
    QLabel *lblInfo;
    QWidget *picRows;               ///< the condition rows
    QList<QComboBox *> cboJoin;     ///< 且 / 或 before each row; hidden on the first
    QList<QComboBox *> cboField;
    QList<QComboBox *> cboOp;
    QList<QLineEdit *> txtValue;
    QPushButton *cmdAdd;
    QPushButton *cmdDelete;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;

    void cmdAdd_Click();
    /// Removes the row last in the focus, else the last empty one; one row always stays.
    void cmdDelete_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cboRecent_Click();

    /// The rows as a condition set, in order.
    ConditionSet conditions() const;
    /// Puts a set into the rows (one empty row for an empty set); columns the view no longer
    /// has are left out.
    void setConditions(const ConditionSet &set);

protected:
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

private:
    void addRow();
    void removeRow(int row);
    void placeRows();
    void remember(const ConditionSet &set);

    ViewColumns m_columns;
    QGridLayout *m_grid;
    QScrollArea *m_scroll;
    QList<ConditionSet> m_recent;
    int m_focusRow = -1; ///< the row that last had the focus, -1 when none since the last removal
};
