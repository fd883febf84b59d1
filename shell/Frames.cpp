#include "shell/Frames.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/print/U_Print.h"
#include "core/logic/session/State.h"
#include "core/ui/Fillers.h"
#include "core/ui/pposxp.h"
#include "core/ui/TF_Chain.h"
#include "core/ui/TF_User.h"
#include "core/ui/TFckrz.h"
#include "core/ui/TFqtsz.h"
#include "core/ui/TFxgmm.h"
#include "platform/widgets/HouseGrid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QReadLocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Each settings window is made, shown modally and freed.
template <typename Dialog>
void runModal(QWidget *parent)
{
    Dialog dialog(parent);
    dialog.exec();
}

} // namespace

ModuleFrame::ModuleFrame(const QString &objectName, const QStringList &captions, QWidget *parent)
    : QWidget(parent), m_centre(new QWidget(this)), m_corner(new QLabel(this))
{
    setObjectName(objectName);
    m_centre->setObjectName(QStringLiteral("Panel_Center"));
    m_corner->setObjectName(QStringLiteral("Image_Corner"));
    m_corner->setFixedSize(64, 64);

    auto *grid = new QGridLayout(m_centre);
    int shown = 0;
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QPushButton(captions[i], m_centre);
        b->setObjectName(QStringLiteral("AdvShapeButton%1").arg(i + 1));
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumSize(120, 80);
        m_buttons.append(b);
        if (captions[i].isEmpty()) {
            b->hide();
            continue;
        }
        grid->addWidget(b, shown / 4, shown % 4);
        ++shown;
    }
    m_centre->adjustSize();
}

QPushButton *ModuleFrame::button(int n) const
{
    return n >= 1 && n <= m_buttons.size() ? m_buttons[n - 1] : nullptr;
}

void ModuleFrame::seam(const QString &name)
{
    m_seams.append(name);
    emit seamReached(name);
    Actions::run(name, window());
}

void ModuleFrame::pendingButton(int n, const QString &name, std::optional<Rights::Flag> flag)
{
    connect(button(n), &QPushButton::clicked, this, [this, name, flag] {
        if (!flag || HasPopedom(*flag))
            seam(name);
    });
}

void ModuleFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Centred, its top 20 pixels above the centred place; the picture 15 pixels from the
    // bottom and right edges.
    m_centre->move((width() - m_centre->width()) / 2, (height() - m_centre->height()) / 2 - 20);
    m_corner->move(width() - m_corner->width() - 15, height() - m_corner->height() - 15);
}

TFmember::TFmember(QWidget *parent)
    : ModuleFrame(QStringLiteral("Fmember1"),
                  {QStringLiteral("会员信息"), QStringLiteral("会员交费"), QStringLiteral("事件提醒"),
                   QStringLiteral("会员消费统计")},
                  parent)
{
    pendingButton(1, PageSeam::Hygl);
    pendingButton(2, PageSeam::MoneyRecord, Rights::Member::TopUp);
    pendingButton(3, PageSeam::Remind, Rights::Member::ViewReminds);
    pendingButton(4, PageSeam::RConsumeMembers, Rights::Member::ConsumeReport);
}

TFspgl::TFspgl(QWidget *parent)
    : ModuleFrame(QStringLiteral("Fspgl1"),
                  {QStringLiteral("商品信息"), QStringLiteral("商品进货"), QStringLiteral("商品退货"),
                   QStringLiteral("商品变动查询")},
                  parent)
{
    pendingButton(1, PageSeam::Spxx, Rights::Goods::View);
    pendingButton(2, PageSeam::Jh, Rights::Goods::Purchase);
    pendingButton(3, PageSeam::Th, Rights::Goods::SupplierReturn);
    pendingButton(4, PageSeam::SpChange, Rights::Goods::Changes);
}

