#pragma once
// A report template of our own format: a page, bands stacked on it and objects in each band.
// Stored as JSON text (the files keep the extension ".mtf"). Every length is in millimetres,
// measured from the band's top-left corner inside the page margins.

#include "platform/text/Error.h"

#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QString>

class ReportError : public PlatformError
{
public:
    using PlatformError::PlatformError;
};

struct ReportPage
{
    double width = 80;      // mm
    double height = 0;      // mm; 0 = a continuous roll, as long as its content
    QMarginsF margins{2, 2, 2, 2};
    bool continuous() const { return height <= 0; }
};

struct ReportObject
{
    enum class Kind { Text, Line, Picture, Barcode };
    enum class HAlign { Left, Center, Right };

    Kind kind = Kind::Text;
    double x = 0, y = 0, w = 20, h = 5;   // a line runs from (x, y) to (x + w, y + h)
    QString text;            // text and barcode: literal text with [expressions]
    HAlign align = HAlign::Left;
    double fontSize = 0;     // points; 0 = the template's size
    bool bold = false;
    bool frame = false;      // a rectangle around the text
    bool wrap = false;       // break long text into lines inside the box
    double lineWidth = 0.2;  // mm, for lines and frames
    QString file;            // picture: a file (relative to the template's folder)
    QByteArray data;         // picture: the embedded image bytes (base64 in the file)
    bool showText = true;    // barcode: the encoded text under the bars
};

struct ReportBand
{
    enum class Kind { PageHeader, ReportTitle, MasterData, Summary, PageFooter };

    Kind kind = Kind::ReportTitle;
    double height = 10;      // mm
    QString dataset;         // MasterData: the dataset whose rows repeat the band
    QList<ReportObject> objects;
};

class ReportTemplate
{
public:
    ReportPage page;
    QString fontFamily = QStringLiteral("Noto Sans CJK SC");
    double fontSize = 9;     // points
    QList<ReportBand> bands;
    QString folder;          // where relative picture files are looked up

    // Reads a template file; throws ReportError naming the file and the fault when it is
    // missing, unreadable or malformed.
    static ReportTemplate load(const QString &path);
    // Parses template text; `source` names it in error messages.
    static ReportTemplate parse(const QByteArray &text, const QString &source);

    QByteArray toJson() const;
    // Writes the template; false with the reason in *error.
    bool save(const QString &path, QString *error = nullptr) const;

    // The first band of a kind, or nullptr.
    const ReportBand *band(ReportBand::Kind kind) const;
    double contentWidth() const { return page.width - page.margins.left() - page.margins.right(); }
};

QString bandKindName(ReportBand::Kind kind);
QString objectKindName(ReportObject::Kind kind);
