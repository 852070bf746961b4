#pragma once

#include "YearRound.h"

#include "shell/FixedDialog.h"

#include <QString>

#include <array>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

/// 提醒: the birthdays ahead, the 高龄 list and the people not yet certified in a year, for the
/// department chosen in the main window's tree (and those below it with 含下属部门). It only
/// reads, so the main window stays usable beside it; a double click opens a person in the
/// employee form. Controls are public for the tests.
class frmRemind : public FixedDialog {
    Q_OBJECT
public:
    explicit frmRemind(QWidget *parent = nullptr);

    /// The pages, in tab order.
    enum Page { Birthdays, Elderly, Uncertified };

    QSpinBox *spnDays = nullptr;    ///< birthdays in the next N days
    QDateEdit *dtpDate = nullptr;   ///< the day the 高龄 are counted on
    QSpinBox *spnYear = nullptr;    ///< the year of 未认证
    QLabel *lblScope = nullptr;
    QTabWidget *tabList = nullptr;
    std::array<QTableWidget *, 3> grdList{};
    QLabel *lblCounts = nullptr;    ///< the bands of 高龄 with their counts
    QCheckBox *chkAtLogin = nullptr; ///< 登录时显示提醒, per account
    /// 0 合同到期, 1 导出, 2 打印, 3 关闭.
    std::array<QPushButton *, 4> cmdButton{};

    /// Reads the three lists again (the first day of birthdays is today); failures show the
    /// common error report.
    void Refresh();
    void cmdButton_Click(int index);
    /// Opens the person of row of the page shown in the employee form.
    void grdList_DblClick(int row);
    void chkAtLogin_Click();

    /// Whether account asked for the reminders at login.
    static bool shownAtLogin(const QString &account);
    /// The day the lists start on (today unless a test sets it).
    void setToday(const QDate &today) { m_today = today; }

    /// Writes the page shown to a new workbook; raises on failure.
    void exportTo(const QString &fileName) const;
    /// The title of the page shown with its condition ("生日提醒（2027-1-10起30天）").
    QString listTitle() const;

protected:
    void Form_Load() override;

private:
    void fill(Page page, const QList<YearPerson> &people);

    QString m_scope;
    QDate m_today = QDate::currentDate();
};