TF_Report::TF_Report(QWidget *parent)
    : ModuleFrame(QStringLiteral("F_Report1"),
                  {QStringLiteral("会员信息统计"), QStringLiteral("会员消费统计"), QStringLiteral("兑换商品统计"),
                   QStringLiteral("库存统计"), QStringLiteral("会员交费统计"), QStringLiteral("会员跟踪统计"),
                   QStringLiteral("商品销售统计"), QStringLiteral("综合统计")},
                  parent)
{
    pendingButton(1, PageSeam::RMember, Rights::Report::Members);
    pendingButton(2, PageSeam::RConsume, Rights::Report::Consume);
    pendingButton(3, PageSeam::RExchangeGoods, Rights::Report::Exchanges);
    pendingButton(4, PageSeam::RStock, Rights::Report::Stock);
    pendingButton(5, PageSeam::MoneyRecord, Rights::Report::TopUps);
    pendingButton(6, PageSeam::RTrack, Rights::Report::Track);
    pendingButton(7, PageSeam::RGoodsConsume, Rights::Report::GoodsSales);
    pendingButton(8, PageSeam::Zhtj, Rights::Report::Summary);
}

TFxtsz::TFxtsz(QWidget *parent)
    : ModuleFrame(QStringLiteral("Fxtsz1"),
                  {QStringLiteral("会员卡设置"), QStringLiteral("操作员设置"), QStringLiteral("查看日志"),
                   QStringLiteral("其它设置"), QStringLiteral("分店设置"), QString(), QStringLiteral("修改密码"),
                   QStringLiteral("积分设置"), QStringLiteral("小票设置"), QString()},
                  parent)
{
    auto on = [this](int n, auto open) { connect(button(n), &QPushButton::clicked, this, open); };
    pendingButton(1, SetupSeam::Hyksz, Rights::Sys_Setup::CardTypes);
    on(2, [this] {
        if (HasPopedom(Rights::Sys_Setup::Operators))
            runModal<TF_User>(window());
    });
    on(3, [this] {
        if (HasPopedom(Rights::Sys_Setup::ViewLog))
            runModal<TFckrz>(window());
    });
    on(4, [this] {
        if (HasPopedom(Rights::Sys_Setup::OtherSettings))
            runModal<TFqtsz>(window());
    });
    on(5, [this] { runModal<TF_Chain>(window()); });
    on(7, [this] {
        TFxgmm dialog(window());
        dialog.Label5->setText(ReadState(Czy));
        dialog.exec();
    });
    pendingButton(8, SetupSeam::Jfsz, Rights::Sys_Setup::PointsSettings);
    on(9, [this] {
        if (HasPopedom(Rights::Sys_Setup::Receipts))
            runModal<TFposxp>(window());
    });
}

