#pragma once
// TF_ExchangeGoods ("兑换商品"): the member's points spent on goods offered for exchange.
// The search box narrows the goods; 添加 (Enter, a double click) asks the quantity in
// TF_E_Goods and puts a line in the basket; 删除 drops a basket line; 保存 checks the
// basket against the member's points, saves it on the server, lowers the points the frame
// shows, prints the ticket and sends the exchange SMS, and ends with OK. A refused save keeps
// the dialog and its basket. 退出 and Esc cancel. Both grids keep their layouts in
// "Grid.ini". What the dialog decides lives in cashier/logic/Exchange.

#include "platform/dataset/ClientDataSet.h"

#include <QDialog>

#include <memory>

class HouseGrid;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class TF_ExchangeGoods;
}

// The member as the cashier panel shows him.
struct ExchangeMember
{
    QString cardNo, name, pointsText, consumeText;
    int hyjf = 0;   // the frame's points
};

class TF_ExchangeGoods : public QDialog
{
    Q_OBJECT

public:
    explicit TF_ExchangeGoods(const ExchangeMember &member, QWidget *parent = nullptr);
    ~TF_ExchangeGoods() override;

    TClientDataSet CDS_Spxx;    // goods offered
    TClientDataSet CDS_tDhsp;   // the basket

    // The frame's points, lowered by a saved basket.
    int hyjf() const { return m_member.hyjf; }

    QLabel *Label(int n) const;   // 2 card, 4 name, 6 points, 9 accumulated consumption
    QLineEdit *Edit1() const;     // search
    HouseGrid *goodsGrid() const;
    HouseGrid *basketGrid() const;
    QPushButton *Button(int n) const;   // 1 添加, 2 删除, 3 保存, 4 退出

public slots:
    void Button1Click();   // 添加
    void Button2Click();   // 删除
    void Button3Click();   // 保存

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int r) override;

private:
    void search();

    std::unique_ptr<Ui::TF_ExchangeGoods> ui;
    ExchangeMember m_member;
};
