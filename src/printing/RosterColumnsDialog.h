#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QListWidget;
class QPushButton;

/// 选择列: the columns of the roster, ticked in the order they print; 默认 ticks the usual
/// ones. 确定 asks check for a refusal first and stays open with its message.
class RosterColumnsDialog : public QDialog {
    Q_OBJECT
public:
    /// available: every column the list holds (序号 is offered first); chosen: those ticked now.
    RosterColumnsDialog(const QStringList &available, const QStringList &chosen,
                        std::function<QString(const QStringList &)> check, QWidget *parent = nullptr);

    /// The ticked columns, in list order.
    QStringList chosen() const;

    QListWidget *lstColumns = nullptr;
    QPushButton *cmdDefault = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void tick(const QStringList &names);
    void cmdOK_Click();

    std::function<QString(const QStringList &)> m_check;
};
