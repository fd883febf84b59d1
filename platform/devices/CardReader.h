#pragma once
// IC card readers: the card number of an SLE4442 or a Mifare M1 card, or an empty text when
// no card was read. A reader never throws and never shows anything: a missing library, a
// missing reader or a card that does not answer all give an empty number.

#include "platform/devices/DeviceLibrary.h"

#include <QString>
#include <QStringList>

#include <memory>

class CardReader
{
public:
    virtual ~CardReader() = default;
    virtual QString read4442() = 0;   // SLE4442 memory card
    virtual QString readM1() = 0;     // Mifare M1 card
};

// The vendor's reader library "libM1.so" (found beside the program).
//
// Assumed ABI, the Linux build of the vendor's two exports:
//     extern "C" const wchar_t *Read_4442(void);
//     extern "C" const wchar_t *Read_M1(void);
// the platform's C calling convention, no arguments, a NUL-terminated string of the
// platform's wchar_t (UTF-32 on Linux) that the library owns and keeps valid at least until
// its next call: it is copied at once and never freed here. A null pointer or an empty
// string means no card. A text longer than MaxChars without a terminator, or holding
// control characters, is treated as no card rather than read past its end.
class VendorCardReader : public CardReader
{
public:
    static constexpr int MaxChars = 64;

    // Null (and the reason in *error) when the library is missing or lacks an export.
    static std::unique_ptr<VendorCardReader> load(const QString &libraryPath, QString *error = nullptr);

    QString read4442() override;
    QString readM1() override;

    // The conversion of a returned string, as described above.
    static QString numberFrom(const wchar_t *text);

private:
    explicit VendorCardReader(const QString &path);
    DeviceLibrary m_library;
    const wchar_t *(*m_read4442)() = nullptr;
    const wchar_t *(*m_readM1)() = nullptr;
};

// A contactless reader through PC/SC (pcscd): the first reader of the system, the card's UID
// read with the APDU FF CA 00 00 00 and given as upper-case hex. The UID is what an M1
// card's number is here; an SLE4442 card is not read through PC/SC (empty number).
class PcscCardReader : public CardReader
{
public:
    QString read4442() override { return QString(); }
    QString readM1() override;

    // The UID of a reply to FF CA 00 00 00 (data followed by SW1 SW2 = 90 00), empty
    // on any other reply.
    static QString uidFromReply(const unsigned char *reply, unsigned long length);
};

// Scripted cards for tests and the demo: each read takes the next number queued for that
// card type (empty when none is left) and is counted.
class SimulatedCardReader : public CardReader
{
public:
    void queue4442(const QString &number) { m_4442 << number; }
    void queueM1(const QString &number) { m_m1 << number; }
    QString read4442() override;
    QString readM1() override;
    int reads4442() const { return m_reads4442; }
    int readsM1() const { return m_readsM1; }

private:
    QStringList m_4442;
    QStringList m_m1;
    int m_reads4442 = 0;
    int m_readsM1 = 0;
};
