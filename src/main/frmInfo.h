#pragma once

#include "platform/Form.h"
#include "shell/MainServices.h"

// The main window: tree, grid, query bar, menus, toolbar, status bar.
class frmInfo : public Form, public MainServices {
    Q_OBJECT
public:
    explicit frmInfo(QWidget *parent = nullptr);
    // (controls, handlers and MainServices: to be completed by the main window's implementation)
};
