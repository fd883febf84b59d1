/*
 * Builds the module pages of the main window. `ModuleFrame` lays its buttons out four to a row and
 * keeps hidden ones so that button numbers stay fixed. `pendingButton` ties a button to an
 * optional right test and then to `seam`. `seam` records the name, emits `seamReached` and runs
 * the registered action over the top-level window. The settings page opens some of its windows
 * itself, modally. The cashier page comes from a global factory that must be installed before
 * `MakeCashierPage` is called.
 */
#include "shell/Frames.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/session/State.h"
#include "core/ui/pposxp.h"
#include "core/ui/TF_Chain.h"
#include "core/ui/TF_User.h"
#include "core/ui/TFckrz.h"
#include "core/ui/TFqtsz.h"
#include "core/ui/TFxgmm.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <stdexcept>

namespace {

// Each settings window is made, shown modally and freed.
template <typename Dialog>
void runModal(QWidget *parent)
{
    // The dialog lives on the stack: `exec` blocks until it closes, and it is destroyed on return.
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
    // Hidden buttons still go into `m_buttons` but take no grid cell; for the settings page,
    // buttons 7, 8 and 9 fill row 1, columns 1 to 3.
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
    // The panel gets its size here, so that `resizeEvent` can centre it the first time.
    m_centre->adjustSize();
}

QPushButton *ModuleFrame::button(int n) const
{
    return n >= 1 && n <= m_buttons.size() ? m_buttons[n - 1] : nullptr;
}

void ModuleFrame::seam(const QString &name)
{
    // The name is recorded and the signal emitted before the action runs, so both happen even when
    // the action is missing or opens a modal window.
    m_seams.append(name);
    emit seamReached(name);
    Actions::run(name, window());
}

void ModuleFrame::pendingButton(int n, const QString &name, std::optional<Rights::Flag> flag)
{
    // The right is tested on every click, not once at build time; a click without it reaches no
    // seam.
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
    // Connects the button with number n to a handler; the handler receives the click's `checked`
    // argument, which every lambda here ignores.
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
    // Branches and the password change (button 7) have no right test.
    on(5, [this] { runModal<TF_Chain>(window()); });
    on(7, [this] {
        TFxgmm dialog(window());
        // Label5 is filled with `ReadState(Czy)` before the dialog is shown.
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
// Stays empty until `SetCashierPageFactory` is called.
CashierPageFactory g_cashierPage;
} // namespace

CashierPageFactory SetCashierPageFactory(CashierPageFactory factory)
{
    // Moving the old factory out hands ownership to the caller, and passing an empty factory
    // uninstalls it.
    CashierPageFactory previous = std::move(g_cashierPage);
    g_cashierPage = std::move(factory);
    return previous;
}

CashierPage *MakeCashierPage(QWidget *parent)
{
    // Every program with a main window installs the cashier: a fault of the program, not of
    // its user, when none is.
    if (!g_cashierPage)
        throw std::logic_error("no cashier page factory installed");
    return g_cashierPage(parent);
}