namespace {

QPushButton *makeButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

namespace {
CashierPageFactory g_cashierPage;
} // namespace

CashierPageFactory SetCashierPageFactory(CashierPageFactory factory)
{
    CashierPageFactory previous = std::move(g_cashierPage);
    g_cashierPage = std::move(factory);
    return previous;
}

CashierPage *MakeCashierPage(QWidget *parent)
{
    return g_cashierPage ? g_cashierPage(parent) : new PendingCashierPage(parent);
}

PendingCashierPage::PendingCashierPage(QWidget *parent)
    : CashierPage(parent)
{
    setObjectName(QStringLiteral("F_Consume1"));
    auto *layout = new QVBoxLayout(this);

    auto *searchBar = new QWidget(this);
    searchBar->setObjectName(QStringLiteral("RzPanel1"));
    auto *bar = new QHBoxLayout(searchBar);
    {
        QReadLocker lock(&StateLock());
        Label1 = new QLabel(CashierSearchPrompt, searchBar);
    }
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(searchBar);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Button1 = makeButton(QStringLiteral("Button1"), QStringLiteral("查询"), searchBar);
    Button2 = makeButton(QStringLiteral("Button2"), QStringLiteral("添加会员(F8)"), searchBar);
    Button3 = makeButton(QStringLiteral("Button3"), QStringLiteral("修改会员(F9)"), searchBar);
    Button4 = makeButton(QStringLiteral("Button4"), QStringLiteral("清除信息(F10)"), searchBar);
    Button16 = makeButton(QStringLiteral("Button16"), QStringLiteral("无卡消费(F2)"), searchBar);
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, Edit1, Button1, Button2, Button3, Button4, Button16})
        bar->addWidget(w);
    bar->addStretch();
    layout->addWidget(searchBar);

    // History tabs; the bills tab carries the sale buttons.
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("RzPageControl1"));
    const QStringList tabCaptions = {QStringLiteral("会员消费情况"), QStringLiteral("会员交费情况"),
                                     QStringLiteral("会员提醒"), QStringLiteral("兑换商品")};
    for (int i = 0; i < tabCaptions.size(); ++i) {
        auto *page = new QWidget(tabs);
        auto *pageLayout = new QVBoxLayout(page);
        if (i == 0) {
            auto *saleBar = new QHBoxLayout;
            Button5 = makeButton(QStringLiteral("Button5"), QStringLiteral("添加消费(F4)"), page);
            Button15 = makeButton(QStringLiteral("Button15"), QStringLiteral("会员退货(F3)"), page);
            Button8 = makeButton(QStringLiteral("Button8"), QStringLiteral("计次消费(F5)"), page);
            Button7 = makeButton(QStringLiteral("Button7"), QStringLiteral("取单(F6)"), page);
            for (QWidget *w : std::initializer_list<QWidget *>{Button5, Button15, Button8, Button7})
                saleBar->addWidget(w);
            saleBar->addStretch();
            pageLayout->addLayout(saleBar);
        }
        auto *grid = new HouseGrid(page);
        grid->setObjectName(QStringLiteral("dxDBGrid%1").arg(i + 1));
        pageLayout->addWidget(grid);
        m_grids.append(grid);
        if (i == 0) {
            // The bills' goods lines.
            auto *lines = new HouseGrid(page);
            lines->setObjectName(QStringLiteral("dxDBGrid5"));
            pageLayout->addWidget(lines);
        }
        tabs->addTab(page, tabCaptions[i]);
    }
    m_grids.append(findChild<HouseGrid *>(QStringLiteral("dxDBGrid5")));
    layout->addWidget(tabs, 1);

    connect(Button4, &QPushButton::clicked, this, &PendingCashierPage::ClearMember);
    const std::pair<QPushButton *, QString> pending[] = {
        {Button1, CashierSeam::Search},  {Button2, CashierSeam::AddMember}, {Button3, CashierSeam::EditMember},
        {Button16, CashierSeam::WalkIn}, {Button5, CashierSeam::Sale},      {Button15, CashierSeam::Return},
        {Button8, CashierSeam::CountUse}, {Button7, CashierSeam::TakeBill},
    };
    for (const auto &[button, name] : pending)
        connect(button, &QPushButton::clicked, this, [this, name] { seam(name); });
    // A new prompt from the other settings shows at once.
    connect(&StateEvents::instance(), &StateEvents::cashierSearchPromptChanged, Label1, &QLabel::setText);
}

void PendingCashierPage::seam(const QString &name)
{
    m_seams.append(name);
    emit seamReached(name);
    Actions::run(name, window());
}

bool PendingCashierPage::cashierKey(int key)
{
    QPushButton *press = nullptr;
    switch (key) {
    case Qt::Key_F12:
        Edit1->setFocus();
        if (!Read_IC(Edit1))
            return true;
        press = Button1;
        break;
    case Qt::Key_F8: press = Button2; break;
    case Qt::Key_F9: press = Button3; break;
    case Qt::Key_F10: press = Button4; break;
    case Qt::Key_F4: press = Button5; break;
    case Qt::Key_F3: press = Button15; break;
    case Qt::Key_F5: press = Button8; break;
    case Qt::Key_F6: press = Button7; break;
    case Qt::Key_F2: press = Button16; break;
    case Qt::Key_Home:
        OpenMoney();   // the cash drawer, through the receipt printer
        return true;
    case Qt::Key_End:
        Edit1->setText(CashierText::WalkInMember);
        press = Button1;
        break;
    default:
        return false;
    }
    press->click();
    return true;
}

void PendingCashierPage::findMember(const QString &cardNo)
{
    Edit1->setText(cardNo);
    Button1->click();
}

void PendingCashierPage::ClearMember()
{
    Edit1->clear();
    if (Edit1->isEnabled())
        Edit1->setFocus();
}
