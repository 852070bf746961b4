#pragma once

#include "platform/Form.h"

#include <QString>

class QPlainTextEdit;

// The notice viewer: every notice, newest first, shown modal at the main window's first activation.
class frmView : public Form {
    Q_OBJECT
public:
    explicit frmView(QWidget *parent = nullptr);

    /// All notices as one text; editable, nothing typed is stored.
    QPlainTextEdit *Text1;

    /// The text as the load composed it, line breaks as CR LF (the box shows them as line breaks).
    const QString &noticeText() const { return m_text; }

protected:
    void Form_Load() override;
    void Form_Resize() override;
    /// Escape closes the viewer as its close box does: it has no button, and writes nothing.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_text;
};
