#pragma once

#include "platform/CommonDialog.h"
#include "platform/ImageList.h"
#include "platform/TreeView.h"
#include "shell/MainServices.h"

#include <QWidget>

/// A main window for the child windows that need little of it: a frame to enable and disable,
/// the real image list and a file dialog. Registered while it lives.
class MainStandIn : public MainServices {
public:
    MainStandIn()
    {
        frame.winId(); // a native window, so that children can be kept above it
        setMainWindow(this);
    }
    ~MainStandIn() override { setMainWindow(nullptr); }

    QWidget *window() override { return &frame; }
    void ManageLoad(qint16 mode) override { loads.append(mode); }
    void AddTreeView() override { ++treeBuilds; }
    TreeView &tvwManage() override { return tree; }
    void setStatusPanel3(const QString &text) override { panel3 = text; }
    const ImageList &iltPic() override { return images; }
    CommonDialog &cdgMain() override { return dialog; }
    void mnuPopMenuA_Click(int) override {}

    QWidget frame;
    TreeView tree{&frame};
    ImageList images = makeIltPic();
    CommonDialog dialog;
    QList<qint16> loads;
    int treeBuilds = 0;
    QString panel3;
};
