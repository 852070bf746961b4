#pragma once

#include "platform/Form.h"

// The login window, also the About box (mode chosen at load from gMainShown).
// Its controls are public members named as the window names them, so tests can drive them.
class frmLogin : public Form {
    Q_OBJECT
public:
    explicit frmLogin(QWidget *parent = nullptr);
    // (controls, handlers: to be completed by the login window's implementation)
};
