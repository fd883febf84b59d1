/*
 * A dialog that edits its own copy of a report template: a tree of bands and their objects, a form
 * for the selected object's properties, buttons to add text or lines, delete, save to the path
 * given at construction, or close, and a label showing the first page rendered in design mode. The
 * selection is kept as two indices, m_band and m_object. fillTree rebuilds the tree from the
 * template and reselects those indices, showProperties copies the selected object into the form,
 * and applyProperties writes the form back. m_filling is set while the code itself sets the tree
 * or the form, so the signal handlers don't take those changes for user edits. Each change to the
 * template ends with refreshPreview, so the image follows the edits.
 */
#include "platform/report/ReportDesigner.h"

#include "platform/report/Report.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Item data roles holding the band index and the object index. A band's own item stores -1 as its
// object index, which current() reads as no object.
constexpr int BandRole = Qt::UserRole;
constexpr int ObjectRole = Qt::UserRole + 1;

// The tree caption for a band; a master data band also shows its dataset name. A kind not listed
// gives an empty caption.
QString bandCaption(const ReportBand &b)
{
    switch (b.kind) {
    case ReportBand::Kind::PageHeader:
        return QStringLiteral("页眉");
    case ReportBand::Kind::ReportTitle:
        return QStringLiteral("报表标题");
    case ReportBand::Kind::MasterData:
        return QStringLiteral("主数据（%1）").arg(b.dataset);
    case ReportBand::Kind::Summary:
        return QStringLiteral("报表合计");
    case ReportBand::Kind::PageFooter:
        return QStringLiteral("页脚");
    }
    return QString();
}

// Text and barcode captions include their text, so applyProperties renames the tree item whenever
// the text changes.
QString objectCaption(const ReportObject &o)
{
    switch (o.kind) {
    case ReportObject::Kind::Text:
        return QStringLiteral("文本：%1").arg(o.text);
    case ReportObject::Kind::Line:
        return QStringLiteral("线条");
    case ReportObject::Kind::Picture:
        return QStringLiteral("图片");
    case ReportObject::Kind::Barcode:
        return QStringLiteral("条码：%1").arg(o.text);
    }
    return QString();
}

// A millimetre length box: one decimal, 0.5 mm steps, range 0 to max.
QDoubleSpinBox *lengthBox(const QString &name, double max)
{
    auto *box = new QDoubleSpinBox;
    box->setObjectName(name);
    box->setDecimals(1);
    box->setRange(0, max);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    return box;
}

} // namespace

// buildUi must run first, because fillTree and refreshPreview use the widgets it creates.
ReportDesigner::ReportDesigner(const ReportTemplate &t, const QString &path, QWidget *parent)
    : QDialog(parent), m_template(t), m_path(path)
{
    setWindowTitle(QStringLiteral("报表设计 - %1").arg(QDir::toNativeSeparators(path)));
    buildUi();
    fillTree();
    refreshPreview();
}

// A template that has only a report title band: 8 mm high, holding a 6 mm high centred caption as
// wide as the content area, on a page whose height is set to 0.
ReportTemplate ReportDesigner::blankTemplate(double widthMm)
{
    ReportTemplate t;
    t.page.width = widthMm;
    t.page.height = 0;
    ReportBand title;
    title.kind = ReportBand::Kind::ReportTitle;
    title.height = 8;
    ReportObject caption;
    caption.text = QStringLiteral("标题");
    caption.w = t.contentWidth();
    caption.h = 6;
    caption.align = ReportObject::HAlign::Center;
    title.objects.append(caption);
    t.bands.append(title);
    return t;
}

