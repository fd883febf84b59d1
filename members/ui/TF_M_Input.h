#pragma once
// TF_M_Input ("导入会员信息"): members from a workbook in three steps (the card types every
// imported member gets, the workbook, the log), a row at a time through the server, with a
// progress bar and a cancel button.

#include <QDialog>

#include <memory>

namespace Ui {
class TF_M_Input;
}
class MemberImport;

class TF_M_Input : public QDialog
{
    Q_OBJECT

public:
    explicit TF_M_Input(QWidget *parent = nullptr);
    ~TF_M_Input() override;

    // Takes the workbook `path` as the browse button does after its file dialog.
    void chooseFile(const QString &path);
    bool importing() const { return m_import != nullptr; }

public slots:
    void toFile();        // 下一步 on the first page
    void browse();        // the button beside the file field
    void saveTemplate();  // 保存Excel模板: where the user chooses, then saveTemplateTo
    bool saveTemplateTo(const QString &path);
    void startImport();   // 下一步 on the second page
    void cancelImport();  // 取消导入: the row being sent is finished, no further row is
    void reject() override;   // 取消, 完成, Esc: while importing, a cancel

private:
    std::unique_ptr<Ui::TF_M_Input> ui;
    QList<QStringList> m_rows;
    std::unique_ptr<MemberImport> m_import;
    bool m_cancelled = false;
};
