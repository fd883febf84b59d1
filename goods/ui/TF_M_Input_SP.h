#pragma once
// TF_M_Input_SP ("导入商品"): goods from a workbook, a row at a time through the server, with
// a progress bar, a cancel button and the log of every row.

#include <QDialog>

#include <memory>

namespace Ui {
class TF_M_Input_SP;
}
class GoodsImport;

class TF_M_Input_SP : public QDialog
{
    Q_OBJECT

public:
    explicit TF_M_Input_SP(QWidget *parent = nullptr);
    ~TF_M_Input_SP() override;

    // Takes the workbook `path` as the browse button does after its file dialog.
    void chooseFile(const QString &path);
    bool importing() const { return m_import != nullptr; }

public slots:
    void browse();     // the button beside the file field
    void saveTemplate();  // 保存Excel模板: where the user chooses, then saveTemplateTo
    bool saveTemplateTo(const QString &path);
    void startImport();   // 下一步
    void cancelImport();  // 取消导入: the row being sent is finished, no further row is
    void reject() override;   // 退出, 完成, Esc: while importing, a cancel

private:
    std::unique_ptr<Ui::TF_M_Input_SP> ui;
    QList<QStringList> m_rows;
    std::unique_ptr<GoodsImport> m_import;
    bool m_cancelled = false;
};