void ReportDesigner::buildUi()
{
    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("objectTree"));
    m_tree->setHeaderLabel(QStringLiteral("区段与对象"));
    m_tree->setMinimumWidth(220);

    m_text = new QLineEdit;
    m_text->setObjectName(QStringLiteral("textEdit"));
    // Upper bound, in mm, for the position and size boxes.
    const double maxLen = 2000;
    m_x = lengthBox(QStringLiteral("xEdit"), maxLen);
    m_y = lengthBox(QStringLiteral("yEdit"), maxLen);
    m_w = lengthBox(QStringLiteral("wEdit"), maxLen);
    m_h = lengthBox(QStringLiteral("hEdit"), maxLen);
    m_fontSize = new QDoubleSpinBox;
    m_fontSize->setObjectName(QStringLiteral("fontSizeEdit"));
    // At 0 the box shows the special text instead of a number, so a font size of 0 is stored and
    // displayed as the default.
    m_fontSize->setRange(0, 72);
    m_fontSize->setDecimals(1);
    m_fontSize->setSpecialValueText(QStringLiteral("默认"));
    m_align = new QComboBox;
    m_align->setObjectName(QStringLiteral("alignBox"));
    m_align->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("内容："), m_text);
    form->addRow(QStringLiteral("左："), m_x);
    form->addRow(QStringLiteral("上："), m_y);
    form->addRow(QStringLiteral("宽："), m_w);
    form->addRow(QStringLiteral("高："), m_h);
    form->addRow(QStringLiteral("字号："), m_fontSize);
    form->addRow(QStringLiteral("对齐："), m_align);

    auto *addText = new QPushButton(QStringLiteral("添加文本"));
    addText->setObjectName(QStringLiteral("addTextButton"));
    auto *addLine = new QPushButton(QStringLiteral("添加线条"));
    addLine->setObjectName(QStringLiteral("addLineButton"));
    m_delete = new QPushButton(QStringLiteral("删除"));
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    auto *save = new QPushButton(QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("saveButton"));
    auto *close = new QPushButton(QStringLiteral("退出"));
    close->setObjectName(QStringLiteral("closeButton"));
    auto *buttons = new QHBoxLayout;
    // In a dialog, auto-default buttons react to Enter. Turning that off keeps Enter in the text
    // field from pressing save or exit.
    for (QPushButton *b : {addText, addLine, m_delete, save, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    m_preview = new QLabel;
    m_preview->setObjectName(QStringLiteral("previewLabel"));
    m_preview->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto *scroll = new QScrollArea;
    scroll->setWidget(m_preview);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(300);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("statusLabel"));

    auto *leftSide = new QVBoxLayout;
    leftSide->addWidget(m_tree, 1);
    leftSide->addLayout(form);
    auto *columns = new QHBoxLayout;
    columns->addLayout(leftSide);
    columns->addWidget(scroll, 1);
    auto *root = new QVBoxLayout(this);
    root->addLayout(columns, 1);
    root->addLayout(buttons);
    root->addWidget(m_status);
    resize(760, 560);

    // fillTree clears and refills the tree, which fires this signal, so the handler is skipped
    // while m_filling is set. A null item (a cleared tree) sets both indices to -1.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (m_filling)
            return;
        m_band = item ? item->data(0, BandRole).toInt() : -1;
        m_object = item ? item->data(0, ObjectRole).toInt() : -1;
        showProperties();
    });
    // textEdited fires only on user typing. The spin boxes and the combo also signal on
    // programmatic setValue, so applyProperties relies on the m_filling guard.
    connect(m_text, &QLineEdit::textEdited, this, &ReportDesigner::applyProperties);
    for (QDoubleSpinBox *box : {m_x, m_y, m_w, m_h, m_fontSize})
        connect(box, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::applyProperties);
    connect(m_align, &QComboBox::currentIndexChanged, this, &ReportDesigner::applyProperties);
    connect(addText, &QPushButton::clicked, this, &ReportDesigner::addText);
    connect(addLine, &QPushButton::clicked, this, &ReportDesigner::addLine);
    connect(m_delete, &QPushButton::clicked, this, &ReportDesigner::deleteObject);
    connect(save, &QPushButton::clicked, this, &ReportDesigner::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    showProperties();
}

// Selects the band item only when no object is selected, otherwise the object item at the same
// indices. setCurrentItem runs while m_filling is still set, so the indices are not rewritten. If
// nothing matches, the tree has no current item, but m_band and m_object keep their values.
void ReportDesigner::fillTree()
{
    m_filling = true;
    m_tree->clear();
    QTreeWidgetItem *selected = nullptr;
    for (int b = 0; b < m_template.bands.size(); ++b) {
        const ReportBand &band = m_template.bands.at(b);
        auto *bandItem = new QTreeWidgetItem(m_tree, {bandCaption(band)});
        bandItem->setData(0, BandRole, b);
        bandItem->setData(0, ObjectRole, -1);
        if (b == m_band && m_object < 0)
            selected = bandItem;
        for (int o = 0; o < band.objects.size(); ++o) {
            auto *item = new QTreeWidgetItem(bandItem, {objectCaption(band.objects.at(o))});
            item->setData(0, BandRole, b);
            item->setData(0, ObjectRole, o);
            if (b == m_band && o == m_object)
                selected = item;
        }
    }
    m_tree->expandAll();
    if (selected)
        m_tree->setCurrentItem(selected);
    m_filling = false;
}

// Null when the band index is out of range or a band rather than an object is selected (m_object
// is -1).
ReportObject *ReportDesigner::current()
{
    if (m_band < 0 || m_band >= m_template.bands.size())
        return nullptr;
    QList<ReportObject> &objects = m_template.bands[m_band].objects;
    return m_object >= 0 && m_object < objects.size() ? &objects[m_object] : nullptr;
}

