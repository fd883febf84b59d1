#pragma once
// TFqtsz ("其它设置"): the groups that edit the one-row server table Sys_Setup, the card
// reader's section [IC] of "Sys_Setup.ini", the SMS send-window switch of "SysSetup.ini",
// and the clearing of the database. Each group saves on its own; a save the server refuses
// has shown the gateway's message and changes neither the shared state nor the ini files.

#include "core/logic/admin/OtherSettings.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class TFqtsz;
}

// --- the window ---

class TFqtsz : public QDialog
{
    Q_OBJECT

public:
    explicit TFqtsz(QWidget *parent = nullptr);
    ~TFqtsz() override;

public slots:
    void saveRemind();    // 提醒设置 保存
    void saveConsume();   // 消费设置 保存
    void saveQuery();     // 消费查询设置 保存
    void saveIC();        // IC卡设置 保存
    void clearDatabase(); // 开始清除
    void saveFace();      // 人脸识别设置 保存

private:
    void loadSysSetup();
    void loadIC();
    void showICNotes();
    void updateClearDates();
    QList<bool> searchBoxes() const;

    std::unique_ptr<Ui::TFqtsz> ui;
};
