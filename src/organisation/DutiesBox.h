#pragma once

#include <QPlainTextEdit>

/// The duties of a department: one line of text, wrapped to the box's width. Enter does not
/// break the line (the window's default button takes it), and a pasted line break becomes a
/// blank.
class DutiesBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DutiesBox(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
};
