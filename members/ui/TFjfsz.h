#pragma once
// TFjfsz: the points settings ("积分设置"). It shows the stored points rules, and "保存"
// stores them whole and sets the session state from them; Esc closes without saving. The
// link "设置积分" opens the money per point of each discount level (TFdjjf).

#include "members/logic/PointsSettings.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFjfsz;
}

class TFjfsz : public QDialog
{
    Q_OBJECT

public:
    explicit TFjfsz(QWidget *parent = nullptr);
    ~TFjfsz() override;

    // The rules as the window shows them now.
    PointsSettings shown() const;

public slots:
    void Button1Click();   // 保存

private:
    void display(const PointsSettings &s);
    void enableParts();

    std::unique_ptr<Ui::TFjfsz> ui;
};
