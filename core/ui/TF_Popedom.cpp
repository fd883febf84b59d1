/*
 * Shows the no-permission notice with the style's warning icon, sized to the message-box icon
 * metric; its one button accepts the dialog.
 */
#include "core/ui/TF_Popedom.h"

#include "ui_TF_Popedom.h"

#include <QStyle>

TF_Popedom::TF_Popedom(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TF_Popedom>())
{
    ui->setupUi(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    ui->Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
}

TF_Popedom::~TF_Popedom() = default;
