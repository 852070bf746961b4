#pragma once

#include <QStatusBar>

#include <array>

class QLabel;

/// A status bar of three text panels, numbered 1 to 3 as the window addresses them:
/// panel 1 stretches, panels 2 and 3 keep to the right.
class StatusPanels : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusPanels(QWidget *parent = nullptr);

    QLabel *panel(int index) const;
    QString text(int index) const;
    void setText(int index, const QString &text);

private:
    std::array<QLabel *, 3> m_panels;
};
