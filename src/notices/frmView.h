#pragma once

#include "platform/Form.h"

// The notice viewer: every notice, newest first, shown modal at the main window's first activation.
class frmView : public Form {
    Q_OBJECT
public:
    explicit frmView(QWidget *parent = nullptr);
};
