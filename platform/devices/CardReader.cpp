/*
 * Three CardReader implementations live here. VendorCardReader binds two exports of the vendor
 * library and turns each returned wide string into a number. PcscCardReader opens a fresh PC/SC
 * context and connection for every read, sends the get-UID command to the first reader and
 * releases both handles on every path. SimulatedCardReader hands out queued numbers in order.
 */
#include "platform/devices/CardReader.h"

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <vector>

// --- vendor library ---

VendorCardReader::VendorCardReader(const QString &path) : m_library(path, QStringLiteral("读卡器库")) {}

std::unique_ptr<VendorCardReader> VendorCardReader::load(const QString &libraryPath, QString *error)
{
    std::unique_ptr<VendorCardReader> reader(new VendorCardReader(libraryPath));
    reader->m_library.bind("Read_4442", reader->m_read4442);
    reader->m_library.bind("Read_M1", reader->m_readM1);
    if (error)
        *error = reader->m_library.errorString();
    // Load fails only when the library is unusable; when the caller asked for it, the error text
    // is written either way, so it can be empty on success.
    if (!reader->m_library.isUsable())
        return nullptr;
    return reader;
}

QString VendorCardReader::numberFrom(const wchar_t *text)
{
    if (!text)
        return QString();
    std::vector<wchar_t> chars;
    // At most MaxChars + 1 units are looked at. With MaxChars 64, a number of 64 characters ending
    // in a terminator at index 64 is read, but 65 characters without a terminator give an empty
    // number.
    for (int i = 0; i < MaxChars + 1; ++i) {
        const wchar_t c = text[i];
        if (c == 0)
            return QString::fromWCharArray(chars.data(), qsizetype(chars.size())).trimmed();
        // A single bad unit rejects the whole number instead of being dropped. The cast to
        // uint32_t also turns a negative signed wchar_t into a value above 0x10FFFF.
        if (c < 0x20 || c == 0x7f || uint32_t(c) > 0x10FFFF)
            return QString();
        chars.push_back(c);
    }
    return QString();   // no terminator within reach
}

QString VendorCardReader::read4442() { return numberFrom(m_read4442()); }
QString VendorCardReader::readM1() { return numberFrom(m_readM1()); }

// --- PC/SC ---

QString PcscCardReader::uidFromReply(const unsigned char *reply, unsigned long length)
{
    // The reply needs at least one data byte before the status 90 00. For example, 04 A1 B2 C3 90
    // 00, of length 6, gives "04A1B2C3".
    if (length < 3 || reply[length - 2] != 0x90 || reply[length - 1] != 0x00)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(reply), int(length - 2)).toHex().toUpper());
}

namespace {

// The context and card handle, released on every path.
struct PcscSession
{
    SCARDCONTEXT context = 0;
    SCARDHANDLE card = 0;
    bool haveContext = false;
    bool haveCard = false;
    ~PcscSession()
    {
        if (haveCard)
            SCardDisconnect(card, SCARD_LEAVE_CARD);
        if (haveContext)
            SCardReleaseContext(context);
    }
};

} // namespace

QString PcscCardReader::readM1()
{
    // Every early return below still runs PcscSession's destructor, which disconnects the card
    // before it releases the context.
    PcscSession s;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &s.context) != SCARD_S_SUCCESS)
        return QString();
    s.haveContext = true;

    DWORD size = 0;
    // The first call only asks how big the list of reader names is; a size under 2 leaves no room
    // for a name.
    if (SCardListReaders(s.context, nullptr, nullptr, &size) != SCARD_S_SUCCESS || size < 2)
        return QString();
    std::vector<char> names(size);
    // The names are null-terminated one after another, so passing names.data() connects to the
    // first reader only.
    if (SCardListReaders(s.context, nullptr, names.data(), &size) != SCARD_S_SUCCESS || names[0] == 0)
        return QString();

    DWORD protocol = 0;
    if (SCardConnect(s.context, names.data(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &s.card,
                     &protocol) != SCARD_S_SUCCESS)
        return QString();
    s.haveCard = true;

    // The send header must match the protocol that SCardConnect negotiated.
    const SCARD_IO_REQUEST *pci = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    const unsigned char getUid[] = {0xFF, 0xCA, 0x00, 0x00, 0x00};
    // 258 bytes hold up to 256 data bytes plus the two status bytes.
    unsigned char reply[258];
    DWORD replyLength = sizeof reply;
    if (SCardTransmit(s.card, pci, getUid, sizeof getUid, nullptr, reply, &replyLength) != SCARD_S_SUCCESS)
        return QString();
    return uidFromReply(reply, replyLength);
}

// --- simulator ---

QString SimulatedCardReader::read4442()
{
    // A read is counted even when its queue is empty and it gives no number.
    ++m_reads4442;
    return m_4442.isEmpty() ? QString() : m_4442.takeFirst();
}

QString SimulatedCardReader::readM1()
{
    ++m_readsM1;
    return m_m1.isEmpty() ? QString() : m_m1.takeFirst();
}
