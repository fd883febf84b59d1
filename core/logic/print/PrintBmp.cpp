/*
 * Turns a picture file into an ESC/POS raster document. GetBitmapData loads the file and checks
 * its width. dotsOf thresholds each pixel's luminance into a row-major dot grid, and renderBands
 * packs that grid into 24-row bands of ESC * 33 columns. document wraps the bands with an
 * initialise command and a closing line feed, and GetDocument chains these steps for FPicName and
 * records the length in FLen.
 */
#include "core/logic/print/PrintBmp.h"

#include "platform/text/Error.h"

#include <QFileInfo>
#include <QImage>

#include <algorithm>

using namespace PrintBmp;

namespace {

// Round(0.3 R + 0.59 G + 0.11 B) with a half going to the even neighbour, in hundredths so
// that no binary fraction decides a half.
int luminance(QRgb rgb)
{
    // Example: a grey of 127 gives 12700 hundredths, exactly 127, which is not below the threshold
    // and prints white; 12750 would give 127 with rest 50, odd, so 128.
    const int hundredths = 30 * qRed(rgb) + 59 * qGreen(rgb) + 11 * qBlue(rgb);
    int whole = hundredths / 100;
    const int rest = hundredths % 100;
    if (rest > 50 || (rest == 50 && whole % 2 == 1))
        ++whole;
    return whole;
}

// Widest picture ESC * can take: the width travels in two bytes.
constexpr int MaxWidth = 0xFFFF;

} // namespace

TPosPrintBmp::TPosPrintBmp(const QString &AFileName) : FPicName(AFileName) {}

TData TPosPrintBmp::GetBitmapData(const QString &PicName) const
{
    // Only a "jpg" suffix, in any case, selects JPEG; every other name, ".jpeg" included, is read
    // as BMP.
    const bool jpeg = QFileInfo(PicName).suffix().toUpper() == QLatin1String("JPG");
    QImage image;
    if (!image.load(PicName, jpeg ? "JPG" : "BMP"))
        throw PlatformError(QStringLiteral("无法读取图片 %1").arg(PicName));
    if (image.width() > MaxWidth)
        throw PlatformError(QStringLiteral("图片 %1 太宽").arg(PicName));
    return dotsOf(image);
}

TData TPosPrintBmp::dotsOf(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    TData d;
    d.Width = rgb.width();
    d.Height = rgb.height();
    d.Dots.resize(size_t(d.Width) * size_t(d.Height));
    for (int y = 0; y < d.Height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < d.Width; ++x)
            d.Dots[size_t(y) * size_t(d.Width) + size_t(x)] = luminance(line[x]) < threshold ? 1 : 0;
    }
    return d;
}

void TPosPrintBmp::renderBands(const TData &data, QByteArray &stream)
{
    if (data.Width > MaxWidth)
        throw PlatformError(QStringLiteral("图片太宽"));
    const auto dot = [&data](int x, int y) {
        return y < data.Height && data.Dots[size_t(y) * size_t(data.Width) + size_t(x)] != 0;
    };
    // A line spacing of 24 dots makes each band's line feed move exactly one band, so the bands
    // abut.
    stream += Escape;
    stream += S3;
    stream += S24;
    for (int offset = 0; offset < data.Height; offset += 24) {
        stream += Escape;
        stream += Sx;
        stream += S33;
        stream += char(data.Width & 0xFF);
        stream += char((data.Width >> 8) & 0xFF);
        // Each column takes three bytes of eight rows each, top row in the high bit; rows past
        // Height print white.
        for (int x = 0; x < data.Width; ++x) {
            for (int group = 0; group < 3; ++group) {
                uint8_t slice = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    if (dot(x, offset + group * 8 + bit))
                        slice |= uint8_t(0x80 >> bit);
                }
                stream += char(slice);
            }
        }
        if (offset + 24 < data.Height)
            stream += Newline;
    }
    stream += Escape;
    stream += S3;
    stream += S30;
}

QByteArray TPosPrintBmp::document(const TData &data)
{
    QByteArray doc;
    // Example: width 384 and height 100 give 5 bands and an estimate of 5802 bytes, so the
    // 32768-byte floor is reserved.
    const qsizetype bands = (qsizetype(data.Height) + 23) / 24;
    doc.reserve(std::max<qsizetype>(DocumentBuffer, 12 + bands * (6 + 3 * qsizetype(data.Width))));
    doc += Escape;
    doc += Sat;
    doc += Newline;
    renderBands(data, doc);
    doc += Newline;
    return doc;
}

QByteArray TPosPrintBmp::GetDocument()
{
    const QByteArray doc = document(GetBitmapData(FPicName));
    FLen = int(doc.size());
    return doc;
}
