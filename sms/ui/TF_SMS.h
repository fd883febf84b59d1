#pragma once
// TF_SMS ("短信群发"): the SMS centre. Tab 短信设置 keeps the gateway account and the
// notification switches and templates; 会员短信群发 finds members for the send list;
// 自定义短信群发 sends one text to the list; 短信发送查询 reads, exports and clears the
// send log. What it decides lives in sms/logic (SmsCentre.h, BulkSms.h).

#include "platform/dataset/ClientDataSet.h"

#include <QDialog>
#include <QString>

#include <memory>

class HouseGrid;
class QCheckBox;
class QPlainTextEdit;

namespace Ui {
class TF_SMS;
}

class TF_SMS : public QDialog
{
    Q_OBJECT
public:
    explicit TF_SMS(QWidget *parent = nullptr);
    ~TF_SMS() override;

    TClientDataSet CDS_Hyxx;     // the member tab's list
    TClientDataSet CDS_Record;   // the send log
    QString T_SQL_Str;           // the member list's base query

    HouseGrid *DBGridEh1() const;   // members
    HouseGrid *DBGridEh2() const;   // log
    QPlainTextEdit *templateMemo(int i) const;   // 0 birthday .. 3 exchange
    QCheckBox *switchBox(int i) const;           // 0..3 as the templates, 4 Auto_dl

public slots:
    void signOn();           // 登录
    void showBalance();      // 显示余额
    void changePassword();   // 修改密码
    void memberQuery();      // 查询
    void advancedQuery();    // 高级查询
    void allMembers();       // 群发短信, "给当前查到的所有会员发短信"
    void currentMember();    // "给当前选中的会员发短信", double click
    void importText();       // 导入文本文件
    void importExcel();      // 导入EXCEL文件
    void checkNumbers();     // 检查手机号
    void checkText();        // 内容检查
    void send();             // 发送
    void logQuery();         // 查询 of the log
    void exportLog();        // 导出
    void clearLog();         // 清除

private:
    void load();
    void wireSettings();
    void wireMembers();
    void wireCompose();
    void wireLog();
    void saveTemplate(int i);
    void toCompose(const QString &numbers);
    std::unique_ptr<Ui::TF_SMS> ui;
};
