#pragma once
// TF_SET_UpdateDB ("升级数据库"): asks the server to bring its database up to date
// (Update_Data). A refusal shows the server's message and leaves the window open.

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TF_SET_UpdateDB;
}

namespace UpdateDBText {
inline const QString Done = QStringLiteral("升级数据库完成！");
}

// Runs Update_Data through the typed-call pattern and shows its outcome; true when done.
bool UpdateDatabase();

class TF_SET_UpdateDB : public QDialog
{
    Q_OBJECT

public:
    explicit TF_SET_UpdateDB(QWidget *parent = nullptr);
    ~TF_SET_UpdateDB() override;

public slots:
    void Button1Click();   // 开始升级数据库

private:
    std::unique_ptr<Ui::TF_SET_UpdateDB> ui;
};