// Object -1 selects the band itself. For a band with 2 objects, -1, 0 and 1 are accepted and 2
// returns false, leaving the selection unchanged.
bool ReportDesigner::selectObject(int band, int object)
{
    if (band < 0 || band >= m_template.bands.size() || object < -1
        || object >= m_template.bands.at(band).objects.size())
        return false;
    m_band = band;
    m_object = object;
    fillTree();
    showProperties();
    return true;
}

// With no object selected, every field and the delete button are disabled. Otherwise the text
// field is enabled only for text and barcode objects. m_filling stops the setValue calls from
// writing back through applyProperties.
void ReportDesigner::showProperties()
{
    const ReportObject *obj = current();
    m_filling = true;
    for (QWidget *w : std::initializer_list<QWidget *>{m_text, m_x, m_y, m_w, m_h, m_fontSize, m_align, m_delete})
        w->setEnabled(obj != nullptr);
    if (obj) {
        const bool hasText = obj->kind == ReportObject::Kind::Text || obj->kind == ReportObject::Kind::Barcode;
        m_text->setEnabled(hasText);
        m_text->setText(hasText ? obj->text : QString());
        m_x->setValue(obj->x);
        m_y->setValue(obj->y);
        m_w->setValue(obj->w);
        m_h->setValue(obj->h);
        m_fontSize->setValue(obj->fontSize);
        m_align->setCurrentIndex(int(obj->align));
    }
    m_filling = false;
}

// Copies every form field onto the object, not just the one that changed.
void ReportDesigner::applyProperties()
{
    ReportObject *obj = current();
    if (m_filling || !obj)
        return;
    if (obj->kind == ReportObject::Kind::Text || obj->kind == ReportObject::Kind::Barcode)
        obj->text = m_text->text();
    obj->x = m_x->value();
    obj->y = m_y->value();
    // A zero-sized box would make the file unreadable; lines may be flat.
    obj->w = obj->kind == ReportObject::Kind::Line ? m_w->value() : std::max(0.5, m_w->value());
    obj->h = obj->kind == ReportObject::Kind::Line ? m_h->value() : std::max(0.5, m_h->value());
    obj->fontSize = m_fontSize->value();
    // currentIndex is -1 for an empty combo, and the max maps that to the first alignment.
    obj->align = ReportObject::HAlign(std::max(0, m_align->currentIndex()));
    if (QTreeWidgetItem *item = m_tree->currentItem())
        item->setText(0, objectCaption(*obj));
    refreshPreview();
}

// With no band selected, the text goes into band 0, and an empty band is created first when the
// template has none. The new object is appended last and becomes the selection.
void ReportDesigner::addText()
{
    if (m_band < 0) {
        if (m_template.bands.isEmpty())
            m_template.bands.append(ReportBand());
        m_band = 0;
    }
    ReportObject obj;
    obj.text = QStringLiteral("文本");
    m_template.bands[m_band].objects.append(obj);
    m_object = int(m_template.bands.at(m_band).objects.size()) - 1;
    fillTree();
    showProperties();
    refreshPreview();
}

void ReportDesigner::addLine()
{
    if (m_band < 0) {
        if (m_template.bands.isEmpty())
            m_template.bands.append(ReportBand());
        m_band = 0;
    }
    ReportObject obj;
    obj.kind = ReportObject::Kind::Line;
    // A flat horizontal line spanning the content width.
    obj.w = m_template.contentWidth();
    obj.h = 0;
    m_template.bands[m_band].objects.append(obj);
    m_object = int(m_template.bands.at(m_band).objects.size()) - 1;
    fillTree();
    showProperties();
    refreshPreview();
}

// After the removal the band stays selected (m_object -1), so fillTree selects the band's item.
// The indices of later objects shift down by one.
void ReportDesigner::deleteObject()
{
    if (!current())
        return;
    m_template.bands[m_band].objects.removeAt(m_object);
    m_object = -1;
    fillTree();
    showProperties();
    refreshPreview();
}

// Always writes to the path given at construction. The status line shows either the saved path or
// the save error.
bool ReportDesigner::save()
{
    QString error;
    const bool ok = m_template.save(m_path, &error);
    m_status->setText(ok ? QStringLiteral("已保存：%1").arg(QDir::toNativeSeparators(m_path)) : error);
    return ok;
}

QString ReportDesigner::status() const
{
    return m_status->text();
}

// Renders page 0 at 4 dots per mm from a fresh Report on the current template, with no variables
// or datasets set. Design mode lets unset expressions and master bands without a dataset still
// show.
QImage ReportDesigner::previewImage() const
{
    Report report(m_template);
    report.setDesignMode(true);
    return report.renderPage(0, 4);
}

void ReportDesigner::refreshPreview()
{
    m_preview->setPixmap(QPixmap::fromImage(previewImage()));
}
