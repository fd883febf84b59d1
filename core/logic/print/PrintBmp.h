#pragma once
// PrintBmp: a picture (logo, QR code) as an ESC/POS raster document: 24-dot bands of
// double-density bit image (ESC * 33), one dot per pixel, black below the threshold.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class QImage;

namespace PrintBmp {
constexpr char Escape = 0x1B;
constexpr char Newline = 0x0A;
constexpr char Sat = 0x40;         // ESC @: initialise
constexpr char S3 = '3';           // ESC 3 n: line spacing n dots
constexpr char Sx = '*';           // ESC * m nL nH: bit image
constexpr char S24 = 0x18;         // 24 dots
constexpr char S33 = '!';          // mode 33: 24-dot double density
constexpr char S30 = 0x1E;         // 30 dots, the spacing of text lines
constexpr int threshold = 127;     // luminance below it prints black
constexpr int DocumentBuffer = 32768;   // first size of the document; it grows for larger pictures
}

// One pixel per dot, row by row; 1 = black.
struct TData
{
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Dots;
};

class TPosPrintBmp
{
public:
    explicit TPosPrintBmp(const QString &AFileName);

    // Loads the picture (JPEG when the extension is ".jpg" in any case, else a Windows
    // bitmap); throws PlatformError when it cannot be read.
    TData GetBitmapData(const QString &PicName) const;
    // The whole document of FPicName's picture; sets FLen. Throws as GetBitmapData.
    QByteArray GetDocument();

    // The dots of an image: luminance Round(0.3 R + 0.59 G + 0.11 B), a half to the even
    // neighbour, below the threshold is black.
    static TData dotsOf(const QImage &image);
    // The bands of the dots (from ESC 3 24 to ESC 3 30).
    static void renderBands(const TData &data, QByteArray &stream);
    // Initialise, the bands, a line feed.
    static QByteArray document(const TData &data);

    QString FPicName;
    int FLen = 0;
};
