#pragma once
// A small template editor: the bands and their objects in a tree, the chosen object's text,
// position, size, font size and alignment, text and line objects added or deleted, a live
// preview of the first page, and saving back to the file.

#include "platform/report/ReportTemplate.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// No Q_OBJECT: the editor declares no signals or slots of its own (the library is built
// without moc), its connections go to member functions and lambdas.
class ReportDesigner : public QDialog
{
public:
    // Edits `t`, saved to `path`.
    ReportDesigner(const ReportTemplate &t, const QString &path, QWidget *parent = nullptr);

    const ReportTemplate &reportTemplate() const { return m_template; }
    QString path() const { return m_path; }
    // Selects an object (the tree and the property boxes follow); false when there is none.
    bool selectObject(int band, int object);
    int selectedBand() const { return m_band; }
    int selectedObject() const { return m_object; }

    void addText();
    void addLine();
    void deleteObject();
    bool save();            // the outcome is shown in the status line
    QString status() const;
    QImage previewImage() const;

    // A plain template for a receipt roll of the given width, for a file that does not exist yet.
    static ReportTemplate blankTemplate(double widthMm = 58);

private:
    void buildUi();
    void fillTree();
    void showProperties();
    void applyProperties();
    void refreshPreview();
    ReportObject *current();

    ReportTemplate m_template;
    QString m_path;
    int m_band = -1;
    int m_object = -1;
    bool m_filling = false;

    QTreeWidget *m_tree = nullptr;
    QLineEdit *m_text = nullptr;
    QDoubleSpinBox *m_x = nullptr, *m_y = nullptr, *m_w = nullptr, *m_h = nullptr, *m_fontSize = nullptr;
    QComboBox *m_align = nullptr;
    QLabel *m_preview = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_delete = nullptr;
};
